#pragma once

#include <QObject>

// The view state of one message row, shared by its header, buttons and content: the pointer is over
// the row, the copy is being confirmed, the raw text is shown instead of rendered Markdown. Starts
// false; lives as long as the row.
class MessageViewState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isHovered READ isHovered WRITE setHovered NOTIFY isHoveredChanged)
    Q_PROPERTY(bool showCopied READ showCopied WRITE setShowCopied NOTIFY showCopiedChanged)
    Q_PROPERTY(bool showRawMarkdown READ showRawMarkdown WRITE setShowRawMarkdown NOTIFY showRawMarkdownChanged)
public:
    using QObject::QObject;

    bool isHovered() const { return m_isHovered; }
    void setHovered(bool hovered);
    bool showCopied() const { return m_showCopied; }
    void setShowCopied(bool copied);
    bool showRawMarkdown() const { return m_showRawMarkdown; }
    void setShowRawMarkdown(bool raw);
    void toggleRawMarkdown() { setShowRawMarkdown(!m_showRawMarkdown); }

Q_SIGNALS:
    void isHoveredChanged();
    void showCopiedChanged();
    void showRawMarkdownChanged();

private:
    bool m_isHovered = false;
    bool m_showCopied = false;
    bool m_showRawMarkdown = false;
};
