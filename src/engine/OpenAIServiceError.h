#pragma once

#include <QMetaType>
#include <QString>

// Failure of a chat request; description() is the text shown to the user.
class OpenAIServiceError {
public:
    enum class Kind { ApiError, Transport, NotConfigured };

    // The provider refused the request or its answer could not be read; the message is shown as is.
    static OpenAIServiceError apiError(const QString &message) { return {Kind::ApiError, message}; }
    // The exchange failed below the API: no connection, timeout, refused redirect, unusable URL.
    static OpenAIServiceError transport(const QString &underlying) { return {Kind::Transport, underlying}; }
    static OpenAIServiceError notConfigured() { return {Kind::NotConfigured, QString()}; }

    OpenAIServiceError() = default;

    Kind kind() const { return m_kind; }
    // The API message, or the underlying failure's description; empty when not configured.
    const QString &detail() const { return m_detail; }
    QString description() const;

    bool operator==(const OpenAIServiceError &other) const = default;

private:
    OpenAIServiceError(Kind kind, const QString &detail)
        : m_kind(kind)
        , m_detail(detail)
    {
    }

    Kind m_kind = Kind::NotConfigured;
    QString m_detail;
};

Q_DECLARE_METATYPE(OpenAIServiceError)
