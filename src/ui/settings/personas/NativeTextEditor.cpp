#include "ui/settings/personas/NativeTextEditor.h"

#include "ui/design/OverlayScrollBarStyle.h"

#include <QScrollBar>

NativeTextEditor::NativeTextEditor(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(false);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    OverlayScrollBarStyle::apply(verticalScrollBar());
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setUndoRedoEnabled(true);
    // Tab and Shift+Tab move the focus to the next and previous control, as in every multi-line editor of
    // the application: a tab character can only be pasted.
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, &NativeTextEditor::userEdited);
}

QString NativeTextEditor::text() const
{
    return toPlainText();
}

void NativeTextEditor::setText(const QString &text)
{
    if (toPlainText() == text)
        return;
    m_settingText = true;
    setPlainText(text);
    m_settingText = false;
}

void NativeTextEditor::userEdited()
{
    if (m_settingText)
        return;
    const QString current = toPlainText();
    Q_EMIT textEdited(current);
}
