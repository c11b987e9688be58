#include "platform/SecretStore.h"

#include "platform/Log.h"

#include <libsecret/secret.h>

#include <memory>

KIVO_LOGGING_CATEGORY(lcSecretStore, SecretStore)

namespace {

thread_local GCancellable *currentCancellable = nullptr;

const SecretSchema *schema()
{
    static const SecretSchema *const apiKeySchema = secret_schema_new(
        "llc.brask.Kivo.APIKey", SECRET_SCHEMA_NONE,
        "service", SECRET_SCHEMA_ATTRIBUTE_STRING,
        "account", SECRET_SCHEMA_ATTRIBUTE_STRING,
        nullptr);
    return apiKeySchema;
}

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

SecretStore::Failure failureOf(const GError *error)
{
    if (error->domain == G_DBUS_ERROR) {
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
    if (error->domain == G_IO_ERROR) {
        if (error->code == G_IO_ERROR_CANCELLED || error->code == G_IO_ERROR_TIMED_OUT)
            return SecretStore::Failure::TimedOut;
        // Without a session bus GIO cannot even connect ("Cannot autolaunch D-Bus without X11 $DISPLAY").
        gchar *address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        const bool noBus = address == nullptr;
        g_free(address);
        if (noBus)
            return SecretStore::Failure::NoSessionBus;
    }
    return SecretStore::Failure::Other;
}

// Turns a GError into a failed status and frees it; no error is success.
SecretStore::Status statusOf(GError *error, const char *operation)
{
    if (!error)
        return {};
    const SecretStore::Status status{false, error->code, failureOf(error)};
    qCWarning(lcSecretStore, "%s failed: %s (%s %d)", operation, error->message,
              g_quark_to_string(error->domain), error->code);
    g_error_free(error);
    return status;
}

}

SecretStore::Cancellation::Cancellation()
    : m_cancellable(g_cancellable_new())
{
}

SecretStore::Cancellation::~Cancellation()
{
    g_object_unref(m_cancellable);
}

void SecretStore::Cancellation::cancel()
{
    g_cancellable_cancel(m_cancellable);
}

bool SecretStore::Cancellation::isCancelled() const
{
    return g_cancellable_is_cancelled(m_cancellable);
}

SecretStore::Cancellation::Scope::Scope(Cancellation &cancellation)
{
    currentCancellable = cancellation.m_cancellable;
}

SecretStore::Cancellation::Scope::~Scope()
{
    currentCancellable = nullptr;
}

SecretStore::SecretStore(const QString &service)
    : m_service(service)
{
}

SecretStore::Status SecretStore::store(const QString &account, const QByteArray &secret) const
{
    const QByteArray label = QStringLiteral("Kivo: %1").arg(account).toUtf8();
    SecretValue *value = secret_value_new(secret.constData(), secret.size(), "text/plain");
    GError *error = nullptr;
    secret_password_storev_binary_sync(schema(), attributes(m_service, account).get(), SECRET_COLLECTION_DEFAULT,
                                       label.constData(), value, currentCancellable, &error);
    secret_value_unref(value);
    return statusOf(error, "store");
}

SecretStore::Lookup SecretStore::lookup(const QString &account) const
{
    GError *error = nullptr;
    SecretValue *value = secret_password_lookupv_binary_sync(schema(), attributes(m_service, account).get(),
                                                             currentCancellable, &error);
    Lookup result{statusOf(error, "lookup"), std::nullopt};
    if (value) {
        gsize length = 0;
        const gchar *bytes = secret_value_get(value, &length);
        result.secret = QByteArray(bytes, qsizetype(length));
        secret_value_unref(value);
    }
    return result;
}

SecretStore::Status SecretStore::clear(const QString &account) const
{
    GError *error = nullptr;
    secret_password_clearv_sync(schema(), attributes(m_service, account).get(), currentCancellable, &error);
    return statusOf(error, "clear");
}

QString SecretStore::schemaName()
{
    return QString::fromUtf8(schema()->name);
}
