/*
 * Draws the recent-tab panel and keeps it in step with the session's gesture. TabSwitcherPreview
 * is the backdrop; it follows the gesture and the presentation, and hands the snapshot and the
 * highlighted frame to a TabSwitcherRow, which reuses cards by identity and scrolls the
 * highlighted one into view. Clicks and arrow keys go the other way: they change the gesture, and
 * its notification then updates the cards. Covers are read while the presentation counts as shown,
 * a state the panel passes down through row and card.
 */
#include "app/window/switcher/TabSwitcherViews.h"

#include "app/commandbar/panel/BrowserPanelPresentation.h"
#include "app/commandbar/panel/CommandBarHost.h"
#include "app/uikit/AccessibleFactory.h"
#include "app/uikit/ChromeContentArtwork.h"
#include "app/uikit/ChromeRaisedSurface.h"
#include "app/uikit/ThemeQt.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace plenix::window::switcher {
namespace {

using themes::ThemeRole;

QColor shellColor(const themes::ResolvedTheme& theme, ThemeRole role)
{
    return uikit::toQColor(uikit::roleColor(theme.shell, role));
}

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A card to assistive technology: a button with the tab's name, its place in the strip and
// the selected state of the highlighted card.
class CardAccessible final : public QAccessibleWidget {
public:
    explicit CardAccessible(TabSwitcherCard* card)
        : QAccessibleWidget(card, QAccessible::Button)
    {
    }
    TabSwitcherCard* card() const { return static_cast<TabSwitcherCard*>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        // The place, such as "2 of 5", is kept up to date by the row in setCards.
        if (t == QAccessible::Value)
            return card()->position;
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = card()->selected();
        state.focusable = false;
        return state;
    }
    // The favicon and the cover are child widgets of the card; reporting no children keeps the
    // card a single element.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
};

// Qt names no escape action; assistive technologies find it by this name.
QString escapeAction()
{
    return QStringLiteral("escape");
}

// The tray: one modal element named "Tab switcher" whose escape dismisses.
class TrayAccessible final : public QAccessibleWidget {
public:
    TrayAccessible(QWidget* tray, std::function<void()> dismiss)
        : QAccessibleWidget(tray, QAccessible::Dialog)
        , m_dismiss(std::move(dismiss))
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.modal = true;
        if (widget()->testAttribute(Qt::WA_TransparentForMouseEvents))
            state.invisible = true;
        return state;
    }
    QStringList actionNames() const override { return {escapeAction()}; }
    void doAction(const QString& name) override
    {
        if (name == escapeAction() && m_dismiss)
            m_dismiss();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    std::function<void()> m_dismiss;
};

class SwitcherTray final : public QWidget {
public:
    SwitcherTray(const themes::ResolvedTheme& theme, QWidget* parent)
        : QWidget(parent)
        , m_theme(theme)
    {
        setObjectName(QStringLiteral("tabSwitcher.panel"));
        setAccessibleName(QStringLiteral("Tab switcher"));
        // Focus has to land here, since the panel's event filter reads Escape and the arrows from
        // the tray's key presses.
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_MacShowFocusRect, false);
    }
    std::function<void()> dismiss;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        uikit::ChromeRaisedSurface {m_theme, TabSwitcherPreview::trayRadius}.paint(painter, QRectF(rect()));
    }
    // A press inside the tray but beside the cards stays with the tray, off the backdrop.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

private:
    themes::ResolvedTheme m_theme;
};

QAccessibleInterface* switcherAccessibility(const QString& className, QObject* object)
{
    if (className == QLatin1String(TabSwitcherCard::staticMetaObject.className()))
        return new CardAccessible(static_cast<TabSwitcherCard*>(object));
    return nullptr;
}

} // namespace

// Two tabs titled "Inbox" whose plenix differs read as "Inbox, A" and "Inbox, B"; with the same
// plenix both stay "Inbox", as the suffix would not tell them apart.
QString accessibleName(const VisitedTab& tab, const std::vector<VisitedTab>& among)
{
    const QString title = fromUtf8(tab.frame.title);
    for (const VisitedTab& other : among) {
        if (other.id() != tab.id() && other.frame.title == tab.frame.title && other.frame.plenix != tab.frame.plenix)
            return title + QStringLiteral(", ") + fromUtf8(tab.plenixName);
    }
    return title;
}

// Gives the width the cards ask for, capped at the window's less 16. Three cards ask for 3 × 192 +
// 40 + 2 × 16 = 648; a window of 600 allows 584, and the row scrolls. A window narrower than 16
// gives 0, not a negative width.
double trayWidth(double windowWidth, std::size_t cards)
{
    const double n = double(cards);
    const double ideal = n * 192 + 40 + (n - 1) * 16;
    return std::min(std::max(windowWidth - 16, 0.0), ideal);
}

QString cardIdentifier(const library::FrameIdentity& frame)
{
    return QStringLiteral("tabSwitcher.card.") + QString::fromStdString(frame.text()).toUpper();
}

// The cover.

TabSwitcherCover::TabSwitcherCover(const VisitedTab& tab, const themes::ResolvedTheme& theme, TabSwitcherCovers* covers,
    QWidget* parent)
    : QWidget(parent)
    , m_tab(tab)
    , m_theme(theme)
    , m_covers(covers)
{
    setFixedSize(pictureSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    restart(std::nullopt);
}

void TabSwitcherCover::setReading(bool reading)
{
    m_reading = reading;
    refresh();
}

// Compares the wanted state with the one last started and restarts on a difference. There are
// three states: no value while not reading, false when the cover is not ready or there are no
// covers to ask, and true when it is ready. Repeated calls in one state therefore start no second
// read.
void TabSwitcherCover::refresh()
{
    // Readiness is asked only while the panel shows.
    std::optional<bool> readiness;
    if (m_reading)
        readiness = m_covers ? m_covers->previewReady(m_tab.id()) : false;
    if (m_task && *m_task == readiness)
        return;
    restart(readiness);
}

void TabSwitcherCover::restart(std::optional<bool> readiness)
{
    m_task = readiness;
    // Replacing the token expires the old one, which drops a read still under way even when no new
    // read follows below.
    m_taskToken = std::make_shared<int>(0);
    if (!m_reading || !readiness || !m_covers)
        return;
    // A picture already held is kept while nothing is ready; once readiness turns true it is read
    // afresh. Without a picture the read is tried in either state.
    if (!m_image.isNull() && !*readiness)
        return;
    const std::weak_ptr<int> token = m_taskToken;
    const QPointer<TabSwitcherCover> self = this;
    m_covers->cachedCover(m_tab, [self, token](QImage image) {
        // A read that the cover outlived, or that a newer one replaced, is dropped.
        if (!self || token.expired() || image.isNull())
            return;
        self->m_image = std::move(image);
        self->update();
    });
}

void TabSwitcherCover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), radius, radius);
    painter.setClipPath(clip);
    if (m_image.isNull()) {
        uikit::drawContentArtwork(painter, uikit::ChromeContentArtworkSource::unavailable(),
            uikit::ChromeContentArtworkSize::prominent, QRectF(rect()), shellColor(m_theme, ThemeRole::iconSecondary));
        return;
    }
    // Fills the frame with its aspect kept; the clip crops the rest.
    const QSizeF scaled = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    // For example, a 100 × 100 image in a 100 × 50 frame keeps its size and is drawn at y = -25,
    // losing 25 above and below.
    const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
        scaled.height());
    painter.drawImage(target, m_image);
}

// The card.

TabSwitcherCard::TabSwitcherCard(const VisitedTab& tab, const themes::ResolvedTheme& theme, TabSwitcherCovers* covers,
    QWidget* parent)
    : QAbstractButton(parent)
    , m_tab(tab)
    , m_theme(theme)
    , m_covers(covers)
{
    uikit::installAccessibleFactory(switcherAccessibility);
    setFixedSize(size);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(cardIdentifier(tab.id()));
    setAccessibleName(fromUtf8(tab.frame.title));
    m_favicon = new uikit::ChromeContentArtwork(uikit::ChromeContentArtworkSource::unavailable(),
        uikit::ChromeContentArtworkSize::caption, this);
    // The favicon must not take the mouse, or a click on it would miss the button.
    m_favicon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_favicon->setTheme(theme);
    makeCover();
    setSelected(false);
}

// Builds a new cover instead of changing the old one: a read pending for the deleted cover finds
// its pointer null, so a picture of the former tab cannot land on the new one. The reading state
// is handed on, since the new cover does not know it.
void TabSwitcherCard::makeCover()
{
    delete m_cover;
    m_cover = new TabSwitcherCover(m_tab, m_theme, m_covers, this);
    m_cover->move(4, 4);
    m_cover->setReading(m_reading);
    m_cover->show();
}

// Takes the tab's newer data. The cover is rebuilt only when its key differs, since a rebuild
// drops the picture and shows the placeholder until a read comes back. The accessible name is left
// to the row, which knows the other tabs.
void TabSwitcherCard::setTab(const VisitedTab& tab)
{
    const bool freshCover = !(TabSwitcherCover::Key::of(tab) == TabSwitcherCover::Key::of(m_tab));
    m_tab = tab;
    if (freshCover)
        makeCover();
    update();
}

// Repaints the card alone; the ring lies outside it, so the caller also has to update the strip.
void TabSwitcherCard::setSelected(bool selected)
{
    m_selected = selected;
    m_favicon->setInk(shellColor(m_theme, selected ? ThemeRole::textPrimary : ThemeRole::textSecondary));
    update();
}

void TabSwitcherCard::setReading(bool reading)
{
    m_reading = reading;
    m_cover->setReading(reading);
}

QColor TabSwitcherCard::ringColor() const
{
    return shellColor(m_theme, m_selected ? ThemeRole::textSecondary : ThemeRole::borderDefault);
}

void TabSwitcherCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF coverArea(0, 0, size.width(), coverHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shellColor(m_theme, m_selected ? ThemeRole::boundary : ThemeRole::inset));
    painter.drawRoundedRect(coverArea, coverRadius, coverRadius);

    // The title line: favicon, 7 points, the title on one line, centred in 192 × 26 with 4 of padding.
    const QRectF line(4, coverHeight + 6, size.width() - 8, 26);
    QFont font = this->font();
    font.setPointSizeF(13);
    font.setWeight(m_selected ? QFont::Medium : QFont::Normal);
    const QFontMetricsF metrics(font);
    const double side = uikit::ChromeContentArtworkMetrics::of(uikit::ChromeContentArtworkSize::caption).side;
    const double room = line.width() - side - 7;
    const QString title = metrics.elidedText(fromUtf8(m_tab.frame.title), Qt::ElideRight, room);
    // The elided title is measured again so that favicon, gap and title are centred as one. With a
    // line of 184 and 100 used, left is 4 + 42 = 46.
    const double used = side + 7 + metrics.horizontalAdvance(title);
    const double left = line.left() + std::max(0.0, (line.width() - used) / 2);
    // The favicon is a widget, but its place depends on the measured title, so it is set during
    // painting.
    m_favicon->setGeometry(int(left), int(line.center().y() - side / 2), int(side), int(side));
    painter.setFont(font);
    painter.setPen(
        m_selected ? shellColor(m_theme, ThemeRole::textPrimary) : uikit::toQColor(m_theme.raisedLoud.sectionHeading));
    painter.drawText(QRectF(left + side + 7, line.top(), room, line.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
}

// The row.

namespace {

// The cards' stack; it draws each card's ring around its cover area, outside the card.
class CardStrip final : public QWidget {
public:
    using QWidget::QWidget;
    std::vector<TabSwitcherCard*>* cards = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!cards)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        for (TabSwitcherCard* card : *cards) {
            const double ring = card->ringWidth();
            const QRectF area(card->x(), card->y(), TabSwitcherCard::size.width(), TabSwitcherCard::coverHeight);
            QPen pen(card->ringColor(), ring);
            painter.setPen(pen);
            // A pen straddles its path, so growing by half the ring puts the ring's inner side on
            // the cover's edge: a ring of 2 grows the area by 1 and covers 0 to 2 outside it. The
            // corner radius grows by the same amount to keep the curves parallel.
            const double grow = ring / 2;
            painter.drawRoundedRect(area.adjusted(-grow, -grow, grow, grow), TabSwitcherCard::coverRadius + grow,
                TabSwitcherCard::coverRadius + grow);
        }
    }
};

} // namespace

TabSwitcherRow::TabSwitcherRow(const themes::ResolvedTheme& theme, TabSwitcherCovers* covers,
    std::function<void(const library::FrameIdentity&)> select, QWidget* parent)
    : QScrollArea(parent)
    , m_theme(theme)
    , m_covers(covers)
    , m_select(std::move(select))
{
    setObjectName(QStringLiteral("tabSwitcher.row"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    auto* strip = new CardStrip;
    strip->cards = &m_cards;
    m_strip = strip;
    setWidget(m_strip);
    // The scroll area fills its content's background; the tray's surface shows through instead.
    m_strip->setAutoFillBackground(false);
    m_mask = new uikit::ChromeScrollMask(Qt::Horizontal, this);
    m_mask->setEnabled(false);
    // The row owns the effect from here; setting another one later would delete it and leave
    // m_mask dangling.
    setGraphicsEffect(m_mask);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { trackEdges(); });
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { trackEdges(); });
}

TabSwitcherCard* TabSwitcherRow::card(const library::FrameIdentity& frame) const
{
    const auto found =
        std::find_if(m_cards.begin(), m_cards.end(), [&](TabSwitcherCard* c) { return c->tab().id() == frame; });
    return found == m_cards.end() ? nullptr : *found;
}

// Matches cards to tabs by identity. A reused card is taken out of m_cards, so what is left there
// after the loop belongs to tabs that are gone and is deleted. Place, name and selection are then
// set for the whole row, because one tab coming or going changes the numbering of others and can
// change their names.
void TabSwitcherRow::setCards(const std::vector<VisitedTab>& cards)
{
    // A tab that stays keeps its card, and with it its cover.
    std::vector<TabSwitcherCard*> next;
    for (const VisitedTab& tab : cards) {
        TabSwitcherCard* card = this->card(tab.id());
        if (card) {
            m_cards.erase(std::find(m_cards.begin(), m_cards.end(), card));
            card->setTab(tab);
        } else {
            card = new TabSwitcherCard(tab, m_theme, m_covers, m_strip);
            // A card made while the panel shows must be told to read here, as the row's setReading
            // passes on changes only.
            card->setReading(m_reading);
            // The identity is captured, not the tab, so the click stays right after setTab brings
            // new data.
            connect(card, &QAbstractButton::clicked, this, [this, frame = tab.id()] {
                if (m_select)
                    m_select(frame);
            });
            card->show();
        }
        next.push_back(card);
    }
    for (TabSwitcherCard* gone : m_cards)
        delete gone;
    m_cards = std::move(next);
    const int n = int(m_cards.size());
    for (int i = 0; i < n; ++i) {
        TabSwitcherCard* card = m_cards[std::size_t(i)];
        card->move(8 + i * pitch, 20);
        card->setAccessibleName(switcher::accessibleName(card->tab(), cards));
        card->position = QStringLiteral("%1 of %2").arg(i + 1).arg(n);
        card->setSelected(m_highlighted && card->tab().id() == *m_highlighted);
    }
    m_strip->resize(pitch * n, height);
    m_strip->update();
    // Comes after the strip's resize, which decides how far the row can scroll.
    reveal();
    trackEdges();
}

// With no frame, or one without a card, no card is selected and the scroll stays where it is. The
// strip is repainted too, since it draws the rings.
void TabSwitcherRow::setHighlighted(const std::optional<library::FrameIdentity>& highlighted)
{
    const bool changed = highlighted != m_highlighted;
    m_highlighted = highlighted;
    for (TabSwitcherCard* card : m_cards)
        card->setSelected(m_highlighted && card->tab().id() == *m_highlighted);
    m_strip->update();
    if (changed)
        reveal();
}

void TabSwitcherRow::setReading(bool reading)
{
    if (reading == m_reading)
        return;
    m_reading = reading;
    for (TabSwitcherCard* card : m_cards)
        card->setReading(reading);
}

// Reveals and reads the edges itself, because setting the same fixed size again brings no resize
// event.
void TabSwitcherRow::setRowWidth(double width)
{
    m_width = width;
    setFixedSize(int(std::round(width)), height);
    m_mask->setLength(width);
    reveal();
    trackEdges();
}

void TabSwitcherRow::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // The viewport takes its width from the layout: the reveal and the edges follow it.
    reveal();
    trackEdges();
}

void TabSwitcherRow::reveal()
{
    if (!m_highlighted)
        return;
    // Reveals land at once: the least scroll that shows the card and its side paddings whole.
    if (TabSwitcherCard* card = this->card(*m_highlighted)) {
        ensurePolished();
        widget()->resize(widget()->size());
        ensureWidgetVisible(card, sidePadding, 0);
    }
}

// Works out which ends of the strip are hidden, in the viewport's coordinates. With a strip of
// 1000 in a viewport of 584, an offset of 100 puts it from -100 to 900, so both ends are cut. At
// 416 the right end lies at 584 and only the leading end is cut. The slack of 0.5 keeps a rounding
// remainder from counting as hidden.
void TabSwitcherRow::trackEdges()
{
    const double offset = horizontalScrollBar()->value();
    const double viewportWidth = viewport()->width() > 0 ? viewport()->width() : m_width;
    const double stripLeft = -offset;
    const double stripRight = stripLeft + m_strip->width();
    const uikit::ChromeScrollEdges now {stripLeft<-0.5, stripRight> viewportWidth + 0.5};
    if (now == m_edges)
        return;
    m_edges = now;
    m_mask->setEdges(now);
    // With nothing hidden the strip needs no mask and no offscreen pass: it is drawn as it is.
    m_mask->setEnabled(now.leading || now.trailing);
}

// The panel.

TabSwitcherPreview::TabSwitcherPreview(commandbar::BrowserPanelPresentation& presentation,
    const themes::ResolvedTheme& theme, bool reduced, std::function<void()> dismiss, TabSwitcherSession& session,
    TabSwitcherCovers* covers, QWidget* parent)
    : QWidget(parent)
    , m_presentation(presentation)
    , m_theme(theme)
    , m_reduced(reduced)
    , m_dismiss(std::move(dismiss))
    , m_session(session)
    , m_covers(covers)
{
    setObjectName(QStringLiteral("tabSwitcher.backdrop"));
    setAttribute(Qt::WA_NoSystemBackground);
    // The backdrop is no element of its own.
    setAccessibleName(QString());
    auto* tray = new SwitcherTray(theme, this);
    tray->dismiss = [this] {
        if (m_dismiss)
            m_dismiss();
    };
    m_tray = tray;
    m_tray->installEventFilter(this);
    m_tray->hide();
    m_announcer = new commandbar::Announcer(this);
    m_announcer->setObjectName(QStringLiteral("tabSwitcher.announcement"));

    connect(&m_presentation, &commandbar::BrowserPanelPresentation::phaseChanged, this,
        &TabSwitcherPreview::phaseChanged);
    connect(&m_presentation, &commandbar::BrowserPanelPresentation::generationChanged, this,
        &TabSwitcherPreview::generationChanged);
    connect(&m_presentation, &commandbar::BrowserPanelPresentation::focusRequestChanged, this,
        [this] { m_tray->setFocus(Qt::OtherFocusReason); });
    m_watch = m_session.gesture().subscribe([this] { gestureChanged(); });
    // The handlers are run once by hand to take in the state that is already there. The gesture
    // comes first, since it makes the row that the phase then sets reading.
    gestureChanged();
    phaseChanged();
    generationChanged();
}

TabSwitcherPreview::~TabSwitcherPreview() = default;

// Opening counts as shown although the tray is visible only in the visible phase, so cover reading
// and speech can start before the tray appears.
bool TabSwitcherPreview::shown() const
{
    using Phase = commandbar::BrowserPanelPresentation::Phase;
    return m_presentation.phase() == Phase::opening || m_presentation.phase() == Phase::visible;
}

void TabSwitcherPreview::gestureChanged()
{
    const Gesture& gesture = m_session.gesture().peek();
    // Each gesture gets a fresh row: its scroll and edges start anew.
    if (!m_row || m_rowInvocation != gesture.invocation) {
        delete m_row;
        m_row = new TabSwitcherRow(
            m_theme, m_covers, [this](const library::FrameIdentity& frame) { m_session.select(frame); }, m_tray);
        m_rowInvocation = gesture.invocation;
        m_row->setReading(shown());
        m_row->show();
        layoutTray();
    }
    // Cards come before the highlight, because setHighlighted can select and reveal only a card
    // that exists.
    m_row->setCards(gesture.snapshot);
    std::optional<library::FrameIdentity> highlighted;
    if (gesture.index < gesture.snapshot.size())
        highlighted = gesture.snapshot[gesture.index].id();
    m_row->setHighlighted(highlighted);
    layoutTray();
    // Speech follows the highlighted identity, so a snapshot change that keeps the same tab
    // highlighted is not spoken again.
    if (highlighted != m_announced)
        announce();
}

// Speaks index 1 of five as "Inbox, 2 of 5". m_announced is written only when something is spoken,
// so a highlight set while the panel is not shown stays unannounced, and phaseChanged can speak
// the first one once it shows.
void TabSwitcherPreview::announce()
{
    const Gesture& gesture = m_session.gesture().peek();
    if (!shown() || gesture.index >= gesture.snapshot.size())
        return;
    m_announced = gesture.snapshot[gesture.index].id();
    m_announcer->announce(switcher::accessibleName(gesture.snapshot[gesture.index], gesture.snapshot)
        + QStringLiteral(", ") + QString::number(gesture.index + 1) + QStringLiteral(" of ")
        + QString::number(gesture.snapshot.size()));
}

void TabSwitcherPreview::phaseChanged()
{
    using Phase = commandbar::BrowserPanelPresentation::Phase;
    const bool isShown = shown();
    // The tray shows while the phase is visible. It is shown or hidden rather than faded: an
    // opacity effect over the strip's own edge mask draws the strip black.
    m_tray->setVisible(m_presentation.phase() == Phase::visible);
    // Only a shown tray takes clicks and speaks; a closing one lets them reach the backdrop.
    m_tray->setAttribute(Qt::WA_TransparentForMouseEvents, !isShown);
    if (m_row)
        m_row->setReading(isShown);
    if (isShown && !m_announced)
        announce();
}

void TabSwitcherPreview::generationChanged()
{
    using Phase = commandbar::BrowserPanelPresentation::Phase;
    if (m_presentation.phase() == Phase::opening)
        m_presentation.reveal(m_reduced);
    // The focus is taken a turn later, when this opening is still the panel's.
    m_focusTask = std::make_shared<int>(0);
    const std::weak_ptr<int> task = m_focusTask;
    const QPointer<TabSwitcherPreview> self = this;
    QTimer::singleShot(0, this, [self, task] {
        if (self && !task.expired() && self->shown())
            self->m_tray->setFocus(Qt::OtherFocusReason);
    });
}

// Centres the tray and sets the row inside it with 12 on either side. In a window 1000 wide three
// cards give w = 648, x = 176 and a row of 624; in a very narrow window the row's width stops at
// 0. Runs on resize and on gesture changes, since the width depends on the number of cards.
void TabSwitcherPreview::layoutTray()
{
    const std::size_t n = m_session.gesture().peek().snapshot.size();
    const double w = trayWidth(width(), n);
    const QRect tray(int(std::round((width() - w) / 2)), (height() - trayHeight) / 2, int(std::round(w)), trayHeight);
    m_tray->setGeometry(tray);
    if (m_row) {
        m_row->setRowWidth(std::max(0.0, w - 24));
        m_row->move(12, 0);
    }
    // The bounds are mapped to the top-level window, not to this widget, and are written also
    // while the tray is hidden.
    if (QWidget* top = window())
        m_session.trayBounds = QRectF(m_tray->mapTo(top, QPoint(0, 0)), QSizeF(tray.size()));
}

void TabSwitcherPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutTray();
}

// Gets the presses beside the tray, and those on a tray that is transparent to the mouse.
// Accepting them keeps them from travelling on to the parent widget.
void TabSwitcherPreview::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (m_dismiss)
        m_dismiss();
}

// Sees the tray's keys before the tray does. True swallows a key; false lets the tray have it.
// Escape dismisses whatever the modifiers or the phase, while the arrows need a shown panel.
bool TabSwitcherPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_tray || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
        if (m_dismiss)
            m_dismiss();
        return true;
    }
    if (key->key() != Qt::Key_Left && key->key() != Qt::Key_Right)
        return false;
    // The keypad flag is left out of the test: macOS sets it on arrow keys, and comparing the full
    // set of modifiers would refuse a plain arrow there.
    const Qt::KeyboardModifiers held =
        key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    // With a modifier held (Ctrl during a held Ctrl+Tab) the arrows travel on.
    if (!shown() || held != Qt::NoModifier)
        return false;
    const TabSwitchDirection direction =
        key->key() == Qt::Key_Right ? TabSwitchDirection::forward : TabSwitchDirection::backward;
    // The step changes the gesture alone; the highlight moves when gestureChanged answers the
    // notification.
    m_session.change([direction](Gesture& g) { g.step(direction); });
    return true;
}

} // namespace plenix::window::switcher
