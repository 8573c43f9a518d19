#pragma once

// What the command bar shows at one moment: its rows in titled sections, how to lay them out,
// the row to highlight first and the place of every row by its identity.

#include "app/commandbar/CommandBarValues.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace plenix::commandbar {

struct CommandBarResultList {
    struct Layout {
        struct Unavailable {
            std::string message; // shown in place of rows
            friend bool operator==(const Unavailable&, const Unavailable&) = default;
        };
        struct Recents {
            friend bool operator==(const Recents&, const Recents&) = default;
        };
        struct Split {
            friend bool operator==(const Split&, const Split&) = default;
        };
        struct Single {
            friend bool operator==(const Single&, const Single&) = default;
        };

        std::variant<Unavailable, Recents, Split, Single> value;

        static Layout unavailable(std::string message) { return {Unavailable {std::move(message)}}; }
        static Layout recents() { return {Recents {}}; }
        static Layout split() { return {Split {}}; }
        static Layout single() { return {Single {}}; }

        friend bool operator==(const Layout&, const Layout&) = default;
    };

    struct Section {
        std::string title; // may be empty; also the section's identity in the views
        std::vector<CommandBarResult> rows;
    };

    // Keeps the sections that hold rows, in order; prefers the given row, else the first row.
    // The rows' identities must be unique across the sections.
    CommandBarResultList(Layout layout, std::vector<Section> sections, std::optional<CommandBarResult::ID> preferred);

    // The recent tabs and searches of rows given oldest first: newest first, each row once,
    // at most 64 in all; rows of other kinds are left out.
    static CommandBarResultList recents(const std::vector<CommandBarResult>& rows);

    Layout layout;
    std::vector<Section> sections;
    std::vector<CommandBarResult> rows;
    std::optional<CommandBarResult::ID> preferred;
    std::unordered_map<CommandBarResult::ID, std::size_t> positions;
};

} // namespace plenix::commandbar
