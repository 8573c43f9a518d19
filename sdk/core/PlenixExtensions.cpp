// The plenix page extensions: thin guards around the framework's QVKPlenix
// functions, answering neutrally whenever the page or the function is gone.

#include "platform/MainThread.h"
#include "sdk/core/ChromiumPage.h"
#include "sdk/core/PageReplies.h"

#include <memory>

namespace plenix::sdk {

// When `settled` is given, it is called on the refusing paths too, with 0.0 and before the
// function returns. A result of 0.0 means that no further answer will follow.
double ChromiumPage::plenixPinch(QVKPlenixPinchPhase phase, double factor, Point at,
    std::function<void(double)> settled)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto pinch = m_runtime->api().plenix_page_pinch;
    if (!isLive() || pinch == nullptr) {
        if (settled)
            settled(0.0);
        return 0.0;
    }
    // Without a closure there is nothing to keep alive, so the framework gets neither user data
    // nor a callback.
    if (!settled)
        return pinch(m_handle, phase, factor, at.x, at.y, nullptr, nullptr);
    // `settled` is copied, not moved, because the 0.0 path below still calls it.
    auto reply = std::make_unique<PinchReply>(PinchReply {settled});
    // The reply is only lent with get(), as the result decides who owns it from then on.
    const double result = pinch(m_handle, phase, factor, at.x, at.y, reply.get(), &pinchReplyCallback);
    // 0.0 (either sign) means the framework did not keep the reply and will
    // not call back; anything else, NaN included, means it will, once.
    if (result == 0.0) {
        // The unused reply is freed before the closure runs. The literal 0.0 returned afterwards
        // also turns a -0.0 from the framework into plain zero.
        reply.reset();
        settled(0.0);
        return 0.0;
    }
    // Drops the pointer without deleting the object, which pinchReplyCallback frees. This also
    // holds if the callback has already run inside the call: the object is gone then, and deleting
    // it here would free it twice.
    reply.release();
    return result;
}

double ChromiumPage::beginPlenixPinch(Point at)
{
    return plenixPinch(QVKPlenixPinchPhaseBegin, 1.0, at, nullptr);
}

void ChromiumPage::updatePlenixPinch(double by, Point at, std::function<void(double)> settled)
{
    // A caller without a closure still needs the framework's reply path.
    if (!settled)
        settled = [](double) {};
    plenixPinch(QVKPlenixPinchPhaseUpdate, by, at, std::move(settled));
}

void ChromiumPage::endPlenixPinch(Point at)
{
    plenixPinch(QVKPlenixPinchPhaseEnd, 1.0, at, nullptr);
}

void ChromiumPage::watchPlenixLinks(bool watch)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (const auto call = m_runtime->api().plenix_watch_links; isLive() && call)
        call(m_handle, watch ? 1 : 0);
}

// Only closed pages refuse a link load: a closing source still hands its link over.
bool ChromiumPage::loadPlenixLink(const ChromiumPage& from)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_isClosed || from.isClosed())
        return false;
    const auto call = m_runtime->api().plenix_load_link;
    return call && call(from.handle(), m_handle) == 1;
}

// Follows the same closed-only test as loadPlenixLink(). The source page's handle goes first and
// the receiving page's second.
bool ChromiumPage::loadPlenixDraggedLink(const ChromiumPage& from, std::uint64_t token)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_isClosed || from.isClosed())
        return false;
    const auto call = m_runtime->api().plenix_load_dragged_link;
    return call && call(from.handle(), m_handle, token) == 1;
}

QVKPlenixPageStatus ChromiumPage::plenixStatus() const
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto call = m_runtime->api().plenix_page_inspect;
    // The caller gets a value-initialised status here, not an error, so it cannot tell a page that
    // has gone from a missing function.
    if (!isLive() || !call)
        return QVKPlenixPageStatus {};
    return call(m_handle);
}

void ChromiumPage::cancelPendingLink(std::uint64_t number)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Zero stands for no link, so callers may pass it freely; it is not sent to the framework.
    if (number == 0)
        return;
    if (const auto call = m_runtime->api().plenix_cancel_pending_link; isLive() && call)
        call(m_handle, number);
}

void ChromiumPage::setPlenixProtected(bool isProtected)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (const auto call = m_runtime->api().plenix_page_set_protected; isLive() && call)
        call(m_handle, isProtected ? 1 : 0);
}

bool ChromiumPage::setPlenixFrozen(bool frozen)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto call = m_runtime->api().plenix_page_set_frozen;
    return isLive() && call && call(m_handle, frozen ? 1 : 0) == 1;
}

void ChromiumPage::readPlenixScroll(std::function<void(Point)> receive)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto call = m_runtime->api().plenix_page_read_scroll;
    if (!isLive() || !call) {
        // The closure hears a default Point at once, inside this call, whereas a live page answers
        // through scrollReplyCallback. Callers must not rely on hearing back only after this
        // returns.
        if (receive)
            receive(Point {});
        return;
    }
    // Wraps the two coordinates into a Point. The inner test is needed because this lambda is
    // itself never empty: the test in scrollReplyCallback passes even when the caller gave no
    // closure.
    auto reply = std::make_unique<ScrollReply>(ScrollReply {[receive = std::move(receive)](double x, double y) {
        if (receive)
            receive(Point {x, y});
    }});
    call(m_handle, reply.release(), &scrollReplyCallback);
}

void ChromiumPage::restorePlenixScroll(Point to)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (const auto call = m_runtime->api().plenix_page_restore_scroll; isLive() && call)
        call(m_handle, to.x, to.y);
}

void ChromiumPage::copyPlenixPreview(std::function<void(std::optional<Bytes>)> receive)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto call = m_runtime->api().plenix_page_preview;
    if (!isLive() || !call) {
        if (receive)
            receive(std::nullopt);
        return;
    }
    // The closure is moved in as it is and may be empty; previewReplyCallback tests it before the
    // call.
    auto reply = std::make_unique<PreviewReply>(PreviewReply {std::move(receive)});
    call(m_handle, reply.release(), &previewReplyCallback);
}

} // namespace plenix::sdk
