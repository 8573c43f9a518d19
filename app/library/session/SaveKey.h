#pragma once

#include "app/library/changes/LibraryChange.h"
#include "app/library/records/Identity.h"
#include "app/library/records/Uuid.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

namespace plenix::library {

// The key under which the save queue coalesces changes: at most one pending change per key.
struct SaveKey {
    struct Record {
        Uuid id;
        std::uint64_t epoch = 0;
        friend bool operator==(const Record&, const Record&) = default;
    };
    struct Branch {
        std::uint64_t value = 0;
        friend bool operator==(const Branch&, const Branch&) = default;
    };
    struct Theme {
        Identity<PlenixTag> plenix;
        friend bool operator==(const Theme&, const Theme&) = default;
    };
    struct Favicon {
        std::string address;
        friend bool operator==(const Favicon&, const Favicon&) = default;
    };
    struct Bookmarks {
        friend bool operator==(const Bookmarks&, const Bookmarks&) = default;
    };

    std::variant<Record, Branch, Theme, Favicon, Bookmarks> value;

    static SaveKey record(const Uuid& id, std::uint64_t epoch) { return {Record {id, epoch}}; }
    static SaveKey branch(std::uint64_t value) { return {Branch {value}}; }
    static SaveKey theme(const Identity<PlenixTag>& plenix) { return {Theme {plenix}}; }
    static SaveKey favicon(std::string address) { return {Favicon {std::move(address)}}; }
    static SaveKey bookmarks() { return {Bookmarks {}}; }

    friend bool operator==(const SaveKey&, const SaveKey&) = default;
};

// One queued change: the latest change merged under its key and when its oldest unsaved
// modification was queued.
struct Pending {
    std::uint64_t sequence = 0;
    LibraryChange change;
    std::chrono::steady_clock::time_point queuedAt;
};

} // namespace plenix::library

template <>
struct std::hash<plenix::library::SaveKey> {
    std::size_t operator()(const plenix::library::SaveKey& key) const noexcept;
};
