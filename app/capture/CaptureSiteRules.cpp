/*
 * Keeps two rule maps per origin: m_effective answers permission questions and m_saved is what the
 * next write builds on. Opening loads both before the resolver is installed on the context. An
 * edit gets a revision number, and its save is chained behind m_tail; when a save ends, its task's
 * waiters start the next one. m_latest holds the newest pending revision of each device, so an
 * older save cannot overrule a later choice. Callbacks hold the store weakly, so it has to be
 * owned by a shared_ptr: otherwise weak_from_this is empty and queued saves finish with false.
 */
#include "app/capture/CaptureSiteRules.h"

#include "platform/Executor.h"
#include "platform/MainThread.h"

#include <utility>

namespace plenix::capture {

// On a finished task the waiter runs before whenDone returns; otherwise finish runs it later, in
// order of registration.
void CaptureSaveTask::whenDone(std::function<void(bool)> waiter)
{
    if (m_result) {
        waiter(*m_result);
        return;
    }
    m_waiters.push_back(std::move(waiter));
}

void CaptureSaveTask::finish(bool result)
{
    if (m_result)
        return;
    // Set before the waiters run, so one that calls whenDone again on this task is answered
    // directly and does not join a list being walked.
    m_result = result;
    for (auto& waiter : std::exchange(m_waiters, {}))
        waiter(result);
}

const char* noticeText(CaptureRulesNotice notice)
{
    switch (notice) {
    case CaptureRulesNotice::setAside:
        return "Saved camera and microphone permissions couldn\u2019t be read, so every site will ask again.";
    case CaptureRulesNotice::keptInMemory:
        return "Saved camera and microphone permissions couldn\u2019t be read; new choices last until Plenix quits.";
    }
    return "";
}

CaptureSiteRules::CaptureSiteRules(platform::Executor& replyOn, std::shared_ptr<CaptureFiles> files)
    : m_replyOn(replyOn)
    , m_files(std::move(files))
{
}

CaptureSiteRules::~CaptureSiteRules() = default;

void CaptureSiteRules::open(std::shared_ptr<CaptureRulesContext> context, std::optional<std::filesystem::path> fileURL,
    std::function<void(std::optional<CaptureRulesNotice>)> done)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // A null context or the one already bound changes nothing, but done still runs, here before
    // open returns.
    if (!context || (m_context && m_context->identity() == context->identity())) {
        done(std::nullopt);
        return;
    }
    if (!fileURL) {
        bind(std::move(context));
        done(std::nullopt);
        return;
    }
    // The shared holder lets both callbacks keep the file object while their work is pending; the
    // one that accepts it moves the object into m_file.
    auto file = std::make_shared<std::unique_ptr<CaptureRuleFile>>(
        std::make_unique<CaptureRuleFile>(*fileURL, m_files, m_replyOn));
    const std::weak_ptr<CaptureSiteRules> weak = weak_from_this();
    (*file)->read([weak, file, context, done](std::expected<CaptureRuleMap, CaptureRuleFileError> content) mutable {
        const auto store = weak.lock();
        if (!store) {
            done(std::nullopt);
            return;
        }
        if (content) {
            // The first call copies the content and the second moves it, so they cannot be
            // swapped. Binding comes last so that the resolver's first answer already uses the
            // loaded rules.
            store->setSaved(*content);
            store->setEffective(std::move(*content));
            store->m_file = std::move(*file);
            store->bind(std::move(context));
            done(std::nullopt);
            return;
        }
        // A file that cannot be taken must not cost the profile: it is put aside with its bytes
        // and a new file is kept from the first saved edit.
        CaptureRuleFile& unread = **file;
        unread.setAside([weak, file, context, done](std::optional<std::string> error) mutable {
            const auto store = weak.lock();
            if (!store) {
                done(std::nullopt);
                return;
            }
            store->setSaved({});
            store->setEffective({});
            // A file that stays where it is was never read, so it is never written over either.
            store->m_file = error ? nullptr : std::move(*file);
            store->bind(std::move(context));
            done(error ? CaptureRulesNotice::keptInMemory : CaptureRulesNotice::setAside);
        });
    });
}

void CaptureSiteRules::bind(std::shared_ptr<CaptureRulesContext> context)
{
    m_context = std::move(context);
    // A private window's context refuses what the store cannot answer by device.
    const auto fallback = m_context->isPrivate() ? CapturePermissionSetting::deny : CapturePermissionSetting::ask;
    const std::weak_ptr<CaptureSiteRules> weak = weak_from_this();
    // The context keeps this function and may call it after the store is gone; single-device
    // questions are then denied. A question for both devices at once is not one kind, so it gets
    // the fallback: Ask normally, deny in a private context.
    m_context->setPermissionResolver(
        [weak, fallback](std::uint32_t kinds, const std::string& requesting, const std::string& embedding) {
        if (kinds != cameraKind && kinds != microphoneKind)
            return fallback;
        const auto store = weak.lock();
        return store ? store->resolve(kinds, requesting, embedding) : CapturePermissionSetting::deny;
    });
}

CapturePermissionSetting CaptureSiteRules::resolve(std::uint32_t kinds, const std::string& requestingOrigin,
    const std::string& embeddingOrigin) const
{
    // This test comes before the origin comparison, so a combined question gets the fallback even
    // from a foreign frame. A private context denies only here: a single device without a rule
    // still answers Ask below.
    if (kinds != cameraKind && kinds != microphoneKind)
        return m_context && m_context->isPrivate() ? CapturePermissionSetting::deny : CapturePermissionSetting::ask;
    // A frame embedded from another site never gets the devices.
    if (requestingOrigin != embeddingOrigin)
        return CapturePermissionSetting::deny;
    // The origin is matched as an exact string. No entry means Ask, which is why store() can drop
    // entries that are Ask throughout.
    const auto found = m_effective.find(requestingOrigin);
    if (found == m_effective.end())
        return CapturePermissionSetting::ask;
    switch (found->second[kinds == cameraKind ? CaptureInput::camera : CaptureInput::microphone]) {
    case CaptureRule::ask:
        return CapturePermissionSetting::ask;
    case CaptureRule::allow:
        return CapturePermissionSetting::allow;
    case CaptureRule::block:
        return CapturePermissionSetting::deny;
    }
    return CapturePermissionSetting::ask;
}

SiteDeviceRules CaptureSiteRules::rules(const std::string& origin) const
{
    const auto found = m_effective.find(origin);
    return found == m_effective.end() ? SiteDeviceRules {} : found->second;
}

namespace {

std::vector<CaptureInput> devicesIn(std::uint32_t kinds)
{
    // Bits that match no known device are dropped, and the result follows the order of
    // allCaptureInputs.
    std::vector<CaptureInput> devices;
    for (const CaptureInput input : allCaptureInputs)
        if (kinds & kindOf(input))
            devices.push_back(input);
    return devices;
}

// Keeps the map free of entries that say nothing: setting a blocked camera back to Ask, with the
// microphone on Ask too, removes the origin. The setters compare whole maps, so a leftover entry
// would count as a change.
void store(CaptureRuleMap& map, const std::string& origin, const SiteDeviceRules& rules)
{
    if (rules.isAsk())
        map.erase(origin);
    else
        map[origin] = rules;
}

SiteDeviceRules entry(const CaptureRuleMap& map, const std::string& origin)
{
    const auto found = map.find(origin);
    return found == map.end() ? SiteDeviceRules {} : found->second;
}

} // namespace

// Queues one edit and returns the task that reports its outcome. The rule in m_effective changes
// here only for Ask and Block; Allow gets there in finish.
std::shared_ptr<CaptureSaveTask> CaptureSiteRules::change(const Edit& edit)
{
    PLENIX_ASSERT_MAIN_THREAD();
    Save save {edit.origin, edit.kinds, edit.rule, devicesIn(edit.kinds), ++m_revision};
    // Claims the named devices for this revision. If revision 1 allows both devices and revision 2
    // blocks the microphone before 1 is saved, the camera stays at 1 and the microphone moves to
    // 2.
    for (const CaptureInput input : save.devices)
        m_latest[edit.origin][input] = save.revision;
    // Restrictions hold at once; a grant waits for its save.
    if (edit.rule != CaptureRule::allow) {
        auto effective = m_effective;
        auto rules = entry(effective, edit.origin);
        for (const CaptureInput input : save.devices)
            rules[input] = edit.rule;
        store(effective, edit.origin, rules);
        setEffective(std::move(effective));
        // Ask counts as a restriction too, so the same kinds are passed as changed and as revoked.
        // The runtime is told even if the effective map was already equal.
        tellRuntime(edit.origin, edit.kinds, edit.kinds);
    }
    setSaving(true);
    auto task = std::make_shared<CaptureSaveTask>();
    // Each edit waits only for the one before it, which is enough to keep the whole chain in
    // order.
    const auto previous = std::exchange(m_tail, task);
    const std::weak_ptr<CaptureSiteRules> weak = weak_from_this();
    // The previous save's result is ignored, so a failed save does not hold back the edits behind
    // it.
    auto start = [weak, save, task](bool) {
        if (const auto store = weak.lock())
            store->run(save, task);
        else
            task->finish(false);
    };
    // Saves never overlap and reach the file in the order of the edits.
    if (previous && !previous->isDone())
        previous->whenDone(std::move(start));
    else
        m_replyOn.post([start = std::move(start)]() mutable { start(true); });
    return task;
}

// Merges the edit into m_saved when its turn comes, not when it was made, so it includes what
// earlier saves in the chain stored.
void CaptureSiteRules::run(const Save& save, const std::shared_ptr<CaptureSaveTask>& task)
{
    // Devices the edit does not name keep their last stored rule.
    auto rules = entry(m_saved, save.origin);
    for (const CaptureInput input : save.devices)
        rules[input] = save.rule;
    // Without a file the edit counts as saved as soon as it is in m_saved, so grants still take
    // effect for this run.
    if (!m_file) {
        auto saved = m_saved;
        store(saved, save.origin, rules);
        setSaved(std::move(saved));
        finish(save, true, task);
        return;
    }
    const std::weak_ptr<CaptureSiteRules> weak = weak_from_this();
    m_file->write(rules, save.origin, [weak, save, rules, task](CaptureRuleWrite written) {
        const auto store = weak.lock();
        if (!store) {
            task->finish(false);
            return;
        }
        // A removed file holds nothing of the old grant: what later saves build on is the
        // intended content, so the withdrawn Allow never comes back through them.
        if (written != CaptureRuleWrite::failed) {
            // After a failed write m_saved stays as it was, so the next save starts from the last
            // stored rules.
            auto saved = store->m_saved;
            capture::store(saved, save.origin, rules);
            store->setSaved(std::move(saved));
        }
        // Only a completed write counts as saved. A removed file updates m_saved above but is
        // still recorded as a failure, which failedEdits can offer again.
        store->finish(save, written == CaptureRuleWrite::written, task);
    });
}

void CaptureSiteRules::finish(const Save& save, bool saved, const std::shared_ptr<CaptureSaveTask>& task)
{
    // Devices for which this save is still the newest edit. In the example in change, revision 1
    // finds only the camera here, so the microphone is neither granted nor marked as failed by it.
    std::vector<CaptureInput> current;
    if (const auto found = m_latest.find(save.origin); found != m_latest.end())
        for (const CaptureInput input : save.devices)
            if (const auto at = found->second.find(input); at != found->second.end() && at->second == save.revision)
                current.push_back(input);
    auto failures = m_failures;
    if (!current.empty()) {
        // A grant reaches m_effective only here and only for the current devices. A restriction
        // was applied in change and is not rolled back if its save failed.
        if (saved && save.rule == CaptureRule::allow) {
            auto effective = m_effective;
            auto rules = entry(effective, save.origin);
            std::uint32_t granted = 0;
            for (const CaptureInput input : current) {
                rules[input] = CaptureRule::allow;
                granted |= kindOf(input);
            }
            store(effective, save.origin, rules);
            setEffective(std::move(effective));
            tellRuntime(save.origin, granted, 0);
        }
        // Settles each current device: success clears an earlier failure, failure records the rule
        // to retry, and the pending revision is dropped either way.
        for (const CaptureInput input : current) {
            if (saved)
                failures[save.origin].erase(input);
            else
                failures[save.origin][input] = save.rule;
            m_latest[save.origin].erase(input);
        }
        // Indexing above may have created an empty entry; removing it keeps the comparison in
        // setFailures meaningful.
        if (failures[save.origin].empty())
            failures.erase(save.origin);
        if (m_latest[save.origin].empty())
            m_latest.erase(save.origin);
    }
    setFailures(std::move(failures));
    // Only the newest edit ends the saving state. With revisions 4 and 5 queued, finishing 4
    // leaves m_saving true because m_revision is already 5.
    if (m_revision == save.revision) {
        setSaving(false);
        m_tail.reset();
    }
    // Comes last because the waiters may start the next save from inside this call, and they
    // should find the state settled. A save overtaken on even one device reports false: one
    // current device out of two is not enough.
    task->finish(saved && current.size() == save.devices.size());
}

std::vector<CaptureSiteRules::Edit> CaptureSiteRules::failedEdits(const std::string& origin) const
{
    std::vector<Edit> edits;
    const auto found = m_failures.find(origin);
    if (found == m_failures.end())
        return edits;
    // Groups devices by the rule that failed: Block failing on both gives one edit with both
    // kinds, while Allow for one and Block for the other gives two edits.
    for (const CaptureRule rule : allCaptureRules) {
        std::uint32_t kinds = 0;
        for (const auto& [input, failed] : found->second)
            if (failed == rule)
                kinds |= kindOf(input);
        if (kinds != 0)
            edits.push_back({origin, kinds, rule});
    }
    return edits;
}

void CaptureSiteRules::tellRuntime(const std::string& origin, std::uint32_t changed, std::uint32_t revoked)
{
    if (m_context)
        m_context->captureRulesChanged(origin, changed, revoked);
}

void CaptureSiteRules::setEffective(CaptureRuleMap effective)
{
    if (effective == m_effective)
        return;
    // Assigned before the signal, so slots that read the store see the new map. The other setters
    // keep the same order.
    m_effective = std::move(effective);
    emit effectiveChanged();
}

void CaptureSiteRules::setSaved(CaptureRuleMap saved)
{
    if (saved == m_saved)
        return;
    m_saved = std::move(saved);
    emit savedChanged();
}

void CaptureSiteRules::setFailures(CaptureFailures failures)
{
    if (failures == m_failures)
        return;
    m_failures = std::move(failures);
    emit failuresChanged();
}

void CaptureSiteRules::setSaving(bool saving)
{
    if (saving == m_saving)
        return;
    m_saving = saving;
    emit savingChanged(saving);
}

} // namespace plenix::capture
