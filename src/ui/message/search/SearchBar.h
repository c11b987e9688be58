#pragma once

#include <QWidget>

class AppState;
class QLabel;
class QLineEdit;
class MessageIconButton;

// The find bar above the conversation: the query field, the match counter ("3/12"), a clear button,
// previous and next, and close. Return steps to the next match and Shift+Return to the previous one
// (each press exactly once, key repeat included); Escape clears the query, and on an empty field
// closes the bar. It shows itself while find is open and takes the focus when it appears or when
// "FocusSearchInput" is posted.
class SearchBar : public QWidget {
    Q_OBJECT
public:
    explicit SearchBar(AppState &appState, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QLabel *counter() const { return m_counter; }
    // Test seams: clearButton(), previousButton(), nextButton(), for tests that click and read them.
    MessageIconButton *clearButton() const { return m_clear; }
    MessageIconButton *previousButton() const { return m_previous; }
    MessageIconButton *nextButton() const { return m_next; }
    MessageIconButton *closeButton() const { return m_close; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void queryUpdated();
    void focusField();
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);

    AppState &m_appState;
    QLineEdit *m_field;
    QLabel *m_counter;
    MessageIconButton *m_clear;
    MessageIconButton *m_previous;
    MessageIconButton *m_next;
    MessageIconButton *m_close;
    bool m_translucent = false;
};
