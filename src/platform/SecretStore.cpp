#include "platform/SecretStore.h"

#include "platform/DescriptorWriter.h"
#include "platform/KeyringHelperMessage.h"
#include "platform/LazyLibrary.h"
#include "platform/Log.h"

#include <QFile>
#include <QFileInfo>

#include <libsecret/secret.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

KIVO_LOGGING_CATEGORY(lcSecretStore, SecretStore)

// libsecret and, through it, GIO and GObject: opened by the first keyring call, on the keyring thread,
// rather than at start. GLib itself is part of every Qt process and linked as usual.
struct LibSecret {
    decltype(&secret_schema_new) schemaNew = nullptr;
    decltype(&secret_value_new) valueNew = nullptr;
    decltype(&secret_value_get) valueGet = nullptr;
    decltype(&secret_value_unref) valueUnref = nullptr;
    decltype(&secret_password_storev_binary_sync) store = nullptr;
    decltype(&secret_password_lookupv_binary_sync) lookup = nullptr;
    decltype(&secret_password_clearv_sync) clear = nullptr;
    decltype(&g_cancellable_new) cancellableNew = nullptr;
    decltype(&g_cancellable_cancel) cancellableCancel = nullptr;
    decltype(&g_object_unref) objectUnref = nullptr;
    decltype(&g_dbus_error_quark) dbusErrorQuark = nullptr;
    decltype(&g_io_error_quark) ioErrorQuark = nullptr;
    decltype(&g_dbus_address_get_for_bus_sync) sessionBusAddress = nullptr;
    const SecretSchema *schema = nullptr;

    bool isComplete() const
    {
        return schemaNew && valueNew && valueGet && valueUnref && store && lookup && clear && cancellableNew
            && cancellableCancel && objectUnref && dbusErrorQuark && ioErrorQuark && sessionBusAddress;
    }
};

namespace {

thread_local SecretStore::Cancellation *currentCancellation = nullptr;

constexpr char schemaId[] = "llc.brask.Kivo.APIKey";

// Null when libsecret cannot be opened or lacks a function: every call then fails as if no Secret Service ran.
const LibSecret *libSecret()
{
    static const LibSecret *const functions = []() -> const LibSecret * {
        static LazyLibrary library(QStringLiteral("secret-1"), 0);
        static LibSecret api{KIVO_LAZY_FUNCTION(library, secret_schema_new),
                             KIVO_LAZY_FUNCTION(library, secret_value_new),
                             KIVO_LAZY_FUNCTION(library, secret_value_get),
                             KIVO_LAZY_FUNCTION(library, secret_value_unref),
                             KIVO_LAZY_FUNCTION(library, secret_password_storev_binary_sync),
                             KIVO_LAZY_FUNCTION(library, secret_password_lookupv_binary_sync),
                             KIVO_LAZY_FUNCTION(library, secret_password_clearv_sync),
                             KIVO_LAZY_FUNCTION(library, g_cancellable_new),
                             KIVO_LAZY_FUNCTION(library, g_cancellable_cancel),
                             KIVO_LAZY_FUNCTION(library, g_object_unref),
                             KIVO_LAZY_FUNCTION(library, g_dbus_error_quark),
                             KIVO_LAZY_FUNCTION(library, g_io_error_quark),
                             KIVO_LAZY_FUNCTION(library, g_dbus_address_get_for_bus_sync),
                             nullptr};
        if (!api.isComplete()) {
            qCWarning(lcSecretStore, "libsecret is not available: %s", qPrintable(library.errorString()));
            return nullptr;
        }
        api.schema = api.schemaNew(schemaId, SECRET_SCHEMA_NONE,
                                   "service", SECRET_SCHEMA_ATTRIBUTE_STRING,
                                   "account", SECRET_SCHEMA_ATTRIBUTE_STRING,
                                   nullptr);
        return &api;
    }();
    return functions;
}

// What a call reports when libsecret is missing.
constexpr SecretStore::Status unavailable{false, 0, SecretStore::Failure::ServiceUnavailable};

struct HashTableUnref {
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

// The attribute table owns copies of its strings.
Attributes attributes(const QString &service, const QString &account)
{
    Attributes table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(table.get(), g_strdup("service"), g_strdup(service.toUtf8().constData()));
    g_hash_table_insert(table.get(), g_strdup("account"), g_strdup(account.toUtf8().constData()));
    return table;
}

SecretStore::Failure failureOf(const LibSecret &api, const GError *error)
{
    if (error->domain == api.dbusErrorQuark()) {
        switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_FORK_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_UNKNOWN_METHOD:
        case G_DBUS_ERROR_UNKNOWN_OBJECT:
        case G_DBUS_ERROR_UNKNOWN_INTERFACE:
            return SecretStore::Failure::ServiceUnavailable;
        case G_DBUS_ERROR_NO_REPLY:
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
            return SecretStore::Failure::TimedOut;
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_DISCONNECTED:
            return SecretStore::Failure::NoSessionBus;
        default:
            return SecretStore::Failure::Other;
        }
    }
    if (error->domain == api.ioErrorQuark()) {
        if (error->code == G_IO_ERROR_CANCELLED || error->code == G_IO_ERROR_TIMED_OUT)
            return SecretStore::Failure::TimedOut;
        // Without a session bus GIO cannot even connect ("Cannot autolaunch D-Bus without X11 $DISPLAY").
        gchar *address = api.sessionBusAddress(G_BUS_TYPE_SESSION, nullptr, nullptr);
        const bool noBus = address == nullptr;
        g_free(address);
        if (noBus)
            return SecretStore::Failure::NoSessionBus;
    }
    return SecretStore::Failure::Other;
}

// Turns a GError into a failed status and frees it; no error is success.
SecretStore::Status statusOf(const LibSecret &api, GError *error, const char *operation)
{
    if (!error)
        return {};
    const SecretStore::Status status{false, error->code, failureOf(api, error)};
    qCWarning(lcSecretStore, "%s failed: %s (%s %d)", operation, error->message,
              g_quark_to_string(error->domain), error->code);
    g_error_free(error);
    return status;
}

}

SecretStore::Cancellation::Cancellation() = default;

SecretStore::Cancellation::~Cancellation()
{
    if (m_cancellable)
        libSecret()->objectUnref(m_cancellable);
    if (m_wakeDescriptor >= 0)
        ::close(m_wakeDescriptor);
}

void SecretStore::Cancellation::cancel()
{
    const std::lock_guard lock(m_mutex);
    m_cancelled = true;
    if (m_cancellable)
        libSecret()->cancellableCancel(m_cancellable);
    if (m_wakeDescriptor >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wakeDescriptor, &one, sizeof one);
    }
}

int SecretStore::Cancellation::wakeDescriptor()
{
    const std::lock_guard lock(m_mutex);
    if (m_wakeDescriptor < 0) {
        m_wakeDescriptor = ::eventfd(m_cancelled ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
    return m_wakeDescriptor;
}

_GCancellable *SecretStore::Cancellation::cancellable(const LibSecret &api)
{
    // Made on the thread of the calls, so that libsecret is never opened where the cancellation was made.
    const std::lock_guard lock(m_mutex);
    if (!m_cancellable) {
        m_cancellable = api.cancellableNew();
        if (m_cancelled)
            api.cancellableCancel(m_cancellable);
    }
    return m_cancellable;
}

SecretStore::Cancellation::Scope::Scope(Cancellation &cancellation)
{
    currentCancellation = &cancellation;
}

SecretStore::Cancellation::Scope::~Scope()
{
    currentCancellation = nullptr;
}

SecretStore::SecretStore(const QString &service, Where where)
    : m_service(service)
    , m_where(where)
{
}

GCancellable *SecretStore::currentCancellable(const LibSecret &api)
{
    return currentCancellation ? currentCancellation->cancellable(api) : nullptr;
}

SecretStore::Status SecretStore::store(const QString &account, const QByteArray &secret) const
{
    if (m_where == Where::Helper) {
        if (const std::optional<Lookup> answer = askHelper(int(KeyringHelperMessage::Operation::Store), account, secret))
            return answer->status;
    }
    return storeHere(account, secret);
}

SecretStore::Lookup SecretStore::lookup(const QString &account) const
{
    if (m_where == Where::Helper) {
        if (std::optional<Lookup> answer = askHelper(int(KeyringHelperMessage::Operation::Lookup), account, {}))
            return std::move(*answer);
    }
    return lookupHere(account);
}

SecretStore::Status SecretStore::clear(const QString &account) const
{
    if (m_where == Where::Helper) {
        if (const std::optional<Lookup> answer = askHelper(int(KeyringHelperMessage::Operation::Clear), account, {}))
            return answer->status;
    }
    return clearHere(account);
}

SecretStore::Status SecretStore::storeHere(const QString &account, const QByteArray &secret) const
{
    const LibSecret *api = libSecret();
    if (!api)
        return unavailable;
    const QByteArray label = QStringLiteral("Kivo: %1").arg(account).toUtf8();
    SecretValue *value = api->valueNew(secret.constData(), secret.size(), "text/plain");
    GError *error = nullptr;
    api->store(api->schema, attributes(m_service, account).get(), SECRET_COLLECTION_DEFAULT, label.constData(), value,
               currentCancellable(*api), &error);
    api->valueUnref(value);
    return statusOf(*api, error, "store");
}

SecretStore::Lookup SecretStore::lookupHere(const QString &account) const
{
    const LibSecret *api = libSecret();
    if (!api)
        return {unavailable, std::nullopt};
    GError *error = nullptr;
    SecretValue *value = api->lookup(api->schema, attributes(m_service, account).get(), currentCancellable(*api), &error);
    Lookup result{statusOf(*api, error, "lookup"), std::nullopt};
    if (value) {
        gsize length = 0;
        const gchar *bytes = api->valueGet(value, &length);
        result.secret = QByteArray(bytes, qsizetype(length));
        api->valueUnref(value);
    }
    return result;
}

SecretStore::Status SecretStore::clearHere(const QString &account) const
{
    const LibSecret *api = libSecret();
    if (!api)
        return unavailable;
    GError *error = nullptr;
    api->clear(api->schema, attributes(m_service, account).get(), currentCancellable(*api), &error);
    return statusOf(*api, error, "clear");
}

QString SecretStore::schemaName()
{
    return QString::fromLatin1(schemaId);
}

QString SecretStore::helperPath()
{
    // As QCoreApplication::applicationDirPath() finds it, without needing the application object.
    static const QString path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + QLatin1Char('/')
        + QStringLiteral(KIVO_KEYRING_HELPER_NAME);
    return path;
}

namespace {

// The helper serving calls, if one runs: started by the first call, it ends by itself once no call has come
// for a few seconds (or when this side goes, closing the socket). One call at a time.
struct RunningHelper {
    std::mutex mutex;
    pid_t pid = -1;
    int socket = -1;
    // Counts the helpers started, so that a watch over one never takes a later one for it.
    quint64 generation = 0;
};

RunningHelper &runningHelper()
{
    static RunningHelper *const helper = new RunningHelper;
    return *helper;
}

// Ends the helper (if still running) and collects it.
void discard(RunningHelper &helper, bool kill)
{
    if (helper.socket >= 0)
        ::close(helper.socket);
    helper.socket = -1;
    if (helper.pid > 0) {
        if (kill)
            ::kill(helper.pid, SIGKILL);
        int status = 0;
        while (::waitpid(helper.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    helper.pid = -1;
}

// Collects the helper as soon as it ends (by itself, for want of calls), rather than leaving it a zombie
// until the next call. A thread of its own waits for that end without collecting it, so that the call
// that ends and collects a helper (under the lock) never finds its process number taken by another.
void watchForEnd(pid_t pid, quint64 generation)
{
    const auto watch = [pid, generation] {
        siginfo_t info{};
        while (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
        RunningHelper &helper = runningHelper();
        const std::lock_guard lock(helper.mutex);
        // Ended and collected by a call meanwhile, and perhaps replaced.
        if (helper.pid != pid || helper.generation != generation)
            return;
        discard(helper, false);
    };
    try {
        std::thread(watch).detach();
    } catch (const std::system_error &) {
        // Without a thread the helper is collected by the next call instead.
    }
}

// Starts the helper with one end of a socket as its standard input and output; the error number on failure.
int start(RunningHelper &helper)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return errno;
    const QByteArray program = QFile::encodeName(SecretStore::helperPath());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    char *const arguments[] = {const_cast<char *>(program.constData()), nullptr};
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, program.constData(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawned != 0) {
        ::close(ends[0]);
        return spawned;
    }
    helper.pid = child;
    helper.socket = ends[0];
    watchForEnd(child, ++helper.generation);
    return 0;
}

enum class Received { Reply, Nothing, Broken, Cancelled };

// Reads one framed reply; Nothing when the helper had ended before it answered anything.
Received receive(int socket, int wake, QByteArray &reply)
{
    QByteArray bytes;
    qsizetype wanted = KeyringHelperMessage::lengthBytes;
    bool lengthRead = false;
    char buffer[4096];
    for (;;) {
        if (bytes.size() == wanted && !lengthRead) {
            lengthRead = true;
            const qsizetype length = KeyringHelperMessage::framedLength(bytes);
            if (length > KeyringHelperMessage::maximumBytes)
                return Received::Broken;
            wanted += length;
        }
        if (bytes.size() == wanted && lengthRead) {
            reply = bytes.mid(KeyringHelperMessage::lengthBytes);
            return Received::Reply;
        }
        pollfd waits[2] = {{socket, POLLIN, 0}, {wake, POLLIN, 0}};
        const int ready = ::poll(waits, wake >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Received::Broken;
        if (wake >= 0 && (waits[1].revents & POLLIN))
            return Received::Cancelled;
        const ssize_t got = ::read(socket, buffer, size_t(std::min<qsizetype>(qsizetype(sizeof buffer), wanted - bytes.size())));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return bytes.isEmpty() ? Received::Nothing : Received::Broken;
        bytes.append(buffer, got);
    }
}

}

std::optional<SecretStore::Lookup> SecretStore::askHelper(int operation, const QString &account,
                                                           const QByteArray &secret) const
{
    const Lookup cancelled{{false, 0, Failure::TimedOut}, std::nullopt};
    const int wake = currentCancellation ? currentCancellation->wakeDescriptor() : -1;
    if (wake >= 0) {
        pollfd cancel{wake, POLLIN, 0};
        if (::poll(&cancel, 1, 0) > 0)
            return cancelled;
    }
    const QByteArray request = KeyringHelperMessage::frame(KeyringHelperMessage::encode(
        KeyringHelperMessage::Request{KeyringHelperMessage::Operation(operation), m_service, account, secret}));
    RunningHelper &helper = runningHelper();
    const std::lock_guard lock(helper.mutex);
    // A helper that ended for want of calls just as this one came answers nothing: a new one is asked
    // (it made no call). Every call may be made twice: storing, reading and clearing again change nothing.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (helper.pid < 0) {
            if (const int failure = start(helper)) {
                static std::atomic<bool> told{false};
                if (!told.exchange(true))
                    qCWarning(lcSecretStore, "the keyring helper %s cannot be started (%s): keyring calls are made in Kivo",
                              qPrintable(helperPath()), strerror(failure));
                return std::nullopt;
            }
        }
        QByteArray reply;
        const Received received = DescriptorWriter::writeAll(helper.socket, request) == 0
                                      ? receive(helper.socket, wake, reply)
                                      : Received::Nothing;
        if (received == Received::Cancelled) {
            discard(helper, true);
            return cancelled;
        }
        if (received == Received::Reply) {
            if (std::optional<Lookup> answer = KeyringHelperMessage::decodeReply(reply))
                return answer;
        }
        discard(helper, received != Received::Nothing);
        if (received != Received::Nothing)
            break;
    }
    qCWarning(lcSecretStore, "the keyring helper ended without an answer");
    return Lookup{{false, 0, Failure::Other}, std::nullopt};
}