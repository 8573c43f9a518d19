#pragma once

// The window's saved favicons by page address, as the frame presentations read them.

#include <QImage>

#include <optional>
#include <string_view>

namespace plenix::library {

class SavedFaviconCache {
public:
    virtual ~SavedFaviconCache() = default;
    // The saved icon of the address; none when the cache holds none.
    virtual std::optional<QImage> favicon(std::string_view address) const = 0;
};

} // namespace plenix::library
