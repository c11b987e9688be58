#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Failure of a keyring operation; description() is shown to the user.
class KeychainError : public std::exception {
public:
    enum class Kind { UnexpectedStatus, ItemNotFound, DuplicateItem, InvalidItemFormat };

    static KeychainError unexpectedStatus(int status) { return KeychainError(Kind::UnexpectedStatus, status); }
    static KeychainError itemNotFound() { return KeychainError(Kind::ItemNotFound); }
    static KeychainError duplicateItem() { return KeychainError(Kind::DuplicateItem); }
    static KeychainError invalidItemFormat() { return KeychainError(Kind::InvalidItemFormat); }

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    QString description() const;
    const char *what() const noexcept override;

private:
    explicit KeychainError(Kind kind, int status = 0);

    Kind m_kind;
    int m_status;
    QByteArray m_what;
};
