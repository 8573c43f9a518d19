/*
 * Gives a frame header a widget to anchor prompts at and keeps the frame's and the blocker's
 * references to it in step with its lifetime.
 */
#include "app/host/FrameBlockerAnchor.h"

#include "app/host/PublisherPermissionPrompt.h"
#include "app/host/RegularWindowParts.h"
#include "platform/MainThread.h"

namespace plenix::host {

QWidget* PublisherPopupAnchorView::permissionView(const QString& title, const QStringList& warnings,
    const std::function<void(bool)>& respond)
{
    return new PublisherPermissionPrompt(title, warnings, this, respond,
        PublisherPermissionPrompt::systemReducesMotion());
}

FrameBlockerAnchor::FrameBlockerAnchor(std::weak_ptr<ContentBlocker> blocker, QWidget* parent)
    : PublisherPopupAnchorView(parent)
    , m_blocker(std::move(blocker))
{
    // Only a place to point at: it draws nothing and takes no input.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

FrameBlockerAnchor::~FrameBlockerAnchor()
{
    const auto blocker = m_blocker.lock();
    // The blocker may have gone, or have moved on to another anchor. Its panel is withdrawn only
    // while this anchor is still the registered one, so a late destruction cannot close a panel
    // shown elsewhere.
    if (!blocker || blocker->toolbarAnchor() != this)
        return;
    blocker->setToolbarAnchor(nullptr);
    blocker->invalidate(nullptr);
}

void FrameBlockerAnchor::update(FrameBlockerAnchors& frame, bool focused)
{
    PLENIX_ASSERT_MAIN_THREAD();
    (focused ? frame.focusedBlockerAnchor : frame.overviewBlockerAnchor) = this;
}

} // namespace plenix::host
