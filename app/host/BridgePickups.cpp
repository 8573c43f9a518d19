/*
 * Joins the native bridge and a set of optional callbacks into the one interface a pickup talks
 * to. Each call first checks that the bridge still lives and, where a callback serves it, that the
 * callback was set. If either check fails, the caller gets a neutral answer such as null, false, 0
 * or a default-made value, and actions do nothing. The callbacks stop along with the bridge, even
 * though they are stored here.
 */
#include "app/host/BridgePickups.h"

#include "app/host/PlenixChromiumPage.h"
#include "native/bridge/BrowserBridge.h"
#include "native/bridge/BrowserPage.h"

namespace plenix::host {

namespace {

class BridgePickups final : public PickupBridge {
public:
    // Takes the lifetime token from the bridge, which therefore has to be alive at this point.
    BridgePickups(native::BrowserBridge& bridge, BridgePickupHandlers handlers)
        : m_bridge(bridge)
        , m_alive(bridge.lifetime())
        , m_handlers(std::move(handlers))
    {
    }

    QWidget* hostView() const override { return alive() ? m_bridge.hostView() : nullptr; }
    bool inPlenixOverview() const override { return alive() && m_bridge.inPlenixOverview(); }
    bool overlayInput() const override
    {
        return alive() && m_bridge.plenixView() && m_bridge.plenixView()->overlayInput();
    }
    // Goes from the page's id to the bridge's page, to its embedded wrapper and back to the
    // adapter, which must be this very object by address. A matching id alone is not enough: an id
    // that now leads to another adapter gives no frame.
    std::optional<native::BrowserFrameInfo> frameForPage(const PlenixChromiumPage& page) const override
    {
        if (!alive() || !page.pageID())
            return std::nullopt;
        // The bridge knows its pages by the wrapper it was given: the page must be this adapter's.
        const auto live = m_bridge.page(*page.pageID());
        if (!live || !live->embeddedPage() || PlenixChromiumPage::adapterOf(*live->embeddedPage()).get() != &page)
            return std::nullopt;
        return m_bridge.frameForEmbeddedPage(*live->embeddedPage(), *page.pageID());
    }
    bool showsPlenix(std::uint64_t plenix) const override
    {
        // With no view the answer is false whatever the handle, so a missing view never matches a
        // handle of 0.
        return alive() && m_bridge.plenixView() && m_bridge.plenixView()->plenixHandle() == plenix;
    }
    PlenixSavedGeometry imageDropSlot(std::uint64_t frame, std::uint64_t plenix, QPointF at, QSizeF size,
        bool reserve) override
    {
        return alive() ? m_bridge.imageDropSlot(frame, plenix, at, size, reserve) : PlenixSavedGeometry {};
    }
    native::BrowserSavedCamera savedCamera(std::uint64_t plenix) const override
    {
        return alive() && m_handlers.savedCamera ? m_handlers.savedCamera(plenix) : native::BrowserSavedCamera {};
    }
    bool zoomPickupInPlenix(std::uint64_t plenix, QPointF at, double magnification) override
    {
        // False covers a missing handler as well as a handler that declined; the caller cannot
        // tell the two apart.
        return alive() && m_handlers.zoomPickupInPlenix && m_handlers.zoomPickupInPlenix(plenix, at, magnification);
    }
    bool panPickupInPlenix(std::uint64_t plenix, QPointF by) override
    {
        return alive() && m_handlers.panPickupInPlenix && m_handlers.panPickupInPlenix(plenix, by);
    }
    void finishPickupCameraInPlenix(std::uint64_t plenix) override
    {
        if (alive() && m_handlers.finishPickupCameraInPlenix)
            m_handlers.finishPickupCameraInPlenix(plenix);
    }
    std::optional<QPainterPath> pickupConnector(std::uint64_t frame, std::uint64_t plenix, QPointF windowPoint,
        QRectF windowCard, bool landing, const QWidget* inView) override
    {
        if (!alive() || !m_handlers.pickupConnector)
            return std::nullopt;
        // The handler may itself answer with no path, which looks the same to the caller as having
        // no handler.
        return m_handlers.pickupConnector(frame, plenix, windowPoint, windowCard, landing, inView);
    }
    std::uint64_t pointedHeaderAtPlenixPoint(QPointF point) const override
    {
        // 0 stands for no frame here and in the next method.
        return alive() && m_handlers.pointedHeaderAtPlenixPoint ? m_handlers.pointedHeaderAtPlenixPoint(point) : 0;
    }
    std::uint64_t frameUnderPointerIncludingImages(bool images) const override
    {
        return alive() && m_handlers.frameUnderPointerIncludingImages
            ? m_handlers.frameUnderPointerIncludingImages(images)
            : 0;
    }
    std::uint64_t documentGenerationForPage(std::uint64_t pageID) const override
    {
        return alive() ? m_bridge.documentGenerationForPage(pageID) : 0;
    }
    void releaseLanding(std::uint64_t frame, std::uint64_t plenix) override
    {
        if (alive() && m_handlers.releaseLanding)
            m_handlers.releaseLanding(frame, plenix);
    }
    bool keepsPageInputWhenFocusing(const QWidget* responder) const override
    {
        return alive() && m_handlers.keepsPageInputWhenFocusing && m_handlers.keepsPageInputWhenFocusing(responder);
    }
    void setDropProjectionChanged(std::function<void()> changed) override
    {
        // The callback goes straight to the bridge and is not kept here; with the bridge gone it
        // is dropped without being called.
        if (alive())
            m_bridge.setDropProjectionChanged(std::move(changed));
    }
    std::int64_t reservePreview(std::uint64_t& id) override
    {
        // Falls back to the interface's own implementation instead of a fixed value, because the
        // caller also passes an id by reference that this call may set.
        return alive() ? m_bridge.reservePreview(id) : PickupBridge::reservePreview(id);
    }
    void releasePreview(std::uint64_t id) override
    {
        if (alive())
            m_bridge.releasePreview(id);
    }
    bool parkPreview(std::uint64_t id) override { return alive() && m_bridge.parkPreview(id); }
    bool adoptDroppedPreview(const std::shared_ptr<PlenixChromiumPage>& page, std::uint64_t previewID,
        std::uint64_t sourcePage, std::uint64_t generation, std::uint64_t plenix, std::uint64_t frame) override
    {
        // The page is tested before it is wrapped, so a null page gives false and never reaches
        // the bridge.
        return alive() && page
            && m_bridge.adoptPreview(PlenixChromiumPage::embedded(page), previewID, sourcePage, generation, plenix,
                frame, true);
    }
    bool hasPreview(std::uint64_t frame, std::uint64_t plenix) const override
    {
        return alive() && m_bridge.hasPreview(frame, plenix);
    }

private:
    // Checks without locking, so the answer holds only while the bridge cannot be destroyed
    // between this check and the call after it. Calls have to come from the thread that destroys
    // the bridge.
    bool alive() const { return !m_alive.expired(); }

    // A plain reference that dangles once the bridge is destroyed; touch it only after alive() has
    // returned true.
    native::BrowserBridge& m_bridge;
    // Watches the bridge's lifetime token without extending it.
    std::weak_ptr<const void> m_alive;
    // Any of these may be empty, and calling an empty std::function throws, so test each one
    // before use.
    BridgePickupHandlers m_handlers;
};

} // namespace

// The caller shares ownership of the adapter only; holding it does not keep the bridge alive.
std::shared_ptr<PickupBridge> bridgePickups(native::BrowserBridge& bridge, BridgePickupHandlers handlers)
{
    return std::make_shared<BridgePickups>(bridge, std::move(handlers));
}

} // namespace plenix::host
