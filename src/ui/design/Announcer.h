#pragma once

#include <QString>
#include <QWidget>

// What a screen reader hears without the keyboard going anywhere: an answer that came, a test's result,
// a step of find. One announcer per window, made on first use: an object of the notification role, one
// point large and transparent, whose text is the latest announcement. Each announcement replaces the text
// (a text change for what is new) and shows the object again, which readers speak politely, after what
// they are saying.
class Announcer : public QWidget {
    Q_OBJECT
public:
    // Says text through the announcer of the widget's window. Nothing for an empty text.
    static void announce(QWidget *widget, const QString &text);
    // The window's announcer; null while it has announced nothing.
    static Announcer *of(const QWidget *window);

    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    explicit Announcer(QWidget *window);
    void say(const QString &text);

    QString m_text;
};
