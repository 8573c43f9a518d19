/*
 * Shows the session's results as a scrolling column of headings and rows. refresh is the centre:
 * it compares the session's list with what was last shown, rebuilds the widgets only if the layout
 * or sections differ, and then passes the highlight to the rows. A row works out its line layout
 * and artwork anew at each paint, so a resize or a newly known favicon needs no more than an
 * update. Pointer moves and clicks leave the rows as signals carrying the result's id, which go to
 * the hover and activate callbacks.
 */
#include "app/commandbar/panel/CommandBarRows.h"

#include "app/commandbar/panel/CommandBarResultArtwork.h"
#include "app/uikit/AccessibleFactory.h"
#include "app/uikit/ChromeMotion.h"
#include "app/uikit/ChromeTypography.h"
#include "app/uikit/ThemeQt.h"
#include "app/uikit/ViewEnvironment.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace plenix::commandbar {

namespace {

QFont trackedFont(QFont font, double tracking)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

const QFont& titleFont()
{
    static const QFont font = trackedFont(uikit::ChromeTypography::resultTitle(), -0.14);
    return font;
}

// Built on first use and kept, so the application must exist by then, and a later change of the
// application font does not reach the rows.
const QFont& detailFont()
{
    static const QFont font = [] {
        QFont base = QApplication::font();
        base.setPixelSize(13);
        return trackedFont(base, -0.13);
    }();
    return font;
}

const QFont& headingFont()
{
    static const QFont font = trackedFont(uikit::ChromeTypography::sectionHeading(), -0.12);
    return font;
}

bool isSplit(const CommandBarResultList::Layout& layout)
{
    return std::holds_alternative<CommandBarResultList::Layout::Split>(layout.value);
}

// A row reads as one element whose selected state is the highlight.
class ResultRowAccessible final : public QAccessibleWidget {
public:
    explicit ResultRowAccessible(ResultRow* row)
        : QAccessibleWidget(row, QAccessible::Button)
    {
    }
    // Reads the highlight when asked, so it agrees with the row at that moment. Focusable is off
    // because rows never take the keyboard focus.
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = static_cast<ResultRow*>(widget())->isHighlighted();
        state.focusable = false;
        return state;
    }
    int childCount() const override { return 0; }
};

// Qt offers class names and objects of many kinds to a factory; null leaves those that are not
// result rows to others. The name must match the class and its namespace exactly, or rows fall
// back to the plain button interface.
QAccessibleInterface* resultRowAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("plenix::commandbar::ResultRow") && object && object->isWidgetType())
        return new ResultRowAccessible(static_cast<ResultRow*>(object));
    return nullptr;
}

} // namespace

// The title is served first and the detail gets what is left. With 200 available, a title of 150
// and a detail of 300, the detail is cut to 50 less titleSpacing. A title of 250 takes all 200 and
// the detail gets 0. Negative input counts as 0.
ResultRow::TitleLine ResultRow::titleLine(int titleWidth, int detailWidth, int available)
{
    available = std::max(available, 0);
    TitleLine line;
    line.title = std::min(std::max(titleWidth, 0), available);
    if (detailWidth > 0) {
        const int left = available - line.title - titleSpacing;
        line.detail = std::clamp(detailWidth, 0, std::max(left, 0));
    }
    return line;
}

// The split layout, which has less to say per row, shows the page's host; otherwise the full
// address is used. Both follow a dash, and a row without a page or address has no detail.
std::optional<std::string> ResultRow::detailText(const CommandBarResult& row,
    const CommandBarResultList::Layout& layout)
{
    const std::optional<CommandBarPage> page = row.page();
    if (!page || page->address.empty())
        return std::nullopt;
    return "\u2014 " + (isSplit(layout) ? page->host() : page->address);
}

// Only placements in the split layout have an owner line; it takes height from the row, as lines
// works out.
std::optional<std::string> ResultRow::ownerText(const CommandBarResult& row, const CommandBarResultList::Layout& layout)
{
    const auto* placement = std::get_if<CommandBarResult::Placement>(&row.value);
    if (!placement || !isSplit(layout))
        return std::nullopt;
    return placement->owner;
}

ResultRow::ResultRow(CommandBarResult row, const CommandBarResultList::Layout& layout,
    const std::optional<CommandBarTarget>& target, const themes::ResolvedTheme& theme, QWidget* parent)
    : QAbstractButton(parent)
    , m_row(std::move(row))
    , m_theme(theme)
{
    uikit::installAccessibleFactory(resultRowAccessible);
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, move events arrive only while a button is held, and hovering would be
    // noticed just on entering the row.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_title = QString::fromStdString(m_row.title());
    if (const auto detail = detailText(m_row, layout))
        m_detail = QString::fromStdString(*detail);
    if (const auto owner = ownerText(m_row, layout))
        m_owner = QString::fromStdString(*owner);
    setObjectName(QString::fromStdString(m_row.id().identifier()));
    setAccessibleName(QString::fromStdString(m_row.accessibleName()));
    // The label depends on the target but is set only here, which is why a new target makes the
    // list build its rows again.
    setAccessibleDescription(QString::fromStdString(m_row.intent().label(target)));

    m_fade = new QVariantAnimation(this);
    const auto& emphasis = uikit::ChromeMotion::emphasis();
    m_fade->setDuration(emphasis.durationMilliseconds());
    m_fade->setEasingCurve(emphasis.curve);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_backing = value.toDouble();
        // Asks the parent to repaint the row's area rather than the row alone, so that a step of
        // the fade also marks the surface behind it as changed.
        if (parentWidget())
            parentWidget()->update(geometry());
    });
}

void ResultRow::setHighlighted(bool highlighted, bool animated)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    const double target = highlighted ? 1 : 0;
    // A fade still running would go on writing m_backing over the value set below.
    m_fade->stop();
    if (animated) {
        // Starts from the strength shown now, so a highlight withdrawn at 0.4 fades from 0.4 to 0
        // without a jump.
        m_fade->setStartValue(m_backing);
        m_fade->setEndValue(target);
        m_fade->start();
    } else {
        m_backing = target;
    }
    QAccessible::State changed;
    // Marks which part of the state has changed, not its new value, so it is true for losing the
    // highlight as well. The listener reads the value from the row, which is why m_highlighted is
    // set earlier.
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    update();
}

// Follows the highlight itself and not the fade: a row losing its highlight drops the border at
// once while its backing still fades.
bool ResultRow::drawsBorder() const
{
    return m_highlighted && m_theme.input.contrast == themes::ThemeContrast::increased;
}

void ResultRow::setTheme(const themes::ResolvedTheme& theme)
{
    m_theme = theme;
    update();
}

// Works out the rectangles from the present width and fonts, without caching. The fonts used for
// measuring here must be those used for drawing, or text would be cut too early or run over.
ResultRow::Lines ResultRow::lines() const
{
    Lines lines;
    lines.artwork = QRect(padding, (rowHeight - artworkSide) / 2, artworkSide, artworkSide);
    const int left = padding + artworkSide + spacing;
    const int available = std::max(width() - left - padding, 0);
    const QFontMetrics titleMetrics(titleFont());
    const QFontMetrics detailMetrics(detailFont());
    const TitleLine line = titleLine(titleMetrics.horizontalAdvance(m_title),
        m_detail.isEmpty() ? 0 : detailMetrics.horizontalAdvance(m_detail), available);
    const int ownerHeight = m_owner.isEmpty() ? 0 : QFontMetrics(uikit::ChromeTypography::sectionHeading()).height();
    const int lineHeight = std::max(titleMetrics.height(), detailMetrics.height());
    // Centres title and owner as one block; without an owner its height is 0 and the title line
    // alone is centred. If rowHeight were 44, a line of 17 and an owner of 14 would start at 6.
    const int top = (rowHeight - lineHeight - ownerHeight) / 2;
    lines.title = QRect(left, top, line.title, lineHeight);
    lines.detail = QRect(left + line.title + titleSpacing, top, line.detail, lineHeight);
    lines.owner = QRect(left, top + lineHeight, available, ownerHeight);
    return lines;
}

QString ResultRow::titleShown() const
{
    return QFontMetrics(titleFont()).elidedText(m_title, Qt::ElideRight, lines().title.width());
}

QString ResultRow::detailShown() const
{
    if (m_detail.isEmpty())
        return {};
    return QFontMetrics(detailFont()).elidedText(m_detail, Qt::ElideRight, lines().detail.width());
}

QString ResultRow::ownerShown() const
{
    if (m_owner.isEmpty())
        return {};
    return QFontMetrics(uikit::ChromeTypography::sectionHeading())
        .elidedText(m_owner, Qt::ElideRight, lines().owner.width());
}

QSize ResultRow::sizeHint() const
{
    return {padding * 2 + artworkSide + spacing, rowHeight};
}

void ResultRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_backing > 0) {
        painter.setOpacity(m_backing);
        QPainterPath backing;
        backing.addRoundedRect(QRectF(rect()), backingRadius, backingRadius);
        painter.fillPath(backing, uikit::toQColor(m_theme.raisedLoud.selection));
        if (drawsBorder()) {
            QPainterPath border;
            border.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), backingRadius - 0.5,
                backingRadius - 0.5);
            painter.strokePath(border, QPen(uikit::toQColor(m_theme.dialog.border), 1));
        }
        // Back to full strength, so that the fade touches only the backing and its border and not
        // the artwork and text.
        painter.setOpacity(1);
    }
    const Lines at = lines();
    drawResultArtwork(painter, artwork(), QRectF(at.artwork), uikit::toQColor(m_theme.actionButton.secondaryText));
    painter.setFont(titleFont());
    painter.setPen(uikit::toQColor(m_theme.textInput.text));
    painter.drawText(at.title, Qt::AlignLeft | Qt::AlignVCenter, titleShown());
    // A long title can leave the detail no width, and then it is not drawn at all.
    if (!m_detail.isEmpty() && at.detail.width() > 0) {
        painter.setFont(detailFont());
        painter.setPen(uikit::toQColor(m_theme.raisedLoud.destinationText));
        painter.drawText(at.detail, Qt::AlignLeft | Qt::AlignVCenter, detailShown());
    }
    if (!m_owner.isEmpty()) {
        painter.setFont(uikit::ChromeTypography::sectionHeading());
        painter.setPen(uikit::toQColor(m_theme.raisedLoud.sectionHeading));
        painter.drawText(at.owner, Qt::AlignLeft | Qt::AlignVCenter, ownerShown());
    }
}

CommandBarResultArtwork ResultRow::artwork() const
{
    return m_lookups ? CommandBarResultArtwork::of(m_row, *m_lookups) : CommandBarResultArtwork::of(m_row);
}

// New lookups may have a different cache, so the favicon may be asked for again. A hidden row
// waits for its showEvent, which keeps rows that are never shown from asking.
void ResultRow::setArtworkLookups(std::shared_ptr<const ArtworkLookups> lookups)
{
    m_lookups = std::move(lookups);
    m_faviconAsked = false;
    if (isVisible())
        loadFavicon();
    update();
}

void ResultRow::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    loadFavicon();
}

void ResultRow::loadFavicon()
{
    const auto address = CommandBarResultArtwork::faviconAddress(m_row);
    if (m_faviconAsked || !address || !m_lookups || !m_lookups->prepare)
        return;
    // Set before the call, so that an answer given at once, or another show event, does not lead
    // to a second request.
    m_faviconAsked = true;
    // A rebuild can delete the row before the answer comes. The callback carries no picture: the
    // repaint calls artwork, which asks the lookups afresh.
    const QPointer<ResultRow> self = this;
    m_lookups->prepare(*address, [self] {
        if (!self)
            return;
        self->update();
        // The panel is drawn through an effect that does not always see a child change.
        if (QWidget* content = self->parentWidget())
            content->update();
    });
}

void ResultRow::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    emit hovered(m_row.id());
}

// Reports every move as well as the entry, so the same id is sent many times and the receiver must
// cope with repeats.
void ResultRow::mouseMoveEvent(QMouseEvent* event)
{
    QAbstractButton::mouseMoveEvent(event);
    emit hovered(m_row.id());
}

ResultHeading::ResultHeading(const QString& title, const themes::ResolvedTheme& theme, QWidget* parent)
    : QLabel(parent)
{
    setText(title);
    // Plain text keeps a title containing markup characters from being read as rich text.
    setTextFormat(Qt::PlainText);
    setFont(headingFont());
    setFixedHeight(headingHeight);
    setContentsMargins(12, 3, 12, 0);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setObjectName(QStringLiteral("commandBar.heading.") + title);
    setAccessibleName(title);
    // The colour is taken once, so a new theme reaches a heading only when the list is rebuilt.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, uikit::toQColor(theme.raisedLoud.sectionHeading));
    setPalette(palette);
}

// The session is held by reference and must outlive this widget. The callbacks may be empty.
CommandBarRows::CommandBarRows(CommandBarSession& session, themes::ResolvedTheme theme,
    std::function<void(const CommandBarResult::ID&)> hover, std::function<void(const CommandBarResult::ID&)> activate,
    QWidget* parent)
    : QScrollArea(parent)
    , m_session(session)
    , m_theme(std::move(theme))
    , m_hover(std::move(hover))
    , m_activate(std::move(activate))
{
    setObjectName(QString::fromStdString(m_session.fixtureIdentifier()));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    m_stack = new QVBoxLayout(m_content);
    m_stack->setContentsMargins(inset, inset, inset, inset);
    m_stack->setSpacing(0);
    // The stretch stays the last item and takes up spare height, so a short list keeps to the top.
    // rebuild inserts its widgets before it.
    m_stack->addStretch(1);
    setWidget(m_content);
    // The panel's raised surface shows through: the scroll area fills its content otherwise.
    m_content->setAutoFillBackground(false);
    // Comes last because it fills the content and the stack made above.
    refresh();
}

void CommandBarRows::setTarget(std::optional<CommandBarTarget> target)
{
    if (target == m_target)
        return;
    m_target = std::move(target);
    // Forgetting the shown layout makes refresh treat the list as changed. The rows must be made
    // anew, since they take the target only in their constructor.
    m_shownLayout.reset();
    refresh();
}

void CommandBarRows::setTheme(themes::ResolvedTheme theme)
{
    m_theme = std::move(theme);
    m_shownLayout.reset();
    refresh();
}

void CommandBarRows::setArtworkLookups(ArtworkLookups lookups)
{
    // One set of lookups is shared by all rows and kept here, so that rows built later receive it
    // too.
    m_lookups = std::make_shared<const ArtworkLookups>(std::move(lookups));
    for (ResultRow* row : rows())
        row->setArtworkLookups(m_lookups);
}

// To be called after the session's list or highlight has changed. Copies of the shown titles and
// rows are kept for the comparison, so a mere highlight move keeps the widgets, and with them the
// running fades and the asked favicons.
void CommandBarRows::refresh()
{
    const CommandBarResultList& list = m_session.list();
    std::vector<std::pair<std::string, std::vector<CommandBarResult>>> sections;
    sections.reserve(list.sections.size());
    for (const auto& section : list.sections)
        sections.emplace_back(section.title, section.rows);
    const bool same = m_shownLayout && *m_shownLayout == list.layout && sections == m_shownSections;
    if (!same) {
        m_shownLayout = list.layout;
        m_shownSections = std::move(sections);
        rebuild();
    }
    const auto& highlighted = m_session.highlighted();
    // Passing `same` as the animation flag makes the highlight fade between kept rows, while rows
    // just built show it at once. Without a highlight, every row is told it is off.
    for (ResultRow* row : rows())
        row->setHighlighted(highlighted && *highlighted == row->result().id(), same);
    // The panel is drawn through an effect that does not always see its children change.
    m_content->update();
}

void CommandBarRows::rebuild()
{
    // Deleting a widget also takes it out of the layout and its parent, so just the stretch is
    // left and inserting can start again at 0.
    for (QWidget* item : m_items)
        delete item;
    m_items.clear();
    int at = 0;
    for (const auto& [title, results] : m_shownSections) {
        // A section without a title adds its rows with no heading.
        if (!title.empty()) {
            auto* heading = new ResultHeading(QString::fromStdString(title), m_theme, m_content);
            m_stack->insertWidget(at++, heading);
            heading->show();
            m_items.push_back(heading);
        }
        for (const CommandBarResult& result : results) {
            auto* row = new ResultRow(result, *m_shownLayout, m_target, m_theme, m_content);
            row->setArtworkLookups(m_lookups);
            connect(row, &ResultRow::hovered, this, [this](const CommandBarResult::ID& id) {
                if (m_hover)
                    m_hover(id);
            });
            // Copied into the click handler, so that it depends neither on the loop's result nor
            // on the stored sections.
            const CommandBarResult::ID id = result.id();
            connect(row, &QAbstractButton::clicked, this, [this, id] {
                if (m_activate)
                    m_activate(id);
            });
            m_stack->insertWidget(at++, row);
            // Children added to a parent that is already visible stay hidden until they are shown.
            row->show();
            m_items.push_back(row);
        }
    }
    // Lays the new rows out now instead of at the next event, so that a scrollToRow right after a
    // refresh finds them at their real positions.
    m_stack->activate();
}

// Zero margins scroll no further than needed to bring the row into view. An id that is not in the
// list does nothing.
void CommandBarRows::scrollToRow(const CommandBarResult::ID& id)
{
    if (ResultRow* found = row(id))
        ensureWidgetVisible(found, 0, 0);
}

// Filters the rows out of the mixed items, in the order shown from top to bottom. The pointers are
// good only until the next rebuild deletes the widgets.
std::vector<ResultRow*> CommandBarRows::rows() const
{
    std::vector<ResultRow*> found;
    for (QWidget* item : m_items)
        if (auto* row = qobject_cast<ResultRow*>(item))
            found.push_back(row);
    return found;
}

std::vector<ResultHeading*> CommandBarRows::headings() const
{
    std::vector<ResultHeading*> found;
    for (QWidget* item : m_items)
        if (auto* heading = qobject_cast<ResultHeading*>(item))
            found.push_back(heading);
    return found;
}

// A linear search that returns the first row with the id, or null when none has it.
ResultRow* CommandBarRows::row(const CommandBarResult::ID& id) const
{
    for (ResultRow* row : rows())
        if (row->result().id() == id)
            return row;
    return nullptr;
}

} // namespace plenix::commandbar
