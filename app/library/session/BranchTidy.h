#pragma once

// Tidying a branch: the session's side of the board's tidy layout. A plan is asked of the
// bridge, its answer is checked against the session as it is when it arrives, the moves are
// applied and saved, and each application registers a "Tidy Branch" step on the window's undo
// manager whose handler applies the inverse moves (and so registers the redo). Main thread only.

#include "app/library/records/Identity.h"
#include "app/library/records/Uuid.h"
#include "app/library/session/SessionCollaborators.h"
#include "platform/UndoManager.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plenix::library {

class PlenixLibrarySession;

// One frame of a tidy, by record id.
struct BranchMove {
    Identity<FrameTag> id;
    double fromX = 0, fromY = 0, toX = 0, toY = 0;
    friend bool operator==(const BranchMove&, const BranchMove&) = default;
};

namespace branchText {
inline constexpr std::string_view alreadyTidy = "Branch already tidy";
inline constexpr std::string_view unverified = "Couldn\u2019t verify enough space";
inline constexpr std::string_view anotherTab = "Another tab";
inline constexpr std::string_view anotherFrame = "Another frame";
inline constexpr std::string_view blocks = " blocks this branch";
inline constexpr std::string_view actionName = "Tidy Branch";
inline constexpr std::string_view offerKey = "plenix.tidyBranch";
} // namespace branchText

class BranchTidy {
public:
    static constexpr std::int64_t maximumQueuedMoves = 65536;
    static constexpr std::size_t refusedPendingKeys = 3841;
    static constexpr std::size_t maximumUndoTargets = 64;
    static constexpr std::int64_t maximumHeldMoves = 32768;
    static constexpr std::size_t blockerNameLimit = 48; // characters; longer names keep 47 and "…"

    // Makes the offer of a user tidy's notice: it groups `registration`, tags the group with its
    // id and shows the tidied notice. None: a user tidy registers as an automatic one does.
    using OfferMaker = std::function<std::shared_ptr<BranchUndoOffer>(const std::shared_ptr<platform::UndoManager>&,
        const std::shared_ptr<BranchTidyFeedback>&, std::function<void()> registration)>;

    explicit BranchTidy(PlenixLibrarySession& session)
        : m_session(session)
    {
    }

    // The board's gap between tidied frames; the window sets it once.
    double gap = 0;
    OfferMaker makeOffer;
    // The window's undo manager, which automatic tidies register with; none plans none.
    std::weak_ptr<platform::UndoManager> windowUndo;

    [[nodiscard]] bool hasBranch(const Identity<FrameTag>& frame) const;
    void tidyBranch(const Identity<FrameTag>& root, const std::shared_ptr<platform::UndoManager>& undo,
        const std::shared_ptr<BranchTidyFeedback>& feedback);
    // Whether the bridge took the request; when it did not, a caller with `reveal` reveals itself.
    bool arrange(const Identity<FrameTag>& root, const Identity<PlenixTag>& plenix,
        const std::shared_ptr<platform::UndoManager>& undo, const std::shared_ptr<BranchTidyFeedback>& feedback,
        const std::optional<FrameTarget>& automaticTarget, std::function<void()> reveal);
    void presentBlocker(const FrameTarget& target, const Identity<PlenixTag>& plenix, BranchTidyFeedback& feedback);
    bool applyBranch(const std::vector<BranchMove>& moves, const Identity<PlenixTag>& plenix,
        const std::shared_ptr<platform::UndoManager>& undo, const std::shared_ptr<BranchTidyFeedback>& feedback);
    void undoBranch(const Uuid& offer, const std::shared_ptr<platform::UndoManager>& undo);
    void retireBranchUndo(const std::optional<Identity<PlenixTag>>& plenix);
    // The undo steps of the tidies held, oldest first; the oldest go beyond the limits.
    const std::vector<std::shared_ptr<BranchUndoTarget>>& undoTargets() const { return m_undoTargets; }
    // An automatic tidy of the root's branch for a frame opened below it, then `then`; `then`
    // runs at once when there is no undo manager or the board plans nothing now, and after any
    // answer, acted on or not, while the session lives.
    void arrangeThen(const Identity<FrameTag>& root, const Identity<PlenixTag>& plenix, const FrameTarget& opened,
        std::function<void()> then);

    // A name shown in the blocker notice: at most 48 user-perceived characters.
    static std::string shortenedName(const std::string& name);

private:
    // The changed geometry of the moved frames the scene has not handed over yet; none when
    // a frame is gone.
    std::optional<std::vector<std::pair<FrameTarget, FrameRecord>>>
    unsavedGeometry(const std::vector<BranchFrameMove>& frameMoves, std::uint64_t handle) const;
    void offerUndo(const std::vector<BranchMove>& moves, const Identity<PlenixTag>& plenix,
        const std::shared_ptr<platform::UndoManager>& undo, const std::shared_ptr<BranchTidyFeedback>& feedback);
    struct Visit {
        Identity<PlenixTag> plenix;
        Identity<FrameTag> root;
        FrameTarget rootTarget;
        std::optional<FrameTarget> automaticTarget;
        std::uint64_t handle = 0;
        std::shared_ptr<BranchTidyFeedback> feedback;
        std::function<void()> reveal;
    };
    static void visit(const std::weak_ptr<PlenixLibrarySession>& session,
        const std::weak_ptr<platform::UndoManager>& undo, const Visit& visit, std::uint32_t status,
        std::span<const BranchFrameMove> moves, std::uint64_t blocker);
    // Whether the visit may act on its answer; its reveal runs either way.
    bool visitHolds(const Visit& visit, std::uint32_t status) const;
    void act(PlenixLibrarySession& session, const Visit& visit, const std::shared_ptr<platform::UndoManager>& undo,
        std::uint32_t status, std::span<const BranchFrameMove> moves, std::uint64_t blocker);
    void makeUndoRoom(std::size_t adding);
    void registerUndo(const std::shared_ptr<BranchUndoTarget>& target, const std::vector<BranchMove>& moves,
        const Identity<PlenixTag>& plenix, const std::shared_ptr<platform::UndoManager>& undo);
    // Whether every frame of the moves and their plenix are still open in the session.
    bool holdsFrames(const std::vector<BranchMove>& moves, const Identity<PlenixTag>& plenix) const;
    void registerAgain(const std::shared_ptr<BranchUndoTarget>& target, const std::vector<BranchMove>& moves,
        const Identity<PlenixTag>& plenix, const std::shared_ptr<platform::UndoManager>& undo);

    friend struct BranchTidyTestAccess;
    PlenixLibrarySession& m_session;
    std::vector<std::shared_ptr<BranchUndoTarget>> m_undoTargets;
};

} // namespace plenix::library
