#pragma once

// The session's side of tab thumbnails: storing a captured picture once its frame's record
// is in the database, reading one back for the window's covers, and the reader that walks
// the frames with stored thumbnails and publishes them, at the size the plenix view wants,
// for the frames of the selected plenix whose pages are not live. One reader at a time,
// never in a private window; it works only while there is demand and no memory pressure.
// Main thread only; store reads run on the store's actor and decodes on a low-priority pool.

#include "app/library/records/FrameRecord.h"
#include "app/library/records/Identity.h"
#include "app/library/session/LibraryStoreActor.h"
#include "app/library/session/SessionCollaborators.h"
#include "app/library/store/LibraryStore.h"
#include "platform/Executor.h"
#include "platform/Timers.h"

#include <QImage>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace plenix::library {

// What the thumbnails read of their session and its window.
class TabThumbnailHost {
public:
    virtual ~TabThumbnailHost() = default;
    virtual std::optional<Identity<PlenixTag>> selectedPlenix() const = 0;
    virtual bool retired() const = 0;
    virtual bool isPrivate() const = 0;
    virtual bool underPressure() const = 0;
    virtual std::shared_ptr<LibraryStoreActor> store() const = 0;
    virtual std::optional<FrameTarget> frameTarget(const Identity<FrameTag>& frame) const = 0;
    virtual const FrameRecord* record(const FrameTarget& target) const = 0;
    // The bridge's wish for the frame: the longer side it wants, 0 for none.
    virtual std::uint32_t thumbnailSize(std::uint64_t frame, std::uint64_t plenix, const std::string& address) = 0;
    virtual bool publishSavedThumbnail(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
        std::uint64_t frame, std::uint64_t plenix, const std::string& address) = 0;
    // The save queue: whether the frame's record waits to be written, whether saving has
    // failed, and a save started now.
    virtual bool recordPending(const Identity<FrameTag>& frame) const = 0;
    virtual bool persistenceFailed() const = 0;
    virtual void save() = 0;
};

struct TabThumbnailRequest {
    TabThumbnailKey key;
    std::uint32_t size = 0;
};

class TabThumbnailService {
public:
    static constexpr std::size_t maximumFrames = 128;
    static constexpr auto passInterval = std::chrono::milliseconds(50);
    static constexpr auto publishRetryInterval = std::chrono::milliseconds(8);
    static constexpr int maximumPublishes = 8;
    static constexpr auto pendingRecordInterval = std::chrono::milliseconds(20);

    TabThumbnailService(TabThumbnailHost& host, platform::TimerService& timers, platform::Executor& main);
    ~TabThumbnailService();
    TabThumbnailService(const TabThumbnailService&) = delete;
    TabThumbnailService& operator=(const TabThumbnailService&) = delete;

    // Starts the reader for the plenix when there is demand and nothing holds it back.
    void serviceThumbnails(const Identity<PlenixTag>& plenix);
    [[nodiscard]] std::optional<TabThumbnailRequest> thumbnailRequest(const FrameTarget& target,
        const Identity<PlenixTag>& plenix);
    // Stores the JPEG bytes under the key once the frame's record is written; `completion`
    // runs when done, whether anything was stored or not.
    void saveThumbnail(std::vector<std::uint8_t> bytes, const TabThumbnailKey& key,
        std::function<void()> completion = {});
    // The picture stored under exactly that key; a null image on every failure.
    void storedThumbnail(const TabThumbnailKey& key, std::function<void(QImage)> completion);
    // Raised by reports of visible frames and by the retry when pressure ends.
    void raiseDemand() { m_demand = true; }
    // Ends the reader at once; saves still waiting for their record end at their next check
    // once the session is retired.
    void cancel();

    [[nodiscard]] bool demand() const { return m_demand; }
    [[nodiscard]] bool readerRunning() const { return m_reader != nullptr; }
    [[nodiscard]] const std::vector<Identity<FrameTag>>& frames() const { return m_frames; }
    [[nodiscard]] const std::optional<Identity<PlenixTag>>& framesPlenix() const { return m_framesPlenix; }

private:
    struct Reader;
    void loadFrames(const std::shared_ptr<Reader>& reader);
    void startPass(const std::shared_ptr<Reader>& reader);
    void nextFrame(const std::shared_ptr<Reader>& reader);
    void readStored(const std::shared_ptr<Reader>& reader, const Identity<FrameTag>& frame, const FrameTarget& target,
        const TabThumbnailRequest& request);
    void decoded(const std::shared_ptr<Reader>& reader, const Identity<FrameTag>& frame, const FrameTarget& target,
        const TabThumbnailRequest& request, std::optional<std::vector<std::uint8_t>> pixels, std::uint32_t width,
        std::uint32_t height);
    void publish(const std::shared_ptr<Reader>& reader, const FrameTarget& target, const TabThumbnailRequest& request,
        std::shared_ptr<std::vector<std::uint8_t>> pixels, std::uint32_t width, std::uint32_t height, int attempt);
    void unusable(const std::shared_ptr<Reader>& reader, const Identity<FrameTag>& frame, const FrameTarget& target,
        const TabThumbnailKey& key);
    bool live(const std::shared_ptr<Reader>& reader) const;
    void end(const std::shared_ptr<Reader>& reader);
    void awaitRecord(std::vector<std::uint8_t> bytes, const TabThumbnailKey& key, std::function<void()> completion);
    void remember(const Identity<FrameTag>& frame);
    void forget(const Identity<FrameTag>& frame);

    TabThumbnailHost& m_host;
    platform::TimerService& m_timers;
    platform::Executor& m_main;
    bool m_demand = true;
    std::shared_ptr<Reader> m_reader;
    std::vector<Identity<FrameTag>> m_frames;
    std::optional<Identity<PlenixTag>> m_framesPlenix;
    // Held so the waits end with the service; replies hold it weakly.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::vector<platform::Timer> m_saveWaits;
};

} // namespace plenix::library
