#pragma once

#include "app/library/records/Identity.h"
#include "app/library/records/RecordCoding.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace plenix::library {

enum class MediaKind;

// Where a medium fetched from the web came from; kept inside its media source.
struct RemoteResource {
    std::string originalURL; // the address requested
    std::string finalURL;    // the address finally received from
    std::optional<Identity<FrameTag>> sourceFrame;

    friend bool operator==(const RemoteResource&, const RemoteResource&) = default;
};

// One acquisition in flight; memory only. The finished file is stored only when it has
// exactly `bytes` bytes and sniffs as `kind`.
struct RemoteTicket {
    Identity<AssetTag> asset;
    Identity<FrameTag> frame;
    std::int64_t bytes = 0;
    MediaKind kind {};
    std::filesystem::path staging; // written while the bytes arrive
    std::filesystem::path final;   // where the stored asset lives
};

template <>
inline constexpr RecordForm recordForm<RemoteResource> = RecordForm::readWrite;

} // namespace plenix::library
