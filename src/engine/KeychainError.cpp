/*
 * Builds the user-facing message of a keyring failure from its kind and, for unexpected statuses,
 * its cause. The UTF-8 form is made once in the constructor, so what() returns a pointer that
 * stays valid as long as the error lives.
 */
#include "engine/KeychainError.h"

KeychainError::KeychainError(Kind kind, int status, Cause cause)
    : m_kind(kind)
    , m_status(status)
    , m_cause(cause)
    , m_what(description().toUtf8())
{
}

QString KeychainError::description() const
{
    switch (m_kind) {
    case Kind::UnexpectedStatus:
        switch (m_cause) {
        case Cause::NoKeyringService:
            return QStringLiteral("No keyring service is running. Kivo keeps API keys in the desktop keyring "
                                  "(Secret Service): start or install one, such as GNOME Keyring or KeePassXC, "
                                  "then try again.");
        case Cause::NoSessionBus:
            return QStringLiteral("The keyring cannot be reached because no D-Bus session bus is running. Start "
                                  "Kivo from a desktop session, then try again.");
        case Cause::NoAnswer:
            return QStringLiteral("The keyring service did not answer in time. Check that it is running and "
                                  "unlocked, then try again.");
        case Cause::Unknown:
            // An unknown cause falls through to the generic text carrying the numeric status.
            break;
        }
        return QStringLiteral("Operation failed with status: %1").arg(m_status);
    case Kind::ItemNotFound:
        return QStringLiteral("The requested item could not be found in the keyring");
    case Kind::DuplicateItem:
        return QStringLiteral("The item already exists in the keyring");
    case Kind::InvalidItemFormat:
        return QStringLiteral("The data retrieved from the keyring was in an unexpected format");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

const char *KeychainError::what() const noexcept
{
    return m_what.constData();
}
