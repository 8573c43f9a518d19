#pragma once

// The command bar's built-in demonstration data: recent tabs and searches, a small catalog to
// search, and the six named sets of the development preview. Constants built in memory only.

#include "app/commandbar/CommandBarCatalog.h"
#include "app/commandbar/CommandBarValues.h"

#include <optional>
#include <string_view>
#include <vector>

namespace plenix::commandbar {

class CommandBarRecentFixtures {
public:
    enum class Set { sample, overflow, tabs, searches, empty, consuming };

    // Exactly the six names, case-sensitive and untrimmed.
    static std::optional<CommandBarRecentFixtures> fromRawValue(std::string_view rawValue);
    explicit CommandBarRecentFixtures(Set set)
        : set_(set)
    {
    }

    Set set() const { return set_; }
    std::string_view rawValue() const;

    // The recent rows of the set, oldest first.
    std::vector<CommandBarResult> chronological() const;
    // The catalog of the set: the four tab pages (and the older pages of `overflow`), the
    // bookmark and the two actions.
    CommandBarCatalog catalog() const;

    // The fixed rows, made once and shared.
    static const CommandBarResult& roadmap();
    static const CommandBarResult& product();
    static const CommandBarResult& shortcuts();
    static const std::vector<CommandBarResult>& older();

    friend bool operator==(const CommandBarRecentFixtures&, const CommandBarRecentFixtures&) = default;

private:
    Set set_;
};

} // namespace plenix::commandbar
