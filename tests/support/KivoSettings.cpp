/*
 * Prepares a later kivo launch: it saves the provider's key in the keyring and writes an INI file
 * under XDG_CONFIG_HOME.
 */
#include "support/KivoSettings.h"

#include "engine/KeychainHelper.h"
#include "engine/Provider.h"
#include "engine/ProviderConfigurationManager.h"
#include "engine/SettingsKeys.h"
#include "engine/Uuid.h"

#include <QSettings>

void writeKivoSettings(const Provider &selected, const QString &key, const QVariantMap &more)
{
    KeychainHelper::save(ProviderConfigurationManager::accountName(selected.id), key);
    // Entries in more are written last, so they replace the providers or selectedProvider values
    // if they use the same keys.
    QSettings file(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Kivo/Kivo.conf"), QSettings::IniFormat);
    file.setValue(SettingsKeys::providers, Provider::encodeList({selected}));
    file.setValue(SettingsKeys::selectedProvider, Uuid::text(selected.id));
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        file.setValue(it.key(), it.value());
}
