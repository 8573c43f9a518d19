#pragma once

// The small picture at the leading edge of a command-bar row and of the preview's action card:
// a page icon from the lookups the window holds, the plenix's emoji, or a template glyph of an
// action. Lookups the window cannot answer yet give none, so the placeholder shows.

#include "app/commandbar/CommandBarValues.h"
#include "app/uikit/ChromeContentArtworkSource.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class QPainter;

namespace plenix::commandbar {

// What the window can say about icons. Every lookup may be missing and then yields none.
struct ArtworkLookups {
    using Source = uikit::ChromeContentArtworkSource;
    struct DockBookmark {
        std::string id;
        std::string savedURL;
        Source icon;
    };
    // A live frame's verified favicon when it shows that very address, else the address's saved one.
    std::function<std::optional<Source>(const library::FrameIdentity&, const std::optional<std::string>&)> frameFavicon;
    std::function<std::optional<Source>(const CommandBarVisit&)> visitFavicon;
    std::function<std::optional<Source>(const std::string& address)> savedFavicon;
    // The favicon of an archived frame's saved artwork; only with a library.
    std::function<std::optional<QImage>(const library::FrameIdentity&)> archiveFavicon;
    // The dock's bookmarks, in their order.
    std::function<std::vector<DockBookmark>()> dockBookmarks;
    // Reads the saved favicon of an address into the window's cache; `done` runs once it is known.
    std::function<void(const std::string& address, std::function<void()> done)> prepare;
};

struct CommandBarResultArtwork {
    struct Emoji {
        QString text;
        friend bool operator==(const Emoji&, const Emoji&) = default;
    };
    struct Content {
        uikit::ChromeContentArtworkSource source;
        friend bool operator==(const Content&, const Content&) = default;
    };
    // A template image under ":/assets/", drawn in the foreground colour.
    struct Glyph {
        QString asset;
        friend bool operator==(const Glyph&, const Glyph&) = default;
    };
    std::variant<Emoji, Content, Glyph> value;

    static CommandBarResultArtwork of(const CommandBarResult& row, const ArtworkLookups& lookups = {});
    // The address whose saved favicon the row asks the cache to prepare; none for tabs and actions.
    static std::optional<std::string> faviconAddress(const CommandBarResult& row);

    friend bool operator==(const CommandBarResultArtwork&, const CommandBarResultArtwork&) = default;
};

// Draws the artwork centred in `rect`: an emoji at 16, a content source in an 18 square, a
// glyph in a 16 square in `ink`.
void drawResultArtwork(QPainter& painter, const CommandBarResultArtwork& artwork, const QRectF& rect,
    const QColor& ink);

} // namespace plenix::commandbar
