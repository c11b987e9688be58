#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Desktop notifications through the desktop's notification service (the freedesktop notifications
// interface, org.freedesktop.Notifications on the session bus). Every call is asynchronous and tells its
// caller whether the service showed the notification, so that the caller can fall back to a window of
// its own when the desktop has no such service.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");
    // A service that does not answer within this time counts as none.
    static constexpr int callTimeoutMilliseconds = 5000;

    // What a notification shows at most, in UTF-16 code units: a summary is one line, a body a few.
    // Longer texts are cut (see fitted()).
    static constexpr qsizetype summaryLimit = 120;
    static constexpr qsizetype bodyLimit = 1000;

    explicit DesktopNotifier(QObject *parent = nullptr);

    // text, or as much of it as fits in limit ending in "…", cut where a character (a grapheme: a
    // letter with its accents, an emoji, a surrogate pair) ends, never inside one.
    static QString fitted(const QString &text, qsizetype limit);

    // Shows summary and body, both plain text (the body is escaped for services that read markup in it),
    // each cut to its limit.
    // done runs once on context's thread, with true when the service took the notification; not at all
    // when context is gone by then.
    void notify(const QString &summary, const QString &body, QObject *context, std::function<void(bool shown)> done);

private:
    void send(const QString &summary, const QString &body, QObject *context, std::function<void(bool)> done);
};
