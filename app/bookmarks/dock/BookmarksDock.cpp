/*
 * Shows the bookmarks as a row of tiles that scrolls sideways, and turns drops, moves and removals
 * into edits of the session. refresh() is the centre: it reads the models, works out the width,
 * matches tiles to bookmarks, sizes the row, sets up the drop target and subscribes to what it
 * read; an observed change then queues the next one through scheduleRefresh(). Commands and
 * commits edit the session, note which bookmark should have focus and leave the tiles to that next
 * refresh. Since callbacks may run long after they were built, those that edit test the state
 * again.
 */
#include "app/bookmarks/dock/BookmarksDock.h"

#include "app/commandbar/panel/CommandBarHost.h"
#include "app/uikit/ChromeContentArtwork.h"
#include "app/uikit/ChromeNavigationSurface.h"
#include "app/uikit/ChromeScrollMask.h"
#include "app/uikit/ViewEnvironment.h"

#include "app/bookmarks/BookmarkAdditionHost.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace plenix::bookmarks::dock {

namespace {

constexpr double topRadius = geometry::topCornerRadius;

// `run`, done only while the dock lives: the session, the observed properties, the tiles and
// the drag may call back after it went, and get an empty result then.
template <typename Run>
auto whileAlive(const std::shared_ptr<bool>& alive, Run run)
{
    // Only a weak reference is captured, so a callback kept by a model or a tile does not keep the
    // flag itself alive.
    return [alive = std::weak_ptr<bool>(alive), run = std::move(run)](auto&&... arguments) {
        using Result = decltype(run(std::forward<decltype(arguments)>(arguments)...));
        if (const auto live = alive.lock(); live && *live)
            return run(std::forward<decltype(arguments)>(arguments)...);
        // The result type has to be void or default constructible: scrollEdge() then answers false
        // and pickUp() an empty request.
        return Result();
    };
}

} // namespace

// The padded row of tiles inside the scroll view.
class BookmarksDock::Row : public QWidget {
public:
    explicit Row(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }
};

BookmarksDock::BookmarksDock(BookmarksDockModels& models, QWidget* parent)
    : QWidget(parent)
    , m_models(models)
{
    setObjectName(QStringLiteral("bookmarks.dock"));
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("bookmarks.scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The bar is hidden but still holds the scroll offset; the wheel, the edge scrolling and
    // reveal() all work by setting its value.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps the size that updateGeometry() gives it. A resizable widget would be stretched
    // to the viewport instead.
    m_scroll->setWidgetResizable(false);
    m_scroll->setAttribute(Qt::WA_TranslucentBackground);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("background: transparent"));
    m_row = new Row(nullptr);
    m_scroll->setWidget(m_row);
    m_mask = new uikit::ChromeScrollMask(Qt::Horizontal, m_scroll);
    m_scroll->setGraphicsEffect(m_mask);
    // However the row came to scroll, the mask edges and the content offset used for drops follow
    // from here.
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateEdges(); });
    m_scroll->viewport()->installEventFilter(this);
    m_announcer = new commandbar::Announcer(this);
    if (m_models.dragSpace().session)
        m_dropTarget = new BookmarkDropTarget(m_scroll->viewport(), m_models.dragSpace());
    // Kept apart from m_observations, which refresh() clears, so this subscription lasts as long
    // as the dock.
    m_history = m_models.session().historyChange.subscribe(whileAlive(m_alive, [this] { historyChanged(); }));
    // The dock starts hidden, and refresh() shows it if there is something to show.
    hide();
    refresh();
}

BookmarksDock::~BookmarksDock()
{
    *m_alive = false;
}

QString BookmarksDock::accessibleLabel() const
{
    // Reads "Bookmarks, 1 bookmark" for one entry and "Bookmarks, 3 bookmarks" for three; zero
    // takes the plural too.
    const auto count = m_models.session().entries().size();
    return QStringLiteral("Bookmarks, %1 %2")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("bookmark") : QStringLiteral("bookmarks"));
}

// While rebuildTiles() runs, m_tiles shrinks as tiles are claimed, so this finds just those not
// yet matched to a bookmark.
BookmarkDockEntry* BookmarksDock::tile(const BookmarkFixture::ID& id) const
{
    const auto found =
        std::ranges::find_if(m_tiles, [&](BookmarkDockEntry* tile) { return tile->inputs().bookmark.id == id; });
    return found == m_tiles.end() ? nullptr : *found;
}

void BookmarksDock::scheduleRefresh()
{
    // Several changes in one turn of the event loop lead to a single refresh.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
        // Cleared before the refresh, so that a change made during it can queue another one.
        m_refreshQueued = false;
        refresh();
        },
        Qt::QueuedConnection);
}

// The shared condition for moving and removing by command. It is read once to enable an action and
// again when that action runs.
bool BookmarksDock::gate() const
{
    return m_models.canActivate() && m_models.canEdit() && !m_models.dragActive();
}

// The pointer leads into the drag session, so it must not be kept over a call that may change the
// drag; updateDrop() takes a copy for that reason.
const BookmarkDragRequest* BookmarksDock::dragRequest() const
{
    const BookmarkDragSession* drag = m_models.dragSession();
    return drag && drag->request() ? &*drag->request() : nullptr;
}

std::vector<library::FrameNavigationFixture> BookmarksDock::selectedTabs() const
{
    const auto plenix = m_models.selectedPlenix();
    return plenix ? m_models.tabs(*plenix) : std::vector<library::FrameNavigationFixture> {};
}

// True when the dragged item would become a new tile: a tab, with room below the limit, whose
// address is not bookmarked yet. A dragged bookmark gives false because it only changes its place.
// A tab without an address cannot be a duplicate.
bool BookmarksDock::allowsInsertion() const
{
    const BookmarkDragRequest* request = dragRequest();
    const library::FrameNavigationFixture* tab = request ? request->origin.tab() : nullptr;
    if (!tab)
        return false;
    const auto& entries = m_models.session().entries();
    if (std::ssize(entries) >= m_models.session().limit())
        return false;
    if (tab->webpageURL && std::ranges::find(entries, *tab->webpageURL, &BookmarkFixture::savedURL) != entries.end())
        return false;
    return true;
}

// Says whether a release here would be taken, which is wider than allowsInsertion(). A tab that is
// already bookmarked is accepted even in a full dock, while a new tab is refused there.
bool BookmarksDock::acceptsDrop() const
{
    const BookmarkDragRequest* request = dragRequest();
    const auto plenix = m_models.selectedPlenix();
    if (!request || !plenix)
        return false;
    const BookmarkDragSession& drag = *m_models.dragSession();
    const auto& entries = m_models.session().entries();
    if (const auto* tab = request->origin.tab()) {
        if (!drag.matches(*request, *plenix, selectedTabs(), m_models.canActivate()))
            return false;
        if (allowsInsertion())
            return true;
        // Already in the dock: accepted, and its drop says so.
        return tab->webpageURL
            && std::ranges::find(entries, *tab->webpageURL, &BookmarkFixture::savedURL) != entries.end();
    }
    return drag.matches(*request, *plenix, entries, m_models.canActivate());
}

std::optional<std::ptrdiff_t> BookmarksDock::gapIndex() const
{
    // Past this test there is a drag request, and therefore a drag session to dereference below.
    if (!allowsInsertion())
        return std::nullopt;
    const BookmarkDragSession& drag = *m_models.dragSession();
    // The gap closes the moment an accepted tab settles: the new tile takes its place.
    if (drag.phase() == BookmarkDragSession::Phase::settling)
        return std::nullopt;
    // Until the drag proposes a slot, the gap stands after the last bookmark.
    return drag.insertion().value_or(std::ssize(m_models.session().entries()));
}

// Turns a pointer position into the slot a drop would take. Suppose a pitch of 50 and tiles of 40,
// with slot 1 current, which spans 50 to 100. At x = 175 the result is floor((175 - 20) / 50) = 3.
// At x = 105 the floor gives 1, but having left the slot counts as at least one step, so the
// result is 2.
std::ptrdiff_t BookmarksDock::insertion(QPointF point) const
{
    using geometry::pitch;
    // Measured from the left side of the first tile, with the scroll offset taken out.
    const double x = point.x() - m_geometry.contentStart - geometry::paddingLeading;
    const BookmarkDragRequest* request = dragRequest();
    const auto count = std::ssize(m_models.session().entries());
    // A carried bookmark is itself one of the entries. Among five, it can stand at 0 to 4, while a
    // new tab can go in at 0 to 5.
    const std::ptrdiff_t upper = count - (request && request->origin.bookmark() ? 1 : 0);
    std::ptrdiff_t current = count;
    // The reference slot is the latest proposal, then the place where the bookmark was picked up,
    // and otherwise the end of the row.
    if (const BookmarkDragSession* drag = m_models.dragSession(); drag && drag->insertion())
        current = *drag->insertion();
    else if (request && request->originalIndex)
        current = *request->originalIndex;
    // Inside the current slot the answer does not change, so small movements of the pointer do not
    // make the tiles jump back and forth.
    const double low = pitch * double(current);
    const double high = low + pitch;
    const double midpoint = geometry::tileSide / 2;
    // The count of other tiles whose midpoint lies at or left of the pointer; at least one step
    // once the pointer has left the current slot.
    if (x > high) {
        const auto candidate = std::ptrdiff_t(std::floor((x - midpoint) / pitch));
        return std::min(std::max(candidate, current + 1), upper);
    }
    if (x < low) {
        // The same count for a pointer that moved left. With a pitch of 50, tiles of 40 and slot 3
        // current, x = 65 gives floor((65 + 50 - 20) / 50) = 1; a pointer far to the left is held
        // at 0.
        const auto candidate = std::ptrdiff_t(std::floor((x + pitch - midpoint) / pitch));
        return std::max<std::ptrdiff_t>(0, std::min(candidate, current - 1));
    }
    return current;
}

// Passes the pointer on to the drag as a proposed slot. Without a point the proposal returns to
// the request's original index. `accepts` and `inserts` are the values from the time the drop
// target was configured.
void BookmarksDock::updateDrop(std::optional<QPointF> point, bool accepts, bool inserts)
{
    const BookmarkDragRequest* found = dragRequest();
    if (!found)
        return;
    const BookmarkDragRequest request = *found;
    BookmarkDragSession& drag = *m_models.dragSession();
    if (!point) {
        drag.propose(request.originalIndex);
        return;
    }
    const auto* tab = request.origin.tab();
    if (accepts) {
        // A bookmark gets a slot wherever it is accepted. A tab gets one when it would be
        // inserted; an already bookmarked tab is accepted without a slot, so no gap opens for it.
        drag.propose(inserts || !tab ? std::optional(insertion(*point)) : std::nullopt);
        return;
    }
    drag.propose(std::nullopt);
    const int limit = m_models.session().limit();
    // claimRejection() stands last, so a refusal for some other reason than a full dock does not
    // use up the claim.
    if (tab && std::ssize(m_models.session().entries()) >= limit && drag.claimRejection())
        if (BookmarkAdditionPresentation* feedback = m_models.feedback())
            feedback->presentAddition(BookmarkAddition {BookmarkAddition::Full {limit}}, {request.plenix, tab->id},
                BookmarkAdditionPresentation::Transfer::direct);
}

// Carries out a drop, after matching the request against the current plenix and its tabs or
// bookmarks, since these may have changed after the target was configured. A bookmark is moved, a
// tab is added, and the outcome of an addition goes to the feedback.
void BookmarksDock::commitDrop(const BookmarkDragRequest& request, QPointF point)
{
    const auto plenix = m_models.selectedPlenix();
    BookmarkDragSession* drag = m_models.dragSession();
    if (!plenix || !drag)
        return;
    // Worked out before anything is edited or settled, because it depends on the drag's current
    // proposal and on the number of entries.
    const std::ptrdiff_t index = insertion(point);
    if (const auto* bookmark = request.origin.bookmark()) {
        if (!drag->matches(request, *plenix, m_models.session().entries(), m_models.canActivate()))
            return;
        // A refused move (edits suspended) still settles: the tile flies to its own place.
        (void)m_models.session().move(bookmark->id, index);
        drag->settle();
        m_models.handFocusBack(bookmark->id);
        scheduleRefresh();
        return;
    }
    const auto* tab = request.origin.tab();
    if (!tab || !drag->matches(request, *plenix, selectedTabs(), m_models.canActivate()))
        return;
    const BookmarkAdditionPresentation::Source source {request.plenix, tab->id};
    // Artwork that came with the request is preferred; the models are asked when it has none.
    auto artwork = request.tabArtwork ? request.tabArtwork : m_models.bookmarkArtwork(*tab);
    BookmarkAddition result = m_models.session().add(*tab, library::Uuid::random(), index, std::move(artwork));
    // Read now, because the result is moved into the feedback further down.
    const bool added = std::holds_alternative<BookmarkAddition::Added>(result.value);
    // The drag settles first, so that the overlay lands the addition it then finds.
    if (added)
        drag->settle();
    if (BookmarkAdditionPresentation* feedback = m_models.feedback())
        feedback->presentAddition(std::move(result), source,
            added ? BookmarkAdditionPresentation::Transfer::drag : BookmarkAdditionPresentation::Transfer::direct);
    scheduleRefresh();
}

void BookmarksDock::commitRemoval(const BookmarkDragRequest& request)
{
    const auto plenix = m_models.selectedPlenix();
    BookmarkDragSession* drag = m_models.dragSession();
    const auto* bookmark = request.origin.bookmark();
    if (!plenix || !drag || !bookmark)
        return;
    // gate() would not do here: it refuses while a drag is active, and this removal is the end of
    // one.
    const bool enabled = m_models.canActivate() && m_models.canEdit();
    // The removal phase begins only if the request still matches, and the bookmark is removed only
    // if that phase could begin.
    if (drag->matches(request, *plenix, m_models.session().entries(), enabled) && drag->beginRemoval())
        removeBookmark(bookmark->id);
}

// Builds the command for one direction. It is disabled when the gate is closed or when there is no
// place to move to in that direction.
window::FrameNavigationAction BookmarksDock::moveAction(const BookmarkFixture::ID& id, BookmarkMoveDirection direction)
{
    const bool enabled = gate() && BookmarkOrdering::destination(direction, id, m_models.session().entries());
    return {enabled, whileAlive(m_alive, [this, id, direction] {
                // Checked again: the action may run long after it was built.
                if (!gate())
                    return;
                // Looked up again from the present order, because entries may have been added,
                // removed or moved after the action was built.
                const auto to = BookmarkOrdering::destination(direction, id, m_models.session().entries());
                if (!to)
                    return;
                const bool moved = m_models.session().move(id, *to);
                // A move changes the order of the IDs, so the next reveal() makes a new pass, and
                // this makes the moved tile its target. The message counts from one: index 2 of
                // five is told as "position 3 of 5".
                m_focused = id;
                // An edit the session refused (edits suspended while quitting) is not told.
                if (moved)
                    m_announcer->announce(QStringLiteral("Moved bookmark to position %1 of %2")
                                              .arg(*to + 1)
                                              .arg(m_models.session().entries().size()));
                scheduleRefresh();
            })};
}

BookmarkActions BookmarksDock::bookmarkActions(const BookmarkFixture::ID& id)
{
    BookmarkActions actions;
    actions.earlier = moveAction(id, BookmarkMoveDirection::earlier);
    actions.later = moveAction(id, BookmarkMoveDirection::later);
    const auto& entries = m_models.session().entries();
    const bool present = std::ranges::find(entries, id, &BookmarkFixture::id) != entries.end();
    // Needs the bookmark to exist as well as an open gate. removeBookmark() looks the ID up again,
    // so one that has gone by then is ignored.
    actions.remove = {gate() && present, whileAlive(m_alive, [this, id] {
                          if (gate())
                              removeBookmark(id);
                      })};
    return actions;
}

// Removes a bookmark and hands the focus to a neighbour. m_requestedFocus reaches the tiles with
// the next rebuild, where the matching tile takes the keyboard.
void BookmarksDock::removeBookmark(const BookmarkFixture::ID& id)
{
    const auto& entries = m_models.session().entries();
    const auto found = std::ranges::find(entries, id, &BookmarkFixture::id);
    if (found == entries.end())
        return;
    m_models.cancelPreview();
    // The index and the copy are taken before the removal, after which `found` and the entry it
    // points to can no longer be used.
    const auto at = static_cast<std::size_t>(found - entries.begin());
    const BookmarkFixture kept = *found;
    ++m_removalRevision;
    const bool removed = m_models.session().remove(id, m_models.undoManager()).has_value();
    // The old index is applied to the list as it stands now. Removing B from A, B, C asks about
    // position 1 in A, C.
    const auto next = BookmarkOrdering::neighbourAfterRemoval(m_models.session().entries(), at);
    m_requestedFocus = next;
    m_focused = next;
    if (removed)
        m_announcer->announce(QStringLiteral("Removed bookmark ") + QString::fromStdString(kept.title));
    scheduleRefresh();
}

void BookmarksDock::activate(const BookmarkFixture& bookmark, const library::PlenixIdentity& plenix)
{
    // `plenix` is the one the tile was built for. If another has been selected since, the click
    // does nothing, so a bookmark does not open in the wrong place.
    if (!m_models.canActivate() || !m_models.canEdit() || m_models.selectedPlenix() != plenix || m_models.dragActive())
        return;
    m_models.cancelPreview();
    m_models.openOnOverview(bookmark, plenix, m_models.reduceMotion());
}

void BookmarksDock::historyChanged()
{
    const auto& change = m_models.session().historyChange.peek();
    if (!change)
        return;
    // An undo or redo changed the dock under the drag: it ends.
    if (BookmarkDragSession* drag = m_models.dragSession())
        drag->cancel(std::nullopt);
    QString text;
    std::optional<BookmarkFixture::ID> focus;
    // A removed bookmark cannot take the focus, so the change names the one that should; a
    // restored bookmark takes it itself.
    if (change->kind == BookmarksDockSession::HistoryChange::Kind::removed) {
        text = QStringLiteral("Removed bookmark ");
        focus = change->focus;
    } else {
        text = QStringLiteral("Restored bookmark ");
        focus = change->bookmark.id;
    }
    m_requestedFocus = focus;
    m_announcer->announce(text + QString::fromStdString(change->bookmark.title));
    m_focused = m_requestedFocus;
    scheduleRefresh();
}

void BookmarksDock::setWindowWidth(double width)
{
    // Equal widths end here, which also stops a loop if the receiver of placed() answers by
    // setting the same width again.
    if (width == m_windowWidth)
        return;
    m_windowWidth = width;
    refresh();
}

// Brings the whole dock in line with the models. The order matters: tiles and gap come first
// because the row's size counts them, then the geometry, then the drop target, and last the
// reveal, which needs the new scroll range.
void BookmarksDock::refresh()
{
    m_observations.clear();
    library::ObservationScope scope;
    const std::vector<BookmarkFixture> entries = m_models.session().observedEntries().get();
    const auto plenix = m_models.selectedPlenix();
    const auto theme = m_models.theme();
    const bool focusMode = m_models.focusMode();
    const double extent = focusMode || m_models.isPrivate() ? compactUtilityExtent : utilityExtent;
    // Observed, so that a drag's gap and carried tile move the row.
    const auto gap = gapIndex();
    // An open gap counts as one more tile, so four bookmarks with a gap get the width for five.
    const double width =
        dock::dockWidth(static_cast<std::int64_t>(entries.size() + (gap ? 1 : 0)), m_windowWidth, extent);
    std::set<std::string> open;
    if (plenix)
        for (const auto& tab : m_models.tabs(*plenix))
            if (tab.webpageURL)
                open.insert(*tab.webpageURL);
    // The last bookmark gone from a private window: the keyboard goes back to the plenix.
    const bool empty = entries.empty();
    // m_wasEmpty has no value on the first evaluation, so a dock that starts empty does not move
    // the keyboard; the change from some bookmarks to none does.
    if (m_wasEmpty && !*m_wasEmpty && empty && m_models.isPrivate())
        m_models.focusPlenixView();
    m_wasEmpty = empty;

    // Stored before the tiles are rebuilt, which look up here whether their page is open.
    m_openURLs = std::move(open);
    // Focus mode shows the window without the dock: its bottom edge bar is not built.
    const bool shown = !empty && theme && plenix && !focusMode && width > 0;
    // Compared before the two members are overwritten on the next lines.
    const bool widthChanged = width != m_width || shown != m_shown;
    m_width = shown ? width : 0;
    m_shown = shown;
    setEnabled(m_models.canActivate());
    setAccessibleName(accessibleLabel());
    uikit::setChromeReduceMotion(this, m_models.reduceMotion());
    m_gapSlot = shown ? gap : std::nullopt;
    // A dock that is not shown keeps no tiles: the empty list lets all of them go.
    if (shown)
        rebuildTiles(entries, *plenix);
    else
        rebuildTiles({}, library::PlenixIdentity {});
    setVisible(shown);
    updateGeometry();
    // Needed even if updateGeometry() has just done it, because it does so only when the scroll
    // edges changed, and a drag may have altered what is accepted.
    configureDropTarget();
    update();
    // Everything read above, the window's rules included, calls for the next evaluation.
    for (const auto* property : scope.accessed())
        m_observations.push_back(property->subscribe(whileAlive(m_alive, [this] { scheduleRefresh(); })));
    // The host reports the tiles too: a gap turning into a tile keeps the width.
    const bool countChanged = m_tiles.size() != m_placedTiles;
    m_placedTiles = m_tiles.size();
    if (widthChanged || countChanged)
        emit placed(QRect(0, 0, int(m_width), shown ? int(geometry::viewportHeight) : 0));
    // The scroll bar limits values to its range, so the row needs its new size before a tile can
    // be centred.
    if (shown)
        reveal();
}

// Matches tiles to bookmarks by ID. A tile that stays is given new inputs instead of being
// replaced, so its keyboard focus and running animations survive a reorder.
void BookmarksDock::rebuildTiles(const std::vector<BookmarkFixture>& stored, const library::PlenixIdentity& plenix)
{
    // A carried bookmark stands at the slot the drag proposes.
    std::optional<BookmarkFixture::ID> carried;
    // A copy, so that the order shown during a drag can differ while the stored order stays as it
    // is until the drop.
    std::vector<BookmarkFixture> entries = stored;
    if (const BookmarkDragRequest* request = dragRequest(); request && request->plenix == plenix)
        if (const auto* bookmark = request->origin.bookmark()) {
            carried = bookmark->id;
            if (const auto at = m_models.dragSession()->insertion())
                entries = BookmarkOrdering::moving(stored, bookmark->id, *at);
        }
    std::vector<BookmarkDockEntry*> kept;
    for (const auto& bookmark : entries) {
        BookmarkDockEntryInputs inputs;
        inputs.bookmark = bookmark;
        inputs.isOpen = m_openURLs.contains(bookmark.savedURL);
        inputs.isDragging = carried == bookmark.id;
        // A flying bookmark shows in its tile only once it landed, and then plays its arrival.
        if (const BookmarkAdditionPresentation* feedback = m_models.feedback()) {
            inputs.isArriving = feedback->isArriving(bookmark.id);
            // While a drag still has a request the arrival is withheld; a later refresh passes it
            // on.
            if (const auto landed = feedback->arrival(bookmark.id); landed && !dragRequest())
                inputs.arrival = QUuid::fromString(QString::fromStdString(landed->text()));
        }
        inputs.actions = bookmarkActions(bookmark.id);
        inputs.reduceMotion = m_models.reduceMotion();
        // All tiles get the same request, and the one with that ID acts on it.
        inputs.requestedFocus = m_requestedFocus;
        inputs.theme = m_models.theme();
        const BookmarkFixture::ID id = bookmark.id;
        inputs.focusChanged = whileAlive(m_alive, [this, id](bool focused) {
            if (focused) {
                m_focused = id;
                reveal();
            } else if (m_focused == id) {
                // When focus goes from one tile to another, the new tile may report first. The
                // late report of the old one must not clear what the new one has set.
                m_focused.reset();
            }
        });
        inputs.activate = whileAlive(m_alive, [this, bookmark, plenix] { activate(bookmark, plenix); });
        BookmarkDockEntry* existing = tile(id);
        if (existing) {
            existing->setInputs(std::move(inputs));
            // Taken out of the old list, so that what is left after the loop are the tiles whose
            // bookmark is gone.
            std::erase(m_tiles, existing);
        } else {
            existing = new BookmarkDockEntry(std::move(inputs), m_models, m_row);
            m_models.tileMade(*existing);
            if (const BookmarkDragSpace space = m_models.dragSpace(); space.view && space.session) {
                // The source keeps just the ID, and pickUp() reads the bookmark when a drag
                // starts, so a title or address changed since then is current.
                new BookmarkDragSource(existing->tile(), space, whileAlive(m_alive, [this, id] { return pickUp(id); }),
                    [entry = existing]() -> std::optional<uikit::ChromeContentArtworkSource> {
                        return entry->artwork()->source();
                    });
                // The tile reports its rectangle while it is the destination of a flight or a drag.
                if (space.host)
                    new BookmarkAdditionAnchor(existing->tile(), space.host, {}, id);
            }
        }
        kept.push_back(existing);
    }
    // Gone at once, though deleted later: a removed tile takes no more clicks.
    for (BookmarkDockEntry* gone : m_tiles) {
        gone->hide();
        gone->deleteLater();
    }
    m_tiles = std::move(kept);
    const auto slotX = [](std::size_t slot) { return int(geometry::paddingLeading + geometry::pitch * double(slot)); };
    for (std::size_t index = 0; index < m_tiles.size(); ++index) {
        // Tiles from the gap onwards move one slot to the right. With a gap at 1, tiles A, B, C
        // stand in slots 0, 2 and 3.
        const bool pastGap = m_gapSlot && std::ptrdiff_t(index) >= *m_gapSlot;
        m_tiles[index]->move(slotX(index + (pastGap ? 1 : 0)), int(geometry::paddingTop));
        m_tiles[index]->show();
    }
    if (m_gapSlot) {
        // Made when first needed, then hidden and shown again for later drags.
        if (!m_gap) {
            m_gap = new QWidget(m_row);
            m_gap->setObjectName(QString::fromLatin1(dropGapIdentifier));
            m_gap->setAccessibleName(QStringLiteral("Drop to bookmark"));
            m_gap->resize(int(geometry::tileSide), int(geometry::tileSide));
        }
        // The gap may stand after the last tile but no further: with three tiles, slot 7 becomes
        // 3.
        m_gap->move(slotX(std::size_t(std::clamp<std::ptrdiff_t>(*m_gapSlot, 0, std::ssize(m_tiles)))),
            int(geometry::paddingTop));
        m_gap->show();
    } else if (m_gap) {
        m_gap->hide();
    }
}

// Describes a drag that starts at this tile, or gives nothing when no plenix is selected,
// activation is not allowed, the dock is not shown or the bookmark is gone.
std::optional<BookmarkDragRequest> BookmarksDock::pickUp(const BookmarkFixture::ID& id) const
{
    const auto plenix = m_models.selectedPlenix();
    if (!plenix || !m_models.canActivate() || !m_shown)
        return std::nullopt;
    const auto& entries = m_models.session().entries();
    const auto found = std::ranges::find(entries, id, &BookmarkFixture::id);
    if (found == entries.end())
        return std::nullopt;
    // The distance from the beginning is the original index, which insertion() and updateDrop()
    // fall back on when there is no proposal.
    BookmarkDragRequest request {platform::Uuid::random(), *plenix, {*found}, {}, found - entries.begin(), nullptr};
    for (const auto& entry : entries)
        request.originalOrder.push_back(entry.id);
    return request;
}

void BookmarksDock::configureDropTarget()
{
    // A target exists only if there was a drag session when the dock was built.
    if (!m_dropTarget)
        return;
    // The flags are this evaluation's; the commits test the drag again when it is released.
    const bool accepts = acceptsDrop();
    const bool inserts = allowsInsertion();
    m_dropTarget->configure({m_models.canActivate() && m_models.dragActive(), accepts, m_edges,
        whileAlive(m_alive, [this](BookmarkScrollEdge edge) { return scrollEdge(edge); }),
        whileAlive(m_alive,
            [this, accepts, inserts](std::optional<QPointF> point) { updateDrop(point, accepts, inserts); }),
        whileAlive(m_alive, [this](const BookmarkDragRequest& request) { commitRemoval(request); }),
        whileAlive(m_alive,
            [this](const BookmarkDragRequest& request, QPointF point) { commitDrop(request, point); })});
}

// Scrolls by a step towards one end and says whether it did. Suppose slots start at 10, 60 and 110
// and are 40 wide. At offset 75, leading picks the slot at 60 and scrolls there. At offset 0 with
// 120 visible, trailing finds the slot that ends at 150 and scrolls to 30, plus the end padding if
// it is the last.
bool BookmarksDock::scrollEdge(BookmarkScrollEdge edge)
{
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    const double offset = bar->value();
    const double visible = m_width;
    const auto count = std::ptrdiff_t(slotCount());
    const auto slotLeft = [](std::ptrdiff_t slot) { return geometry::paddingLeading + geometry::pitch * double(slot); };
    std::optional<double> target;
    if (edge == BookmarkScrollEdge::leading) {
        if (!m_edges.leading)
            return false;
        // The last slot that begins before the visible area lines up with its leading end.
        for (std::ptrdiff_t slot = count - 1; slot >= 0 && !target; --slot)
            if (slotLeft(slot) < offset - geometry::edgeTolerance)
                target = slot == 0 ? 0 : slotLeft(slot);
    } else {
        if (!m_edges.trailing)
            return false;
        for (std::ptrdiff_t slot = 0; slot < count && !target; ++slot) {
            const double right = slotLeft(slot) + geometry::tileSide;
            // The tolerance keeps a slot that already lines up from being chosen again through
            // rounding, which would stop the scrolling there.
            if (right > offset + visible + geometry::edgeTolerance)
                target = right + (slot == count - 1 ? geometry::paddingTrailing : 0) - visible;
        }
    }
    if (!target)
        return false;
    bar->setValue(int(std::lround(std::clamp(*target, 0.0, double(bar->maximum())))));
    // Setting an unchanged value sends no signal, so the edges are brought up to date here in any
    // case.
    updateEdges();
    return true;
}

std::size_t BookmarksDock::slotCount() const
{
    return m_tiles.size() + (m_gapSlot ? 1 : 0);
}

// Sizes the viewport and the row before the edges are worked out, because the edges depend on both
// widths. It counts the tiles and the gap, so rebuildTiles() must have run.
void BookmarksDock::updateGeometry()
{
    m_scroll->setGeometry(0, 0, int(m_width), int(geometry::viewportHeight));
    m_row->resize(int(dock::rowWidth(slotCount())), int(geometry::viewportHeight));
    m_mask->setLength(m_width);
    updateEdges();
}

void BookmarksDock::updateEdges()
{
    const int offset = m_scroll->horizontalScrollBar()->value();
    // Stored before the early return below, because insertion() needs the present offset even when
    // neither edge changed.
    m_geometry.contentStart = -double(offset);
    m_geometry.contentEnd = m_geometry.contentStart + dock::rowWidth(slotCount());
    // A row of 500 in a dock of 300, scrolled by 100, runs from -100 to 400, so there is more to
    // see at both ends.
    const uikit::ChromeScrollEdges edges {m_geometry.contentStart < -geometry::edgeTolerance,
        m_width + geometry::edgeTolerance < m_geometry.contentEnd};
    if (edges == m_edges)
        return;
    m_edges = edges;
    m_mask->setEdges(edges);
    // The drop target holds a copy of the edges and needs the new ones to know where it can
    // scroll.
    configureDropTarget();
}

// Brings a newly added bookmark into view, or else the focused one. Going from A, B to A, B, C
// reveals C, even if A has the focus.
void BookmarksDock::reveal()
{
    std::vector<BookmarkFixture::ID> ids;
    for (const auto& entry : m_models.session().entries())
        ids.push_back(entry.id);
    // A pass runs only when what it reveals by changed: the width, the focus or the bookmarks. A
    // row the user scrolled stays where it is otherwise.
    RevealKey key {m_width, m_focused, ids};
    if (m_lastReveal == key)
        return;
    m_lastReveal = std::move(key);
    std::optional<BookmarkFixture::ID> arrived;
    // The first pass sees no arrivals.
    if (m_previousIDs)
        for (auto id = ids.rbegin(); id != ids.rend(); ++id)
            if (std::ranges::find(*m_previousIDs, *id) == m_previousIDs->end()) {
                arrived = *id;
                break;
            }
    m_previousIDs = ids;
    const auto target = arrived ? arrived : m_focused;
    if (!target)
        return;
    const auto found = std::ranges::find(ids, *target);
    // The focus may still name a bookmark that has been removed; then the row stays where it is.
    if (found == ids.end())
        return;
    // Centred, without animation.
    const double index = double(found - ids.begin());
    // The middle of the tile in row coordinates. With a padding of 10, a pitch of 50 and tiles of
    // 40, index 3 gives 180, and a dock of 200 scrolls to 80. For index 0 the value is negative,
    // and the bar holds it at 0.
    const double centre = geometry::paddingLeading + geometry::pitch * index + geometry::tileSide / 2;
    m_scroll->horizontalScrollBar()->setValue(int(std::lround(centre - m_width / 2)));
}

void BookmarksDock::paintEvent(QPaintEvent*)
{
    const auto theme = m_models.theme();
    if (!theme || !m_shown)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    uikit::ChromeNavigationSurface surface {*theme, {topRadius, topRadius, 0, 0}};
    // The clip has the same corners as the surface, so nothing is painted outside the two rounded
    // ones at the top.
    painter.setClipPath(themes::surface::SurfaceShape {QRectF(rect()), 0, surface.corners}.path());
    surface.paint(painter, QRectF(rect()));
}

bool BookmarksDock::eventFilter(QObject* watched, QEvent* event)
{
    // A mouse wheel turns the row as a touchpad's sideways run does.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        // A touchpad reports pixels. A plain wheel reports eighths of a degree, so one usual notch
        // of 120 moves the row by 15.
        const QPoint delta = wheel->pixelDelta().isNull() ? wheel->angleDelta() / 8 : wheel->pixelDelta();
        // The larger movement counts, which lets a vertical wheel turn this horizontal row; on a
        // tie the sideways one is taken.
        const int along = std::abs(delta.x()) >= std::abs(delta.y()) ? delta.x() : delta.y();
        QScrollBar* bar = m_scroll->horizontalScrollBar();
        bar->setValue(bar->value() - along);
        // Marked as handled, so the scroll area does not scroll for the same event again.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool BookmarksDock::event(QEvent* event)
{
    // Queued with the other changes, so an environment change that comes together with model
    // changes costs one refresh.
    if (event->type() == uikit::EnvironmentChangeEvent::eventType())
        scheduleRefresh();
    return QWidget::event(event);
}

} // namespace plenix::bookmarks::dock
