#pragma once

// The link pickups of one browser window: the controller that stages the link carried now, and
// the controllers still landing links dropped before. A staging page comes from the page factory
// of the window's link preview and is laid out just left of the window's content, clipped but
// shown, so the engine keeps painting it for the card's picture; on a drop that very page becomes
// the new frame's. Main thread only.

#include "app/host/HostServices.h"
#include "app/host/LinkPickup.h"
#include "app/host/PagePickup.h"

#include <QSizeF>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace plenix::host {

class QuickLookBrowsing;

class WindowLinkPickups {
public:
    explicit WindowLinkPickups(uikit::ChromeClock clock = {});
    ~WindowLinkPickups();
    WindowLinkPickups(const WindowLinkPickups&) = delete;
    WindowLinkPickups& operator=(const WindowLinkPickups&) = delete;

    // The window's link preview, whose page factory the staging pages use.
    std::weak_ptr<QuickLookBrowsing> quickLook;

    struct Staged {
        std::shared_ptr<LinkPickupPreview> preview;
        // Ends the staging of this preview, whichever controller carries it by then.
        std::function<void()> cancel;
    };
    // Stages the link `token` names, dragged out of `source`, for a card of `viewport`; the
    // staging view goes into `host`. Nothing without the link preview's page factory.
    Staged request(QSizeF viewport, std::uint64_t token, const std::shared_ptr<PlenixChromiumPage>& source,
        const std::shared_ptr<PickupBridge>& bridge, QWidget* host);

    using Done = std::function<void(std::optional<library::LibraryFailure>)>;
    // Lands the carried `preview` at `placement` from the source page `sourcePage` while it keeps
    // document `generation`, not before 0.3 s from now; a fresh controller stages the next link.
    // `done` runs once, unless the answered cancel ran first.
    std::function<void()> keep(const std::shared_ptr<LinkPickupPreview>& preview, const LinkDropPlacement& placement,
        std::uint64_t sourcePage, std::uint64_t generation, const std::shared_ptr<PickupBridge>& bridge,
        const std::shared_ptr<PickupDropLibrary>& library, Done done);

    // The pickup whose staging page `page` is, if any.
    LinkPreviewBrowsing* stagingOf(const PagePointer& page) const;
    std::size_t landing() const { return m_released.size(); }

    struct Controller;

private:
    std::shared_ptr<Controller> fresh();
    void release(const std::shared_ptr<Controller>& controller);

    uikit::ChromeClock m_clock;
    std::shared_ptr<Controller> m_current;
    std::vector<std::shared_ptr<Controller>> m_released;
    // Whether this is still alive, for the landings' callbacks.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
};

} // namespace plenix::host
