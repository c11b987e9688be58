/*
 * Gives each stored setting's key one shared constant, so every place that reads or writes a
 * setting uses the same string.
 */
#pragma once

#include <QString>

// Keys of the user's settings, exactly as stored.
namespace SettingsKeys {
inline const QString providers = QStringLiteral("kivo.providers");
inline const QString personas = QStringLiteral("kivo.personas");
inline const QString selectedProvider = QStringLiteral("kivo.selectedProvider");
inline const QString selectedPersona = QStringLiteral("kivo.selectedPersona");
// Lowercase after the prefix, unlike the camel-case keys around it; changing it would leave values
// already stored under it unread.
inline const QString legacySystemPrompt = QStringLiteral("kivo.systemprompt");
inline const QString highlightTheme = QStringLiteral("kivo.highlightTheme");
inline const QString lastSelectedSettingsTab = QStringLiteral("kivo.lastSelectedSettingsTab");
inline const QString disableFrostedGlass = QStringLiteral("kivo.disableFrostedGlass");
inline const QString enableWindowHover = QStringLiteral("kivo.enableWindowHover");
inline const QString followBetweenSpaces = QStringLiteral("kivo.followBetweenSpaces");
inline const QString showTrafficLightButtons = QStringLiteral("kivo.showTrafficLightButtons");
inline const QString hideMenuBarIcon = QStringLiteral("kivo.hideMenuBarIcon");
inline const QString hideDockIcon = QStringLiteral("kivo.hideDockIcon");
inline const QString launchAtLogin = QStringLiteral("kivo.launchAtLogin");
// The only key here without the "kivo." prefix; it is stored under this bare name.
inline const QString hideInputButtons = QStringLiteral("hideInputButtons");
}
