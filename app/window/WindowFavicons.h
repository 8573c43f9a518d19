#pragma once

// The icons a window's views ask for by frame and address: a live frame's verified favicon when
// it shows that very address, else the icon the library saved for the address. Views that show
// a saved address also ask for it to be read (`prepare`), so it appears once the read has ended.
// Main thread only.

#include "app/library/records/Identity.h"
#include "app/library/session/PlenixLibrarySession.h"
#include "app/uikit/ChromeContentArtworkSource.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace plenix::window {

class BrowserModel;
class FramePresentation;

class WindowFavicons {
public:
    using Source = uikit::ChromeContentArtworkSource;

    // Both outlive the lookups; without a session nothing is saved.
    WindowFavicons(const BrowserModel& model, std::weak_ptr<library::PlenixLibrarySession> session)
        : m_model(model)
        , m_session(std::move(session))
    {
    }

    // The saved page icon of the address, as a site image.
    std::optional<Source> savedFavicon(const std::optional<std::string>& address) const;
    // The frame's verified favicon when its page shows exactly `address`, else the saved one.
    std::optional<Source> favicon(const library::FrameIdentity& frame, const std::optional<std::string>& address) const;
    // Reads the address's saved icon when it is not cached yet; `done` runs once it is known.
    void prepare(const std::optional<std::string>& address, std::function<void()> done) const;

private:
    std::shared_ptr<const FramePresentation> webpage(const library::FrameIdentity& frame) const;

    const BrowserModel& m_model;
    std::weak_ptr<library::PlenixLibrarySession> m_session;
};

} // namespace plenix::window
