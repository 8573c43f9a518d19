#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace plenix::sdk {

class ChromiumPage;

// A page's request to open another page, as the app's popup policy sees it.
struct ChromiumPopupRequest {
    // Where the new page is to go. Raw values are the framework's.
    enum class Disposition : std::int32_t {
        unknown = 0,
        currentTab = 1,
        singletonTab = 2,
        newForegroundTab = 3,
        newBackgroundTab = 4,
        newPopup = 5,
        newWindow = 6,
        saveToDisk = 7,
        offTheRecord = 8,
        ignoreAction = 9,
        switchToTab = 10,
        newPictureInPicture = 11,
        newSplitView = 12,
    };
    // A case only for a raw value in range.
    static std::optional<Disposition> makeDisposition(std::int32_t rawValue);
    // What the SDK makes of the framework's value: unknown when out of range.
    static Disposition convertDisposition(std::int32_t rawValue);

    std::shared_ptr<ChromiumPage> opener;
    std::optional<std::string> openerURL;
    std::optional<std::string> topLevelURL;
    std::optional<std::string> requestingOrigin;
    std::optional<std::string> targetURL;
    Disposition disposition = Disposition::unknown;
    bool userGesture = false;
    bool openerSuppressed = false;
};

} // namespace plenix::sdk
