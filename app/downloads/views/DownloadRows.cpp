/*
 * Shows the listing in a scroll area that holds widgets only for rows near the viewport.
 * setDisplayed() takes a new snapshot, hands it to the keeper, sizes the content, retires widgets
 * whose rows are gone and moves the rest; materialise() then builds what is missing. Scrolling and
 * resizing run materialise() again, except while m_updating says that setDisplayed() is still at
 * work. The keeper is told the scroll offset and content height, and answers through its callbacks
 * by asking for more rows or for another offset. Positions come from the snapshot, never from the
 * widgets.
 */
#include "app/downloads/views/DownloadRows.h"

#include "app/uikit/AccessibleFactory.h"
#include "app/uikit/ChromeMotion.h"
#include "app/uikit/ChromeTypography.h"
#include "app/uikit/ViewEnvironment.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <set>

namespace plenix::downloads {

// A date heading: the text as it comes, in the tooltip preset, 8 points in from either side.
class DownloadRowHeading : public QWidget {
public:
    DownloadRowHeading(QString text, QColor colour, QWidget* parent)
        : QWidget(parent)
        , m_text(std::move(text))
        , m_colour(colour)
    {
        QFont font = uikit::ChromeTypography::tooltip();
        font.setLetterSpacing(QFont::AbsoluteSpacing, -0.144);
        setFont(font);
        setFixedHeight(int(DownloadRowSnapshot::headingHeight));
        setObjectName(QStringLiteral("downloads.heading"));
        setAccessibleName(m_text);
        // Lets clicks and wheel events over the heading reach the content beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    const QString& text() const { return m_text; }
    void setColour(QColor colour)
    {
        m_colour = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(m_colour);
        painter.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
    }

private:
    QString m_text;
    QColor m_colour;
};

namespace {

// Gives the heading its role and takes the name straight from the widget's text.
class HeadingAccessible final : public QAccessibleWidget {
public:
    explicit HeadingAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Heading)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<const DownloadRowHeading*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* headingAccessible(const QString& className, QObject* object)
{
    // The heading has no meta-object of its own: Qt asks for it as a plain widget.
    if (className == QLatin1String("QWidget") && dynamic_cast<DownloadRowHeading*>(object))
        return new HeadingAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

DownloadRows::DownloadRows(themes::ResolvedTheme theme, Callbacks callbacks, QWidget* parent)
    : QScrollArea(parent)
    , m_theme(std::move(theme))
    , m_callbacks(std::move(callbacks))
    , m_bindings(new DownloadRowBindings(this))
    , m_content(new QWidget)
{
    uikit::installAccessibleFactory(headingAccessible);
    setObjectName(QStringLiteral("downloads.files"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The content's size is set by setDisplayed() and resizeEvent(), so the scroll area must not
    // stretch it.
    setWidgetResizable(false);
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    // The scroll area takes ownership of the content here.
    setWidget(m_content);
    viewport()->setAutoFillBackground(false);
    uikit::setBrowserTheme(this, m_theme);

    // The keeper's callbacks are set before the first snapshot reaches it, because it may ask to
    // scroll or extend from then on.
    m_keeper.extend = [this](bool later) {
        if (m_callbacks.extend)
            m_callbacks.extend(later);
    };
    m_keeper.scrollTo = [this](double offset) { scrollToOffset(offset); };
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // Reported even during an update, so the keeper's offset stays current; only the building
        // of rows waits.
        reportGeometry();
        if (m_updating)
            return;
        materialise(std::nullopt);
    });
    connect(m_bindings, &DownloadRowBindings::selectedChanged, this, [this] {
        // The view follows the selection only while a search is active.
        if (!m_query.empty() && m_bindings->selected())
            scrollIntoView(*m_bindings->selected());
    });
}

DownloadRows::~DownloadRows() = default;

double DownloadRows::totalHeight() const
{
    return m_displayed.leadingSpace + m_displayed.rowsHeight + m_displayed.trailingSpace;
}

// The list is as tall as its content up to the maximum: content of 900 with a maximum of 400 gives
// a view of 400 that scrolls.
double DownloadRows::viewHeight() const
{
    return std::min(totalHeight(), m_maxHeight);
}

double DownloadRows::offset() const
{
    return verticalScrollBar()->value();
}

bool DownloadRows::animatesMoves() const
{
    return !m_reduced && m_keeper.animatesPositionChanges();
}

// `y` is the top of the row itself and its heading sits above that, so the item starts one heading
// height earlier. An id that is not in the snapshot gives 0.
double DownloadRows::itemTop(const platform::Uuid& id) const
{
    const auto found = m_displayed.positions.find(id);
    if (found == m_displayed.positions.end())
        return 0;
    return m_displayed.leadingSpace + found->second.y
        - (found->second.heading ? DownloadRowSnapshot::headingHeight : 0);
}

void DownloadRows::setDisplayed(DownloadRowSnapshot displayed, std::string query, bool earlier, bool later,
    Transaction transaction)
{
    // These three are worked out before m_shown, m_query and the keeper take the new state, since
    // they compare against the old one.
    const bool firstAppearance = !m_shown;
    const bool queryChanged = m_shown && query != m_query;
    const bool animate = !firstAppearance && animatesMoves() && !transaction.animationsDisabled;
    m_shown = true;
    // Resizes during the update must not build rows before the change decides how they come.
    m_updating = true;
    m_displayed = std::move(displayed);
    m_query = std::move(query);
    m_keeper.show(m_displayed, viewHeight(), m_query, earlier, later);

    const int height = int(std::ceil(viewHeight()));
    // Heights are rounded up so that a fractional total, such as 300.5, does not cut off the last
    // row. Setting them can trigger resizeEvent() and scroll bar changes, which m_updating keeps
    // from building rows.
    setFixedHeight(height);
    m_content->setFixedSize(viewport()->width(), int(std::ceil(totalHeight())));
    reportGeometry();

    // Rows that left the list go, fading when the change fades.
    const auto fade = firstAppearance
        ? std::nullopt
        : DownloadResultFade::animation(transaction.searchEdit, transaction.animationsDisabled);
    for (auto it = m_items.begin(); it != m_items.end();) {
        if (m_displayed.positions.contains(it->first)) {
            ++it;
            continue;
        }
        // Erasing the entry does not delete the widgets: retire() deletes them now or after their
        // fade. If the same id returns during the fade, it gets a new row, because materialise()
        // looks only in m_items.
        retire(it->second.row, fade);
        retire(it->second.heading, fade);
        it = m_items.erase(it);
    }
    for (auto& [id, item] : m_items) {
        const auto& position = m_displayed.positions.find(id)->second;
        // A heading also has to go when its row stays but is no longer the first of its group, or
        // when the text differs. The pointer is cleared so that materialise() builds the new one.
        const bool headingChanged =
            !position.heading || !item.heading || item.heading->text() != QString::fromStdString(*position.heading);
        if (item.heading && headingChanged) {
            retire(item.heading, fade);
            item.heading = nullptr;
        }
        if (item.row)
            item.row->setSearching(!m_query.empty());
        placeItem(id, item, animate);
    }
    // Cleared before the scrolling below, or the rows at the new offset would not be built.
    m_updating = false;
    // On first appearance no transaction is passed, so the rows come without a fade.
    materialise(firstAppearance ? std::nullopt : std::optional(transaction));

    // A new query brings the selected row into view if it is still listed, and otherwise goes to
    // the first row, heading included. With the same query this step leaves the offset alone.
    if (queryChanged) {
        const auto& selected = m_bindings->selected();
        if (selected && m_displayed.positions.contains(*selected))
            scrollIntoView(*selected);
        else if (!m_displayed.rows.empty())
            scrollToOffset(itemTop(m_displayed.rows.front()->id()));
    }
}

void DownloadRows::setMaxHeight(double maxHeight)
{
    m_maxHeight = maxHeight;
    // Before the first snapshot the value is only stored; setDisplayed() applies it.
    if (m_shown) {
        setFixedHeight(int(std::ceil(viewHeight())));
        materialise(std::nullopt);
    }
}

// Covers the rows already built; later ones read m_reduced when materialise() creates them.
void DownloadRows::setReduced(bool reduced)
{
    m_reduced = reduced;
    for (auto& [id, item] : m_items)
        if (item.row)
            item.row->setReduced(reduced);
}

void DownloadRows::setTheme(const themes::ResolvedTheme& theme)
{
    if (m_theme == theme)
        return;
    m_theme = theme;
    uikit::setBrowserTheme(this, m_theme);
    for (auto& [id, item] : m_items) {
        if (item.row)
            item.row->setTheme(theme);
        if (item.heading)
            item.heading->setColour(uikit::toQColor(theme.downloadRow.groupText));
    }
}

void DownloadRows::reportGeometry()
{
    m_keeper.measured({double(verticalScrollBar()->value()), double(m_content->height())});
}

// The scroll bar clamps the value to its range, and an unchanged value emits no signal, so nothing
// is built then.
void DownloadRows::scrollToOffset(double offset)
{
    verticalScrollBar()->setValue(int(std::lround(offset)));
}

// Moves no further than needed. With a viewport of 400 at offset 100 the visible part is 100 to
// 500, so a row ending at 540 scrolls to 140. The top is tested first, so an item reaching past
// both edges is aligned to its top.
void DownloadRows::scrollIntoView(const platform::Uuid& id)
{
    const auto found = m_displayed.positions.find(id);
    if (found == m_displayed.positions.end())
        return;
    const double top = itemTop(id);
    const double bottom = m_displayed.leadingSpace + found->second.y + DownloadRowSnapshot::rowHeight;
    const double visibleTop = offset();
    const double visibleBottom = visibleTop + viewport()->height();
    if (top < visibleTop)
        scrollToOffset(top);
    else if (bottom > visibleBottom)
        scrollToOffset(bottom - viewport()->height());
}

// Walks every row of the snapshot but keeps widgets only for those within buildMargin of the
// viewport. It finds entries by the snapshot's ids, so setDisplayed() must already have dropped
// entries for rows that left. Safe to repeat: a row or heading already built is just placed again.
void DownloadRows::materialise(const std::optional<Transaction>& transaction)
{
    const double top = offset() - buildMargin;
    const double bottom = offset() + viewport()->height() + buildMargin;
    const auto fade = transaction
        ? DownloadResultFade::animation(transaction->searchEdit, transaction->animationsDisabled)
        : std::nullopt;
    const QColor headingColour = uikit::toQColor(m_theme.downloadRow.groupText);
    for (const DownloadTransferRef& transfer : m_displayed.rows) {
        const auto& id = transfer->id();
        const auto found = m_displayed.positions.find(id);
        if (found == m_displayed.positions.end())
            continue;
        const double rowTop = m_displayed.leadingSpace + found->second.y;
        const double itemStart = itemTop(id);
        // The lower edge is the row's and the upper edge is the heading's, so a heading that comes
        // into range brings its row with it.
        const bool near = rowTop + DownloadRowSnapshot::rowHeight > top && itemStart < bottom;
        auto existing = m_items.find(id);
        if (!near) {
            // A row that holds the keyboard focus or a press stays built.
            if (existing != m_items.end() && existing->second.row
                && !existing->second.row->isAncestorOf(QApplication::focusWidget())) {
                // Out of sight, so the widgets go at once without a fade and are built again when
                // the row comes back.
                delete existing->second.row.data();
                delete existing->second.heading.data();
                m_items.erase(existing);
            }
            continue;
        }
        // Creates an empty entry for an id seen for the first time; its null row then marks it as
        // new.
        Item& item = m_items[id];
        const bool isNew = !item.row;
        if (isNew) {
            DownloadRowCallbacks callbacks {m_callbacks.dismiss, m_callbacks.openFile, m_callbacks.reveal,
                m_callbacks.pressChanged};
            item.row = new DownloadTransferRow(transfer, m_theme, std::move(callbacks), m_bindings, m_content);
            item.row->setReduced(m_reduced);
            item.row->setSearching(!m_query.empty());
        }
        const bool needsHeading = found->second.heading && !item.heading;
        if (needsHeading) {
            item.heading =
                new DownloadRowHeading(QString::fromStdString(*found->second.heading), headingColour, m_content);
        }
        // Placed without animation and before show(), so a new widget does not first appear at the
        // content's origin.
        placeItem(id, item, false);
        if (isNew) {
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            item.row->show();
            fadeIn(item.row, fade);
        }
        if (needsHeading) {
            item.heading->show();
            fadeIn(item.heading, fade);
        }
    }
}

// Puts the row at its rounded top and the heading directly above it. With a leading space of 8 and
// y of 40.5, the row goes to 49.
void DownloadRows::placeItem(const platform::Uuid& id, Item& item, bool animate)
{
    const auto found = m_displayed.positions.find(id);
    if (found == m_displayed.positions.end())
        return;
    const auto& position = found->second;
    const int width = viewport()->width();
    const int rowTop = int(std::lround(m_displayed.leadingSpace + position.y));
    const auto moveTo = [&](QWidget* widget, int y, int height) {
        if (!widget)
            return;
        const QRect target(0, y, width, height);
        // Only a vertical move of a visible widget is animated; a change of width alone applies at
        // once.
        if (!animate || widget->geometry().y() == y || !widget->isVisible()) {
            widget->setGeometry(target);
            return;
        }
        // Being a child of the widget, the animation ends with it if the row is deleted in
        // mid-move. It starts from the current geometry, so a widget already under way does not
        // jump back.
        auto* motion = new QVariantAnimation(widget);
        uikit::ChromeMotion::layout().apply(*motion);
        motion->setStartValue(widget->geometry());
        motion->setEndValue(target);
        connect(motion, &QVariantAnimation::valueChanged, widget,
            [widget](const QVariant& value) { widget->setGeometry(value.toRect()); });
        motion->start(QAbstractAnimation::DeleteWhenStopped);
    };
    moveTo(item.row, rowTop, DownloadTransferRow::height);
    moveTo(item.heading, rowTop - int(DownloadRowSnapshot::headingHeight), int(DownloadRowSnapshot::headingHeight));
}

void DownloadRows::fadeIn(QWidget* widget, const std::optional<uikit::TimingCurveAnimation>& fade)
{
    if (!widget || !fade)
        return;
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0);
    widget->setGraphicsEffect(effect);
    auto* animation = new QVariantAnimation(widget);
    fade->apply(*animation);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // The effect is the connection's context, so when another effect replaces this one and Qt
    // deletes it, no further value reaches it.
    connect(animation, &QVariantAnimation::valueChanged, effect,
        [effect](const QVariant& value) { effect->setOpacity(value.toDouble()); });
    connect(animation, &QVariantAnimation::finished, widget, [widget, effect] {
        // retire() may have installed its own effect meanwhile, and that one must stay. Otherwise
        // the effect is removed, so the row paints directly again.
        if (widget->graphicsEffect() == effect)
            widget->setGraphicsEffect(nullptr);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The caller must drop its pointer or entry afterwards, as the widget may already be deleted on
// return. A widget that is not visible is deleted at once, since its fade could not be seen.
void DownloadRows::retire(QWidget* widget, const std::optional<uikit::TimingCurveAnimation>& fade)
{
    if (!widget)
        return;
    if (!fade || !widget->isVisible()) {
        delete widget;
        return;
    }
    // The row is no longer the list's: it only fades out where it stood.
    widget->setObjectName(widget->objectName() + QStringLiteral(".leaving"));
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setFocusPolicy(Qt::NoFocus);
    auto* effect = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(effect);
    auto* animation = new QVariantAnimation(widget);
    fade->apply(*animation);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    connect(animation, &QVariantAnimation::valueChanged, effect,
        [effect](const QVariant& value) { effect->setOpacity(value.toDouble()); });
    // Deferred because the signal comes from the widget's own child, which must not be destroyed
    // while it is still emitting.
    connect(animation, &QVariantAnimation::finished, widget, &QObject::deleteLater);
    animation->start();
}

// Null for a row that is listed but too far from the viewport to be built.
DownloadTransferRow* DownloadRows::rowWidget(const platform::Uuid& id) const
{
    const auto found = m_items.find(id);
    return found == m_items.end() ? nullptr : found->second.row.data();
}

QWidget* DownloadRows::headingWidget(const platform::Uuid& id) const
{
    const auto found = m_items.find(id);
    return found == m_items.end() ? nullptr : found->second.heading.data();
}

int DownloadRows::builtRowCount() const
{
    return int(std::ranges::count_if(m_items, [](const auto& entry) { return entry.second.row != nullptr; }));
}

void DownloadRows::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // The viewport's width is read after the base class has handled the resize. Rows are then
    // placed without animation, so they keep to the edge while the window is dragged.
    m_content->setFixedWidth(viewport()->width());
    // setDisplayed() causes resizes of its own and places the items itself afterwards.
    if (m_updating)
        return;
    for (auto& [id, item] : m_items)
        placeItem(id, item, false);
    materialise(std::nullopt);
}

} // namespace plenix::downloads
