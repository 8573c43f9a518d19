/*
 * Runs one browser page from creation to close, over either an embedded page from the bridge's
 * factory or an engine page from the runtime. attach() picks the road, and the page's reports are
 * stamped with its ids and document generation before they go to the bridge. Titles and icons are
 * gathered as candidates and become the shown caption once the document is available and painted.
 * A close is first requested, may be cancelled, and ends in completedClose, which releases the
 * content on a later turn if there is a bridge. Callbacks hold the page weakly, because delivering
 * an event can lead to its closing.
 */
#include "native/bridge/BrowserPage.h"

#include "native/bridge/BrowserBridge.h"
#include "native/bridge/BrowserHostView.h"
#include "native/bridge/EnginePage.h"
#include "native/bridge/PageClient.h"
#include "platform/MainThread.h"

#include <QUrl>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace plenix::native {

namespace {

constexpr auto progressDelay = std::chrono::milliseconds(100);
constexpr std::int64_t longestCreationDelayMs = 5'000;
// Counted in bytes of the UTF-8 address. A page with a longer address still gets its caption, but
// captionReceivedTitle sends no titleReceived event for it.
constexpr std::size_t longestTitledAddress = 16'384;

bool beginsWith(const std::string& text, std::string_view prefix)
{
    return text.starts_with(prefix);
}

// The scheme, host and port of an address, with the path "/"; empty when the address has no host.
std::string originOf(const std::string& address)
{
    QUrl url(QString::fromStdString(address));
    if (!url.isValid() || url.host().isEmpty())
        return {};
    url.setPath(QStringLiteral("/"));
    url.setQuery(QString());
    url.setFragment(QString());
    url.setUserInfo(QString());
    url.setScheme(url.scheme().toLower());
    url.setHost(url.host().toLower());
    const QString scheme = url.scheme();
    // Dropping the default port makes equal origins compare equal as strings: https with port 443
    // and https without a port give the same result, while https with port 8443 keeps its port.
    // publishCaption relies on this comparison to decide whether an icon may be carried over.
    if ((scheme == QLatin1String("https") && url.port() == 443)
        || (scheme == QLatin1String("http") && url.port() == 80))
        url.setPort(-1);
    return url.toString().toStdString();
}

// A leading number the way the app's pages write them; anything unreadable is 0.
double readDouble(const std::string& text)
{
    // std::from_chars skips no white space, so blanks and tabs are passed over here. Text after
    // the number is ignored: " 0.5x" gives 0.5. A leading plus sign or an overflow such as "1e999"
    // gives 0, but "nan" and "inf" do parse, so callers have to handle values that are not finite.
    const char* begin = text.data();
    while (begin != text.data() + text.size() && (*begin == ' ' || *begin == '\t'))
        ++begin;
    double value = 0;
    const auto result = std::from_chars(begin, text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0;
}

std::int32_t readInteger(const std::string& text)
{
    // Converting a double outside the integer's range is undefined behaviour, hence the clamp
    // before the cast. "5e9" becomes 2147483647 and "-3.9" becomes -3, as the cast cuts off the
    // fraction. Infinity gives 0 and not the nearest limit.
    const double value = readDouble(text);
    if (!std::isfinite(value))
        return 0;
    return static_cast<std::int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
}

} // namespace

// Zero and codes above 7 give an empty string.
std::string BrowserLinkAdmissionMessage(std::uint64_t result)
{
    switch (result) {
    case 1:
        return "Plenix could not allocate a new tab. Try again.";
    case 2:
        return "New tab blocked: another page is still being created. Wait a moment and retry.";
    case 3:
        return "New tab blocked: a page is still closing. Wait a moment and retry.";
    case 4:
        return "New tab blocked: the page-loading queue is full. Wait a moment and retry.";
    case 5:
        return "Plenix cannot replace this active page. Try again.";
    case 6:
        return "New tab blocked: the browser is processing another page operation. Wait a moment and retry.";
    case 7:
        return "New tab blocked: the browser is unavailable.";
    default:
        return {};
    }
}

std::shared_ptr<BrowserPage> BrowserPage::create(std::string initialURL, PlenixHostViewPort* sharedHost,
    PageSwitches switches)
{
    // The page is held by a shared_ptr from the start, because deliver and completedClose call
    // shared_from_this(), which throws for an object that no shared_ptr owns.
    return std::shared_ptr<BrowserPage>(new BrowserPage(std::move(initialURL), sharedHost, std::move(switches)));
}

BrowserPage::BrowserPage(std::string initialURL, PlenixHostViewPort* sharedHost, PageSwitches switches)
    : m_switches(std::move(switches))
    , m_client(std::make_shared<PageClient>())
    , m_initialURL(std::move(initialURL))
{
    PLENIX_ASSERT_MAIN_THREAD();
    // The switch decides only when no shared host is given; a shared host turns Plenix on whatever
    // the switch says. m_sharedHost is also what makes completedClose ask the view to remove the
    // page.
    m_usesPlenix = m_switches.plenixRenderer;
    if (sharedHost) {
        m_hostView = sharedHost;
        m_usesPlenix = true;
        m_sharedHost = true;
    }
    m_client->expectingPreview = !m_initialURL.empty() && !beginsWith(m_initialURL, "about:blank");
}

BrowserPage::~BrowserPage() = default;

void BrowserPage::setSession(BrowserBridge* bridge)
{
    m_session = bridge;
    // The raw bridge pointer is usable only while this token lives, so it is read through
    // session(), which checks the token. When the shared view is the bridge's own, it gets the
    // same guard and plenixView() returns null once the bridge is gone; a view from elsewhere
    // stays unguarded.
    m_sessionLifetime = bridge ? bridge->lifetime() : std::weak_ptr<const void>();
    if (bridge && m_sharedHost && bridge->plenixView() == m_hostView) {
        m_hostLifetime = bridge->lifetime();
        m_hostGuarded = true;
    }
}

PlenixHostViewPort* BrowserPage::plenixView() const
{
    if (!m_usesPlenix || (m_hostGuarded && m_hostLifetime.expired()))
        return nullptr;
    return m_hostView;
}

BrowserBridge* BrowserPage::session() const
{
    return m_sessionLifetime.expired() ? nullptr : m_session;
}

bool BrowserPage::sceneDemo() const
{
    return plenixView() ? plenixView()->sceneDemo() : false;
}

bool BrowserPage::runsPage() const
{
    // Without a view the page counts as running, whereas sceneDemo falls back to false.
    return plenixView() ? plenixView()->runsPage() : true;
}

std::uint64_t BrowserPage::documentGeneration() const
{
    return m_client ? m_client->documentGeneration : 0;
}

bool BrowserPage::testMode() const
{
    return m_switches.testMode;
}

void BrowserPage::later(std::function<void(BrowserPage&)> step)
{
    BrowserBridge* bridge = session();
    if (!bridge)
        return;
    // The step is dropped if the page or the bridge is gone by its turn. It does still run on a
    // page that has closed in the meantime but is kept alive by someone, so each step has to check
    // the closed state itself, as navigate does.
    bridge->mainQueue().post([weak = weak_from_this(), lifetime = bridge->lifetime(), step = std::move(step)] {
        const auto page = weak.lock();
        if (page && !lifetime.expired())
            step(*page);
    });
}

// ---------------------------------------------------------------------------------- caption

std::optional<std::string> BrowserPage::captionTitle() const
{
    if (m_embeddedPage)
        return m_embeddedPage->displayTitle();
    // A navigation clears m_captionPublished but leaves m_displayTitle, so the previous title
    // stays readable until the next caption is published. Null therefore means that no title has
    // been shown yet.
    return m_captionPublished || !m_displayTitle.empty() ? std::optional(m_displayTitle) : std::nullopt;
}

std::optional<std::string> BrowserPage::captionAddress() const
{
    if (m_embeddedPage)
        return m_embeddedPage->displayCaptionAddress();
    return m_displayAddress.empty() ? std::nullopt : std::optional(m_displayAddress);
}

std::string BrowserPage::captionDomain() const
{
    if (m_embeddedPage) {
        const auto address = m_embeddedPage->displayCaptionAddress();
        return address ? QUrl(QString::fromStdString(*address)).host().toStdString() : std::string();
    }
    return m_displayOrigin.empty() ? std::string() : QUrl(QString::fromStdString(m_displayOrigin)).host().toStdString();
}

QImage BrowserPage::favicon() const
{
    return m_embeddedPage ? m_embeddedPage->displayFavicon() : m_favicon;
}

bool BrowserPage::faviconWaiting() const
{
    return m_embeddedPage ? m_embeddedPage->faviconWaiting() : m_faviconWaiting;
}

std::optional<std::string> BrowserPage::artworkAddress() const
{
    if (m_embeddedPage)
        return m_embeddedPage->displayAddress();
    if (m_enginePage)
        return m_enginePage->address();
    return std::nullopt;
}

void BrowserPage::captionCommitted(const std::string& address)
{
    if (address.empty() || beginsWith(address, "about:blank") || beginsWith(address, "chrome-error:"))
        return;
    // A different address within one document generation makes the icon candidates stale, so they
    // are dropped and have to be named again. The candidate title stays. A new generation has
    // already emptied m_committedAddress in resetCandidateCaption, so its first commit skips this
    // block.
    if (!m_committedAddress.empty() && m_committedAddress != address) {
        m_iconCandidates.clear();
        m_iconIndex = 0;
        m_candidateIcon = QImage();
        m_iconResolved = false;
    }
    m_committedAddress = address;
    m_candidateOrigin = originOf(address);
}

void BrowserPage::captionReceivedTitle(const std::string& title)
{
    if (m_committedAddress.empty())
        return;
    // The new title is compared with the stored one before that is overwritten, so a title
    // repeated for the same document is sent once. The caption is still published afterwards,
    // since the other conditions may have been met since the last attempt.
    if (m_client && m_client->historyEligible && !m_client->documentFailed && !m_client->loadStopped
        && m_committedAddress.size() <= longestTitledAddress && title != m_candidateTitle)
        emitEvent(BrowserEventKind::titleReceived, title);
    m_candidateTitle = title;
    publishCaption();
}

void BrowserPage::captionFinishedAt(const std::string& address)
{
    // A finish for an address that is no longer the committed one is late news from an earlier
    // load and must not mark the current caption as finished.
    if (address != m_committedAddress || !m_client || m_client->loadStopped || m_client->documentFailed)
        return;
    // Set before the icon candidates are updated, because publishCaption runs inside that call and
    // uses the flag to fall back to the address when there is no title.
    m_captionFinished = true;
    if (m_iconCandidates.empty() && !m_candidateOrigin.empty()) {
        // The origin's path is "/", so this resolves to favicon.ico at the root of the site,
        // however deep the page's own path is. It is used only when the page named no icon.
        const QUrl icon = QUrl(QString::fromStdString(m_candidateOrigin)).resolved(QUrl(QStringLiteral("favicon.ico")));
        updateFaviconCandidates({icon.toString().toStdString()});
        return;
    }
    if (m_iconCandidates.empty())
        m_iconResolved = true;
    publishCaption();
}

void BrowserPage::captionPresented()
{
    m_captionPainted = true;
    publishCaption();
}

void BrowserPage::updateFaviconCandidates(const std::vector<std::string>& candidates)
{
    if (m_committedAddress.empty())
        return;
    // While the page is still loading, an empty list may just mean that no icon has been named
    // yet, so it is ignored. After the finish it settles the matter: no icon. An unchanged list is
    // ignored too, so that it does not reset the index and the resolved state.
    if ((candidates.empty() && !m_captionFinished) || candidates == m_iconCandidates)
        return;
    m_iconCandidates = candidates;
    m_iconIndex = 0;
    m_iconResolved = candidates.empty();
    if (m_iconResolved)
        m_candidateIcon = QImage();
    publishCaption();
    startFaviconRequest();
}

void BrowserPage::startFaviconRequest()
{
    if (m_iconResolved || m_iconIndex >= m_iconCandidates.size() || m_iconPending || m_closed || !m_client
        || !m_client->browser || m_client->closeStarted)
        return;
    // Downloads go through the engine browser's host, which only the engine road has.
}

void BrowserPage::resetCandidateCaption()
{
    const std::uint64_t generation = documentGeneration();
    // Several navigationStarted events may arrive for one document generation; only the first one
    // clears the candidates, so what the document has reported since then is kept. The displayed
    // title, address and icon are left alone and stay visible until publishCaption replaces them.
    if (m_iconGeneration == generation)
        return;
    m_iconGeneration = generation;
    m_captionPublished = m_iconResolved = m_captionPainted = m_captionDocument = m_captionFinished = false;
    m_iconCandidates.clear();
    m_candidateIcon = QImage();
    m_candidateTitle.clear();
    m_committedAddress.clear();
    m_candidateOrigin.clear();
    m_iconIndex = 0;
}

void BrowserPage::publishCaption()
{
    // Commit, paint, document and title may come in varying order. Each of them calls this method
    // or sets a flag that it reads, and the call that finds everything in place publishes.
    if (m_committedAddress.empty() || !m_captionPainted || !m_captionDocument || !m_client || m_client->loadStopped
        || m_client->documentFailed)
        return;

    std::string title;
    // A title that only repeats the address is treated as not yet known. The caption then waits
    // for the load to finish, after which the address itself serves as the title.
    if (!m_candidateTitle.empty() && !beginsWith(m_candidateTitle, "about:blank")
        && m_candidateTitle != m_committedAddress)
        title = m_candidateTitle;
    else if (m_captionFinished)
        title = m_committedAddress;
    else
        return;

    // Without a new icon, a page of the same origin keeps the shown one until its own icon is
    // resolved, which avoids a flicker between two pages of one site. With another origin the old
    // icon goes at once, so it never stands beside a foreign title.
    QImage icon = m_candidateIcon;
    bool sameOrigin = false;
    if (!m_candidateOrigin.empty()) {
        sameOrigin = m_candidateOrigin == m_displayOrigin;
        if (m_candidateIcon.isNull() && sameOrigin)
            icon = m_iconResolved ? QImage() : m_favicon;
    }
    const bool waiting = m_candidateIcon.isNull() && !m_iconResolved;

    const bool captionChanged = m_displayTitle != title || (m_displayOrigin != m_candidateOrigin && !sameOrigin);
    // cacheKey() tells whether two images share the same data, not whether their pixels match: the
    // same icon decoded twice counts as a change.
    const bool sameIcon = icon.cacheKey() == m_favicon.cacheKey() && icon.isNull() == m_favicon.isNull();
    // If title and origin stay the same but the address differs, as between two equally titled
    // pages of one site, this stays true and the app gets iconChanged. With the address and icon
    // unchanged too, an event goes out only when the waiting state flips.
    bool iconChanged = true;
    if (m_captionPublished && m_displayAddress == m_committedAddress && sameIcon)
        iconChanged = waiting != m_faviconWaiting;

    // All displayed values are stored before an event is sent, because the app may read the
    // caption or close the page while handling it. One event is sent at most: a caption change
    // also covers a changed icon.
    m_captionPublished = true;
    m_displayOrigin = m_candidateOrigin;
    m_displayAddress = m_committedAddress;
    m_displayTitle = title;
    m_favicon = icon;
    m_faviconWaiting = waiting;

    if (captionChanged)
        emitEvent(BrowserEventKind::captionPublished, title);
    else if (iconChanged)
        emitEvent(BrowserEventKind::iconChanged, std::string());
}

std::optional<std::vector<std::uint8_t>> BrowserPage::candidateIconRaster() const
{
    if (m_candidateIcon.isNull())
        return std::nullopt;
    const QImage pixels = m_candidateIcon.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const std::size_t rowBytes = static_cast<std::size_t>(pixels.bytesPerLine());
    // The layout is one byte of width, one byte of height, then the rows from top to bottom at
    // four bytes a pixel. A 16 by 16 icon takes 2 + 64 * 16 = 1026 bytes. Each size byte holds at
    // most 255, which bounds the icon sides that this form can describe.
    std::vector<std::uint8_t> raster(2 + rowBytes * static_cast<std::size_t>(pixels.height()));
    raster[0] = static_cast<std::uint8_t>(pixels.width());
    raster[1] = static_cast<std::uint8_t>(pixels.height());
    for (int row = 0; row < pixels.height(); ++row)
        std::memcpy(raster.data() + 2 + rowBytes * static_cast<std::size_t>(row), pixels.constScanLine(row), rowBytes);
    return raster;
}

// ---------------------------------------------------------------------------------- creation

bool BrowserPage::hasBrowser() const
{
    if (m_embeddedPage)
        return true;
    return m_client && m_client->browser;
}

// Attaches once more when a delay or the profile's opening has passed, if the page still exists.
std::function<void()> BrowserPage::attachAgain()
{
    return [weak = weak_from_this()] {
        if (const auto page = weak.lock()) {
            // attach() returns at once while m_creating is set, so the flag has to be cleared
            // before the retry.
            page->m_creating = false;
            page->attach();
        }
    };
}

// The app learns of an embedded page's failed creation once the frame's page is gone, so it can
// offer a retry.
void BrowserPage::reportFailureOnClose(BrowserBridge& session)
{
    BrowserBridge* bridge = &session;
    // Ids are captured by value, since this runs after the page has finished closing. An earlier
    // didClose is wrapped and runs first. Any of these calls into the app can end the bridge or
    // replace its delegate, hence the checks before each event.
    didClose = [previous = std::move(didClose), bridgeLifetime = bridge->lifetime(), bridge, plenix = plenixID,
                   frame = frameID](bool current) {
        if (previous)
            previous(current);
        if (bridgeLifetime.expired())
            return;
        BrowserBridgeDelegate* delegate = bridge->delegate();
        if (!delegate)
            return;
        BrowserEvent event;
        event.plenixID = plenix;
        event.frameID = frame;
        event.value = embeddedCreationFailure;
        event.setKind(BrowserEventKind::loadFailed);
        delegate->received(*bridge, event);
        if (bridgeLifetime.expired() || bridge->delegate() != delegate)
            return;
        event.setKind(BrowserEventKind::windowNotice);
        delegate->received(*bridge, event);
    };
}

// One creation can pass through here several times: a test delay or a deferring factory returns
// with m_creating still set and comes back through attachAgain. If the bridge has a page factory,
// the embedded road is final; the engine road is taken only without one.
void BrowserPage::attach()
{
    PLENIX_ASSERT_MAIN_THREAD();
    // A page that already has its content keeps it: a second attach must not make a second page.
    if (m_creating || m_closed || !m_client || m_client->closeStarted || m_embeddedPage || m_client->browser)
        return;
    // A close that came while creation was waiting could not finish then, so it is completed here
    // and no content is made.
    if (m_client->closeRequested) {
        completedClose();
        return;
    }
    m_creating = true;

    if (testMode() && !m_delayedCreation) {
        const std::int64_t delay = m_switches.creationDelayMs;
        if (BrowserBridge* bridge = session(); delay > 0 && bridge) {
            // The flag lets the second pass through, which would otherwise wait again without end.
            // A delay of 20000 is cut to 5000 milliseconds. The timer handle is kept so that
            // completedClose can cancel it.
            m_delayedCreation = true;
            m_creationTimer = bridge->timers().after(std::chrono::milliseconds(std::min(delay, longestCreationDelayMs)),
                bridge->mainQueue(), attachAgain());
            return;
        }
    }
    // The switch names one page by its decimal id: "7" makes only page 7 fail. Such a page neither
    // waits for the factory nor asks it for content, and then takes the same failure path as a
    // factory that returned nothing.
    const bool failing = testMode() && m_switches.creationFailure == std::to_string(pageID);

    BrowserBridge* bridge = session();
    if (PlenixEmbeddedPageFactory* factory = bridge ? bridge->embeddedPages() : nullptr) {
        // A page asked for before the profile opens waits for it, still creating.
        if (!failing && factory->deferPage(attachAgain()))
            return;
        std::unique_ptr<PlenixEmbeddedPage> made = failing ? nullptr : factory->makePage();
        m_creating = false;
        if (made) {
            installEmbeddedPage(std::move(made));
            // The created event sent during installation can close the page, which empties
            // m_embeddedPage, so it is tested again before the first load.
            if (m_embeddedPage)
                m_embeddedPage->loadAddress(m_initialURL);
            return;
        }
        // The order matters: completedClose takes didClose away for its last step, so the failure
        // report has to be chained in first, and creationFailed has to go out before the page is
        // closed, since a closed page sends nothing.
        reportFailureOnClose(*bridge);
        emitEvent(BrowserEventKind::creationFailed, embeddedCreationFailure);
        completedClose();
        return;
    }

    // The engine road: the runtime's engine makes the browser over its website session.
    m_creating = false;
    std::string error;
    BrowserRuntime* runtime = bridge ? bridge->runtime() : nullptr;
    // runtime is null whenever bridge is, so the arguments that follow bridge are evaluated only
    // when it exists. A failure here, unlike on the embedded road, leaves the page open, and a
    // later attach() may try again.
    auto made = failing || !runtime
        ? nullptr
        : EnginePage::open(weak_from_this(), *runtime, dynamic_cast<BrowserHostView*>(bridge->hostView()),
            bridge->mainQueue(), m_switches.remoteProbe, m_initialURL, error);
    if (!made) {
        emitEvent(BrowserEventKind::creationFailed, engineCreationFailure);
        return;
    }
    // Both fields are set before start(), because startPendingLink and navigate send an address to
    // the engine only when they find the two of them.
    m_enginePage = std::move(made);
    m_client->browser = true;
    m_enginePage->start();
}

EmbeddedPageCallbacks BrowserPage::embeddedCallbacks()
{
    EmbeddedPageCallbacks callbacks;
    const std::weak_ptr<BrowserPage> weak = weak_from_this();
    BrowserBridge* bridge = session();
    const std::weak_ptr<const void> bridgeLifetime = bridge ? bridge->lifetime() : std::weak_ptr<const void>();

    // The ids are those at the time of binding and do not follow later changes of the page.
    // Without a bridge the lifetime token is empty and counts as expired, so the null pointer is
    // never followed.
    callbacks.event = [weak, bridge, bridgeLifetime, plenix = plenixID, frame = frameID,
                          page = pageID](std::int64_t kind, const std::string& value) {
        if (kind == static_cast<std::int64_t>(BrowserEventKind::pageMessage)) {
            // Page messages bypass the page's state: the app reads them for the frame of binding.
            if (bridgeLifetime.expired() || !bridge->delegate())
                return;
            BrowserEvent event;
            event.kind = kind;
            event.plenixID = plenix;
            event.frameID = frame;
            event.pageID = page;
            event.value = value;
            bridge->delegate()->received(*bridge, event);
            return;
        }
        if (const auto self = weak.lock())
            self->embeddedEvent(kind, value);
    };
    callbacks.activated = [weak] {
        if (const auto self = weak.lock())
            self->embeddedActivated();
    };
    callbacks.closed = [weak] {
        if (const auto self = weak.lock())
            self->embeddedClosed();
    };
    callbacks.cancelled = [weak] {
        if (const auto self = weak.lock())
            self->cancelledClose();
    };
    callbacks.confirmLeave = [weak](std::function<void(bool)> decision) {
        if (const auto self = weak.lock())
            self->confirmLeave(std::move(decision));
        else if (decision)
            decision(false);
    };
    callbacks.cancelLeave = [weak] {
        const auto self = weak.lock();
        if (self && self->cancelUnload)
            self->cancelUnload();
    };
    return callbacks;
}

void BrowserPage::installEmbeddedPage(std::unique_ptr<PlenixEmbeddedPage> page)
{
    if (!page)
        return;
    // The content is put into the view and announced with created before it is bound. Its
    // callbacks are handed over only by bindPage, so what it reports through them comes after the
    // created event.
    m_embeddedPage = std::shared_ptr<PlenixEmbeddedPage>(std::move(page));
    if (PlenixHostViewPort* view = plenixView())
        view->attachEmbeddedPage(m_embeddedPage, pageID);
    // The created event may close the page (the app can answer it with a close); keep the page
    // object alive for the binding that follows.
    const std::shared_ptr<PlenixEmbeddedPage> installed = m_embeddedPage;
    emitEvent(BrowserEventKind::created, std::string());
    installed->bindPage(pageID, openedByPage, embeddedCallbacks());
}

void BrowserPage::embeddedEvent(std::int64_t kind, const std::string& value)
{
    if (m_closed)
        return;
    switch (static_cast<BrowserEventKind>(kind)) {
    case BrowserEventKind::navigationStarted:
        // Raised before the event is sent, so that resetCandidateCaption sees a new generation and
        // the event carries the new number. It also makes reportProgress drop a value left over
        // from the previous document.
        if (m_client)
            ++m_client->documentGeneration;
        break;
    case BrowserEventKind::loadFailed:
    case BrowserEventKind::renderProcessTerminated:
        if (PlenixHostViewPort* view = plenixView())
            view->waitForEmbeddedPixels(pageID);
        break;
    case BrowserEventKind::progress:
        updateProgress(readDouble(value));
        return;
    default:
        break;
    }
    emitEvent(static_cast<BrowserEventKind>(kind), value);
}

void BrowserPage::embeddedActivated()
{
    PlenixHostViewPort* view = plenixView();
    BrowserBridge* bridge = session();
    // Selection moves only within the Plenix that the view shows, and only to another frame;
    // activating the frame that is already selected does nothing.
    if (view && bridge && plenixID == view->plenixHandle() && view->selectedFrame() != frameID)
        bridge->selectFrame(frameID, plenixID);
}

void BrowserPage::emitEvent(BrowserEventKind kind, std::string value)
{
    emitEvent(kind, std::move(value), 0, false);
}

void BrowserPage::emitEvent(BrowserEventKind kind, std::string value, std::uint64_t operation, bool success)
{
    // Once the close has started, only the closed event still passes, and after m_closed is set
    // nothing does.
    if (m_closed || !m_client || (m_client->closeStarted && kind != BrowserEventKind::closed))
        return;

    BrowserEvent event;
    switch (kind) {
    case BrowserEventKind::documentAvailable:
        if (!m_committedAddress.empty()) {
            // publishCaption can enter emitEvent again from here, so captionPublished may reach
            // the app before the documentAvailable event that led to it.
            m_captionDocument = true;
            publishCaption();
        }
        break;
    case BrowserEventKind::navigationStarted:
        resetCandidateCaption();
        break;
    case BrowserEventKind::iconChanged:
        event.siteIconSelection = m_embeddedPage ? m_embeddedPage->siteIconSelection() : 0;
        break;
    case BrowserEventKind::faviconReady:
        event.siteIconSelection = m_embeddedPage ? m_embeddedPage->siteIconSelection() : 0;
        if (m_embeddedPage) {
            event.faviconRaster = m_embeddedPage->displayFaviconRaster();
            event.bookmarkRaster = m_embeddedPage->displayBookmarkRaster();
            event.bookmarkIconResolved = m_embeddedPage->bookmarkIconResolved();
        } else {
            event.faviconRaster = candidateIconRaster();
        }
        // faviconReady is dropped without a raster, as there would be no pixels to hand over.
        if (!event.faviconRaster)
            return;
        break;
    default:
        break;
    }
    // Caption publishing above may have reached the app, which may have closed the page.
    if (m_closed || !m_client)
        return;

    event.setKind(kind);
    event.generation = m_client->documentGeneration;
    event.value = std::move(value);
    if (kind == BrowserEventKind::titleReceived)
        event.documentAddress = m_embeddedPage ? m_embeddedPage->displayAddress() : std::optional(m_committedAddress);
    event.operation = operation;
    event.success = success;
    event.pageID = pageID;
    event.plenixID = plenixID;
    event.frameID = frameID;
    deliver(event);

    if (kind == BrowserEventKind::created) {
        startPendingLink();
        if (!m_pendingURL.empty() && !m_closed) {
            // The address is moved out so that it is loaded once, and the navigation is posted for
            // a later turn. On the embedded road attach() loads the initial address right after
            // this event, so the pending one comes second and replaces it.
            std::string address = std::move(m_pendingURL);
            m_pendingURL.clear();
            later([address = std::move(address)](BrowserPage& page) { page.navigate(address); });
        }
    }
}

void BrowserPage::deliver(const BrowserEvent& event)
{
    // Hold this page while the bridge and the app act on its event.
    const auto keep = shared_from_this();
    if (BrowserBridge* bridge = session())
        bridge->received(event, *this);
}

void BrowserPage::updateProgress(double value)
{
    // Values are merged: if 0.2, 0.5 and 0.7 arrive within 100 milliseconds, one event goes out
    // with 0.7. NaN is caught separately because std::clamp would let it through.
    m_pendingProgress = std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
    m_progressGeneration = documentGeneration();
    if (m_progressScheduled)
        return;
    BrowserBridge* bridge = session();
    if (!bridge)
        return;
    m_progressScheduled = true;
    m_progressTimer = bridge->timers().after(progressDelay, bridge->mainQueue(), [weak = weak_from_this()] {
        if (const auto page = weak.lock())
            page->reportProgress();
    });
}

void BrowserPage::reportProgress()
{
    // Cleared before the checks, since a dropped value would otherwise leave the flag set and
    // block all later progress. The value is dropped if a new document has begun since it was
    // recorded.
    m_progressScheduled = false;
    if (m_closed || !m_client || m_client->closeStarted || m_client->loadStopped || m_client->documentFailed
        || m_client->documentGeneration != m_progressGeneration)
        return;
    BrowserEvent event;
    event.setKind(BrowserEventKind::progress);
    event.pageID = pageID;
    event.plenixID = plenixID;
    event.frameID = frameID;
    event.generation = m_progressGeneration;
    event.progress = m_pendingProgress;
    deliver(event);
}

// ---------------------------------------------------------------------------------- lifecycle

void BrowserPage::requestLifecycle(bool frozen, std::uint64_t operation)
{
    m_operation = operation;
    if (m_embeddedPage) {
        // The embedded page answers at once, but the result is reported on a later turn, so the
        // caller does not get the event from inside its own request. If operation 5 follows
        // operation 4 before that turn, only the answer to 5 is reported.
        const bool accepted = m_embeddedPage->setFrozen(frozen);
        later([frozen, accepted, operation](BrowserPage& page) {
            // A later request replaces the operation, so an older answer is dropped.
            if (!page.m_closed && page.m_operation == operation)
                page.lifecycleResult(frozen, accepted, operation);
        });
        return;
    }
    clientLifecycle(frozen, operation);
}

void BrowserPage::clientLifecycle(bool frozen, std::uint64_t operation)
{
    // Engine pages change state through the engine's lifecycle command, which only a page with an
    // engine browser can send; every other request fails at once.
    if (m_enginePage && engineBrowser()) {
        m_enginePage->client()->requestLifecycle(frozen, operation);
        return;
    }
    lifecycleResult(frozen, false, operation);
}

void BrowserPage::lifecycleResult(bool frozen, bool success, std::uint64_t operation)
{
    if (!success) {
        emitEvent(BrowserEventKind::lifecycleState, lifecycleFailure, operation, false);
    } else {
        m_frozen = frozen;
        emitEvent(BrowserEventKind::lifecycleState, frozen ? "Paused" : "Resumed", operation, true);
    }
    // If the page should have the focus, a completed resume hands it over, and a completed freeze
    // is undone by a resume with operation 0, whose result then leads back here. A failure does
    // neither, so a request that keeps failing is not repeated in a loop.
    if (!m_wantsFocus || m_closed)
        return;
    if (success && !frozen) {
        if (PlenixHostViewPort* view = plenixView())
            view->focusPage();
    } else if (success && frozen) {
        clientLifecycle(false, 0);
    }
}

void BrowserPage::focusPage()
{
    if (m_embeddedPage) {
        m_embeddedPage->focus();
        return;
    }
    // The wish is stored first, because focus may have to wait. With a lifecycle request in
    // flight, lifecycleResult acts on the wish when the answer comes; a frozen page is resumed
    // first and focused by that result.
    m_wantsFocus = true;
    const bool inFlight = (m_client && m_client->lifecycleMessageID != 0)
        || (m_enginePage && m_enginePage->client()->lifecycleMessageID() != 0);
    if (inFlight)
        return;
    if (!m_frozen) {
        if (!m_closed && m_client && m_client->browser && !m_client->closeStarted) {
            if (PlenixHostViewPort* view = plenixView())
                view->focusPage();
        }
        return;
    }
    clientLifecycle(false, 0);
}

void BrowserPage::focusPlenix()
{
    // Cleared before anything else, so that a resume that completes later does not pull the focus
    // back to the page, and so that the test mode's freeze below is not undone at once.
    m_wantsFocus = false;
    if (PlenixHostViewPort* view = plenixView())
        view->focusPlenix();
    if (testMode() && m_switches.lifecyclePreflight)
        clientLifecycle(true, 0);
}

void BrowserPage::plenixCommand(std::uint32_t command, bool reducedMotion)
{
    if (PlenixHostViewPort* view = plenixView())
        view->plenixCommand(command, reducedMotion);
}

void BrowserPage::setPlenixScale(double scale, bool offset)
{
    if (PlenixHostViewPort* view = plenixView())
        view->setScalePreset(scale, offset);
}

void BrowserPage::setFrameWidth(std::int32_t width, std::int32_t height)
{
    if (PlenixHostViewPort* view = plenixView())
        view->setPageWidth(width, height);
}

// ---------------------------------------------------------------------------------- navigation

void BrowserPage::navigate(const std::string& address)
{
    if (m_closed || !m_client || m_client->closeStarted || m_client->closeRequested)
        return;
    if (m_embeddedPage) {
        m_embeddedPage->loadAddress(address);
        return;
    }
    if (m_enginePage && m_client->browser) {
        m_enginePage->load(address);
        return;
    }
    // The address waits for the page's creation event; the last one wins.
    m_pendingURL = address;
}

// Returns null in every state in which a command must not reach the engine, including a close that
// is requested but not yet started. Reload, history steps, stop and lifecycle requests therefore
// only need a null check.
engine::windowless::PageBrowser* BrowserPage::engineBrowser() const
{
    if (!m_enginePage || m_closed || !m_client || m_client->closeStarted || m_client->closeRequested)
        return nullptr;
    return m_enginePage->browser();
}

void BrowserPage::reload()
{
    if (m_embeddedPage && !m_closed && m_client && !m_client->closeStarted && !m_client->closeRequested)
        m_embeddedPage->reload();
    else if (auto* browser = engineBrowser())
        browser->reload();
}

void BrowserPage::goBack()
{
    // History steps of embedded pages go through the "traverse" media command.
    if (auto* browser = engineBrowser())
        browser->goBack();
}

void BrowserPage::goForward()
{
    if (auto* browser = engineBrowser())
        browser->goForward();
}

void BrowserPage::stop()
{
    if (m_embeddedPage && !m_closed) {
        // The local copy keeps the page object alive if stopping it calls back into a close that
        // empties m_embeddedPage. The copies in mediaCommand and closeWithCompletion serve the
        // same purpose.
        const std::shared_ptr<PlenixEmbeddedPage> page = m_embeddedPage;
        page->stop();
        emitEvent(BrowserEventKind::stopped, std::string());
    } else if (auto* browser = engineBrowser()) {
        m_enginePage->client()->stopLoad();
        browser->stopLoad();
        emitEvent(BrowserEventKind::stopped, std::string());
    }
}

void BrowserPage::restoreScroll(QPointF point)
{
    if (m_embeddedPage)
        m_embeddedPage->restoreScroll(point);
}

QPointF BrowserPage::scrollOffset() const
{
    return m_client ? QPointF(m_client->scrollX, m_client->scrollY) : QPointF();
}

// The initial address stands in until the content has one to report, and again after the close,
// when both content pointers are empty.
std::string BrowserPage::currentURL() const
{
    if (m_embeddedPage)
        return m_embeddedPage->displayAddress().value_or(m_initialURL);
    if (m_enginePage)
        return m_enginePage->address().value_or(m_initialURL);
    return m_initialURL;
}

void BrowserPage::openLink(const std::string& address, const std::string& referrer)
{
    // Stored before attach(), because the link is sent by the handling of the created event, which
    // may come while attach() is still running.
    m_linkURL = address;
    m_linkReferrer = referrer;
    attach();
}

void BrowserPage::startPendingLink()
{
    // Links are sent to an engine browser, which the embedded road never has.
    if (m_linkURL.empty() || !m_client || !m_client->browser || !m_enginePage)
        return;
    m_linkReferrer.clear();
    // The exchange empties m_linkURL before the load begins, so another created event finds no
    // link to send.
    m_enginePage->load(std::exchange(m_linkURL, std::string()));
}

void BrowserPage::abortPopup()
{
    // Acts only on a page that has no content yet; one that already has content must be closed
    // through closeWithCompletion.
    if (!m_closed && !hasBrowser()) {
        m_creating = false;
        completedClose();
    }
}

void BrowserPage::mediaCommand(const std::string& command, const std::string& token, const std::string& value)
{
    if (!m_embeddedPage)
        return;
    const std::shared_ptr<PlenixEmbeddedPage> page = m_embeddedPage;
    // A value of "-1" becomes history step -1, and unreadable text becomes 0. Engine pages have
    // returned above, so these commands have no effect on them.
    if (command == "traverse")
        page->visitHistoryEntry(readInteger(value));
    else
        page->originalPDFCommand(command, token, value);
}

// ---------------------------------------------------------------------------------- closing

void BrowserPage::closeWithCompletion(std::function<void(bool)> completion)
{
    if (m_closed) {
        if (completion)
            completion(true);
        return;
    }
    if (!m_client)
        return;
    if (m_client->closeRequested || m_client->closeStarted) {
        // A second close waits for the first and learns its outcome.
        if (completion) {
            // The outcomes are passed on in the order of the requests. The first completion may be
            // empty and is tested; the second was tested before it was captured.
            m_closeCompletion = [first = std::move(m_closeCompletion), second = std::move(completion)](bool done) {
                if (first)
                    first(done);
                second(done);
            };
        }
        return;
    }
    m_closeCompletion = std::move(completion);
    // Set before the content is asked to close, because the content may answer from within
    // close(), and embeddedClosed reads this flag to tell a close asked for here from one the page
    // began itself.
    m_client->closeRequested = true;

    if (m_embeddedPage) {
        if (automaticClose) {
            BrowserBridge* bridge = session();
            // An automatic close needs the bridge's consent. Without it the request is taken back
            // through cancelledClose, so the completion learns false and a later close can start
            // afresh.
            if (!bridge || !bridge->canAutomaticallyClose(*this)) {
                cancelledClose();
                return;
            }
        }
        const std::shared_ptr<PlenixEmbeddedPage> page = m_embeddedPage;
        page->close();
        return;
    }
    if (m_enginePage) {
        // The engine closes the browser politely on the next turn; the client completes the close.
        m_enginePage->close();
        return;
    }
    // Without content and without a creation under way nothing stands between the page and closed;
    // a creation under way completes the close at its next attach.
    if (!m_client->browser && !m_creating)
        completedClose();
}

void BrowserPage::confirmLeave(std::function<void(bool)> decision)
{
    // With no handler to ask, the decision is answered with false at once, so that whoever waits
    // for it is not left hanging.
    if (confirmUnload)
        confirmUnload(std::move(decision));
    else if (decision)
        decision(false);
}

void BrowserPage::embeddedClosed()
{
    // The page closed itself without a request from here. The bridge has to be told before
    // completedClose, which clears the session.
    if (m_client && !m_client->closeRequested && openedByPage) {
        if (BrowserBridge* bridge = session())
            bridge->pageRequestedClose(*this);
    }
    completedClose();
}

void BrowserPage::cancelledClose()
{
    automaticClose = false;
    if (!m_client)
        return;
    if (m_client->appNavigationPending && m_client->browser) {
        provisionalFocusAddress.clear();
        m_client->appNavigationPending = false;
        m_client->expectingPreview = false;
        emitEvent(BrowserEventKind::closeCancelled, std::string());
    }
    // The flag is cleared and the completion taken out before it is called, so the callback may
    // start a new close with its own completion and neither is lost.
    m_client->closeRequested = false;
    if (auto completion = std::exchange(m_closeCompletion, nullptr))
        completion(false);
}

void BrowserPage::completedClose()
{
    if (m_closed)
        return;
    // Callbacks and containers may let go of the page during the steps below; this reference, also
    // captured by finish, keeps it alive to the end.
    const auto keep = shared_from_this();
    // The app's page may be calling us from its own callback: it is released on the next turn.
    std::shared_ptr<PlenixEmbeddedPage> embedded = std::move(m_embeddedPage);
    m_embeddedPage.reset();
    if (embedded)
        embedded->hide();
    // The engine's client may be calling us from its close handler: it too goes on the next turn.
    std::shared_ptr<EnginePage> engine = std::move(m_enginePage);
    // Sent while m_closed is still false and the session is still set, because emitEvent and
    // deliver would otherwise discard it. The content has already been moved out, so the app no
    // longer finds any on the page while it handles this event.
    emitEvent(BrowserEventKind::closed, std::string());
    m_closed = true;
    m_progressTimer.cancel();
    m_creationTimer.cancel();

    BrowserBridge* bridge = session();
    const std::weak_ptr<const void> bridgeLifetime = m_sessionLifetime;
    // From here on session() is null and nothing more can be sent. The lifetime token was copied
    // first, as finish still needs it. The completion and didClose are taken out too, so that
    // finish is the one place that runs them.
    m_session = nullptr;
    m_sessionLifetime.reset();
    activity = nullptr;
    confirmUnload = nullptr;
    cancelUnload = nullptr;
    auto completion = std::exchange(m_closeCompletion, nullptr);
    auto closedCallback = std::exchange(didClose, nullptr);

    auto finish = [keep, bridgeLifetime, embedded = std::move(embedded), engine = std::move(engine),
                      completion = std::move(completion), closedCallback = std::move(closedCallback)]() mutable {
        // The client and the content are released before the view removes the page, and the
        // callbacks run last, when nothing of the page is left on screen or in use. didClose gets
        // the answer of removePage, or false when there is no shared view or the bridge has ended;
        // the completion always gets true.
        keep->m_client.reset();
        embedded.reset();
        engine.reset();
        bool current = false;
        // The shared view belongs to the bridge; it is only asked while the bridge lives.
        if (keep->m_sharedHost && keep->m_hostView && !bridgeLifetime.expired())
            if (PlenixHostViewPort* view = keep->plenixView())
                current = view->removePage(keep->pageID);
        if (closedCallback)
            closedCallback(current);
        if (completion)
            completion(true);
    };
    if (bridge) {
        bridge->mainQueue().post(std::move(finish));
    } else {
        // No bridge, no queue to defer to: the page is finished in this turn.
        finish();
    }
}

} // namespace plenix::native
