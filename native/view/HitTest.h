#pragma once

// What lies under a point of the plenix view as the user sees it: the frame body there, the
// page view presented over it, and which widgets laid over the plenix belong to its pages.
// Nothing can be hit before the window shows the view's current output.

#include "native/view/PageDirectory.h"

#include <QPointF>
#include <QWidget>

#include <cstdint>

namespace plenix::view {

// What hit testing asks of its view.
class HitTestHost {
public:
    virtual ~HitTestHost() = default;
    // The view whose points are hit; the pages it shows (none: no pages).
    virtual const QWidget& hitView() const = 0;
    virtual PageDirectory* hitPages() const = 0;
    virtual bool hitHasScene() const = 0;
    // The frame whose body the drawn scene shows at a view point, 0 none.
    virtual std::uint64_t hitSceneBody(QPointF point) const = 0;
    virtual bool hitIsWebpage(std::uint64_t frame) const = 0;
    // Whether the window shows the view's current output, and whether a focus travel runs.
    virtual bool hitOutputPresented() const = 0;
    virtual bool hitFocusTravelling() const = 0;
};

class HitTest {
public:
    explicit HitTest(HitTestHost& host)
        : m_host(host)
    {
    }
    HitTest(const HitTest&) = delete;
    HitTest& operator=(const HitTest&) = delete;

    // The frame whose body is under a view point, 0 none.
    std::uint64_t bodyAt(QPointF point) const;
    // The presentation view of the page shown there; none while nothing can be hit.
    QWidget* clipAt(QPointF point) const;
    // The widget inside the current page that has keyboard focus, or none.
    QWidget* responder() const;
    // The widget a window hit lies in when it is inside a page view the plenix shows, and the
    // view's direct child that holds a widget.
    QWidget* pageTargetAt(QWidget* hit) const;
    QWidget* containerOf(QWidget* target) const;
    // The media frame whose body lies under a widget laid over the plenix; 0 for none.
    std::uint64_t mediaBodyAt(QWidget* hit, QPointF local) const;
    // The page the last presentation shows in a frame, 0 none.
    std::uint64_t displayedPage(std::uint64_t frame) const;
    bool insidePresentationView(const QWidget* widget, std::uint64_t page) const;

    // Until the window first shows the current output, nothing is hit while it shows another.
    void windowPresented() { m_awaitingWindowPresentation = false; }
    bool awaitingWindowPresentation() const { return m_awaitingWindowPresentation; }

private:
    HitTestHost& m_host;
    bool m_awaitingWindowPresentation = true;
};

} // namespace plenix::view
