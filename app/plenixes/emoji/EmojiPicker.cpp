/*
 * Shows the emoji catalogue as a searchable, scrolling grid and hands the chosen symbol to the
 * host. The picker owns the query and asks the catalogue for results; the grid shares that result
 * object, computes a layout from it and paints just the headers and choices in view. Mouse,
 * keyboard and accessibility presses all end in the grid's `chosen` callback, which leads to the
 * picker's `choose` and from there to the host's callbacks. Positions are section and index pairs
 * into the current results, so results, layout and positions must change together. Host callbacks
 * may delete the picker, so nothing may touch it after them unchecked.
 */
#include "app/plenixes/emoji/EmojiPicker.h"

#include "app/uikit/AccessibleFactory.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/ChromeTextField.h"
#include "app/uikit/ChromeTypography.h"
#include "app/uikit/ViewEnvironment.h"

#include "platform/MainThread.h"
#include "platform/TextFolding.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>

namespace plenix::emoji {

namespace {

using uikit::ChromeButtonSize;
using uikit::ChromeButtonStyle;
using uikit::ChromeButtonVariant;

QFont font(double size, int weight)
{
    return uikit::detail::presetFont(QApplication::font(), size, weight);
}
QFont headerFont()
{
    return font(11, QFont::DemiBold);
}
QFont emptyFont()
{
    return font(13, QFont::Normal);
}
QFont errorFont()
{
    return font(12, QFont::Normal);
}

// Both the painted fill and the corner radius of a choice come from this style, so the
// hand-painted cells follow the kit's large ghost button.
ChromeButtonStyle choiceStyle(bool selected)
{
    ChromeButtonStyle style;
    style.variant = ChromeButtonVariant::ghost;
    style.size = ChromeButtonSize::large;
    style.artworkHoverEnabled = true;
    style.isSelected = selected;
    return style;
}

// The shell palette's role as the picker shows it, or the platform colour without a theme.
QColor shellColor(const std::optional<themes::ResolvedTheme>& theme, themes::ThemeRole role, const QColor& fallback)
{
    return theme ? uikit::toQColor(uikit::roleColor(theme->shell, role)) : fallback;
}

QColor secondaryText(const std::optional<themes::ResolvedTheme>& theme, const QPalette& palette)
{
    return shellColor(theme, themes::ThemeRole::textSecondary,
        uikit::resolveStyleColor(uikit::PlatformColor::secondaryForeground, palette));
}

} // namespace

// ---- EmojiGridLayout

EmojiGridLayout::EmojiGridLayout(const EmojiGroups& groups, double headerHeight)
{
    // Places everything in content coordinates, from 0 at the top and regardless of scrolling;
    // callers subtract the scroll offset. One section is added per group in the same order, so a
    // section number is valid for both the layout and the results.
    const double contentWidth = width - 2 * margin;
    // The zero-height top marker is the stack's first child.
    double y = 0;
    if (groups.empty()) {
        y += sectionSpacing;
        empty = QRectF(margin, y, contentWidth, emptyHeight);
        y += emptyHeight;
    }
    for (const EmojiGroup& group : groups) {
        y += sectionSpacing;
        Section section;
        section.header = QRectF(margin, y, contentWidth, headerHeight);
        section.rowsTop = y + headerHeight + headerSpacing;
        section.count = group.entries.size();
        // Rounds up to whole rows: with 8 columns, 9 entries give (9 + 7) / 8 = 2 rows and 8
        // entries give 1. An empty group gives 0 rows, and the spacing below is then left out as
        // well.
        const std::size_t rows = (section.count + columns - 1) / columns;
        y = section.rowsTop + double(rows) * cell + double(rows > 0 ? rows - 1 : 0) * spacing;
        sections.push_back(section);
    }
    contentHeight = y + margin;
}

QRectF EmojiGridLayout::choiceFrame(std::size_t section, std::size_t index) const
{
    const std::size_t row = index / columns;
    const std::size_t column = index % columns;
    return QRectF(margin + double(column) * (cell + spacing),
        sections[section].rowsTop + double(row) * (cell + spacing), cell, cell);
}

// Lists the choices that overlap the band from `top` to `bottom`, in reading order. It skips to
// the first section by binary search and to the first row by division, so the cost follows what is
// in view and not the size of the catalogue.
std::vector<std::pair<std::size_t, std::size_t>> EmojiGridLayout::choicesIn(double top, double bottom) const
{
    std::vector<std::pair<std::size_t, std::size_t>> result;
    // Sections lie in order, so the first that ends below `top` starts the walk.
    const auto first = std::partition_point(sections.begin(), sections.end(), [&](const Section& s) {
        const std::size_t rows = (s.count + columns - 1) / columns;
        return s.rowsTop + double(rows) * (cell + spacing) <= top;
    });
    for (auto it = first; it != sections.end() && it->header.top() < bottom; ++it) {
        const auto section = std::size_t(it - sections.begin());
        const double rowHeight = cell + spacing;
        // When the band starts above the rows, at the section's header for instance, the quotient
        // is negative and is held at row 0; a negative value must not reach the unsigned
        // conversion.
        const auto firstRow = std::size_t(std::max(0.0, std::floor((top - it->rowsTop) / rowHeight)));
        for (std::size_t index = firstRow * columns; index < it->count; ++index) {
            const QRectF frame = choiceFrame(section, index);
            if (frame.top() >= bottom)
                break;
            // The first row computed may end just above the band, when `top` falls in the gap
            // beneath it, so its bottom edge is tested too.
            if (frame.bottom() > top)
                result.emplace_back(section, index);
        }
    }
    return result;
}

// Narrows the search to a band one unit high, then tests the cell itself. Left and top edges
// belong to a cell, right and bottom do not, so a point in the gap between two cells hits neither.
std::optional<std::pair<std::size_t, std::size_t>> EmojiGridLayout::choiceAt(QPointF point) const
{
    for (const auto& [section, index] : choicesIn(point.y(), point.y() + 1)) {
        const QRectF frame = choiceFrame(section, index);
        if (point.x() >= frame.left() && point.x() < frame.right() && point.y() >= frame.top()
            && point.y() < frame.bottom())
            return std::make_pair(section, index);
    }
    return std::nullopt;
}

// ---- Accessibility of the grid

namespace {

// Qt 6.4 has no identifier text, so the choice's identifier rides on the first user text.
constexpr QAccessible::Text identifierText = QAccessible::UserText;

// A choice or a header in view, looked up afresh on each question: it answers as invalid
// once it scrolled out of view or the results changed.
class GridElementAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The key is the group name for a header and the entry's `accessibilityID` for a choice. No
    // entry pointer is kept, because entries go away with the results that hold them.
    GridElementAccessible(EmojiGridView* grid, QString key, bool header)
        : m_grid(grid)
        , m_key(std::move(key))
        , m_header(header)
    {
    }

    // Valid means in view: `frame` searches what the grid shows at this moment and also answers
    // none once the grid is gone.
    bool isValid() const override { return frame().has_value(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override
    {
        // These elements have no QObject of their own, so the way up is through the grid's
        // registered interface.
        return m_grid ? QAccessible::queryAccessibleInterface(m_grid.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (m_header)
            return t == QAccessible::Name ? m_key : QString();
        const std::optional<EmojiChoice> shown = choice();
        if (!shown)
            return {};
        switch (t) {
        case QAccessible::Name:
        case QAccessible::Help:
            return QString::fromStdString(shown->entry->name);
        case QAccessible::Value:
            return uikit::ChromeButton::accessibilityValue(std::nullopt, shown->selected, false);
        case identifierText:
            return m_key;
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override
    {
        const std::optional<QRectF> shown = frame();
        if (!shown || !m_grid)
            return {};
        // Frames are relative to the viewport, not to the grid widget, so the viewport has to do
        // the mapping to the screen.
        return QRect(m_grid->viewport()->mapToGlobal(shown->topLeft().toPoint()), shown->size().toSize());
    }
    QAccessible::Role role() const override { return m_header ? QAccessible::Heading : QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = !isValid();
        if (!m_header) {
            const std::optional<EmojiChoice> shown = choice();
            state.focusable = m_grid && m_grid->choicesEnabled();
            state.disabled = !state.focusable;
            state.focused = shown && shown->focused;
            state.selected = shown && shown->selected;
        }
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // A header offers no action interface, so assistive tools see it as plain text with a
        // heading role and not as something to press.
        return type == QAccessible::ActionInterface && !m_header ? static_cast<QAccessibleActionInterface*>(this)
                                                                 : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        // The choice is looked up again at the moment of the press, so an element that has since
        // left the view does nothing. The enabled check matches the one made for mouse and
        // keyboard.
        const std::optional<EmojiChoice> shown = choice();
        if (name == pressAction() && shown && m_grid && m_grid->choicesEnabled() && m_grid->chosen)
            m_grid->chosen(*shown->entry);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    std::optional<EmojiChoice> choice() const
    {
        if (!m_grid || m_header)
            return std::nullopt;
        for (const EmojiChoice& shown : m_grid->visibleChoices()) {
            if (QString::fromStdString(shown.entry->accessibilityID()) == m_key)
                return shown;
        }
        return std::nullopt;
    }

    std::optional<QRectF> frame() const
    {
        if (!m_grid)
            return std::nullopt;
        if (!m_header)
            return m_grid->choiceFrame(m_key);
        for (const auto& [name, rect] : m_grid->visibleHeaders()) {
            if (name == m_key)
                return rect;
        }
        return std::nullopt;
    }

    QPointer<EmojiGridView> m_grid;
    QString m_key;
    bool m_header;
};

// The grid as one scroll area whose children are the headers and choices in view.
class GridAccessible final : public QAccessibleWidget {
public:
    explicit GridAccessible(EmojiGridView* grid)
        : QAccessibleWidget(grid, QAccessible::Grouping)
    {
    }
    // The registry owns the element interfaces and does not know they belong to this grid, so they
    // have to be removed here or they would outlive it.
    ~GridAccessible() override
    {
        for (const auto& [key, id] : m_elements)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(elements().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const std::vector<QAccessibleInterface*> all = elements();
        return index >= 0 && index < int(all.size()) ? all[std::size_t(index)] : nullptr;
    }
    // Compares pointers, which works because `elements` returns the same interface for a key for
    // as long as it stays in view.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const std::vector<QAccessibleInterface*> all = elements();
        const auto found = std::find(all.begin(), all.end(), child);
        return found == all.end() ? -1 : int(found - all.begin());
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (QAccessibleInterface* element : elements()) {
            if (element->rect().contains(x, y))
                return element;
        }
        return nullptr;
    }

private:
    EmojiGridView* grid() const { return static_cast<EmojiGridView*>(widget()); }

    // Builds the child list from what is in view, headers first and then choices, and brings the
    // registry into line with it. Ids still wanted move from `m_elements` to `kept`; those left
    // behind belong to elements no longer shown. Every child query runs this, so an index is good
    // only until the grid scrolls or its results change.
    std::vector<QAccessibleInterface*> elements() const
    {
        EmojiGridView* view = grid();
        std::vector<std::pair<QString, bool>> keys;
        for (const auto& [name, rect] : view->visibleHeaders())
            keys.emplace_back(name, true);
        for (const EmojiChoice& choice : view->visibleChoices())
            keys.emplace_back(QString::fromStdString(choice.entry->accessibilityID()), false);
        std::map<std::pair<QString, bool>, QAccessible::Id> kept;
        std::vector<QAccessibleInterface*> result;
        for (const auto& key : keys) {
            QAccessible::Id id = 0;
            // Reusing the id keeps the interface object the same between queries, so a reader
            // holding an element does not lose it while it stays in view.
            if (const auto found = m_elements.find(key); found != m_elements.end()) {
                id = found->second;
                m_elements.erase(found);
            } else {
                id = QAccessible::registerAccessibleInterface(new GridElementAccessible(view, key.first, key.second));
            }
            kept.emplace(key, id);
            result.push_back(QAccessible::accessibleInterface(id));
        }
        // What scrolled out of view is forgotten, so the registry holds only what is shown.
        for (const auto& [key, id] : m_elements)
            QAccessible::deleteAccessibleInterface(id);
        m_elements = std::move(kept);
        return result;
    }

    // Mutable because Qt's child queries are const, yet they have to register and drop elements.
    mutable std::map<std::pair<QString, bool>, QAccessible::Id> m_elements;
};

// Qt offers a class name and an object to each installed factory; null means this one does not
// know the class and the next may try.
QAccessibleInterface* pickerAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String(EmojiGridView::staticMetaObject.className()))
        return new GridAccessible(static_cast<EmojiGridView*>(object));
    return nullptr;
}

void installPickerAccessibility()
{
    uikit::installAccessibleFactory(pickerAccessibleFactory);
}

} // namespace

// ---- EmojiGridView

EmojiGridView::EmojiGridView(QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_results(EmojiCatalog::search({}))
    , m_emptyLabel(new QLabel(QStringLiteral("No emoji found"), viewport()))
{
    // The grid starts with the whole catalogue, the same shared object the picker starts with. The
    // label must have its font and colours before `relayout` places it, and the layout must exist
    // before the first paint.
    PLENIX_ASSERT_MAIN_THREAD();
    installPickerAccessibility();
    setObjectName(QStringLiteral("emoji.grid"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is shown even when there is nothing to scroll, so the room left for the cells does
    // not change as a search shrinks the results.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(int(gridHeight));
    // Without tracking, Qt reports mouse moves only while a button is down, and hovering would not
    // work.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    m_emptyLabel->setObjectName(QStringLiteral("emoji.empty"));
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setFont(emptyFont());
    applyColors();
    relayout();
}

EmojiGridView::~EmojiGridView() = default;

QSize EmojiGridView::sizeHint() const
{
    return QSize(int(EmojiGridLayout::width), int(gridHeight));
}

void EmojiGridView::setResults(std::shared_ptr<const EmojiGroups> results)
{
    // Compares the object and not its contents. Clearing a search yields the catalogue's one
    // shared object, so going from all to all costs nothing and keeps the focused position.
    if (!results || results == m_results)
        return;
    m_results = std::move(results);
    // These positions index the old results and could name another emoji or none in the new ones,
    // so they are dropped before anything is laid out or painted.
    m_hovered.reset();
    m_pressed.reset();
    m_focused.reset();
    relayout();
}

void EmojiGridView::setSelectedSymbol(QString symbol)
{
    if (symbol == m_selected)
        return;
    m_selected = std::move(symbol);
    viewport()->update();
}

void EmojiGridView::setChoicesEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    // Forgetting the press means that one begun before the change cannot end in a choice after it,
    // even if the choices are enabled again before the button is released.
    m_hovered.reset();
    m_pressed.reset();
    // A disabled button takes no keyboard focus.
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    if (!enabled && hasFocus())
        clearFocus();
    viewport()->update();
}

void EmojiGridView::relayout()
{
    // The new layout goes in before the scroll bar is touched: changing the range may move the
    // value, which calls `scrollContentsBy`, and that already reads the layout.
    m_layout = EmojiGridLayout(*m_results, QFontMetricsF(headerFont()).height());
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(int(EmojiGridLayout::cell + EmojiGridLayout::spacing));
    // The value can run as far as the content overhangs the viewport: content 1000.4 high in a
    // viewport of 300 gives 0 to 701. Content that fits gives 0 to 0.
    bar->setRange(0, std::max(0, int(std::ceil(m_layout.contentHeight)) - viewport()->height()));
    placeEmptyLabel();
    viewport()->update();
    announceChoices();
}

void EmojiGridView::placeEmptyLabel()
{
    m_emptyLabel->setVisible(m_layout.empty.has_value());
    // The label is a real child of the viewport and does not follow the painted content, so the
    // scroll offset is applied to it by hand.
    if (m_layout.empty)
        m_emptyLabel->setGeometry(m_layout.empty->translated(0, -scrollOffset()).toAlignedRect());
}

void EmojiGridView::scrollToTop()
{
    verticalScrollBar()->setValue(0);
}

int EmojiGridView::scrollOffset() const
{
    return verticalScrollBar()->value();
}

// The pointer reaches into `m_results` and is good only until the next `setResults`.
const EmojiEntry* EmojiGridView::entryAt(const Position& position) const
{
    const EmojiGroups& groups = *m_results;
    if (position.first >= groups.size() || position.second >= groups[position.first].entries.size())
        return nullptr;
    return &groups[position.first].entries[position.second];
}

// Matches by symbol and not by address, because the caller's entry may come from another result
// object, and every search copies the entries it keeps.
std::optional<EmojiGridView::Position> EmojiGridView::positionOf(const EmojiEntry& entry) const
{
    const EmojiGroups& groups = *m_results;
    for (std::size_t section = 0; section < groups.size(); ++section) {
        const auto& entries = groups[section].entries;
        for (std::size_t index = 0; index < entries.size(); ++index) {
            if (entries[index].symbol == entry.symbol)
                return Position {section, index};
        }
    }
    return std::nullopt;
}

// Gives the choices in view with frames in viewport coordinates, one for each position from
// `choicesIn` and in the same order. Painting depends on that match, and the accessible elements
// find themselves in this list.
std::vector<EmojiChoice> EmojiGridView::visibleChoices() const
{
    std::vector<EmojiChoice> result;
    const double top = scrollOffset();
    for (const Position& position : m_layout.choicesIn(top, top + viewport()->height())) {
        const EmojiEntry* entry = entryAt(position);
        result.push_back(
            {entry, QString::fromStdString(entry->symbol) == m_selected, hasFocus() && m_focused == position,
                m_layout.choiceFrame(position.first, position.second).translated(0, -top)});
    }
    return result;
}

std::vector<std::pair<QString, QRectF>> EmojiGridView::visibleHeaders() const
{
    std::vector<std::pair<QString, QRectF>> result;
    const double top = scrollOffset();
    const double bottom = top + viewport()->height();
    for (std::size_t section = 0; section < m_layout.sections.size(); ++section) {
        const QRectF header = m_layout.sections[section].header;
        // The name is taken from the results by the layout's section number, which holds because
        // `relayout` follows every change of results.
        if (header.bottom() > top && header.top() < bottom)
            result.emplace_back(QString::fromStdString((*m_results)[section].name), header.translated(0, -top));
    }
    return result;
}

// Answers for choices in view only; one that is scrolled away has no frame, which is how its
// accessible element becomes invalid.
std::optional<QRectF> EmojiGridView::choiceFrame(const QString& accessibilityID) const
{
    for (const EmojiChoice& choice : visibleChoices()) {
        if (QString::fromStdString(choice.entry->accessibilityID()) == accessibilityID)
            return choice.frame;
    }
    return std::nullopt;
}

const EmojiEntry* EmojiGridView::focusedEntry() const
{
    return hasFocus() && m_focused ? entryAt(*m_focused) : nullptr;
}

void EmojiGridView::focusEntry(const EmojiEntry& entry)
{
    const std::optional<Position> position = positionOf(entry);
    if (!position || !m_enabled)
        return;
    // Set before `setFocus`, because `focusInEvent` picks the first choice in view when it finds
    // no focused position.
    m_focused = position;
    setFocus(Qt::OtherFocusReason);
    ensureVisible(*position);
    viewport()->update();
}

// Scrolls by the least amount that brings the choice fully into view, and not at all when it
// already is. The value is rounded down when going up and up when going down, so no fraction of a
// pixel is cut off.
void EmojiGridView::ensureVisible(const Position& position)
{
    const QRectF frame = m_layout.choiceFrame(position.first, position.second);
    const int top = scrollOffset();
    const int visible = viewport()->height();
    // For a choice in the first row the header's height and spacing are taken off too, which lands
    // exactly on the header's top and keeps the group's name in sight.
    if (frame.top() < top)
        verticalScrollBar()->setValue(int(std::floor(frame.top()
            - (position.second < EmojiGridLayout::columns
                    ? m_layout.sections[position.first].header.height() + EmojiGridLayout::headerSpacing
                    : 0))));
    else if (frame.bottom() > top + visible)
        verticalScrollBar()->setValue(int(std::ceil(frame.bottom() - visible)));
}

// Moves the focused position by one step: sideways in reading order, up and down by row. It relies
// on no group being empty, which `EmojiCatalog::grouped` ensures, since it subtracts 1 from the
// group sizes. At either end of the catalogue the position stays put.
void EmojiGridView::moveFocus(int dx, int dy)
{
    if (!m_focused)
        return;
    auto [section, index] = *m_focused;
    const std::size_t count = (*m_results)[section].entries.size();
    const auto columns = std::size_t(EmojiGridLayout::columns);
    if (dx != 0) {
        // Left and right run on through the sections, as reading does.
        if (dx > 0 && index + 1 < count)
            ++index;
        else if (dx > 0 && section + 1 < m_results->size())
            section += 1, index = 0;
        else if (dx < 0 && index > 0)
            --index;
        else if (dx < 0 && section > 0)
            section -= 1, index = (*m_results)[section].entries.size() - 1;
    } else if (dy > 0) {
        // Down tries the cell directly below, then the last entry if a shorter last row follows,
        // then the next section. With 8 columns and 19 entries, index 14 has nothing at 22 but a
        // third row exists, so it goes to 18.
        if (index + columns < count)
            index += columns;
        else if ((index / columns) + 1 < (count + columns - 1) / columns)
            index = count - 1;
        else if (section + 1 < m_results->size())
            section += 1, index = std::min(index % columns, (*m_results)[section].entries.size() - 1);
    } else if (dy < 0) {
        if (index >= columns)
            index -= columns;
        else if (section > 0) {
            // Up from the first row enters the previous section's last row in the same column, or
            // its last entry if that row is shorter. With 8 columns, column 6 above a section of
            // 19 asks for 16 + 6 = 22 and gets 18.
            section -= 1;
            const std::size_t previous = (*m_results)[section].entries.size();
            const std::size_t lastRow = (previous - 1) / columns;
            index = std::min(lastRow * columns + index % columns, previous - 1);
        }
    }
    m_focused = Position {section, index};
    ensureVisible(*m_focused);
    viewport()->update();
    announceChoices();
}

void EmojiGridView::applyColors()
{
    // Only the label's palette is set here, not the grid's own, so the `changeEvent` that calls
    // this is not set off again.
    QPalette palette = m_emptyLabel->palette();
    palette.setColor(QPalette::WindowText, secondaryText(uikit::browserThemeRef(this), this->palette()));
    m_emptyLabel->setPalette(palette);
    viewport()->update();
}

// Draws one choice as the kit's button would look in this state, since the cells are not widgets.
// `position` must be the one `choice` was made from, as hover and press are compared by position.
void EmojiGridView::paintChoice(QPainter& painter, const EmojiChoice& choice,
    const std::optional<Position>& position) const
{
    const ChromeButtonStyle style = choiceStyle(choice.selected);
    ChromeButtonStyle::Inputs inputs;
    inputs.enabled = m_enabled && isEnabled();
    // The kit's buttons show focus without a ring; the grid marks its focused choice as hovered,
    // so keyboard users see where Space lands.
    inputs.hovered = m_hovered == position || choice.focused;
    // A pressed choice looks pressed only while the pointer is over it; dragging away lifts it,
    // matching `mouseReleaseEvent`, which then chooses nothing.
    inputs.pressed = m_pressed && m_pressed == position && m_hovered == position;
    const std::optional<themes::ResolvedTheme>& theme = uikit::browserThemeRef(this);
    const double radius = std::min(style.metrics().cornerRadius, choice.frame.height() / 2);
    QPainterPath fill;
    fill.addRoundedRect(choice.frame, radius, radius);
    painter.fillPath(fill,
        uikit::resolveStyleColor(ChromeButtonStyle::stateFill(style.variant, theme, style.state(inputs)), palette()));
    painter.setFont(uikit::ChromeEmoji::font(ChromeButtonSize::large));
    // A disabled emoji cannot be recoloured through the pen, so it is faded by the theme's
    // disabled alpha. Without a theme it is drawn at full strength.
    painter.setOpacity(inputs.enabled || !theme ? 1.0 : std::clamp(theme->iconButton.disabledIcon.alpha, 0.0, 1.0));
    painter.save();
    painter.setClipRect(choice.frame);
    painter.drawText(choice.frame, Qt::AlignCenter,
        uikit::ChromeEmoji::drawnText(QString::fromStdString(choice.entry->symbol)));
    painter.restore();
    painter.setOpacity(1);
}

void EmojiGridView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(headerFont());
    painter.setPen(secondaryText(uikit::browserThemeRef(this), palette()));
    // Headers come first because `paintChoice` leaves its own font set on the painter.
    for (const auto& [name, frame] : visibleHeaders())
        painter.drawText(frame, Qt::AlignLeft | Qt::AlignVCenter, name);
    const double top = scrollOffset();
    // The same band as in `visibleChoices`, so `positions[i]` belongs to `choices[i]`.
    const auto positions = m_layout.choicesIn(top, top + viewport()->height());
    const std::vector<EmojiChoice> choices = visibleChoices();
    for (std::size_t i = 0; i < choices.size(); ++i)
        paintChoice(painter, choices[i], positions[i]);
}

void EmojiGridView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The page step and the scroll range depend on the viewport's height, so a new size needs them
    // computed again.
    relayout();
}

void EmojiGridView::scrollContentsBy(int, int)
{
    placeEmptyLabel();
    viewport()->update();
    announceChoices();
}

void EmojiGridView::announceChoices()
{
    // Building the event is pointless while no assistive tool is listening, and this runs on every
    // scroll step.
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void EmojiGridView::setHovered(std::optional<Position> position)
{
    // While choices are disabled any position counts as none, so neither the hover look nor the
    // tool tip can appear.
    if (!m_enabled)
        position.reset();
    if (position == m_hovered)
        return;
    m_hovered = position;
    const EmojiEntry* entry = position ? entryAt(*position) : nullptr;
    // The choice's name is its hover help.
    viewport()->setToolTip(entry ? QString::fromStdString(entry->name) : QString());
    viewport()->update();
}

void EmojiGridView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_enabled) {
        event->ignore();
        return;
    }
    // The event is in viewport coordinates and the layout in content coordinates; the scroll
    // offset turns one into the other.
    const auto position = m_layout.choiceAt(event->position() + QPointF(0, scrollOffset()));
    if (!position)
        return;
    // Pressing a choice first moves keyboard focus to it.
    m_pressed = position;
    // Set before `setFocus`, or `focusInEvent` could give the focus to the first choice in view.
    // The hover is set as well, because the pressed look needs both.
    m_focused = position;
    setFocus(Qt::MouseFocusReason);
    setHovered(position);
    viewport()->update();
}

void EmojiGridView::mouseReleaseEvent(QMouseEvent* event)
{
    // The press is over whatever happens next, so it is cleared before any return; a release
    // elsewhere or of another button cannot leave it behind.
    const std::optional<Position> pressed = std::exchange(m_pressed, std::nullopt);
    viewport()->update();
    if (event->button() != Qt::LeftButton || !pressed || !m_enabled)
        return;
    const auto position = m_layout.choiceAt(event->position() + QPointF(0, scrollOffset()));
    if (position != pressed)
        return;
    // The callback comes last because it may lead to the picker, and this grid with it, being
    // deleted.
    if (const EmojiEntry* entry = entryAt(*position); entry && chosen)
        chosen(*entry);
}

void EmojiGridView::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(m_layout.choiceAt(event->position() + QPointF(0, scrollOffset())));
}

void EmojiGridView::leaveEvent(QEvent* event)
{
    setHovered(std::nullopt);
    QAbstractScrollArea::leaveEvent(event);
}

void EmojiGridView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
        // Holding Space down sends repeats; skipping them makes one press choose once.
        if (!event->isAutoRepeat() && m_enabled) {
            if (const EmojiEntry* entry = focusedEntry(); entry && chosen)
                chosen(*entry);
        }
        return;
    case Qt::Key_Left:
        moveFocus(-1, 0);
        return;
    case Qt::Key_Right:
        moveFocus(1, 0);
        return;
    case Qt::Key_Up:
        moveFocus(0, -1);
        return;
    case Qt::Key_Down:
        moveFocus(0, 1);
        return;
    default:
        // Escape and the rest go to the picker.
        event->ignore();
        return;
    }
}

void EmojiGridView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // A position kept from earlier is used again even if it has scrolled out of view. Otherwise
    // the first choice in view takes the focus, so that arrows and Space have something to act on;
    // with no results there is none.
    if (!m_focused || !entryAt(*m_focused)) {
        const double top = scrollOffset();
        const auto shown = m_layout.choicesIn(top, top + viewport()->height());
        if (!shown.empty())
            m_focused = shown.front();
    }
    viewport()->update();
}

void EmojiGridView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void EmojiGridView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

// ---- EmojiPicker

EmojiPicker::EmojiPicker(Configuration configuration, QWidget* parent)
    : QWidget(parent)
    , m_configuration(std::move(configuration))
    , m_results(EmojiCatalog::search({}))
    , m_search(makeSearchField())
    , m_grid(new EmojiGridView(this))
    , m_errorLabel(new QLabel(this))
{
    PLENIX_ASSERT_MAIN_THREAD();
    setObjectName(QStringLiteral("emoji.picker"));
    setFixedWidth(int(pickerWidth));
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString());

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(int(inset), int(inset), int(inset), int(inset));
    searchRow->addWidget(m_search);
    stack->addLayout(searchRow);
    stack->addWidget(m_grid);
    m_errorLabel->setObjectName(QStringLiteral("emoji.error"));
    m_errorLabel->setFont(errorFont());
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setContentsMargins(int(inset), int(inset), int(inset), int(inset));
    m_errorLabel->hide();
    stack->addWidget(m_errorLabel);

    // Connected before the configuration is applied; `choose` reads the configuration when it is
    // called, so a later `setConfiguration` takes effect without connecting again.
    m_grid->chosen = [this](const EmojiEntry& entry) { choose(entry); };
    connect(m_search, &uikit::ChromeTextField::textEdited, this, [this](const QString& text) { setQuery(text); });
    setConfiguration(m_configuration);
    applyEnvironment();
}

EmojiPicker::~EmojiPicker() = default;

// Runs while the picker's members are still being initialised, before the grid exists. The
// callbacks therefore only capture `this` and must not be called until the constructor is done.
uikit::ChromeTextField* EmojiPicker::makeSearchField()
{
    uikit::ChromeTextField::Configuration field;
    field.title = QStringLiteral("Search emoji");
    field.identifier = QStringLiteral("emoji.search");
    field.placeholder = QStringLiteral("Search emoji");
    field.type = uikit::ChromeTextFieldType::standard;
    field.leadingIcon = uikit::ChromeTextFieldIcon::search;
    field.typography = uikit::ChromeTextFieldTypography::body;
    field.submit = [this] { submit(); };
    field.cancel = [this] { dismissSelf(); };
    return new uikit::ChromeTextField(std::move(field), this);
}

// Passes on the two values the grid needs; the callbacks stay here and are read at the time of
// use. The grid must already exist.
void EmojiPicker::setConfiguration(Configuration configuration)
{
    m_configuration = std::move(configuration);
    m_grid->setSelectedSymbol(m_configuration.selected);
    m_grid->setChoicesEnabled(m_configuration.canSelect);
}

uikit::ChromeColorScheme EmojiPicker::colorScheme() const
{
    const std::optional<themes::ResolvedTheme>& theme = uikit::browserThemeRef(this);
    return theme && theme->input.mode == themes::ThemeMode::dark ? uikit::ChromeColorScheme::dark
                                                                 : uikit::ChromeColorScheme::light;
}

// Returns to the empty query, the whole catalogue and no error. The scroll is reset separately,
// because `setResults` does nothing when the whole catalogue was already shown.
void EmojiPicker::reset()
{
    m_query.clear();
    m_search->setText(QString());
    m_results = EmojiCatalog::search({});
    m_grid->setResults(m_results);
    m_grid->scrollToTop();
    m_error.reset();
    m_errorLabel->hide();
}

void EmojiPicker::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window returns; the
    // user's query must survive that.
    if (event->spontaneous())
        return;
    // Each presentation starts afresh, and typing searches at once.
    reset();
    // Focus waits for the next turn of the event loop, after the show has finished. The timer is
    // dropped if the picker is deleted first, and the pointer guards against the field alone being
    // gone.
    QTimer::singleShot(0, this, [field = QPointer<uikit::ChromeTextField>(m_search)] {
        if (field)
            field->setFocusBinding(true);
    });
}

void EmojiPicker::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    m_results = EmojiCatalog::search(query.toStdString());
    m_grid->setResults(m_results);
    m_grid->scrollToTop();
}

void EmojiPicker::submit()
{
    const std::string query = m_query.toStdString();
    // A blank query shows the whole catalogue, so submitting it would pick the first emoji without
    // the user having asked for one.
    if (platform::trimmedWhiteSpace(query).empty())
        return;
    if (m_results->empty() || m_results->front().entries.empty())
        return;
    choose(m_results->front().entries.front());
}

// Offers the symbol to the host. If the host accepts, the picker dismisses itself; if it refuses,
// the picker stays open with the error shown until the next `reset`. `chosen` may point into
// `m_results`, so it must not be read after the callback.
void EmojiPicker::choose(const EmojiEntry& chosen)
{
    if (!m_configuration.canSelect || !m_configuration.choose)
        return;
    // The host may replace the results or close the presentation from its callback.
    const QString symbol = QString::fromStdString(chosen.symbol);
    const QPointer<EmojiPicker> self(this);
    const bool accepted = m_configuration.choose(symbol);
    if (!self)
        return;
    if (accepted) {
        dismissSelf();
        return;
    }
    m_error = errorText;
    m_errorLabel->setText(*m_error);
    m_errorLabel->show();
}

void EmojiPicker::dismissSelf()
{
    // Copies: either callback may delete the picker.
    const auto willDismiss = m_configuration.willDismiss;
    const auto dismiss = m_configuration.dismiss;
    // From here on only the local copies are used: if the first callback deletes the picker, the
    // second still runs.
    if (willDismiss)
        willDismiss();
    if (dismiss)
        dismiss();
}

// Receives the keys that the focused child ignored, as the grid does with Escape.
void EmojiPicker::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        dismissSelf();
        return;
    }
    QWidget::keyPressEvent(event);
}

void EmojiPicker::applyEnvironment()
{
    const std::optional<themes::ResolvedTheme>& theme = uikit::browserThemeRef(this);
    // Starts from the palette of the light or dark scheme, then lays the theme's colours over it.
    // Setting it on the picker also reaches the grid, which recolours itself when it is told of a
    // palette change.
    QPalette palette = uikit::colorSchemePalette(colorScheme());
    palette.setColor(QPalette::Window, shellColor(theme, themes::ThemeRole::elevated, palette.color(QPalette::Window)));
    setPalette(palette);
    QPalette error = palette;
    error.setColor(QPalette::WindowText,
        shellColor(theme, themes::ThemeRole::textPrimary, palette.color(QPalette::Active, QPalette::WindowText)));
    m_errorLabel->setPalette(error);
    update();
}

void EmojiPicker::paintEvent(QPaintEvent*)
{
    // The elevated colour fills the panel to its edges.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
}

bool EmojiPicker::event(QEvent* event)
{
    // The type is tested first because the cast is valid for this event class only. The event
    // still goes on to QWidget afterwards.
    if (event->type() == uikit::EnvironmentChangeEvent::eventType()
        && static_cast<uikit::EnvironmentChangeEvent*>(event)->concerns<uikit::ResolvedThemeKey>())
        applyEnvironment();
    return QWidget::event(event);
}

// Centres the picker below the anchor, 6 pixels down, and shows it. The position is in the
// coordinates of the anchor's window, so the picker is expected to be a direct child of that
// window.
void placeUnder(EmojiPicker& picker, const QWidget& anchor)
{
    QWidget* host = anchor.window();
    const QPoint below = anchor.mapTo(host, QPoint(anchor.width() / 2, anchor.height() + 6));
    const QSize size = picker.sizeHint().expandedTo(picker.minimumSizeHint());
    // Keeps 8 pixels free at each side: in a window 400 wide, a picker 300 wide under an anchor
    // centred at 50 wants -100 and gets 8. The inner `max` keeps the upper limit from falling
    // below the lower one in a narrow window, which `std::clamp` requires.
    const int left = std::clamp(below.x() - size.width() / 2, 8, std::max(8, host->width() - size.width() - 8));
    picker.setGeometry(left, below.y(), size.width(), size.height());
    picker.raise();
    picker.show();
}

// A null or hidden widget contains nothing. A press on the anchor does not count as outside, so it
// is left to the anchor to handle.
bool pressedOutside(const QPoint& global, const QWidget* picker, const QWidget* anchor)
{
    const auto inside = [&](const QWidget* widget) {
        return widget && widget->isVisible() && widget->rect().contains(widget->mapFromGlobal(global));
    };
    return !inside(picker) && !inside(anchor);
}

// Hides the picker at once but deletes it only when control is back in the event loop, so it may
// be called from the picker's own callbacks. The caller's pointer is cleared right away, and a
// null one is accepted.
void closeLater(QPointer<EmojiPicker>& picker)
{
    if (picker) {
        picker->hide();
        picker->deleteLater();
    }
    picker = nullptr;
}

} // namespace plenix::emoji
