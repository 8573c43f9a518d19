#pragma once

// Creating plenixes: the temporary plenix of the creation sheet, which lives only in this
// window until it is promoted, and the one-step creation of opening. It reaches its session
// only through PlenixCreationHost. Main thread only.

#include "app/library/creation/PlenixCreation.h"
#include "app/library/records/Identity.h"
#include "app/library/records/LibraryRefusal.h"
#include "app/library/records/PlenixRecord.h"
#include "app/library/session/PlenixHandles.h"
#include "app/library/session/SaveQueueStore.h"
#include "app/library/session/SceneOpening.h"
#include "app/library/session/SessionCatalogue.h"
#include "app/library/session/SessionCollaborators.h"
#include "app/plenixes/themes/ThemePreference.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace plenix::library {

// What the creation asks of its session.
class PlenixCreationHost {
public:
    virtual ~PlenixCreationHost() = default;
    // Held while a step runs; once expired, no step runs and nobody is answered.
    virtual std::weak_ptr<void> lifetime() = 0;
    // Whether the user may edit now (observed).
    virtual bool canEdit() const = 0;
    // Whether a temporary plenix may be promoted now (observed).
    virtual bool canPromote() const = 0;
    virtual const std::optional<std::string>& persistenceError() const = 0;
    virtual LibrarySessionBridge& bridge() = 0;
    virtual PlenixHandles& handles() = 0;
    virtual SessionCatalogue& listing() = 0;
    virtual void removeFromCatalog(const Identity<PlenixTag>& plenix) = 0;
    // Ends a bookmark's opening and queues the changed geometry before the board changes.
    virtual void settle() = 0;
    virtual std::size_t residentCount() const = 0;
    virtual bool evictCleanScene() = 0;
    virtual void makeResident(const Identity<PlenixTag>& plenix) = 0;
    virtual void leaveResident(const Identity<PlenixTag>& plenix) = 0;
    virtual std::optional<themes::StoredThemePreference> storedTheme(const Identity<PlenixTag>& plenix) const = 0;
    virtual void keepTheme(const Identity<PlenixTag>& plenix, themes::StoredThemePreference theme) = 0;
    virtual void forgetTheme(const Identity<PlenixTag>& plenix) = 0;

    // What the window shows.
    virtual const std::optional<Identity<PlenixTag>>& selected() const = 0;
    virtual void showSelected(const Identity<PlenixTag>& plenix) = 0;
    virtual void showTheme(const themes::StoredThemePreference& theme) = 0;
    virtual const std::optional<TemporaryPlenix>& temporary() const = 0;
    virtual void showTemporary(std::optional<TemporaryPlenix> temporary) = 0;
    virtual bool creating() const = 0;
    virtual void showCreating(bool creating) = 0;
    // Clears the media frame in use and the refused link, which belong to the plenix left.
    virtual void clearFocus() = 0;
    virtual void showFrameCount(std::int64_t count) = 0;
    virtual void showError(std::optional<std::string> message) = 0;
    // Tells the window the board shows another scene, or has dropped one.
    virtual void switched(std::uint64_t handle) = 0;
    virtual void evicted(std::uint64_t handle) = 0;

    // Saving and sharing a plenix record.
    virtual SaveQueueStore* saveStore() = 0;
    virtual void raiseAcknowledgedRevision(std::int64_t revision) = 0;
    virtual void claimIfUnowned(const Identity<PlenixTag>& plenix) = 0;
    // Hands the record to the other windows and the command bar.
    virtual void share(const PlenixRecord& record) = 0;
    // Queues the record for saving (which shares it too) and indexes it for the command bar.
    virtual void queue(const PlenixRecord& record) = 0;
    virtual void select(const Identity<PlenixTag>& plenix, std::function<void(bool)> completion) = 0;
    virtual void save() = 0;
};

// The name of a plenix made without one.
inline constexpr std::string_view untitledPlenixName = "Untitled Plenix";

// A new open plenix at the origin, without an emoji.
PlenixRecord freshPlenix(std::string name);

class PlenixCreationSession {
public:
    using Outcome = Expected<void, LibraryFailure>;

    PlenixCreationSession(PlenixCreationHost& host, EmojiCatalogLookup emojiCatalogue)
        : m_host(host)
        , m_emojiCatalogue(std::move(emojiCatalogue))
    {
    }

    // Builds, selects and shows an empty plenix of the draft that nothing saves yet.
    [[nodiscard]] Outcome begin(const PlenixCreation& creation);
    // Applies an edit of the draft live; true when applied or already equal.
    [[nodiscard]] bool update(const PlenixCreation& draft);
    // Commits the plenix and its theme in one batch; answers on the main thread.
    void promote(std::function<void(Outcome)> completion);
    // Throws the temporary plenix away and goes back to where creation began; true when no
    // temporary plenix is left.
    [[nodiscard]] bool cancel();
    // Creates, queues and selects a plenix in one step; a refusal ends it silently.
    void create(std::string name, std::function<void()> completion);

private:
    PlenixCreationHost& m_host;
    EmojiCatalogLookup m_emojiCatalogue;
};

} // namespace plenix::library
