/*
 * Resolves view points and widgets to frames and pages, asking the host for the scene, the pages
 * and the presentation state on each call. A point goes from bodyAt to a frame, through
 * displayedPage to its page, and from there to the page's view. Widgets go the other way, climbing
 * to the view's direct child, which is compared with the presentation views. The only state kept
 * here is the wait for the first window presentation.
 */
#include "native/view/HitTest.h"

#include <QApplication>

namespace plenix::view {

std::uint64_t HitTest::bodyAt(QPointF point) const
{
    // Once windowPresented has cleared the flag, the host's output state no longer blocks hits.
    if (m_awaitingWindowPresentation && !m_host.hitOutputPresented())
        return 0;
    return m_host.hitSceneBody(point);
}

QWidget* HitTest::clipAt(QPointF point) const
{
    PageDirectory* pages = m_host.hitPages();
    if (pages == nullptr || m_host.hitFocusTravelling())
        return nullptr;
    const std::uint64_t page = displayedPage(bodyAt(point));
    // A page whose placedGeneration is still 0 counts as not hit, even when its frame is
    // displayed.
    const NativePageState* record = page != 0 ? pages->record(page) : nullptr;
    if (record == nullptr || record->placedGeneration == 0)
        return nullptr;
    return pages->presentationView(page);
}

QWidget* HitTest::responder() const
{
    QWidget* focused = QApplication::focusWidget();
    PageDirectory* pages = m_host.hitPages();
    return pages != nullptr && insidePresentationView(focused, pages->currentPage()) ? focused : nullptr;
}

QWidget* HitTest::pageTargetAt(QWidget* hit) const
{
    const QWidget& view = m_host.hitView();
    PageDirectory* pages = m_host.hitPages();
    if (hit == nullptr || hit == &view || !view.isAncestorOf(hit) || pages == nullptr)
        return nullptr;
    // Only the views of the pages the plenix shows; the app's own controls over the plenix
    // take their events as they come.
    const QWidget* container = containerOf(hit);
    for (const auto& [frame, page] : pages->displayedPages())
        if (pages->presentationView(page) == container)
            return hit;
    return nullptr;
}

QWidget* HitTest::containerOf(QWidget* target) const
{
    const QWidget* view = &m_host.hitView();
    QWidget* container = target;
    // Ends at null when the target is the view itself or lies outside it, since no parent on the
    // way up is the view.
    while (container != nullptr && container->parentWidget() != view)
        container = container->parentWidget();
    return container;
}

std::uint64_t HitTest::mediaBodyAt(QWidget* hit, QPointF local) const
{
    // Only what lies over the plenix inside it: the plenix's own surface takes its input anyway,
    // and the window's other controls keep theirs.
    const QWidget& view = m_host.hitView();
    if (hit == nullptr || hit == &view || !view.isAncestorOf(hit) || !m_host.hitHasScene()
        || !view.rect().contains(local.toPoint()))
        return 0;
    // Runs after the scene check above, because the host is asked about the scene's bodies from
    // here on.
    const std::uint64_t body = bodyAt(local);
    return body != 0 && !m_host.hitIsWebpage(body) ? body : 0;
}

std::uint64_t HitTest::displayedPage(std::uint64_t frame) const
{
    PageDirectory* pages = m_host.hitPages();
    if (pages == nullptr || frame == 0)
        return 0;
    const auto& shown = pages->displayedPages();
    const auto found = shown.find(frame);
    return found == shown.end() ? 0 : found->second;
}

bool HitTest::insidePresentationView(const QWidget* widget, std::uint64_t page) const
{
    PageDirectory* pages = m_host.hitPages();
    QWidget* presentation = pages != nullptr ? pages->presentationView(page) : nullptr;
    // isAncestorOf is false for the widget itself, so focus on the presentation view needs its own
    // comparison.
    return widget != nullptr && presentation != nullptr
        && (widget == presentation || presentation->isAncestorOf(widget));
}

} // namespace plenix::view
