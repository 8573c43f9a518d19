#pragma once

// The window's saved favicons by page address. Views ask it for the icon an address had
// last time; it reads the library store in batches of up to 128 addresses, one read per
// address at a time, and keeps at most 256 addresses and 3,276,800 bytes of decoded pixels,
// evicting the oldest inserted first. An icon installed while its address is being read
// wins over what the store answers. Main thread only; the store read runs on its actor.

#include "app/library/observation/Observation.h"
#include "app/library/records/SiteIcons.h"
#include "app/library/session/LibraryStoreActor.h"
#include "platform/Executor.h"

#include <QImage>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace plenix::library {

// The raster's pixels as a deep-copied image in premultiplied RGBA over sRGB; none for a
// raster whose pixels do not fill its declared size.
std::optional<QImage> faviconImage(const FaviconRaster& raster);

class SavedFaviconCache : public std::enable_shared_from_this<SavedFaviconCache> {
public:
    static constexpr std::size_t slotCount = 256;
    static constexpr std::size_t decodedBudget = 3'276'800;
    static constexpr std::size_t maximumReadAddresses = 128;

    // The store while its session has one, and where its answers are delivered.
    struct StoreReach {
        std::shared_ptr<LibraryStoreActor> store;
        platform::Executor* main = nullptr;
    };
    using ReadStore = std::function<StoreReach()>;
    using Update = std::pair<FaviconRaster, BookmarkIconUpdate>;
    // The favicon change queued for an address and not yet saved.
    using PendingUpdate = std::function<std::optional<Update>(const std::string&)>;

    // Without a store (a private window) nothing is ever read; installs still show.
    SavedFaviconCache() = default;
    explicit SavedFaviconCache(ReadStore readStore);
    virtual ~SavedFaviconCache() = default;
    SavedFaviconCache(const SavedFaviconCache&) = delete;
    SavedFaviconCache& operator=(const SavedFaviconCache&) = delete;

    // The cached page icon of the address; an observing read of that address only.
    [[nodiscard]] virtual std::optional<QImage> favicon(std::string_view address) const;
    // The cached bookmark icon when it differs from the page icon; observed like favicon.
    [[nodiscard]] std::optional<QImage> distinctBookmark(std::string_view address) const;

    // Reads the addresses not cached yet (of the first 128 given); `completion` runs once
    // those reads, new and already running, have ended. Without a store it runs at once.
    void prepare(const std::vector<std::string>& addresses, std::function<void()> completion = {});
    // A newly verified favicon, shown at once and carried over a read of its address.
    void install(const FaviconRaster& raster, const BookmarkIconUpdate& bookmark, const std::string& address);

    PendingUpdate pendingUpdate;

    // What the budget counts, and the state of one address, for diagnostics and tests.
    [[nodiscard]] std::size_t decodedBytes() const { return m_decodedBytes; }
    [[nodiscard]] std::size_t count() const { return m_entries.size(); }
    [[nodiscard]] bool cached(const std::string& address) const { return m_entries.contains(address); }
    [[nodiscard]] bool reading(const std::string& address) const { return m_reading.contains(address); }
    [[nodiscard]] bool bookmarkKnown(const std::string& address) const;
    [[nodiscard]] std::size_t readsStarted() const { return m_readsStarted; }

private:
    struct Image {
        QImage value;
        std::size_t cost = 0;
    };
    struct Entry {
        std::optional<Image> page;
        std::optional<Image> bookmark;
        bool bookmarkKnown = false;
        std::size_t cost() const { return (page ? page->cost : 0) + (bookmark ? bookmark->cost : 0); }
    };
    // One store query for a set of addresses, and the callers waiting for its end.
    struct ReadTask {
        std::vector<std::string> addresses;
        bool ended = false;
        std::vector<std::function<void()>> waiters;
    };
    struct Read {
        std::shared_ptr<ReadTask> task;
        std::optional<Update> update;
    };

    static std::optional<Image> image(const FaviconRaster& raster);
    static void apply(Entry& entry, const FaviconRaster& page, const BookmarkIconUpdate& update);
    void replace(const std::string& address, Entry entry);
    bool evictOldest();
    void run(const std::shared_ptr<ReadTask>& task, const StoreReach& reach);
    void finish(const std::shared_ptr<ReadTask>& task,
        const Expected<std::unordered_map<std::string, SavedSiteIcons>, StoreFailure>& result);
    const Observable<std::uint64_t>& observed(std::string_view address) const;
    void changed(const std::string& address);

    ReadStore m_readStore;
    std::unordered_map<std::string, Entry> m_entries;
    std::array<std::optional<std::string>, slotCount> m_order;
    std::size_t m_oldest = 0;
    std::size_t m_decodedBytes = 0;
    std::size_t m_readsStarted = 0;
    std::unordered_map<std::string, Read> m_reading;
    // One revision per address a view has read, so a view hears only of its own address.
    mutable std::unordered_map<std::string, std::unique_ptr<Observable<std::uint64_t>>> m_revisions;
};

// What a view that shows a saved address's icon runs when it is shown and whenever its
// address changes: one read of that address, so the icon appears once the read has ended.
class SavedFaviconLoader {
public:
    void load(const std::weak_ptr<SavedFaviconCache>& cache, const std::optional<std::string>& address);

private:
    std::optional<std::string> m_loaded;
};

} // namespace plenix::library
