#pragma once

#include <QString>

#include <optional>

// What the chat client is built from: the selected provider's API key, base URL and selected model.
struct ActiveConfiguration {
    std::optional<QString> apiKey;
    std::optional<QString> baseURL;
    std::optional<QString> selectedModel;

    bool operator==(const ActiveConfiguration &other) const = default;
};
