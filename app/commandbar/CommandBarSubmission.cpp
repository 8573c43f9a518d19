/*
 * Turns an intent that opens a page into one address paired with its target, or into a refusal
 * with a sentence for the user. Typed addresses are read by CommandBarDestination, searches are
 * built by searchURL on an endpoint that searchEndpoint picks, and bookmarks and visits supply
 * their stored address. The paths that yield an address meet at one last length check, so a built
 * address obeys the same limit as a typed one.
 */
#include "app/commandbar/CommandBarSubmission.h"

#include "app/commandbar/WebAddress.h"
#include "platform/TextFolding.h"
#include "platform/UriComponents.h"

namespace plenix::commandbar {

namespace {

using Refused = std::unexpected<SubmissionRefusal>;

// Counts bytes, and the limit itself passes: 16384 bytes are accepted, 16385 are not.
bool tooLong(std::string_view text)
{
    return text.size() > CommandBarSubmission::longestAddress;
}

// What a query item's value may hold unencoded: the query characters but the ones that
// separate items ("&", "=") and "+", which servers read as a blank.
bool unencoded(unsigned char c)
{
    // The written-out ranges do not depend on the locale, and no byte of a multi-byte UTF-8
    // character matches.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("-._~!$'()*,;:@/?").find(static_cast<char>(c)) != std::string_view::npos;
}

// Escapes byte by byte, so "é" (C3 A9) becomes "%C3%A9". "%" is escaped too: typed "%20" goes out
// as "%2520" and is searched literally.
std::string encodedValue(std::string_view text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size() * 3);
    for (const char c : text) {
        // A plain char may be negative, and the shift below would then index before the table.
        const auto byte = static_cast<unsigned char>(c);
        if (unencoded(byte)) {
            result.push_back(c);
        } else {
            result.push_back('%');
            result.push_back(digits[byte >> 4]);
            result.push_back(digits[byte & 0x0F]);
        }
    }
    return result;
}

} // namespace

std::string_view describe(SubmissionRefusal refusal)
{
    switch (refusal) {
    case SubmissionRefusal::tooLong:
        return "This destination is too long to save. Shorten it and try again.";
    case SubmissionRefusal::invalidAddress:
        return "Enter a valid HTTP or HTTPS address.";
    case SubmissionRefusal::noSearchTerm:
        return "Enter a search term.";
    case SubmissionRefusal::bookmarkChanged:
        return "This bookmark has changed. Choose a current result.";
    case SubmissionRefusal::notAnAddress:
        return "Choose a web address or a Google search.";
    case SubmissionRefusal::unsearchable:
        return "Edit the search and try again.";
    }
    // Reached only by a value that is none of the enumerators.
    return "Choose a web address or a Google search.";
}

const std::string& CommandBarSubmission::google()
{
    static const std::string endpoint = "https://www.google.com/search";
    return endpoint;
}

std::expected<CommandBarSubmission, SubmissionRefusal> CommandBarSubmission::make(const CommandBarTarget& target,
    const CommandBarIntent& intent, const std::optional<library::BookmarkFixture>& bookmark,
    std::string_view searchEndpoint)
{
    std::string candidate;
    if (const auto* open = std::get_if<CommandBarIntent::OpenURL>(&intent.value)) {
        // Measured before trimming, so surrounding blanks count towards the limit.
        if (tooLong(open->address))
            return Refused(SubmissionRefusal::tooLong);
        const CommandBarDestination destination(platform::trimmedWhiteSpace(open->address));
        const auto* address = std::get_if<CommandBarDestination::Address>(&destination.value());
        if (address == nullptr)
            return Refused(SubmissionRefusal::invalidAddress);
        candidate = address->address;
    } else if (const auto* search = std::get_if<CommandBarIntent::SearchOnGoogle>(&intent.value)) {
        if (tooLong(search->words))
            return Refused(SubmissionRefusal::tooLong);
        if (platform::trimmedWhiteSpace(search->words).empty())
            return Refused(SubmissionRefusal::noSearchTerm);
        // Only emptiness is judged on the trimmed words; the words go out as typed.
        auto url = searchURL(search->words, searchEndpoint);
        if (!url)
            return Refused(url.error());
        candidate = std::move(*url);
    } else if (const auto* open = std::get_if<CommandBarIntent::OpenBookmark>(&intent.value)) {
        // Both id and address must still match, so a row made before the bookmark was edited or
        // removed does not open something else.
        if (!bookmark || bookmark->id != open->id || bookmark->savedURL != open->address)
            return Refused(SubmissionRefusal::bookmarkChanged);
        candidate = bookmark->savedURL;
    } else if (const auto* revisit = std::get_if<CommandBarIntent::Revisit>(&intent.value)) {
        candidate = revisit->visit.address;
    } else {
        return Refused(SubmissionRefusal::notAnAddress);
    }
    // Needed after the earlier checks because encoding can triple a text: 6000 bytes of "é" pass
    // above and exceed 18000 here. Stored addresses are measured only here.
    if (tooLong(candidate))
        return Refused(SubmissionRefusal::tooLong);
    return CommandBarSubmission {target, std::move(candidate)};
}

std::string CommandBarSubmission::searchEndpoint(
    const std::function<std::optional<std::string>(std::string_view)>& environment)
{
    // An empty std::function throws when called, so it is tested first. An unset variable compares
    // unequal to "1".
    if (!environment || environment("PLENIX_TEST_MODE") != "1")
        return google();
    const auto endpoint = environment("PLENIX_TEST_SEARCH_ENDPOINT");
    if (!endpoint)
        return google();
    const auto components = platform::UriComponents::parse(*endpoint);
    // Only scheme and host are compared; port and path may vary.
    if (!components || components->schemeText() != "http" || components->hostText() != "127.0.0.1")
        return google();
    return *endpoint;
}

std::expected<std::string, SubmissionRefusal> CommandBarSubmission::searchURL(std::string_view text,
    std::string_view endpoint)
{
    const auto components = platform::UriComponents::parse(endpoint);
    if (!components)
        return Refused(SubmissionRefusal::unsearchable);
    const std::string& whole = components->text;
    std::size_t end = whole.size();
    if (components->fragment)
        end = components->fragment->offset - 1;
    if (components->query)
        end = components->query->offset - 1;
    std::string result = whole.substr(0, end) + "?q=";
    // "+" is already encoded with the rest.
    result += encodedValue(text);
    if (const auto fragment = components->fragmentText())
        result += "#" + std::string(*fragment);
    return result;
}

} // namespace plenix::commandbar
