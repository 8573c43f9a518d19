#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace plenix::library {

// The one icon pixel format of the browser: a width byte and a height byte (each 1 to
// 128), then width × height premultiplied sRGB RGBA pixels, top row first.
class FaviconRaster {
public:
    static constexpr std::size_t maximumSide = 128;
    static constexpr std::size_t minimumBytes = 2 + 4;
    static constexpr std::size_t maximumBytes = 2 + maximumSide * maximumSide * 4;

    // No raster unless the bytes follow the format exactly; pixel values are not checked.
    static std::optional<FaviconRaster> create(std::vector<std::uint8_t> data);
    static std::optional<FaviconRaster> create(std::span<const std::uint8_t> data);

    const std::vector<std::uint8_t>& data() const { return data_; }
    std::size_t width() const { return data_[0]; }
    std::size_t height() const { return data_[1]; }
    std::span<const std::uint8_t> pixels() const { return std::span(data_).subspan(2); }

    friend bool operator==(const FaviconRaster&, const FaviconRaster&) = default;

private:
    explicit FaviconRaster(std::vector<std::uint8_t> data)
        : data_(std::move(data))
    {
    }

    std::vector<std::uint8_t> data_;
};

// How one icon write treats the bookmark icon of its address.
struct BookmarkIconUpdate {
    // The bookmark icon becomes this raster, unless it equals the page icon written with it.
    struct Distinct {
        FaviconRaster raster;
        friend bool operator==(const Distinct&, const Distinct&) = default;
    };
    // The bookmark icon is left as it is.
    struct Preserve {
        friend bool operator==(const Preserve&, const Preserve&) = default;
    };
    // Any separate bookmark icon is removed: the page icon serves bookmarks too.
    struct UsePage {
        friend bool operator==(const UsePage&, const UsePage&) = default;
    };

    std::variant<Distinct, Preserve, UsePage> value;

    static BookmarkIconUpdate distinct(FaviconRaster raster) { return {Distinct {std::move(raster)}}; }
    static BookmarkIconUpdate preserve() { return {Preserve {}}; }
    static BookmarkIconUpdate usePage() { return {UsePage {}}; }

    friend bool operator==(const BookmarkIconUpdate&, const BookmarkIconUpdate&) = default;
};

// The icons saved for one address. An absent bookmark icon means the page icon serves.
struct SavedSiteIcons {
    std::optional<FaviconRaster> page;
    std::optional<FaviconRaster> bookmark;

    // The icons after writing `newPage` as the page icon together with `update`.
    SavedSiteIcons applying(FaviconRaster newPage, const BookmarkIconUpdate& update) const;

    friend bool operator==(const SavedSiteIcons&, const SavedSiteIcons&) = default;
};

// Which owner (a frame) currently shows the icon of which address, and the newest icon
// revision seen per address, so that a late icon for an address no longer shown is dropped.
template <class Owner, class Hash = std::hash<Owner>>
class SiteIconSelections {
public:
    struct AddressEntry {
        std::int64_t count = 0;
        std::uint64_t revision = 0;
        friend bool operator==(const AddressEntry&, const AddressEntry&) = default;
    };

    void observe(const Owner& owner, const std::string& address, std::uint64_t revision)
    {
        const auto current = owners_.find(owner);
        if (current == owners_.end() || current->second != address) {
            retire(owner);
            owners_.emplace(owner, address);
            ++addresses_[address].count;
        }
        auto& entry = addresses_[address];
        entry.revision = std::max(entry.revision, revision);
    }

    bool accepts(const Owner& owner, const std::string& address, std::uint64_t revision) const
    {
        const auto current = owners_.find(owner);
        if (current == owners_.end() || current->second != address)
            return false;
        const auto entry = addresses_.find(address);
        return entry != addresses_.end() && entry->second.revision == revision;
    }

    void retire(const Owner& owner)
    {
        const auto current = owners_.find(owner);
        if (current == owners_.end())
            return;
        const auto entry = addresses_.find(current->second);
        if (entry != addresses_.end() && --entry->second.count <= 0)
            addresses_.erase(entry);
        owners_.erase(current);
    }

    const std::unordered_map<Owner, std::string, Hash>& owners() const { return owners_; }
    const std::unordered_map<std::string, AddressEntry>& addresses() const { return addresses_; }

private:
    std::unordered_map<Owner, std::string, Hash> owners_;
    std::unordered_map<std::string, AddressEntry> addresses_;
};

} // namespace plenix::library
