#pragma once

#include <QWidget>

class AppState;
class QLabel;
class QLineEdit;

// Stand-in find bar: the query field, the match counter, Return / Shift+Return to step, Escape to
// clear and then close. Replaced by the full find bar later.
class SearchBar : public QWidget {
    Q_OBJECT
public:
    explicit SearchBar(AppState &appState, QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    AppState &m_appState;
    QLineEdit *m_field;
    QLabel *m_counter;
};
