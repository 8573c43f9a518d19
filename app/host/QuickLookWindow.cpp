/*
 * Shows a page previewed from a link over a window's content and takes it down when it is closed,
 * kept or retired. An opening goes from open() through begin() to the browsing object, which
 * reports the end to ended(); dismissPanel() then hides the panel and runs the stored follow-up
 * that tells the window. m_open marks a preview that has not ended, while the presentation's phase
 * says whether the panel still stands, so the two can differ while it is closing. The
 * application-wide event filter goes in as the panel leaves the hidden phase and comes out once it
 * is hidden.
 */
#include "app/host/QuickLookWindow.h"

#include "app/host/PageEdge.h"
#include "app/host/PlenixChromiumWindow.h"
#include "app/uikit/ChromeButton.h"
#include "app/library/session/PreviewKeeps.h"
#include "native/bridge/BrowserBridge.h"
#include "platform/Log.h"
#include "sdk/core/ChromiumPage.h"

#include <QApplication>
#include <QKeyEvent>

namespace plenix::host {

namespace {

const platform::Log& previewLog()
{
    static const platform::Log log("local.plenix.browser", "Host");
    return log;
}

std::string describe(const QRectF& rect)
{
    // std::to_string writes six decimals, so a rectangle at 10,20 of 300 by 200 reads
    // "10.000000,20.000000 300.000000x200.000000".
    return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " + std::to_string(rect.width()) + "x"
        + std::to_string(rect.height());
}

bool inside(const QWidget* widget, const QWidget* container)
{
    // The container counts as inside itself, which isAncestorOf alone would deny; a null on either
    // side gives false.
    return widget && container && (widget == container || container->isAncestorOf(widget));
}

// The window is key and nothing modal stands over it.
bool windowFree(const QWidget* widget)
{
    const QWidget* window = widget ? widget->window() : nullptr;
    return window && window->isActiveWindow() && !QApplication::activeModalWidget();
}

} // namespace

// ------------------------------------------------------------------------------ window

QuickLookWindow* QuickLookWindow::attach(QWidget* content, std::shared_ptr<QuickLookBrowsing> browsing,
    QuickLookWindowServices services)
{
    // Callers get null when there is nothing to show over or to browse with. Otherwise the new
    // object is a child of the content and is deleted with it.
    if (!content || !browsing)
        return nullptr;
    return new QuickLookWindow(content, std::move(browsing), std::move(services));
}

QuickLookWindow::QuickLookWindow(QWidget* content, std::shared_ptr<QuickLookBrowsing> browsing,
    QuickLookWindowServices services)
    : QObject(content)
    , m_content(content)
    , m_browsing(std::move(browsing))
    , m_services(std::move(services))
{
    m_presentation = new QuickLookPresentation(nullptr, this);
    QuickLookPreview::Actions actions;
    actions.dismiss = [this] { m_browsing->close(); };
    actions.openInNewTab = [this] { m_browsing->keep(host::KeepDisposition::background, *this, *this); };
    actions.fullScreen = [this] { m_browsing->keep(host::KeepDisposition::fullScreen, *this, *this); };
    m_panel = new QuickLookPreview(
        m_browsing, *m_presentation, std::move(actions), [this](unsigned long time) { return m_keys.find(time); },
        content);
    m_panel->settled = [this](bool shown) { settled(shown); };
    m_panel->setFeedback(m_services.feedback);
    connect(m_presentation, &QuickLookPresentation::phaseChanged, this, [this] {
        if (m_presentation->phase() != QuickLookPhase::visible || !m_presentation->phaseMotion())
            return;
        // These values serve the log line alone. With reduced motion the panel starts at its final
        // center at scale 1.0; otherwise it starts at the collapsed center and scale. The offset
        // turns panel coordinates into window coordinates.
        const QuickLookLayout layout = m_panel->layout();
        const bool inPlace = m_panel->reduced();
        const QPoint offset = m_panel->mapTo(m_panel->window(), QPoint(0, 0));
        const QPointF from = (inPlace ? layout.center : layout.collapsedCenter) + offset;
        const QPointF to = layout.center + offset;
        previewLog().debug("The link preview grows from " + std::to_string(qRound(from.x())) + ","
            + std::to_string(qRound(from.y())) + " at " + std::to_string(inPlace ? 1.0 : layout.collapsedScale) + " to "
            + std::to_string(qRound(to.x())) + "," + std::to_string(qRound(to.y())));
    });

    m_browsing->changed = [this] { update(); };
    content->installEventFilter(this);
}

QuickLookWindow::~QuickLookWindow()
{
    qApp->removeEventFilter(this);
    // The callback captures this object, and others may share the browsing object and outlive it.
    // It is cleared before retire(), so a change reported while retiring cannot reach update()
    // during destruction.
    m_browsing->changed = nullptr;
    m_browsing->retire();
}

bool QuickLookWindow::panelShown() const
{
    return m_panel->isVisible();
}

void QuickLookWindow::watch(const std::optional<library::FrameTarget>& source, std::function<void(QRectF)> open)
{
    // Without a bridge no watch starts and the callback is dropped, so it is not called.
    if (m_services.bridge)
        m_browsing->watch(source, *this, std::move(open));
}

void QuickLookWindow::open(const library::FrameTarget& source, const std::optional<QRectF>& origin, Dismiss dismiss)
{
    if (origin)
        previewLog().debug("A held link opens its preview from " + describe(*origin));
    else
        previewLog().debug("The development menu opens a link preview");
    // Stored before begin(), because an opening refused at once runs ended() inside begin(), and
    // ended() takes the dismissal from here.
    m_dismiss = std::move(dismiss);
    begin(source, origin);
}

void QuickLookWindow::retire()
{
    // The dismissal is dropped before the browsing retires, so even if retiring reports an end,
    // the window is not told. dismissPanel(false) then clears any follow-up still waiting for the
    // panel to hide.
    m_open = false;
    m_dismiss = nullptr;
    m_browsing->retire();
    update();
    dismissPanel(false);
}

void QuickLookWindow::begin(const library::FrameTarget& source, std::optional<QRectF> origin)
{
    // Set before the browsing opens, so that a false value after the call can only mean that
    // ended() has already run.
    m_open = true;
    m_loggedReady = false;
    m_browsing->open(source, origin, *this, [this](std::optional<host::KeptTab> kept) { ended(kept); });
    // An opening refused at once has ended already.
    if (!m_open)
        return;
    // A preview opened while the panel still stands skips this: the filter is in place already and
    // the window has been told that the panel is up.
    if (m_presentation->phase() == QuickLookPhase::hidden) {
        // Installed last, the key watch sees each key before the window's own shortcuts.
        qApp->installEventFilter(this);
        if (m_services.panelShown)
            m_services.panelShown(true);
    }
    m_presentation->open();
    previewLog().debug("The link preview shows");
    update();
}

void QuickLookWindow::ended(std::optional<host::KeptTab> kept)
{
    m_open = false;
    previewLog().debug(kept ? "The link preview is kept as a frame" : std::string("The link preview closed"));
    update();
    // The window's panel closes after the preview's, and the kept tab's follow-up after that.
    std::optional<ContentQuickLook::KeptTab> told;
    if (kept)
        told = ContentQuickLook::KeptTab {kept->id,
            kept->disposition == host::KeepDisposition::fullScreen ? ContentQuickLook::KeepDisposition::fullScreen
                                                                   : ContentQuickLook::KeepDisposition::background};
    // The dismissal moves out of the member into this follow-up, so a preview opened before the
    // panel has hidden can store its own without replacing this one. The browsing learns that its
    // presentation ended before the window hears about the kept tab.
    m_afterPanel = [this, dismiss = std::exchange(m_dismiss, nullptr), told] {
        m_browsing->presentationEnded();
        if (dismiss)
            dismiss(told);
    };
    dismissPanel(true);
}

void QuickLookWindow::dismissPanel(bool ended)
{
    // A follow-up left by an earlier end must not run when the window merely retires the preview.
    if (!ended)
        m_afterPanel = nullptr;
    // Nothing is left to animate, as when an opening is refused before the panel came up, so the
    // follow-up runs at once. It is taken out of the member first, since it may start or end
    // another preview.
    if (m_presentation->phase() == QuickLookPhase::hidden) {
        if (auto after = std::exchange(m_afterPanel, nullptr))
            after();
        return;
    }
    // The motion can finish after this object is gone, so the callback checks a guarded pointer
    // before touching any member.
    const QPointer<QuickLookWindow> self(this);
    m_presentation->dismiss(m_panel->reduced(), [self] {
        if (!self)
            return;
        qApp->removeEventFilter(self);
        // The window repaints where the panel stood, over the board and its pages.
        if (self->m_content)
            self->m_content->window()->update();
        previewLog().debug("The link preview's panel is hidden");
        if (self->m_services.panelShown)
            self->m_services.panelShown(false);
        if (auto after = std::exchange(self->m_afterPanel, nullptr))
            after();
    });
}

void QuickLookWindow::settled(bool shown)
{
    if (!shown)
        return;
    for (const char* name : {"quickLook.open", "quickLook.expand", "quickLook.close"}) {
        const QWidget* button = m_panel->button(QLatin1String(name));
        const QRect at(button->mapTo(button->window(), QPoint(0, 0)), button->size());
        previewLog().debug("Quick look button " + std::string(name) + " over " + std::to_string(at.x()) + ","
            + std::to_string(at.y()) + " " + std::to_string(at.width()) + "x" + std::to_string(at.height()));
    }
}

void QuickLookWindow::update()
{
    m_panel->refresh();
    const auto& browsing = *m_browsing;
    // The exchange stands last in the condition, so the flag flips only once the page is open and
    // ready. Each preview is logged once, however often update() runs, and begin() resets the
    // flag.
    if (m_open && browsing.adapter() && browsing.ready() && !std::exchange(m_loggedReady, true)) {
        if (m_services.privateWindow)
            previewLog().debug("The link preview shows its private page");
        else
            previewLog().debug("The link preview shows " + browsing.adapter()->displayAddress().value_or("")
                + " titled \"" + browsing.title() + "\"");
    }
}

bool QuickLookWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The panel is laid over the content rather than placed in a layout, so it has to follow each
    // resize by hand.
    if (watched == m_content && event->type() == QEvent::Resize)
        m_panel->setGeometry(m_content->rect());
    // Escape may be a window shortcut: its override comes first, and decides.
    const bool override = event->type() == QEvent::ShortcutOverride;
    if ((event->type() != QEvent::KeyPress && !override) || !m_panel->isVisible())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // A filter on the application sees keys sent to window objects and to other windows too. Only
    // widgets in this content's window count.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != m_content->window())
        return false;
    // Each press once, as it first arrives; the page's unused copy finds its stamp again.
    if (m_keys.find(key->timestamp()) && key->timestamp() != 0)
        return false;
    // A press with timestamp 0 reaches this line on each delivery, since zero cannot tell one
    // press from another.
    const double stamp = m_keys.stamp(key->timestamp());
    // The keypad flag is ignored, but Escape with Shift, Control or another modifier is not taken
    // as a request to leave the preview.
    if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // The window's keys decide next: they ask `escapeToPage` and dismiss the preview otherwise.
    const auto* window = dynamic_cast<const PlenixChromiumWindow*>(m_content->window());
    const bool composing = window && window->composing();
    const bool pageFocused = inside(m_content->window()->focusWidget(), m_panel->host());
    m_escapeToPage =
        windowFree(m_content) && m_browsing->givePageEscape(stamp, key->isAutoRepeat(), composing, pageFocused);
    if (m_escapeToPage) {
        previewLog().debug("The link preview hands Escape to its page");
        // The page takes the key before any shortcut of the window.
        if (override)
            key->accept();
    }
    // The event is passed on even when the page gets Escape. The filter only records the decision
    // and, for an override, marks it accepted so that Qt delivers a key press instead of firing a
    // shortcut.
    return false;
}

// ------------------------------------------------------------------------------ bridge and keeper

std::shared_ptr<PlenixChromiumPage> QuickLookWindow::activePage(const library::FrameTarget& target) const
{
    auto* embedded = m_services.bridge ? m_services.bridge->activeEmbeddedPage(target.plenix, target.frame) : nullptr;
    return embedded ? PlenixChromiumPage::adapterOf(*embedded) : nullptr;
}

std::uint64_t QuickLookWindow::documentGeneration(std::uint64_t pageID) const
{
    return m_services.bridge ? m_services.bridge->documentGenerationForPage(pageID) : 0;
}

std::int64_t QuickLookWindow::reservePreview(std::uint64_t& id)
{
    // Without a bridge the id stays as the caller passed it, and 7 is returned in place of the
    // bridge's answer.
    return m_services.bridge ? m_services.bridge->reservePreview(id) : 7;
}

void QuickLookWindow::releasePreview(std::uint64_t id)
{
    if (m_services.bridge)
        m_services.bridge->releasePreview(id);
}

bool QuickLookWindow::adoptPreview(const std::shared_ptr<PlenixChromiumPage>& page, std::uint64_t previewID,
    std::uint64_t sourcePage, std::uint64_t document, const library::FrameTarget& into)
{
    return m_services.bridge
        && m_services.bridge->adoptPreview(PlenixChromiumPage::embedded(page), previewID, sourcePage, document,
            into.plenix, into.frame, false);
}

std::optional<library::FrameTarget> QuickLookWindow::focusedWebpage() const
{
    return m_services.focusedWebpage ? m_services.focusedWebpage() : std::nullopt;
}

bool QuickLookWindow::hasLibrary() const
{
    // This holds only for the moment of asking; the library may go before a keep begins, so
    // keepPreview() locks the pointer again.
    return !m_services.keeps.expired();
}

void QuickLookWindow::keepPreview(const library::FrameTarget& from, const std::string& address, Transfer transfer,
    Kept completion)
{
    // The lock holds the library's keeper for the length of the call. If it is gone, the
    // completion is still called, at once, so the caller is not left waiting.
    const auto keeps = m_services.keeps.lock();
    if (!keeps) {
        completion(std::unexpected(library::LibraryFailure(library::LibraryRefusal::sourceLibraryUnavailable)));
        return;
    }
    keeps->keepPreview(from, address, std::move(transfer), std::move(completion));
}

void QuickLookWindow::inputNotice(const std::string& text)
{
    previewLog().debug("The link preview tells \"" + text + "\"");
    if (m_services.notice)
        m_services.notice(text);
}

} // namespace plenix::host
