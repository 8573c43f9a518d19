#pragma once

// The content blocker of the browser profile: installs the filter package the bundle carries into
// the profile (once by default, again when the user asks), switches it on or off, opens its popup
// at a frame's anchor and keeps what the blocker panel shows. Main thread only; the file work runs
// on a serial queue of its own and comes back through the main queue.

#include "app/host/RegularWindowParts.h"
#include "platform/SerialQueue.h"
#include "sdk/core/ChromiumExtensionInstallRequest.h"
#include "sdk/services/ChromiumExtensions.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace plenix::sdk {
class ChromiumRuntime;
}

namespace plenix::host {

namespace blockerText {
inline constexpr std::string_view packageName = "Plenix Filters";
inline constexpr std::string_view filteringOn = "Filtering is on for this profile.";
inline constexpr std::string_view filteringOff = "Filtering is turned off for this profile.";
inline constexpr std::string_view installed = "Plenix Filters is installed in this Plenix profile.";
inline constexpr std::string_view toolbarUnavailable = "The toolbar is unavailable.";
inline constexpr std::string_view requestExpired =
    "The installation request expired. Open the store listing to try again.";
inline constexpr std::string_view releaseUnavailable = "The bundled release or profile directory is unavailable.";
inline constexpr std::string_view profileUnavailable = "The profile directory is unavailable.";
} // namespace blockerText

class Blocker final : public ContentBlocker, public std::enable_shared_from_this<Blocker> {
public:
    enum class Action { openPopup, manageExtension };

    struct StoreConsent {
        sdk::ChromiumExtensionInstallRequest request;
    };
    struct Installed {
        sdk::ChromiumExtension extension;
        std::string status;
    };
    struct Message {
        std::string text;
    };
    struct ChooseInstall { };
    using Panel = std::variant<StoreConsent, Installed, Message, ChooseInstall>;

    static constexpr std::string_view extensionID = "ddkjiahejlhfcafbddmgiahcphecmpfh";
    static constexpr std::string_view storeURL =
        "https://chromewebstore.google.com/detail/ublock-origin-lite/ddkjiahejlhfcafbddmgiahcphecmpfh";
    // The package's folder in the bundle's resources and in the profile, and the default marker.
    static constexpr std::string_view packageFolder = "uBlock Origin Lite";
    static constexpr std::string_view profileCopy = "Default/Plenix Extensions/uBlock Origin Lite";
    static constexpr std::string_view markerName = ".ublock-origin-lite-default";

    // `package`: the release in the bundle's resources; `installedPackage`: the profile's copy.
    static std::shared_ptr<Blocker> create(bool offersStoreInstall, std::optional<std::filesystem::path> package,
        std::optional<std::filesystem::path> installedPackage);
    // Both places found from the running bundle and the process's arguments.
    static std::shared_ptr<Blocker> forMainBundle(bool offersStoreInstall);

    // The runtime the blocker asks; taking it over also takes its install-request callbacks.
    void attach(const std::shared_ptr<sdk::ChromiumRuntime>& runtime);

    void invoke(Action action, const PagePointer& page, QWidget* anchor);
    void dismiss();
    void openStore();
    void acceptStore();
    void panelDidDismiss();
    void toggle(const sdk::ChromiumExtension& extension);
    void installRelease();

    // ContentBlocker
    void installDefaultIfNeeded(const std::shared_ptr<sdk::ChromiumContext>& context,
        std::function<void(std::optional<std::string>)> done) override;
    bool showsPanel() const override { return m_panel.has_value(); }
    PagePointer page() const override { return m_page.lock(); }
    void invalidate(const PagePointer& forPage) override;
    QWidget* toolbarAnchor() const override { return m_toolbarAnchor.data(); }
    void setToolbarAnchor(QWidget* view) override { m_toolbarAnchor = view; }

    const std::optional<Panel>& panel() const { return m_panel; }
    bool working() const { return m_working; }
    bool offersStoreInstall() const { return m_offersStoreInstall; }
    std::uint64_t generation() const { return m_generation; }
    const std::optional<std::filesystem::path>& package() const { return m_package; }
    const std::optional<std::filesystem::path>& installedPackage() const { return m_installedPackage; }

    // Told after every change of the panel or of working.
    std::function<void()> changed;

    // The installed package among `list`: the store's copy by id, else an unpacked extension
    // whose folder is one of `sources` (both sides with symbolic links resolved).
    static std::optional<sdk::ChromiumExtension> publisher(const std::vector<sdk::ChromiumExtension>& list,
        std::string_view storeID, const std::vector<std::filesystem::path>& sources);
    // The store's answer to an install request the gate lets through; for tests.
    void receiveInstallRequest(const sdk::ChromiumExtensionInstallRequest& request);
    void receiveInstallWithdrawal(std::uint64_t requestID);

private:
    Blocker(bool offersStoreInstall, std::optional<std::filesystem::path> package,
        std::optional<std::filesystem::path> installedPackage);

    using Outcome = std::expected<std::optional<Panel>, std::string>;
    using Finish = std::function<void(Outcome)>;
    struct Operation {
        bool cancelled = false;
    };
    using Body =
        std::function<void(const PagePointer& page, const std::shared_ptr<Operation>& operation, Finish finish)>;
    void run(Body body);
    void setPanel(std::optional<Panel> panel);
    void tell();

    void installedPublisher(const std::shared_ptr<sdk::ChromiumContext>& context,
        std::function<void(std::expected<std::optional<sdk::ChromiumExtension>, std::string>)> done);
    void installBundledRelease(const std::shared_ptr<sdk::ChromiumContext>& context,
        std::shared_ptr<Operation> operation, std::function<void(std::optional<std::string>)> done);
    // Runs `work` on the file queue and hands its answer to `done` on the main thread while the
    // blocker lives.
    template <typename Result>
    void onFiles(std::function<Result()> work, std::function<void(Blocker&, Result)> done);

    std::shared_ptr<sdk::ChromiumRuntime> runtime() const { return m_runtime.lock(); }

    std::weak_ptr<sdk::ChromiumRuntime> m_runtime;
    std::weak_ptr<sdk::ChromiumPage> m_page;
    QPointer<QWidget> m_toolbarAnchor;
    std::shared_ptr<Operation> m_operation;
    std::optional<std::filesystem::path> m_package;
    std::optional<std::filesystem::path> m_installedPackage;
    std::uint64_t m_generation = 0;
    bool m_working = false;
    std::optional<Panel> m_panel;
    bool m_offersStoreInstall = false;
    std::unique_ptr<platform::SerialQueue> m_files;
};

// The copy of `package` into `installed` through a staging folder beside it: nothing when
// something is at `installed` already, or when another copy got there first. The failure's
// text otherwise; the staging folder never stays.
std::optional<std::string> copyRelease(const std::filesystem::path& package, const std::filesystem::path& installed);

} // namespace plenix::host
