#pragma once

#include <QPlainTextEdit>

class PasteHost;
class QMimeData;
class QScrollBar;

// The multi-line editor of the input bar. The host owns the text (text() / setText() with textChanged()),
// the focus flag and the actions; the editor turns keys into those actions:
// - Return or keypad Enter asks to send (sendRequested) while no answer is being generated; the host sends
//   only when there is something to send. It never inserts a line break. Shift+Return inserts one. Nothing
//   is asked while an input-method composition is open.
// - Every paste (Ctrl+V, Shift+Insert, the context menu, the X11 selection, drops) is offered to the paste
//   host first; the ordinary paste runs only when the host declines (returns false) or there is none.
// - A drag that carries files or image data is left to the window's drop target when the editor sits in
//   one (the chat view attaches images); only text dragged in is the editor's.
// - Ctrl+C on a blank text in the focused editor asks for the last answer (copyLastMessageRequested)
//   instead of copying.
// - Tab and Shift+Tab move the focus on and back; they never insert a tab character.
// - Backspace in the empty editor asks to take off the newest attachment (removeAttachmentRequested).
// While isDisabled (no provider) the editor is inert and shows "Configure a provider to start chatting".
// A placeholder longer than a line wraps, and the empty editor is as tall as it.
class InputTextEditorView : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool focused READ isFocused WRITE setFocused NOTIFY focusedChanged)
public:
    static constexpr int minimumTextHeight = 16;
    static constexpr int maximumTextHeight = 100;
    static constexpr int verticalPadding = 8;

    explicit InputTextEditorView(QWidget *parent = nullptr);

    // The text, line breaks as "\n".
    QString text() const;
    // Replaces the text unless it is the same (editing and undo continue when the host echoes it back).
    void setText(const QString &text);

    bool isFocused() const { return m_focused; }
    void setFocused(bool focused);

    bool isProcessing() const { return m_processing; }
    void setProcessing(bool processing);
    bool isDisabled() const { return m_disabled; }
    void setIsDisabled(bool disabled);
    bool hasAttachments() const { return m_hasAttachments; }
    void setHasAttachments(bool hasAttachments);
    // Test seam: the room kept for the buttons at the end.
    int trailingPadding() const { return m_trailingPadding; }
    void setTrailingPadding(int points);
    QString placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString &placeholder);

    // The host outlives the editor or is replaced before it goes; nullptr: every paste is ordinary.
    void setPasteHost(PasteHost *host) { m_pasteHost = host; }

    // The placeholder drawn now: empty unless the text is empty.
    QString shownPlaceholder() const;
    // Test seams: the large-text state and its scroll indicator.
    // More than 8191 UTF-8 bytes or at least 100 line breaks: the height stops following the content.
    bool isLargeText() const;
    // Scroll indicators show (as needed) once the text holds at least 6 line breaks.
    bool showsScrollIndicators() const { return m_showsScrollIndicators; }
    // The scroll bar shown beside the text, left of the trailing padding.
    QScrollBar *scrollIndicator() const { return m_scrollBar; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void focusedChanged(bool focused);
    // Return or Enter while no answer is being generated.
    void sendRequested();
    // Ctrl+C on a blank text in the focused editor.
    void copyLastMessageRequested();
    // Backspace with nothing to delete while attachments are pending.
    void removeAttachmentRequested();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool handleReturn(const QKeyEvent &event);
    bool handleCopy();
    bool leavesDropToWindow(const QMimeData *data) const;
    void textDidChange();
    void updateMargins();
    void syncScrollIndicator();
    int contentHeight() const;
    // The height of the placeholder wrapped at the text's width; 0 while none is shown.
    int placeholderHeight() const;
    bool isBlank() const;

    PasteHost *m_pasteHost = nullptr;
    QString m_placeholder;
    QScrollBar *m_scrollBar;
    int m_trailingPadding = 0;
    bool m_focused = false;
    bool m_processing = false;
    bool m_disabled = false;
    bool m_hasAttachments = false;
    bool m_composing = false;
    bool m_internalDrop = false;
    bool m_showsScrollIndicators = false;
    bool m_largeText = false;
};
