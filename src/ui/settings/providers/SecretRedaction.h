#pragma once

#include <QString>

// Keeps a secret out of text shown to the user: an error message from a provider may echo the key.
namespace SecretRedaction {

inline const QString mask = QStringLiteral("••••••••");

// text with every occurrence of secret (as given, and trimmed) replaced by the mask. A secret of fewer
// than four characters is masked only where it stands alone, not inside a longer word.
QString redacted(const QString &text, const QString &secret);

}
