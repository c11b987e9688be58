/*
 * Defines each notification name once as a shared string constant, so a poster and its observers
 * spell it alike. NotificationCenter matches names by exact, case-sensitive string lookup, so any
 * difference in spelling would leave a post undelivered.
 */
#pragma once

#include <QString>

// Every notification name that has a sender in the application.
namespace NotificationName {
// Each value is its identifier with the first letter capitalized; inline makes this one object for
// the whole program, however many files include the header.
inline const QString stopStreaming = QStringLiteral("StopStreaming");
inline const QString captureWindow = QStringLiteral("CaptureWindow");
inline const QString captureInteractive = QStringLiteral("CaptureInteractive");
inline const QString captureFullScreen = QStringLiteral("CaptureFullScreen");
inline const QString focusTextInput = QStringLiteral("FocusTextInput");
inline const QString dismissModelSelector = QStringLiteral("DismissModelSelector");
inline const QString switchToModels = QStringLiteral("SwitchToModels");
inline const QString switchToPersonas = QStringLiteral("SwitchToPersonas");
inline const QString openAIServiceReloaded = QStringLiteral("OpenAIServiceReloaded");
inline const QString inputSettingsChanged = QStringLiteral("InputSettingsChanged");
inline const QString windowSettingsChanged = QStringLiteral("WindowSettingsChanged");
inline const QString opacitySettingsChanged = QStringLiteral("OpacitySettingsChanged");
inline const QString selectPhoto = QStringLiteral("SelectPhoto");
inline const QString openSettings = QStringLiteral("OpenSettings");
inline const QString focusSearchInput = QStringLiteral("FocusSearchInput");
inline const QString scrollToSearchMatch = QStringLiteral("ScrollToSearchMatch");
inline const QString highlightThemeChanged = QStringLiteral("HighlightThemeChanged");
inline const QString menuBarSettingsChanged = QStringLiteral("MenuBarSettingsChanged");
inline const QString dockSettingsChanged = QStringLiteral("DockSettingsChanged");
}
