/*
 * Shows a small window whose only line edit has the focus and all its text selected.
 */
#include "SelectedTextWindow.h"

#include <QLineEdit>
#include <QVBoxLayout>

SelectedTextWindow::SelectedTextWindow(const QString &title, const QString &text)
    : m_edit(new QLineEdit(text, this))
{
    setWindowTitle(title);
    (new QVBoxLayout(this))->addWidget(m_edit);
    resize(300, 80);
    show();
    activateWindow();
    m_edit->setFocus();
    m_edit->selectAll();
}
