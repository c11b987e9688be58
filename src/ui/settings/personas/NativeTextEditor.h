#pragma once

#include <QPlainTextEdit>

// A multi-line plain-text editor kept in step with a text its host holds. Each edit by the user is
// reported at once through textEdited(); a text set by the host replaces the editor's only when it
// differs, so the caret, the selection and the undo history stay while the host echoes the user's own
// edits back. It draws no frame, background or placeholder: the host decorates it. Lines wrap at the
// editor's width; long texts scroll vertically under an overlay scroll bar.
class NativeTextEditor : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textEdited)
public:
    explicit NativeTextEditor(QWidget *parent = nullptr);

    QString text() const;
    // Replaces the whole text when it differs from the editor's; an equal text leaves everything alone.
    void setText(const QString &text);

Q_SIGNALS:
    // An edit by the user, never a text set by the host.
    void textEdited(const QString &text);

private:
    void userEdited();

    bool m_settingText = false;
};
