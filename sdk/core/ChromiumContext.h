#pragma once

#include "sdk/core/ChromiumError.h"
#include "sdk/core/ChromiumUUID.h"
#include "sdk/loader/qvk_abi.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plenix::sdk {

class ChromiumPage;
class ChromiumRuntime;

// May a site use a media capability. Raw values are the framework's.
enum class ChromiumPermissionSetting : std::int32_t { ask = 0, allow = 1, deny = 2 };
std::optional<ChromiumPermissionSetting> chromiumPermissionSetting(std::int32_t rawValue);

// Which browser a URL is served as. Raw values are the framework's.
enum class ChromiumBrowserIdentity : std::int32_t {
    standard = 0,
    androidPhone = 1,
    androidTablet = 2,
    iPhone = 3,
    iPad = 4
};
std::optional<ChromiumBrowserIdentity> chromiumBrowserIdentity(std::int32_t rawValue);

// The media capabilities of a permission question, as a bit set.
struct ChromiumMediaPermissionKinds {
    std::uint32_t rawValue = 0;
    static constexpr std::uint32_t microphone = 1;
    static constexpr std::uint32_t camera = 2;
    static constexpr std::uint32_t display = 4;
    static constexpr std::uint32_t windowManagement = 8;
    bool operator==(const ChromiumMediaPermissionKinds&) const = default;
};

// One browser profile of the framework. Every page lives in exactly one. Only
// the reply to openContext creates one; destroying it never calls the
// framework, only release and the runtime's stop free the handle. Confined to
// the main thread.
class ChromiumContext : public std::enable_shared_from_this<ChromiumContext> {
public:
    using IdentityResolver = std::function<ChromiumBrowserIdentity(const std::string& url)>;
    using PermissionResolver = std::function<ChromiumPermissionSetting(ChromiumMediaPermissionKinds kinds,
        const std::string& requestingOrigin, const std::string& embeddingOrigin)>;

    ChromiumContext(const ChromiumContext&) = delete;
    ChromiumContext& operator=(const ChromiumContext&) = delete;
    ~ChromiumContext();

    const std::string& profileKey() const { return m_profileKey; }
    const std::optional<std::string>& privateWindowKey() const { return m_privateWindowKey; }
    bool isClosed() const { return m_isClosed; }
    bool isClosing() const { return m_isClosing; }

    // Every write tells the framework, while the context is open.
    const IdentityResolver& identityResolver() const { return m_identityResolver; }
    void setIdentityResolver(IdentityResolver resolver);
    const PermissionResolver& permissionResolver() const { return m_permissionResolver; }
    void setPermissionResolver(PermissionResolver resolver);
    // Never observed for a private context.
    const std::function<void()>& onExtensionsChanged() const { return m_onExtensionsChanged; }
    void setOnExtensionsChanged(std::function<void()> observer);

    // A page in this context, hosted by the given window; about:blank without
    // a URL.
    std::expected<std::shared_ptr<ChromiumPage>, ChromiumError> makePage(const std::optional<std::string>& url,
        ChromiumUUID hostWindowID);

    // Closes every page of the context, then releases it; true when it ended
    // closed, false when a page refused to close (the context stays open).
    // Concurrent callers share one close. Completes on the main thread.
    void close(std::function<void(bool)> completion);

    // Forgets a permission the user gave; false without asking the framework
    // for empty kinds or kinds beyond microphone, camera and window management.
    bool resetPermission(ChromiumMediaPermissionKinds kinds, const std::string& origin);

    // --- Internal ---

    // Where the framework keeps this profile's capture data, as a file URL of
    // a directory; absent for a private, closing or closed context.
    std::optional<std::string> captureProfileDirectory() const;
    // Tells the framework that the app's saved capture rules for an origin changed.
    void captureRulesChanged(const std::string& origin, ChromiumMediaPermissionKinds changed,
        ChromiumMediaPermissionKinds revoked);

    QVKContext* handle() const { return m_handle; }
    ChromiumRuntime& runtime() const { return *m_runtime; }
    bool closesWhenEmpty = false;

    static std::shared_ptr<ChromiumContext> create(std::shared_ptr<ChromiumRuntime> runtime, QVKContext* handle,
        std::string profileKey, std::optional<std::string> privateWindowKey);

    // Ends the context at once: the framework stops asking it, the handle is
    // released. Does not look at pages.
    void release();
    // A page of this context has closed.
    void pageDidClose();

private:
    ChromiumContext(std::shared_ptr<ChromiumRuntime> runtime, QVKContext* handle, std::string profileKey,
        std::optional<std::string> privateWindowKey);

    void tellIdentityResolver();
    void tellPermissionResolver();
    void tellExtensionObserver();
    struct CloseWalk {
        std::shared_ptr<ChromiumContext> context;
        std::vector<std::shared_ptr<ChromiumPage>> pages;
        std::size_t next = 0;
        bool allClosed = true;
    };
    void runCloseBody();
    static void continueClose(const std::shared_ptr<CloseWalk>& walk);
    void finishClose(bool closed);
    std::vector<std::shared_ptr<ChromiumPage>> registeredPages() const;

    std::string m_profileKey;
    std::optional<std::string> m_privateWindowKey;
    bool m_isClosed = false;
    bool m_isClosing = false;
    IdentityResolver m_identityResolver;
    PermissionResolver m_permissionResolver;
    std::function<void()> m_onExtensionsChanged;
    QVKContext* m_handle;
    std::shared_ptr<ChromiumRuntime> m_runtime;
    // The callers of the close in progress; set while one runs.
    std::optional<std::vector<std::function<void(bool)>>> m_closeTask;
};

} // namespace plenix::sdk
