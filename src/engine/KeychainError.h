#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Failure of a keyring operation; description() is shown to the user.
class KeychainError : public std::exception {
public:
    enum class Kind { UnexpectedStatus, ItemNotFound, DuplicateItem, InvalidItemFormat };
    // What is known about an unexpected status: the user is told what to do where the cause is known.
    enum class Cause { Unknown, NoKeyringService, NoSessionBus, NoAnswer };

    static KeychainError unexpectedStatus(int status, Cause cause = Cause::Unknown)
    {
        return KeychainError(Kind::UnexpectedStatus, status, cause);
    }
    // The keyring did not answer within the time allowed.
    static KeychainError timedOut() { return KeychainError(Kind::UnexpectedStatus, 0, Cause::NoAnswer); }
    static KeychainError itemNotFound() { return KeychainError(Kind::ItemNotFound); }
    // No keyring call gives it (a duplicate add becomes an update); kept so every kind has its text.
    static KeychainError duplicateItem() { return KeychainError(Kind::DuplicateItem); }
    static KeychainError invalidItemFormat() { return KeychainError(Kind::InvalidItemFormat); }

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    Cause cause() const { return m_cause; }
    QString description() const;
    const char *what() const noexcept override;

private:
    explicit KeychainError(Kind kind, int status = 0, Cause cause = Cause::Unknown);

    Kind m_kind;
    int m_status;
    Cause m_cause;
    QByteArray m_what;
};
