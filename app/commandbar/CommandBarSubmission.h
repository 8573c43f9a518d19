#pragma once

// The last check between the command bar and the opening of a page: an intent that opens an
// address, with where it lands, becomes one validated address, or a refusal the command bar
// shows. Also the choice of the web-search endpoint and the building of search addresses.

#include "app/commandbar/CommandBarValues.h"
#include "app/library/records/BookmarkFixture.h"

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace plenix::commandbar {

// Why an intent opens nothing.
enum class SubmissionRefusal {
    tooLong,         // "This destination is too long to save. Shorten it and try again."
    invalidAddress,  // "Enter a valid HTTP or HTTPS address."
    noSearchTerm,    // "Enter a search term."
    bookmarkChanged, // "This bookmark has changed. Choose a current result."
    notAnAddress,    // "Choose a web address or a Google search."
    unsearchable,    // "Edit the search and try again."
};

std::string_view describe(SubmissionRefusal refusal);

struct CommandBarSubmission {
    // The longest address that is opened, in UTF-8 bytes.
    static constexpr std::size_t longestAddress = 16384;

    CommandBarTarget target;
    std::string address;

    // The address `intent` opens at `target`. `bookmark` is the dock's current bookmark for
    // an `openBookmark` intent; `searchEndpoint` the address searches go to.
    [[nodiscard]] static std::expected<CommandBarSubmission, SubmissionRefusal> make(const CommandBarTarget& target,
        const CommandBarIntent& intent, const std::optional<library::BookmarkFixture>& bookmark,
        std::string_view searchEndpoint);

    // The built-in endpoint, unless test mode names an http endpoint on 127.0.0.1.
    [[nodiscard]] static std::string searchEndpoint(
        const std::function<std::optional<std::string>(std::string_view)>& environment);

    // The endpoint with its query replaced by the one item "q" holding `text`, encoded.
    [[nodiscard]] static std::expected<std::string, SubmissionRefusal> searchURL(std::string_view text,
        std::string_view endpoint);

    // The built-in web-search endpoint.
    static const std::string& google();

    friend bool operator==(const CommandBarSubmission&, const CommandBarSubmission&) = default;
};

} // namespace plenix::commandbar
