// Who holds the keyboard in the window: the plenix, or the current page's own view.
#include "native/view/PlenixHostView.h"

#include <QApplication>
#include <QFocusEvent>

namespace plenix::view {

void PlenixHostView::takeFocus(Qt::FocusReason reason)
{
    // An overlay holding the keyboard keeps it.
    if (overlayState() != 1 && !m_lifecycle.closing())
        setFocus(reason);
}

void PlenixHostView::claimInputFocus()
{
    takeFocus(Qt::OtherFocusReason);
}

void PlenixHostView::setOverlayInput(std::uint32_t overlay)
{
    // One state for the view's focus and the frame operations' gestures.
    m_operations->setOverlayInput(overlay);
    // While the overlay holds the keyboard nothing gives the view focus.
    setFocusPolicy(overlay == 1 ? Qt::NoFocus : Qt::TabFocus);
    if (overlay != 0)
        m_space.drop();
}

bool PlenixHostView::ownsInputFocus() const
{
    return hasFocus() || (hostsEmbeddedPages() && m_hits.responder() != nullptr);
}

std::uint64_t PlenixHostView::keyboardPage() const
{
    return !m_focusOwner.plenix() && ownsInputFocus() ? currentPage() : 0;
}

void PlenixHostView::focusOutEvent(QFocusEvent* event)
{
    QOpenGLWidget::focusOutEvent(event);
    // The view moving focus into its page is not the page losing its input.
    if (m_focusOwner.transferring() || m_lifecycle.closing())
        return;
    if (overlayState() != 1 && m_callbacks.lostInput)
        m_callbacks.lostInput(currentPage());
    cancelInput();
}

} // namespace plenix::view
