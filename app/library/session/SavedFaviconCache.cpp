/*
 * Holds decoded page and bookmark icons by address, within a byte budget and a fixed number of
 * slots, and fills them from the store in asynchronous batches. prepare picks the addresses to
 * read, run sends them to the store and finish merges the reply with what install left while the
 * read was out. Both install and finish put their entries in through replace, which evicts the
 * oldest ones and keeps the byte total. A lookup also reads a revision kept for the address, and
 * changed raises that revision after an entry is stored or evicted.
 */
#include "app/library/session/SavedFaviconCache.h"

#include "app/commandbar/CommandBarActivity.h"

#include <QColorSpace>

#include <algorithm>
#include <unordered_set>

namespace plenix::library {

std::optional<QImage> faviconImage(const FaviconRaster& raster)
{
    const auto width = static_cast<int>(raster.width());
    const auto height = static_cast<int>(raster.height());
    const auto pixels = raster.pixels();
    // Requires tightly packed pixels of 4 bytes, so 16 by 16 needs exactly 1024 bytes. The width
    // is widened first, so the product is not computed in int.
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * height * 4)
        return std::nullopt;
    // The view over the raster's bytes is copied at once: the raster may go before the image.
    QImage view(pixels.data(), width, height, width * 4, QImage::Format_RGBA8888_Premultiplied);
    QImage image = view.copy();
    // QImage reports a failed allocation as a null image.
    if (image.isNull())
        return std::nullopt;
    // Only tags the image as sRGB; the pixel values are not converted.
    image.setColorSpace(QColorSpace::SRgb);
    return image;
}

SavedFaviconCache::SavedFaviconCache(ReadStore readStore)
    : m_readStore(std::move(readStore))
{
}

// Makes the revision on first use, even for an address without an entry, so a reader that asks
// before the icon arrives can still be told of it. The observable sits behind a pointer, so the
// reference stays good as the map grows.
const Observable<std::uint64_t>& SavedFaviconCache::observed(std::string_view address) const
{
    auto found = m_revisions.find(std::string(address));
    if (found == m_revisions.end())
        found = m_revisions.emplace(std::string(address), std::make_unique<Observable<std::uint64_t>>()).first;
    return *found->second;
}

// An address nobody has looked up has no revision, and none is made for it here.
void SavedFaviconCache::changed(const std::string& address)
{
    if (const auto found = m_revisions.find(address); found != m_revisions.end())
        found->second->set(found->second->peek() + 1);
}

// The revision is read for its effect, not its value, and before the lookup, so a miss is observed
// as well.
std::optional<QImage> SavedFaviconCache::favicon(std::string_view address) const
{
    (void)observed(address).get();
    const auto entry = m_entries.find(std::string(address));
    if (entry == m_entries.end() || !entry->second.page)
        return std::nullopt;
    return entry->second.page->value;
}

// None means either that the bookmark has no icon different from the page's or that nothing is
// known yet; bookmarkKnown tells the two apart.
std::optional<QImage> SavedFaviconCache::distinctBookmark(std::string_view address) const
{
    (void)observed(address).get();
    const auto entry = m_entries.find(std::string(address));
    if (entry == m_entries.end() || !entry->second.bookmark)
        return std::nullopt;
    return entry->second.bookmark->value;
}

// True also when it is known that there is no distinct bookmark icon, which keeps prepare from
// reading the address again.
bool SavedFaviconCache::bookmarkKnown(const std::string& address) const
{
    const auto entry = m_entries.find(address);
    return entry != m_entries.end() && entry->second.bookmarkKnown;
}

std::optional<SavedFaviconCache::Image> SavedFaviconCache::image(const FaviconRaster& raster)
{
    auto made = faviconImage(raster);
    if (!made)
        return std::nullopt;
    return Image {std::move(*made), raster.data().size() - 2};
}

// The page icon is replaced in each case, with none if the raster cannot be decoded. Preserve
// leaves the bookmark and its known flag alone; a distinct raster equal to the page's is stored as
// none, so the image is not held twice.
void SavedFaviconCache::apply(Entry& entry, const FaviconRaster& page, const BookmarkIconUpdate& update)
{
    entry.page = image(page);
    if (std::holds_alternative<BookmarkIconUpdate::Preserve>(update.value))
        return;
    entry.bookmarkKnown = true;
    if (const auto* distinct = std::get_if<BookmarkIconUpdate::Distinct>(&update.value))
        entry.bookmark = distinct->raster == page ? std::nullopt : image(distinct->raster);
    else
        entry.bookmark.reset();
}

// Takes the entry at the head of the ring and moves the head on, wrapping after the last slot.
// Returns false, with nothing changed, when there is nothing to evict there; replace relies on
// that to end its loop.
bool SavedFaviconCache::evictOldest()
{
    auto& slot = m_order[m_oldest];
    if (!slot)
        return false;
    const auto entry = m_entries.find(*slot);
    if (entry == m_entries.end())
        return false;
    // Copied because the slot is cleared before the address is announced.
    const auto address = *slot;
    m_decodedBytes -= entry->second.cost();
    m_entries.erase(entry);
    slot.reset();
    m_oldest = (m_oldest + 1) % slotCount;
    changed(address);
    return true;
}

void SavedFaviconCache::replace(const std::string& address, Entry entry)
{
    const auto newCost = entry.cost();
    // The address is looked up anew on each pass, since an eviction may drop its own entry. With a
    // budget of 100, 90 in use, an old cost of 20 and a new one of 40, the projection is 110;
    // evicting that same entry leaves 70 in use and again projects 110, so another must go.
    for (;;) {
        const auto current = m_entries.find(address);
        const auto currentCost = current == m_entries.end() ? 0 : current->second.cost();
        const auto projected = m_decodedBytes - currentCost + newCost;
        if (projected <= decodedBudget && (current != m_entries.end() || m_entries.size() < slotCount))
            break;
        if (!evictOldest())
            break;
    }
    auto current = m_entries.find(address);
    if (current == m_entries.end()) {
        // The new address goes behind the newest: with m_oldest at 3 and 5 entries, slot 8 modulo
        // slotCount. It must be computed before the emplace raises the size. A replaced entry
        // keeps its slot, so age counts from insertion, not from last use.
        m_order[(m_oldest + m_entries.size()) % slotCount] = address;
        current = m_entries.emplace(address, Entry {}).first;
    }
    m_decodedBytes = m_decodedBytes - current->second.cost() + newCost;
    current->second = std::move(entry);
    changed(address);
}

// Updates the cache at once and also leaves the update with a read in flight, because the entry
// may be evicted before the reply and finish would then rebuild it from the store alone.
void SavedFaviconCache::install(const FaviconRaster& raster, const BookmarkIconUpdate& bookmark,
    const std::string& address)
{
    if (const auto read = m_reading.find(address); read != m_reading.end()) {
        auto carried = bookmark;
        // A preserving install keeps the bookmark update an earlier install left with the read.
        if (std::holds_alternative<BookmarkIconUpdate::Preserve>(bookmark.value) && read->second.update)
            carried = read->second.update->second;
        read->second.update = Update {raster, std::move(carried)};
    }
    const auto current = m_entries.find(address);
    Entry entry = current == m_entries.end() ? Entry {} : current->second;
    apply(entry, raster, bookmark);
    replace(address, std::move(entry));
}

void SavedFaviconCache::prepare(const std::vector<std::string>& addresses, std::function<void()> completion)
{
    const auto reach = m_readStore ? m_readStore() : StoreReach {};
    if (!reach.store || !reach.main) {
        if (completion)
            completion();
        return;
    }
    std::vector<std::string> candidates;
    std::unordered_set<std::string> seen;
    // The limit applies before filtering, so duplicates and skipped addresses count towards it.
    const auto considered = std::min(addresses.size(), maximumReadAddresses);
    for (std::size_t index = 0; index < considered; ++index) {
        const auto& address = addresses[index];
        if (!commandbar::CommandBarActivity::eligible(address) || bookmarkKnown(address)
            || !seen.insert(address).second)
            continue;
        candidates.push_back(address);
    }
    std::vector<std::shared_ptr<ReadTask>> awaited;
    std::vector<std::string> fresh;
    for (const auto& address : candidates) {
        // An address already being read joins that read instead of starting a second one.
        if (const auto read = m_reading.find(address); read != m_reading.end()) {
            if (std::find(awaited.begin(), awaited.end(), read->second.task) == awaited.end())
                awaited.push_back(read->second.task);
        } else {
            fresh.push_back(address);
        }
    }
    std::shared_ptr<ReadTask> task;
    if (!fresh.empty()) {
        task = std::make_shared<ReadTask>();
        task->addresses = fresh;
        for (const auto& address : fresh)
            m_reading.insert_or_assign(address, Read {task, pendingUpdate ? pendingUpdate(address) : std::nullopt});
        awaited.insert(awaited.begin(), task);
    }
    if (completion) {
        // Counts the reads still out: with one new read and one joined, the first to end leaves 1
        // and the second calls the completion.
        auto remaining = std::make_shared<std::size_t>(awaited.size());
        auto shared = std::make_shared<std::function<void()>>(std::move(completion));
        if (awaited.empty())
            (*shared)();
        for (const auto& waited : awaited)
            waited->waiters.push_back([remaining, shared] {
                if (--*remaining == 0)
                    (*shared)();
            });
    }
    // Started last, so the registered reads and their waiters are in place before a reply is
    // handled.
    if (task)
        run(task, reach);
}

void SavedFaviconCache::run(const std::shared_ptr<ReadTask>& task, const StoreReach& reach)
{
    ++m_readsStarted;
    // The reply holds the cache weakly; if the cache is gone, the reply is dropped and the waiters
    // are not called.
    reach.store->async([addresses = task->addresses](LibraryStore& library) { return library.siteIcons(addresses); },
        *reach.main,
        [weak = weak_from_this(), task](
            Expected<std::unordered_map<std::string, SavedSiteIcons>, StoreFailure> result) {
        if (const auto self = weak.lock())
            self->finish(task, result);
    });
}

void SavedFaviconCache::finish(const std::shared_ptr<ReadTask>& task,
    const Expected<std::unordered_map<std::string, SavedSiteIcons>, StoreFailure>& result)
{
    for (const auto& address : task->addresses) {
        const auto read = m_reading.find(address);
        std::optional<Update> update;
        if (read != m_reading.end() && read->second.task == task) {
            update = std::move(read->second.update);
            m_reading.erase(read);
        }
        // A failed read makes no entry, so the address is read again when next asked.
        if (!result)
            continue;
        // An entry whose bookmark became known during the read is kept, and the stored icons are
        // ignored.
        const auto current = m_entries.find(address);
        if (current != m_entries.end() && current->second.bookmarkKnown)
            continue;
        const auto stored = result->find(address);
        // An address the store has nothing for still gets an entry marked known, so it is not
        // asked for again while that entry lasts.
        const SavedSiteIcons icons = stored == result->end() ? SavedSiteIcons {} : stored->second;
        Entry entry;
        entry.bookmarkKnown = true;
        if (current != m_entries.end() && current->second.page)
            entry.page = current->second.page;
        else if (icons.page)
            entry.page = image(*icons.page);
        if (icons.bookmark)
            entry.bookmark = image(*icons.bookmark);
        // Applied last, so an update made during the read wins over the stored icons.
        if (update)
            apply(entry, update->first, update->second);
        replace(address, std::move(entry));
    }
    task->ended = true;
    // Runs after a failed read too, with no word of the failure. The list is moved out first, so a
    // waiter may call prepare without disturbing the loop.
    for (auto& waiter : std::exchange(task->waiters, {}))
        waiter();
}

void SavedFaviconLoader::load(const std::weak_ptr<SavedFaviconCache>& cache, const std::optional<std::string>& address)
{
    const auto held = cache.lock();
    // A missing address leaves m_loaded as it is, so the sequence A, none, A prepares A once.
    if (!held || !address || address == m_loaded)
        return;
    m_loaded = address;
    held->prepare({*address});
}

} // namespace plenix::library
