/*
 * Builds tab entries from saved frames, picks the name shown for a tab's source frame, and decides
 * what going back to that source does. Names prefer a caption, but only one recorded for the
 * frame's present address. The decision about a source compares a stored snapshot with the
 * library's present one and changes nothing itself.
 */
#include "app/library/session/FrameTabEntry.h"

#include "app/commandbar/CommandBarValues.h"

#include "app/library/navigation/UrlComponents.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace plenix::library {

namespace {

// Compared exactly and after trimming, so "webpage" in lower case still counts as a real name.
constexpr std::string_view placeholderName = "Webpage";

// White space and line breaks of Unicode, as UTF-8, besides the ASCII ones.
constexpr std::array<std::string_view, 19> wideSpaces {"\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002",
    "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F",
    "\u205F", "\u3000"};

enum class End { front, back };

// The size of the white space or line break at one end of the text; 0 when there is none.
std::size_t spaceAt(std::string_view text, End end)
{
    if (text.empty())
        return 0;
    // The cast is needed because std::isspace is undefined for negative values, which bytes of
    // UTF-8 text can be where char is signed.
    if (std::isspace(static_cast<unsigned char>(end == End::front ? text.front() : text.back())))
        return 1;
    // The size is in bytes, so a whole character is removed at a time: 2 for U+00A0, 3 for U+3000.
    for (const auto space : wideSpaces)
        if (end == End::front ? text.starts_with(space) : text.ends_with(space))
            return space.size();
    return 0;
}

// Strips one space per step until spaceAt returns 0, which it also does for text that has become
// empty. The result is a view into the argument and lives no longer than it.
std::string_view trimmed(std::string_view text)
{
    while (const auto size = spaceAt(text, End::front))
        text.remove_prefix(size);
    while (const auto size = spaceAt(text, End::back))
        text.remove_suffix(size);
    return text;
}

std::string lowered(std::string_view text)
{
    std::string result(text);
    std::ranges::transform(result, result.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// An empty address counts as none, so later code need not test for both.
std::optional<std::string> webpageAddress(const FrameRecord& record)
{
    const auto* page = std::get_if<FrameContent::Webpage>(&record.content.value);
    if (!page || page->address.empty())
        return std::nullopt;
    return page->address;
}

} // namespace

FrameNavigationFixture::FrameNavigationFixture(ID id, std::string title, std::string bookmarkTitle,
    std::optional<std::uint32_t> spatialSlot, std::optional<Identity<FrameTag>> savedID,
    FrameNavigationArtworkKind artwork, std::optional<std::string> webpageURL)
    : id(std::move(id))
    , title(std::move(title))
    , bookmarkTitle(std::move(bookmarkTitle))
    , spatialSlot(spatialSlot)
    , savedID(std::move(savedID))
    , artwork(std::move(artwork))
    , webpageURL(std::move(webpageURL))
{
}

FrameNavigationFixture::FrameNavigationFixture(const FrameRecord& record)
    : id(ID::of(record.id))
    , savedID(record.id)
    , webpageURL(webpageAddress(record))
{
    // Both titles are set in the body because they depend on webpageURL, which is declared after
    // them and therefore initialized later.
    title = tabTitle(record.name, webpageURL);
    const auto& caption = record.webpageCaption;
    // A caption recorded for another address is ignored, and the bookmark then takes the tab
    // title.
    bookmarkTitle = caption && webpageURL && caption->address == *webpageURL ? caption->title : title;
    // Only image media gets a picture here; other content keeps the default Unavailable artwork.
    if (const auto* media = std::get_if<FrameContent::Media>(&record.content.value);
        media && media->source.kind == MediaKind::image)
        artwork.value = FrameNavigationArtworkKind::Image {media->source.asset};
}

std::string FrameNavigationFixture::tabTitle(const std::string& name, const std::optional<std::string>& address)
{
    // The command bar names tabs by the same rule, so both read it from one place.
    return commandbar::tabTitle(name, address);
}

std::optional<std::string> FrameNavigationFixture::previewName(const FrameRecord& record)
{
    const auto* page = std::get_if<FrameContent::Webpage>(&record.content.value);
    if (!page)
        return std::nullopt;
    const auto& address = page->address;
    const auto& caption = record.webpageCaption;
    const std::string_view candidate = trimmed(caption && caption->address == address ? caption->title : record.name);
    // A candidate that is empty, the placeholder, the address itself or text containing "://" does
    // not read as a name, and the host is tried instead.
    if (!candidate.empty() && candidate != placeholderName && candidate != address
        && candidate.find("://") == std::string_view::npos)
        return std::string(candidate);
    const auto components = urlComponents(address);
    if (!components)
        return std::nullopt;
    // Lowered for the comparison only, so "HTTPS" is accepted too.
    const auto scheme = lowered(components->scheme);
    if (scheme != "http" && scheme != "https")
        return std::nullopt;
    if (!components->host || components->host->empty())
        return std::nullopt;
    return components->host;
}

TabSource::Action TabSource::action(std::uint64_t in, const std::optional<Identity<PlenixTag>>& plenix,
    const std::optional<TabSource>& current, bool recovering) const
{
    // Ownership and selection are checked first: a snapshot from another session, or from a plenix
    // not selected now, is retired whatever state its source is in.
    if (in != owner || !plenix || *plenix != edge.plenix)
        return {Retire {}};
    // The tab must still have the same source; a missing one or a changed edge cannot be followed.
    if (!current || current->owner != in || current->edge != edge)
        return {Unavailable {}};
    if (!current->archivedAt)
        return {Reveal {}};
    // An archived source is first only offered. The offer carries the present snapshot, including
    // its archive date, for the check below.
    if (!recovering)
        return {OfferReopen {*current}};
    // Reopens only the archiving that was offered. If the source was offered with date A, then
    // restored and archived again with date B, the dates differ and the result is Unavailable.
    if (archivedAt && archivedAt == current->archivedAt)
        return {Reopen {}};
    return {Unavailable {}};
}

} // namespace plenix::library
