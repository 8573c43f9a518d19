/*
 * Supplies an environment lookup that answers from a fixed map instead of the process environment.
 */
#pragma once

#include "native/bridge/BridgeSettings.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace plenix::native::testing {

// An environment of fixed variables that remembers which names were asked for.
struct TestEnvironment {
    std::map<std::string, std::string> values;
    // Shared with each lookup handed out, so names asked through a copied function still show up
    // here.
    std::shared_ptr<std::set<std::string>> asked = std::make_shared<std::set<std::string>>();

    EnvironmentLookup lookup() const
    {
        // The values are copied: later changes to the map do not reach this lookup.
        return [values = values, asked = asked](std::string_view name) -> std::optional<std::string> {
            // Noted before the search, so unset names are remembered too.
            asked->insert(std::string(name));
            const auto found = values.find(std::string(name));
            if (found == values.end())
                return std::nullopt;
            return found->second;
        };
    }
};

} // namespace plenix::native::testing
