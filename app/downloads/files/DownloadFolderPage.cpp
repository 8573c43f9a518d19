/*
 * Lists one window of a folder's regular files in a single pass. read() pins the folder by
 * identity and descriptor, filters and scores each name, and hands the matches to a Reading, which
 * keeps those nearest the cursor and drops the rest as it goes. nextWindow() turns a finished page
 * into the cursor for its neighbour. Both ends depend on precedes() being one strict order, since
 * a cursor is a place in that order and its file need not exist any more.
 */
#include "app/downloads/files/DownloadFolderPage.h"

#include "app/downloads/files/DownloadFiles.h"
#include "app/library/store/Digest.h"
#include "platform/TextFolding.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace plenix::downloads {
namespace {

constexpr unsigned entryMask = STATX_TYPE | STATX_INO | STATX_BTIME | STATX_MTIME | STATX_NLINK;
// isPartial() compares against these after lowering ASCII letters and dropping the full stop, so a
// new one must be written in lower case without it.
constexpr std::array<std::string_view, 3> partialExtensions = {"crdownload", "download", "part"};

// An entry with its name in composed form, made once so that sorting compares bytes.
struct Held {
    DownloadFolderEntry entry;
    std::string name;
};

// Has to give the same text as the composedText(name) call in read(), or a cursor's entry would
// not sort to its own place.
std::string composedName(const DownloadFolderEntry& entry)
{
    return platform::composedText(entry.file.url.filename().string());
}

// Strict order for listing: an entry does not precede itself, which Reading::place() relies on.
// With scores on both sides the higher score wins, then the name, then the newer date. Without
// them the newer date wins, then the name. Identity settles what is left, such as two names that
// are equal once composed.
bool precedes(const DownloadFolderEntry& a, const std::string& aName, const DownloadFolderEntry& b,
    const std::string& bName)
{
    if (a.score && b.score) {
        if (*a.score != *b.score)
            return *a.score > *b.score;
        if (aName != bName)
            return aName < bName;
    }
    if (a.date != b.date)
        return a.date > b.date;
    if (aName != bName)
        return aName < bName;
    return a.file.identity < b.file.identity;
}

// Looks at the last extension alone: "film.mp4.PART" gives "part" and is hidden, while
// "film.part.zip" gives "zip" and is listed.
bool isPartial(std::string_view name)
{
    const auto [stem, suffix] = DownloadFiles::splitExtension(name);
    if (suffix.empty())
        return false;
    std::string extension(suffix.substr(1));
    for (char& byte : extension)
        if (byte >= 'A' && byte <= 'Z')
            byte = static_cast<char>(byte - 'A' + 'a');
    return std::find(partialExtensions.begin(), partialExtensions.end(), extension) != partialExtensions.end();
}

// The folder's identity, or why it cannot be listed.
DownloadResult<DownloadFileIdentity> folderIdentity(const std::filesystem::path& folder)
{
    struct statx status { };
    // Flags of 0 follow a link, so a linked folder is known by its target's identity. A missing
    // folder, a non-folder and a forbidden one all give the same error.
    if (::statx(AT_FDCWD, folder.c_str(), 0, STATX_TYPE | STATX_INO | STATX_BTIME, &status) != 0
        || !S_ISDIR(status.stx_mode) || ::access(folder.c_str(), R_OK | X_OK) != 0)
        return std::unexpected(DownloadFileError::of(DownloadFileCode::readNoPermission));
    return DownloadFileIdentity::of(status);
}

// Collects entries in directory order and keeps one window of them. It refers to the cursor
// without copying it, so the cursor must outlive it, and finish() moves the page out, so it may be
// called once.
class Reading {
public:
    // The limit must already be positive: the cast would turn a negative one into a huge size.
    Reading(const DownloadPageCursor& cursor, int limit)
        : m_cursor(cursor)
        , m_limit(static_cast<std::size_t>(limit))
    {
        if (const auto* after = std::get_if<DownloadPageCursor::After>(&cursor.value))
            m_anchor = Held {after->entry, composedName(after->entry)};
        else if (const auto* ending = std::get_if<DownloadPageCursor::EndingAt>(&cursor.value))
            m_anchor = Held {ending->entry, composedName(ending->entry)};
    }

    std::size_t held() const { return m_held.size(); }

    // Sorts each entry to one side of the anchor. For After, the anchor itself does not come
    // before itself, so it goes to the previous side and stays out of the window. For EndingAt the
    // same rule keeps it in the window, and anything later just shows that older files exist.
    void place(Held item)
    {
        if (std::holds_alternative<DownloadPageCursor::After>(m_cursor.value)) {
            if (before(*m_anchor, item))
                m_held.push_back(std::move(item));
            else
                offerPrevious(std::move(item));
        } else if (std::holds_alternative<DownloadPageCursor::EndingAt>(m_cursor.value)) {
            if (before(*m_anchor, item))
                m_page.hasOlder = true;
            else
                m_held.push_back(std::move(item));
        } else {
            m_held.push_back(std::move(item));
        }
        // Trimming at twice the limit bounds memory without sorting for each entry: with a limit
        // of 20, the 40th held entry triggers a sort that cuts back to 20.
        if (m_held.size() >= 2 * m_limit)
            trim();
    }

    DownloadFolderPage finish(std::string query, int total)
    {
        trim();
        // trim() left these nearest the anchor first, which is the reverse of listing order.
        if (endingAt())
            std::reverse(m_held.begin(), m_held.end());
        m_page.entries.reserve(m_held.size());
        for (Held& item : m_held)
            m_page.entries.push_back(std::move(item.entry));
        if (m_previous)
            m_page.previous = std::move(m_previous->entry);
        m_page.total = total;
        m_page.query = std::move(query);
        return std::move(m_page);
    }

private:
    static bool before(const Held& a, const Held& b) { return precedes(a.entry, a.name, b.entry, b.name); }

    bool endingAt() const { return std::holds_alternative<DownloadPageCursor::EndingAt>(m_cursor.value); }

    // The previous entry is the last one before the window.
    void offerPrevious(Held item)
    {
        if (!m_previous || before(*m_previous, item))
            m_previous = std::move(item);
    }

    // Keeps the m_limit entries nearest the start of the window, or nearest the anchor for
    // EndingAt, where the sort runs backwards. With a limit of 3 and A to E ending at E, the order
    // is E D C B A: E D C stay, B is offered as the previous entry, and finish() returns C D E.
    void trim()
    {
        if (endingAt())
            std::sort(m_held.begin(), m_held.end(), [](const Held& a, const Held& b) { return before(b, a); });
        else
            std::sort(m_held.begin(), m_held.end(), before);
        if (m_held.size() <= m_limit)
            return;
        // The first entry cut is the latest of those cut, so it alone needs offering;
        // offerPrevious() keeps the latest across several trims.
        if (endingAt())
            offerPrevious(std::move(m_held[m_limit]));
        else
            m_page.hasOlder = true;
        m_held.erase(m_held.begin() + static_cast<std::ptrdiff_t>(m_limit), m_held.end());
    }

    const DownloadPageCursor& m_cursor;
    std::size_t m_limit;
    std::optional<Held> m_anchor;
    std::optional<Held> m_previous;
    std::vector<Held> m_held;
    DownloadFolderPage m_page;
};

// Owns the stream and, through closedir(), the descriptor given to fdopendir(). That descriptor
// must not be closed separately once the stream exists.
class Directory {
public:
    explicit Directory(DIR* handle)
        : m_handle(handle)
    {
    }
    ~Directory()
    {
        if (m_handle)
            ::closedir(m_handle);
    }
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    DIR* get() const { return m_handle; }

private:
    DIR* m_handle;
};

} // namespace

platform::Uuid DownloadFolderEntry::rowID() const
{
    // The colons keep neighbouring numbers apart: device 1 with inode 23 and device 12 with inode
    // 3 would otherwise both read "123". Hard links share an identity, so the link name is what
    // separates their rows.
    const auto& identity = file.identity;
    const std::string text = std::to_string(identity.device) + ":" + std::to_string(identity.inode) + ":"
        + std::to_string(identity.birthSeconds) + ":" + std::to_string(identity.birthNanoseconds) + ":"
        + linkName.value_or("");
    const auto digest = library::sha256(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    platform::Uuid::Bytes bytes {};
    std::copy_n(digest.begin(), bytes.size(), bytes.begin());
    return platform::Uuid(bytes);
}

// Composes both names on each call; Reading sorts on the names stored in Held instead.
bool DownloadFolderEntry::precedes(const DownloadFolderEntry& a, const DownloadFolderEntry& b)
{
    return downloads::precedes(a, composedName(a), b, composedName(b));
}

DownloadResult<DownloadFolderPage> DownloadFolderPage::read(const DownloadFolderLocation& location,
    const Window& window, std::string_view query, const platform::CancellationToken& cancellation,
    const ItemProbe& probe)
{
    const platform::Characters folded = platform::folded(query);
    // A query that folds to nothing counts as no query: entries get no score and list by date.
    const bool searching = !folded.empty();
    const std::filesystem::path& folder = location.url();
    const auto identity = folderIdentity(folder);
    if (!identity)
        return std::unexpected(identity.error());

    // Everything below goes through this descriptor, so a folder swapped under the path
    // cannot mix two folders' files into one page.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(DownloadFileError::of(DownloadFileCode::readNoPermission));
    struct statx opened { };
    // An empty path with AT_EMPTY_PATH asks about the descriptor itself, which shows whether the
    // folder opened is the one identified above.
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO | STATX_BTIME, &opened) != 0
        || DownloadFileIdentity::of(opened) != *identity) {
        ::close(fd);
        return std::unexpected(DownloadFileError::of(DownloadFileCode::readNoSuchFile));
    }
    const Directory directory(::fdopendir(fd));
    // A failed fdopendir() does not take over the descriptor, so it still has to be closed by
    // hand.
    if (!directory.get()) {
        ::close(fd);
        return std::unexpected(DownloadFileError::of(DownloadFileCode::readUnknown));
    }

    // A limit of 0 becomes 1 and 500 becomes 120.
    Reading reading(window.cursor, std::clamp(window.limit, 1, maximumLimit));
    int total = 0;
    for (;;) {
        if (probe)
            probe(reading.held());
        // readdir() returns null both at the end and on failure, and errno alone tells them apart.
        // It is cleared after the probe, which could change it.
        errno = 0;
        const dirent* item = ::readdir(directory.get());
        if (!item) {
            if (errno != 0)
                return std::unexpected(DownloadFileError::posixError(errno));
            break;
        }
        // Checked once for each item read; a cancellation after the last item no longer stops the
        // page.
        if (cancellation.isCancelled())
            return std::unexpected(DownloadFileError::of(DownloadFileCode::cancelled));
        // Points into the stream's own buffer, which the next readdir() may overwrite, so whatever
        // is kept below is copied.
        const std::string_view name(item->d_name);
        // Hidden names (with "." and ".." and the staging directories) never show.
        if (name.front() == '.' || isPartial(name))
            continue;
        std::optional<commandbar::FuzzyMatch::Score> score;
        if (searching) {
            // Scoring comes before statx(), so a name that does not match costs no system call and
            // is not counted in the total.
            score = commandbar::FuzzyMatch::score(platform::folded(name), folded);
            if (!score)
                continue;
        }
        struct statx status { };
        // Looked up relative to the open folder, not through its path. Links are not followed, so
        // the regular-file test below leaves them out.
        if (::statx(::dirfd(directory.get()), item->d_name, AT_SYMLINK_NOFOLLOW, entryMask, &status) != 0) {
            if (errno == ENOENT)
                continue;
            return std::unexpected(DownloadFileError::posixError(errno));
        }
        if (!S_ISREG(status.stx_mode))
            continue;
        DownloadFolderEntry entry;
        entry.file.url = folder / name;
        entry.file.identity = DownloadFileIdentity::of(status);
        entry.file.folder = folder;
        entry.date = DownloadDate(
            std::chrono::seconds(status.stx_mtime.tv_sec) + std::chrono::nanoseconds(status.stx_mtime.tv_nsec));
        // Identity alone cannot name the row when several names share the file or the inode number
        // is 0, so the name joins it.
        if (status.stx_nlink > 1 || status.stx_ino == 0)
            entry.linkName = std::string(name);
        entry.score = score;
        ++total;
        std::string composed = platform::composedText(name);
        reading.place(Held {std::move(entry), std::move(composed)});
    }

    // The path is checked once more after the pass: a folder replaced during the read would
    // otherwise yield a page of files no longer found under it.
    const auto after = folderIdentity(folder);
    if (!after)
        return std::unexpected(after.error());
    if (*after != *identity)
        return std::unexpected(DownloadFileError::of(DownloadFileCode::readNoSuchFile));
    return reading.finish(std::string(query), total);
}

// Pages grow by 20 until they hold 120, then slide: 20 come in at one end as entries leave at the
// other.
std::optional<DownloadFolderPage::Window> DownloadFolderPage::nextWindow(bool older) const
{
    const auto count = static_cast<int>(entries.size());
    const int limit = std::min(count + growth, maximumLimit);
    if (older) {
        if (!hasOlder)
            return std::nullopt;
        // There is room to grow, so the window keeps its start: after the same previous entry, or
        // at the very first. 40 entries become up to 60.
        if (count + growth <= maximumLimit) {
            if (previous)
                return Window {DownloadPageCursor {DownloadPageCursor::After {*previous}}, limit};
            return Window {DownloadPageCursor {DownloadPageCursor::First {}}, limit};
        }
        // Just enough leading entries go to make room: with 110 entries, 110 + 20 - 120 = 10 are
        // dropped, so the window starts after entries[9] and keeps 100 of the old ones.
        const int dropped = count + growth - maximumLimit;
        return Window {DownloadPageCursor {DownloadPageCursor::After {entries[static_cast<std::size_t>(dropped - 1)]}},
            limit};
    }
    if (!previous || entries.empty())
        return std::nullopt;
    // Going newer, at most the first 100 entries stay, which leaves 20 places within 120. A full
    // page ends at entries[99]; a page of 40 ends at entries[39] with a limit of 60.
    const int anchor = std::min(count, 100);
    return Window {DownloadPageCursor {DownloadPageCursor::EndingAt {entries[static_cast<std::size_t>(anchor - 1)]}},
        limit};
}

} // namespace plenix::downloads
