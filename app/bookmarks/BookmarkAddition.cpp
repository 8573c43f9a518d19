/*
 * Decides which single short notice a window shows and carries one bookmark addition through
 * waiting, flying and landed. Notices are stored in separate slots (held tab, link notice, group
 * of background tabs, latest notice), and feedback() picks among them in that order whenever it is
 * asked. Changes to the slots and to the addition end in changed(), which raises the revision that
 * subscribers watch. A timer takes a token from expiry() and hands it back to expire(), which acts
 * only if that showing is still current. The undo offer puts its own notice into the same model
 * and withdraws it when another undo group opens or an undo or redo begins.
 */
#include "app/bookmarks/BookmarkAddition.h"

#include "app/downloads/files/DownloadFiles.h"
#include "platform/MainThread.h"

#include <algorithm>
#include <any>

namespace plenix::bookmarks {

Feedback Feedback::bookmark(const Uuid& id, std::string message)
{
    return Feedback {Kind::bookmark, id, std::move(message), std::nullopt, std::nullopt, std::nullopt, 0};
}

Feedback Feedback::copiedURL(const Uuid& id)
{
    return Feedback {Kind::copiedURL, id, {}, std::nullopt, std::nullopt, std::nullopt, 0};
}

Feedback Feedback::inputNotice(const Uuid& id, std::string text)
{
    return Feedback {Kind::inputNotice, id, std::move(text), std::nullopt, std::nullopt, std::nullopt, 0};
}

// The id stays at its default, so two notices for the same tab compare equal. holdOpenedTab()
// relies on that to recognise the shown notice from one built afresh.
Feedback Feedback::tabOpened(const FrameIdentity& tab)
{
    return Feedback {Kind::tabOpened, Uuid {}, {}, tab, std::nullopt, std::nullopt, 0};
}

Feedback Feedback::downloadSaved(const Uuid& id, SavedDownloadFile file)
{
    return Feedback {Kind::downloadSaved, id, {}, std::nullopt, std::move(file), std::nullopt, 0};
}

Feedback Feedback::archivedSource(const Uuid& id, library::TabSource source)
{
    return Feedback {Kind::archivedSource, id, {}, std::nullopt, std::nullopt, std::move(source), 0};
}

Feedback Feedback::branchTidied(const Uuid& id)
{
    return Feedback {Kind::branchTidied, id, {}, std::nullopt, std::nullopt, std::nullopt, 0};
}

// The name travels in the message field, and text() puts the fixed wording after it.
Feedback Feedback::branchBlocked(const Uuid& id, const FrameIdentity& frame, std::string name, std::uint64_t epoch)
{
    return Feedback {Kind::branchBlocked, id, std::move(name), frame, std::nullopt, std::nullopt, epoch};
}

std::string Feedback::text() const
{
    switch (kind) {
    case Kind::bookmark:
    case Kind::inputNotice:
        return message;
    case Kind::copiedURL:
        return "Copied current URL";
    case Kind::tabOpened:
        return "Opened in background";
    case Kind::downloadSaved:
        return "Download complete";
    case Kind::archivedSource:
        return (source ? source->title : std::string()) + " was archived";
    case Kind::branchTidied:
        return "Branch tidied";
    case Kind::branchBlocked:
        return message + std::string(library::branchText::blocks);
    }
    // Reached only if kind holds a value outside the enumeration, since each enumerator returns
    // above.
    return message;
}

// m_files must not be null here; a model without download files is given no FeedbackDownloadFiles
// at all.
void SavedDownloadActions::actionReference(const SavedDownloadFile& file, bool requiresReadAccess,
    std::function<void(std::optional<DownloadFileReference>)> reply)
{
    m_files->actionReference(file, requiresReadAccess,
        [reply = std::move(reply)](std::optional<DownloadFileReference> reference) { reply(std::move(reference)); });
}

// m_alive holds this object's address and is owned by the model. Callbacks keep a weak copy, whose
// lock fails once the model is destroyed.
BookmarkAdditionPresentation::BookmarkAdditionPresentation(std::shared_ptr<FeedbackDownloadFiles> downloadFiles,
    FeedbackWorkspace workspace)
    : m_downloadFiles(std::move(downloadFiles))
    , m_workspace(std::move(workspace))
    , m_alive(std::make_shared<BookmarkAdditionPresentation*>(this))
{
}

BookmarkAdditionPresentation::~BookmarkAdditionPresentation() = default;

library::ObservationToken BookmarkAdditionPresentation::subscribe(std::function<void()> changed) const
{
    return m_revision.subscribe(std::move(changed));
}

// Counting up stores a value that differs from the last one at each call, which a plain flag would
// not do.
void BookmarkAdditionPresentation::changed()
{
    m_revision.set(m_revision.peek() + 1);
}

// m_request, which has no equality, and m_group are changed without this helper, so a method that
// touches them must call changed() itself.
template <class T>
void BookmarkAdditionPresentation::write(T& field, T value)
{
    if (field == value)
        return;
    field = std::move(value);
    changed();
}

// Resolves the notice from the slots, highest claim first. A slot that loses is kept and can show
// later, once the ones above it are empty.
std::optional<Feedback> BookmarkAdditionPresentation::feedback() const
{
    (void)m_revision.get();
    if (m_heldTab)
        return Feedback::tabOpened(*m_heldTab);
    if (m_linkNotice)
        return m_linkNotice;
    // A group has no target when its tabs all came with orders below the starting 0; it then gives
    // way to the latest notice.
    if (m_group && m_group->target)
        return Feedback::tabOpened(*m_group->target);
    if (!m_latestFeedback)
        return std::nullopt;
    // A bookmark result shows once its flight has landed.
    if (m_latestFeedback->kind == Feedback::Kind::bookmark && m_phase != Phase::landed)
        return std::nullopt;
    return m_latestFeedback;
}

// The count tells repeated showings of an equal tab notice apart. Other kinds carry 0 and are told
// apart by their id.
std::optional<Expiry> BookmarkAdditionPresentation::expiry() const
{
    auto shown = feedback();
    if (!shown)
        return std::nullopt;
    const std::uint64_t count = shown->kind == Feedback::Kind::tabOpened && m_group ? m_group->count : 0;
    return Expiry {std::move(*shown), count};
}

// Empties the link notice and the tab group, which would otherwise hide the new notice. A held tab
// is left alone and still covers it until released. The group is reset without write(), hence the
// changed() at the end.
void BookmarkAdditionPresentation::replace(Feedback feedback)
{
    PLENIX_ASSERT_MAIN_THREAD();
    m_group.reset();
    write(m_linkNotice, std::optional<Feedback>());
    write(m_latestFeedback, std::optional(std::move(feedback)));
    changed();
}

// Covers the tab group and the latest notice without clearing them, unlike replace(), so they can
// return when the link notice goes.
void BookmarkAdditionPresentation::presentLinkNotice(const std::string& text, const Uuid& identity)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // The same words keep the notice on screen and its timer running.
    if (m_linkNotice && m_linkNotice->kind == Feedback::Kind::inputNotice && m_linkNotice->message == text)
        return;
    write(m_linkNotice, std::optional(Feedback::inputNotice(identity, text)));
}

// Fills only the latest slot. A download saved while a tab group is on screen therefore waits
// behind it and appears once the group is dismissed.
void BookmarkAdditionPresentation::presentSavedDownload(const SavedDownloadFile& file, const Uuid& id)
{
    PLENIX_ASSERT_MAIN_THREAD();
    write(m_latestFeedback, std::optional(Feedback::downloadSaved(id, file)));
}

// Joins the running group or starts one. With orders 3, 5 and 4 the target ends as the tab of
// order 5 and the count as 3. A tab without an order takes the notice but leaves the stored order
// at 5, so a following 4 would still lose.
void BookmarkAdditionPresentation::presentOpenedTab(const FrameIdentity& tab, std::optional<std::int64_t> order)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // A saved download outlasts a burst of background tabs; any other latest notice goes.
    if (!m_latestFeedback || m_latestFeedback->kind != Feedback::Kind::downloadSaved)
        write(m_latestFeedback, std::optional<Feedback>());
    BackgroundGroup group = m_group.value_or(BackgroundGroup {});
    ++group.count;
    if (!order) {
        group.target = tab;
    } else if (*order >= group.order) {
        // Equal orders go to the newest tab; an earlier one does not take the notice.
        group.order = *order;
        group.target = tab;
    }
    m_group = group;
    changed();
}

// Pins the notice only if it is the one on screen. Tabs opened meanwhile still join the group but
// do not change what is shown, and a second hold is ignored until the first is released.
void BookmarkAdditionPresentation::holdOpenedTab(const FrameIdentity& tab)
{
    if (m_heldTab)
        return;
    if (feedback() == Feedback::tabOpened(tab))
        write(m_heldTab, std::optional(tab));
}

// The other slots decide again after this, so the notice may switch to a newer tab of the group or
// give way to something else.
void BookmarkAdditionPresentation::releaseOpenedTab()
{
    write(m_heldTab, std::optional<FrameIdentity>());
    write(m_heldTabRemoved, false);
}

// Works by full equality, so a caller holding an outdated notice clears nothing.
void BookmarkAdditionPresentation::dismiss(const Feedback& dismissed)
{
    // The shown tab may come from the hold or from the group. Both are cleared, since the one left
    // over would put a tab notice straight back.
    if (dismissed.kind == Feedback::Kind::tabOpened && feedback() == dismissed) {
        m_group.reset();
        write(m_heldTab, std::optional<FrameIdentity>());
        write(m_heldTabRemoved, false);
        changed();
        return;
    }
    if (m_linkNotice == dismissed)
        write(m_linkNotice, std::optional<Feedback>());
    else if (m_latestFeedback == dismissed)
        write(m_latestFeedback, std::optional<Feedback>());
}

// A held notice ignores its timer. Otherwise the whole token must match: one taken at count 1 does
// nothing once a second tab has made the count 2.
void BookmarkAdditionPresentation::expire(const Expiry& token)
{
    if (m_heldTab)
        return;
    if (expiry() == token)
        dismiss(token.feedback);
}

// Clears the held tab, the group and the link notice, but only three kinds from the latest slot. A
// bookmark result, copied URL, input notice or saved download there stays.
void BookmarkAdditionPresentation::dismissTabFeedback()
{
    write(m_heldTab, std::optional<FrameIdentity>());
    write(m_heldTabRemoved, false);
    m_group.reset();
    changed();
    write(m_linkNotice, std::optional<Feedback>());
    if (m_latestFeedback) {
        using Kind = Feedback::Kind;
        const Kind kind = m_latestFeedback->kind;
        if (kind == Kind::archivedSource || kind == Kind::branchTidied || kind == Kind::branchBlocked)
            write(m_latestFeedback, std::optional<Feedback>());
    }
}

void BookmarkAdditionPresentation::dismissOpenedTab(const FrameIdentity& tab)
{
    // The held notice stays on screen, but its action no longer runs.
    if (m_heldTab == tab)
        write(m_heldTabRemoved, true);
    // The group remembers a single target, so there is no earlier tab to fall back to and the
    // whole group goes. If another of its tabs is named, the group and its count stay.
    if (m_group && m_group->target == tab) {
        m_group.reset();
        changed();
    }
}

// The fresh id makes each failure a notice of its own, so a second failure on the same file does
// not end with the first one's timer.
void BookmarkAdditionPresentation::fileActionFailed(const SavedDownloadFile& file, bool open)
{
    const std::string name = file.url.filename().string();
    replace(Feedback::inputNotice(Uuid::random(),
        std::string(open ? "Couldn\u2019t open \u201c" : "Couldn\u2019t reveal \u201c") + name
            + "\u201d at its download location."));
}

// Asks for a reference to the file, then opens or reveals it in the reply. Opening requires read
// access and revealing does not, so `open` doubles as that argument.
void BookmarkAdditionPresentation::performFileAction(const SavedDownloadFile& file, bool open)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // A newer request drops the older one's answer.
    const std::uint64_t number = ++m_finderRequest;
    if (!m_downloadFiles) {
        fileActionFailed(file, open);
        return;
    }
    const std::weak_ptr<BookmarkAdditionPresentation*> alive = m_alive;
    m_downloadFiles->actionReference(file, open,
        [alive, number, file, open](std::optional<DownloadFileReference> reference) {
        // The reply may come after the model is gone, so the lock comes before the request number,
        // which is itself read from the model.
        const auto held = alive.lock();
        if (!held)
            return;
        BookmarkAdditionPresentation& model = **held;
        if (model.m_finderRequest != number)
            return;
        if (!reference) {
            model.fileActionFailed(file, open);
            return;
        }
        // A refused open and a missing open handler both give the failure notice. Revealing
        // reports no result, and without a handler nothing happens.
        if (open) {
            if (!model.m_workspace.open || !model.m_workspace.open(reference->url))
                model.fileActionFailed(file, open);
        } else if (model.m_workspace.reveal) {
            model.m_workspace.reveal(reference->url);
        }
    });
}

// Points into m_request, so the result is valid only until the request is replaced or cancelled.
// Null for any result other than Added, such as a duplicate.
const BookmarkFixture* BookmarkAdditionPresentation::addedBookmark() const
{
    if (!m_request)
        return nullptr;
    const auto* added = std::get_if<BookmarkAddition::Added>(&m_request->result.value);
    return added ? &added->entry : nullptr;
}

// Only a newly added bookmark that is not transferred directly starts in waiting and depends on
// launch() and land(). A duplicate presented with Transfer::flight, for example, counts as landed
// and its notice can show at once.
void BookmarkAdditionPresentation::presentAddition(BookmarkAddition result, const Source& source, Transfer transfer)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const Uuid id = Uuid::random();
    const bool travels = std::holds_alternative<BookmarkAddition::Added>(result.value) && transfer != Transfer::direct;
    // Read before the result is moved into the request below.
    std::string message = result.message();
    // The request and its phase change together: observers told in between would see the new
    // notice with the last request's phase and show a travelling bookmark's notice too early.
    m_request = Request {id, std::move(result), source, transfer};
    m_phase = travels ? Phase::waiting : Phase::landed;
    changed();
    replace(Feedback::bookmark(id, std::move(message)));
}

// Only a waiting request can take off, so a repeated call, or one for a request since replaced,
// changes nothing.
void BookmarkAdditionPresentation::launch(const Uuid& id)
{
    if (m_request && m_request->id == id && m_phase == Phase::waiting)
        write(m_phase, Phase::flying);
}

// Accepts any phase, so an addition that never flew can land too. The request itself stays until
// cancel() or the next addition.
void BookmarkAdditionPresentation::land(const Uuid& id)
{
    if (m_request && m_request->id == id)
        write(m_phase, Phase::landed);
}

// Without an id this cancels whatever is there. With one it ends only that request, so a late call
// cannot end a newer addition.
void BookmarkAdditionPresentation::cancel(const std::optional<Uuid>& id)
{
    if (id && (!m_request || m_request->id != *id))
        return;
    // The notice goes before the phase returns to landed; in the other order observers could be
    // shown the result of the addition just cancelled.
    if (m_latestFeedback && m_latestFeedback->kind == Feedback::Kind::bookmark)
        write(m_latestFeedback, std::optional<Feedback>());
    m_request.reset();
    changed();
    write(m_phase, Phase::landed);
}

// Answers with the request's id, so a second addition of the same bookmark can be told from the
// first.
std::optional<Uuid> BookmarkAdditionPresentation::arrival(const BookmarkFixture::ID& bookmark) const
{
    (void)m_revision.get();
    const BookmarkFixture* added = addedBookmark();
    if (m_phase == Phase::landed && added && added->id == bookmark)
        return m_request->id;
    return std::nullopt;
}

// Has a value only while an added bookmark waits; once it takes off, isFlying() answers for the
// source.
std::optional<BookmarkAdditionPresentation::Source> BookmarkAdditionPresentation::retainedSource() const
{
    (void)m_revision.get();
    if (addedBookmark() && m_phase == Phase::waiting)
        return m_request->source;
    return std::nullopt;
}

bool BookmarkAdditionPresentation::isFlying(const Source& source) const
{
    (void)m_revision.get();
    return m_request && m_request->source == source && m_phase == Phase::flying;
}

// True for the added bookmark until it lands, which is when arrival() begins to answer for it.
bool BookmarkAdditionPresentation::isArriving(const BookmarkFixture::ID& bookmark) const
{
    (void)m_revision.get();
    const BookmarkFixture* added = addedBookmark();
    return added && added->id == bookmark && (m_phase == Phase::waiting || m_phase == Phase::flying);
}

// With an inset of 10, bounds of 300 give 280, bounds of 400 give the limit of 320 instead of 380,
// and bounds of 15 give 0 rather than a negative width.
double WindowFeedbackLayout::offeredWidth(double boundsWidth) const
{
    return std::min(std::max(boundsWidth - 2 * trailingInset, 0.0), widthLimit);
}

std::pair<double, double> WindowFeedbackLayout::origin(double boundsX, double boundsY, double boundsWidth,
    double noticeWidth) const
{
    const double x = boundsX + boundsWidth - trailingInset - noticeWidth;
    // With bounds from 0 to 800, an inset of 10 and an island 200 wide, the limit is 400 + 100 + 8
    // = 508. A notice 300 wide starts at 490 and drops; one 280 wide starts at 510 and stays at
    // the top.
    double y = boundsY;
    // The switcher's island is centred; a notice within 8 points of it drops below it.
    if (island && x < boundsX + boundsWidth / 2 + island->width * 0.5 + 8)
        y += island->height + island->top;
    return {x, y};
}

BranchUndoOffer::BranchUndoOffer(const std::shared_ptr<platform::UndoManager>& manager,
    const std::weak_ptr<BookmarkAdditionPresentation>& feedback, const std::function<void()>& registration)
    : m_id(Uuid::random())
    , m_manager(manager)
    , m_feedback(feedback)
{
    // Event grouping is off while the explicit group is open, so the registered steps and the tag
    // belong to this one group. The former setting is put back afterwards.
    const bool groupsByEvent = manager->groupsByEvent();
    manager->setGroupsByEvent(false);
    manager->beginUndoGrouping();
    if (registration)
        registration();
    manager->setActionUserInfo(std::string(library::branchText::offerKey), std::any(m_id));
    manager->endUndoGrouping();
    manager->setGroupsByEvent(groupsByEvent);
    // Observed only once the group is closed, so the offer's own grouping does not retire it.
    m_observer = manager->addObserver([this](platform::UndoEvent event) {
        using platform::UndoEvent;
        if (event == UndoEvent::didOpenGroup || event == UndoEvent::willUndo || event == UndoEvent::willRedo)
            retire();
    });
    if (const auto model = m_feedback.lock())
        model->replace(Feedback::branchTidied(m_id));
}

// The observer captures this object and must not outlive it. After retire() the manager pointer is
// empty, so nothing is removed twice.
BranchUndoOffer::~BranchUndoOffer()
{
    if (const auto manager = m_manager.lock())
        manager->removeObserver(m_observer);
}

// True only if the next undo of this very manager is the offer's own group: no undo or redo
// running, no group open, and the identity found in the tag.
bool BranchUndoOffer::matches(const Uuid& identity, const platform::UndoManager& manager) const
{
    const auto held = m_manager.lock();
    if (!held || held.get() != &manager || identity != m_id)
        return false;
    if (!manager.isUndoRegistrationEnabled() || manager.groupingLevel() != 0 || manager.isUndoing()
        || manager.isRedoing() || !manager.canUndo())
        return false;
    const std::any tag = manager.undoActionUserInfo(std::string(library::branchText::offerKey));
    // The pointer form of any_cast gives null for an empty or differently typed tag instead of
    // throwing.
    const auto* tagged = std::any_cast<Uuid>(&tag);
    return tagged && *tagged == identity;
}

// Letting go of the manager makes later matches() calls fail. The notice is rebuilt from m_id and
// dismissed by equality, so a different notice that has since taken its place stays.
void BranchUndoOffer::retire()
{
    const auto manager = m_manager.lock();
    if (manager)
        manager->removeObserver(m_observer);
    m_manager.reset();
    if (const auto model = m_feedback.lock())
        model->dismiss(Feedback::branchTidied(m_id));
}

} // namespace plenix::bookmarks
