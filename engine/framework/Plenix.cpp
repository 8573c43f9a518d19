// The plenix page members: pinch as page zoom, link watching over the held
// links the client offers, status, protection, freezing through QtWebEngine's
// lifecycle states, scroll through a script in an isolated world, preview.

#include "engine/framework/EnginePage.h"

#include <QVariant>
#include <QWebEngineHttpRequest>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <algorithm>
#include <cmath>

namespace plenix::engine {

namespace {

EnginePage* plenixPage(QVKPage* page)
{
    auto* handle = livePage(page);
    return handle && !handle->closed && handle->page ? handle->page.data() : nullptr;
}

// QtWebEngine shows zoom factors from 0.25 to 5 only.
constexpr double minimumScale = 0.25;
constexpr double maximumScale = 5.0;
constexpr int previewLargestSide = 512;

} // namespace

double plenix_page_pinch(QVKPage* page, QVKPlenixPinchPhase phase, double factor, double, double, void* user_data,
    QVKPinchReply reply)
{
    auto* engine = plenixPage(page);
    if (!engine)
        return 0.0;
    if (phase != QVKPlenixPinchPhaseUpdate)
        return engine->zoomFactor();
    // A reply is kept only for a step the page can take; 0.0 says it was not.
    if (!reply || !std::isfinite(factor) || factor <= 0)
        return 0.0;
    const double scale = std::clamp(engine->zoomFactor() * factor, minimumScale, maximumScale);
    engine->setZoomFactor(scale);
    postToMain([user_data, reply, scale] { reply(user_data, scale); });
    return scale;
}

void plenix_watch_links(QVKPage* page, uint8_t watch)
{
    if (auto* engine = plenixPage(page))
        engine->setWatchingLinks(watch != 0);
}

namespace {

// The page the link was held or dragged in is its referrer, as a click there would have made it.
uint8_t loadFrom(EnginePage& into, const EnginePage::PendingLink& link)
{
    if (link.url.isEmpty())
        return 0;
    QWebEngineHttpRequest request(link.url);
    if (link.referrer.isValid())
        request.setHeader(QByteArrayLiteral("Referer"),
            link.referrer.toEncoded(QUrl::RemoveFragment | QUrl::RemoveUserInfo));
    into.load(request);
    return 1;
}

} // namespace

uint8_t plenix_load_link(QVKPage* source, QVKPage* target)
{
    auto* from = livePage(source);
    auto* into = plenixPage(target);
    if (!from || !from->page || !into)
        return 0;
    return loadFrom(*into, from->page->takePendingLink());
}

uint8_t plenix_load_dragged_link(QVKPage* source, QVKPage* target, uint64_t token)
{
    auto* from = livePage(source);
    auto* into = plenixPage(target);
    if (!from || !from->page || !into)
        return 0;
    return loadFrom(*into, from->page->draggedLink(token));
}

QVKPlenixPageStatus plenix_page_inspect(QVKPage* page)
{
    QVKPlenixPageStatus status {};
    auto* engine = plenixPage(page);
    if (!engine)
        return status;
    // The view's pixels match the page's state once its document is ready and has painted: before,
    // the view still shows its clear colour or the previous document.
    status.matching_pixels =
        engine->isDocumentReady() && !engine->isCrashed() && engine->pixels().showsDocument() ? 1 : 0;
    status.active_work = engine->isDocumentReady() ? 0 : 1;
    status.favicon_unavailable = engine->isDocumentReady() && engine->icon().isNull() ? 1 : 0;
    return status;
}

void plenix_page_preview(QVKPage* page, void* user_data, QVKBytesReply reply)
{
    // The board takes page pictures of at most 512 pixels a side; a page view the size of the
    // window is larger, and unscaled its picture would be refused and the frame stay dark.
    captureViewportPNG(page, user_data, reply, previewLargestSide);
}

void plenix_cancel_pending_link(QVKPage* page, uint64_t link_number)
{
    if (auto* engine = plenixPage(page))
        engine->cancelPendingLink(link_number);
}

void plenix_page_set_protected(QVKPage* page, uint8_t is_protected)
{
    if (auto* engine = plenixPage(page))
        engine->isProtected = is_protected != 0;
}

uint8_t plenix_page_set_frozen(QVKPage* page, uint8_t frozen)
{
    auto* engine = plenixPage(page);
    if (!engine)
        return 0;
    if (frozen == 0) {
        engine->setLifecycleState(QWebEnginePage::LifecycleState::Active);
        return engine->lifecycleState() == QWebEnginePage::LifecycleState::Active ? 1 : 0;
    }
    // A page the user can see is never frozen.
    auto* handle = livePage(page);
    if (engine->isVisible() || (handle->view && handle->view->isVisible()))
        return 0;
    engine->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
    return engine->lifecycleState() == QWebEnginePage::LifecycleState::Frozen ? 1 : 0;
}

void plenix_page_read_scroll(QVKPage* page, void* user_data, QVKScrollReply reply)
{
    if (!reply)
        return;
    auto* engine = plenixPage(page);
    if (!engine) {
        postToMain([user_data, reply] { reply(user_data, 0.0, 0.0); });
        return;
    }
    // The isolated world keeps the page's own scripts out of the answer.
    engine->runJavaScript(QStringLiteral("[window.scrollX, window.scrollY]"), QWebEngineScript::ApplicationWorld,
        [user_data, reply](const QVariant& value) {
        const QVariantList point = value.toList();
        const double x = point.value(0).toDouble();
        const double y = point.value(1).toDouble();
        reply(user_data, std::isfinite(x) ? x : 0.0, std::isfinite(y) ? y : 0.0);
    });
}

void plenix_page_restore_scroll(QVKPage* page, double x, double y)
{
    auto* engine = plenixPage(page);
    if (!engine || !std::isfinite(x) || !std::isfinite(y))
        return;
    engine->runJavaScript(QStringLiteral("window.scrollTo(%1, %2)").arg(x, 0, 'f', 3).arg(y, 0, 'f', 3),
        QWebEngineScript::ApplicationWorld);
}

} // namespace plenix::engine
