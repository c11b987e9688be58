/*
 * Sends freedesktop notifications asynchronously in two D-Bus steps: notify() cuts the texts and
 * asks the service for its capabilities, then send() issues Notify, with the body HTML-escaped
 * only when the service reads markup in it. Each step's watcher is parented to the notifier and
 * deletes itself when finished. Each result handler is tied to context, so done is skipped when
 * context is destroyed first.
 */
#include "platform/DesktopNotifier.h"

#include "platform/AppIdentity.h"
#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTextBoundaryFinder>
#include <QVariantMap>

KIVO_LOGGING_CATEGORY(lcDesktopNotifier, DesktopNotifier)

namespace {

const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage call(const QString &method)
{
    return QDBusMessage::createMethodCall(DesktopNotifier::service, DesktopNotifier::path, interfaceName, method);
}

}

DesktopNotifier::DesktopNotifier(QObject *parent)
    : QObject(parent)
{
}

QString DesktopNotifier::fitted(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    if (limit <= 0)
        return {};
    // Room for the ellipsis; then back to the last grapheme boundary that fits.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    // limit - 1 leaves one unit for the ellipsis: with limit 5 and text "abcdefg" the cut lands at
    // 4, giving "abcd…", five units.
    graphemes.setPosition(limit - 1);
    if (!graphemes.isAtBoundary())
        graphemes.toPreviousBoundary();
    // toPreviousBoundary gives -1 when there is no earlier boundary, hence the clamp to 0.
    qsizetype end = std::max<qsizetype>(graphemes.position(), 0);
    // Whitespace just before the cut is dropped so that the ellipsis follows a word.
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.first(end) + QChar(0x2026);
}

void DesktopNotifier::notify(const QString &fullSummary, const QString &fullBody, QObject *context,
                             std::function<void(bool)> done)
{
    // Cut before the body is escaped, so that no escape is cut in two.
    const QString summary = fitted(fullSummary, summaryLimit);
    const QString body = fitted(fullBody, bodyLimit);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Queued rather than called at once, so done never runs inside notify(), and it is skipped
        // if context is gone before delivery.
        QMetaObject::invokeMethod(context, [done] { done(false); }, Qt::QueuedConnection);
        return;
    }
    // The capabilities first: whether the service reads markup in the body decides how it is written.
    auto *capabilities = new QDBusPendingCallWatcher(bus.asyncCall(call(QStringLiteral("GetCapabilities")),
                                                                   callTimeoutMilliseconds),
                                                     this);
    // The watcher is its own receiver here, so it is deleted even when context is gone and the
    // handler below never runs.
    connect(capabilities, &QDBusPendingCallWatcher::finished, capabilities, &QObject::deleteLater);
    connect(capabilities, &QDBusPendingCallWatcher::finished, context,
            [this, capabilities, summary, body, context, done] {
                const QDBusPendingReply<QStringList> reply = *capabilities;
                // Any error, including no answer within callTimeoutMilliseconds, reports false
                // without attempting Notify.
                if (reply.isError()) {
                    qCInfo(lcDesktopNotifier) << "No notification service:" << reply.error().name();
                    done(false);
                    return;
                }
                const bool markup = reply.value().contains(QStringLiteral("body-markup"));
                send(summary, markup ? body.toHtmlEscaped() : body, context, done);
            });
}

void DesktopNotifier::send(const QString &summary, const QString &body, QObject *context,
                           std::function<void(bool)> done)
{
    // Arguments must follow the interface's order and types: replaces_id 0 asks for a new
    // notification, and the hints name the desktop entry.
    QDBusMessage notify = call(QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the service's).
    notify << AppIdentity::displayName << uint(0) << QString() << summary << body << QStringList()
           << QVariantMap{{QStringLiteral("desktop-entry"), AppIdentity::bundleIdentifier}} << int(-1);
    auto *sent = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(notify, callTimeoutMilliseconds),
                                             this);
    connect(sent, &QDBusPendingCallWatcher::finished, sent, &QObject::deleteLater);
    connect(sent, &QDBusPendingCallWatcher::finished, context, [sent, done] {
        const QDBusPendingReply<uint> reply = *sent;
        if (reply.isError())
            qCInfo(lcDesktopNotifier) << "The notification service refused a notification:" << reply.error().name();
        // True only means the service accepted the call; the notification id it returns is not
        // used.
        done(!reply.isError());
    });
}
