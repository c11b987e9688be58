#include "engine/KeychainError.h"

KeychainError::KeychainError(Kind kind, int status)
    : m_kind(kind)
    , m_status(status)
    , m_what(description().toUtf8())
{
}

QString KeychainError::description() const
{
    switch (m_kind) {
    case Kind::UnexpectedStatus:
        return QStringLiteral("Operation failed with status: %1").arg(m_status);
    case Kind::ItemNotFound:
        return QStringLiteral("The requested item could not be found in the keychain");
    case Kind::DuplicateItem:
        return QStringLiteral("The item already exists in the keychain");
    case Kind::InvalidItemFormat:
        return QStringLiteral("The data retrieved from the keychain was in an unexpected format");
    }
    return {};
}

const char *KeychainError::what() const noexcept
{
    return m_what.constData();
}
