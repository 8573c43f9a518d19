/*
 * Shows the link preview as a card over a scrim and drives it through its phases.
 * QuickLookPresentation owns the phase: open announces a new generation, the panel answers on the
 * next event loop turn with reveal, and dismiss leads through closing to hidden. On a phase change
 * the panel refreshes itself from QuickLookBrowsing, and a change that carries a motion moves a
 * grabbed picture of the card rather than the card itself. The live card, with the page in
 * QuickLookHost, returns once the motion has finished. Keys the page leaves unused reach
 * QuickLookHost, which closes the preview or runs an edit command.
 */
#include "app/host/QuickLookPreview.h"

#include "app/bookmarks/WindowFeedback.h"
#include "app/commandbar/panel/CommandBarHost.h"
#include "app/frames/header/LoadingVisuals.h"
#include "app/frames/zoom/WebFrameSurface.h"
#include "app/host/PageViewRequests.h"
#include "app/host/PlenixChromiumPage.h"
#include "app/plenixes/themes/ThemeRecipe.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/ChromeMotion.h"
#include "app/uikit/ChromeTemplateImage.h"
#include "app/uikit/ThemeQt.h"
#include "app/uikit/ViewEnvironment.h"
#include "platform/Log.h"
#include "sdk/core/ChromiumPage.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

namespace plenix::host {

namespace {

// These sizes are tied to literals elsewhere: placeCard repeats them as 36, 8 and 4, and
// QuickLookLayout's centre offset of 22 is half of headerHeight + stackSpacing. Changing one here
// alone moves the page off the centre the layout computed, or lets the live card and its moving
// picture disagree.
constexpr double headerHeight = 36;
constexpr double stackSpacing = 8;
constexpr double pagePadding = 4;
constexpr double pageRadius = 20;
constexpr double rowRadius = 12;

const platform::Log& previewLog()
{
    static const platform::Log log("local.plenix.browser", "Host");
    return log;
}

QColor roleColour(const themes::ResolvedTheme& theme, themes::ThemeRole role)
{
    return uikit::toQColor(uikit::roleColor(theme.content, role));
}

QColor foundation(const themes::ResolvedTheme& theme, themes::ThemeScaleFamily family, themes::ThemeEmphasis emphasis)
{
    const auto colour = theme.foundations.color(family, emphasis);
    // A theme without this colour yields transparent, so filling with it paints nothing instead of
    // failing.
    return colour ? uikit::toQColor(colour->display) : QColor(Qt::transparent);
}

QPainterPath rounded(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QRegion roundedRegion(const QRect& rect, double radius)
{
    // The polygon is rounded to whole pixels, because a widget mask has no partial coverage. It
    // serves to clip child widgets; shapes painted directly use rounded with antialiasing instead.
    return QRegion(rounded(QRectF(rect), radius).toFillPolygon().toPolygon());
}

// The engine's view of the page, while it is inside the page's clip.
QWidget* engineView(const PlenixChromiumPage& page)
{
    QWidget* view = page.nativeView();
    return page.clip() && view && page.clip()->isAncestorOf(view) ? view : nullptr;
}

bool inside(const QWidget* widget, const QWidget* container)
{
    // The container counts as inside itself, so focus resting on the host and not on a child of it
    // also passes.
    return widget && container && (widget == container || container->isAncestorOf(widget));
}

bool windowFree(const QWidget* widget)
{
    const QWidget* window = widget ? widget->window() : nullptr;
    return window && window->isActiveWindow() && !QApplication::activeModalWidget();
}

// The page's edit command of the key, by the name its view takes; empty for none.
QString editCommand(PreviewKeyAction action)
{
    switch (action) {
    case PreviewKeyAction::copy:
        return QStringLiteral("copy");
    case PreviewKeyAction::cut:
        return QStringLiteral("cut");
    case PreviewKeyAction::paste:
        return QStringLiteral("paste");
    case PreviewKeyAction::selectAll:
        return QStringLiteral("selectAll");
    case PreviewKeyAction::undo:
        return QStringLiteral("undo");
    case PreviewKeyAction::redo:
        return QStringLiteral("redo");
    case PreviewKeyAction::pasteAndMatchStyle:
        return QStringLiteral("pasteAndMatchStyle");
    case PreviewKeyAction::none:
        break;
    }
    return {};
}

std::optional<double> pageProgress(const std::shared_ptr<PlenixChromiumPage>& adapter)
{
    // No value means there is no page to ask, which is different from a page that reports a
    // progress of 0.
    return adapter && adapter->page() ? std::optional<double>(adapter->page()->estimatedProgress()) : std::nullopt;
}

bool pageLoading(const std::shared_ptr<PlenixChromiumPage>& adapter)
{
    return adapter && adapter->page() && adapter->page()->isLoading();
}

// The favicon, the title and, with a domain, "/" and the domain, on one line.
class IdentityView final : public QWidget {
public:
    explicit IdentityView(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("quickLook.identity"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void set(QString title, QString domain, QImage favicon, QColor primary, QColor secondary)
    {
        m_title = std::move(title);
        m_domain = std::move(domain);
        m_favicon = std::move(favicon);
        m_primary = primary;
        m_secondary = secondary;
        updateGeometry();
        update();
    }
    static QFont titleFont()
    {
        QFont font = QApplication::font();
        font.setPixelSize(13);
        font.setWeight(QFont::Medium);
        return font;
    }
    static QFont rowFont()
    {
        QFont font = QApplication::font();
        font.setPixelSize(13);
        return font;
    }
    // Leading 6, the favicon and 4, the text row padded by 5 each side, trailing 2.
    int idealWidth() const
    {
        const QFontMetrics title(titleFont());
        const QFontMetrics row(rowFont());
        // With a title 100 wide, a favicon, a slash of 5 and a domain of 60, this is 118 + 24 +
        // 73, and the spare 2 makes it 217. paintEvent walks the same distances, so a changed gap
        // has to change in both places.
        int width = 6 + 5 + title.horizontalAdvance(m_title) + 5 + 2;
        if (!m_favicon.isNull())
            width += 20 + 4;
        if (!m_domain.isEmpty())
            width += 4 + row.horizontalAdvance(QStringLiteral("/")) + 4 + row.horizontalAdvance(m_domain);
        // Advances are fractional: a text measured to fit exactly must not be elided.
        return width + 2;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        double x = 6;
        const double middle = height() / 2.0;
        if (!m_favicon.isNull()) {
            painter.drawImage(QRectF(x, middle - 10, 20, 20), m_favicon);
            x += 24;
        }
        x += 5;
        const double right = width() - 2 - 5;
        const QFontMetrics title(titleFont());
        const QFontMetrics row(rowFont());
        // Space kept for the slash and the domain before the title gets any. At the ideal width of
        // 217 from a title of 100, a slash of 5 and a domain of 60, right is 210, x is 35 and the
        // tail is 73, which leaves the title 102 and therefore no ellipsis.
        const double tail = m_domain.isEmpty()
            ? 0
            : 4 + row.horizontalAdvance(QStringLiteral("/")) + 4 + row.horizontalAdvance(m_domain);
        // The title gives way first, as it has the layout priority but the domain names the site.
        const double titleRoom = std::max(0.0, right - x - tail);
        painter.setFont(titleFont());
        painter.setPen(m_primary);
        const QString shownTitle = title.elidedText(m_title, Qt::ElideRight, static_cast<int>(titleRoom));
        painter.drawText(QRectF(x, 0, titleRoom, height()), Qt::AlignVCenter | Qt::AlignLeft, shownTitle);
        if (m_domain.isEmpty())
            return;
        // Moves on by the width of the title as drawn, not by the room it was given, so a short
        // title has its domain right after it. When the title's room is 0, the domain is itself
        // elided to whatever remains.
        x += std::min<double>(title.horizontalAdvance(shownTitle), titleRoom) + 4;
        painter.setFont(rowFont());
        painter.setPen(m_secondary);
        const QString slash = QStringLiteral("/");
        painter.drawText(QRectF(x, 0, right - x, height()), Qt::AlignVCenter | Qt::AlignLeft, slash);
        x += row.horizontalAdvance(slash) + 4;
        painter.drawText(QRectF(x, 0, std::max(0.0, right - x), height()), Qt::AlignVCenter | Qt::AlignLeft,
            row.elidedText(m_domain, Qt::ElideRight, static_cast<int>(std::max(0.0, right - x))));
    }

private:
    QString m_title;
    QString m_domain;
    QImage m_favicon;
    QColor m_primary;
    QColor m_secondary;
};

// The page area's fill under the live page: the web-frame surface in the page's rounded shape.
class PageFrame final : public QWidget {
public:
    explicit PageFrame(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("quickLook.page"));
    }
    void setColours(QColor fill, QColor border)
    {
        m_fill = fill;
        m_border = border;
        update();
    }
    QColor border() const { return m_border; }
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(rounded(QRectF(rect()), pageRadius), m_fill);
    }

private:
    QColor m_fill;
    QColor m_border;
};

// The page's border, stroked inside its edge over everything in the page area.
class PageBorder final : public QWidget {
public:
    explicit PageBorder(PageFrame* frame, QWidget* parent)
        : QWidget(parent)
        , m_frame(frame)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is read from the frame at paint time, so setColours on the PageFrame is
        // enough to change the border as well.
        QPen pen(m_frame->border(), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        // A 1 wide pen covers half a unit on each side of its path. Moving the path in by 0.5
        // keeps the whole stroke within the widget, and the radius of 19.5 puts the stroke's outer
        // edge on the 20 radius of the fill.
        painter.drawPath(rounded(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), pageRadius - 0.5));
    }

private:
    PageFrame* m_frame;
};

// What lies over the live page: its failure, its exit picture or its loading fill.
class PageCover final : public QWidget {
public:
    explicit PageCover(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("quickLook.cover"));
    }
    void set(QuickLookCover cover, QString failure, QImage exit, QColor fill, QColor text)
    {
        m_cover = cover;
        m_failure = std::move(failure);
        m_exit = std::move(exit);
        m_fill = fill;
        m_text = text;
        // The exit picture takes no clicks; a failure or the loading fill keep them off the page.
        setAttribute(Qt::WA_TransparentForMouseEvents, cover == QuickLookCover::exitImage);
        setVisible(cover != QuickLookCover::none);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = rounded(QRectF(rect()), pageRadius);
        painter.setClipPath(shape);
        if (m_cover == QuickLookCover::exitImage) {
            // The picture is stretched to the current rectangle, so it still fills the page area
            // if the panel was resized after the capture.
            painter.drawImage(QRectF(rect()), m_exit);
            return;
        }
        painter.fillRect(rect(), m_fill);
        if (m_cover != QuickLookCover::failure)
            return;
        painter.setPen(m_text);
        const int padding = 16;
        painter.drawText(rect().adjusted(padding, padding, -padding, -padding), Qt::AlignCenter | Qt::TextWordWrap,
            m_failure);
    }

private:
    QuickLookCover m_cover = QuickLookCover::loading;
    QString m_failure;
    QImage m_exit;
    QColor m_fill;
    QColor m_text;
};

// Swallows the pointer: a click on the scrim closes nothing and reaches nothing behind it.
bool isPointer(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

} // namespace

QString quickLookAnnouncement(const std::string& title, const std::string& domain)
{
    return QStringLiteral("Quick Look, ") + QString::fromStdString(title) + QStringLiteral(", ")
        + QString::fromStdString(domain);
}

QString quickLookIdentityLabel(const std::string& title, const std::string& domain)
{
    return domain.empty() ? QString::fromStdString(title) : QString::fromStdString(title + ", " + domain);
}

// The order of the tests is the priority. A failure hides everything else, and an exit picture
// wins over the loading fill even when the page never became ready.
QuickLookCover quickLookCover(bool failed, bool exitImage, bool ready)
{
    if (failed)
        return QuickLookCover::failure;
    if (exitImage)
        return QuickLookCover::exitImage;
    if (!ready)
        return QuickLookCover::loading;
    return QuickLookCover::none;
}

// ------------------------------------------------------------------------------ presentation

QuickLookPresentation::QuickLookPresentation(std::shared_ptr<commandbar::PanelAnimator> animator, QObject* parent)
    : QObject(parent)
    , m_animator(animator ? std::move(animator)
                          : std::shared_ptr<commandbar::PanelAnimator>(commandbar::chromePanelAnimator()))
{
}

// Listeners read the motion through phaseMotion while phaseChanged is being emitted. It is reset
// straight afterwards, so it has to be read inside the slot and not from a queued call. Setting
// the current phase again emits nothing.
void QuickLookPresentation::setPhase(QuickLookPhase phase, std::optional<Motion> motion)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    m_motion = motion;
    emit phaseChanged();
    m_motion.reset();
}

// The generation goes up before the phase changes, so the completion of a dismissal still under
// way finds a different number and leaves the new opening alone. Listeners of generationChanged
// still see the old phase, which is why the panel's startReveal waits for a later turn of the
// event loop.
void QuickLookPresentation::open()
{
    ++m_generation;
    emit generationChanged();
    setPhase(QuickLookPhase::opening, std::nullopt);
}

// Acts in the opening phase alone, so a reveal that arrives after a dismissal cannot bring the
// panel back, and a second one after the panel became visible does nothing.
void QuickLookPresentation::reveal(bool reduced)
{
    if (m_phase != QuickLookPhase::opening)
        return;
    const Motion motion = reduced ? Motion::emphasis : Motion::quickLook;
    m_animator->animate(motion, [this, motion] { setPhase(QuickLookPhase::visible, motion); }, {});
}

// Runs ended at once when the panel is already hidden, and otherwise after the closing animation,
// once listeners have seen the hidden phase. If another opening takes over in between, ended is
// dropped. A second completion for the same closing finds the phase hidden and does nothing
// either.
void QuickLookPresentation::dismiss(bool reduced, std::function<void()> ended)
{
    if (m_phase == QuickLookPhase::hidden) {
        if (ended)
            ended();
        return;
    }
    const Motion motion = reduced ? Motion::emphasis : Motion::quickLook;
    const std::int64_t generation = m_generation;
    // The completion can arrive after this object is gone; the guarded pointer turns that into an
    // early return.
    const QPointer<QuickLookPresentation> self(this);
    m_animator->animate(
        motion, [this, motion] { setPhase(QuickLookPhase::closing, motion); },
        [self, generation, ended = std::move(ended)] {
        // A new opening owns the panel now; the old one has nothing left to end.
        if (!self || self->m_generation != generation || self->m_phase != QuickLookPhase::closing)
            return;
        self->setPhase(QuickLookPhase::hidden, std::nullopt);
        if (ended)
            ended();
        });
}

// ------------------------------------------------------------------------------ page host

QuickLookHost::QuickLookHost(std::weak_ptr<QuickLookBrowsing> browsing,
    std::function<std::optional<double>(unsigned long)> stampOf, QWidget* parent)
    : QWidget(parent)
    , m_browsing(std::move(browsing))
    , m_stampOf(std::move(stampOf))
{
    setObjectName(QStringLiteral("quickLook.host"));
}

void QuickLookHost::keyPressEvent(QKeyEvent* event)
{
    // A key the preview page did not use.
    event->ignore();
    // The event was ignored first, so each early return below lets the key travel on to the parent
    // widgets. The key is considered only while the window is active without a modal dialog and
    // the focus is in this host.
    const auto browsing = m_browsing.lock();
    if (!browsing || !browsing->adapter() || !windowFree(this) || !inside(window()->focusWidget(), this))
        return;
    // The arrival time is looked up by the event's own timestamp, because the page may hand a key
    // back well after it was pressed. A key without a recorded arrival, or one that arrived before
    // the preview accepts keys, is left alone.
    const auto stamp = m_stampOf(event->timestamp());
    if (!stamp || !browsing->acceptsKey(*stamp))
        return;
    if (event->key() == Qt::Key_Escape) {
        if (browsing->unhandledEscape(*stamp, true)) {
            previewLog().debug("The page left Escape unused: the link preview closes");
            event->accept();
        }
        // Escape ends here whether or not it closed the preview, and stays ignored if it did not,
        // so it is never tried as an edit command.
        return;
    }
    const QString command = editCommand(previewKeyAction(event->modifiers(), event->key()));
    if (!command.isEmpty() && page_view::editAction(engineView(*browsing->adapter()), command))
        event->accept();
}

void QuickLookHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutPage();
}

void QuickLookHost::layoutPage()
{
    const auto browsing = m_browsing.lock();
    // Mixing the adapter with nullptr makes the expression a new shared pointer, whose life the
    // reference extends. The page therefore stays alive through the calls below even if the
    // session drops it.
    const auto& page = browsing ? browsing->adapter() : nullptr;
    if (!page || rect().isEmpty())
        return;
    // The page gets its logical size before it is presented at that same size. An empty host
    // returns earlier, so the page is never laid out at zero size.
    page->setLogicalPageSize(QSizeF(size()));
    page->presentIn(this, QRectF(rect()), QRectF(rect()), pageRadius, false);
}

// ------------------------------------------------------------------------------ panel

QuickLookPreview::QuickLookPreview(std::shared_ptr<QuickLookBrowsing> browsing, QuickLookPresentation& presentation,
    Actions actions, std::function<std::optional<double>(unsigned long)> stampOf, QWidget* parent)
    : QWidget(parent)
    , m_browsing(std::move(browsing))
    , m_presentation(&presentation)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("quickLook.panel"));
    setAccessibleName(QStringLiteral("Quick Look"));
    hide();

    // The header, the actions and the page area all live in this one child, so a single grab gives
    // phaseChanged the picture of the whole card.
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("quickLook.card"));
    const auto theme = this->theme();
    const bool reduced = this->reduced();
    m_identitySurface = new frames::zoom::WebFrameSurface(theme, rowRadius, std::nullopt, false, m_card);
    m_actionsSurface = new frames::zoom::WebFrameSurface(theme, rowRadius, std::nullopt, false, m_card);
    m_pageSurface = new frames::zoom::WebFrameSurface(theme, 24, std::nullopt, false, m_card);
    m_identity = new IdentityView(m_card);
    m_identityLoading = new frames::FocusLoadingBackground({uikit::toQColor(theme.webFrameLoadingFill()),
                                                               uikit::toQColor(theme.webFrameLoadingEdge())},
        reduced, m_identity);
    m_identityLoading->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_identityLoading->lower();
    m_identityLoading->hide();

    m_actionsRow = new QWidget(m_card);
    const auto makeButton =
        [this](const QString& title, const QString& id, const QString& asset, std::function<void()> action) {
        uikit::ChromeButton::Configuration configuration;
        configuration.title = title;
        configuration.identifier = id;
        configuration.variant = uikit::ChromeButtonVariant::ghost;
        configuration.size = uikit::ChromeButtonSize::large;
        configuration.artworkHoverEnabled = true;
        configuration.showsHelp = true;
        configuration.tooltip = title;
        configuration.accessibilityStatus = QString();
        configuration.focusOnActivation = true;
        configuration.action = std::move(action);
        auto* button = new uikit::ChromeButton(std::move(configuration), new uikit::TemplateGlyph(asset), m_actionsRow);
        button->setObjectName(id);
        button->setAccessibleName(title);
        button->setFocusPolicy(Qt::StrongFocus);
        return button;
    };
    // The member pointer is resolved when the button is pressed, so an action that is not set
    // makes the press do nothing.
    const auto call = [this](std::function<void()> Actions::*which) {
        return [this, which] {
            if (const auto& action = m_actions.*which)
                action();
        };
    };
    m_open = makeButton(QStringLiteral("Open in new Tab"), QStringLiteral("quickLook.open"),
        QStringLiteral(":/plenixes/island/PlenixCreate.svg"), call(&Actions::openInNewTab));
    m_fullScreen = makeButton(QStringLiteral("Full screen"), QStringLiteral("quickLook.expand"),
        QStringLiteral(":/frames/header/FrameMaximize.svg"), call(&Actions::fullScreen));
    m_divider = new QWidget(m_actionsRow);
    m_divider->setAttribute(Qt::WA_StyledBackground);
    m_divider->setFixedSize(1, 15);
    m_close = makeButton(QStringLiteral("Close"), QStringLiteral("quickLook.close"),
        QStringLiteral(":/frames/header/FrameStop.svg"), call(&Actions::dismiss));

    auto* frame = new PageFrame(m_card);
    m_pageFrame = frame;
    // The order of creation is the stacking order inside the page frame: the live page, then the
    // cover, then the border. placeCard sizes the direct children of the frame alike, so a widget
    // added here would fill the page area too.
    m_host = new QuickLookHost(m_browsing, std::move(stampOf), m_pageFrame);
    m_coverView = new PageCover(m_pageFrame);
    // As a child of the cover, the loading animation disappears with it when the page is ready.
    m_pageLoading = new frames::FocusLoadingBackground({uikit::toQColor(theme.webFrameLoadingFill()),
                                                           uikit::toQColor(theme.webFrameLoadingEdge())},
        reduced, m_coverView);
    m_pageLoading->setAttribute(Qt::WA_TransparentForMouseEvents);
    new PageBorder(frame, m_pageFrame);

    m_announcer = new commandbar::Announcer(this);
    m_announcer->setObjectName(QStringLiteral("quickLook.announcement"));

    m_motion = new QVariantAnimation(this);
    m_motion->setStartValue(0.0);
    m_motion->setEndValue(1.0);
    connect(m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shown = QuickLookAppearance::between(m_from, m_to, value.toDouble());
        update();
    });
    // Interpolation may end a rounding error away from its target. Assigning the exact target
    // matters because showAppearance compares the scale with 1. Stopping the animation before its
    // end does not emit finished, so an interrupted motion never counts as arrived.
    connect(m_motion, &QVariantAnimation::finished, this, [this] {
        m_shown = m_to;
        showAppearance();
    });
    connect(m_presentation, &QuickLookPresentation::phaseChanged, this, &QuickLookPreview::phaseChanged);
    connect(m_presentation, &QuickLookPresentation::generationChanged, this, &QuickLookPreview::startReveal);
    if (parent)
        setGeometry(parent->rect());
    refresh();
}

// The page is shared and may outlive the panel, for instance when it is kept as a tab, so its
// observer has to be taken off here.
QuickLookPreview::~QuickLookPreview()
{
    if (m_watchedPage && m_watchedPage->page())
        m_watchedPage->page()->observation().removeObserver(m_pageObserver);
}

themes::ResolvedTheme QuickLookPreview::theme() const
{
    if (const auto& theme = uikit::browserThemeRef(this))
        return *theme;
    // Used while no browser theme is found for this widget. It is resolved once, on first use, and
    // reused from then on.
    static const themes::ResolvedTheme neutral =
        *themes::ThemeResolver::resolve(themes::ThemeInput(themes::ThemeResolver::neutralSeed(),
            themes::ThemeMode::light, themes::ThemeContrast::normal, themes::ThemeTransparency::standard,
            themes::ThemeBackground::solid, 1, std::nullopt));
    return neutral;
}

bool QuickLookPreview::reduced() const
{
    return uikit::chromeReduceMotion(this);
}

bool QuickLookPreview::animating() const
{
    return m_motion->state() == QAbstractAnimation::Running;
}

QuickLookLayout QuickLookPreview::layout() const
{
    // Computed afresh on each call from the current size and link origin, so callers have to set
    // the panel's geometry first.
    return QuickLookLayout(QSizeF(size()), m_browsing->linkOrigin());
}

uikit::ChromeButton* QuickLookPreview::button(const QString& identifier) const
{
    for (auto* button : {m_open, m_fullScreen, m_close})
        if (button->objectName() == identifier)
            return button;
    return nullptr;
}

// Brings the whole panel in line with the session: observer, texts, colours, buttons, cover and
// geometry. It may run at any time and repeatedly, because the steps with a lasting effect, the
// observer and the exit picture, check first whether they were already done.
void QuickLookPreview::refresh()
{
    const auto& browsing = *m_browsing;
    // Load progress of the page comes from the page itself, not from the session.
    if (m_watchedPage != browsing.adapter()) {
        if (m_watchedPage && m_watchedPage->page())
            m_watchedPage->page()->observation().removeObserver(m_pageObserver);
        m_watchedPage = browsing.adapter();
        if (m_watchedPage && m_watchedPage->page()) {
            // The token expires with the panel, so a callback that still arrives afterwards
            // returns before it touches any member.
            const std::weak_ptr<const int> alive = m_lifetime;
            m_pageObserver = m_watchedPage->page()->observation().addObserver([this, alive](std::string_view) {
                // A burst of page changes makes one refresh.
                if (alive.expired() || std::exchange(m_refreshQueued, true))
                    return;
                QTimer::singleShot(0, this, [this] {
                    // Cleared before the refresh runs, so a page change reported during the
                    // refresh queues another one instead of being lost.
                    m_refreshQueued = false;
                    refresh();
                });
            });
        }
    }
    const auto theme = this->theme();
    const bool dark = theme.input.mode == themes::ThemeMode::dark;
    const QColor surface = uikit::toQColor(theme.webFrameSurface());
    const QColor text = roleColour(theme, themes::ThemeRole::textPrimary);
    static_cast<IdentityView*>(m_identity)
        ->set(QString::fromStdString(browsing.title()), QString::fromStdString(browsing.domain()), browsing.favicon(),
            text, uikit::toQColor(theme.actionButton.secondaryText));
    m_identity->setAccessibleName(quickLookIdentityLabel(browsing.title(), browsing.domain()));
    const bool loading = pageLoading(browsing.adapter());
    m_identityLoading->setProgress(pageProgress(browsing.adapter()));
    m_identityLoading->setVisible(loading);
    for (auto* surfaceView : {m_identitySurface, m_actionsSurface, m_pageSurface})
        surfaceView->setTheme(theme);
    const QString divider =
        QStringLiteral("background: %1;").arg(uikit::toQColor(theme.iconButton.divider).name(QColor::HexArgb));
    if (m_divider->styleSheet() != divider)
        m_divider->setStyleSheet(divider);
    static_cast<PageFrame*>(m_pageFrame)
        ->setColours(surface,
            dark ? roleColour(theme, themes::ThemeRole::borderDefault)
                 : foundation(theme, themes::ThemeScaleFamily::border, themes::ThemeEmphasis::default_));

    m_open->setEnabled(browsing.canKeep());
    m_fullScreen->setEnabled(browsing.canKeep());
    // The cover is decided in one place and kept, since the loading animation and the exit picture
    // below depend on the same answer.
    m_cover = quickLookCover(browsing.failure().has_value(), !browsing.exitImage().isNull(), browsing.ready());
    static_cast<PageCover*>(m_coverView)
        ->set(m_cover, QString::fromStdString(browsing.failure().value_or("")), browsing.exitImage(), surface, text);
    m_pageLoading->setVisible(m_cover == QuickLookCover::loading);
    m_pageLoading->setProgress(pageProgress(browsing.adapter()));
    // During closing or after a failure the host and the page within it take no pointer input,
    // even where the cover itself lets clicks through.
    m_host->setAttribute(Qt::WA_TransparentForMouseEvents, browsing.isClosing() || browsing.failure().has_value());
    m_host->setAccessibleName(browsing.ready() ? QStringLiteral("quickLook.page") : QString());
    // Placing comes before layoutPage, which reads the host's new rectangle. The explicit call is
    // needed as well: a new adapter of the same size causes no resize event, so its page would not
    // be presented.
    placeCard();
    if (browsing.adapter())
        m_host->layoutPage();
    // Forgetting the last picture here matters because pictures are told apart by address; a later
    // one could be allocated at the same place and would then look already mounted.
    if (m_cover == QuickLookCover::exitImage)
        mountExitImage();
    else
        m_mountedExit = nullptr;
}

void QuickLookPreview::setFeedback(bookmarks::BookmarkAdditionPresentation* feedback)
{
    // The first presentation given is kept for the panel's life; null and later ones are ignored.
    if (m_feedback || !feedback)
        return;
    m_feedback = new bookmarks::WindowFeedback(*feedback, {}, this);
    m_feedback->setObjectName(QStringLiteral("quickLook.feedback"));
    m_feedback->setTrailingInset(8);
    m_feedback->setReduceMotion(reduced());
    // Presented only while the panel shows: a hidden one would say every notice twice.
    m_feedback->setPresented(m_presentation && m_presentation->phase() != QuickLookPhase::hidden);
    placeCard();
}

void QuickLookPreview::mountExitImage()
{
    // Told once per picture, after the picture has had its paint.
    const void* picture = m_browsing->exitImage().constBits();
    // refresh comes here each time it runs with an exit picture in place. Comparing the address of
    // the pixels tells the session once per picture and not once per refresh.
    if (m_mountedExit == picture)
        return;
    m_mountedExit = picture;
    m_coverView->repaint();
    const std::weak_ptr<QuickLookBrowsing> weak = m_browsing;
    QTimer::singleShot(0, this, [weak] {
        if (const auto browsing = weak.lock())
            browsing->exitImageMounted();
    });
}

// Lays out the card and its parts for the current size. In an area of 1000 by 836 the page is 800
// by 640 and the card 808 by 692, centred at (500, 414). Its top is then at 68 and the page spans
// 116 to 756, whose middle, 436, is the middle of the area below the top band.
void QuickLookPreview::placeCard()
{
    const QuickLookLayout layout = this->layout();
    const QSizeF page = layout.page;
    const double width = page.width() + 2 * pagePadding;
    const double height = headerHeight + stackSpacing + page.height() + 2 * pagePadding;
    const QMargins shadow = frames::zoom::WebFrameSurface::shadowMargins();
    // This rectangle is in the coordinates of m_card, which is larger than the card by the shadow
    // margins on every side. Positions below start from it, and a grab of m_card then includes the
    // shadow.
    const QRect card(QPoint(shadow.left(), shadow.top()), QSize(qRound(width), qRound(height)));
    m_card->setGeometry(QRect(QPoint(qRound(layout.center.x() - width / 2) - shadow.left(),
                                  qRound(layout.center.y() - height / 2) - shadow.top()),
        card.marginsAdded(shadow).size()));

    // The actions at their ideal size on the trailing side, the identity before them.
    int x = 2;
    // The row keeps 2 free at both ends and between items. With buttons 32 wide, x runs 2, 36, 70,
    // 73 and ends at 107, which already contains the trailing 2 and is the width of the row.
    const int rowHeight = 32;
    for (QWidget* item : std::initializer_list<QWidget*> {m_open, m_fullScreen, m_divider, m_close}) {
        const QSize hint = item == m_divider ? QSize(1, 15) : item->sizeHint();
        item->setGeometry(QRect(QPoint(x, 2 + (rowHeight - hint.height()) / 2), hint));
        x += hint.width() + 2;
    }
    const QSize actions(x - 2 + 2, rowHeight + 4);
    // QRect::right is the last column inside the rectangle, so 1 is added to get the edge. The
    // actions then end 8 before it.
    const QRect actionsRect(QPoint(card.right() + 1 - 8 - actions.width(), card.top() + (36 - actions.height()) / 2),
        actions);
    m_actionsRow->setGeometry(actionsRect);
    m_actionsSurface->placeCard(actionsRect);
    // What remains after the actions, a gap of 8 and the leading inset of 8. With a card 808 wide
    // and actions of 107 that is 677. A narrow card gives 0 instead of a negative width.
    const int identityRoom = std::max(0, actionsRect.left() - 8 - (card.left() + 8));
    const int identityWidth = std::min(static_cast<IdentityView*>(m_identity)->idealWidth(), identityRoom);
    const QRect identityRect(card.left() + 8, card.top(), identityWidth, 36);
    m_identity->setGeometry(identityRect);
    m_identitySurface->placeCard(identityRect);
    m_identityLoading->setGeometry(m_identity->rect());
    m_identityLoading->setMask(roundedRegion(m_identity->rect(), rowRadius));

    const QRect pageArea(card.left(), card.top() + 36 + 8, card.width(), qRound(page.height() + 2 * pagePadding));
    m_pageSurface->placeCard(pageArea);
    m_pageFrame->setGeometry(pageArea.adjusted(4, 4, -4, -4));
    // Only the direct children are sized here. The loading animation belongs to the cover, so it
    // gets its geometry and its rounded mask separately below.
    for (QWidget* layer : m_pageFrame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        layer->setGeometry(m_pageFrame->rect());
    m_pageLoading->setGeometry(m_coverView->rect());
    if (!m_coverView->rect().isEmpty())
        m_pageLoading->setMask(roundedRegion(m_coverView->rect(), pageRadius));
    // Each call moves its surface to the very bottom, so the page surface ends up lowest and all
    // three lie beneath the controls and the page frame.
    m_identitySurface->lower();
    m_actionsSurface->lower();
    m_pageSurface->lower();
    if (m_feedback) {
        // The notices start where the page area does.
        const int top = qRound(layout.center.y() - (page.height() + 8 - 36) / 2);
        m_feedback->setArea(QRect(0, top, this->width(), std::max(0, this->height() - top)));
        m_feedback->raise();
    }
}

// Takes the panel to the new phase. The steps build on one another: geometry first, because the
// layout uses the size, then the refresh, so that the picture shows current content, then the
// start and target of the motion, and the picture last, once the panel is visible.
void QuickLookPreview::phaseChanged()
{
    const QuickLookPhase phase = m_presentation->phase();
    if (m_feedback)
        m_feedback->setPresented(phase != QuickLookPhase::hidden);
    if (phase == QuickLookPhase::hidden) {
        m_motion->stop();
        m_snapshot = {};
        hide();
        // The listener hears false only if it was told true before, so an opening dismissed before
        // it came to rest reports nothing.
        if (std::exchange(m_settled, false) && settled)
            settled(false);
        return;
    }
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    refresh();
    // Starts from what is on screen now rather than from the previous target, so a closing that
    // interrupts the opening continues without a jump.
    m_from = m_shown;
    m_to = QuickLookAppearance::of(phase, reduced() || m_browsing->exitsInPlace(), layout());
    setAttribute(Qt::WA_TransparentForMouseEvents, !m_to.hitTesting);
    if (!isVisible()) {
        show();
        raise();
    }
    const auto motion = m_presentation->phaseMotion();
    // The card moves as its picture; the live card (and its page) only shows at rest.
    if (m_card->isVisible() || m_snapshot.isNull()) {
        // A card at rest is grabbed anew, which puts its latest content, such as the exit picture,
        // into the closing motion. If the card is already hidden and a picture exists, that
        // picture is reused, so the reveal moves the one taken on opening.
        m_card->show();
        m_snapshot = m_card->grab();
        m_card->hide();
    }
    // Without a motion the target applies at once. The animation is stopped first, because
    // showAppearance does not count a running one as being at rest.
    if (!motion) {
        m_motion->stop();
        m_shown = m_to;
        showAppearance();
        return;
    }
    const auto& animation = *motion == QuickLookPresentation::Motion::quickLook
        ? uikit::ChromeMotion::quickLook().durationMilliseconds()
        : uikit::ChromeMotion::emphasis().durationMilliseconds();
    // Starting an animation that is already running has no effect, so it has to be stopped for the
    // new one to begin at 0.
    m_motion->stop();
    m_motion->setDuration(animation);
    m_motion->setEasingCurve(*motion == QuickLookPresentation::Motion::quickLook
            ? uikit::ChromeMotion::quickLook().curve
            : uikit::ChromeMotion::emphasis().curve);
    m_motion->start();
}

void QuickLookPreview::showAppearance()
{
    // Rest means fully opaque, full size and no animation running. The opening phase fails this
    // even in place, where the scale is 1, because its opacity is 0.
    const bool rest = m_shown.panelOpacity >= 1 && m_shown.scale == 1 && !animating();
    if (rest) {
        m_snapshot = {};
        m_card->show();
        m_card->raise();
        if (m_feedback)
            m_feedback->raise();
        // Reported on the first rest after being hidden. Later rests, for example after an
        // interrupted closing, stay silent until the panel has been hidden again.
        if (!std::exchange(m_settled, true) && settled)
            settled(true);
    } else {
        m_card->hide();
    }
    update();
}

void QuickLookPreview::startReveal()
{
    const QPointer<QuickLookPresentation> presentation = m_presentation;
    const std::int64_t generation = presentation ? presentation->generation() : 0;
    // The delay lets open finish setting the opening phase, so the panel has its starting
    // appearance before it moves. A newer generation or a dismissal in the meantime makes this
    // call do nothing, and the newer opening brings its own.
    QTimer::singleShot(0, this, [this, presentation, generation] {
        if (!presentation || presentation->generation() != generation)
            return;
        const auto phase = presentation->phase();
        if (phase != QuickLookPhase::opening && phase != QuickLookPhase::visible)
            return;
        presentation->reveal(reduced());
        // Keyboard focus rests on "Close" once the card is live.
        m_close->setFocus(Qt::OtherFocusReason);
        m_announcer->announce(quickLookAnnouncement(m_browsing->title(), m_browsing->domain()));
    });
}

void QuickLookPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A running motion keeps its start and heads for the recomputed target. Otherwise the shown
    // values jump to the new layout; in the hidden phase that also gives the next opening a
    // starting point that fits the new size.
    m_to = QuickLookAppearance::of(m_presentation ? m_presentation->phase() : QuickLookPhase::hidden,
        reduced() || m_browsing->exitsInPlace(), layout());
    if (!animating())
        m_shown = m_to;
    placeCard();
}

void QuickLookPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto theme = this->theme();
    // The scrim is painted at every size of the card, including at rest, where the picture is
    // skipped because the live card is there.
    if (m_shown.scrimOpacity > 0) {
        painter.setOpacity(m_shown.scrimOpacity);
        painter.fillRect(rect(),
            foundation(theme, themes::ThemeScaleFamily::backgroundDark, themes::ThemeEmphasis::loud));
    }
    if (m_snapshot.isNull() || m_card->isVisible() || m_shown.panelOpacity <= 0 || m_shown.scale <= 0)
        return;
    const QuickLookLayout layout = this->layout();
    const QMargins shadow = frames::zoom::WebFrameSurface::shadowMargins();
    const QSizeF card(layout.page.width() + 2 * pagePadding,
        headerHeight + stackSpacing + layout.page.height() + 2 * pagePadding);
    // The opacity replaces the scrim's and is not multiplied with it. Translating before scaling
    // puts the origin at the card's centre, so the picture grows and shrinks around that point.
    painter.setOpacity(m_shown.panelOpacity);
    painter.translate(m_shown.center);
    painter.scale(m_shown.scale, m_shown.scale);
    // The grabbed picture is measured in device pixels: at a ratio of 2, a width of 1616 stands
    // for 808. The shadow margins shift the top left corner, so that the card itself, not card
    // plus shadow, is centred.
    const double ratio = m_snapshot.devicePixelRatio();
    painter.drawPixmap(QRectF(-card.width() / 2 - shadow.left(), -card.height() / 2 - shadow.top(),
                           m_snapshot.width() / ratio, m_snapshot.height() / ratio),
        m_snapshot, QRectF(m_snapshot.rect()));
}

void QuickLookPreview::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    previewLog().debug("The link preview's scrim takes a click");
}
void QuickLookPreview::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}
void QuickLookPreview::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

bool QuickLookPreview::event(QEvent* event)
{
    // Clicks, moves and wheels over the scrim stop here.
    if (isPointer(event->type())) {
        // The base class runs the handlers first. Accepting afterwards overrides those that ignore
        // the event by default, such as wheel and move, which would otherwise pass on to the
        // parent widget.
        QWidget::event(event);
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

} // namespace plenix::host
