/*
 * Shows the rail's rows in a scroll area without scroll bars and keeps them matched to the list's
 * inputs. setInputs matches rows to entries by ID, then sets the geometry, then measures, and
 * reveals last because they need the new slots and scroll range. Scrolling runs measure again,
 * which records the first visible row and tells the mask which edges hide content. Up and Down
 * pressed on a row come back to the list, which focuses the neighbouring entry. Row callbacks
 * reach the list through m_alive, which the destructor sets to null, and disappear hands the
 * scroll anchor to the owner.
 */
#include "app/frames/rail/FrameNavigationList.h"

#include "app/frames/rail/FrameNavigationMotion.h"
#include "app/uikit/ChromeMotion.h"
#include "platform/Log.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace plenix::frames::rail {

namespace list_geometry {

// The last row has no one-point gap after it, hence the − 1: three entries take 3 × pitch − 1 plus
// both insets. An empty list has no height at all, not even the insets.
double contentHeight(std::size_t count)
{
    return count == 0 ? 0 : pitch * double(count) - 1 + topInset + bottomInset;
}

double slotTop(std::size_t index)
{
    return topInset + pitch * double(index);
}

// top is the content's upper edge relative to the viewport, so it is negative once scrolled.
// Scrolled by topInset + 2.5 × pitch, the quotient is 2.5 and the cast cuts it to index 2.
std::optional<std::size_t> firstVisibleIndex(double top, std::size_t count)
{
    // Rejects an empty list, where count − 1 would wrap around, and a top that is not finite,
    // which cannot be converted to an index.
    if (count == 0 || !std::isfinite(top))
        return std::nullopt;
    // Clamped while still a double: a scroll position inside the top inset gives 0 and one past
    // the end gives the last row.
    const double index = std::min(std::max(-topInset - top, 0.0) / pitch, double(count - 1));
    return std::size_t(index);
}

// Half a point of tolerance keeps rounding from showing an edge. With a height of 100, content
// from −10 to 100.3 counts as hidden above but not below.
uikit::ChromeScrollEdges edges(double top, double bottom, double height)
{
    return {top < -0.5, height + 0.5 < bottom};
}

} // namespace list_geometry

QString captureControlIdentifier(const ID& tab)
{
    return QLatin1String(captureIdentifierPrefix) + QString::fromStdString(tab.rawValue);
}

// Without a yield function given, queuedYield is used. The first layout follows the same order as
// setInputs: rows, geometry, measurement, then reveals.
FrameNavigationList::FrameNavigationList(FrameNavigationListInputs inputs, TabRowModels& models,
    CaptureControlFactory captureControls, MainYield yield, QWidget* parent)
    : QScrollArea(parent)
    , m_inputs(std::move(inputs))
    , m_models(models)
    , m_captureControls(std::move(captureControls))
    , m_yield(yield ? yield : queuedYield())
    , m_reveal(m_yield, [this](const ID& id) { revealRow(id); })
    , m_alive(std::make_shared<FrameNavigationList*>(this))
{
    setObjectName(QStringLiteral("frame.navigation.scroll"));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content's size is set by applyGeometry; a resizable widget would be stretched to the
    // viewport instead.
    setWidgetResizable(false);
    // The rows take the focus, not the scroll area around them.
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    setWidget(m_content);
    // The scroll area paints its content's background; the rail's surface shows through.
    m_content->setAutoFillBackground(false);
    // The list is its visible area: no frame, no scroll bars.
    m_mask = new uikit::ChromeScrollMask(Qt::Vertical, this);
    setGraphicsEffect(m_mask);
    // False places the first rows directly, with no animation.
    rebuildRows(false);
    applyGeometry();
    measure();
    runReveal();
    m_reveal.update(m_inputs.selection.id());
}

FrameNavigationList::~FrameNavigationList()
{
    // Saves the anchor while the rows and the scroll position are still there; it does nothing if
    // the owner has already called it.
    disappear();
    *m_alive = nullptr;
    // Rows that go with the whole list do not hand focus on.
    for (auto& [id, slot] : m_slots) {
        // The rows are child widgets and are destroyed after this body has run, so they must stop
        // sending events to a list that is already half gone.
        slot.row->removeEventFilter(this);
        auto inputs = slot.row->inputs();
        // A row's destructor would otherwise call this if the row held focus. It is cleared
        // through setInputs because the row keeps its own copy.
        inputs.focusAfterRemoval = nullptr;
        slot.row->setInputs(std::move(inputs));
    }
}

void FrameNavigationList::setInputs(FrameNavigationListInputs inputs)
{
    // Both comparisons have to come before the move that replaces the old inputs.
    const bool viewportChanged = inputs.height != m_inputs.height || inputs.isVisible != m_inputs.isVisible;
    const bool countChanged = inputs.entries.size() != m_inputs.entries.size();
    m_inputs = std::move(inputs);
    rebuildRows(countChanged);
    applyGeometry();
    measure();
    // A change of entries or selection alone does not bring back the opening or resize scroll.
    if (viewportChanged)
        runReveal();
    m_reveal.update(m_inputs.selection.id());
}

// Hands over the anchor once, however often it is called, as the destructor calls it too.
void FrameNavigationList::disappear()
{
    if (m_disappeared)
        return;
    m_disappeared = true;
    std::optional<ID> anchor;
    // With a resize reveal still waiting, the measured row belongs to the old scroll position, so
    // the selection is saved. Otherwise the first visible row wins, then the anchor the list was
    // opened with, then the selection.
    if (m_needsResizeReveal)
        anchor = m_inputs.selection.id();
    else if (m_location.firstVisible)
        anchor = m_location.firstVisible;
    else if (m_inputs.initialAnchor)
        anchor = m_inputs.initialAnchor;
    else
        anchor = m_inputs.selection.id();
    if (m_inputs.saveAnchor)
        m_inputs.saveAnchor(anchor, m_inputs.height);
}

int FrameNavigationList::scrollOffset() const
{
    return verticalScrollBar()->value();
}

void FrameNavigationList::scrollToOffset(int offset)
{
    verticalScrollBar()->setValue(offset);
    // Setting the value the bar already has causes no scroll, so the measurement is made here as
    // well.
    measure();
}

// Follows the entries and not m_slots, so the result is in display order.
std::vector<FrameNavigationEntry*> FrameNavigationList::rows() const
{
    std::vector<FrameNavigationEntry*> shown;
    for (const auto& entry : m_inputs.entries)
        if (const auto found = m_slots.find(entry.id); found != m_slots.end())
            shown.push_back(found->second.row);
    return shown;
}

FrameNavigationEntry* FrameNavigationList::row(const ID& id) const
{
    const auto found = m_slots.find(id);
    return found == m_slots.end() ? nullptr : found->second.row;
}

QWidget* FrameNavigationList::captureControl(const ID& id) const
{
    const auto found = m_slots.find(id);
    return found == m_slots.end() ? nullptr : found->second.capture;
}

// Where the row is going, which differs from its position while it is still moving. An unlisted ID
// gives a null point.
QPoint FrameNavigationList::rowTarget(const ID& id) const
{
    const auto found = m_slots.find(id);
    return found == m_slots.end() ? QPoint() : found->second.target;
}

std::optional<std::size_t> FrameNavigationList::indexOf(const ID& id) const
{
    for (std::size_t index = 0; index < m_inputs.entries.size(); ++index)
        if (m_inputs.entries[index].id == id)
            return index;
    return std::nullopt;
}

// The first slot takes in the top inset and the last the bottom one, so revealing either end
// scrolls all the way. A single entry spans 0 to topInset + slotHeight + bottomInset.
std::pair<int, int> FrameNavigationList::paddedSlot(std::size_t index) const
{
    using namespace list_geometry;
    const bool last = index + 1 == m_inputs.entries.size();
    const double top = index == 0 ? 0 : slotTop(index);
    const double bottom = slotTop(index) + slotHeight + (last ? bottomInset : 0);
    return {int(std::lround(top)), int(std::lround(bottom))};
}

FrameNavigationEntryInputs FrameNavigationList::rowInputs(const FrameNavigationFixture& entry)
{
    FrameNavigationEntryInputs made;
    made.entry = entry;
    made.plenix = m_inputs.plenix;
    made.selection = m_inputs.selection;
    made.isPreview = m_inputs.isPreview;
    // A weak handle, because a row or a copy of its callback may be called after the list has
    // gone.
    const std::weak_ptr<FrameNavigationList*> alive = m_alive;
    // Looks up m_inputs.select when called, so the owner's newest callback runs, but with the
    // entry as it was when these inputs were made.
    made.select = [alive, entry] {
        if (const auto self = alive.lock(); self && *self && (*self)->m_inputs.select)
            (*self)->m_inputs.select(entry);
    };
    made.archive = [alive, id = entry.id] {
        if (const auto self = alive.lock(); self && *self && (*self)->m_inputs.archive)
            (*self)->m_inputs.archive(id);
    };
    // Asked for now, unlike select and archive: the row holds this action until its next inputs.
    if (m_inputs.bookmark)
        made.bookmark = m_inputs.bookmark(entry);
    made.focusAfterRemoval = m_inputs.focusAfterRemoval;
    made.reveal = [alive, id = entry.id] {
        if (const auto self = alive.lock(); self && *self)
            (*self)->revealRow(id);
    };
    return made;
}

void FrameNavigationList::rebuildRows(bool countChanged)
{
    // Entries are matched to slots by ID, so IDs must be distinct within a list: two entries with
    // one ID would share a single row.
    std::unordered_set<ID> listed;
    for (const auto& entry : m_inputs.entries)
        listed.insert(entry.id);
    for (auto it = m_slots.begin(); it != m_slots.end();) {
        if (listed.contains(it->first)) {
            ++it;
            continue;
        }
        // Taken away in place: the row goes at once, without a fade of its own.
        Slot gone = it->second;
        // Erased before the deletes, because deleting a focused row calls focusAfterRemoval, and
        // code that then looks into the list must not find the row being destroyed.
        it = m_slots.erase(it);
        delete gone.capture;
        delete gone.row;
    }
    // Movement is animated when the number of entries changes. A reorder with the same count jumps
    // into place, as does any change with reduced motion.
    const bool animated = countChanged && !m_inputs.reduceMotion;
    QWidget* previous = nullptr;
    for (std::size_t index = 0; index < m_inputs.entries.size(); ++index) {
        const auto& entry = m_inputs.entries[index];
        auto found = m_slots.find(entry.id);
        const bool existed = found != m_slots.end();
        if (!existed) {
            Slot made;
            made.row = new FrameNavigationEntry(rowInputs(entry), m_models, m_content);
            made.row->installEventFilter(this);
            // The models see the row before it is stored in m_slots, so row(id) does not find it
            // yet during this call.
            m_models.rowMade(*made.row);
            found = m_slots.emplace(entry.id, made).first;
        } else {
            found->second.row->setInputs(rowInputs(entry));
        }
        Slot& slot = found->second;
        // Sized before it is placed, since moveSlot derives the capture control's position from
        // the row's width and height.
        slot.row->resize(int(list_geometry::slotHeight), int(list_geometry::slotHeight));
        // Comes before placeRow, so a capture control made just now is positioned together with
        // its row.
        refreshCapture(entry, slot);
        // A new row goes straight to its slot; only rows that were already there glide.
        placeRow(slot, QPoint(0, int(std::lround(list_geometry::slotTop(index)))), animated && existed);
        slot.row->show();
        // Keyboard order follows the rows, each with its capture control after it.
        if (previous)
            QWidget::setTabOrder(previous, slot.row);
        // The next row is chained after the last widget placed. For row A with a capture control
        // and row B, the order is A, A's control, B.
        previous = slot.row;
        if (slot.capture) {
            QWidget::setTabOrder(slot.row, slot.capture);
            previous = slot.capture;
        }
    }
    reportRows();
}

void FrameNavigationList::reportRows()
{
    // The window's own list, not a preview's: whoever reads the host's log learns its order.
    static const platform::Log log("local.plenix.browser", "Host");
    if (m_inputs.isPreview || !log.isEnabled(platform::LogLevel::debug))
        return;
    std::string text;
    for (const auto& entry : m_inputs.entries)
        text += " " + entry.id.rawValue;
    // The inputs may change without altering the order, and the same list is not logged twice
    // running.
    if (text == m_reportedRows)
        return;
    m_reportedRows = text;
    log.debug("The tab rail lists" + text);
}

void FrameNavigationList::refreshCapture(const FrameNavigationFixture& entry, Slot& slot)
{
    std::optional<FrameTarget> target;
    // A preview, an unsaved tab or a window without a library leaves the target empty, which
    // removes the capture control below.
    if (!m_inputs.isPreview && entry.savedID && m_models.hasLibrary())
        target = m_models.target(*entry.savedID);
    if (!target || !m_captureControls) {
        delete slot.capture;
        slot.capture = nullptr;
        return;
    }
    // The factory runs just for a slot without a control, so rebuilding the rows keeps the
    // existing widget.
    if (!slot.capture) {
        slot.capture = m_captureControls(*target, captureControlIdentifier(entry.id), entry.id, m_content);
        // The factory may return nothing. A control it does return is shown here, as a child added
        // to a visible parent stays hidden until told otherwise.
        if (slot.capture)
            slot.capture->show();
    }
}

void FrameNavigationList::moveSlot(Slot& slot, QPoint at)
{
    slot.row->move(at);
    if (slot.capture) {
        const QSize size = slot.capture->sizeHint();
        // Right beside the row and centred on its height: a control 20 high next to a row 32 high
        // starts 6 below the row's top.
        slot.capture->setGeometry(at.x() + slot.row->width(), at.y() + (slot.row->height() - size.height()) / 2,
            size.width(), size.height());
    }
}

void FrameNavigationList::placeRow(Slot& slot, QPoint target, bool animated)
{
    // Compared with the last target and not the present position, so a rebuild during a glide to
    // the same slot lets it finish undisturbed.
    const bool moves = slot.target != target;
    slot.target = target;
    if (!animated || !moves) {
        // A jump has to go through an existing animation too, or the spring would keep its old
        // value and the next glide would start from there.
        if (slot.motion && !animated)
            slot.motion->setValue(QVariant(target));
        // While the spring is running it moves the row itself; placing the row by hand would fight
        // it.
        if (!slot.motion || slot.motion->state() == QAbstractAnimation::Stopped)
            moveSlot(slot, target);
        return;
    }
    if (!slot.motion) {
        // Made on the first glide and owned by the row, so it is deleted along with it.
        slot.motion = new uikit::ChromeSpringAnimation(FrameNavigationMotion::position(), slot.row);
        // Starts the spring at the row's present place; otherwise the first glide would not begin
        // where the row is seen.
        slot.motion->setValue(QVariant(slot.row->pos()));
        connect(slot.motion, &uikit::ChromeSpringAnimation::valueChanged, slot.row,
            [this, id = slot.row->inputs().entry.id](const QVariant& value) {
            // The slot is looked up by ID on each step, as a reference kept from this call could
            // outlive the slot.
            if (const auto found = m_slots.find(id); found != m_slots.end())
                moveSlot(found->second, value.toPoint());
        });
    }
    slot.motion->animateTo(QVariant(target));
}

void FrameNavigationList::applyGeometry()
{
    const double content = list_geometry::contentHeight(m_inputs.entries.size());
    const int width = int(std::lround(m_inputs.width));
    const int height = int(std::lround(m_inputs.height));
    // Resizing makes the scroll area work out its own range, so the range is set after this.
    resize(width, height);
    m_content->resize(width, int(std::lround(content)));
    // Content of 500 in a height of 300 scrolls from 0 to 200. Content shorter than the viewport
    // gives 0 and not a negative limit.
    verticalScrollBar()->setRange(0, std::max(0, int(std::lround(content)) - height));
    verticalScrollBar()->setPageStep(std::max(height, 1));
    // A wheel step of three lines moves 24 points, under a row's pitch.
    verticalScrollBar()->setSingleStep(8);
    m_mask->setLength(m_inputs.height);
}

void FrameNavigationList::measure()
{
    using namespace list_geometry;
    // Turns the scroll value into the content's position: scrolled by 40, content of 500 runs from
    // −40 to 460, and in a height of 300 both edges hide something.
    const double top = -double(verticalScrollBar()->value());
    const double bottom = top + contentHeight(m_inputs.entries.size());
    ScrollLocation next;
    if (const auto index = firstVisibleIndex(top, m_inputs.entries.size()))
        next.firstVisible = m_inputs.entries[*index].id;
    next.edges = edges(top, bottom, m_inputs.height);
    // Runs on every scroll, so an unchanged location leaves the mask alone.
    if (next == m_location)
        return;
    m_location = next;
    m_mask->setEdges(next.edges);
}

void FrameNavigationList::runReveal()
{
    // A new run replaces the one before.
    const std::uint64_t generation = ++m_revealGeneration;
    // The first run just records the height. A later difference is noted before the visibility
    // test, so a resize while hidden still leads to a reveal once the list is visible.
    if (m_lastViewportHeight && *m_lastViewportHeight != m_inputs.height)
        m_needsResizeReveal = true;
    m_lastViewportHeight = m_inputs.height;
    if (!m_inputs.isVisible)
        return;
    if (!m_needsOpeningAnchor && !m_needsResizeReveal)
        return;
    std::optional<ID> target;
    // After a resize the selection is brought back; on opening, the saved anchor comes first and
    // the selection stands in when there is none.
    if (m_needsResizeReveal)
        target = m_inputs.selection.id();
    else
        target = m_inputs.initialAnchor ? m_inputs.initialAnchor : m_inputs.selection.id();
    // After the yield the rows of the current layout exist.
    m_yield([alive = std::weak_ptr<FrameNavigationList*>(m_alive), generation, target] {
        const auto self = alive.lock();
        if (!self || !*self)
            return;
        FrameNavigationList* list = *self;
        if (list->m_revealGeneration != generation || !target)
            return;
        list->scrollRowToTop(*target);
        // Cleared after the scroll and not when it is scheduled, so a run that was replaced leaves
        // its need to the next one.
        list->m_needsOpeningAnchor = false;
        list->m_needsResizeReveal = false;
    });
}

void FrameNavigationList::scrollRowToTop(const ID& id)
{
    const auto index = indexOf(id);
    if (!index)
        return;
    // Uses the padded top, so the first row scrolls to 0 with its inset. Near the end the scroll
    // bar stops at its maximum and the row stays lower.
    scrollToOffset(paddedSlot(*index).first);
}

// Scrolls as little as needed, and not at all for a row fully in view. With offset 100 and height
// 300, a slot from 390 to 422 ends past 400, so the offset becomes 122.
void FrameNavigationList::revealRow(const ID& id)
{
    const auto index = indexOf(id);
    if (!index)
        return;
    const auto [top, bottom] = paddedSlot(*index);
    const int offset = scrollOffset();
    const int height = int(std::lround(m_inputs.height));
    if (top < offset)
        scrollToOffset(top);
    else if (bottom > offset + height)
        scrollToOffset(bottom - height);
}

void FrameNavigationList::requestFocus(const ID& id)
{
    if (!m_inputs.isVisible)
        return;
    FrameNavigationEntry* target = row(id);
    if (!target)
        return;
    // Scrolled into view before it takes focus, so the focus does not land on a row outside the
    // viewport.
    revealRow(id);
    target->setFocus(Qt::TabFocusReason);
}

// Expects Up or Down: any key other than Up would count as Down. Returns whether a focused row
// took the key.
bool FrameNavigationList::handleArrow(QKeyEvent* event)
{
    // Ignored up front, so the early returns leave the key to whoever comes next; it is accepted
    // only at the end.
    event->ignore();
    if (!m_inputs.isVisible)
        return false;
    const QWidget* focused = QApplication::focusWidget();
    std::optional<ID> keyboard;
    for (const auto& [id, slot] : m_slots)
        if (slot.row == focused)
            keyboard = id;
    if (!keyboard)
        return false;
    const auto index = indexOf(*keyboard);
    if (!index)
        return false;
    // Signed on purpose: Up on the first row gives −1, which an unsigned index would turn into a
    // huge number.
    const long next = long(*index) + (event->key() == Qt::Key_Up ? -1 : 1);
    if (next >= 0 && next < long(m_inputs.entries.size()))
        requestFocus(m_inputs.entries[std::size_t(next)].id);
    // The first row's Up and the last row's Down are taken too, and move nothing.
    event->accept();
    return true;
}

void FrameNavigationList::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        // Arrows are kept from the base class even when unhandled, because it would scroll the
        // content by a step.
        handleArrow(event);
        return;
    }
    QScrollArea::keyPressEvent(event);
}

bool FrameNavigationList::eventFilter(QObject* watched, QEvent* event)
{
    // A row has no arrow keys of its own: they come here instead of moving along the focus chain.
    if (event->type() == QEvent::KeyPress && qobject_cast<FrameNavigationEntry*>(watched)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            handleArrow(key);
            // Stops the row from handling the key as well, whether or not the focus moved.
            return true;
        }
    }
    // The base class watches its content widget through this same filter, so other events have to
    // be passed on.
    return QScrollArea::eventFilter(watched, event);
}

void FrameNavigationList::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    // Measured after the base call, once the content has moved.
    measure();
    // Moved content repaints only where it moved, past the mask: the whole list goes through it.
    m_mask->update();
    update();
}

void FrameNavigationList::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // The scroll area sets the range from the content's size; the list's own rule is the same.
    measure();
}

} // namespace plenix::frames::rail
