#pragma once

// One window of the download folder's files, newest first (best match first when searching),
// read in one pass in bounded memory: at most twice the window's limit is held at any time.

#include "app/commandbar/FuzzyMatch.h"
#include "app/downloads/files/DownloadFileError.h"
#include "app/downloads/files/DownloadFileValues.h"
#include "app/downloads/files/DownloadFolderAccess.h"
#include "platform/Cancellation.h"
#include "platform/Uuid.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace plenix::downloads {

using DownloadDate = std::chrono::sys_time<std::chrono::nanoseconds>;

struct DownloadFolderEntry {
    SavedDownloadFile file;
    DownloadDate date;                                  // the modification time: Linux keeps no added date
    std::optional<std::string> linkName;                // the name, for a file with several hard links
    std::optional<commandbar::FuzzyMatch::Score> score; // exactly when read with a query

    struct ID {
        DownloadFileIdentity file;
        std::optional<std::string> link;
        friend bool operator==(const ID&, const ID&) = default;
    };

    ID id() const { return {file.identity, linkName}; }
    // A stable identifier of the row: the first 16 bytes of the SHA-256 of
    // "device:inode:birthSeconds:birthNanoseconds:linkName".
    platform::Uuid rowID() const;

    // Whether `a` comes before `b` in listing order.
    static bool precedes(const DownloadFolderEntry& a, const DownloadFolderEntry& b);

    friend bool operator==(const DownloadFolderEntry&, const DownloadFolderEntry&) = default;
};

// Where a window starts.
struct DownloadPageCursor {
    struct First {
        friend bool operator==(const First&, const First&) = default;
    };
    // The entries after this one, itself excluded.
    struct After {
        DownloadFolderEntry entry;
        friend bool operator==(const After&, const After&) = default;
    };
    // The entries up to and including this one's place, the ones just before it.
    struct EndingAt {
        DownloadFolderEntry entry;
        friend bool operator==(const EndingAt&, const EndingAt&) = default;
    };

    std::variant<First, After, EndingAt> value;

    friend bool operator==(const DownloadPageCursor&, const DownloadPageCursor&) = default;
};

struct DownloadFolderPage {
    static constexpr int maximumLimit = 120;
    static constexpr int growth = 20;

    struct Window {
        DownloadPageCursor cursor;
        int limit = growth; // clamped to 1...120 by `read`
        friend bool operator==(const Window&, const Window&) = default;
    };

    // Called before each directory item with the number of entries held, so that tests can
    // change the folder mid-read and check the memory bound.
    using ItemProbe = std::function<void(std::size_t held)>;

    std::vector<DownloadFolderEntry> entries;
    std::optional<DownloadFolderEntry> previous;
    bool hasOlder = false;
    int total = 0; // every file that matches, whatever the window
    std::string query;

    friend bool operator==(const DownloadFolderPage&, const DownloadFolderPage&) = default;

    // Reads the folder through one descriptor; a file that vanishes meanwhile is skipped, a
    // folder replaced meanwhile fails the read, and no partial page is ever returned.
    [[nodiscard]] static DownloadResult<DownloadFolderPage> read(const DownloadFolderLocation& location,
        const Window& window, std::string_view query, const platform::CancellationToken& cancellation = {},
        const ItemProbe& probe = {});

    // The window that extends this page by 20 entries towards older or newer files, keeping
    // at most 120; none when there is nothing in that direction.
    [[nodiscard]] std::optional<Window> nextWindow(bool older) const;
};

} // namespace plenix::downloads
