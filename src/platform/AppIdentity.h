#pragma once

#include <QString>

namespace AppIdentity {
// The application's identifier: keyring service, log subsystem, desktop id.
inline const QString bundleIdentifier = QStringLiteral("llc.brask.Kivo");
inline const QString displayName = QStringLiteral("Kivo");
}
