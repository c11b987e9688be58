/*
 * Wraps SecretStore calls for one keyring service, named after the application's bundle
 * identifier, and turns each failed status into a thrown KeychainError whose cause lets the
 * message tell the user what to do. Keys travel as UTF-8: save encodes them, read decodes them,
 * and either one throws invalidItemFormat on a conversion error.
 */
#include "engine/KeychainHelper.h"

#include "platform/AppIdentity.h"
#include "platform/SecretStore.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

SecretStore store()
{
    // A new store for each call, always for serviceName().
    return SecretStore(KeychainHelper::serviceName());
}

KeychainError::Cause causeOf(SecretStore::Failure failure)
{
    switch (failure) {
    case SecretStore::Failure::ServiceUnavailable:
        return KeychainError::Cause::NoKeyringService;
    case SecretStore::Failure::NoSessionBus:
        return KeychainError::Cause::NoSessionBus;
    case SecretStore::Failure::TimedOut:
        return KeychainError::Cause::NoAnswer;
    case SecretStore::Failure::None:
    case SecretStore::Failure::Other:
        break;
    }
    // None and Other carry no advice, so the message falls back to the status code.
    return KeychainError::Cause::Unknown;
}

void check(const SecretStore::Status &status)
{
    if (!status.ok)
        throw KeychainError::unexpectedStatus(status.code, causeOf(status.failure));
}

}

void KeychainHelper::save(const QString &account, const QString &key)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const QByteArray data = encoder.encode(key);
    // A conversion error throws instead of storing altered bytes.
    if (encoder.hasError())
        throw KeychainError::invalidItemFormat();
    check(store().store(account, data));
}

QString KeychainHelper::read(const QString &account)
{
    const SecretStore::Lookup found = store().lookup(account);
    // A failed lookup throws before the missing-secret check, so itemNotFound means the keyring
    // answered but holds no such item.
    check(found.status);
    if (!found.secret)
        throw KeychainError::itemNotFound();
    // A present but empty secret decodes to an empty key.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString key = decoder.decode(*found.secret);
    if (decoder.hasError())
        throw KeychainError::invalidItemFormat();
    return key;
}

void KeychainHelper::remove(const QString &account)
{
    check(store().clear(account));
}

QString KeychainHelper::legacyAccountName(const QString &providerName)
{
    static const QRegularExpression disallowed(QStringLiteral("[^a-zA-Z0-9._-]"));
    QString name = providerName;
    // Example: "My Provider!" becomes "My_Provider_", then "provider.my_provider_.apikey".
    name.replace(disallowed, QStringLiteral("_"));
    return QStringLiteral("provider.") + name.toLower() + QStringLiteral(".apikey");
}

QString KeychainHelper::serviceName()
{
    // Computed once, on the first call.
    static const QString name = AppIdentity::bundleIdentifier;
    return name;
}
