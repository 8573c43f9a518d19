#pragma once

// The window's feedback model: which short notice the feedback island shows now, how notices
// replace, hold, expire and are dismissed, and the bookmark addition in progress with the phase
// of its flight. One per browser window, regular or private; main thread only.

#include "app/bookmarks/BookmarkEntries.h"
#include "app/downloads/files/DownloadFileOperations.h"
#include "app/downloads/files/DownloadFileValues.h"
#include "app/library/observation/Observation.h"
#include "app/library/records/Identity.h"
#include "app/library/session/BranchTidy.h"
#include "app/library/session/FrameTabEntry.h"
#include "app/library/session/SessionCollaborators.h"
#include "platform/UndoManager.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plenix::downloads {
class DownloadFiles;
}

namespace plenix::bookmarks {

using downloads::DownloadFileReference;
using downloads::SavedDownloadFile;
using library::FrameIdentity;
using library::Uuid;

// One notice. The first identity of a kind names one presentation, so the same words shown
// twice are two notices.
struct Feedback {
    enum class Kind {
        bookmark,
        copiedURL,
        inputNotice,
        tabOpened,
        downloadSaved,
        archivedSource,
        branchTidied,
        branchBlocked
    };

    Kind kind = Kind::inputNotice;
    Uuid id;                            // none for tabOpened
    std::string message;                // bookmark and input texts, the blocking frame's name
    std::optional<FrameIdentity> frame; // the opened tab, the blocking frame
    std::optional<SavedDownloadFile> file;
    std::optional<library::TabSource> source;
    std::uint64_t epoch = 0; // the bridge's branch epoch of a blocker notice

    static Feedback bookmark(const Uuid& id, std::string message);
    static Feedback copiedURL(const Uuid& id);
    static Feedback inputNotice(const Uuid& id, std::string text);
    static Feedback tabOpened(const FrameIdentity& tab);
    static Feedback downloadSaved(const Uuid& id, SavedDownloadFile file);
    static Feedback archivedSource(const Uuid& id, library::TabSource source);
    static Feedback branchTidied(const Uuid& id);
    static Feedback branchBlocked(const Uuid& id, const FrameIdentity& frame, std::string name, std::uint64_t epoch);

    std::string text() const;

    friend bool operator==(const Feedback&, const Feedback&) = default;
};

// One showing of one notice, so that a timer can tell whether the notice is still the one.
struct Expiry {
    Feedback feedback;
    std::uint64_t count = 0;
    friend bool operator==(const Expiry&, const Expiry&) = default;
};

// What the model asks of the window's download files; the reply comes on the main thread.
class FeedbackDownloadFiles {
public:
    virtual ~FeedbackDownloadFiles() = default;
    virtual void actionReference(const SavedDownloadFile& file, bool requiresReadAccess,
        std::function<void(std::optional<DownloadFileReference>)> reply) = 0;
};

// The window's download files as the model asks them.
class SavedDownloadActions final : public FeedbackDownloadFiles {
public:
    explicit SavedDownloadActions(std::shared_ptr<downloads::DownloadFiles> files)
        : m_files(std::move(files))
    {
    }
    void actionReference(const SavedDownloadFile& file, bool requiresReadAccess,
        std::function<void(std::optional<DownloadFileReference>)> reply) override;

private:
    std::shared_ptr<downloads::DownloadFiles> m_files;
};

// How a saved file is opened or shown in the file manager; `open` false: refused.
struct FeedbackWorkspace {
    std::function<bool(const std::filesystem::path&)> open;
    std::function<void(const std::filesystem::path&)> reveal;
};

class BookmarkAdditionPresentation {
public:
    enum class Transfer { flight, direct, drag };
    enum class Phase { waiting, flying, landed };
    struct Source {
        library::Identity<library::PlenixTag> plenix;
        library::FrameNavigationFixture::ID tab;
        friend bool operator==(const Source&, const Source&) = default;
    };
    struct Request {
        Uuid id;
        BookmarkAddition result;
        Source source;
        Transfer transfer = Transfer::flight;
    };

    // Without download files every file action fails with its notice.
    explicit BookmarkAdditionPresentation(std::shared_ptr<FeedbackDownloadFiles> downloadFiles = nullptr,
        FeedbackWorkspace workspace = {});
    ~BookmarkAdditionPresentation();
    BookmarkAdditionPresentation(const BookmarkAdditionPresentation&) = delete;
    BookmarkAdditionPresentation& operator=(const BookmarkAdditionPresentation&) = delete;

    // Told at each change of anything the notice or the request is resolved from.
    [[nodiscard]] library::ObservationToken subscribe(std::function<void()> changed) const;

    std::optional<Feedback> feedback() const;
    std::optional<Expiry> expiry() const;
    bool heldTabRemoved() const { return m_heldTabRemoved; }

    void replace(Feedback feedback);
    void presentLinkNotice(const std::string& text, const Uuid& identity);
    void presentSavedDownload(const SavedDownloadFile& file, const Uuid& id);
    void presentOpenedTab(const FrameIdentity& tab, std::optional<std::int64_t> order);
    void holdOpenedTab(const FrameIdentity& tab);
    void releaseOpenedTab();
    void dismiss(const Feedback& feedback);
    void expire(const Expiry& expiry);
    void dismissTabFeedback();
    void dismissOpenedTab(const FrameIdentity& tab);
    // Reveals the file in the file manager, or opens it; a newer call drops an older one's answer.
    void performFileAction(const SavedDownloadFile& file, bool open);

    // The bookmark addition in progress.
    const std::optional<Request>& request() const { return m_request; }
    Phase phase() const { return m_phase; }
    void presentAddition(BookmarkAddition result, const Source& source, Transfer transfer);
    void launch(const Uuid& id);
    void land(const Uuid& id);
    void cancel(const std::optional<Uuid>& id);
    std::optional<Uuid> arrival(const BookmarkFixture::ID& bookmark) const;
    std::optional<Source> retainedSource() const;
    bool isFlying(const Source& source) const;
    bool isArriving(const BookmarkFixture::ID& bookmark) const;

private:
    struct BackgroundGroup {
        std::uint64_t count = 0;
        std::int64_t order = 0;
        std::optional<FrameIdentity> target;
        friend bool operator==(const BackgroundGroup&, const BackgroundGroup&) = default;
    };

    // Stores the value; observers hear of it only when it changed.
    template <class T>
    void write(T& field, T value);
    void changed();
    void fileActionFailed(const SavedDownloadFile& file, bool open);
    const BookmarkFixture* addedBookmark() const;

    std::optional<Request> m_request;
    Phase m_phase = Phase::landed;
    std::optional<BackgroundGroup> m_group;
    std::optional<FrameIdentity> m_heldTab;
    bool m_heldTabRemoved = false;
    std::optional<Feedback> m_linkNotice;
    std::optional<Feedback> m_latestFeedback;
    std::shared_ptr<FeedbackDownloadFiles> m_downloadFiles;
    FeedbackWorkspace m_workspace;
    // The file action in flight: its number, and whether the model still lives.
    std::uint64_t m_finderRequest = 0;
    std::shared_ptr<BookmarkAdditionPresentation*> m_alive;
    library::Observable<std::uint64_t> m_revision;
};

// Places the island's notice at the top trailing corner, below the plenix switcher's island when
// the two would come within 8 points.
struct WindowFeedbackLayout {
    struct Island {
        double width = 0;
        double height = 0;
        double top = 0;
    };
    std::optional<Island> island;
    double trailingInset = 0;

    static constexpr double widthLimit = 320;

    // The width the notice is offered inside bounds of the given width.
    double offeredWidth(double boundsWidth) const;
    // The notice's top-leading corner for its measured size.
    std::pair<double, double> origin(double boundsX, double boundsY, double boundsWidth, double noticeWidth) const;
};

// Ties one user tidy to the island: its undo steps form one group tagged with the offer's
// identity, the "Branch tidied" notice carries it, and the offer retires (taking the notice
// away) as soon as that group can no longer be the next undo.
class BranchUndoOffer final : public library::BranchUndoOffer {
public:
    // Runs `registration` once, inside the tagged group, then shows the notice.
    BranchUndoOffer(const std::shared_ptr<platform::UndoManager>& manager,
        const std::weak_ptr<BookmarkAdditionPresentation>& feedback, const std::function<void()>& registration);
    ~BranchUndoOffer() override;
    BranchUndoOffer(const BranchUndoOffer&) = delete;
    BranchUndoOffer& operator=(const BranchUndoOffer&) = delete;

    Uuid id() const override { return m_id; }
    bool matches(const Uuid& identity, const platform::UndoManager& manager) const;
    bool matches(const platform::UndoManager& manager) const override { return matches(m_id, manager); }

private:
    void retire();

    const Uuid m_id;
    std::weak_ptr<platform::UndoManager> m_manager;
    std::weak_ptr<BookmarkAdditionPresentation> m_feedback;
    std::uint64_t m_observer = 0;
};

} // namespace plenix::bookmarks
