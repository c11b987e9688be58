/*
 * An exception carrying a failure's description as a QString and as UTF-8 bytes for what().
 */
#pragma once

#include <QString>

#include <exception>

// A failure to write or remove the autostart entry.
class AutostartError : public std::exception {
public:
    explicit AutostartError(QString description)
        : m_description(std::move(description))
        , m_what(m_description.toUtf8())
    {
    }

    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_description;
    // Declared after m_description because it is built from it, and members are initialized in
    // declaration order.
    QByteArray m_what;
};
