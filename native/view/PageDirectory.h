#pragma once

// The live pages of a plenix view as pointer routing, hit testing and accessibility ask
// about them: their records, the current page, what the last presentation shows in each
// frame and the widget each page's view is presented in. Main thread only.

#include "native/view/NativePageState.h"

#include <QWidget>

#include <cstdint>
#include <map>

class QMouseEvent;

namespace plenix::view {

// A page view that can pick up what lies under a press held still (the engine's own page
// views); it starts the pickup itself.
class HeldPickupResponder {
public:
    virtual ~HeldPickupResponder() = default;
    virtual void tryHeldPickup(const QMouseEvent& press) = 0;
    // Whether a press there now would be held for a pickup (the pointer is over something to lift).
    virtual bool offersHeldPickup() const { return true; }
};

class PageDirectory {
public:
    virtual ~PageDirectory() = default;
    virtual const NativePageState* record(std::uint64_t page) const = 0;
    virtual std::uint64_t currentPage() const = 0;
    // Frame → page of the last presentation.
    virtual const std::map<std::uint64_t, std::uint64_t>& displayedPages() const = 0;
    // The widget the page's view is presented in; none while it has none.
    virtual QWidget* presentationView(std::uint64_t page) const = 0;
    // Whether the view itself forwards pointer input to the page's engine browser; app-made
    // pages take their own events.
    virtual bool hasEngineBrowser(std::uint64_t /*page*/) const { return false; }
    // The responder of a widget inside a page view that answers the held-pickup question; none
    // when it does not.
    virtual HeldPickupResponder* heldPickup(QWidget* /*target*/) const { return nullptr; }
    // The user works with the page: its preview is dirty, and none is captured for a moment.
    virtual void userInteracted(std::uint64_t /*page*/) { }
    // Asks the page to take keyboard focus in its view.
    virtual void focus(std::uint64_t page)
    {
        if (QWidget* view = presentationView(page))
            view->setFocus(Qt::OtherFocusReason);
    }
};

} // namespace plenix::view
