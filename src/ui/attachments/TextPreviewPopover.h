#pragma once

#include "engine/CapturedText.h"
#include "ui/attachments/AttachmentPopover.h"

#include <QTimer>

class QPlainTextEdit;
class QToolButton;

// The popover of a text tile: "Text from …", "Captured at …", a copy button and the whole text,
// selectable and scrollable. Copying shows a check mark for 1.5 s.
class TextPreviewPopover : public AttachmentPopover {
    Q_OBJECT
    Q_PROPERTY(bool copiedToClipboard READ copiedToClipboard NOTIFY copiedToClipboardChanged)
public:
    TextPreviewPopover(QWidget *anchor, const CapturedText &capturedText);

    static constexpr int width = 400;
    static constexpr int minHeight = 200;
    static constexpr int maxHeight = 400;

    bool copiedToClipboard() const { return m_copiedToClipboard; }
    QToolButton *copyButton() const { return m_copyButton; }
    QPlainTextEdit *textView() const { return m_textView; }
    // Test seam: the timer that turns the copy button back, which tests wait for.
    const QTimer &copyButtonTimer() const { return m_copyButtonTimer; }

    // Puts the whole text on the clipboard and shows the check mark for 1.5 s.
    void copyText();

Q_SIGNALS:
    void copiedToClipboardChanged(bool copied);

private:
    void setCopiedToClipboard(bool copied);
    void fitHeight();

    CapturedText m_capturedText;
    QToolButton *m_copyButton;
    QPlainTextEdit *m_textView;
    QTimer m_copyButtonTimer;
    bool m_copiedToClipboard = false;
};
