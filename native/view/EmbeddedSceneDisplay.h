#pragma once

// Live page views laid over the plenix view, moved, sized, masked and stacked in step with
// each presented frame of the board. A frame is presented only when every page it places
// with pixels shows pixels of the generation the renderer drew around it; a page placed
// without pixels (generation 0) is laid in place hidden while the board still draws its
// preview under it. Main thread only.

#include "native/view/NativePageState.h"
#include "platform/Clock.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace plenix::view {

// One placement of a page in a displayed frame, in view points from the top left.
struct EmbeddedPlacement {
    std::uint64_t page = 0;
    // Generation of the page pixels the board expects under this placement; 0 while the page
    // has no pixels to show.
    std::uint64_t generation = 0;
    std::uint64_t frame = 0;
    QRectF viewport;
    // Handed to the page unchanged.
    QRectF clip;
    double radius = 0;
    double alpha = 1;
    bool focusLayoutReady = false;
    bool extendPageEdges = false;
    // The page's own size, in points; the viewport is larger or smaller at other zooms.
    QSizeF pageSize;
};

// What one displayed frame places, bottom first.
struct DisplayedPlacements {
    std::uint64_t plenix = 0;
    std::uint64_t revision = 0;
    std::vector<EmbeddedPlacement> pages;
};

// The placements of a displayed scene as the renderer drew them. The renderer gives no clip
// or opacity apart from the page area: the clip is the viewport, the opacity 1.
std::shared_ptr<const DisplayedPlacements> placementsOf(const PlenixDisplayedScene* displayed);

// The app-made page object as the view drives it.
class EmbeddedPage {
public:
    virtual ~EmbeddedPage() = default;
    virtual void presentIn(QWidget* view, const QRectF& viewport, const QRectF& clip, double radius,
        bool extendPageEdges) = 0;
    virtual double alpha() const = 0;
    virtual void setAlpha(double alpha) = 0;
    virtual double zPosition() const = 0;
    virtual void setZPosition(double z) = 0;
    virtual void setLayerHidden(bool hidden) = 0;
    // Out of every plenix's sight.
    virtual void hide() = 0;
    // Still in the shown plenix, but no longer in its overview.
    virtual void leaveOverviewViewport() = 0;
    virtual bool matchingPixels() const = 0;
    virtual bool inView(const QWidget* view) const = 0;
    virtual void setLogicalPageSize(double /*width*/, double /*height*/) { }
};

// A page object over a page view widget laid as a child of the plenix view. Its stacking
// among the other page views follows its z position (`restack`).
//
// Matching pixels: the address and load state the page reported equal the engine page's
// own, and the page view swapped at least one frame after they came to be equal. A resized
// page view keeps swapping frames of the old size's pixels until the engine draws the new
// size, so after a resize the frame must also follow the engine's word that its content
// has the view's size (the size probe).
class WidgetEmbeddedPage final : public EmbeddedPage {
public:
    explicit WidgetEmbeddedPage(QWidget* pageView);

    void presentIn(QWidget* view, const QRectF& viewport, const QRectF& clip, double radius,
        bool extendPageEdges) override;
    double alpha() const override { return m_alpha; }
    void setAlpha(double alpha) override;
    double zPosition() const override { return m_z; }
    void setZPosition(double z) override { m_z = z; }
    void setLayerHidden(bool hidden) override;
    void hide() override;
    void leaveOverviewViewport() override;
    bool matchingPixels() const override;
    bool inView(const QWidget* view) const override;

    // The page's report and the engine's own state, as they change.
    void setReportedState(const std::string& address, bool loaded);
    void setEngineState(const std::string& address, bool loaded);
    // The page view put a frame on screen.
    void frameSwapped();
    // Asked after each resize with the new size; answered through `contentSized` once the
    // engine has drawn content of that size.
    void setSizeProbe(std::function<void(QSize)> probe) { m_sizeProbe = std::move(probe); }
    void contentSized(QSize size);

    QWidget* pageView() const { return m_view; }
    // Stacks the page views: shown ones above `board` in ascending z position, so later ones
    // lie above earlier ones; pages without pixels yet, or out of the overview, under the
    // board, where the engine still paints them but the board's preview covers them.
    // A page leaving the displayed set lies below every placed page, under the board.
    static constexpr double leavingZ = -3;
    static void restack(const std::vector<WidgetEmbeddedPage*>& pages, QWidget* board);
    bool shown() const { return !m_hidden && !m_layerHidden && !m_clippedAway && !m_outOfOverview && m_alpha > 0; }

private:
    void updateMatch();
    void updateVisible();

    QPointer<QWidget> m_view;
    double m_alpha = 1;
    double m_z = 0;
    bool m_layerHidden = false;
    bool m_hidden = false;
    bool m_clippedAway = false;
    bool m_outOfOverview = false;
    std::string m_reportedAddress;
    bool m_reportedLoaded = false;
    std::string m_engineAddress;
    bool m_engineLoaded = false;
    bool m_matching = false;
    std::uint64_t m_framesSinceMatch = 0;
    std::function<void(QSize)> m_sizeProbe;
    bool m_sizePending = false;
};

// What embedded display needs of the rest of the view.
struct EmbeddedDisplayHost {
    QWidget* view = nullptr;
    const platform::Clock* clock = nullptr;
    std::uint64_t plenixID = 0;
    std::map<std::uint64_t, NativePageState>* pages = nullptr;
    // The page whose layer camera rises above the board; 0 none.
    std::uint64_t layerCameraPage = 0;
    std::function<void(std::uint64_t page)> markPreviewDirty;
    std::function<void(std::uint64_t page)> capturePreview;
    // Tells the scene the page's accepted generation; answers whether the scene changed.
    std::function<bool(std::uint64_t frame, std::uint64_t page, std::uint64_t accepted)> embeddedViewport;
    std::function<void()> scheduleScene;
    std::function<void()> requestRender;
    std::function<bool()> windowVisible;
    std::function<void(std::uint64_t frame, std::uint64_t plenix)> syncViewport;
    // Maintenance reports: a page's has-preview (`preview` set) or placed value changed; a
    // page shows pixels for the first time since it was asked for new ones.
    std::function<void(std::uint64_t page, bool value, bool preview)> pixelsChanged;
    std::function<void(std::uint64_t page)> surfaceReady;
    // Run by the view once the frame is presented, with whether it was.
    std::function<void(std::function<void(bool presented)>)> onPresented;
};

class EmbeddedSceneDisplay {
public:
    explicit EmbeddedSceneDisplay(EmbeddedDisplayHost host)
        : m_host(std::move(host))
    {
    }

    // Places the page views for `displayed`; answers whether the frame may be presented now.
    // A frame that answers no leaves every page view where it was.
    bool display(const std::shared_ptr<const DisplayedPlacements>& displayed);
    // The page's pixels are about to change: it is not shown until it shows them.
    void waitForPixels(std::uint64_t page);
    // One more hand-off attempt for a page placed without pixels.
    void retryPresentation(std::uint64_t page);
    // Maintenance of one page with a page object: re-tries an unacknowledged placement,
    // accepts the page view's pixels once they match, and reports changes.
    void maintainPage(std::uint64_t page, bool hasPreview);
    // The page duties of every page in service: a page whose frame no longer shows it leaves
    // the service (unless its preview capture is in flight) after its last duty.
    void maintainPages(const std::function<bool(const NativePageState&)>& hasPreview);
    void invalidatePlacements() { m_placementsInvalidated = true; }
    // The view switched to showing another plenix.
    void setPlenix(std::uint64_t plenix) { m_host.plenixID = plenix; }

    const std::map<std::uint64_t, std::uint64_t>& displayedPages() const { return m_displayedPages; }
    const std::shared_ptr<const DisplayedPlacements>& displayedScene() const { return m_displayedScene; }
    const std::set<std::uint64_t>& embeddedService() const { return m_embeddedService; }
    std::set<std::uint64_t>& embeddedService() { return m_embeddedService; }
    bool placementsInvalidated() const { return m_placementsInvalidated; }
    void setHandoffDelay(platform::Duration delay) { m_handoffDelay = delay; }
    void setClosing() { m_closing = true; }

private:
    NativePageState* record(std::uint64_t page);
    // Lays the placed pages' views out; frame → page of those placed.
    std::map<std::uint64_t, std::uint64_t> placePages(const DisplayedPlacements& displayed);
    // The pages shown before and not placed now leave once the frame is presented.
    void withdrawPages(const std::map<std::uint64_t, std::uint64_t>& placed);

    EmbeddedDisplayHost m_host;
    std::shared_ptr<const DisplayedPlacements> m_displayedScene;
    // Frame → page of the last presented placements.
    std::map<std::uint64_t, std::uint64_t> m_displayedPages;
    std::set<std::uint64_t> m_embeddedService;
    bool m_placementsInvalidated = false;
    bool m_closing = false;
    platform::Duration m_handoffDelay {};
};

} // namespace plenix::view
