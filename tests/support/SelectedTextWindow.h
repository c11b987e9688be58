#pragma once

#include <QWidget>

class QLineEdit;

// Another application's window for capture tests, run in a process of its own: one line edit whose
// text is selected and has the focus, shown and asked to be active.
class SelectedTextWindow : public QWidget {
public:
    SelectedTextWindow(const QString &title, const QString &text);

    QLineEdit *edit() const { return m_edit; }

private:
    QLineEdit *m_edit;
};
