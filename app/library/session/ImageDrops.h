#pragma once

// Images dropped on the board out of a web page: the window has chosen and reserved a landing
// slot beside the page's frame; the session decides at once whether the drop may land, then reads
// the image, checks and decodes it, stores it (the library's remote cache, or a private window's
// memory), saves the frame, places and connects it beside its source, and waits briefly for the
// renderer to show it. One drop at a time per session. Main thread only, apart from the read,
// decode and preview work on the drop queue.

#include "app/library/media/DecodedImage.h"
#include "app/library/records/Expected.h"
#include "app/library/records/LibraryFailure.h"
#include "app/library/session/PlenixLibrarySession.h"
#include "app/library/session/SessionCollaborators.h"
#include "platform/Executor.h"
#include "platform/SerialQueue.h"
#include "platform/Timers.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace plenix::library {

class SessionMedia;
class VisibleContent;

struct ImageDropHost {
    platform::Executor* main = nullptr;       // the session's main queue; outlives the drops
    platform::TimerService* timers = nullptr; // the landing floor and the presentation polls
    std::weak_ptr<SessionMedia> media;        // holds a private window's pictures
    std::weak_ptr<VisibleContent> previews;   // learns of a landed picture the renderer shows
};

class ImageDrops final : public std::enable_shared_from_this<ImageDrops> {
public:
    static constexpr std::string_view anotherImageText =
        "Another image is being prepared. Try the drop again in a moment.";
    static constexpr std::string_view storageText = describe(LibraryRefusal::imageStorage);
    static constexpr std::string_view unsavedText = "Could not save the image frame.";
    static constexpr std::string_view unplacedText = "Could not place the image on the plenix.";
    static constexpr std::string_view unconnectedText = "Could not connect the image to its source.";
    static constexpr std::string_view defaultName = "Image";
    static constexpr std::int64_t maximumBytes = 134'217'728;
    static constexpr int decodedDimension = 2048;
    static constexpr double landingInset = 88;
    static constexpr std::size_t ownerLimit = 3;
    static constexpr std::int64_t cleanedAssets = 16;
    static constexpr auto landingFloor = std::chrono::milliseconds(300);
    static constexpr auto presentationLimit = std::chrono::seconds(3);
    static constexpr auto presentationPoll = std::chrono::milliseconds(16);

    // `read` may run off the main thread and runs at most once; `land` runs at most once, on the
    // main thread, once the picture decoded; `complete` exactly once when an accepted drop ends.
    using Read = std::function<Expected<QByteArray, LibraryFailure>()>;
    using Land = std::function<void(const native::BrowserSavedFrame&, const DecodedImage&)>;

    static std::shared_ptr<ImageDrops> make(const std::shared_ptr<PlenixLibrarySession>& session, ImageDropHost host);
    ~ImageDrops();

    // True when accepted and under way; false when refused (with the reason in the session's
    // operation error where there is one), and then `complete` is never called.
    bool startImageDrop(const std::string& id, const FrameTarget& from, const native::BrowserSavedFrame& geometry,
        const std::string& address, Read read, Land land, std::function<void()> complete);
    // Stops the running drop when it has this id; it then ends silently.
    void cancelImageDrop(const std::string& id);

    // A private window's dropped pictures count against one budget.
    std::int64_t privateImageBytes() const { return m_privateBytes; }
    // The window closed: its pictures go.
    void releasePrivateImages();

    // The last path component of a web address, or "Image" when it has none.
    static std::string nameFor(const std::string& address);

private:
    struct Drop;
    // Why a drop ended early: no message for a cancellation or a changed source.
    struct Failure {
        std::optional<LibraryFailure> message;
    };

    ImageDrops(const std::shared_ptr<PlenixLibrarySession>& session, ImageDropHost host);
    bool cancelled(const Drop& drop) const;
    std::optional<Failure> validate(const Drop& drop) const;
    void decode(const std::shared_ptr<Drop>& drop, QByteArray bytes);
    void landed(const std::shared_ptr<Drop>& drop, DecodedImage image);
    void storeAsset(const std::shared_ptr<Drop>& drop);
    void afterFloor(const std::shared_ptr<Drop>& drop);
    void save(const std::shared_ptr<Drop>& drop);
    void commit(const std::shared_ptr<Drop>& drop);
    void place(const std::shared_ptr<Drop>& drop);
    void awaitPresentation(const std::shared_ptr<Drop>& drop);
    void fail(const std::shared_ptr<Drop>& drop, Failure failure);
    void end(const std::shared_ptr<Drop>& drop);

    std::weak_ptr<PlenixLibrarySession> m_session;
    ImageDropHost m_host;
    std::int64_t m_privateBytes = 0;
    std::shared_ptr<Drop> m_running;
    std::unique_ptr<platform::SerialQueue> m_work;
};

} // namespace plenix::library
