#pragma once

// What the preview cache needs that is not GPU work: preview keys and the resolution ladder,
// the synthetic fixture pictures, and the two worker threads that make them off the render
// queue. Workers share nothing with the cache but two bounded channels.

#include "renderer/scene/Frame.h"
#include "renderer/scene/Scene.h"
#include "renderer/scene/SceneError.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace plenix::renderer {

using scene::PreviewKey;

inline constexpr std::uint64_t noPreviewToken = 0x8000'0000'0000'0000ull;
inline constexpr std::uint32_t previewLadder[6] = {64, 128, 256, 512, 1024, 2048};

// A decimal test switch with an optional leading "+"; values above 2^32 read as 2^32.
std::optional<std::uint64_t> parseSwitchDecimal(const std::optional<std::string>& text);

struct PreviewKeyHash {
    std::size_t operator()(const PreviewKey& key) const noexcept;
};

// Renderer tokens (captures, bitmaps, thumbnails and "none") have the top bit set.
inline bool isSceneToken(std::uint64_t token)
{
    return (token & noPreviewToken) == 0;
}
inline bool isThumbnailKey(const PreviewKey& key)
{
    return key.resolution == 0;
}

// The frame's shown token, or the "none" token.
std::uint64_t shownToken(const scene::Frame& frame);

// The sized key of a frame at resolution r; the frame must carry an artifact and a capture size.
PreviewKey sizedKey(std::uint64_t scene, const scene::Frame& frame, std::uint32_t resolution);
// The key of the frame's saved thumbnail.
PreviewKey thumbnailKey(std::uint64_t scene, const scene::Frame& frame);

// The ladder size for d pixels.
std::uint32_t ladderSize(double pixels);
// The resolution for a frame displayed `displayed` points long at `scale`, kept at the previous
// one inside its hysteresis band and never above `limit`, the larger capture side.
std::uint32_t resolution(std::uint32_t limit, bool has_previous, std::uint32_t previous, double displayed,
    double scale);

using PreviewPixels = std::vector<std::byte>;

// The fixture picture of a key, blue-green-red-alpha rows top first; none for a side of 0 or
// above 2048.
std::optional<PreviewPixels> pixels(const PreviewKey& key);

// A scene of `count` synthetic frames for the demonstration and load-test mode, laid out by
// `layout` (0 grid, 1 cluster, 2 overlap, 3 offscreen, 4 far); every frame shows the scene's
// own handle as its token, so the workers draw all its pictures.
std::expected<scene::Scene, scene::SceneError> fixture(std::uint32_t count, bool runs_page, std::uint32_t layout,
    std::uint64_t scene_handle);

struct DecodedPreview {
    PreviewKey key;
    std::shared_ptr<const PreviewPixels> pixels; // null: the picture could not be made
    std::optional<std::uint64_t> allowance;
};

// A bounded channel: senders and receivers close their ends; the non-blocking calls never wait.
template <typename T>
class Channel {
public:
    explicit Channel(std::size_t capacity)
        : m_capacity(capacity)
    {
    }

    enum class Offer { Accepted, Full, Closed };

    Offer try_send(T value)
    {
        std::lock_guard lock(m_mutex);
        if (m_receiverClosed || m_senderClosed)
            return Offer::Closed;
        if (m_items.size() >= m_capacity)
            return Offer::Full;
        m_items.push_back(std::move(value));
        m_changed.notify_all();
        return Offer::Accepted;
    }
    // Waits while full; false when the receiving end is gone.
    bool send(T value)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_receiverClosed || m_items.size() < m_capacity; });
        if (m_receiverClosed)
            return false;
        m_items.push_back(std::move(value));
        m_changed.notify_all();
        return true;
    }
    // Waits for an item; none once the sending end is closed and the channel drained.
    std::optional<T> receive()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_senderClosed || !m_items.empty(); });
        return popLocked();
    }
    std::optional<T> try_receive()
    {
        std::lock_guard lock(m_mutex);
        return popLocked();
    }
    void closeSender()
    {
        std::lock_guard lock(m_mutex);
        m_senderClosed = true;
        m_changed.notify_all();
    }
    void closeReceiver()
    {
        std::lock_guard lock(m_mutex);
        m_receiverClosed = true;
        m_changed.notify_all();
    }

private:
    std::optional<T> popLocked()
    {
        if (m_items.empty())
            return std::nullopt;
        std::optional<T> value;
        value.emplace(std::move(m_items.front()));
        m_items.pop_front();
        m_changed.notify_all();
        return value;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<T> m_items;
    std::size_t m_capacity;
    bool m_senderClosed = false;
    bool m_receiverClosed = false;
};

// The preview failure a test asks for through the fault switch.
enum class PreviewFault : std::uint8_t {
    None,
    // The workers answer every job without pixels (a missing, corrupt or oversized file).
    Pixelless,
    // The cache cannot store a decoded picture (no texture, or its upload fails).
    Storage,
};

// The preview fault a switch names; a name the previews do not feign gives none.
[[nodiscard]] PreviewFault previewFaultNamed(std::optional<std::string_view> name);

// The test switches of the preview machinery, read once when the cache is made.
struct PreviewSwitches {
    std::uint32_t delay_ms = 0;
    PreviewFault fault = PreviewFault::None;
    std::uint64_t budget = 128ull * 1024 * 1024;

    static PreviewSwitches read();
};

// The two decode workers. The job receiver is shared behind a mutex so that one worker waits
// on the channel while the other works.
class PreviewWorkers {
public:
    using Sleep = std::function<void(std::chrono::milliseconds)>;
    static constexpr std::size_t count = 2;
    static constexpr std::size_t channelCapacity = 2;

    explicit PreviewWorkers(const PreviewSwitches& switches, Sleep sleep = {});
    ~PreviewWorkers();
    PreviewWorkers(const PreviewWorkers&) = delete;
    PreviewWorkers& operator=(const PreviewWorkers&) = delete;

    // Never waits: Full or Closed leave the key with the caller.
    Channel<PreviewKey>::Offer offer(const PreviewKey& key);
    std::optional<DecodedPreview> take();
    // Closes the job channel, joins both workers and drops every waiting result.
    void shutdown();
    bool running() const { return !m_threads.empty(); }

private:
    struct Shared {
        Channel<PreviewKey> jobs {channelCapacity};
        Channel<DecodedPreview> results {channelCapacity};
        std::mutex receiver;
    };
    static void run(std::shared_ptr<Shared> shared, PreviewFault fault, std::uint32_t delay_ms, Sleep sleep);

    std::shared_ptr<Shared> m_shared;
    std::vector<std::thread> m_threads;
};

} // namespace plenix::renderer
