#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Items of the schema "llc.brask.Kivo.APIKey" in the default collection of the Secret Service,
// keyed by the string attributes "service" and "account". Calls are synchronous.
class SecretStore {
public:
    // Outcome of one call: ok, or failed with the error code the Secret Service layer reported.
    struct Status {
        bool ok = true;
        int code = 0;
    };
    struct Lookup {
        Status status;
        std::optional<QByteArray> secret; // empty when there is no item
    };

    explicit SecretStore(const QString &service);

    // Creates the item, or replaces the secret of the item with the same attributes.
    Status store(const QString &account, const QByteArray &secret) const;
    Lookup lookup(const QString &account) const;
    // Removes every item of the account; none at all is not a failure.
    Status clear(const QString &account) const;

    static QString schemaName();

private:
    QString m_service;
};
