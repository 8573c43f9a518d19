#pragma once

// What typed text means as a web destination: the one normaliser of typed or page-reported
// web addresses, and the command bar's split of its text into an address, a refusal or a search.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace plenix::commandbar {

namespace WebAddress {

// The canonical http or https address of `text`: trimmed, with "https://" put in front unless
// a scheme with "://" is given, and the scheme lower-cased; user information is dropped, so a
// typed login never reaches the stored records (a site that needs one asks for it). Nothing
// else of the address changes. None for blank text, inner white space, another scheme, a
// missing or empty host, or text that is not a URI.
[[nodiscard]] std::optional<std::string> normalized(std::string_view text);

} // namespace WebAddress

// Why typed text that looks like an address cannot be opened.
enum class DestinationRefusal {
    invalidAddress,    // "Enter a valid web address."
    unsupportedScheme, // "Only HTTP and HTTPS addresses can be opened."
};

// The sentence shown for a refusal.
std::string_view describe(DestinationRefusal refusal);

class CommandBarDestination {
public:
    struct Address {
        std::string address; // normalised
        friend bool operator==(const Address&, const Address&) = default;
    };
    struct Invalid {
        DestinationRefusal refusal;
        friend bool operator==(const Invalid&, const Invalid&) = default;
    };
    struct Search {
        friend bool operator==(const Search&, const Search&) = default;
    };

    // Classifies text as the command bar passes it (already trimmed; nothing is trimmed here).
    explicit CommandBarDestination(std::string_view text);

    const std::variant<Address, Invalid, Search>& value() const { return value_; }

    friend bool operator==(const CommandBarDestination&, const CommandBarDestination&) = default;

private:
    static bool valid(std::string_view host);

    std::variant<Address, Invalid, Search> value_;
};

} // namespace plenix::commandbar
