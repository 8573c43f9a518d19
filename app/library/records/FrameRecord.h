#pragma once

#include "app/library/records/Date.h"
#include "app/library/records/FrameContent.h"
#include "app/library/records/FrameMetadata.h"
#include "app/library/records/Identity.h"
#include "app/library/records/RecordCoding.h"
#include "app/library/records/ViewerRestoration.h"

#include <cstdint>
#include <optional>
#include <string>

namespace plenix::library {

// A frame's rectangle and stacking value on its board, exactly as the board saves them.
struct Placement {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    std::uint64_t stacking = 0;

    friend bool operator==(const Placement&, const Placement&) = default;
};

// The new origin of one frame of a branch move; never written as a payload by itself.
struct FramePosition {
    Identity<FrameTag> frame;
    double x = 0;
    double y = 0;

    friend bool operator==(const FramePosition&, const FramePosition&) = default;
};

// The persisted description of one frame; every save writes the whole record. The store
// reads "$.artifact.rawValue", "$.content.webpage._0" and "$.archivedAt" of its payload
// directly, so those paths are part of the format.
struct FrameRecord {
    Identity<FrameTag> id;
    Identity<PlenixTag> plenix;
    Identity<ArtifactTag> artifact;
    std::string name;
    FrameContent content;
    Placement placement;
    ViewerRestoration restoration;
    std::optional<Identity<HistoryTag>> historyEntry;
    std::optional<SavedPageCaption> webpageCaption;
    std::optional<Identity<AssetTag>> sizedImageAsset;
    std::optional<Date> archivedAt;
    std::optional<bool> keepsBranchTidy; // only true makes the frame a tidy root

    friend bool operator==(const FrameRecord&, const FrameRecord&) = default;
};

// The record's descriptive fields, as saved frames are listed without their geometry.
inline SavedFrameMetadata savedMetadata(const FrameRecord& record)
{
    return SavedFrameMetadata {record.id, record.plenix, record.artifact, record.name, record.content,
        record.webpageCaption, record.archivedAt};
}

template <>
inline constexpr RecordForm recordForm<Placement> = RecordForm::readWrite;
template <>
inline constexpr RecordForm recordForm<FrameRecord> = RecordForm::readWrite;

} // namespace plenix::library
