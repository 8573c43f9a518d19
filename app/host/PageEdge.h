#pragma once

#include "native/view/PageDirectory.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QTransform>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plenix::sdk {
class ChromiumPage;
} // namespace plenix::sdk

namespace plenix::host {

class MediaPickupPresentation;
struct PickupPasteboard;

// Fills the part of a frame's viewport that a narrower or shorter page leaves open with the page's
// last column (horizontal) or row (vertical) of pixels. No layer can replicate a widget's content
// here, so the stretch keeps the same bookkeeping (edge, magnification, the mirror transform) and
// paints a one-device-pixel strip of the content, taken when the edge is extended, across the gap.
class ChromiumPageEdge : public QWidget {
public:
    explicit ChromiumPageEdge(QWidget* parent = nullptr);

    // `edge` in this view's coordinates; `gap` in points (0 or less ends the stretch).
    void extendEdge(double edge, double gap, bool horizontal);

    std::optional<double> replicatedEdge() const { return m_replicatedEdge; }
    double magnification() const { return m_magnification; }
    // 1 while nothing is replicated, 2 while the stretched copy is drawn.
    int instanceCount() const { return m_instanceCount; }
    // The mirrored, stretched copy: a point d inside the edge lands M × d outside it.
    const QTransform& instanceTransform() const { return m_instanceTransform; }
    // The widget whose pixels the stretch repeats; none paints nothing into the gap.
    void setContent(QWidget* content) { m_content = content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double scaleFactor() const;
    void takeStrip();

    bool m_horizontalStretch = true;
    std::optional<double> m_replicatedEdge;
    double m_magnification = 0;
    int m_instanceCount = 1;
    double m_gap = 0;
    QTransform m_instanceTransform;
    QPointer<QWidget> m_content;
    QImage m_strip;
};

class PlenixChromiumPage;

// The outer view of a page adapter: it masks the page to its bounds and stretches its bottom edge.
class ChromiumViewportClip final : public ChromiumPageEdge, public view::HeldPickupResponder {
    Q_OBJECT
public:
    explicit ChromiumViewportClip(QWidget* parent = nullptr);

    // A press held still on the page lifts the image or link under it; the held press itself
    // already reached the page, so a drag from there lifts it too.
    void tryHeldPickup(const QMouseEvent& press) override;
    // Set once the page reports pickups: lifts what lies at a point of the page's view.
    std::function<void(QPointF)> liftAt;
    // The page reports the pointer over an image or a link: only a press there is held for a
    // pickup, every other press goes as it always did.
    bool overLiftable = false;
    bool offersHeldPickup() const override { return overLiftable && liftAt != nullptr; }

    std::weak_ptr<PlenixChromiumPage> owner;
    bool isQuickLookPreview() const { return m_quickLook; }
    void setQuickLookPreview(bool preview) { m_quickLook = preview; }
    // Link rectangles the page reports for link previews, while a preview watches them.
    std::function<void(QRectF)> linkPreview;
    // Set while an image dragged out of the page is picked up; the page then keeps rendering.
    bool mediaPickup = false;
    // The pickup's presentation while it is carried.
    std::weak_ptr<MediaPickupPresentation> carriedPickup;
    // Window location of the last left press inside this clip: where the next pickup starts.
    std::optional<QPointF> pickupPress;
    // The page withdrew the pickup (a navigation, a hide, a rebinding).
    void cancelImagePickup();

    // What the page's view asks of the app around it.
    bool ostrelAllowsImagePickup() const;
    // `original` holds the bytes of the image as the page has them.
    bool ostrelBeginImagePickup(const QImage& image, QPointF grip, QSizeF displayedSize, PickupPasteboard original);
    // `address` is the link's, as the page reported it.
    bool ostrelBeginLinkPickup(std::uint64_t token, QPointF grip, const std::string& address = {});
    bool ostrelMoveImagePickup() const;
    void ostrelEndImagePickupAtScreenPoint(QPointF screenPoint, bool returning);
    // A link rectangle at `offset` from the pointer, given to the link preview as fractions of
    // this clip; only while the page has the keyboard with no composition under way.
    // True when the link went to the window's preview.
    Q_INVOKABLE bool ostrelPreviewLinkWithOffset(double x, double y, double width, double height);
    // What else the engine sends up from the page's view, by name: the image's bytes as the page
    // has them, the link's address as the page reported it, the pointer over an image or a link,
    // and whether a held link may be offered to the link preview at all.
    Q_INVOKABLE bool ostrelBeginImagePickup(const QImage& image, QPointF grip, QSizeF displayedSize,
        const QString& address, const QString& type, const QByteArray& data);
    Q_INVOKABLE bool ostrelBeginLinkPickup(quint64 token, QPointF grip, const QString& address);
    Q_INVOKABLE void plenixSetOverLiftable(bool over) { overLiftable = over; }
    Q_INVOKABLE bool plenixPreviewsLinks() const { return linkPreview != nullptr; }
    bool ostrelSupportsLinkMenu() const;
    bool ostrelActivateLinkSource() const { return ostrelSupportsLinkMenu(); }
    bool ostrelAllowsWebpageKeyTraversal() const;
    std::optional<QColor> ostrelResizeGutterColor;
    // A rectangle of `view` with its origin at the top left, on the screen; empty outside a window.
    QRectF ostrelScreenRectForTopLeftRect(const QRectF& rect, const QWidget* view) const;
    void setCornerRadius(double radius);
    double cornerRadius() const { return m_radius; }

    // A PDF the page shows: its address, the address it came from, its length and its reader of
    // byte ranges.
    using PDFReader = std::function<void(std::uint32_t offset, std::uint32_t count,
        std::function<void(std::optional<std::vector<std::uint8_t>>)> completion)>;
    std::function<void(const std::string& address, const std::string& original, std::uint32_t length, PDFReader read)>
        loadedPDF;
    // The page's view reports a PDF it shows: `descriptor` is an open file of its bytes, without a
    // name, and is this clip's from now on.
    Q_INVOKABLE void plenixLoadedPDF(const QString& address, int descriptor, quint32 length);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateMask();
    bool m_quickLook = false;
    double m_radius = 0;
};

// The one gate of page preview reads in the process: at most two in flight.
class ChromiumPreviewCaptures {
public:
    using Receiver = std::function<void(std::optional<std::vector<std::uint8_t>>)>;
    void read(sdk::ChromiumPage& page, Receiver receiver);
    int active() const { return *m_active; }

private:
    // Shared with the replies, which may arrive after the gate is gone at shutdown.
    std::shared_ptr<int> m_active = std::make_shared<int>(0);
};

} // namespace plenix::host
