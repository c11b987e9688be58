#include "platform/SecretStore.h"

#include "platform/LazyLibrary.h"
#include "platform/Log.h"

#include <libsecret/secret.h>

#include <memory>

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
}

void SecretStore::Cancellation::cancel()
{
    const std::lock_guard lock(m_mutex);
    m_cancelled = true;
    if (m_cancellable)
        libSecret()->cancellableCancel(m_cancellable);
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

SecretStore::SecretStore(const QString &service)
    : m_service(service)
{
}

GCancellable *SecretStore::currentCancellable(const LibSecret &api)
{
    return currentCancellation ? currentCancellation->cancellable(api) : nullptr;
}

SecretStore::Status SecretStore::store(const QString &account, const QByteArray &secret) const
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

SecretStore::Lookup SecretStore::lookup(const QString &account) const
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

SecretStore::Status SecretStore::clear(const QString &account) const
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
