/*
 * Draws one transfer as a row of fixed height and keeps it in step with the transfer. Changes of
 * the transfer's properties, the selection, hover, focus, size and theme lead to refresh(), which
 * gathers input(), asks DownloadRowRules what to show and lays out the children. Commands go the
 * other way: the action buttons pass through activate() to the transfer's commands, and
 * pendingActionChanged() later gives the keyboard focus back. The bindings carry the selected row
 * and the row whose open button has focus, and may be null.
 */
#include "app/downloads/views/DownloadTransferRow.h"

#include "app/downloads/views/DownloadFileTile.h"
#include "app/downloads/views/DownloadOpenButton.h"
#include "app/uikit/AccessibleFactory.h"
#include "app/uikit/ChromeActionButtonStyle.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/ChromeMotion.h"
#include "app/uikit/ChromeTemplateImage.h"
#include "app/uikit/ChromeTypography.h"
#include "app/uikit/ViewEnvironment.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace plenix::downloads {

using Kind = DownloadPhase::Kind;

namespace detail {

// One line of the row's text: elided, tracked, in its own colour, with what assistive
// technologies read when it differs from what is drawn.
class DownloadRowText : public QWidget {
public:
    DownloadRowText(QFont font, double tracking, Qt::TextElideMode elide, QWidget* parent)
        : QWidget(parent)
        , m_elide(elide)
    {
        // Absolute spacing is added to each letter's advance, so the negative values passed by the
        // row draw the letters closer together.
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
        setFont(font);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TranslucentBackground);
    }

    void setContent(const QString& text, const QString& label, const QString& value)
    {
        // The row passes its texts again on each refresh, so equal content returns early and costs
        // neither a layout pass nor a repaint.
        if (m_text == text && accessibleName() == label && m_value == value)
            return;
        m_text = text;
        m_value = value;
        setAccessibleName(label);
        updateGeometry();
        update();
    }
    const QString& text() const { return m_text; }
    const QString& value() const { return m_value; }
    void setColour(const QColor& colour)
    {
        if (m_colour == colour)
            return;
        m_colour = colour;
        update();
    }
    // The width of the whole text before any eliding. The row's layout sizes the trailing status
    // by it, since that line is not elided.
    double naturalWidth() const { return QFontMetricsF(font()).horizontalAdvance(m_text); }
    int lineHeight() const { return int(std::ceil(QFontMetricsF(font()).height())); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(m_colour);
        painter.setFont(font());
        // Shortened for the present width at paint time; m_text stays whole, so a resize can show
        // more of it again.
        const QString shown = QFontMetricsF(font()).elidedText(m_text, m_elide, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

private:
    Qt::TextElideMode m_elide;
    QString m_text;
    QString m_value;
    QColor m_colour;
};

// Reads the line's label, value and tooltip at the time of the question, so assistive technologies
// get the full wording even when the drawn text is elided or worded differently.
class RowTextAccessible final : public QAccessibleWidget {
public:
    explicit RowTextAccessible(DownloadRowText* text)
        : QAccessibleWidget(text, QAccessible::StaticText)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        const auto* line = static_cast<const DownloadRowText*>(widget());
        switch (t) {
        case QAccessible::Name:
            return line->accessibleName();
        case QAccessible::Value:
            return line->value();
        case QAccessible::Help:
            return line->toolTip();
        default:
            return QAccessibleWidget::text(t);
        }
    }
};

// A text action of the row. The second click of a double click arrives as a double-click
// event before its release; the release that follows it never acts.
class DownloadRowActionButton : public uikit::ChromeActionButton {
public:
    DownloadRowActionButton(const QString& title, std::function<void(bool)> pressChanged, QWidget* parent)
        : uikit::ChromeActionButton(title,
            {uikit::ChromeActionButtonStyle::Variant::downloadRow, std::move(pressChanged)}, parent)
    {
        setFocusPolicy(Qt::TabFocus);
        // The flag is taken and cleared before the callback runs, so a second click counts for one
        // activation and does not mark the next.
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (activated)
                activated(std::exchange(m_secondClick, false));
        });
    }

    std::function<void(bool secondClick)> activated;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        m_secondClick = false;
        uikit::ChromeActionButton::mousePressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        // QWidget's default handling of a double click calls mousePressEvent, which here would
        // clear the flag again. The event is therefore accepted and not passed on.
        m_secondClick = true;
        event->accept();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Space, Return and Enter act on the press, and holding the key down does not repeat the
        // action. The event is accepted even when nothing runs, so it does not travel on to the
        // parent.
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->accept();
            if (!event->isAutoRepeat() && activated)
                activated(false);
            return;
        }
        uikit::ChromeActionButton::keyPressEvent(event);
    }
    void keyReleaseEvent(QKeyEvent* event) override
    {
        // QAbstractButton clicks on the release of Space. Swallowing the release keeps one key
        // stroke from acting twice, once on the press above and once here.
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->accept();
            return;
        }
        uikit::ChromeActionButton::keyReleaseEvent(event);
    }

private:
    bool m_secondClick = false;
};

} // namespace detail

namespace {

using detail::DownloadRowText;

// The reveal button's glyph, in the theme's active icon colour.
class RevealGlyph : public QWidget {
public:
    explicit RevealGlyph(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(16, 16);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setInk(const QColor& ink)
    {
        m_ink = ink;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        uikit::drawTemplateImage(painter, QStringLiteral(":/assets/downloads/DownloadsReveal.svg"), QRectF(rect()),
            m_ink);
    }

private:
    QColor m_ink;
};

// A widget coming on screen: a fade, with a scale towards its trailing edge when asked.
class AppearEffect : public QGraphicsEffect {
public:
    // Progress starts at 0, so the widget is fully transparent until the animation driving
    // setProgress() delivers its first value.
    AppearEffect(double scaleFrom, QObject* parent)
        : QGraphicsEffect(parent)
        , m_scaleFrom(scaleFrom)
    {
    }
    void setProgress(double progress)
    {
        m_progress = progress;
        update();
    }

protected:
    void draw(QPainter* painter) override
    {
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
        painter->save();
        painter->setOpacity(m_progress);
        // The scale runs from m_scaleFrom to 1 about the middle of the right edge. From 0.9 at
        // half progress it is 0.95: a widget 80 wide keeps its right edge, and its left edge is
        // still 4 short of its place.
        const double scale = m_scaleFrom + (1 - m_scaleFrom) * m_progress;
        const QSizeF size = pixmap.deviceIndependentSize();
        const QPointF anchor(offset.x() + size.width(), offset.y() + size.height() / 2);
        painter->translate(anchor);
        painter->scale(scale, scale);
        painter->translate(-anchor);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    double m_scaleFrom;
    double m_progress = 0;
};

// Presents the row as a list item. State and actions are read from the row at each question, so
// nothing here has to be updated when the row changes; the row counts as selectable just while a
// search is on.
class RowAccessible final : public QAccessibleWidget {
public:
    explicit RowAccessible(DownloadTransferRow* row)
        : QAccessibleWidget(row, QAccessible::ListItem)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const auto* row = static_cast<const DownloadTransferRow*>(widget());
        state.selectable = row->searching();
        state.selected = row->highlighted();
        return state;
    }
    QStringList actionNames() const override
    {
        QStringList names;
        for (const std::string& name : static_cast<const DownloadTransferRow*>(widget())->accessibilityActionNames())
            names << QString::fromStdString(name);
        return names;
    }
    void doAction(const QString& name) override
    {
        static_cast<DownloadTransferRow*>(widget())->performAccessibilityAction(name.toStdString());
    }
};

QAccessibleInterface* rowAccessible(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    // Matched by the meta-object's class name, so this string has to follow any renaming of the
    // class or its namespace. A null result declines the object.
    if (className == QLatin1String("plenix::downloads::DownloadTransferRow"))
        return new RowAccessible(static_cast<DownloadTransferRow*>(object));
    // The text line has no meta-object of its own: Qt asks for it as a plain widget.
    if (className == QLatin1String("QWidget"))
        if (auto* line = dynamic_cast<DownloadRowText*>(object))
            return new detail::RowTextAccessible(line);
    return nullptr;
}

QString qt(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

void DownloadRowBindings::setOpenFocus(std::optional<platform::Uuid> id)
{
    // Stopping at an equal id also ends the round trip: the signal makes a row focus its open
    // button, whose focus event calls this setter again with the same id.
    if (m_openFocus == id)
        return;
    m_openFocus = id;
    emit openFocusChanged();
}

void DownloadRowBindings::setSelected(std::optional<platform::Uuid> id)
{
    if (m_selected == id)
        return;
    m_selected = id;
    emit selectedChanged();
}

QString DownloadTransferRow::identifier(const platform::Uuid& id)
{
    return QStringLiteral("downloads.transfer.") + qt(id.text());
}

// Builds all children up front; refresh() later just shows, hides and places them. The bindings
// are optional, and each use of them checks for null.
DownloadTransferRow::DownloadTransferRow(DownloadTransferRef transfer, themes::ResolvedTheme theme,
    DownloadRowCallbacks callbacks, DownloadRowBindings* bindings, QWidget* parent)
    : QWidget(parent)
    , m_transfer(std::move(transfer))
    , m_theme(std::move(theme))
    , m_callbacks(std::move(callbacks))
    , m_bindings(bindings)
{
    uikit::installAccessibleFactory(rowAccessible);
    setObjectName(identifier(m_transfer->id()));
    setFixedHeight(height);
    setMouseTracking(true);
    uikit::setBrowserTheme(this, m_theme);

    const auto pressed = [this](bool down) {
        if (m_callbacks.pressChanged)
            m_callbacks.pressChanged(down);
    };
    m_open = new DownloadOpenButton(pressed, this);
    m_open->setObjectName(QStringLiteral("downloads.row.open"));
    m_open->activated = [this] {
        // The file is looked up at the click, so a transfer that is no longer saved opens nothing.
        if (const auto file = savedFile(); file && m_callbacks.openFile)
            m_callbacks.openFile(*file);
    };
    m_open->installEventFilter(this);

    m_tile = new DownloadFileTile(m_transfer->tileKind.peek(), m_theme.downloadRow, 28, this);

    m_column = new QWidget(this);
    m_column->setObjectName(QStringLiteral("downloads.row.text"));
    m_column->installEventFilter(this);
    m_name = new DownloadRowText(uikit::ChromeTypography::downloadFilename(), -0.156, Qt::ElideMiddle, m_column);
    m_name->setObjectName(QStringLiteral("downloads.filename"));
    m_detail = new DownloadRowText(uikit::ChromeTypography::downloadDetail(), -0.132, Qt::ElideRight, m_column);
    m_detail->setObjectName(QStringLiteral("downloads.status"));
    m_trailing = new DownloadRowText(uikit::ChromeTypography::downloadProgress(), -0.144, Qt::ElideNone, this);
    m_trailing->setObjectName(QStringLiteral("downloads.status"));

    uikit::ChromeButton::Configuration reveal;
    reveal.title = QStringLiteral("Open in File Manager");
    reveal.identifier = QStringLiteral("downloads.row.reveal");
    reveal.variant = uikit::ChromeButtonVariant::ghost;
    reveal.size = uikit::ChromeButtonSize::large;
    reveal.artworkHoverEnabled = true;
    reveal.showsHelp = true;
    reveal.tooltip = QStringLiteral("Open in File Manager");
    reveal.tooltipEnabled = true;
    reveal.accessibilityStatus = QString();
    reveal.focusOnActivation = true;
    reveal.pressChanged = pressed;
    reveal.action = [this] {
        if (const auto file = savedFile(); file && m_callbacks.reveal)
            m_callbacks.reveal(*file);
    };
    m_reveal = new uikit::ChromeButton(std::move(reveal), new RevealGlyph, this);
    m_reveal->installEventFilter(this);
    // While searching, keyboard focus on a row's reveal button also makes that row the selected
    // result, as focus on its open button does in eventFilter().
    connect(m_reveal, &uikit::ChromeButton::focusChanged, this, [this](bool focused) {
        if (focused && m_searching && m_bindings)
            m_bindings->setSelected(m_transfer->id());
    });

    const auto action = [&](const char* title, DownloadRowAction rowAction, DownloadRowFocus focus, const char* name) {
        // The three actions differ just in their title, command and focus value. The focus value
        // lets activate() tell whether the button being used is also the one that holds the
        // keyboard focus.
        auto* button = new detail::DownloadRowActionButton(QString::fromUtf8(title), pressed, this);
        button->setObjectName(QString::fromUtf8(name));
        button->activated = [this, rowAction, focus](bool secondClick) { activate(rowAction, focus, secondClick); };
        button->installEventFilter(this);
        return button;
    };
    m_cancel = action("Cancel", DownloadRowAction::cancel, DownloadRowFocus::cancel, "downloads.row.cancel");
    m_restart = action("Restart", DownloadRowAction::restart, DownloadRowFocus::restart, "downloads.row.restart");
    m_origin =
        action("Return to Page", DownloadRowAction::returnToPage, DownloadRowFocus::origin, "downloads.row.origin");

    // Has to exist before the first refresh(), which reads its end value in setFillTarget().
    m_fill = new QVariantAnimation(this);
    connect(m_fill, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_fillWidth = value.toDouble();
        update();
    });

    if (m_bindings) {
        connect(m_bindings, &DownloadRowBindings::selectedChanged, this, [this] { refresh(); });
        // Lets code outside the row move the keyboard to its open button by id. A row that is not
        // saved has that button hidden and ignores the request.
        connect(m_bindings, &DownloadRowBindings::openFocusChanged, this, [this] {
            const bool mine = m_bindings->openFocus() == m_transfer->id();
            if (mine && m_open->isVisible() && !m_open->hasFocus())
                m_open->setFocus(Qt::OtherFocusReason);
        });
    }
    // pendingActionChanged() finds the end of an action by comparing with this value, so it starts
    // from the transfer's state before the subscription is made.
    m_lastPending = m_transfer->pendingAction.peek();
    observe();
    refresh();
}

DownloadTransferRow::~DownloadTransferRow() = default;

void DownloadTransferRow::observe()
{
    // One handler serves these properties because refresh() works out the whole row from the
    // current values; it does not matter which one changed or in what order.
    const auto changed = [this] { refresh(); };
    m_observations.push_back(m_transfer->tileKind.subscribe(changed));
    m_observations.push_back(m_transfer->name.subscribe(changed));
    m_observations.push_back(m_transfer->phase.subscribe(changed));
    m_observations.push_back(m_transfer->received.subscribe(changed));
    m_observations.push_back(m_transfer->total.subscribe(changed));
    m_observations.push_back(m_transfer->repeatable.subscribe(changed));
    m_observations.push_back(m_transfer->originAvailable.subscribe(changed));
    m_observations.push_back(m_transfer->commandsProperty().subscribe(changed));
    // The refresh comes first, so the buttons already match the new pending state when the focus
    // is dealt with.
    m_observations.push_back(m_transfer->pendingAction.subscribe([this] {
        refresh();
        pendingActionChanged();
    }));
}

void DownloadTransferRow::setTheme(const themes::ResolvedTheme& theme)
{
    if (m_theme == theme)
        return;
    // Stored before it is published to the widget tree: an environment event caused by the next
    // call then finds an equal theme in event() and does nothing.
    m_theme = theme;
    uikit::setBrowserTheme(this, m_theme);
    m_tile->setColors(m_theme.downloadRow);
    refresh();
}

void DownloadTransferRow::setReduced(bool reduced)
{
    // Needs no refresh: the flag is read when the next fill or appearance starts, and an animation
    // already running keeps its course.
    m_reduced = reduced;
}

void DownloadTransferRow::setSearching(bool searching)
{
    if (m_searching == searching)
        return;
    m_searching = searching;
    refresh();
}

// Gives the focus as the row rules know it. The open and reveal buttons have no value of their
// own, so focus on either gives nothing, the same as focus outside the row.
std::optional<DownloadRowFocus> DownloadTransferRow::focused() const
{
    const QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return std::nullopt;
    if (focus == m_column)
        return DownloadRowFocus::row;
    if (focus == m_cancel)
        return DownloadRowFocus::cancel;
    if (focus == m_restart)
        return DownloadRowFocus::restart;
    if (focus == m_origin)
        return DownloadRowFocus::origin;
    return std::nullopt;
}

DownloadRowInput DownloadTransferRow::input() const
{
    // The transfer supplies its own part; hover and focus are known just to the widget and are
    // added here, so the rules decide from one complete value.
    DownloadRowInput input = DownloadRowInput::of(*m_transfer);
    input.hovered = m_hovered;
    input.focused = focused();
    return input;
}

bool DownloadTransferRow::highlighted() const
{
    return m_searching && m_bindings && m_bindings->selected() == m_transfer->id();
}

double DownloadTransferRow::shownFillWidth() const
{
    // The width drawn now, which lags behind the target while the fill animates.
    return m_fillWidth;
}

QWidget* DownloadTransferRow::textColumn() const
{
    return m_column;
}

QString DownloadTransferRow::detailText() const
{
    // isHidden() tells whether the line itself was hidden, so the answer holds even while the
    // whole row is off screen, where isVisible() would be false.
    return m_detail->isHidden() ? QString() : m_detail->text();
}

QString DownloadTransferRow::trailingText() const
{
    return m_trailing->isHidden() ? QString() : m_trailing->text();
}

std::optional<SavedDownloadFile> DownloadTransferRow::savedFile() const
{
    const DownloadPhase& phase = m_transfer->phase.peek();
    if (phase.kind != Kind::saved)
        return std::nullopt;
    return phase.file;
}

// Brings every child into line with the current state and can be called at any time, also twice in
// a row. The order matters: layoutChildren() leaves out hidden widgets, so texts and visibility
// have to be settled before it runs.
void DownloadTransferRow::refresh()
{
    const DownloadRowInput row = input();
    const DownloadRowButtons buttons = DownloadRowRules::buttons(row);
    const bool saved = row.phase.kind == Kind::saved;
    const bool pending = row.pendingAction.has_value();

    m_tile->setKind(m_transfer->tileKind.peek());
    // In a saved row clicks on the tile and the name reach the open button beneath them.
    m_tile->setAttribute(Qt::WA_TransparentForMouseEvents, saved);
    m_column->setAttribute(Qt::WA_TransparentForMouseEvents, saved);
    m_open->setVisible(saved);
    m_open->setAccessibleName(QStringLiteral("Open ") + qt(m_transfer->name.peek()));

    const QColor text = uikit::toQColor(m_theme.tooltip.text);
    const QColor group = uikit::toQColor(m_theme.downloadRow.groupText);
    const QString name = qt(m_transfer->name.peek());
    m_name->setContent(name, name, QString());
    m_name->setColour(text);
    if (const auto line = DownloadRowRules::detailLine(row)) {
        m_detail->setContent(qt(line->shown), qt(line->accessibilityLabel), qt(line->accessibilityValue));
        m_detail->setToolTip(qt(line->tooltip));
        m_detail->setColour(group);
        // The fade belongs to the change from hidden to shown. Without this check each progress
        // update would start it again.
        if (m_detail->isHidden()) {
            m_detail->show();
            appear(m_detail, false);
        }
    } else {
        m_detail->hide();
    }
    if (const auto status = DownloadRowRules::trailingStatus(row)) {
        m_trailing->setContent(qt(*status), qt(*status), QString());
        m_trailing->setColour(text);
        if (m_trailing->isHidden()) {
            m_trailing->show();
            appear(m_trailing, false);
        }
    } else {
        m_trailing->hide();
    }

    const auto place = [this, pending](QWidget* button, bool shown, bool scaled) {
        // While an action is pending the commands are disabled and left out of the Tab order, so a
        // second one cannot be started from here before the first has ended.
        button->setEnabled(!pending);
        if (button != m_reveal)
            button->setFocusPolicy(pending ? Qt::NoFocus : Qt::TabFocus);
        if (shown && button->isHidden()) {
            button->show();
            appear(button, scaled);
        } else if (!shown) {
            button->hide();
        }
    };
    // With reduced motion the rules may give a scale of 1, and the buttons then fade in without
    // growing.
    const bool scaled = DownloadRowRules::actionAppearScale(m_reduced) < 1;
    place(m_reveal, buttons.reveal, false);
    // place() has just set this from the pending state like the others. Revealing the file is not
    // a transfer command, so it stays enabled during one.
    m_reveal->setEnabled(true);
    place(m_cancel, buttons.cancel, scaled);
    place(m_restart, buttons.restart, scaled);
    place(m_origin, buttons.origin, scaled);
    if (auto* glyph = dynamic_cast<RevealGlyph*>(m_reveal->label()))
        glyph->setInk(uikit::toQColor(m_theme.utilityControl.activeIcon));

    m_column->setFocusPolicy(DownloadRowRules::textColumnFocusable(row) ? Qt::TabFocus : Qt::NoFocus);

    const std::optional<double> fraction = m_transfer->fraction();
    // A transfer that is receiving and a quarter done fills 80 of a row 320 wide. In any other
    // phase, or when no fraction is known, the target is 0 and the fill goes away.
    setFillTarget(row.phase.kind == Kind::receiving && fraction ? *fraction * width() : 0);

    setAccessibleName(name);
    layoutChildren();
    update();
}

void DownloadTransferRow::setFillTarget(double target)
{
    // Compared with the end value, not the width drawn now, so the many refreshes during an
    // animation do not restart it. The validity check lets the first call through: an unset end
    // value also reads as 0.
    if (std::abs(m_fill->endValue().toDouble() - target) < 0.01 && m_fill->endValue().isValid())
        return;
    m_fill->stop();
    const auto animation = DownloadRowRules::fillAnimation(m_reduced);
    // The width jumps when there is no animation to use, when the fill is being cleared, or when
    // the row is not on screen. The repaint comes from the update() at the end of refresh().
    if (!animation || target == 0 || !isVisible()) {
        m_fill->setStartValue(target);
        m_fill->setEndValue(target);
        m_fillWidth = target;
        return;
    }
    // Starts from the width on screen, so a new target during an animation causes no jump: with
    // 120 drawn on the way to 160, a target of 200 runs from 120 to 200.
    m_fill->setStartValue(m_fillWidth);
    m_fill->setEndValue(target);
    animation->apply(*m_fill);
    m_fill->start();
}

void DownloadTransferRow::appear(QWidget* widget, bool scaled)
{
    if (!isVisible())
        return; // a row coming on screen fades in as a whole
    // The caller's scaled flag already takes reduced motion into account, so the scale is asked
    // for here as for full motion. The widget owns the effect and deletes an earlier one when this
    // replaces it.
    auto* effect = new AppearEffect(scaled ? DownloadRowRules::actionAppearScale(false) : 1.0, widget);
    widget->setGraphicsEffect(effect);
    auto* animation = new QVariantAnimation(widget);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(DownloadRowRules::actionsAnimationMilliseconds(m_reduced));
    animation->setEasingCurve(uikit::ChromeMotion::emphasis().curve);
    // The effect is the receiver, so this connection ends with it if a later appearance replaces
    // the effect while the animation still runs.
    connect(animation, &QVariantAnimation::valueChanged, effect,
        [effect](const QVariant& value) { effect->setProgress(value.toDouble()); });
    connect(animation, &QVariantAnimation::finished, widget, [widget, effect] {
        // An older animation may finish after a newer one has begun on the same widget; the
        // comparison keeps it from removing the newer effect. Once removed, the widget paints
        // directly again.
        if (widget->graphicsEffect() == effect)
            widget->setGraphicsEffect(nullptr);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void DownloadTransferRow::layoutChildren()
{
    const int inset = 6;
    const int spacing = 6;
    // The free right edge, which moves left with each widget placed. In a row 320 wide it starts
    // at 314; a status 40 wide goes to 274 and the next widget ends at 268.
    int right = width() - inset;
    // From the trailing edge: the status, then Restart or Return to Page, Cancel, reveal.
    const auto placeTrailing = [&](QWidget* widget, int w, int h) {
        if (widget->isHidden())
            return;
        right -= w;
        widget->setGeometry(right, (height - h) / 2, w, h);
        right -= spacing;
    };
    // Rounded up with one spare unit, since this line is drawn without an ellipsis and a width a
    // fraction too small would cut its last letter.
    if (!m_trailing->isHidden())
        placeTrailing(m_trailing, int(std::ceil(m_trailing->naturalWidth())) + 1,
            std::max(16, m_trailing->lineHeight()));
    for (QWidget* button : {static_cast<QWidget*>(m_origin), static_cast<QWidget*>(m_restart),
             static_cast<QWidget*>(m_cancel), static_cast<QWidget*>(m_reveal)}) {
        const QSize hint = button->sizeHint();
        placeTrailing(button, hint.width(), hint.height());
    }
    const int left = inset;
    // In a very narrow row the trailing widgets can use up all the width; the clamp keeps the
    // remaining part from becoming negative.
    const int mainWidth = std::max(0, right - left);
    m_open->setGeometry(left, 3, mainWidth, height - 6);
    m_tile->move(left, (height - m_tile->height()) / 2);
    const int columnLeft = left + m_tile->width() + spacing;
    const int columnWidth = std::max(0, right - columnLeft);
    const int nameHeight = std::max(17, m_name->lineHeight());
    const int detailHeight = m_detail->isHidden() ? 0 : m_detail->lineHeight();
    // The gap of 1 counts just when there is a detail line: 17 for the name and 14 for the detail
    // make 32, while the name alone makes 17. Either block is centred in the row.
    const int columnHeight = nameHeight + (detailHeight ? 1 + detailHeight : 0);
    m_column->setGeometry(columnLeft, (height - columnHeight) / 2, columnWidth, columnHeight);
    m_name->setGeometry(0, 0, columnWidth, nameHeight);
    if (detailHeight)
        m_detail->setGeometry(0, nameHeight + 1, columnWidth, detailHeight);
    // The open button covers the same area as the tile and the text, so it must stay the lowest
    // sibling or it would be drawn over them.
    m_open->lower();
}

void DownloadTransferRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A layout alone would not do, because the progress fill's target is a share of the row's
    // width.
    refresh();
}

void DownloadTransferRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    if (highlighted())
        painter.fillPath(shape, uikit::toQColor(m_theme.iconButton.hover));
    if (m_fillWidth > 0) {
        // The fill is a plain rectangle, and the clip gives it the row's rounded corners. It is
        // painted after the highlight and so lies on top of it.
        painter.setClipPath(shape);
        painter.fillRect(QRectF(0, 0, m_fillWidth, height), uikit::toQColor(m_theme.downloadRow.progressFill));
    }
}

void DownloadTransferRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // Set before the refresh, because input() passes the hover on to the rules that choose the
    // buttons.
    m_hovered = true;
    refresh();
}

void DownloadTransferRow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    refresh();
}

bool DownloadTransferRow::event(QEvent* event)
{
    if (event->type() == uikit::EnvironmentChangeEvent::eventType()) {
        // The event can arrive for a theme the row already has, after setTheme() for example;
        // comparing first avoids a needless refresh.
        if (const auto& theme = uikit::browserThemeRef(this); theme && !(*theme == m_theme)) {
            m_theme = *theme;
            m_tile->setColors(m_theme.downloadRow);
            refresh();
        }
    }
    return QWidget::event(event);
}

// Watches the row's children, because focus and key events go to them and not to the row.
// Returning true consumes a key; everything else continues to the child.
bool DownloadTransferRow::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        if (watched == m_open && m_bindings) {
            if (event->type() == QEvent::FocusIn) {
                m_bindings->setOpenFocus(m_transfer->id());
                if (m_searching)
                    m_bindings->setSelected(m_transfer->id());
            } else if (m_bindings->openFocus() == m_transfer->id()) {
                m_bindings->setOpenFocus(std::nullopt);
            }
        }
        // The actions show while the keyboard is on the row.
        QTimer::singleShot(0, this, [this] { refresh(); });
        // This pass keeps the row current at once; the posted one reads focused() again after the
        // focus has settled on its new widget, as when it moves between two buttons of the row.
        refresh();
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Caught before Qt moves the focus itself, because the next stop may be a button that is
        // still hidden and that Qt would pass over. Tab with a modifier, or without a target,
        // keeps Qt's own order.
        if (watched == m_column && key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) {
            const DownloadRowInput row = input();
            if (const auto target = DownloadRowRules::tabTarget(row)) {
                focusTarget(*target);
                return true;
            }
        }
        // Handled here and consumed even without a saved file, so the button does not act on the
        // same key as well.
        if (watched == m_reveal && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            if (const auto file = savedFile(); file && m_callbacks.reveal)
                m_callbacks.reveal(*file);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* DownloadTransferRow::widgetFor(DownloadRowFocus target) const
{
    switch (target) {
    case DownloadRowFocus::row:
        return m_column;
    case DownloadRowFocus::cancel:
        return m_cancel;
    case DownloadRowFocus::restart:
        return m_restart;
    case DownloadRowFocus::origin:
        return m_origin;
    }
    return m_column;
}

void DownloadTransferRow::focusTarget(DownloadRowFocus target)
{
    QWidget* widget = widgetFor(target);
    // Focus on the row shows its actions, so the button is on screen before it takes focus.
    refresh();
    // The focus is not on the target yet, so the refresh above may have left it hidden, and a
    // hidden widget cannot take focus at once. The second refresh then decides with the focus in
    // place.
    if (widget->isHidden())
        widget->show();
    widget->setFocus(Qt::TabFocusReason);
    refresh();
}

void DownloadTransferRow::activate(DownloadRowAction action, DownloadRowFocus focus, bool secondClick)
{
    // A click may already be on its way when an action becomes pending, so the state is checked
    // again here and not left to the disabled buttons.
    if (m_transfer->pendingAction.peek())
        return;
    if (secondClick)
        return;
    if (action == DownloadRowAction::returnToPage) {
        // Read afresh at the click, so a page that has gone since the last refresh is noticed and
        // the panel stays open. Otherwise the panel is dismissed before the command runs.
        m_transfer->refreshActions();
        if (!m_transfer->originAvailable.peek())
            return;
        if (m_callbacks.dismiss)
            m_callbacks.dismiss();
    } else if (focused() == focus) {
        // The button is about to be disabled and would lose the keyboard focus, so the focus is
        // parked on the text column first. This has to come before the command, which may set the
        // pending action during the call. The flag asks pendingActionChanged() to move the focus
        // back.
        focusTarget(DownloadRowFocus::row);
        m_restoreActionFocus = true;
    }
    if (const auto& commands = m_transfer->commands(); commands && commands->perform)
        commands->perform(action);
}

void DownloadTransferRow::pendingActionChanged()
{
    const std::optional<DownloadRowAction> pending = m_transfer->pendingAction.peek();
    // Just the step from some action to none counts as an end; a change from one pending action to
    // another does not.
    const bool ended = m_lastPending.has_value() && !pending;
    m_lastPending = pending;
    if (!ended || !m_restoreActionFocus)
        return;
    // Cleared before the posted step, so one action moves the focus back at most once.
    m_restoreActionFocus = false;
    // The controller settles the row and re-reads its actions in the same step: decide after it.
    QTimer::singleShot(0, this, [this] {
        // If the user has moved the focus elsewhere in the meantime, it is left there. Otherwise
        // the rules choose a button from the state as it is now, which may not be the button that
        // was used.
        if (focused() != DownloadRowFocus::row)
            return;
        const DownloadRowFocus target = DownloadRowRules::focusAfterAction(input());
        if (target != DownloadRowFocus::row)
            focusTarget(target);
    });
}

std::vector<std::string> DownloadTransferRow::accessibilityActionNames() const
{
    return DownloadRowRules::accessibilityActions(input());
}

void DownloadTransferRow::performAccessibilityAction(const std::string& name)
{
    // An assistive technology may act on a list it read earlier, so the name has to be among the
    // actions offered at this moment.
    const auto names = accessibilityActionNames();
    if (std::ranges::find(names, name) == names.end())
        return;
    const auto& commands = m_transfer->commands();
    if (!commands || !commands->perform)
        return;
    // Any offered name other than "Cancel" is sent as a restart, so an action added to the rules
    // needs a case of its own here.
    commands->perform(name == "Cancel" ? DownloadRowAction::cancel : DownloadRowAction::restart);
}

} // namespace plenix::downloads
