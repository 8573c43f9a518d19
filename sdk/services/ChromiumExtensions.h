#pragma once

// The extensions of a normal profile context: listing, unpacked installs,
// enabling, removal, site access, and the action and options surfaces over a
// page. Each asynchronous operation is one framework call answered once, on
// the main thread, with a result text or an error text; completions run on
// the main executor.

#include "sdk/core/ChromiumContext.h"
#include "sdk/core/ChromiumPage.h"
#include "sdk/core/ChromiumRuntime.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace plenix::sdk {

enum class ChromiumExtensionSource { store, unpacked, component, policy, other };
// Nothing for a text that names no source.
std::optional<ChromiumExtensionSource> chromiumExtensionSource(std::string_view rawValue);
std::string_view rawValue(ChromiumExtensionSource source);

struct ChromiumExtension {
    std::string id;
    std::string name;
    std::string version;
    bool enabled = false;
    ChromiumExtensionSource source = ChromiumExtensionSource::other;
    // Only store and unpacked extensions are ever the user's to manage.
    bool userManageable = false;
    std::uint32_t disableReasons = 0;
    bool hasAction = false;
    std::string path;
    std::vector<std::string> requestedOrigins;
    std::vector<std::string> allowedOrigins;
    std::vector<std::string> deniedPermissions;
    bool operator==(const ChromiumExtension&) const = default;
};

// The framework's extension list; nothing when it does not decode.
std::optional<std::vector<ChromiumExtension>> decodeExtensions(std::string_view text);
std::string encodeExtension(const ChromiumExtension& extension);

class ChromiumExtensionError {
public:
    struct UnsupportedSurface {
        std::string message;
        bool operator==(const UnsupportedSurface&) const = default;
    };
    struct OperationFailed {
        std::string message;
        bool operator==(const OperationFailed&) const = default;
    };
    struct PrivateContext {
        bool operator==(const PrivateContext&) const = default;
    };
    struct HostPermissionWithholdingRequired {
        bool operator==(const HostPermissionWithholdingRequired&) const = default;
    };
    using Case = std::variant<UnsupportedSurface, OperationFailed, PrivateContext, HostPermissionWithholdingRequired>;

    static ChromiumExtensionError unsupportedSurface(std::string message)
    {
        return ChromiumExtensionError(UnsupportedSurface {std::move(message)});
    }
    static ChromiumExtensionError operationFailed(std::string message)
    {
        return ChromiumExtensionError(OperationFailed {std::move(message)});
    }
    static ChromiumExtensionError privateContext() { return ChromiumExtensionError(PrivateContext {}); }
    static ChromiumExtensionError hostPermissionWithholdingRequired()
    {
        return ChromiumExtensionError(HostPermissionWithholdingRequired {});
    }
    // The framework's error text as the app sees it.
    static ChromiumExtensionError fromFramework(std::string_view text);

    const Case& value() const { return m_value; }
    std::string description() const;
    bool operator==(const ChromiumExtensionError&) const = default;

private:
    explicit ChromiumExtensionError(Case value)
        : m_value(std::move(value))
    {
    }
    Case m_value;
};

// Readiness and closed pages fail with the SDK's error, the rest with the
// extension error.
using ChromiumExtensionFailure = std::variant<ChromiumError, ChromiumExtensionError>;
template <class T>
using ChromiumExtensionCompletion = std::function<void(std::expected<T, ChromiumExtensionFailure>)>;
std::string description(const ChromiumExtensionFailure& failure);

enum class ChromiumExtensionSurface { action, options };

void installedExtensions(ChromiumRuntime& runtime, ChromiumContext& context,
    ChromiumExtensionCompletion<std::vector<ChromiumExtension>> completion);
// `directoryURL` is an absolute file URL; completes with the new extension's id.
void installUnpackedExtension(ChromiumRuntime& runtime, const std::string& directoryURL, ChromiumContext& context,
    ChromiumExtensionCompletion<std::string> completion);
void setExtension(ChromiumRuntime& runtime, const std::string& id, bool enabled, ChromiumContext& context,
    ChromiumExtensionCompletion<void> completion);
void removeExtension(ChromiumRuntime& runtime, const std::string& id, ChromiumContext& context,
    ChromiumExtensionCompletion<void> completion);
// Grants or withholds the extension's access to an HTTP(S) site.
void setExtension(ChromiumRuntime& runtime, const std::string& id, const std::string& siteURL, bool allowed,
    ChromiumContext& context, ChromiumExtensionCompletion<void> completion);
// Opens the surface over `page`, anchored to a native view the call does not keep.
void performExtensionAction(ChromiumRuntime& runtime, const std::string& id, ChromiumPage& page, void* anchorView,
    ChromiumExtensionSurface surface, ChromiumExtensionCompletion<void> completion);
void performExtensionAction(ChromiumRuntime& runtime, const std::string& id, ChromiumPage& page,
    ChromiumContext& context, ChromiumExtensionCompletion<void> completion);
void dismissExtensionPopup(ChromiumRuntime& runtime, ChromiumPage& page);

// --- Internal ---

// The framework's reply to every operation above; takes the framework's
// reference to the request back.
void extensionReplyCallback(void* userData, const char* value, const char* error);

} // namespace plenix::sdk
