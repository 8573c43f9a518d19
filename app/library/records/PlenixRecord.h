#pragma once

#include "app/library/records/Identity.h"
#include "app/library/records/RecordCoding.h"

#include <optional>
#include <string>

namespace plenix::library {

// The camera with which a plenix was last seen, in plenix coordinates. Reading does not
// validate the values; a camera from the board is stored only with a finite positive scale.
struct CameraRecord {
    double x = 0;
    double y = 0;
    double scale = 1.0;

    friend bool operator==(const CameraRecord&, const CameraRecord&) = default;
};

// The saved description of one plenix. Frames, connectors and its theme are records of their own.
struct PlenixRecord {
    Identity<PlenixTag> id;
    std::string name;
    bool open = true;
    CameraRecord camera;
    std::optional<std::string> emoji;

    friend bool operator==(const PlenixRecord&, const PlenixRecord&) = default;
};

template <>
inline constexpr RecordForm recordForm<CameraRecord> = RecordForm::readWrite;
template <>
inline constexpr RecordForm recordForm<PlenixRecord> = RecordForm::readWrite;

} // namespace plenix::library
