#pragma once

#include <QString>

#include <optional>

// Splits a provider's base URL into what the chat client needs: the origin, the path in front
// of the endpoint, and the version override. Forgiving: surrounding white space, trailing slashes
// and a missing scheme ("https" is assumed) are accepted.
class OpenAIURLParser {
public:
    struct Result {
        // Scheme, "://", host and port when present; no path, query or user information.
        QString baseURL;
        // The input's path without leading slash, segments joined by "/", then "?" and the query
        // when there is one; none when the input has neither.
        std::optional<QString> proxyPath;
        // Empty when the input has a path (the client then adds no version), none otherwise.
        std::optional<QString> overrideVersion;

        bool operator==(const Result &other) const = default;
    };

    // Never fails: input that is not a URL with a host comes back trimmed as baseURL alone.
    static Result parse(const QString &text);
};
