#pragma once

#include "app/library/records/FrameContent.h"
#include "app/library/records/Identity.h"
#include "app/library/records/RecordCoding.h"
#include "app/library/records/ViewerRestoration.h"

#include <cstdint>
#include <optional>
#include <string>

namespace plenix::library {

// One place in a frame's logical history; stored one payload per row of `history_entries`,
// whose `position` column repeats `order`.
struct HistoryEntry {
    Identity<HistoryTag> id;
    Identity<FrameTag> frame;
    Identity<ArtifactTag> artifact;
    std::string title;
    FrameContent content;
    ViewerRestoration restoration;
    std::int64_t order = 0;
    std::optional<bool> reloadable;

    friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

template <>
inline constexpr RecordForm recordForm<HistoryEntry> = RecordForm::readWrite;

} // namespace plenix::library
