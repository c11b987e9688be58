#include "platform/SecretStore.h"

#include "platform/Log.h"

#include <libsecret/secret.h>

#include <memory>

KIVO_LOGGING_CATEGORY(lcSecretStore, SecretStore)

namespace {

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

// Turns a GError into a failed status and frees it; no error is success.
SecretStore::Status statusOf(GError *error, const char *operation)
{
    if (!error)
        return {};
    const SecretStore::Status status{false, error->code};
    qCWarning(lcSecretStore, "%s failed: %s (%s %d)", operation, error->message,
              g_quark_to_string(error->domain), error->code);
    g_error_free(error);
    return status;
}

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
                                       label.constData(), value, nullptr, &error);
    secret_value_unref(value);
    return statusOf(error, "store");
}

SecretStore::Lookup SecretStore::lookup(const QString &account) const
{
    GError *error = nullptr;
    SecretValue *value = secret_password_lookupv_binary_sync(schema(), attributes(m_service, account).get(),
                                                             nullptr, &error);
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
    secret_password_clearv_sync(schema(), attributes(m_service, account).get(), nullptr, &error);
    return statusOf(error, "clear");
}

QString SecretStore::schemaName()
{
    return QString::fromUtf8(schema()->name);
}
