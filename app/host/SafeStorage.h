#pragma once

#include <string>

namespace plenix::host {

// What the keyring answers about the profile's "Safe Storage" item.
enum class SafeStorageStatus {
    success,
    itemNotFound,
    // No Secret Service on the session bus (or no session bus): the engine then keeps its
    // secrets in its basic store, so this counts as an item never stored.
    noService,
    accessDenied,
    failed,
};

// Looks the generic-password item up by service and account, without keeping its secret.
// Blocks the calling (main) thread while the keyring answers, possibly asking the user.
SafeStorageStatus lookUpSafeStorageItem(const std::string& service, const std::string& account);

// Whether start-up goes on after this answer.
constexpr bool safeStorageAllowsStartup(SafeStorageStatus status)
{
    return status == SafeStorageStatus::success || status == SafeStorageStatus::itemNotFound
        || status == SafeStorageStatus::noService;
}

} // namespace plenix::host
