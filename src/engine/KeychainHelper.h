#pragma once

#include "engine/KeychainError.h"

#include <QString>

// The only functions that touch the keyring. Each item: service serviceName(), the given account,
// the key as UTF-8. Calls are synchronous and may block on D-Bus: the application runs them on
// KeychainQueue's thread. Failures throw KeychainError.
class KeychainHelper {
public:
    // Adds the item, or replaces the data of an existing one.
    static void save(const QString &account, const QString &key);
    // The stored key, possibly empty; throws itemNotFound when there is no item.
    static QString read(const QString &account);
    // A missing item counts as deleted.
    static void remove(const QString &account);
    // "provider." + name with [^a-zA-Z0-9._-] replaced by "_" each, lower-cased, + ".apikey".
    static QString legacyAccountName(const QString &providerName);
    static QString serviceName();
};
