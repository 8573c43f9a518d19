#pragma once

#include "app/library/records/Identity.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace plenix::library {

// One item of the engine's back/forward list of a page, as its navigation report gives it.
struct EngineHistoryEntry {
    std::int64_t id = 0; // meaningful only against the same page's earlier reports
    std::string url;
    std::string title;

    friend bool operator==(const EngineHistoryEntry&, const EngineHistoryEntry&) = default;
};

// Fresh identities for an item that may become a new logical entry.
struct NewHistoryIdentity {
    Identity<HistoryTag> entry;
    Identity<ArtifactTag> artifact;

    friend bool operator==(const NewHistoryIdentity&, const NewHistoryIdentity&) = default;
};

// One report item: "id" (an integer) and "url" (text) are required, so an item lacking
// either is dropped; "title" reads as empty when absent or not text.
std::optional<EngineHistoryEntry> engineHistoryEntry(const nlohmann::json& item);

} // namespace plenix::library
