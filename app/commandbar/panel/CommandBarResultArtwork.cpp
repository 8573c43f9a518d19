/*
 * Chooses the small picture for a row and draws it. CommandBarResultArtwork::of visits the row's
 * value with Of, which tries the lookups that suit that kind of row in a fixed order and takes the
 * first answer. Page-like rows always end in a content source, with the unavailable one standing
 * in when nothing answered, while actions get a fixed glyph. The result is a value that
 * drawResultArtwork later paints without needing the lookups.
 */
#include "app/commandbar/panel/CommandBarResultArtwork.h"

#include "app/uikit/ChromeContentArtwork.h"
#include "app/uikit/ChromeTemplateImage.h"

#include <QFont>
#include <QPainter>

namespace plenix::commandbar {

namespace {

using Source = uikit::ChromeContentArtworkSource;

// The single place where "no icon" turns into a source, so the helpers below can pass none along
// and let the caller try its next choice.
CommandBarResultArtwork content(std::optional<Source> source)
{
    return {CommandBarResultArtwork::Content {source.value_or(Source::unavailable())}};
}

CommandBarResultArtwork glyph(const char* name)
{
    return {
        CommandBarResultArtwork::Glyph {QStringLiteral(":/assets/") + QLatin1String(name) + QStringLiteral(".svg")}};
}

// An empty name counts as none, so it cannot hide the placeholder behind a favicon without a name.
std::optional<Source> favicon(const std::optional<std::string>& name)
{
    if (!name || name->empty())
        return std::nullopt;
    return Source {Source::Favicon {QString::fromStdString(*name)}};
}

// Compares addresses as exact text, so a differing trailing slash is no match. When several
// bookmarks share an address, the first in the dock's order wins.
std::optional<Source> firstDockIcon(const ArtworkLookups& lookups, const std::optional<std::string>& address)
{
    if (!address || !lookups.dockBookmarks)
        return std::nullopt;
    for (const auto& bookmark : lookups.dockBookmarks())
        if (bookmark.savedURL == *address)
            return bookmark.icon;
    return std::nullopt;
}

// Calling an empty std::function throws, so a lookup that was not set is answered with none here.
// Callers can then treat "not set" and "not known" alike.
template <class F, class... Args>
std::optional<Source> ask(const F& lookup, const Args&... args)
{
    if (!lookup)
        return std::nullopt;
    return lookup(args...);
}

// One overload per kind of row: std::visit does not compile if an alternative of the row's value
// has none. It holds the lookups by reference and is meant to live just for the visit.
struct Of {
    const ArtworkLookups& lookups;

    CommandBarResultArtwork operator()(const CommandBarResult::Plenix& plenix) const
    {
        return {CommandBarResultArtwork::Emoji {QString::fromStdString(plenix.item.emoji)}};
    }
    CommandBarResultArtwork operator()(const CommandBarResult::Placement& placement) const
    {
        const CommandBarFrame& frame = placement.frame;
        // A frame that is not archived relies on frameFavicon alone. An archived one tries the
        // saved favicon of its address, then its archived image, then a dock bookmark with the
        // same address.
        if (!frame.archivedAt)
            return content(ask(lookups.frameFavicon, frame.id, frame.address));
        if (frame.address)
            if (auto saved = ask(lookups.savedFavicon, *frame.address))
                return content(saved);
        // Tested by hand instead of through ask, because this lookup gives an image, which may be
        // null and has to be wrapped as a site source.
        if (lookups.archiveFavicon)
            if (auto image = lookups.archiveFavicon(frame.id); image && !image->isNull())
                return content(Source::site(*image));
        return content(firstDockIcon(lookups, frame.address));
    }
    CommandBarResultArtwork operator()(const CommandBarResult::Tab& tab) const
    {
        return content(favicon(tab.page.favicon));
    }
    CommandBarResultArtwork operator()(const CommandBarResult::Bookmark& bookmark) const
    {
        const CommandBarPage& page = bookmark.page;
        if (lookups.dockBookmarks)
            for (const auto& entry : lookups.dockBookmarks())
                if (entry.id == page.id && entry.savedURL == page.address)
                    return content(entry.icon);
        if (auto saved = ask(lookups.savedFavicon, page.address))
            return content(saved);
        return content(favicon(page.favicon));
    }
    CommandBarResultArtwork operator()(const CommandBarResult::History& history) const
    {
        if (auto icon = ask(lookups.visitFavicon, history.visit))
            return content(icon);
        return content(firstDockIcon(lookups, history.visit.address));
    }
    CommandBarResultArtwork operator()(const CommandBarResult::Search&) const { return glyph("InputSearch"); }
    CommandBarResultArtwork operator()(const CommandBarResult::Google&) const { return glyph("InputSearch"); }
    CommandBarResultArtwork operator()(const CommandBarResult::Direct&) const { return glyph("FrameCopyURL"); }
    CommandBarResultArtwork operator()(const CommandBarResult::SendFeedback&) const { return glyph("SendFeedback"); }
    CommandBarResultArtwork operator()(const CommandBarResult::ChangeTheme&) const { return glyph("UtilityBroom"); }
};

} // namespace

// With the default empty lookups, every lookup step yields none, so a placement or history row
// shows the unavailable source, while a tab or bookmark can still use its page's favicon name. The
// result owns its data and may outlive the lookups.
CommandBarResultArtwork CommandBarResultArtwork::of(const CommandBarResult& row, const ArtworkLookups& lookups)
{
    return std::visit(Of {lookups}, row.value);
}

std::optional<std::string> CommandBarResultArtwork::faviconAddress(const CommandBarResult& row)
{
    if (const auto* history = std::get_if<CommandBarResult::History>(&row.value))
        return history->visit.address;
    if (const auto* bookmark = std::get_if<CommandBarResult::Bookmark>(&row.value))
        return bookmark->page.address;
    // A frame may have no address, in which case this too yields none.
    if (const auto* placement = std::get_if<CommandBarResult::Placement>(&row.value))
        return placement->frame.address;
    return std::nullopt;
}

void drawResultArtwork(QPainter& painter, const CommandBarResultArtwork& artwork, const QRectF& rect, const QColor& ink)
{
    // The font, pen and hints set below belong to the caller's painter, which goes on drawing its
    // own text, so they are put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (const auto* emoji = std::get_if<CommandBarResultArtwork::Emoji>(&artwork.value)) {
        QFont font = painter.font();
        font.setPixelSize(16);
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(rect, Qt::AlignCenter, emoji->text);
    } else if (const auto* glyphArt = std::get_if<CommandBarResultArtwork::Glyph>(&artwork.value)) {
        QRectF square(0, 0, 16, 16);
        // In a 20 by 40 area the glyph's square lands at (2, 12).
        square.moveCenter(rect.center());
        uikit::drawTemplateImage(painter, glyphArt->asset, square, ink);
    } else if (const auto* shown = std::get_if<CommandBarResultArtwork::Content>(&artwork.value)) {
        uikit::drawContentArtwork(painter, shown->source, uikit::ChromeContentArtworkSize::recent, rect, ink);
    }
    painter.restore();
}

} // namespace plenix::commandbar
