#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <exception>

// Refusal of a provider-store change; description() is shown by the sheet that caused it.
class ProviderError : public std::exception {
public:
    enum class Kind { DuplicateProviderName, ProviderNotFound, SettingsNotSaved, InvalidInput };

    static ProviderError duplicateProviderName(const QString &name) { return ProviderError(Kind::DuplicateProviderName, name, {}); }
    static ProviderError providerNotFound(const QUuid &id) { return ProviderError(Kind::ProviderNotFound, {}, id); }
    // The settings file could not be written; reason says why, in words for the user.
    static ProviderError settingsNotSaved(const QString &reason)
    {
        return ProviderError(Kind::SettingsNotSaved, reason, {});
    }

    // A key, base URL or model name that cannot be used (ProviderInput); reason names the field.
    static ProviderError invalidInput(const QString &reason) { return ProviderError(Kind::InvalidInput, reason, {}); }

    Kind kind() const { return m_kind; }
    // The rejected name, for DuplicateProviderName; the reason, for SettingsNotSaved and InvalidInput.
    const QString &name() const { return m_name; }
    // The identifier looked for, for ProviderNotFound.
    const QUuid &id() const { return m_id; }
    QString description() const;
    const char *what() const noexcept override;

private:
    ProviderError(Kind kind, const QString &name, const QUuid &id);

    Kind m_kind;
    QString m_name;
    QUuid m_id;
    QByteArray m_what;
};
