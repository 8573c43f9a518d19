/*
 * Runs one private window: it obtains the private context when a submission first needs it, makes
 * or adopts pages in that context, and brings the window down again. Making a page takes a
 * reservation on the shared budget first and ends in an adapter that is remembered weakly by page
 * address. A submission has to come before the first page, because the page makers need the
 * context it stores. The closing and retired flags are set before any waiting starts and turn away
 * new pages, popups and submissions. Callbacks that need the controller later hold it weakly and
 * check it again when they run.
 */
#include "app/private/IncognitoBrowsing.h"

#include "platform/Log.h"
#include "platform/MainThread.h"
#include "sdk/core/ChromiumContext.h"
#include "sdk/core/ChromiumPage.h"

namespace plenix::incognito {

namespace {

// Counts only: nothing of a private page (address, title) is logged.
const platform::Log& browsingLog()
{
    static const platform::Log log("local.plenix.browser", "Host");
    return log;
}

} // namespace

// The constructor is private, and shared ownership from the start is what lets weak_from_this()
// give the callbacks a usable weak reference.
std::shared_ptr<IncognitoBrowsing> IncognitoBrowsing::create(IncognitoBrowsingParts parts)
{
    return std::shared_ptr<IncognitoBrowsing>(new IncognitoBrowsing(std::move(parts)));
}

IncognitoBrowsing::IncognitoBrowsing(IncognitoBrowsingParts parts)
    : m_parts(std::move(parts))
{
}

void IncognitoBrowsing::attach(std::shared_ptr<PrivateWindowModel> model, std::weak_ptr<PrivateWindowSurface> window,
    std::shared_ptr<PrivateLinkPreview> preview)
{
    m_model = std::move(model);
    m_window = std::move(window);
    m_preview = std::move(preview);
    if (!m_model)
        return;
    const std::weak_ptr<IncognitoBrowsing> weak = weak_from_this();
    // retire() leaves the session under the same id, so a window can leave by either path.
    m_model->setPagesDidClose([weak] {
        if (const auto self = weak.lock(); self && self->m_parts.session)
            self->m_parts.session->leave(self->m_id);
    });
    m_model->setPlenixEmptied([weak] {
        if (const auto self = weak.lock())
            self->plenixEmptied();
    });
}

void IncognitoBrowsing::plenixEmptied()
{
    // An emptying reported while a close is running, or after retirement, must not ask for another
    // close.
    if (m_closingWindow || m_retired)
        return;
    const std::weak_ptr<IncognitoBrowsing> weak = weak_from_this();
    auto closeIfStillEmpty = [weak] {
        const auto self = weak.lock();
        // The count is read when the closure runs, not when it was posted. Without a main queue
        // the closure runs at once, inside the model's own callback.
        if (!self || !self->m_model || self->m_model->frameCount() != 0)
            return;
        // The window closes through its normal path, which confirms the close.
        if (const auto window = self->m_window.lock())
            window->performClose();
    };
    // On the next turn: a tab added in between keeps the window.
    if (m_parts.mainQueue)
        m_parts.mainQueue->post(std::move(closeIfStillEmpty));
    else
        closeIfStillEmpty();
}

std::expected<std::shared_ptr<host::PlenixChromiumPage>, std::string>
IncognitoBrowsing::wrap(const std::shared_ptr<sdk::ChromiumContext>& context, bool preview)
{
    // Two levels to tell apart: an empty expected means the budget refused, while a null pointer
    // inside a good one means there is no budget and nothing to release. Reserving before the page
    // is made means a refusal leaves no page to close.
    auto reservation = reserve(preview);
    if (!reservation)
        return std::unexpected(reservation.error());
    auto page = context->makePage(std::nullopt, m_id);
    if (!page || !*page) {
        if (*reservation)
            (*reservation)->release();
        // A failed call brings its own description; a call that succeeds with a null page has
        // none, so it gets the fixed sentence.
        return std::unexpected(page ? std::string("This Chromium page is closed.") : page.error().description());
    }
    return adapt(*page, preview, std::move(*reservation));
}

std::expected<std::unique_ptr<host::SharedPageReservation>, std::string> IncognitoBrowsing::reserve(bool preview)
{
    // Without a shared budget the bridge's own budget admits the page.
    if (!m_parts.budget)
        return nullptr;
    auto reserved = host::SharedPageReservation::make(m_parts.budget, preview);
    if (!reserved)
        return std::unexpected(reserved.error());
    return std::move(*reserved);
}

std::shared_ptr<host::PlenixChromiumPage> IncognitoBrowsing::adapt(const host::PagePointer& page, bool preview,
    std::unique_ptr<host::SharedPageReservation> reservation)
{
    host::PlenixPageParts parts;
    parts.captures = m_parts.captures;
    // Pages of private windows never carry the content blocker.
    parts.blocker = nullptr;
    parts.linkDestination = m_parts.links.get();
    parts.windowLinks = m_parts.links;
    parts.capturePermission = m_parts.capturePermission.get();
    parts.windowCapture = m_parts.capturePermission;
    // The reservation moves into the adapter, so from here on the caller has no slot left to give
    // back.
    auto adapter = host::PlenixChromiumPage::create(page, std::move(parts), preview, std::move(reservation));
    adapter->privateExport = m_parts.fileExport;
    // Both pointers in the entry are weak, so the map keeps neither page nor adapter alive. A
    // later page at the same address overwrites the old entry.
    m_pages[page.get()] = {page, adapter};
    return adapter;
}

bool IncognitoBrowsing::showsDialog(const DialogScene& scene) const
{
    // These three conditions hold for leave-page questions too. With a sheet up, for example, a
    // leave-page question still shows, but another dialog of the same page does not.
    if (!scene.pageIsTheWindows || m_retired || !scene.windowKey)
        return false;
    // A leave-page question shows for any page of the window; the others only for the page in view.
    return scene.leavePage || (!scene.sheet && scene.pageIsShown);
}

bool IncognitoBrowsing::permitsPopup(const PopupScene& scene) const
{
    if (m_closingWindow || m_retired)
        return false;
    if (!scene.userGesture || !scene.windowKey || scene.sheet || scene.dialogShown)
        return false;
    // While the link preview shows a page, only that page's own new tabs with a suppressed opener open.
    if (scene.previewShowsPage)
        return scene.openerIsPreviewPage && !scene.previewClosing && scene.openerSuppressed && scene.tabDisposition;
    return !scene.overlayInput && scene.openerIsActivePage;
}

bool IncognitoBrowsing::usesChromeUndo(const ChromeUndoScene& scene) const
{
    return !scene.overlayInput && !scene.previewShowsPage && !scene.textFocused && !scene.focusInActivePage;
}

bool IncognitoBrowsing::captureEligible(const CaptureScene& scene) const
{
    // A default CaptureScene is refused here, since targetAlive starts false; a question may act
    // only when each condition has been positively reported.
    if (!scene.targetAlive || m_retired || m_closingWindow)
        return false;
    if (!scene.shellAvailable || !scene.windowKey || !scene.applicationActive || scene.sheetOrModal)
        return false;
    if (scene.previewShowsPage || scene.dialogShown || !scene.pageIsActive)
        return false;
    // The frame shown now must be the one the question was made for, as the user sees it.
    return scene.sameFocusMode && scene.sameFrameShown && scene.viewInWindow && scene.viewVisible;
}

std::shared_ptr<host::PlenixChromiumPage> IncognitoBrowsing::adopt(const host::PagePointer& page,
    const std::shared_ptr<host::PlenixChromiumPage>& opener)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!page)
        return nullptr;
    const auto openerPage = opener ? opener->page() : nullptr;
    // The opener must be a page of this window in the current context and still have a page id;
    // the popup must share that context.
    if (m_closingWindow || m_retired || !m_context || page->context() != m_context || !openerPage
        || openerPage->context() != m_context || openerPage->hostWindowID() != m_id || !opener->pageID()) {
        // The engine has already made the popup, so returning null alone would leave it open
        // without an adapter. This refusal gives no notice, unlike the failures further down.
        page->forceClose();
        return nullptr;
    }
    std::string failure;
    // The move comes before the reservation, so a page that cannot be moved never takes a slot.
    if (page->hostWindowID() != m_id) {
        if (auto moved = page->move(m_id); !moved)
            failure = moved.error().description();
    }
    std::unique_ptr<host::SharedPageReservation> reservation;
    if (failure.empty()) {
        // A popup counts against the budget as an ordinary page, not as a preview.
        auto reserved = reserve(false);
        if (reserved)
            reservation = std::move(*reserved);
        else
            failure = reserved.error();
    }
    if (!failure.empty()) {
        page->forceClose();
        if (m_model)
            m_model->inputNotice(platform::Uuid::random(), failure);
        return nullptr;
    }
    return adapt(page, false, std::move(reservation));
}

std::shared_ptr<host::PlenixChromiumPage> IncognitoBrowsing::makePage()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_retired || m_closingWindow || !m_context)
        return nullptr;
    // A failure reaches the user as a notice here, because the caller gets just a null page.
    auto made = wrap(m_context, false);
    if (made) {
        browsingLog().debug("A private page is made");
        return *made;
    }
    if (m_model)
        m_model->inputNotice(platform::Uuid::random(), made.error());
    return nullptr;
}

std::expected<std::shared_ptr<host::PlenixChromiumPage>, std::string> IncognitoBrowsing::makePreviewPage(
    const std::shared_ptr<sdk::ChromiumContext>& context)
{
    // Retirement needs no test of its own: retire() resets m_context, so a non-null context no
    // longer matches it.
    if (!context || context != m_context || m_closingWindow)
        return std::unexpected(sdk::ChromiumError::closed().description());
    return wrap(context, true);
}

std::shared_ptr<host::PlenixChromiumPage> IncognitoBrowsing::adapterOf(const host::PagePointer& page) const
{
    const auto found = page ? m_pages.find(page.get()) : m_pages.end();
    // An address can be reused after a page dies. The old entry's weak pointer then locks to null,
    // which differs from the page asked for, so a new page never gets a dead page's adapter.
    if (found == m_pages.end() || found->second.first.lock() != page)
        return nullptr;
    return found->second.second.lock();
}

void IncognitoBrowsing::prepareSubmission(SubmissionTarget target,
    std::function<void(std::expected<void, SubmissionError>)> done, sdk::ChromiumCancellation cancellation)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const std::weak_ptr<IncognitoBrowsing> weak = weak_from_this();
    // Runs straight away when the context is there, otherwise after the session delivers it. The
    // state is checked here again, since the window may have begun closing or the submission been
    // cancelled during the wait.
    auto afterContext = [weak, target, done, cancellation] {
        const auto self = weak.lock();
        if (!self || cancellation.isCancelled() || self->m_closingWindow || self->m_retired)
            return done(std::unexpected(SessionCancelled {}));
        // Replacing needs no probe because it asks for no additional page.
        if (target == SubmissionTarget::replace || !self->m_parts.budget)
            return done({});
        // A new tab needs a free slot: probe the budget, so the editor says why before anything is submitted.
        auto probe = host::SharedPageReservation::make(self->m_parts.budget, false);
        // The probe is released at once and holds nothing for the caller. makePage() reserves
        // again and can still be refused if the slot is taken in between.
        if (!probe)
            return done(std::unexpected(SubmissionFailure {probe.error()}));
        (*probe)->release();
        done({});
    };
    if (m_context)
        return afterContext();
    if (!m_parts.session)
        return done(std::unexpected(SubmissionFailure {privateSessionFailure}));
    m_parts.session->context(
        m_id,
        [weak, done, afterContext](ChromiumSession::Outcome outcome) {
        const auto self = weak.lock();
        // The outcome is examined before the controller, so a failure is still reported through
        // done when the controller has gone.
        if (!outcome) {
            if (isCancellation(outcome.error()))
                return done(std::unexpected(SessionCancelled {}));
            return done(std::unexpected(SubmissionFailure {privateSessionFailure}));
        }
        if (!self || self->m_closingWindow || self->m_retired)
            return done(std::unexpected(SessionCancelled {}));
        // Stored before afterContext() looks at the cancellation: a submission cancelled just now
        // still leaves the context for the next one, which then skips the session.
        self->m_context = *outcome;
        afterContext();
        },
        cancellation);
}

void IncognitoBrowsing::endConfirmation(const std::function<void(bool)>& done, bool answer)
{
    // m_plenixClosed is never reset. After a refusal both flags are false and pages can be made
    // again; after a completed close both are true. They are set before done runs, so it sees the
    // final state.
    if (answer)
        m_plenixClosed = true;
    // A refused close makes the window usable again; a completed one leaves it closing.
    m_closingWindow = m_plenixClosed;
    done(answer);
}

// Runs four stages in turn: the file export's question, the link drops, the preview, then the
// window's pages. The closures are written in reverse because each captures the one that follows
// it. A refusal by the export, the preview or a page ends the chain with false.
void IncognitoBrowsing::confirmWindowClose(std::function<void(bool)> done)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // After a completed close, asking again gets true at once. A second request during a running
    // close gets false and does not disturb the first.
    if (m_plenixClosed)
        return done(true);
    if (m_closingWindow || m_retired)
        return done(false);
    // Set before the first stage, so no page or submission can start while the stages wait.
    m_closingWindow = true;
    const std::weak_ptr<IncognitoBrowsing> weak = weak_from_this();
    auto closePages = [weak, done] {
        const auto self = weak.lock();
        if (!self)
            return done(false);
        if (!self->m_model)
            return self->endConfirmation(done, true);
        self->m_model->closeAllPages([weak, done](bool allClosed) {
            if (const auto alive = weak.lock())
                alive->endConfirmation(done, allClosed);
            else
                done(allClosed);
        });
    };
    auto closePreview = [weak, done, closePages] {
        const auto self = weak.lock();
        if (!self || !self->m_preview)
            return closePages();
        self->m_preview->closeForQuit([weak, done, closePages](bool closed) {
            const auto alive = weak.lock();
            if (!closed)
                return alive ? alive->endConfirmation(done, false) : done(false);
            closePages();
        });
    };
    auto settleDrops = [weak, closePreview] {
        const auto self = weak.lock();
        const auto window = self ? self->m_window.lock() : nullptr;
        // With the window gone there are no drops to settle, and the chain goes on to the preview.
        if (!window)
            return closePreview();
        window->cancelLinkDrops(closePreview);
    };
    if (!m_parts.fileExport)
        return settleDrops();
    m_parts.fileExport->confirmClose([weak, done, settleDrops](bool mayClose) {
        const auto self = weak.lock();
        if (!mayClose)
            return self ? self->endConfirmation(done, false) : done(false);
        settleDrops();
    });
}

std::shared_ptr<SessionTask> IncognitoBrowsing::retire()
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Set first, so callbacks triggered by the steps below already find the controller retired.
    m_retired = true;
    auto task = std::make_shared<SessionTask>();
    // Each step below adds one wait; the task finishes when the last has ended.
    auto steps = std::make_shared<std::vector<std::function<void(std::function<void()>)>>>();

    if (const auto& exporting = m_parts.fileExport) {
        if (const auto panel = exporting->panel.get()) {
            // Panel and source are cleared before cancel() runs, so anything it calls back finds
            // neither set.
            exporting->panel.set(nullptr);
            exporting->source.set(nullptr);
            panel->cancel();
        }
        if (exporting->asking.get())
            exporting->answerClose(true);
        else if (exporting->writing.get()) {
            // The confirmed close cancels the transfer and answers once it has ended.
            auto transfer = std::make_shared<SessionTask>();
            exporting->confirmClose([transfer](bool) { transfer->complete(); });
            // confirmClose() may itself put the question to the user; it is answered here, because
            // the retirement waits for this transfer.
            if (exporting->asking.get())
                exporting->answerClose(true);
            steps->push_back([transfer](std::function<void()> next) { transfer->whenDone(std::move(next)); });
        }
    }
    if (m_model)
        m_model->clearUndo();
    if (m_preview)
        m_preview->retire();
    if (m_model)
        m_model->detachPageFactory();
    if (m_parts.session)
        m_parts.session->leave(m_id);
    m_context.reset();

    // The step holds the model strongly, so it outlives the controller until its last work is
    // done.
    if (const auto model = m_model)
        steps->push_back([model](std::function<void()> next) { model->finishContent(std::move(next)); });
    if (const auto teardown = m_parts.session ? m_parts.session->teardown() : nullptr)
        steps->push_back([teardown](std::function<void()> next) { teardown->whenDone(std::move(next)); });

    // In order: the PDF transfer, the library session's last work, the context's teardown.
    auto run = std::make_shared<std::function<void(std::size_t)>>();
    *run = [steps, task, weakRun = std::weak_ptr<std::function<void(std::size_t)>>(run)](std::size_t next) {
        // With two steps, run(0) starts the first, whose end calls run(1), and run(2) completes
        // the task. With none, run(0) completes it before retire() returns.
        if (next == steps->size())
            return task->complete();
        (*steps)[next]([weakRun, next] {
            // A strong reference here would make the function own itself and never be freed; the
            // task's callback below holds the strong one.
            if (const auto again = weakRun.lock())
                (*again)(next + 1);
        });
    };
    task->whenDone([run] { (void)run; }); // keeps the sequence alive until it ends
    (*run)(0);
    return task;
}

} // namespace plenix::incognito
