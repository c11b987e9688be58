#pragma once

#include <QString>

#include <functional>
#include <optional>

// Runs a provider-store operation and returns the description of its failure (a provider or keyring
// error), or nothing when it succeeded.
namespace StoreFailure {

std::optional<QString> of(const std::function<void()> &operation);

}
