/*
 * Sets up the code block's copy button as a fixed square with a smaller centred glyph, and derives
 * its symbol, colours, circle, visibility and label from two flags, redrawn by refresh whenever
 * either flag changes.
 */
#include "ui/message/markdown/CodeCopyButton.h"

#include "ui/design/DesignSystem.h"

namespace {
constexpr int side = 16;
constexpr int glyphSize = 10;
}

CodeCopyButton::CodeCopyButton(QWidget *parent)
    : IconButton(QStringLiteral("doc.on.doc"), glyphSize, parent)
{
    setFixedSize(side, side);
    // (16 - 10) / 2 = 3 pixels on each side centres the glyph.
    setPadding((side - glyphSize) / 2);
    setFocusPolicy(Qt::NoFocus);
    setSymbolOpacity(0.7);
    refresh();
}

void CodeCopyButton::setShowCopied(bool copied)
{
    m_showCopied = copied;
    refresh();
}

void CodeCopyButton::setShown(bool shown)
{
    m_shown = shown;
    refresh();
}

void CodeCopyButton::refresh()
{
    namespace Colors = DesignSystem::Colors;
    setSymbol(m_showCopied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"));
    if (m_showCopied)
        setColors(Colors::confirmation, Colors::confirmation);
    else
        setColors(Colors::secondary, Colors::primary);
    setCircleBackground(m_showCopied ? Colors::confirmation.opacity(0.1) : Colors::clear);
    // The confirmation stays visible even when the button is no longer shown.
    setReveal(m_shown || m_showCopied ? 1.0 : 0.0);
    setLabel(m_showCopied ? QStringLiteral("Copied to clipboard") : QStringLiteral("Copy code"));
}
