/*
 * Turns the selected plenix, a stored or previewed preference and the environment into one
 * resolver input, and publishes the resolved theme. select(), updateEnvironment() and preview()
 * all end in request(), which stamps a new revision and leaves a single pending request for
 * startNext(). One resolution runs at a time; its result returns through the main executor to
 * finish(), which checks the stamp, publishes and starts what is pending. A result may have to
 * wait for landed(), and a picked preference waits with its save callback until canCommit() holds.
 */
#include "app/plenixes/themes/views/ThemePresentation.h"

#include "app/plenixes/themes/ThemePreset.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"
#include "platform/qt/MainQueue.h"
#include "platform/qt/Observation.h"

#include <utility>

namespace plenix::themes {

using platform::setObserved;

ThemePresentation::ThemePresentation(Resolve resolve, platform::Executor& main, QObject* parent)
    : QObject(parent)
    , m_resolve(std::move(resolve))
    , m_main(main)
    , m_self(std::make_shared<ThemePresentation*>(this))
    , m_committed(ThemePreset::defaultPlenixPreference())
{
    PLENIX_ASSERT_MAIN_THREAD();
}

ThemePresentation::ThemePresentation(QObject* parent)
    : ThemePresentation(standardResolver(), platform::MainQueue::executor(), parent)
{
}

// Members are destroyed in reverse order, so m_self expires before m_resolve goes. A resolution
// finished during that wait still posts its result, and the lock there fails.
ThemePresentation::~ThemePresentation() = default;

ThemePresentation::Resolve ThemePresentation::standardResolver()
{
    // One worker per model: the model runs one resolution at a time, and windows do not
    // wait for each other. Destroying the last copy finishes the running resolution first.
    auto queue = std::make_shared<platform::SerialQueue>("local.plenix.theme-resolution");
    return [queue](const ThemeInput& input, Completion completion) {
        queue->post(
            [input, completion = std::move(completion)]() mutable { completion(ThemeResolver::resolve(input)); });
    };
}

// The revision rises before anything else, so a running result is stale even when the same plenix
// is selected again. With a plenix at revision 5, this sets 6 and request() sets 7, and the result
// stamped 5 is dropped. Clearing m_requested makes an equal input resolve again. The applied theme
// stays until its replacement is published, or goes at once when there is no plenix.
void ThemePresentation::select(std::optional<library::PlenixIdentity> plenix, const StoredThemePreference& stored,
    bool waitForLanding)
{
    PLENIX_ASSERT_MAIN_THREAD();
    setRevision(m_revision + 1);
    setObserved(this, m_plenix, std::move(plenix), &ThemePresentation::plenixChanged);
    setPreview(std::nullopt);
    m_pending.reset();
    m_requested.reset();
    m_selectionSave = nullptr;
    m_awaitingLanding = waitForLanding;
    m_prepared.reset();
    setObserved(this, m_committed, stored.preference(), &ThemePresentation::committedChanged);
    setObserved(this, m_recoveryNotice, stored.diagnostic(), &ThemePresentation::recoveryNoticeChanged);
    setError(std::nullopt);
    m_editedUnavailablePreference = false;
    request(false);
}

// A waiting save survives a change here and runs once the theme for the new environment is
// applied.
void ThemePresentation::updateEnvironment(ThemeMode system, ThemeContrast contrast, ThemeTransparency transparency)
{
    PLENIX_ASSERT_MAIN_THREAD();
    m_system = system;
    m_contrast = contrast;
    m_transparency = transparency;
    request(false);
}

// Landing and resolution may finish in either order: a result that came first is published here, a
// later one by finish().
void ThemePresentation::landed(const library::PlenixIdentity& plenix)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_plenix != plenix)
        return;
    m_awaitingLanding = false;
    publishPrepared();
    finishSelection();
}

void ThemePresentation::choose(const ThemePreference& preference, Save save)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!m_plenix || !preference.isSupported())
        return;
    const ThemePreference& current = m_preview ? *m_preview : m_committed;
    // Picking the current preference again still counts after an error, as a retry, and under a
    // recovery notice, which only an explicit preview lets commit() clear.
    if (preference == current && !m_error && !m_recoveryNotice)
        return;
    // Read before preview(), which clears the error.
    const bool retrying = m_error.has_value();
    m_selectionSave = std::move(save);
    preview(preference);
    // A retry after an error resolves again even when the input has not changed.
    if (retrying)
        request(true);
    // Saves at once only if the pick gave an input already resolved and applied; otherwise the
    // save waits for finish() or landed().
    finishSelection();
}

void ThemePresentation::preview(const ThemePreference& preference)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!preference.isSupported()) {
        setError(unsupportedMessage);
        return;
    }
    setPreview(preference);
    setError(std::nullopt);
    m_editedUnavailablePreference = true;
    request(false);
}

bool ThemePresentation::canCommit() const
{
    if (!m_preview)
        return false;
    if (m_recoveryNotice && !m_editedUnavailablePreference)
        return false;
    if (m_resolving || m_error)
        return false;
    // While a result waits for landing, m_resolving is already false, and this revision check
    // alone holds the commit back.
    return m_applied && m_applied->plenix == m_plenix && m_applied->revision == m_revision;
}

std::optional<ThemePreference> ThemePresentation::commit()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!canCommit())
        return std::nullopt;
    // Committed takes the value before the preview is cleared, so the current preference is the
    // same at each step and nothing needs resolving again.
    setObserved(this, m_committed, *m_preview, &ThemePresentation::committedChanged);
    setPreview(std::nullopt);
    setObserved(this, m_recoveryNotice, std::optional<std::string>(), &ThemePresentation::recoveryNoticeChanged);
    m_editedUnavailablePreference = false;
    return m_committed;
}

void ThemePresentation::request(bool force)
{
    if (!m_plenix) {
        setResolving(false);
        setApplied(std::nullopt);
        m_prepared.reset();
        return;
    }
    const ThemePreference& preference = m_preview ? *m_preview : m_committed;
    ThemeInput input = preference.input(m_system, m_contrast, m_transparency);
    // Compared with the newest request rather than the theme on screen, so repeated
    // environment updates and repeated picks start nothing.
    if (!force && m_requested == input)
        return;
    m_requested = input;
    setRevision(m_revision + 1);
    m_prepared.reset();
    // Replaces a request that has not started: if 7 is running and 8, 9 and 10 follow, only 10
    // runs next.
    m_pending = Request {*m_plenix, m_revision, std::move(input)};
    setResolving(true);
    startNext();
}

void ThemePresentation::startNext()
{
    if (m_running || !m_pending)
        return;
    Request next = std::move(*m_pending);
    m_pending.reset();
    m_running = true;

    // A separate copy, because next is moved into the completion within the same call.
    const ThemeInput input = next.input;
    std::weak_ptr<ThemePresentation*> model = m_self;
    platform::Executor& main = m_main;
    m_resolve(input, [model, &main, next = std::move(next)](ThemeResult<ResolvedTheme> outcome) mutable {
        main.post([model, next = std::move(next), outcome = std::move(outcome)]() mutable {
            if (const auto self = model.lock())
                (*self)->finish(next, std::move(outcome));
        });
    });
}

void ThemePresentation::finish(const Request& request, ThemeResult<ResolvedTheme> outcome)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Anything else answers an older request or another plenix and is dropped.
    if (m_plenix == request.plenix && m_revision == request.revision) {
        if (outcome) {
            m_prepared = Applied {request.plenix, request.revision, std::move(*outcome)};
            publishPrepared();
        } else {
            setError(resolveFailedMessage);
        }
        // Must precede finishSelection(), since canCommit() refuses while resolving.
        setResolving(false);
        finishSelection();
    }
    // Cleared for dropped results too, or the pending request would never start. A request made
    // during the save above only becomes pending, and the next line starts it.
    m_running = false;
    startNext();
}

void ThemePresentation::publishPrepared()
{
    if (m_awaitingLanding || !m_prepared || m_prepared->plenix != m_plenix || m_prepared->revision != m_revision)
        return;
    std::optional<Applied> prepared = std::move(m_prepared);
    // Moving from an optional leaves it engaged, so it has to be emptied explicitly.
    m_prepared.reset();
    setApplied(std::move(prepared));
}

void ThemePresentation::finishSelection()
{
    if (!canCommit() || !m_selectionSave)
        return;
    // Taken before the call, so a save is attempted at most once per choice. The save may
    // select another plenix meanwhile, so it gets its own copy and the commit checks again.
    const Save save = std::exchange(m_selectionSave, nullptr);
    const ThemePreference chosen = *m_preview;
    if (save(chosen))
        commit();
    else
        setError(saveFailedMessage);
}

void ThemePresentation::setApplied(std::optional<Applied> applied)
{
    setObserved(this, m_applied, std::move(applied), &ThemePresentation::appliedChanged);
}

void ThemePresentation::setError(std::optional<std::string> error)
{
    setObserved(this, m_error, std::move(error), &ThemePresentation::errorChanged);
}

void ThemePresentation::setPreview(std::optional<ThemePreference> preview)
{
    setObserved(this, m_preview, std::move(preview), &ThemePresentation::previewChanged);
}

void ThemePresentation::setResolving(bool resolving)
{
    setObserved(this, m_resolving, resolving, &ThemePresentation::resolvingChanged);
}

// Both callers pass the current value plus one, so a stamp identifies one request.
void ThemePresentation::setRevision(std::uint64_t revision)
{
    setObserved(this, m_revision, revision, &ThemePresentation::revisionChanged);
}

} // namespace plenix::themes
