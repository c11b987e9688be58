/*
 * Lists the selector tabs in their order and gives each a text form: Models becomes "Models", and
 * any other value becomes "Personas".
 */
#pragma once

#include <QList>
#include <QString>

#include <optional>

// The selector overlay's tab.
enum class SelectorMode { Models, Personas };

namespace SelectorModes {
inline const QList<SelectorMode> allCases{SelectorMode::Models, SelectorMode::Personas};

inline QString rawValue(SelectorMode mode)
{
    return mode == SelectorMode::Models ? QStringLiteral("Models") : QStringLiteral("Personas");
}
}
