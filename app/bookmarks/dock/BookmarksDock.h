#pragma once

// The window's bookmarks dock along the bottom edge of the content: one horizontally scrolling
// row of bookmark tiles on a navigation surface with rounded top corners, faded at an end that
// has more; the tiles' move, remove and open actions with their announcements, and the undo and
// redo of removals told and focused. Main thread only.

// moc stops at <concepts> unless a Qt header comes first.
#include <QWidget>

#include "app/bookmarks/BookmarkAddition.h"
#include "app/bookmarks/BookmarkDrag.h"
#include "app/bookmarks/BookmarkDragSession.h"
#include "app/bookmarks/BookmarksDockSession.h"
#include "app/bookmarks/dock/BookmarkDockEntry.h"
#include "app/bookmarks/dock/BookmarksDockState.h"
#include "app/library/session/FrameTabEntry.h"
#include "platform/UndoManager.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/uikit/ChromeScrollMask.h"

class QScrollArea;

namespace plenix::commandbar {
class Announcer;
}

namespace plenix::bookmarks::dock {

// The window as the dock reads and drives it.
class BookmarksDockModels : public BookmarkEntryModels {
public:
    virtual BookmarksDockSession& session() = 0;
    // The window lets the dock act now.
    virtual bool canActivate() const = 0;
    virtual bool canEdit() const = 0;
    virtual std::optional<library::PlenixIdentity> selectedPlenix() const = 0;
    virtual std::vector<library::FrameNavigationFixture> tabs(const library::PlenixIdentity& plenix) const = 0;
    virtual bool isPrivate() const = 0;
    virtual bool reduceMotion() const = 0;
    virtual std::optional<themes::ResolvedTheme> theme() const = 0;
    // The private window's own, else the window's.
    virtual std::weak_ptr<platform::UndoManager> undoManager() const = 0;
    // Opens the bookmark as a frame of the plenix on the board overview, the camera fitting
    // around the dock.
    virtual void openOnOverview(const BookmarkFixture& bookmark, const library::PlenixIdentity& plenix,
        bool reducedMotion) = 0;
    // Makes the plenix view the window's first responder.
    virtual void focusPlenixView() { }
    // The window's one bookmark drag and its feedback model; none in a window without them.
    virtual BookmarkDragSession* dragSession() const { return dragSpace().session.get(); }
    // Where the window's drag is carried; without a view the tiles pick nothing up.
    virtual BookmarkDragSpace dragSpace() const { return {}; }
    virtual BookmarkAdditionPresentation* feedback() const { return nullptr; }
    // The artwork a bookmark made from the tab carries, when its drag brought none.
    virtual std::shared_ptr<SavedFrameArtwork> bookmarkArtwork(const library::FrameNavigationFixture&) const
    {
        return nullptr;
    }
    // A bookmark dropped in place while focus mode's edge bar held it: the keyboard goes back to
    // the focused page.
    virtual void handFocusBack(const BookmarkFixture::ID&) { }
    // A tile was made: the window may hang its hover preview on it.
    virtual void tileMade(BookmarkDockEntry&) { }
    // Closes the window's hover preview before the dock changes what is on screen.
    virtual void cancelPreview() { }
};

class BookmarksDock : public QWidget {
    Q_OBJECT
public:
    explicit BookmarksDock(BookmarksDockModels& models, QWidget* parent = nullptr);
    ~BookmarksDock() override;

    // Evaluates again from the models; observed changes call it by themselves.
    void refresh();
    // The width of the window's content, which caps the dock's.
    void setWindowWidth(double width);

    double dockWidth() const { return m_width; }
    // Shown: the window has bookmarks, a theme and a selected plenix, and is not in focus mode.
    bool contentShown() const { return m_shown; }
    QString accessibleLabel() const;
    const std::vector<BookmarkDockEntry*>& tiles() const { return m_tiles; }
    BookmarkDockEntry* tile(const BookmarkFixture::ID& id) const;
    uikit::ChromeScrollEdges edges() const { return m_edges; }
    const DropGeometry& dropGeometry() const { return m_geometry; }
    const std::set<std::string>& openURLs() const { return m_openURLs; }
    const std::optional<BookmarkFixture::ID>& focused() const { return m_focused; }
    const std::optional<BookmarkFixture::ID>& requestedFocus() const { return m_requestedFocus; }
    std::int64_t removalRevision() const { return m_removalRevision; }
    commandbar::Announcer& announcer() const { return *m_announcer; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* gap() const { return m_gapSlot ? m_gap : nullptr; }
    BookmarkDropTarget* dropTarget() const { return m_dropTarget; }

    BookmarkActions bookmarkActions(const BookmarkFixture::ID& id);

    // The drop decisions of the window's bookmark drag. Points are relative to the scroll
    // viewport's top-left corner.
    bool acceptsDrop() const;
    // A tab that may open a gap: the dock has room and does not hold its address.
    bool allowsInsertion() const;
    std::optional<std::ptrdiff_t> gapIndex() const;
    // The index a pointer stands for, measured in slots from the first tile.
    std::ptrdiff_t insertion(QPointF point) const;
    // Every pointer move of a drag: none while the artwork is outside the dock.
    void updateDrop(std::optional<QPointF> point, bool accepts, bool inserts);
    void commitDrop(const BookmarkDragRequest& request, QPointF point);
    void commitRemoval(const BookmarkDragRequest& request);
    // Scrolls so that the next entry (or gap) not fully shown at that end lines up with it;
    // false when nothing is hidden beyond that end.
    bool scrollEdge(BookmarkScrollEdge edge);
    void removeBookmark(const BookmarkFixture::ID& id);
    void activate(const BookmarkFixture& bookmark, const library::PlenixIdentity& plenix);

signals:
    // The dock's rectangle in its parent changed: the content places it and its utilities.
    void placed(const QRect& dock);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Row;
    bool gate() const;
    const BookmarkDragRequest* dragRequest() const;
    std::vector<library::FrameNavigationFixture> selectedTabs() const;
    window::FrameNavigationAction moveAction(const BookmarkFixture::ID& id, BookmarkMoveDirection direction);
    void rebuildTiles(const std::vector<BookmarkFixture>& entries, const library::PlenixIdentity& plenix);
    void updateGeometry();
    std::size_t slotCount() const;
    void configureDropTarget();
    std::optional<BookmarkDragRequest> pickUp(const BookmarkFixture::ID& id) const;
    void updateEdges();
    void reveal();
    void historyChanged();
    void scheduleRefresh();

    BookmarksDockModels& m_models;
    QScrollArea* m_scroll = nullptr;
    Row* m_row = nullptr;
    uikit::ChromeScrollMask* m_mask = nullptr;
    commandbar::Announcer* m_announcer = nullptr;
    std::vector<BookmarkDockEntry*> m_tiles;
    QWidget* m_gap = nullptr;
    BookmarkDropTarget* m_dropTarget = nullptr;
    std::optional<std::ptrdiff_t> m_gapSlot;
    std::size_t m_placedTiles = 0;
    double m_width = 0;
    double m_windowWidth = 0;
    bool m_shown = false;
    bool m_refreshQueued = false;
    uikit::ChromeScrollEdges m_edges;
    DropGeometry m_geometry;
    std::set<std::string> m_openURLs;
    std::optional<BookmarkFixture::ID> m_focused;
    std::optional<BookmarkFixture::ID> m_requestedFocus;
    std::int64_t m_removalRevision = 0;
    std::optional<std::vector<BookmarkFixture::ID>> m_previousIDs;
    struct RevealKey {
        double width = 0;
        std::optional<BookmarkFixture::ID> focused;
        std::vector<BookmarkFixture::ID> ids;
        friend bool operator==(const RevealKey&, const RevealKey&) = default;
    };
    std::optional<RevealKey> m_lastReveal;
    std::optional<bool> m_wasEmpty;
    std::vector<library::ObservationToken> m_observations;
    library::ObservationToken m_history;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

inline constexpr const char* dropGapIdentifier = "bookmark.drop.gap";

} // namespace plenix::bookmarks::dock
