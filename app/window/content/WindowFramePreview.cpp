/*
 * Connects the frame preview to a browser window: it feeds the host the window's situation, gives
 * the cards read access to the library and artwork, and hangs triggers on tab rows and dock tiles.
 * A trigger builds a request from its row or tile, the shared presentation holds it, and the host
 * shows a card made by the card maker. Observed properties drive the rest: a change in what the
 * host depends on makes it compare again, and a change of request or visibility is written to the
 * debug log. The lambdas hold weak or guarded pointers to rows, tiles and the drag, which can go
 * away before a preview does.
 */
#include "app/window/content/WindowFramePreview.h"

#include "app/bookmarks/BookmarkDragSession.h"
#include "app/commandbar/UnreadTabs.h"
#include "app/frames/preview/FramePreviewCard.h"
#include "app/library/session/BookmarkCovers.h"
#include "app/window/SessionBookmarksDock.h"
#include "app/bookmarks/dock/BookmarkDockEntry.h"
#include "app/frames/rail/FrameNavigationEntry.h"
#include "app/library/session/PlenixLibrarySession.h"
#include "app/uikit/ChromeClock.h"
#include "app/uikit/ViewEnvironment.h"
#include "app/window/BrowserModel.h"
#include "app/window/content/BrowserContent.h"
#include "app/window/content/ContentServices.h"

#include "platform/Log.h"

namespace plenix::window::content {

namespace {

using frames::preview::FramePreviewHost;
using frames::preview::FramePreviewPresentation;
using frames::preview::FramePreviewTrigger;
using Request = FramePreviewPresentation::Request;

const platform::Log& hostLog()
{
    static const platform::Log log("local.plenix.browser", "Host");
    return log;
}

// The card's reads of the window's library session and model.
class WindowPreviewModels final : public frames::preview::FramePreviewModels {
public:
    // Keeps a weak pointer, so a card that outlasts the session reads empty answers instead of
    // extending the session's life. No session gives a pointer that is expired from the start.
    WindowPreviewModels(BrowserModel& model, library::PlenixLibrarySession* session)
        : m_model(model)
        , m_session(session ? session->weak_from_this() : std::weak_ptr<library::PlenixLibrarySession>())
    {
    }

    bool hasLibrary() const override { return !m_session.expired(); }
    bool ready() const override
    {
        const auto session = m_session.lock();
        return session && session->ready.get();
    }
    bool unread(const library::FrameIdentity& frame) const override
    {
        const auto session = m_session.lock();
        return session && session->unreadTabs()[frame];
    }
    std::optional<std::string> previewSource(const library::FrameIdentity& frame) const override
    {
        const auto session = m_session.lock();
        const auto source = session ? session->tabSource(frame) : std::nullopt;
        // An archived tab gives no source, the same answer as an unknown one.
        if (!source || source->archivedAt)
            return std::nullopt;
        return source->title;
    }
    bool underPressure() const override
    {
        // Only a dock backed by a session knows about pressure; with another kind of dock the
        // answer is no.
        auto* dock = dynamic_cast<SessionBookmarksDock*>(&m_model.bookmarks());
        return dock && dock->session().underPressure.get();
    }
    // Builds a text that changes whenever the frame, its artifact or its address does, so
    // comparing two of them tells whether the preview's source is still the same. A frame `f1`
    // with artifact `a7` and no web address gives `f1 a7 ` with the trailing space kept.
    std::optional<std::string> tabPreviewSource(const library::FrameIdentity& frame,
        const library::PlenixIdentity& plenix) const override
    {
        const auto record = savedRecord(frame, plenix);
        if (!record)
            return std::nullopt;
        return frame.text() + " " + record->artifact.text() + " " + address(*record).value_or(std::string());
    }
    bool previewReady(const library::FrameIdentity& frame) const override
    {
        return m_model.artwork().previewReady(frame);
    }
    void cachedCover(const library::FrameIdentity& frame, const library::PlenixIdentity& plenix,
        std::function<void(QImage)> done) override
    {
        const auto record = savedRecord(frame, plenix);
        // A missing record still answers, with a null image and before this call returns, so the
        // caller is not left waiting.
        if (!record)
            return done({});
        m_model.artwork().cachedCover(frame, record->artifact, address(*record), std::nullopt, nullptr,
            std::move(done));
    }
    void storedBookmarkCover(const bookmarks::BookmarkCoverKey& key, std::function<void(QImage)> done) override
    {
        const auto session = m_session.lock();
        auto* covers = session ? session->bookmarkCovers() : nullptr;
        // Under pressure the stored cover is not asked for at all; the caller gets a null image at
        // once.
        if (!covers || underPressure())
            return done({});
        covers->storedBookmarkCover(
            {key.bookmark, key.address}, [] { return false; }, std::move(done));
    }

private:
    // The saved record of a frame of the shown plenix.
    std::optional<library::FrameRecord> savedRecord(const library::FrameIdentity& frame,
        const library::PlenixIdentity& plenix) const
    {
        const auto session = m_session.lock();
        // A frame of a plenix other than the selected one has no record here, even if the session
        // knows it.
        if (!session || session->selected.get() != plenix)
            return std::nullopt;
        // Two steps: the frame identity leads to its target, and the target leads to the record.
        const auto target = session->frames().frameTargets().find(frame);
        if (target == session->frames().frameTargets().end())
            return std::nullopt;
        return session->record(target->second);
    }
    static std::optional<std::string> address(const library::FrameRecord& record)
    {
        // Only web pages carry an address; other kinds of content answer with none.
        if (const auto* page = std::get_if<library::FrameContent::Webpage>(&record.content.value))
            return page->address;
        return std::nullopt;
    }

    BrowserModel& m_model;
    std::weak_ptr<library::PlenixLibrarySession> m_session;
};

} // namespace

// Being a child of the plenix content view, this object is destroyed with it at the latest.
WindowFramePreview::WindowFramePreview(BrowserModel& model, library::PlenixLibrarySession* session,
    ContentWindow& window, BrowserContent& content, std::shared_ptr<bookmarks::BookmarkDragSession> drag)
    : QObject(&content.plenixContent())
    , m_model(model)
    , m_session(session)
    , m_window(window)
    , m_content(content)
    , m_drag(std::move(drag))
{
    QWidget* area = &content.plenixContent();
    FramePreviewHost::Situation situation;
    situation.plenix = [session]() -> std::optional<library::PlenixIdentity> {
        return session ? session->selected.get() : std::nullopt;
    };
    // Asked afresh by the host, not fixed at construction, so it follows the window's state.
    situation.enabled = [this] { return enabled(); };
    situation.reduceMotion = [area, &model] {
        return model.testReducesMotion() || uikit::accessibilityReduceMotion(area);
    };
    // Escape sends a bookmark drag back where it came from, whatever the preview shows.
    situation.onEscape = [drag = std::weak_ptr(m_drag)] {
        // Only an active drag is sent back. The weak pointer keeps the host from holding the drag
        // session alive.
        if (const auto session = drag.lock(); session && session->isActive())
            session->returnToSource();
    };
    situation.theme = [area] { return uikit::browserTheme(area); };
    // Calling presentation() here creates the presentation, so `m_presentation` is set for the
    // subscriptions that follow.
    m_host = new FramePreviewHost(area, presentation(), std::move(situation));
    for (const library::ObservableBase* observed :
        {&m_presentation->observedVisible(), &m_presentation->observedRequest()})
        m_observations.push_back(observed->subscribe([this] { report(); }));
    // The card the window shows for every request.
    m_models = std::make_unique<WindowPreviewModels>(model, session);
    // The maker captures a plain pointer to `m_models`, so the models must outlive each card made
    // with it; the destructor's order depends on this.
    m_host->setCardMaker([models = m_models.get()](const Request& request, FramePreviewPresentation& shown,
                             const themes::ResolvedTheme& theme, bool reduceMotion, QWidget* parent) {
        return new frames::preview::FramePreviewCard(request, shown, theme, reduceMotion, *models, parent);
    });
    // Where the card stands, for whoever reads the host's log.
    connect(m_host, &FramePreviewHost::cardPlaced, this, [this](const QRect& card) {
        // Checked first because the text below is costly to build and is used only by the debug
        // log.
        if (!hostLog().isEnabled(platform::LogLevel::debug) || !m_host || !m_host->content())
            return;
        // A null rectangle means the card was taken away, so there is no position to report.
        if (card.isNull())
            return hostLog().debug("The frame preview card is gone");
        // In the plenix content's coordinates, as the rail and the dock report theirs.
        const QPoint at = card.topLeft();
        std::string line = "The frame preview card stands at " + std::to_string(at.x()) + " " + std::to_string(at.y())
            + " " + std::to_string(card.width()) + " " + std::to_string(card.height());
        // A card from a replaced card maker may be of another type; then the position alone is
        // logged.
        if (auto* shown = qobject_cast<frames::preview::FramePreviewCard*>(m_host->card())) {
            // Nothing of a private page is told: neither its title nor its source's.
            const bool quiet = m_model.isPrivate();
            line += ", titled \"" + (quiet ? std::string("a private page") : shown->request().content.title) + "\"";
            if (const auto source = shown->sourceText(); source && !quiet)
                line += ", " + source->toStdString();
            if (shown->archiveButton()->isVisibleTo(shown)) {
                // The button's geometry is shifted by the card's top-left corner. With the card at
                // 100, 40 and the button at 200, 8 inside it, the log says 300 48.
                const QRect button = shown->archiveButton()->geometry().translated(at);
                line += ", its archive button at " + std::to_string(button.x()) + " " + std::to_string(button.y()) + " "
                    + std::to_string(button.width()) + " " + std::to_string(button.height());
            }
        }
        hostLog().debug(line);
    });
    // Comes last, when the host exists and can be told to compare.
    watchSituation();
}

// Subscriptions go first, so no change calls back into an object being taken apart. The host goes
// before the models, because its cards read them by reference. If the host is already gone, the
// guarded pointer is null and the delete does nothing.
WindowFramePreview::~WindowFramePreview()
{
    m_situation.clear();
    m_observations.clear();
    delete m_host.data();
    m_models.reset();
}

FramePreviewPresentation& WindowFramePreview::presentation()
{
    // One per window content, made the first time anything asks for it.
    if (!m_presentation) {
        // The timers and the executor come from the content view's clock, so the presentation runs
        // on the same clock as the view around it.
        const uikit::ChromeClock clock = uikit::chromeClock(&m_content.plenixContent());
        m_presentation = std::make_unique<FramePreviewPresentation>(*clock.timers, *clock.executor);
    }
    return *m_presentation;
}

// These reads also decide what watchSituation() subscribes to. The chain stops at the first
// condition that fails, and that is enough: the answer cannot turn true before one of the
// properties already read changes, and then the set is built anew.
bool WindowFramePreview::enabled() const
{
    const PlenixContentState& state = m_content.state();
    return state.commandBar.get() == PanelPhase::hidden && m_session && m_window.hasLibrary.get()
        && m_window.canEdit.get() && !state.swipeActive.get() && !m_window.showsUnloadConfirmation.get()
        && !m_window.bookmarkDragActive.get();
}

void WindowFramePreview::watchSituation()
{
    // What the host reads is watched; each change lets it compare again, on the next turn.
    m_situation.clear();
    // Opened after the old subscriptions are dropped and before the reads, so that `accessed()`
    // lists what the following calls touched.
    library::ObservationScope scope;
    if (m_host)
        m_host->situationChanged();
    (void)enabled();
    // enabled() does not read the selected plenix, but the host's situation does, so it is read
    // here to be watched too.
    if (m_session)
        (void)m_session->selected.get();
    for (const auto* property : scope.accessed())
        m_situation.push_back(property->subscribe([this] {
            // Queued so that `m_situation` is not cleared from inside the callback of one of its
            // own subscriptions. Reading on the next turn also sees the window after the whole
            // change, not halfway through it. Qt drops the queued call if this object is destroyed
            // first.
            QMetaObject::invokeMethod(
                this, [this] { watchSituation(); }, Qt::QueuedConnection);
        }));
}

// Replaces the maker set in the constructor.
void WindowFramePreview::setCardMaker(FramePreviewHost::CardMaker make)
{
    if (m_host)
        m_host->setCardMaker(std::move(make));
}

void WindowFramePreview::cancel()
{
    // Without a presentation nothing can be showing, so none is created just to be cancelled.
    if (m_presentation)
        m_presentation->cancel(std::nullopt);
}

void WindowFramePreview::dismiss()
{
    if (m_presentation)
        m_presentation->dismiss();
}

// Gives a tab row its trigger. The request is built anew each time it is asked for, so title,
// artwork and saved frame are the row's current ones. Each lambda checks the guarded pointer,
// since a request can outlast the row it came from.
void WindowFramePreview::attachRow(frames::rail::FrameNavigationEntry& row)
{
    QPointer<frames::rail::FrameNavigationEntry> guarded(&row);
    FramePreviewTrigger::Inputs inputs;
    inputs.request = [guarded]() -> std::optional<Request> {
        if (!guarded)
            return std::nullopt;
        const auto& shown = guarded->inputs();
        Request request;
        request.id = Request::ID::tab(shown.plenix, shown.entry.id);
        request.content = {shown.entry.title, shown.entry.artwork};
        request.savedFrame = shown.entry.savedID;
        request.placement = Request::Placement::trailing;
        // Focus returns to the row only if the row still exists.
        request.restoreFocus = [guarded] {
            if (guarded)
                guarded->setFocus(Qt::OtherFocusReason);
        };
        // The row's archive as it stands when the card's button is pressed.
        request.action = Request::Action {[guarded] {
            if (guarded && guarded->inputs().archive)
                guarded->inputs().archive();
        }};
        return request;
    };
    inputs.enabled = [guarded] { return guarded && guarded->previewEnabled(); };
    // The trigger is created on the row, and there is no member to keep for it here.
    auto* trigger = new FramePreviewTrigger(&row, std::move(inputs));
    // Each time the row is evaluated its inputs may have changed, so the trigger is told to look
    // at them again.
    connect(&row, &frames::rail::FrameNavigationEntry::evaluated, trigger, &FramePreviewTrigger::refresh);
}

// Works like attachRow(), but the bookmark itself supplies the request, and no archive action is
// set here.
void WindowFramePreview::attachTile(bookmarks::BookmarkDockEntry& entry)
{
    QPointer<bookmarks::BookmarkDockEntry> guarded(&entry);
    FramePreviewTrigger::Inputs inputs;
    inputs.request = [guarded]() -> std::optional<Request> {
        if (!guarded)
            return std::nullopt;
        return Request::forBookmark(guarded->inputs().bookmark, [guarded] {
            if (guarded)
                guarded->restoreFocus();
        });
    };
    // A tile whose artwork is hidden offers no preview, even when it allows interaction.
    inputs.enabled = [guarded] { return guarded && guarded->interactionAllowed() && !guarded->artworkHidden(); };
    // Separate from `enabled`: a tile can refuse the pointer's entry while its preview is
    // otherwise allowed.
    inputs.hoverEnabled = [guarded] { return guarded && guarded->hoverEntryAllowed(); };
    // The tile's button takes the pointer and the keyboard.
    auto* trigger = new FramePreviewTrigger(entry.tile(), std::move(inputs));
    // Refreshing follows the entry, which holds the inputs, although the trigger sits on its tile.
    connect(&entry, &bookmarks::BookmarkDockEntry::evaluated, trigger, &FramePreviewTrigger::refresh);
}

// Runs on each change of visibility or request and turns the state into one sentence: idle,
// waiting or showing. For a private window the title is replaced before the text is built.
void WindowFramePreview::report()
{
    // Whoever reads the host's log learns what the preview shows.
    if (!m_presentation || !hostLog().isEnabled(platform::LogLevel::debug))
        return;
    const auto& request = m_presentation->request();
    std::string now = "The frame preview is idle";
    if (request)
        now = std::string(m_presentation->visible() ? "The frame preview shows \"" : "The frame preview waits for \"")
            + (m_model.isPrivate() ? std::string("a private page") : request->content.title) + "\""
            + (m_presentation->wantsFocus() ? " for the keyboard" : "");
    // One action can change both observed properties and so call this twice; comparing with the
    // last text keeps a repeated sentence out of the log.
    if (now == m_reported)
        return;
    m_reported = now;
    hostLog().debug(now);
}

} // namespace plenix::window::content
