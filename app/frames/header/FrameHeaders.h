#pragma once

// The window's frame headers as transparent Qt widgets over the plenix view: one overlay per
// window, one header per mounted frame, one clear button per control. The renderer draws every
// header; these widgets only take the pointer, the keyboard and assistive technology, and tell
// the renderer what to draw through the window's bridge.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include "app/frames/header/CaptionRaster.h"
#include "app/frames/header/HeaderButton.h"
#include "app/frames/header/HeaderControl.h"
#include "app/frames/header/HeaderSkin.h"
#include "app/plenixes/themes/ThemeResolver.h"
#include "app/window/BrowserModel.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plenix::native {
class BrowserBridge;
}

namespace plenix::frames {

using window::BrowserModel;
using window::FramePresentation;
using window::MountedFrame;
using window::WebNavigationAction;

// Which anchors get a header: a detached header with an inset, at least 16 points wide, with a
// part on screen; else only a held one.
bool anchorGetsHeader(const MountedFrame& anchor, const std::optional<FrameTarget>& held);

// The arrangement a mounted frame asks for before any pinning.
HeaderArrangement computedArrangement(const MountedFrame& anchor);

// Where the caption lies and what it reads, in header coordinates.
struct CaptionGeometry {
    QRectF rect;
    double trailing = 0;
    double available = 0;
};
CaptionGeometry captionGeometry(const QRectF& headerBounds, const HeaderArrangement& arrangement, double naturalWidth,
    double idleWidth);

// The 32-point square of a toolbar control at the trailing end of the header.
QRectF toolbarControlRect(const QRectF& headerBounds, HeaderControl::Tool tool);

// The anchor of the blocker and permission panels, or none.
std::optional<QRectF> blockerAnchor(const QRectF& header, const std::vector<QRectF>& exposed, double trailing);

// What the overlay hands each header at an update.
struct HeaderInputs {
    bool acceptsInput = false;
    bool showsControls = true;
    std::optional<HeaderControl> keyboardFocus;
    std::optional<HeaderControl> accessibilityFocus;
    bool tracksMenu = false;
};

struct HeaderCallbacks {
    std::function<void(const FrameTarget&)> copyURL;
    std::function<void(const FrameTarget&)> editLocation;
    // The menu of a frame's actions control, whose "Name and Size…" runs `inspect`; none opens
    // nothing.
    std::function<QMenu*(const FrameTarget& frame, bool compact, std::function<void()> inspect, QWidget* parent)>
        actionsMenu;
};

class WebFrameHeaders;

class WebFrameHeader final : public QWidget {
    Q_OBJECT
public:
    WebFrameHeader(WebFrameHeaders& overlay, std::shared_ptr<FramePresentation> frame, QWidget* parent);
    ~WebFrameHeader() override;

    // Takes the anchor and the overlay's inputs; sends what changed.
    void update(const MountedFrame& anchor, const HeaderInputs& inputs);
    // Follows the frame's projected origin.
    void follow();

    const MountedFrame& anchor() const { return m_anchor; }
    FrameTarget target() const { return m_frame->id(); }
    bool holdsLayout() const;
    bool revealed() const;
    HeaderArrangement arrangement() const { return m_pinned.value_or(computedArrangement(m_anchor)); }
    const std::optional<HeaderArrangement>& pinned() const { return m_pinned; }
    CaptionGeometry caption() const;
    std::uint32_t enabledControls() const;
    HeaderPresentation presentation() const;
    bool dragging() const { return m_dragging; }
    // The controls now present, by identifier.
    const std::vector<HeaderButton*>& buttons() const { return m_buttons; }
    // Where the controls take hits, in this header's coordinates.
    QRegion hitRegion() const;
    // Drops a caption drag under way, sending a cancel.
    void cancelDrag();
    // The inspector popover at the actions control, while it is shown.
    QWidget* inspector() const { return m_inspector; }
    // Opens the inspector popover at the actions control, which it holds while open.
    void showInspector();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Layout;
    void refresh();
    void scheduleRefresh();
    void rebuildButtons();
    void addButton(HeaderButtonSpec spec);
    // Logs what the header shows and where, in the window's coordinates, when that changed.
    void reportShown();
    void navigate(WebNavigationAction action);
    void openActions(HeaderButton* button, bool compact);
    QPointF plenixPoint(QPoint global) const;
    void sendDrag(std::uint32_t phase, QPointF at, bool shift);
    void beginDrag(HeaderButton* button, bool shift);
    // Ends a drag under way with `phase` (2 end, 3 cancel), sending it once.
    void finishDrag(std::uint32_t phase);

    WebFrameHeaders& m_overlay;
    std::shared_ptr<FramePresentation> m_frame;
    MountedFrame m_anchor;
    HeaderInputs m_inputs;
    bool m_shown = false;
    std::optional<HeaderControl> m_hovered;
    std::optional<HeaderControl> m_pressed;
    std::optional<HeaderArrangement> m_pinned;
    bool m_heldLayout = false;
    bool m_dragging = false;
    std::optional<QPoint> m_pressAt; // global point of a press on the caption
    QPointer<HeaderButton> m_dragButton;
    QPointer<QWidget> m_inspector;
    QMetaObject::Connection m_dragFocusWatch;
    CaptionUpload m_upload;
    std::optional<HeaderPresentation> m_sent;
    std::unique_ptr<Layout> m_layout;
    std::vector<HeaderButton*> m_buttons;
    bool m_refreshQueued = false;
    std::string m_reported;
    std::vector<library::ObservationToken> m_observations;
    // What the caption read last: its icon follows the frame's favicon and the saved one.
    std::vector<library::ObservationToken> m_captionObservations;
};

// The transparent overlay over the plenix view. Its mask is the union of its controls' hit
// regions, so every press elsewhere reaches the plenix view and the pages under it.
class WebFrameHeaders final : public QWidget {
    Q_OBJECT
public:
    WebFrameHeaders(BrowserModel& model, native::BrowserBridge& bridge, HeaderCallbacks callbacks, QWidget* parent);
    ~WebFrameHeaders() override;

    void setTheme(const std::optional<themes::ResolvedTheme>& theme);
    void setAcceptsInput(bool accepts);
    bool acceptsInput() const { return m_acceptsInput; }
    // The system's reduce-motion setting; none reads the desktop's.
    void setSystemReducesMotion(std::function<bool()> reduces) { m_systemReducesMotion = std::move(reduces); }

    std::optional<HeaderControl> keyboardFocus() const;
    std::optional<FrameTarget> heldHeader() const;
    const std::optional<WebFrameHeaderSkin>& installedSkin() const { return m_installedSkin; }
    std::optional<FrameTarget>& hoveredActions() { return m_hoveredActions; }
    QMenu* trackedMenu() const { return m_trackedMenu; }
    const std::shared_ptr<FramePresentation>& menuOwner() const { return m_menuOwner; }
    const std::optional<FrameTarget>& toolbarMenuOwner() const { return m_toolbarMenuOwner; }
    WebFrameHeader* header(const FrameTarget& target) const;
    std::vector<WebFrameHeader*> headers() const;
    double displayScale() const;

    BrowserModel& model() const { return m_model; }
    native::BrowserBridge& bridge() const { return m_bridge; }
    const HeaderCallbacks& callbacks() const { return m_callbacks; }
    const std::optional<themes::ResolvedTheme>& theme() const { return m_theme; }

    // A menu's tracking began or ended; the application filter calls these for top-level menus.
    void menuBegan(QMenu* menu);
    void menuEnded(QMenu* menu);
    void releaseMenu();
    // A header's controls changed their hit regions.
    void regionsChanged();
    // Headers moved: the mask follows once, after the report that moved them.
    void scheduleRegions();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void anchorsChanged();
    void refreshSkin();
    void refreshResize();
    void focusChanged(QWidget* now);
    void heldChanged();
    bool reducesMotion() const;

    BrowserModel& m_model;
    native::BrowserBridge& m_bridge;
    HeaderCallbacks m_callbacks;
    std::optional<themes::ResolvedTheme> m_theme;
    bool m_acceptsInput = false;
    std::function<bool()> m_systemReducesMotion;
    std::optional<HeaderControl> m_focused;
    std::optional<HeaderControl> m_relinquished;
    std::optional<HeaderControl> m_accessibilityFocused; // no assistive cursor is reported on this desktop
    std::optional<FrameTarget> m_hoveredActions;
    std::optional<WebFrameHeaderSkin> m_installedSkin;
    QPointer<QMenu> m_trackedMenu;
    std::shared_ptr<FramePresentation> m_menuOwner;
    std::optional<FrameTarget> m_toolbarMenuOwner;
    std::optional<std::pair<bool, bool>> m_resizeSent;
    std::optional<FrameTarget> m_heldSent;
    bool m_everShown = false;
    bool m_lastInputWasKey = false;
    bool m_regionsQueued = false;
    std::uint64_t m_revision = 0;
    std::map<FrameTarget, WebFrameHeader*> m_headers;
    std::vector<library::ObservationToken> m_observations;
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace plenix::frames
