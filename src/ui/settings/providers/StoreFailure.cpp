/*
 * Runs the operation and turns a thrown ProviderError or KeychainError into its description; any
 * other exception propagates uncaught.
 */
#include "ui/settings/providers/StoreFailure.h"

#include "engine/KeychainError.h"
#include "engine/ProviderError.h"

namespace StoreFailure {

std::optional<QString> of(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const ProviderError &error) {
        return error.description();
    } catch (const KeychainError &error) {
        return error.description();
    }
    return std::nullopt;
}

}
