/*
 * Reads the selected text of another process's focused accessible object over the AT-SPI bus.
 * readFocusedSelection asks the session bus for the accessibility bus address and opens a
 * connection of its own to it. It then lists the registry root's applications, keeps the one whose
 * connection belongs to pid, and has a Walker search that application's windows breadth-first for
 * a focused object and collect its selections. All Walker calls share one clock started at
 * construction: once the budget is spent, every call returns nothing and the walk winds down. read
 * does the same on a thread-pool thread.
 */
#include "platform/AtSpiSelection.h"

#include "platform/Log.h"

#include <QAtomicInteger>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QList>
#include <QQueue>
#include <QtConcurrent>

KIVO_LOGGING_CATEGORY(lcAtSpi, AtSpiSelection)

namespace AtSpiSelection {
namespace {

// Each blocking call waits at most this long whatever the budget says, so a call started just
// before the budget ends can outlast it by up to this much.
constexpr int callTimeoutMs = 300;
// Caps the objects focusedObject dequeues, so a huge tree ends even while the clock still allows
// more.
constexpr int maxVisitedObjects = 4000;
// Bits of the AT-SPI state set.
constexpr int stateActive = 1;
constexpr int stateFocused = 12;
// An object with this bit set has its children skipped by focusedObject.
constexpr int stateManagesDescendants = 17;

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString textInterface = QStringLiteral("org.a11y.atspi.Text");

// Addresses an accessible object by bus name and object path, both taken from GetChildren replies.
struct Object {
    QString service;
    QString path;
};

class Walker {
public:
    // The clock starts here, so the budget covers everything the walker does, from the root's
    // children call on.
    Walker(QDBusConnection bus, int budgetMs)
        : m_bus(std::move(bus))
        , m_budgetMs(budgetMs)
    {
        m_clock.start();
    }

    bool outOfTime() const { return m_clock.elapsed() > m_budgetMs; }

    // Gives a reply only when it is a real reply with at least one argument, so callers may read
    // arguments().first() unchecked. Errors, timeouts and a spent budget all give nothing.
    std::optional<QDBusMessage> call(const Object &object, const QString &interface, const QString &method,
                                     const QVariantList &arguments = {})
    {
        if (outOfTime())
            return std::nullopt;
        QDBusMessage message = QDBusMessage::createMethodCall(object.service, object.path, interface, method);
        message.setArguments(arguments);
        const QDBusMessage reply = m_bus.call(message, QDBus::Block, callTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        return reply;
    }

    // Reads GetChildren's array of (bus name, path) structures and drops entries with an empty
    // name or the null path. A failed call gives an empty list, which ends that branch of the
    // search.
    QList<Object> children(const Object &object)
    {
        QList<Object> result;
        const std::optional<QDBusMessage> reply = call(object, accessibleInterface, QStringLiteral("GetChildren"));
        if (!reply || !reply->arguments().first().canConvert<QDBusArgument>())
            return result;
        const QDBusArgument argument = reply->arguments().first().value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            QString service;
            QDBusObjectPath path;
            argument.beginStructure();
            argument >> service >> path;
            argument.endStructure();
            if (!service.isEmpty() && path.path() != QLatin1String("/org/a11y/atspi/null"))
                result.append({service, path.path()});
        }
        argument.endArray();
        return result;
    }

    // A reply may arrive as a QDBusArgument or as an already converted list. The first two words
    // are folded in with the first word low: words 0x1000 and 0x2 give bits 12 and 33. A failed
    // call gives 0, so the object counts as neither active nor focused.
    quint64 state(const Object &object)
    {
        const std::optional<QDBusMessage> reply = call(object, accessibleInterface, QStringLiteral("GetState"));
        if (!reply)
            return 0;
        QList<uint> words;
        const QVariant value = reply->arguments().first();
        if (value.canConvert<QDBusArgument>()) {
            const QDBusArgument argument = value.value<QDBusArgument>();
            argument >> words;
        } else {
            words = value.value<QList<uint>>();
        }
        quint64 bits = 0;
        for (qsizetype i = 0; i < words.size() && i < 2; ++i)
            bits |= quint64(words.at(i)) << (32 * i);
        return bits;
    }

    // Asks the message bus of the walker's own connection for the process behind a bus name.
    // Nothing is returned when the call fails or the value is not a number.
    std::optional<qint64> processOf(const QString &service)
    {
        const Object bus{QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus")};
        const std::optional<QDBusMessage> reply =
            call(bus, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"), {service});
        if (!reply)
            return std::nullopt;
        bool ok = false;
        const qint64 pid = reply->arguments().first().toLongLong(&ok);
        return ok ? std::optional<qint64>(pid) : std::nullopt;
    }

    std::optional<Object> focusedObject(const QList<Object> &windows)
    {
        // The active window first; the others only when no window says it is active.
        QList<Object> active;
        for (const Object &window : windows) {
            if (state(window) & (quint64(1) << stateActive))
                active.append(window);
        }
        QQueue<Object> queue;
        for (const Object &window : active.isEmpty() ? windows : active)
            queue.enqueue(window);
        int visited = 0;
        // The queue is checked first, so an empty queue costs no count. visited is compared before
        // it grows, so at most maxVisitedObjects objects are examined.
        while (!queue.isEmpty() && visited++ < maxVisitedObjects && !outOfTime()) {
            const Object object = queue.dequeue();
            const quint64 bits = state(object);
            if (bits & (quint64(1) << stateFocused))
                return object;
            // The search never goes below such an object, so a focused descendant under it is not
            // found.
            if (bits & (quint64(1) << stateManagesDescendants))
                continue;
            for (const Object &child : children(object))
                queue.enqueue(child);
        }
        return std::nullopt;
    }

    // Joins the text of up to 64 selections in order, skipping any whose range call fails or whose
    // range is empty or reversed. It gives an empty string when there is no selection; it gives
    // nothing only when GetNSelections fails.
    std::optional<QString> selectedText(const Object &object)
    {
        const std::optional<QDBusMessage> count = call(object, textInterface, QStringLiteral("GetNSelections"));
        if (!count)
            return std::nullopt;
        QString text;
        const int selections = count->arguments().first().toInt();
        for (int i = 0; i < selections && i < 64; ++i) {
            const std::optional<QDBusMessage> range = call(object, textInterface, QStringLiteral("GetSelection"), {i});
            if (!range || range->arguments().size() < 2)
                continue;
            const int start = range->arguments().at(0).toInt();
            const int end = range->arguments().at(1).toInt();
            if (end <= start)
                continue;
            const std::optional<QDBusMessage> part =
                call(object, textInterface, QStringLiteral("GetText"), {start, end});
            if (part)
                text += part->arguments().first().toString();
        }
        return text;
    }

private:
    QDBusConnection m_bus;
    int m_budgetMs;
    QElapsedTimer m_clock;
};

// An error reply, a reply without arguments or an empty address all give nothing.
std::optional<QString> accessibilityBusAddress()
{
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                         QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QString address = reply.arguments().first().toString();
    return address.isEmpty() ? std::nullopt : std::optional<QString>(address);
}

} // namespace

std::optional<QString> readFocusedSelection(qint64 pid, int budgetMs)
{
    const std::optional<QString> address = accessibilityBusAddress();
    if (!address) {
        qCDebug(lcAtSpi) << "No accessibility bus";
        return std::nullopt;
    }
    // Each call gets its own connection name from this counter, so concurrent reads on worker
    // threads never share or close each other's connection.
    static QAtomicInteger<int> connections;
    const QString name = QStringLiteral("kivo-atspi-%1").arg(connections.fetchAndAddRelaxed(1));
    std::optional<QString> result;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(*address, name);
        if (!bus.isConnected()) {
            qCDebug(lcAtSpi) << "The accessibility bus did not accept a connection";
        } else {
            Walker walker(bus, budgetMs);
            const Object root{QStringLiteral("org.a11y.atspi.Registry"),
                              QStringLiteral("/org/a11y/atspi/accessible/root")};
            bool applicationFound = false;
            for (const Object &application : walker.children(root)) {
                if (walker.outOfTime())
                    break;
                // A failed process lookup gives nothing, which never equals pid, so that
                // application is skipped.
                if (walker.processOf(application.service) != pid)
                    continue;
                applicationFound = true;
                const std::optional<Object> focused = walker.focusedObject(walker.children(application));
                if (!focused) {
                    qCDebug(lcAtSpi).nospace().noquote() << "Front application (process " << pid << ", " << application.service
                                               << "): no focused accessible object";
                    // Another application of the same process is still tried.
                    continue;
                }
                result = walker.selectedText(*focused);
                qCDebug(lcAtSpi).nospace().noquote() << "Front application (process " << pid << ", " << application.service
                                           << "): focused object " << focused->path << ", "
                                           << (result && !result->isEmpty() ? "a selection" : "no selection");
                // The first matching application with a focused object decides, even when its
                // selection is empty.
                break;
            }
            // This also covers a budget that ran out before the matching application was reached.
            if (!applicationFound)
                qCDebug(lcAtSpi).nospace().noquote() << "Front application (process " << pid << ") is not on the accessibility bus"
                                           << (walker.outOfTime() ? " (time ran out)" : "");
        }
    }
    // Runs on both paths, including a refused connection, so the name is always released.
    QDBusConnection::disconnectFromBus(name);
    return result;
}

QFuture<std::optional<QString>> read(qint64 pid)
{
    // pid is captured by value and the default budget applies.
    return QtConcurrent::run([pid] { return readFocusedSelection(pid); });
}

} // namespace AtSpiSelection
