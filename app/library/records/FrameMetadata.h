#pragma once

#include "app/library/records/Date.h"
#include "app/library/records/FrameContent.h"
#include "app/library/records/Identity.h"
#include "app/library/records/RecordCoding.h"

#include <optional>
#include <string>

namespace plenix::library {

// The address and title a web frame's page last showed. It applies only while `address`
// equals the frame's current address exactly.
struct SavedPageCaption {
    std::string address;
    std::string title;

    friend bool operator==(const SavedPageCaption&, const SavedPageCaption&) = default;
};

// The descriptive fields of a stored frame payload, without geometry or viewer state.
// Read only: it has no encoding and no equality.
struct SavedFrameMetadata {
    Identity<FrameTag> id;
    Identity<PlenixTag> plenix;
    Identity<ArtifactTag> artifact;
    std::string name;
    FrameContent content;
    std::optional<SavedPageCaption> webpageCaption;
    std::optional<Date> archivedAt;
};

template <>
inline constexpr RecordForm recordForm<SavedPageCaption> = RecordForm::readWrite;
template <>
inline constexpr RecordForm recordForm<SavedFrameMetadata> = RecordForm::readOnly;

} // namespace plenix::library
