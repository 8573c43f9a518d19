#pragma once

// A window's tab model: the draft and archive of every plenix it opened, kept in step with the
// library session's frame records, and archiving of tabs with undo through the window's undo
// manager. Saved frames are archived and put back by the library session (SavedTabActions);
// test entries move directly. Main thread only.

#include "app/frames/tabs/FrameNavigationDraft.h"
#include "app/library/observation/Observation.h"
#include "app/library/session/FrameNavigationFixtureSets.h"
#include "app/library/session/SessionCollaborators.h"
#include "platform/UndoManager.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace plenix::frames {

using library::FrameNavigationFixtureSet;
using library::FrameRecord;
using library::FrameTag;
using library::Identity;
using library::PlenixTag;

class FrameNavigationSession final : public library::FrameTabModel {
public:
    using ID = FrameNavigationFixture::ID;
    using Drafts = std::map<Identity<PlenixTag>, std::shared_ptr<FrameNavigationDraft>>;
    using Archives = std::map<Identity<PlenixTag>, FrameNavigationArchive>;

    FrameNavigationSession();
    ~FrameNavigationSession() override;
    FrameNavigationSession(const FrameNavigationSession&) = delete;
    FrameNavigationSession& operator=(const FrameNavigationSession&) = delete;

    // The tabs to show: the draft's, else the test set's for a fixture plenix, else none.
    std::vector<FrameNavigationFixture> entries(const Identity<PlenixTag>& plenix,
        FrameNavigationFixtureSet fixtures) const override;
    const Drafts& drafts() const { return m_drafts.get(); }
    const Archives& archives() const { return m_archives.get(); }
    const std::set<Identity<PlenixTag>>& fixturePlenixes() const { return m_fixturePlenixes.get(); }
    // The tab rail makes a draft for a plenix it shows first.
    void storeDraft(const Identity<PlenixTag>& plenix, std::shared_ptr<FrameNavigationDraft> draft);

    void setActions(std::weak_ptr<library::SavedTabActions> actions) { m_library = std::move(actions); }

    // FrameTabModel.
    void setLibrary(std::weak_ptr<library::PlenixLibrarySession> library) override;
    void append(const FrameRecord& record, bool select, FrameNavigationFixtureSet fixtures) override;
    void install(const std::vector<FrameRecord>& records, const Identity<PlenixTag>& plenix,
        FrameNavigationFixtureSet fixtures) override;
    std::size_t entryCount(const Identity<PlenixTag>& plenix, FrameNavigationFixtureSet fixtures) override;
    void update(const FrameRecord& record) override;
    void remove(const Identity<FrameTag>& frame, const Identity<PlenixTag>& plenix) override;
    void selectTab(const Identity<FrameTag>& frame, const Identity<PlenixTag>& plenix) override;
    std::optional<Identity<FrameTag>> selectedFrame(const Identity<PlenixTag>& plenix) override;
    bool reopen(const Identity<FrameTag>& frame, const Identity<PlenixTag>& plenix, bool switchingPlenix,
        bool reducedMotion, bool revealOnPlenix) override;

    // Forgets every plenix not in the set, with its undo steps.
    void retain(const std::set<Identity<PlenixTag>>& plenixes);
    // Withdraws every undo step the session registered.
    void stop();
    // Only the first call has an effect.
    void seedFixturePlenixes(std::set<Identity<PlenixTag>> plenixes);
    void revealSelection(const Identity<PlenixTag>& plenix, bool reducedMotion);

    bool canReopen(const Identity<PlenixTag>& plenix) const;
    // Reopens the most recently archived tab.
    std::optional<FrameNavigationFixture> reopen(const Identity<PlenixTag>& plenix, bool revealOnPlenix);
    bool reopen(const ID& id, const Identity<PlenixTag>& plenix, bool switchingPlenix, bool reducedMotion,
        bool revealOnPlenix);
    // For a saved tab the archive completes when the library session reports it; until then
    // the tab stays listed, and for good when the library refuses.
    void archive(const ID& id, const Identity<PlenixTag>& plenix, const std::vector<FrameNavigationFixture>& fixtures,
        std::weak_ptr<platform::UndoManager> undoManager, bool revealNeighbor);

private:
    struct UndoTarget;

    FrameNavigationDraft& draft(const Identity<PlenixTag>& plenix, FrameNavigationFixtureSet fixtures);
    FrameNavigationDraft& draft(const Identity<PlenixTag>& plenix, std::vector<FrameNavigationFixture> entries);
    FrameNavigationDraft* existingDraft(const Identity<PlenixTag>& plenix) const;
    const FrameNavigationDraft::Archived* archived(const Identity<PlenixTag>& plenix, const ID& id) const;
    std::optional<FrameNavigationDraft::Archived> takeArchived(const Identity<PlenixTag>& plenix, const ID& id);
    void finishArchive(const ID& id, const Identity<PlenixTag>& plenix,
        std::weak_ptr<platform::UndoManager> undoManager, bool revealNeighbor);
    // The undo of an archive.
    void restore(const ID& id, const Identity<PlenixTag>& plenix, std::weak_ptr<platform::UndoManager> undoManager);
    std::shared_ptr<UndoTarget> undoTarget(const ID& id, const Identity<PlenixTag>& plenix,
        std::weak_ptr<platform::UndoManager> manager);
    void withdraw(const UndoTarget& target);

    library::Observable<Drafts> m_drafts;
    std::weak_ptr<library::SavedTabActions> m_library;
    std::shared_ptr<library::SavedTabActions> m_sessionActions;
    library::Observable<std::set<Identity<PlenixTag>>> m_fixturePlenixes;
    bool m_didSeedFixtures = false;
    library::Observable<Archives> m_archives;
    std::map<Identity<PlenixTag>, std::unordered_map<ID, std::shared_ptr<UndoTarget>>> m_undoTargets;
    // Undo handlers and library completions reach the session only while it lives.
    std::shared_ptr<FrameNavigationSession*> m_alive;
};

// The name of every undo and redo step of archiving a tab.
inline constexpr const char* archiveTabActionName = "Archive Tab";

} // namespace plenix::frames
