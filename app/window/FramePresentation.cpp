/*
 * Turns bridge events, frame descriptions and stored records into the observable fields of one
 * frame, and derives from them what a header or caption shows. An event first has to belong to the
 * frame's page and to a generation that is not outdated; it then adjusts the pixel, progress and
 * notice flags, and for some kinds goes on to the page state and the location draft. Writers read
 * with `peek`, while the derived values read with `get`, so an observing caller is registered for
 * the fields they consult. Live values generally win over stored ones, which fill in when the page
 * is gone or has not reported yet.
 */
#include "app/window/FramePresentation.h"

#include "app/library/navigation/HistoryAddresses.h"
#include "app/library/navigation/UrlComponents.h"
#include "app/library/session/FrameTabEntry.h"
#include "app/window/ShortcutLabel.h"

#include <nlohmann/json.hpp>

#include <utility>
#include <variant>

namespace plenix::window {

namespace {

using Kind = native::BrowserEventKind;

// None for the texts a caption never shows: empty, the engine's blank page, our placeholders.
std::optional<std::string> visibleLabel(const std::string& text)
{
    if (text.empty() || text == library::emptyPageAddress || text.starts_with(library::placeholderAddressPrefix))
        return std::nullopt;
    return text;
}

// Absent text counts as hidden, so callers can chain `value_or` without telling the two apart.
std::optional<std::string> visibleLabel(const std::optional<std::string>& text)
{
    return text ? visibleLabel(*text) : std::nullopt;
}

// Stricter than a caption: an address on the engine's error scheme may be shown as a label but is
// not offered for copying.
bool copyable(const std::string& address)
{
    return visibleLabel(address).has_value() && !address.starts_with("chrome-error:");
}

// The pointer leads into the given content and is valid just as long as that content is neither
// replaced nor destroyed. Null stands for no content or for content that is no web page.
const std::string* webpageAddress(const std::optional<library::FrameContent>& content)
{
    if (!content)
        return nullptr;
    const auto* page = std::get_if<library::FrameContent::Webpage>(&content->value);
    return page ? &page->address : nullptr;
}

} // namespace

std::optional<WebNavigationAction> webNavigationAction(std::uint32_t rawValue)
{
    // `stop` is the highest code, 3, so 4 is refused before the cast. An action added after it
    // must move this bound.
    if (rawValue > static_cast<std::uint32_t>(WebNavigationAction::stop))
        return std::nullopt;
    return static_cast<WebNavigationAction>(rawValue);
}

QString navigationTitle(WebNavigationAction action)
{
    switch (action) {
    case WebNavigationAction::back:
        return QStringLiteral("Back");
    case WebNavigationAction::forward:
        return QStringLiteral("Forward");
    case WebNavigationAction::reload:
        return QStringLiteral("Reload");
    case WebNavigationAction::stop:
        return QStringLiteral("Stop");
    }
    return {};
}

std::string help(WebNavigationAction action)
{
    const std::string title = navigationTitle(action).toStdString();
    // The key is written out here, not read from the command table, so a change of the Reload key
    // has to be made in both places.
    return action == WebNavigationAction::reload ? title + " (" + displayLabel(Qt::CTRL | Qt::Key_R) + ")" : title;
}

std::optional<WebLinkIntent> parseContextMenuLink(std::string_view value, std::uint64_t page, std::uint64_t generation,
    bool returnToPage)
{
    // With exceptions switched off, malformed text comes back as a discarded value instead of
    // throwing.
    const auto parsed = nlohmann::json::parse(value, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    // One field of another type rejects the whole link, even a field not used below: a numeric
    // "media" gives none. This also keeps the string conversions below from throwing.
    for (const auto& field : parsed)
        if (!field.is_string())
            return std::nullopt;
    if (!parsed.contains("url") || !parsed.contains("referrer"))
        return std::nullopt;
    return WebLinkIntent {parsed.at("url").get<std::string>(), parsed.at("referrer").get<std::string>(),
        parsed.value("media", std::string()), page, generation, returnToPage};
}

FramePresentation::FramePresentation(FrameTarget target, const native::BrowserFrameInfo& info)
    : m_id(target)
{
    // The state is filled before `update` runs, because `update` reads its ready flag to judge
    // whether a size change makes the pixels stale.
    BrowserState initial;
    initial.placement.plenix = PlenixHandle {target.plenix};
    initial.placement.frame = FrameHandle {target.frame};
    initial.address.clear();
    initial.load = LoadState::empty();
    state.set(std::move(initial));
    update(info);
}

template <class Change>
void FramePresentation::changeState(Change&& change)
{
    // Edits a copy and writes it back once, so observers get several field changes as one. A
    // change must not call `changeState` itself: the outer write would overwrite the inner one.
    BrowserState next = state.peek();
    std::forward<Change>(change)(next);
    state.set(std::move(next));
}

// ------------------------------------------------------------------------------ receive

void FramePresentation::receive(const native::BrowserEvent& event)
{
    if (removed.peek())
        return;
    // Adoption comes before the generation check because it resets the generation to 0; otherwise
    // a new page starting at 1 would be measured against the old page's 5 and dropped.
    if (!adopt(event))
        return;
    // A late event from an earlier navigation is dropped: at generation 5, one of 4 is ignored and
    // one of 5 applies. Events without a page skip this test.
    if (event.pageID != 0 && event.generation < state.peek().generation)
        return;
    const auto kind = event.eventKind();
    if ((kind == Kind::navigationStarted || kind == Kind::addressChanged)
        && event.value.starts_with(library::placeholderAddressPrefix)) {
        // A placeholder navigation moves just the generation on, so the visible address and flags
        // stay as they were while older events are already shut out.
        changeState([&](BrowserState& next) { next.generation = event.generation; });
        return;
    }

    // Cases that break continue to `passOn` and `settleDraft`; cases that return have done all
    // their work here and leave the draft alone.
    switch (kind) {
    case Kind::created:
    case Kind::loading:
    case Kind::loaded:
        break;
    case Kind::navigationStarted:
        // The new document has drawn nothing yet, so everything describing the previous one's
        // pixels, progress, lifecycle and notice is cleared together.
        awaitingDocumentPixels.set(true);
        progress.set(std::nullopt);
        pixelsReady.set(false);
        lifecycle.set({});
        notice.set(std::nullopt);
        break;
    case Kind::addressChanged:
        documentAddress.set(event.value);
        break;
    case Kind::loadFailed:
    case Kind::renderProcessTerminated:
    case Kind::creationFailed:
    case Kind::stopped:
    case Kind::closeCancelled:
        // The navigation ended without a document to wait for; leaving the flag set would keep a
        // loaded frame in its loading status.
        awaitingDocumentPixels.set(false);
        progress.set(std::nullopt);
        break;
    case Kind::closed:
    case Kind::closing:
        liveFavicon.set(ChromeContentArtworkSource::unavailable());
        break;
    case Kind::notice:
        notice.set(event.value);
        return;
    case Kind::lifecycleState:
        lifecycle.set(event.value == "Resumed" ? std::string("Retained") : event.value);
        return;
    case Kind::pageReleased:
        receiveReleased(event);
        return;
    case Kind::waiting:
        changeState([&](BrowserState& next) { next.load = LoadState::waiting(event.value); });
        return;
    case Kind::closeRefused:
        closing.set(false);
        // The page stays open, so the load leaves its closing state; otherwise `copyAddress` and
        // `supports` would go on refusing.
        changeState([](BrowserState& next) { next.load = LoadState::loaded(); });
        notice.set(event.value);
        return;
    case Kind::addressRequested:
        changeState([&](BrowserState& next) { next.address = event.value; });
        notice.set(std::nullopt);
        return;
    case Kind::progress:
        // Older generations of a page are gone by now; the equality also refuses newer ones and
        // page-less events that carry another generation.
        if (event.generation == state.peek().generation && state.peek().load.is<LoadState::Loading>())
            progress.set(event.progress);
        return;
    case Kind::preview:
        receivePreview(event);
        return;
    case Kind::discarded:
        awaitingDocumentPixels.set(false);
        pixelsReady.set(false);
        progress.set(std::nullopt);
        // The page identity, address and generation are kept; what goes is the claim that a usable
        // document is loaded.
        changeState([](BrowserState& next) {
            next.load = LoadState::unloaded();
            next.ready = false;
        });
        return;
    default:
        return;
    }
    // The order matters: the draft copies the address as the page event left it.
    passOn(event);
    settleDraft();
}

// A created page, or the first activation of a frame without one, becomes the frame's page;
// false when the event belongs to another page.
bool FramePresentation::adopt(const native::BrowserEvent& event)
{
    const auto page = state.peek().placement.page.rawValue;
    const auto kind = event.eventKind();
    // A created event takes over even from another page, while a loading event does so just for a
    // frame with page 0. With page 7 shown, loading for page 9 falls through to the comparison
    // below and is refused.
    if (kind == Kind::created || (kind == Kind::loading && event.pageID != 0 && page == 0)) {
        // Set once and kept through later adoptions, so it still names the first page after a
        // replacement.
        if (!firstPage.peek())
            firstPage.set(event.pageID);
        changeState([&](BrowserState& next) {
            next.placement.page = PageInstanceID {event.pageID};
            next.generation = 0;
            next.load = LoadState::starting();
        });
        pixelsReady.set(false);
        progress.set(std::nullopt);
        return true;
    }
    // An event without a page passes, as does any event while the frame has none; otherwise the
    // ids must match.
    return event.pageID == 0 || page == 0 || page == event.pageID;
}

void FramePresentation::passOn(const native::BrowserEvent& event)
{
    // Events with no page-state counterpart end here and leave the state untouched.
    auto pageEvent = pageEventKind(state.peek(), event);
    if (!pageEvent)
        return;
    // A page-less event is given the current generation, so its own number is not compared with
    // that of the page.
    const std::uint64_t generation = event.pageID != 0 ? event.generation : state.peek().generation;
    changeState([&](BrowserState& next) {
        next.receive(PageEvent {std::move(*pageEvent), generation, event.canGoBack, event.canGoForward});
    });
}

void FramePresentation::settleDraft()
{
    // Text being edited, or already changed by the user, must not be overwritten by a navigation
    // in the background.
    if (editing.peek() || draftDirty.peek())
        return;
    const auto& address = state.peek().address;
    // The blank page appears as an empty location field, not as its internal address.
    draft.set(address == library::emptyPageAddress ? std::string() : address);
}

// The frame keeps its place and caption but shows no live page.
void FramePresentation::receiveReleased(const native::BrowserEvent& event)
{
    // Remembered so that `previewDocument` can still name the page once the placement holds 0.
    releasedPage.set(event.pageID);
    // With a stored record, `copyAddress` falls back to the record's address. Without one, the
    // last document address is the only one left and is kept.
    if (content.peek())
        documentAddress.set(std::nullopt);
    pageTitle.set(std::nullopt);
    captionAddress.set(std::nullopt);
    displayedDomain.set(std::nullopt);
    liveFavicon.set(ChromeContentArtworkSource::unavailable());
    faviconWaiting.set(false);
    // Page 0 lets the next loading event with a page id be adopted. The generation stays, since
    // `previewDocument` pairs it with the released page.
    changeState([](BrowserState& next) {
        next.placement.page = PageInstanceID {0};
        next.load = LoadState::unloaded();
        next.ready = false;
        next.canGoBack = false;
        next.canGoForward = false;
    });
    pixelsReady.set(false);
}

void FramePresentation::receivePreview(const native::BrowserEvent& event)
{
    // The value "preview" concerns the preview alone; any other value reports on the live page's
    // pixels.
    if (event.value == "preview") {
        previewReady.set(event.success);
        return;
    }
    pixelsReady.set(event.success);
    // A failure leaves both waiting flags as they are, so the frame goes on waiting for a later
    // success.
    if (event.success) {
        viewportUpdating.set(false);
        awaitingDocumentPixels.set(false);
    }
}

// ------------------------------------------------------------------------------ update, install

void FramePresentation::update(const native::BrowserFrameInfo& info)
{
    displayedDomain.set(info.captionDomain);
    pageTitle.set(info.pageTitle);
    captionAddress.set(info.captionAddress);
    faviconWaiting.set(info.faviconWaiting);
    // An icon at hand wins even while another is awaited; `faviconWaiting` is kept separately, so
    // `verifiedFavicon` can still decline it.
    if (!info.favicon.isNull())
        liveFavicon.set(ChromeContentArtworkSource::site(info.favicon));
    else
        liveFavicon.set(
            info.faviconWaiting ? ChromeContentArtworkSource::pending() : ChromeContentArtworkSource::unavailable());
    name.set(info.name);
    webpage.set(info.webpage);
    closing.set(info.closing);
    // A resized ready page shows stale pixels until it draws the new size.
    if (state.peek().ready && (info.width != width.peek() || info.height != height.peek())) {
        pixelsReady.set(false);
        viewportUpdating.set(true);
    }
    // Stored after the comparison above, which needs the previous size.
    width.set(info.width);
    height.set(info.height);
}

void FramePresentation::install(const library::FrameRecord& record)
{
    content.set(record.content);
    savedCaption.set(record.webpageCaption);
    changeState([&](BrowserState& next) { next.placement.artifact = record.artifact; });
    // The kind of content decides the `webpage` flag, and with it most derived values. Content
    // that is neither a page nor media leaves the state's address unchanged.
    std::visit(
        [&](const auto& shown) {
        using Shown = std::decay_t<decltype(shown)>;
        if constexpr (std::is_same_v<Shown, library::FrameContent::Webpage>) {
            changeState([&](BrowserState& next) { next.address = shown.address; });
            webpage.set(true);
        } else if constexpr (std::is_same_v<Shown, library::FrameContent::Media>) {
            const auto& remote = shown.source.remote;
            // Media without a remote source gets an empty address. The final URL is used here,
            // whereas `copyAddress` hands out the original one.
            changeState([&](BrowserState& next) { next.address = remote ? remote->finalURL : std::string(); });
            webpage.set(false);
        } else {
            webpage.set(false);
        }
        },
        record.content.value);
    // A document address left from an earlier web page would otherwise outlive the switch to other
    // content.
    if (!webpage.peek())
        documentAddress.set(std::nullopt);
    // A draft the user has changed survives a new record; otherwise it follows the address just
    // installed.
    if (!draftDirty.peek())
        draft.set(state.peek().address);
}

// ------------------------------------------------------------------------------ derived values

std::optional<library::MediaSource> FramePresentation::imageSource() const
{
    const auto& shown = content.get();
    if (!shown)
        return std::nullopt;
    const auto* media = std::get_if<library::FrameContent::Media>(&shown->value);
    // Media of another kind gives none, so it is navigable without counting as an image for
    // captions, icons or copying.
    if (!media || media->source.kind != library::MediaKind::image)
        return std::nullopt;
    return media->source;
}

bool FramePresentation::navigable() const
{
    const auto& shown = content.get();
    if (shown && std::holds_alternative<library::FrameContent::Media>(shown->value))
        return true;
    return webpage.get();
}

bool FramePresentation::hasDetachedHeader() const
{
    return webpage.get() || imageSource().has_value();
}

std::optional<std::string> FramePresentation::copyAddress() const
{
    if (closing.get() || removed.get() || state.get().load.is<LoadState::Closing>())
        return std::nullopt;
    // An image is settled here: without a remote source there is nothing to copy, and the page
    // addresses below are not tried.
    if (const auto image = imageSource()) {
        if (image->remote)
            return image->remote->originalURL;
        return std::nullopt;
    }
    if (!webpage.get())
        return std::nullopt;
    // The stored address steps in just when no live one exists. A live placeholder is not replaced
    // by it: it fails the check below and gives none.
    std::optional<std::string> candidate = documentAddress.get();
    if (!candidate)
        if (const auto* address = webpageAddress(content.get()))
            candidate = *address;
    if (candidate && copyable(*candidate))
        return candidate;
    return std::nullopt;
}

std::optional<std::string> FramePresentation::displayedAddress() const
{
    // The bridge's caption address is taken unfiltered and goes before the address that could be
    // copied.
    if (const auto& address = captionAddress.get())
        return address;
    if (auto address = copyAddress())
        return address;
    // Still names the page when `copyAddress` declines, for example while the frame is closing.
    if (const auto* address = webpageAddress(content.get()))
        return *address;
    return std::nullopt;
}

std::string FramePresentation::captionTitle() const
{
    // An image is called by its frame name, or by its original file name when that name is empty
    // or a placeholder; page titles are not consulted.
    if (const auto image = imageSource())
        return visibleLabel(name.get()).value_or(image->originalName);
    if (auto title = visibleLabel(pageTitle.get()))
        return *title;
    if (auto label = visibleLabel(displayedAddress())) {
        // The saved caption names this address only when it was saved for it.
        const auto& saved = savedCaption.get();
        if (saved && saved->address == *label)
            if (auto title = visibleLabel(saved->title))
                return *title;
        // No title fits, so the address itself becomes the caption.
        return *label;
    }
    // The state's address is considered just for a frame without a stored record; with one, the
    // fallback title rests on the name alone.
    const auto address = content.get() ? std::nullopt : visibleLabel(state.get().address);
    return library::FrameNavigationFixture::tabTitle(visibleLabel(name.get()).value_or(std::string()), address);
}

std::string FramePresentation::captionDomain() const
{
    if (const auto image = imageSource())
        return image->remote ? library::urlHost(image->remote->originalURL).value_or(std::string()) : std::string();
    // A domain from the bridge wins even if it is empty; deriving the host from an address is for
    // when none was given.
    if (const auto& domain = displayedDomain.get())
        return *domain;
    const auto address = displayedAddress().value_or(state.get().address);
    return library::urlHost(address).value_or(std::string());
}

std::optional<QImage> FramePresentation::verifiedFavicon() const
{
    const auto& live = liveFavicon.get();
    // While a new icon is awaited, the live one may belong to the previous page, so it does not
    // count as verified.
    if (const auto* site = std::get_if<ChromeContentArtworkSource::Site>(&live.value); site && !faviconWaiting.get())
        return site->image;
    // The lock keeps the cache alive for the lookup; a cache that has gone simply gives no icon.
    const auto cache = savedFavicons.get().cache.lock();
    const auto address = displayedAddress();
    if (!cache || !address)
        return std::nullopt;
    return cache->favicon(*address);
}

ChromeContentArtworkSource FramePresentation::favicon() const
{
    if (imageSource())
        return ChromeContentArtworkSource::image();
    if (auto image = verifiedFavicon())
        return ChromeContentArtworkSource::site(std::move(*image));
    // Neither source was verified, so the live value stands: pending, unavailable, or a site icon
    // that is still waiting for its successor.
    return liveFavicon.get();
}

std::optional<std::string> FramePresentation::recoveryMessage() const
{
    // The failure of the page's own load goes before an error of the shared navigation.
    if (const auto* failed = std::get_if<LoadState::Failed>(&state.get().load.value))
        return failed->reason;
    if (const auto& shared = navigation.get())
        return shared->error.get();
    return std::nullopt;
}

WebNavigationAction FramePresentation::loadAction() const
{
    if (state.get().load.is<LoadState::Loading>())
        return WebNavigationAction::stop;
    const auto& shared = navigation.get();
    // Acquiring in the shared navigation offers Stop too, even before the page itself is loading.
    return shared && shared->acquiring.get() ? WebNavigationAction::stop : WebNavigationAction::reload;
}

bool FramePresentation::supports(WebNavigationAction action) const
{
    if (!navigable() || closing.get() || removed.get() || state.get().load.is<LoadState::Closing>())
        return false;
    const auto& shared = navigation.get();
    switch (action) {
    case WebNavigationAction::back:
        // Once a shared navigation exists, its history answers alone, and the page's own flags are
        // ignored even where they differ.
        return shared ? shared->canBack.get() : state.get().canGoBack;
    case WebNavigationAction::forward:
        return shared ? shared->canForward.get() : state.get().canGoForward;
    case WebNavigationAction::reload:
        // Reload and Stop exclude each other through `loadAction`. An image can reload without an
        // address; a page needs one.
        return loadAction() == WebNavigationAction::reload && (imageSource() || !state.get().address.empty());
    case WebNavigationAction::stop:
        return loadAction() == WebNavigationAction::stop;
    }
    return false;
}

bool FramePresentation::showsLoadingStatus() const
{
    if (!webpage.get() || pixelsReady.get() || closing.get())
        return false;
    const auto& load = state.get().load;
    if (load.is<LoadState::Waiting>() || load.is<LoadState::Starting>() || load.is<LoadState::Loading>())
        return true;
    // A loaded page still counts as loading until its first pixels arrive, so the status does not
    // vanish over an empty view.
    return load.is<LoadState::Loaded>() && awaitingDocumentPixels.get();
}

std::optional<FramePresentation::PendingLoad> FramePresentation::pendingLoad() const
{
    if (!webpage.get() || closing.get() || removed.get())
        return std::nullopt;
    const auto& current = state.get();
    std::optional<PendingLoad::Phase> phase;
    if (const auto* waiting = std::get_if<LoadState::Waiting>(&current.load.value))
        phase = PendingLoad::Queued {waiting->reason};
    else if (current.load.is<LoadState::Starting>())
        phase = PendingLoad::Opening {};
    else if (current.load.is<LoadState::Loading>())
        phase = PendingLoad::Navigating {};
    else if (current.load.is<LoadState::Loaded>() && awaitingDocumentPixels.get() && !pixelsReady.get())
        phase = PendingLoad::Display {};
    // Load states outside the four phases, such as unloaded or failed, have nothing under way.
    if (!phase)
        return std::nullopt;
    // Page and generation take part in the comparison, so a second navigation in the same phase
    // differs from the first.
    return PendingLoad {m_id, current.placement.page.rawValue, current.generation, std::move(*phase)};
}

std::optional<commandbar::CommandBarVisit::Document> FramePresentation::previewDocument(
    const library::Identity<library::FrameTag>& frame) const
{
    const auto& current = state.get();
    // The live page goes first, then the last released one: page 0 with released page 12 gives 12,
    // and 0 for both gives none.
    const auto page = current.placement.page.rawValue != 0 ? current.placement.page.rawValue : releasedPage.get();
    if (page == 0)
        return std::nullopt;
    return commandbar::CommandBarVisit::Document {frame, page, current.generation};
}

} // namespace plenix::window
