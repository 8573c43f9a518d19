#include "app/bookmarks/dock/BookmarksDock.h"

#include "app/commandbar/panel/CommandBarHost.h"
#include "app/uikit/ChromeNavigationSurface.h"
#include "app/uikit/ChromeScrollMask.h"
#include "app/uikit/ViewEnvironment.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace plenix::bookmarks::dock {

namespace {

constexpr double topRadius = geometry::topCornerRadius;

// `run`, done only while the dock lives: the session, the observed properties and the tiles may
// call back after it went.
template <typename Run>
auto whileAlive(const std::shared_ptr<bool>& alive, Run run)
{
    return [alive = std::weak_ptr<bool>(alive), run = std::move(run)](auto&&... arguments) {
        if (const auto live = alive.lock(); live && *live)
            run(std::forward<decltype(arguments)>(arguments)...);
    };
}

} // namespace

// The padded row of tiles inside the scroll view.
class BookmarksDock::Row : public QWidget {
public:
    explicit Row(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }
};

BookmarksDock::BookmarksDock(BookmarksDockModels& models, QWidget* parent)
    : QWidget(parent)
    , m_models(models)
{
    setObjectName(QStringLiteral("bookmarks.dock"));
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("bookmarks.scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    m_scroll->setAttribute(Qt::WA_TranslucentBackground);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("background: transparent"));
    m_row = new Row(nullptr);
    m_scroll->setWidget(m_row);
    m_mask = new uikit::ChromeScrollMask(Qt::Horizontal, m_scroll);
    m_scroll->setGraphicsEffect(m_mask);
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateEdges(); });
    m_scroll->viewport()->installEventFilter(this);
    m_announcer = new commandbar::Announcer(this);
    m_history = m_models.session().historyChange.subscribe(whileAlive(m_alive, [this] { historyChanged(); }));
    hide();
    refresh();
}

BookmarksDock::~BookmarksDock() { *m_alive = false; }

QString BookmarksDock::accessibleLabel() const
{
    const auto count = m_models.session().entries().size();
    return QStringLiteral("Bookmarks, %1 %2").arg(count).arg(count == 1 ? QStringLiteral("bookmark") : QStringLiteral("bookmarks"));
}

BookmarkDockEntry* BookmarksDock::tile(const BookmarkFixture::ID& id) const
{
    const auto found = std::ranges::find_if(m_tiles, [&](BookmarkDockEntry* tile) { return tile->inputs().bookmark.id == id; });
    return found == m_tiles.end() ? nullptr : *found;
}

void BookmarksDock::scheduleRefresh()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        m_refreshQueued = false;
        refresh();
    }, Qt::QueuedConnection);
}

bool BookmarksDock::gate() const { return m_models.canActivate() && m_models.canEdit() && !m_models.dragActive(); }

window::FrameNavigationAction BookmarksDock::moveAction(const BookmarkFixture::ID& id, BookmarkMoveDirection direction)
{
    const bool enabled = gate() && BookmarkOrdering::destination(direction, id, m_models.session().entries());
    return {enabled, whileAlive(m_alive, [this, id, direction] {
                // Checked again: the action may run long after it was built.
                if (!gate())
                    return;
                const auto to = BookmarkOrdering::destination(direction, id, m_models.session().entries());
                if (!to)
                    return;
                const bool moved = m_models.session().move(id, *to);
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
    actions.remove = {gate() && present, whileAlive(m_alive, [this, id] {
                          if (gate())
                              removeBookmark(id);
                      })};
    return actions;
}

void BookmarksDock::removeBookmark(const BookmarkFixture::ID& id)
{
    const auto& entries = m_models.session().entries();
    const auto found = std::ranges::find(entries, id, &BookmarkFixture::id);
    if (found == entries.end())
        return;
    const auto at = static_cast<std::size_t>(found - entries.begin());
    const BookmarkFixture kept = *found;
    ++m_removalRevision;
    const bool removed = m_models.session().remove(id, m_models.undoManager()).has_value();
    const auto& left = m_models.session().entries();
    std::optional<BookmarkFixture::ID> next;
    if (!left.empty())
        next = left[std::min(at, left.size() - 1)].id;
    m_requestedFocus = next;
    m_focused = next;
    if (removed)
        m_announcer->announce(QStringLiteral("Removed bookmark ") + QString::fromStdString(kept.title));
    scheduleRefresh();
}

void BookmarksDock::activate(const BookmarkFixture& bookmark, const library::PlenixIdentity& plenix)
{
    if (!m_models.canActivate() || !m_models.canEdit() || m_models.selectedPlenix() != plenix || m_models.dragActive())
        return;
    m_models.openOnOverview(bookmark, plenix, m_models.reduceMotion());
}

void BookmarksDock::historyChanged()
{
    const auto& change = m_models.session().historyChange.peek();
    if (!change)
        return;
    QString text;
    std::optional<BookmarkFixture::ID> focus;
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
    if (width == m_windowWidth)
        return;
    m_windowWidth = width;
    refresh();
}

void BookmarksDock::refresh()
{
    m_observations.clear();
    library::ObservationScope scope;
    const std::vector<BookmarkFixture> entries = m_models.session().observedEntries().get();
    const auto plenix = m_models.selectedPlenix();
    const auto theme = m_models.theme();
    const bool focusMode = m_models.focusMode();
    const double extent = focusMode || m_models.isPrivate() ? compactUtilityExtent : utilityExtent;
    const double width = dock::dockWidth(static_cast<std::int64_t>(entries.size()), m_windowWidth, extent);
    std::set<std::string> open;
    if (plenix)
        for (const auto& tab : m_models.tabs(*plenix))
            if (tab.webpageURL)
                open.insert(*tab.webpageURL);
    // The last bookmark gone from a private window: the keyboard goes back to the plenix.
    const bool empty = entries.empty();
    if (m_wasEmpty && !*m_wasEmpty && empty && m_models.isPrivate())
        m_models.focusPlenixView();
    m_wasEmpty = empty;

    m_openURLs = std::move(open);
    // Focus mode shows the window without the dock: its bottom edge bar is not built.
    const bool shown = !empty && theme && plenix && !focusMode && width > 0;
    const bool widthChanged = width != m_width || shown != m_shown;
    m_width = shown ? width : 0;
    m_shown = shown;
    setEnabled(m_models.canActivate());
    setAccessibleName(accessibleLabel());
    uikit::setChromeReduceMotion(this, m_models.reduceMotion());
    if (shown)
        rebuildTiles(entries, *plenix);
    else
        rebuildTiles({}, library::PlenixIdentity {});
    setVisible(shown);
    updateGeometry();
    update();
    // Everything read above, the window's rules included, calls for the next evaluation.
    for (const auto* property : scope.accessed())
        m_observations.push_back(property->subscribe(whileAlive(m_alive, [this] { scheduleRefresh(); })));
    if (widthChanged)
        emit placed(QRect(0, 0, int(m_width), shown ? int(geometry::viewportHeight) : 0));
    if (shown)
        reveal();
}

void BookmarksDock::rebuildTiles(const std::vector<BookmarkFixture>& entries, const library::PlenixIdentity& plenix)
{
    std::vector<BookmarkDockEntry*> kept;
    for (const auto& bookmark : entries) {
        BookmarkDockEntryInputs inputs;
        inputs.bookmark = bookmark;
        inputs.isOpen = m_openURLs.contains(bookmark.savedURL);
        inputs.actions = bookmarkActions(bookmark.id);
        inputs.reduceMotion = m_models.reduceMotion();
        inputs.requestedFocus = m_requestedFocus;
        inputs.theme = m_models.theme();
        const BookmarkFixture::ID id = bookmark.id;
        inputs.focusChanged = whileAlive(m_alive, [this, id](bool focused) {
            if (focused) {
                m_focused = id;
                reveal();
            } else if (m_focused == id) {
                m_focused.reset();
            }
        });
        inputs.activate = whileAlive(m_alive, [this, bookmark, plenix] { activate(bookmark, plenix); });
        BookmarkDockEntry* existing = tile(id);
        if (existing) {
            existing->setInputs(std::move(inputs));
            std::erase(m_tiles, existing);
        } else {
            existing = new BookmarkDockEntry(std::move(inputs), m_models, m_row);
        }
        kept.push_back(existing);
    }
    // Gone at once, though deleted later: a removed tile takes no more clicks.
    for (BookmarkDockEntry* gone : m_tiles) {
        gone->hide();
        gone->deleteLater();
    }
    m_tiles = std::move(kept);
    for (std::size_t index = 0; index < m_tiles.size(); ++index) {
        m_tiles[index]->move(int(geometry::paddingLeading + geometry::pitch * double(index)), int(geometry::paddingTop));
        m_tiles[index]->show();
    }
}

void BookmarksDock::updateGeometry()
{
    m_scroll->setGeometry(0, 0, int(m_width), int(geometry::viewportHeight));
    m_row->resize(int(dock::rowWidth(m_tiles.size())), int(geometry::viewportHeight));
    m_mask->setLength(m_width);
    updateEdges();
}

void BookmarksDock::updateEdges()
{
    const int offset = m_scroll->horizontalScrollBar()->value();
    m_geometry.contentStart = -double(offset);
    m_geometry.contentEnd = m_geometry.contentStart + dock::rowWidth(m_tiles.size());
    const uikit::ChromeScrollEdges edges {m_geometry.contentStart < -geometry::edgeTolerance,
        m_width + geometry::edgeTolerance < m_geometry.contentEnd};
    if (edges == m_edges)
        return;
    m_edges = edges;
    m_mask->setEdges(edges);
}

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
    if (found == ids.end())
        return;
    // Centred, without animation.
    const double index = double(found - ids.begin());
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
    painter.setClipPath(themes::surface::SurfaceShape {QRectF(rect()), 0, surface.corners}.path());
    surface.paint(painter, QRectF(rect()));
}

bool BookmarksDock::eventFilter(QObject* watched, QEvent* event)
{
    // A mouse wheel turns the row as a touchpad's sideways run does.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->pixelDelta().isNull() ? wheel->angleDelta() / 8 : wheel->pixelDelta();
        const int along = std::abs(delta.x()) >= std::abs(delta.y()) ? delta.x() : delta.y();
        QScrollBar* bar = m_scroll->horizontalScrollBar();
        bar->setValue(bar->value() - along);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool BookmarksDock::event(QEvent* event)
{
    if (event->type() == uikit::EnvironmentChangeEvent::eventType())
        scheduleRefresh();
    return QWidget::event(event);
}

} // namespace plenix::bookmarks::dock
