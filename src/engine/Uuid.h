#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace Uuid {
// Canonical text: 36 characters, upper-case hexadecimal, 8-4-4-4-12.
inline QString text(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Parses canonical text (either case); anything else reads nothing.
inline std::optional<QUuid> parse(const QString &text)
{
    if (text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}
}
