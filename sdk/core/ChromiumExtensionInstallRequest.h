#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plenix::sdk {

class ChromiumPage;

// The framework's question whether to install an extension, as the app sees
// it. A value: the runtime keeps only the framework's handle under `id`, and
// the app answers with ChromiumRuntime::resolveExtensionInstall.
struct ChromiumExtensionInstallRequest {
    std::uint64_t id = 0;
    std::shared_ptr<ChromiumPage> page;
    std::string extensionID;
    std::string name;
    std::optional<std::string> sourceURL;
    std::string title;
    std::string permissionsHeading;
    std::vector<std::string> permissionWarnings;
    bool canWithholdHostPermissions = false;
    bool requestsHostPermissions = false;
};

} // namespace plenix::sdk
