#pragma once

// The bridge's page object as embedded display drives it. The page's presentation view is a
// child of the plenix view, which always paints beneath its children, so "under the board"
// is a mask that shows nothing: the page view stays shown and keeps painting, while the
// board's preview shows through. A shown page view is masked to its rounded clip minus the
// board frames stacked above it. Main thread only.

#include "native/bridge/BridgeProtocols.h"
#include "native/view/EmbeddedSceneDisplay.h"

#include <QRegion>

#include <memory>
#include <optional>
#include <vector>

namespace plenix::view {

class BridgeEmbeddedPage final : public EmbeddedPage {
public:
    explicit BridgeEmbeddedPage(std::weak_ptr<native::PlenixEmbeddedPage> page)
        : m_page(std::move(page))
    {
    }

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
    void setLogicalPageSize(double width, double height) override;

    // The board's frames stacked above this page's frame, in view points; applied with the
    // page view's next mask.
    void setOccluders(QRegion occluders);
    // The page's own size as the board places it.
    void setPageSize(QSizeF size);
    // Shown at full opacity in its place, not masked away or parked.
    bool shown() const;
    // Placed at its own size: a widget cannot be scaled, so at any other board zoom the page
    // view stays under the board, which draws the page's preview in its place.
    bool atPageScale() const;
    // Placed in the current plenix at another zoom, so the board draws it from its preview.
    bool drawnByBoard() const { return m_placed && !m_layerHidden && !atPageScale(); }
    // The point of the page at its own size under `point` of the host view, in the coordinates
    // of the presentation view whose corner the page's corner is; none unless placed there.
    std::optional<QPointF> pagePoint(QPointF point) const;
    QWidget* presentationView() const;
    std::shared_ptr<native::PlenixEmbeddedPage> page() const { return m_page.lock(); }

    // Raises the shown page views in ascending z position, so later ones lie above earlier ones.
    static void restack(const std::vector<BridgeEmbeddedPage*>& pages);

private:
    void applyMask();

    std::weak_ptr<native::PlenixEmbeddedPage> m_page;
    double m_alpha = 1;
    double m_z = 0;
    bool m_layerHidden = false;
    bool m_placed = false;
    QRectF m_viewport;
    QRectF m_clip;
    double m_radius = 0;
    bool m_extendPageEdges = false;
    QRegion m_occluders;
    QSizeF m_pageSize;
};

// The visible part of a page view placed at `viewport`, in its own coordinates: the clip
// (or the whole viewport when the page extends its edges) with rounded corners, minus
// `occluders` (view points). Empty when nothing of it shows.
QRegion pageMask(const QRectF& viewport, const QRectF& clip, double radius, bool extendPageEdges,
    const QRegion& occluders);

} // namespace plenix::view
