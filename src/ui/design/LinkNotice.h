#pragma once

#include <QLabel>

class QTimer;
class QUrl;

// A link the user activated goes through the link rule (LinkOpener); when the desktop has no program that
// opens it, a short message says so beside the link, in the link's window, for a few seconds, and screen
// readers hear it. One message per window; the next one replaces it.
class LinkNotice : public QLabel {
    Q_OBJECT
public:
    static inline const QString cannotOpen = QStringLiteral("No application can open this link");

    // Opens url through the link rule for a link activated in source. False when it was not opened; for an
    // allowed link that no program opened, the message shows.
    static bool open(QWidget *source, const QUrl &url);
    // Shows the message by source: under its control that has the keyboard, or where the pointer is over
    // it, or under the whole of it.
    static void tell(QWidget *source);
    // The window's message; null while it has shown none.
    static LinkNotice *of(const QWidget *window);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    explicit LinkNotice(QWidget *window);
    void showBy(const QRect &near);

    QTimer *m_hide;
};
