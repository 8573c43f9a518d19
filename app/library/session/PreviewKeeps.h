#pragma once

// Keeping a previewed page as a frame: a link's quick look kept beside the frame it came from,
// and a link dropped on the board kept where it landed. Either way the new web frame is placed
// beside its source, connected to it, persisted (a regular window) and handed the live page by
// the caller's `transfer`; whenever the keep does not complete, the placed frame is undone.
// Main thread only.

#include "app/library/records/Expected.h"
#include "app/library/records/LibraryFailure.h"
#include "app/library/session/PlenixLibrarySession.h"
#include "platform/Executor.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace plenix::library {

struct PreviewKeepHost {
    platform::Executor* main = nullptr; // the session's main queue; outlives the keeps
    std::function<void()> reopen;       // opens the library again when it is not ready
};

class PreviewKeeps final : public std::enable_shared_from_this<PreviewKeeps> {
public:
    static constexpr std::string_view unavailableText = describe(LibraryRefusal::sourcePlenixUnavailable);
    static constexpr std::string_view sourceChangedText = describe(LibraryRefusal::previewSourceChanged);
    static constexpr std::string_view changedBeforeSaveText = describe(LibraryRefusal::previewSourceChangedBeforeSave);
    static constexpr std::string_view unsavedTabText = "The new tab could not be saved.";
    static constexpr std::string_view unsavedFrameText = "The frame could not be saved.";
    static constexpr std::string_view noLibraryText = describe(LibraryRefusal::sourceLibraryUnavailable);
    static constexpr std::string_view unplacedText = describe(LibraryRefusal::webpageUnplaced);
    static constexpr std::string_view unconnectedText = describe(LibraryRefusal::webpageUnconnected);
    static constexpr std::string_view notKeptText = describe(LibraryRefusal::previewNotKept);

    // Hands the live page to the new frame; false when it could not.
    using Transfer = std::function<bool(const FrameTarget&)>;
    using Kept = std::function<void(Expected<Identity<FrameTag>, LibraryFailure>)>;
    // How a dropped keep ended: kept, failed with a sentence, or cancelled (no sentence).
    struct DropEnding {
        std::optional<LibraryFailure> failure;
        bool cancelled = false;
        bool kept() const { return !failure && !cancelled; }
    };

    static std::shared_ptr<PreviewKeeps> make(const std::shared_ptr<PlenixLibrarySession>& session,
        PreviewKeepHost host);

    // A link preview kept beside `from`. `completion` runs exactly once: at once on a refusal,
    // in a private window once transferred, in a regular one after the save answered.
    void keepPreview(const FrameTarget& from, const std::string& address, Transfer transfer, Kept completion);

    // A dropped link kept at its reserved placement: persisted first, then placed, connected and
    // transferred. `valid` says whether the pickup is still current; `done` runs exactly once.
    // Answers the cancel of the keep, which then ends as cancelled at its next step.
    std::function<void()> keepDroppedPreview(const PlenixLibrarySession::LinkDropPlacement& placement,
        const std::string& address, const std::string& title, std::function<bool()> valid, Transfer transfer,
        std::function<void(DropEnding)> done);

private:
    struct Drop;

    PreviewKeeps(const std::shared_ptr<PlenixLibrarySession>& session, PreviewKeepHost host);
    void previewSaved(const FrameTarget& from, const PlenixLibrarySession::RelatedFrame& related,
        const Identity<PlenixTag>& shown, const Transfer& transfer, const Kept& completion, bool written);
    std::optional<DropEnding> validate(const Drop& drop) const;
    void commitDrop(const std::shared_ptr<Drop>& drop);
    void placeDrop(const std::shared_ptr<Drop>& drop);
    void failDrop(const std::shared_ptr<Drop>& drop, DropEnding ending);
    void endDrop(const std::shared_ptr<Drop>& drop, DropEnding ending);

    std::weak_ptr<PlenixLibrarySession> m_session;
    PreviewKeepHost m_host;
};

} // namespace plenix::library
