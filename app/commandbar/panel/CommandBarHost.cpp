/*
 * Turns the state of a panel presentation and its session into widgets, and turns typing, keys and
 * clicks into calls on those two. refresh() redraws from the session and then arms a watch, whose
 * next change posts another refresh(); edits therefore go to the presentation and come back as a
 * redraw. Phase changes run through animateTo(), which moves a picture of the panel while the live
 * widgets are transparent. Return, the Enter button and a chosen row meet in activate(). Work put
 * off to a later turn carries the generation it was meant for and is dropped when another opening
 * has begun. build() has to run first, since the other methods use its widgets without checking
 * them.
 */
#include "app/commandbar/panel/CommandBarHost.h"

#include "app/commandbar/panel/CommandBarCovers.h"
#include "app/commandbar/panel/CommandBarPreview.h"
#include "app/commandbar/panel/CommandBarRows.h"

#include "app/uikit/ChromeActionButtonStyle.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/ChromeFieldComposition.h"
#include "app/uikit/ChromeMotion.h"
#include "app/uikit/ChromeSurfaceView.h"
#include "app/uikit/ChromeTextField.h"
#include "app/uikit/ChromeTypography.h"
#include "app/uikit/ViewEnvironment.h"
#include "platform/Log.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace plenix::commandbar {

namespace {

constexpr int rulePadding = 20;
constexpr int footerPadding = 12;

// The rule has no colour of its own yet: restyle() fills it from the theme, and the layout methods
// give it its one-pixel height or width.
QWidget* makeRule(QWidget* parent)
{
    auto* rule = new QWidget(parent);
    rule->setAttribute(Qt::WA_TransparentForMouseEvents);
    rule->setAutoFillBackground(true);
    uikit::hideFromAccessibility(rule);
    return rule;
}

// The colour goes into the Window role because that is the role Qt paints when a widget fills its
// own background.
void fill(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void tintText(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

bool isSplit(const CommandBarResultList& list)
{
    return std::holds_alternative<CommandBarResultList::Layout::Split>(list.layout.value);
}

// A motion other than emphasis takes the quickLook duration. animateTo() chooses the easing curve
// by the same test, so the two choices have to change together.
int motionDuration(PanelAnimator::Motion motion)
{
    return motion == PanelAnimator::Motion::emphasis ? uikit::ChromeMotion::emphasis().durationMilliseconds()
                                                     : uikit::ChromeMotion::quickLook().durationMilliseconds();
}

} // namespace

Announcer::Announcer(QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("commandBar.announcement"));
    hide();
    // Asked anew at each announcement, so a screen reader started after the bar was built is still
    // served.
    m_listening = [] { return QAccessible::isActive(); };
}

void Announcer::announce(const QString& text)
{
    // An empty function counts as nobody listening. Nothing is recorded in that case either, so
    // announced() holds just the texts that were raised as alerts.
    if (!m_listening || !m_listening())
        return;
    // The text is set before the alert goes out, because the alert names this label and a screen
    // reader that follows it reads the label's current text.
    setText(text);
    m_announced.push_back(text);
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

ReturnKeyCap::ReturnKeyCap(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CommandReturn"));
    setFixedSize(26, 20);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    uikit::hideFromAccessibility(this);
}

void ReturnKeyCap::setColors(const QColor& glyph, const QColor& backing)
{
    m_glyph = glyph;
    m_backing = backing;
    update();
}

// Paints the backing first and the arrow over it. The glyph box is centred by its constants: (26 -
// 16) / 2 = 5 across and (20 - 16) / 2 = 2 down, so a change of the fixed size needs new offsets
// here.
void ReturnKeyCap::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_backing);
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
    // A Return key's arrow, in the 16 × 16 glyph box in the middle.
    const QRectF glyph(5, 2, 16, 16);
    QPainterPath arrow;
    // The shaft runs from (17.5, 6) down to (17.5, 11.5) and left to the tip at (8.5, 11.5). The
    // second moveTo starts the head as a stroke of its own, which passes through that same tip.
    arrow.moveTo(glyph.left() + 12.5, glyph.top() + 4);
    arrow.lineTo(glyph.left() + 12.5, glyph.top() + 9.5);
    arrow.lineTo(glyph.left() + 3.5, glyph.top() + 9.5);
    arrow.moveTo(glyph.left() + 6.5, glyph.top() + 6.5);
    arrow.lineTo(glyph.left() + 3.5, glyph.top() + 9.5);
    arrow.lineTo(glyph.left() + 6.5, glyph.top() + 12.5);
    QPen pen(m_glyph, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(arrow);
}

// The inner max keeps small windows from giving a negative width or a height below the two bars. A
// window of 1000 × 400 gives 720 × 384; one of 500 × 100 gives 484 × 104, which is taller than the
// window itself.
QSize CommandBarHost::panelSize(QSize window)
{
    const int width = std::min(std::max(window.width() - 16, 0), 720);
    const int height = std::min(std::max(window.height() - 16, 2 * barHeight), 450);
    return {width, height};
}

CommandBarHost::CommandBarHost(BrowserPanelPresentation& presentation, themes::ResolvedTheme theme, bool reduced,
    std::function<void()> dismiss, std::function<void(const CommandBarIntent&, std::int64_t)> submit, QWidget* parent)
    : QWidget(parent)
    , m_presentation(presentation)
    , m_theme(std::move(theme))
    , m_reduced(reduced)
    , m_dismiss(std::move(dismiss))
    , m_submit(std::move(submit))
{
    setObjectName(QStringLiteral("commandBar.host"));
    uikit::hideFromAccessibility(this);
    build();
    // The handlers use widgets from build(), so they are connected after it. The connections are
    // kept for the destructor to cut.
    m_connections.push_back(
        connect(&m_presentation, &BrowserPanelPresentation::phaseChanged, this, &CommandBarHost::phaseChanged));
    m_connections.push_back(connect(&m_presentation, &BrowserPanelPresentation::generationChanged, this,
        &CommandBarHost::generationChanged));
    m_connections.push_back(connect(&m_presentation, &BrowserPanelPresentation::focusRequestChanged, this,
        [this] { m_input->setFocusBinding(true); }));
    m_connections.push_back(connect(&m_presentation, &BrowserPanelPresentation::submissionErrorChanged, this,
        &CommandBarHost::errorChanged));
    m_connections.push_back(
        connect(&m_presentation, &BrowserPanelPresentation::invocationChanged, this, &CommandBarHost::refresh));
    // Progress starts at the value phaseChanged() will ask for below, so a bar built over a
    // visible presentation appears at once and does not animate in. The generation is recorded for
    // a like reason: generationChanged() then ignores the opening the host was built with.
    m_progress = m_presentation.phase() == BrowserPanelPresentation::Phase::visible ? 1 : 0;
    m_shownGeneration = m_presentation.generation();
    restyle();
    refresh();
    errorChanged();
    phaseChanged();
}

CommandBarHost::~CommandBarHost()
{
    // Cut here because the members are destroyed before QObject would drop the connections itself,
    // and a signal in between would run a handler on members that are gone.
    for (const auto& connection : m_connections)
        disconnect(connection);
}

void CommandBarHost::setArtworkLookups(ArtworkLookups lookups)
{
    m_rowsView->setArtworkLookups(std::move(lookups));
}

// Creates the widgets and wires them; colours and positions come later from restyle() and the
// layout methods. Creation order matters, as Qt stacks later siblings on top: the surface lies
// under the panel, and the footer's rule over the footer it overlaps.
void CommandBarHost::build()
{
    m_surface = new uikit::ChromeSurfaceView(uikit::ChromeRaisedSurface {m_theme, cornerRadius}, this);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("commandBar.panel"));
    m_panel->setAccessibleName(QStringLiteral("Command bar"));
    // Clicks on empty parts of the panel never reach the closing layer.
    m_panel->setAttribute(Qt::WA_NoMousePropagation);
    // One opacity value for the panel and everything in it. animateTo() uses it to hide the live
    // panel without hiding the widget, which would take the focus from the input.
    m_opacity = new QGraphicsOpacityEffect(m_panel);
    m_panel->setGraphicsEffect(m_opacity);

    uikit::ChromeTextField::Configuration field;
    field.title = QStringLiteral("Search or enter URL");
    field.identifier = QStringLiteral("commandBar.input");
    field.placeholder = QStringLiteral("Search or enter URL…");
    field.type = uikit::ChromeTextFieldType::commandBar;
    field.typography = uikit::ChromeTextFieldTypography::body;
    field.submit = [this] { activate(m_presentation.session().highlighted(), m_presentation.generation()); };
    field.cancel = [this] { escape(); };
    m_input = new uikit::ChromeTextField(std::move(field), m_panel);
    // The filter sees arrow presses before the line edit does, so arrowKey() can take them for the
    // selection. eventFilter() reads m_input, which is why the field is assigned first.
    m_input->lineEdit()->installEventFilter(this);
    connect(m_input, &uikit::ChromeTextField::textEdited, this,
        [this](const QString& text) { m_presentation.edit(text.toStdString()); });
    m_inputRule = makeRule(m_panel);

    m_rowsArea = new QWidget(m_panel);
    m_rowsArea->setObjectName(QStringLiteral("commandBar.rowsArea"));
    m_rows = new QWidget(m_rowsArea);
    m_rows->setObjectName(QStringLiteral("commandBar.rows"));
    m_rowsView = new CommandBarRows(
        m_presentation.session(), m_theme,
        [this](const CommandBarResult::ID& id) {
        // Only an opening or shown panel follows the pointer.
        const auto phase = m_presentation.phase();
        if (phase == BrowserPanelPresentation::Phase::opening || phase == BrowserPanelPresentation::Phase::visible)
            m_presentation.hover(id);
        },
        [this](const CommandBarResult::ID& id) { activate(id, m_presentation.generation()); }, m_rows);
    // The default target for scrolling; setScrollTo() can replace it, and scrollTo() does nothing
    // when it is empty.
    m_scrollTo = [this](const CommandBarResult::ID& id) { m_rowsView->scrollToRow(id); };
    m_divider = makeRule(m_rowsArea);
    m_preview = new QWidget(m_rowsArea);
    m_preview->setObjectName(QStringLiteral("commandBar.preview"));
    m_preview->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_previewCard = new CommandBarPreview(m_theme, m_preview, CommandBarCovers::delayed(m_presentation.environment()));
    m_empty = new QLabel(QStringLiteral("Tabs you open and searches you submit appear here."), m_rowsArea);
    m_empty->setObjectName(QStringLiteral("commandBar.empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_unavailable = new QLabel(m_rowsArea);
    m_unavailable->setObjectName(QStringLiteral("commandBar.unavailable"));
    m_unavailable->setAlignment(Qt::AlignCenter);
    m_unavailable->setWordWrap(true);
    // Plain text, so that a message containing something like <b> shows those characters and is
    // not taken for rich text by the label.
    m_unavailable->setTextFormat(Qt::PlainText);

    m_error = new QLabel(m_panel);
    m_error->setObjectName(QStringLiteral("commandBar.submissionError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setContentsMargins(rulePadding, 6, rulePadding, 6);
    m_error->setWordWrap(true);

    m_footer = new QWidget(m_panel);
    m_footerRule = makeRule(m_panel);
    m_enter = new uikit::ChromeActionButton(QStringLiteral("Enter"),
        uikit::ChromeActionButtonStyle {uikit::ChromeActionButtonStyle::Variant::ghost, {}}, m_footer);
    m_enter->setObjectName(QStringLiteral("commandBar.enter"));
    connect(m_enter, &QAbstractButton::clicked, this,
        [this] { activate(m_presentation.session().highlighted(), m_presentation.generation()); });
    m_keyCap = new ReturnKeyCap(m_footer);

    for (QLabel* label : {m_empty, m_unavailable, m_error})
        label->setFont(uikit::ChromeTypography::label());

    m_announcer = new Announcer(this);

    m_motion = new QVariantAnimation(this);
    // m_progress is the one value behind both opacity and scale, so a step of the motion needs no
    // more than a repaint of the host.
    connect(m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        update();
    });
    // Swaps the picture for the live panel again, at the end value: opaque after opening,
    // transparent after closing. Stopping a motion midway does not emit finished, so animateTo()
    // can interrupt one without this running.
    connect(m_motion, &QVariantAnimation::finished, this, [this] {
        m_snapshot = QPixmap();
        m_opacity->setOpacity(m_progress);
        update();
    });
}

// The surface holds a theme of its own, and restyle() does not touch it, so it is handed the new
// one here. The constructor can call restyle() alone because build() has just made the surface
// with the current theme.
void CommandBarHost::setTheme(themes::ResolvedTheme theme)
{
    m_theme = std::move(theme);
    m_surface->setSurface(uikit::ChromeRaisedSurface {m_theme, cornerRadius});
    restyle();
}

void CommandBarHost::restyle()
{
    uikit::setBrowserTheme(this, m_theme);
    m_rowsView->setTheme(m_theme);
    m_previewCard->setTheme(m_theme);
    const QColor border = uikit::toQColor(m_theme.dialog.border);
    for (QWidget* rule : {m_inputRule, m_footerRule, m_divider})
        fill(rule, border);
    fill(m_footer, uikit::toQColor(m_theme.actionButton.secondary));
    const QColor secondary = uikit::toQColor(m_theme.actionButton.secondaryText);
    for (QLabel* label : {m_empty, m_unavailable, m_error})
        tintText(label, secondary);
    // The key cap's colours depend on the theme and on whether a row is selected, and refresh() is
    // where they are set.
    refresh();
}

// Geometry.

void CommandBarHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutPanel();
}

void CommandBarHost::layoutPanel()
{
    const QSize size = panelSize(this->size());
    // Centres the panel: in a window of 1000 × 700 it is 720 × 450 at (140, 125).
    const QRect frame(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    m_panel->setGeometry(frame);
    m_surface->setSurfaceFrame(QRectF(frame));
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, frame.width(), frame.height()), cornerRadius, cornerRadius);
    // Cuts the children's square corners, such as the footer's, to the rounded frame. A mask also
    // limits mouse hits, so a click in a cut corner lands on the host and closes the bar.
    m_panel->setMask(QRegion(clip.toFillPolygon().toPolygon()));

    const int w = frame.width();
    m_input->setGeometry(rulePadding, 0, std::max(w - 2 * rulePadding, 0), barHeight);
    m_inputRule->setGeometry(0, barHeight - 1, w, 1);
    // heightForWidth can answer -1 when a label has no such height, hence the max below. The error
    // line takes its space from the rows: a 720 × 450 panel leaves them 450 - 104 = 346, or 316
    // with an error 30 high.
    const int errorHeight = m_error->isVisible() ? m_error->heightForWidth(w) : 0;
    const int rowsHeight = std::max(frame.height() - 2 * barHeight - std::max(errorHeight, 0), 0);
    m_rowsArea->setGeometry(0, barHeight, w, rowsHeight);
    m_error->setGeometry(0, barHeight + rowsHeight, w, std::max(errorHeight, 0));
    m_footer->setGeometry(0, frame.height() - barHeight, w, barHeight);
    m_footerRule->setGeometry(0, frame.height() - barHeight, w, 1);
    // The label, then its key cap, at the trailing end.
    const QSize enter = m_enter->sizeHint();
    // Placed from the right edge: with a width of 720 the cap starts at 720 - 12 - 26 = 682, and
    // the button ends there, as wide as its current label asks.
    const int capLeft = w - footerPadding - m_keyCap->width();
    m_keyCap->move(capLeft, (barHeight - m_keyCap->height()) / 2);
    m_enter->setGeometry(capLeft - enter.width(), (barHeight - enter.height()) / 2, enter.width(), enter.height());
    layoutRows();
}

// Splits the rows area by m_split. At a width of 720 the rows get 288 and the preview 432. Both
// products are cut to whole pixels and the preview is set from the right, so a width of 501 gives
// 200 and 300 with one pixel left between them. The divider covers the last pixel column of the
// rows.
void CommandBarHost::layoutRows()
{
    const QRect area = m_rowsArea->rect();
    const int w = area.width();
    const int rowsWidth = m_split ? static_cast<int>(0.4 * w) : w;
    m_rows->setGeometry(0, 0, rowsWidth, area.height());
    m_rowsView->setGeometry(m_rows->rect());
    m_divider->setGeometry(rowsWidth - 1, 0, 1, area.height());
    m_divider->setVisible(m_split);
    const int previewWidth = static_cast<int>(0.6 * w);
    m_preview->setGeometry(w - previewWidth, 0, previewWidth, area.height());
    m_preview->setVisible(m_split);
    m_previewCard->setGeometry(m_preview->rect());
    m_empty->setGeometry(area);
    m_unavailable->setGeometry(area.adjusted(rulePadding, 0, -rulePadding, 0));
}

// What the presentation and the session say.

void CommandBarHost::watchSession()
{
    // A change is taken up on the next turn, once the change that caused it has finished.
    const QPointer<CommandBarHost> self = this;
    // The first function reads the session values the bar is drawn from; the second is called when
    // they change. The new token replaces the previous watch.
    m_sessionWatch = library::trackObservation(
        [this] {
        CommandBarSession& session = m_presentation.session();
        (void)session.list();
        (void)session.highlighted();
        (void)session.query();
        },
        [self] {
        // Several changes in one turn share a single posted refresh. The flag is cleared before
        // refresh() runs, so a change made during it can post the next one.
        if (!self || self->m_refreshPosted)
            return;
        self->m_refreshPosted = true;
        QTimer::singleShot(0, self.data(), [self] {
            if (!self)
                return;
            self->m_refreshPosted = false;
            self->refresh();
        });
    });
}

// Copies the session's state into the widgets, then watches it again. It can run at any time after
// build(), and repeating it without a change adds nothing to the log.
void CommandBarHost::refresh()
{
    CommandBarSession& session = m_presentation.session();
    const CommandBarResultList& list = session.list();
    m_input->setText(QString::fromStdString(session.query()));

    const bool split = isSplit(list);
    // m_split has to be set before layoutRows(), which takes the column width and the preview's
    // visibility from it.
    if (split != m_split) {
        // The column and the preview change size at once, never animated.
        m_split = split;
        layoutRows();
    }
    const bool emptyRecents =
        std::holds_alternative<CommandBarResultList::Layout::Recents>(list.layout.value) && list.rows.empty();
    m_empty->setVisible(emptyRecents);
    const auto* unavailable = std::get_if<CommandBarResultList::Layout::Unavailable>(&list.layout.value);
    m_unavailable->setVisible(unavailable != nullptr);
    const QString message = unavailable ? QString::fromStdString(unavailable->message) : QString();
    // Comparing with the label's text keeps the debug line to one per message, though refresh()
    // runs far more often.
    if (message != m_unavailable->text()) {
        m_unavailable->setText(message);
        static const platform::Log log("local.plenix.browser", "Host");
        if (unavailable && log.isEnabled(platform::LogLevel::debug))
            log.debug("The command bar shows \"" + unavailable->message + "\"");
    }

    m_rowsView->setTarget(m_presentation.target());
    m_rowsView->refresh();
    m_rowsArea->update();
    logRows();

    const std::optional<CommandBarResult> selected = session.selected();
    // Without a split layout the card is given no row, so it keeps nothing from an earlier list.
    m_previewCard->setRow(split ? selected : std::nullopt);
    m_preview->update();
    logPreview();
    m_enter->setEnabled(selected.has_value());
    m_enter->setText(
        selected ? QString::fromStdString(selected->intent().label(m_presentation.target())) : QStringLiteral("Enter"));
    m_keyCap->setColors(uikit::toQColor(selected ? m_theme.iconButton.icon : m_theme.iconButton.disabledIcon),
        uikit::toQColor(m_theme.iconButton.hover));
    // The Enter label above may have changed its length, and the button's place depends on its
    // size hint.
    if (m_panel->width() > 0)
        layoutPanel();
    // Last, so that the watch starts from the state just drawn.
    watchSession();
}

void CommandBarHost::logRows()
{
    // What the rows list, for whoever reads the host's log: each section's title and its rows'
    // identifiers, the highlighted one marked.
    static const platform::Log log("local.plenix.browser", "Host");
    if (!log.isEnabled(platform::LogLevel::debug))
        return;
    const CommandBarSession& session = m_presentation.session();
    std::string text;
    for (const auto& section : session.list().sections) {
        // Sections Tabs with rows a and b, b highlighted, and Recent with row c give "Tabs: a b* |
        // Recent: c".
        text += text.empty() ? "" : " | ";
        text += section.title + ":";
        for (const auto& row : section.rows) {
            const bool highlighted = session.highlighted() && *session.highlighted() == row.id();
            text += " " + row.id().identifier() + (highlighted ? "*" : "");
        }
    }
    // The last text is kept so that a refresh which changes neither rows nor highlight logs
    // nothing.
    if (text == m_loggedRows)
        return;
    m_loggedRows = text;
    log.debug("The command bar lists " + text);
}

// Reads the card's current row and object name, so it has to follow setRow(). An empty preview is
// remembered but not logged; a row shown again after one is therefore logged again.
void CommandBarHost::logPreview()
{
    static const platform::Log log("local.plenix.browser", "Host");
    if (!log.isEnabled(platform::LogLevel::debug))
        return;
    const auto& row = m_previewCard->row();
    std::string text;
    if (row) {
        const auto page = row->page();
        text = m_previewCard->card()->objectName().toStdString() + " \"" + row->title() + "\""
            + (page && !page->address.empty() ? " at \"" + page->address + "\"" : std::string());
    }
    if (text == m_loggedPreview)
        return;
    m_loggedPreview = text;
    if (!text.empty())
        log.debug("The command bar previews " + text);
}

// Visibility and text are set before layoutPanel(), which reads both to decide how much height the
// rows give up.
void CommandBarHost::errorChanged()
{
    const auto& error = m_presentation.submissionError();
    m_error->setVisible(error.has_value());
    m_error->setText(error ? QString::fromStdString(*error) : QString());
    if (error)
        m_announcer->announce(m_error->text());
    layoutPanel();
}

// isOpen() decides whether the panel takes input, while the phase decides whether it is shown.
// During opening the panel is already shown but its target progress is 0, so it can be laid out
// before reveal() moves it in.
void CommandBarHost::phaseChanged()
{
    const auto phase = m_presentation.phase();
    const bool open = m_presentation.isOpen();
    // Hits and assistive technologies reach the panel only while it is open.
    m_panel->setAttribute(Qt::WA_TransparentForMouseEvents, !open);
    themes::surface::setHiddenFromAccessibility(m_panel, !open);
    m_panel->setVisible(phase != BrowserPanelPresentation::Phase::hidden);
    animateTo(phase == BrowserPanelPresentation::Phase::visible ? 1 : 0, m_presentation.phaseMotion());
}

void CommandBarHost::animateTo(double progress, std::optional<PanelAnimator::Motion> motion)
{
    m_motion->stop();
    // Jumps to the end state when no motion is asked for, when there is no distance to cover, or
    // when the host is not on screen to show it. The snapshot is dropped so that paintEvent()
    // draws nothing over the result.
    if (!motion || m_progress == progress || !isVisible()) {
        m_progress = progress;
        m_snapshot = QPixmap();
        m_opacity->setOpacity(progress);
        update();
        return;
    }
    // The live panel steps aside while its picture moves.
    m_opacity->setOpacity(1);
    m_snapshot = m_panel->grab();
    m_opacity->setOpacity(0);
    // Starts from the current progress, so a motion turned round at 0.6 goes on from 0.6 without a
    // jump.
    m_motion->setStartValue(m_progress);
    m_motion->setEndValue(progress);
    m_motion->setEasingCurve(*motion == PanelAnimator::Motion::emphasis ? uikit::ChromeMotion::emphasis().curve
                                                                        : uikit::ChromeMotion::quickLook().curve);
    m_motion->setDuration(motionDuration(*motion));
    m_motion->start();
}

double CommandBarHost::shownOpacity() const
{
    return m_progress;
}

double CommandBarHost::shownScale() const
{
    if (m_reduced)
        return 1;
    // Runs from closedScale to 1: at a progress of 0.5 it is 0.98 + 0.02 × 0.5 = 0.99. With
    // reduced motion the size stays fixed and the opacity alone changes.
    return closedScale + (1 - closedScale) * m_progress;
}

bool CommandBarHost::takesHits() const
{
    return !m_panel->testAttribute(Qt::WA_TransparentForMouseEvents);
}

void CommandBarHost::paintEvent(QPaintEvent*)
{
    if (m_snapshot.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(m_progress);
    const QPointF centre = QRectF(m_panel->geometry()).center();
    const double scale = shownScale();
    // Moving the origin to the panel's centre and back makes the picture grow around its middle
    // instead of the window's corner.
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    painter.drawPixmap(m_panel->geometry().topLeft(), m_snapshot);
}

void CommandBarHost::mousePressEvent(QMouseEvent* event)
{
    // A click beside the panel closes the bar, in every phase.
    event->accept();
    if (m_dismiss)
        m_dismiss();
}

// A host built during an opening gets no new generation for it, so its being shown starts the
// reveal.
void CommandBarHost::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    revealIfOpening();
}

void CommandBarHost::generationChanged()
{
    // A generation already handled is ignored, so the same opening does not refresh and take the
    // focus again.
    if (m_presentation.generation() == m_shownGeneration)
        return;
    m_shownGeneration = m_presentation.generation();
    refresh();
    revealIfOpening();
    // Focus is taken once the new opening has settled, and only for that opening.
    const std::int64_t generation = m_presentation.generation();
    const QPointer<CommandBarHost> self = this;
    QTimer::singleShot(0, this, [self, generation] {
        if (self && self->m_presentation.isOpen() && self->m_presentation.generation() == generation)
            self->m_input->setFocusBinding(true);
    });
}

// Does nothing outside the opening phase. Both posted steps compare the generation again when they
// run, so an opening replaced in the meantime is neither revealed nor given the focus by them.
void CommandBarHost::revealIfOpening()
{
    if (m_presentation.phase() != BrowserPanelPresentation::Phase::opening)
        return;
    const QPointer<CommandBarHost> self = this;
    const std::int64_t generation = m_presentation.generation();
    // Once the panel's content is on screen.
    QTimer::singleShot(0, this, [self, generation] {
        if (self && self->m_presentation.generation() == generation)
            self->m_presentation.reveal(self->m_reduced);
    });
    const std::int64_t focusGeneration = generation;
    QTimer::singleShot(0, this, [self, focusGeneration] {
        if (self && self->m_presentation.isOpen() && self->m_presentation.generation() == focusGeneration)
            self->m_input->setFocusBinding(true);
    });
}

// Keys and activation.

bool CommandBarHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_input->lineEdit() && event->type() == QEvent::KeyPress
        && arrowKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Returns true when the key is used up and false when the line edit should have it. It is left to
// the field when the bar is closed, when nothing is selected, or while an input method holds
// marked text and needs the arrows itself.
bool CommandBarHost::arrowKey(QKeyEvent* key)
{
    if (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down)
        return false;
    CommandBarSession& session = m_presentation.session();
    if (!m_input->lineEdit()->hasFocus() || !session.selected() || !m_presentation.isOpen())
        return false;
    if (const auto& origin = m_presentation.origin(); origin && origin->hasMarkedText())
        return false;
    // The keypad and function-key flags that arrows carry are no modifiers the user holds.
    constexpr auto held = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if ((key->modifiers() & held) != Qt::NoModifier)
        return false;
    // A copy from before the move, to compare with afterwards. When the selection stays where it
    // was, the key is still used up, so the caret does not move, but nothing is scrolled or
    // spoken.
    const auto before = session.highlighted();
    m_presentation.moveSelection(key->key() == Qt::Key_Up ? -1 : 1);
    const auto after = session.selected();
    if (!after || after->id() == before)
        return true;
    scrollTo(after->id());
    m_announcer->announce(
        QString::fromStdString(after->accessibleName() + ", " + after->intent().label(m_presentation.target())));
    return true;
}

void CommandBarHost::scrollTo(const CommandBarResult::ID& id)
{
    if (m_scrollTo)
        m_scrollTo(id);
}

// The first Escape during a composition ends that and leaves the bar open; the next one dismisses
// it.
void CommandBarHost::escape()
{
    // Escape first ends an input-method composition in the bar's own input.
    if (m_presentation.origin() && uikit::cancelFieldComposition(window(), false))
        return;
    if (m_dismiss)
        m_dismiss();
}

// Drops the request without a word when the generation is not the current one, the bar is not
// open, text is still being composed, there is no id, or the session returns no row for it.
void CommandBarHost::activate(const std::optional<CommandBarResult::ID>& id, std::int64_t generation)
{
    CommandBarSession& session = m_presentation.session();
    if (generation != m_presentation.generation() || !m_presentation.isOpen())
        return;
    if (const auto& origin = m_presentation.origin(); origin && origin->hasMarkedText())
        return;
    if (!id)
        return;
    // Held by value, so the row's intent stays valid whatever the calls below do to the session's
    // list.
    const std::optional<CommandBarResult> row = session.select(*id);
    if (!row)
        return;
    // With a destination the intent goes out through m_submit together with its generation, and
    // the bar is not dismissed here: closing it is left to the receiver.
    if (std::holds_alternative<BrowserPanelPresentation::Destination>(m_presentation.invocation())) {
        if (m_submit)
            m_submit(row->intent(), generation);
        return;
    }
    // The development preview consumes its own intents.
    if (session.receive(row->intent()) == CommandBarSession::Disposition::keepOpen) {
        if (const auto highlighted = session.highlighted())
            scrollTo(*highlighted);
        return;
    }
    if (m_dismiss)
        m_dismiss();
}

} // namespace plenix::commandbar
