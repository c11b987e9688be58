/*
 * Builds the message once, at construction, from the kind and the name or identifier, so that
 * what() can return a pointer into a buffer the error itself owns for as long as it lives.
 */
#include "engine/ProviderError.h"

#include "engine/Uuid.h"

// m_what is set last, after the fields that description() reads, because members are initialised
// in the order the class declares them.
ProviderError::ProviderError(Kind kind, const QString &name, const QUuid &id)
    : m_kind(kind)
    , m_name(name)
    , m_id(id)
    , m_what(description().toUtf8())
{
}

QString ProviderError::description() const
{
    if (m_kind == Kind::DuplicateProviderName)
        return QStringLiteral("A provider with the name '") + m_name
            + QStringLiteral("' already exists. Please choose a unique name.");
    if (m_kind == Kind::SettingsNotSaved || m_kind == Kind::InvalidInput)
        return m_name;
    return QStringLiteral("No provider was found with the identifier ") + Uuid::text(m_id) + QLatin1Char('.');
}

const char *ProviderError::what() const noexcept
{
    return m_what.constData();
}
