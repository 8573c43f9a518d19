#pragma once

// The one layer over the view that holds the plenix with its tab rail and bookmarks dock: it
// carries the addition overlay of the window's current bookmark addition and, above it, the
// drag overlay of the current bookmark drag, hands both the rectangles their rows and tiles
// report, and ends flights and drags when the window's situation changes under them. Its
// coordinates are the drag space's. Main thread only.

// moc stops at <concepts> unless a Qt header comes first.
#include <QPointer>
#include <QWidget>

#include "app/bookmarks/BookmarkAddition.h"
#include "app/bookmarks/BookmarkAdditionOverlay.h"
#include "app/bookmarks/BookmarkDrag.h"
#include "app/bookmarks/BookmarkDragSession.h"
#include "app/plenixes/themes/ThemeResolver.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractScrollArea;
class QWindow;

namespace plenix::bookmarks {

class BookmarkAdditionHost;

// The rectangles handed up to the host, in its coordinates; the later contributor of a source
// or a destination takes its viewport with it.
struct BookmarkAdditionAnchors {
    std::optional<QRectF> source;
    std::optional<QRectF> sourceViewport;
    std::optional<QRectF> destination;
    std::optional<QRectF> destinationViewport;

    static BookmarkAdditionAnchors reduce(BookmarkAdditionAnchors value, const BookmarkAdditionAnchors& next);
    friend bool operator==(const BookmarkAdditionAnchors&, const BookmarkAdditionAnchors&) = default;
};

// Reports one rail row (a source) or one dock tile (a destination) to the host, with the
// viewport of the scroll area it lies in. It publishes only while it matches a current request.
class BookmarkAdditionAnchor final : public QObject {
    Q_OBJECT
public:
    using Source = BookmarkAdditionPresentation::Source;

    // A row's tab is read afresh at each resolution: a row may be handed another tab.
    using SourceOf = std::function<std::optional<Source>()>;

    BookmarkAdditionAnchor(QWidget* view, BookmarkAdditionHost* host, SourceOf source,
        std::optional<BookmarkFixture::ID> destination, bool enabled = true);
    ~BookmarkAdditionAnchor() override;

    void setEnabled(bool enabled);
    // What this anchor hands up now.
    BookmarkAdditionAnchors contribution() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchScrolling();

    QWidget* m_view;
    QPointer<BookmarkAdditionHost> m_host;
    SourceOf m_source;
    std::optional<BookmarkFixture::ID> m_destination;
    bool m_enabled = true;
    QPointer<QAbstractScrollArea> m_area;
};

class BookmarkAdditionHost final : public QWidget {
    Q_OBJECT
public:
    // What of the window the host watches; each is read again at `situationChanged`.
    struct Situation {
        std::function<std::optional<library::PlenixIdentity>()> plenix;
        std::function<bool()> enabled;
        std::function<bool()> reduceMotion;
        std::function<bool()> previewVisible;
        std::function<std::optional<themes::ResolvedTheme>()> theme;
    };

    // `content` is the view the layer lies over; `presentation` outlives the host.
    BookmarkAdditionHost(QWidget* content, BookmarkAdditionPresentation* presentation,
        std::shared_ptr<BookmarkDragSession> drag, Situation situation);
    ~BookmarkAdditionHost() override;

    BookmarkDragSpace space() { return {m_content, m_drag, m_dragOverlay, this}; }
    BookmarkDragOverlay* dragOverlay() const { return m_dragOverlay; }
    BookmarkAdditionOverlay* additionOverlay() const { return m_addition; }
    BookmarkAdditionPresentation* presentation() const { return m_presentation; }
    const std::shared_ptr<BookmarkDragSession>& drag() const { return m_drag; }
    void setIcon(BookmarkAdditionOverlay::Icon icon) { m_icon = std::move(icon); }

    // The reduced value of every anchor, in registration order.
    BookmarkAdditionAnchors anchors() const;
    // Counted only inside their viewports grown by half a point.
    std::optional<QRectF> sourceRect() const;
    std::optional<std::pair<QRectF, QRectF>> destinationPair() const;
    std::optional<QPointF> destinationPoint() const;

    // Anchors come and go and move; the overlays hear of it on the next turn.
    void add(BookmarkAdditionAnchor* anchor);
    void remove(BookmarkAdditionAnchor* anchor);
    void anchorsChanged();
    // One of the watched values may have changed.
    void situationChanged();

    // Ends the addition and the drag; ends the drag only.
    void endBoth();
    void endDrag();

    static constexpr double viewportTolerance = 0.5;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void requestsChanged();
    void resolve();
    void place();
    // Page views restack as the board moves; the layer stays above them while it draws.
    void keepAbove();
    void focusWindowChanged(QWindow* now);

    QPointer<QWidget> m_content;
    BookmarkAdditionPresentation* m_presentation;
    std::shared_ptr<BookmarkDragSession> m_drag;
    Situation m_situation;
    BookmarkAdditionOverlay::Icon m_icon;
    BookmarkDragOverlay* m_dragOverlay = nullptr;
    QPointer<BookmarkAdditionOverlay> m_addition;
    std::vector<BookmarkAdditionAnchor*> m_anchors;
    bool m_resolveQueued = false;
    // The watched values as last seen; the first reading fires nothing.
    std::optional<library::PlenixIdentity> m_plenix;
    bool m_enabled = false;
    bool m_reduceMotion = false;
    bool m_previewVisible = false;
    QSize m_size;
    QPointer<QWindow> m_focusWindow;
    std::vector<library::ObservationToken> m_observations;
};

} // namespace plenix::bookmarks
