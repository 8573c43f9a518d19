/*
 * Builds a frame menu entry and carries out its choice. The entry's enabled flag is fixed while
 * the menu is built, but the choice runs later, so perform checks again that the frame is current.
 * It then selects the frame if needed, looks up the active page by a text key and opens the site
 * controls there, or falls back to a notice.
 */
#include "app/host/CaptureSiteMenuItem.h"

#include "app/host/PlenixChromiumPage.h"
#include "app/host/RegularWindowParts.h"
#include "app/host/WindowCapture.h"
#include "app/window/BrowserModel.h"
#include "app/window/FramePresentation.h"
#include "platform/MainThread.h"

namespace plenix::host {

window::FrameMenuEntry CaptureSiteMenuItem::entry(const std::shared_ptr<window::FramePresentation>& frame) const
{
    const bool enabled = frame && frame->state.peek().ready && !frame->closing.peek() && !frame->removed.peek();
    const std::weak_ptr<window::FramePresentation> weak = frame;
    // The item is copied into the action: the window's content rebuilds it for each menu.
    return window::FrameMenuEntry::item(std::string(captureSiteText::item), {}, "webpage.captureSiteControls",
        window::FrameNavigationAction {enabled, [item = *this, weak] {
                                           if (const auto now = weak.lock())
                                               (void)item.perform(*now);
                                       }});
}

bool CaptureSiteMenuItem::perform(const window::FramePresentation& frame) const
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!m_model.isCurrent(frame))
        return false;
    const auto& target = frame.id();
    const bool focused = m_model.focusedWebpage.peek() != nullptr;
    if (!focused && m_model.selectedWebpage().get() != &frame) {
        m_model.bridge().selectFrame(target.frame, target.plenix);
        m_model.bridge().activateFrame(target.frame, target.plenix);
    }
    // Pages are looked up by "plenix:frame" text, so plenix 2 with frame 7 gives "2:7".
    const std::string frameText = std::to_string(target.plenix) + ":" + std::to_string(target.frame);
    const auto page = m_pages.activePage(frameText);
    // No active page, a permission object of another type and a refusal by openSite all end in the
    // same notice below.
    auto* capture = page ? dynamic_cast<WindowCapture*>(page->capturePermission()) : nullptr;
    if (capture && capture->openSite(page, frameText, focused))
        return true;
    m_model.windowFeedback().inputNotice(std::string(captureSiteText::insecure), library::Uuid::random());
    return false;
}

} // namespace plenix::host
