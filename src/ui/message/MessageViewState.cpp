/*
 * Each setter stores its flag and emits the matching change signal only when the value really
 * changes, so setting the same value twice never notifies the header, buttons or content again.
 */
#include "ui/message/MessageViewState.h"

void MessageViewState::setHovered(bool hovered)
{
    if (m_isHovered == hovered)
        return;
    m_isHovered = hovered;
    Q_EMIT isHoveredChanged();
}

void MessageViewState::setShowCopied(bool copied)
{
    if (m_showCopied == copied)
        return;
    m_showCopied = copied;
    Q_EMIT showCopiedChanged();
}

void MessageViewState::setShowRawMarkdown(bool raw)
{
    if (m_showRawMarkdown == raw)
        return;
    m_showRawMarkdown = raw;
    Q_EMIT showRawMarkdownChanged();
}
