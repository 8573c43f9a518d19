#pragma once

#include "app/library/records/Expected.h"
#include "app/library/records/FrameContent.h"
#include "app/library/records/Identity.h"
#include "app/library/records/LibraryFailure.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace plenix::library {

// One local import in flight. The store records the asset and frame pair while the copy
// runs, so an interrupted import can be rolled back at the next start.
struct ImportTicket {
    Identity<AssetTag> asset;
    Identity<FrameTag> frame;
    std::filesystem::path staging; // named by the asset's identity text
    std::filesystem::path final;   // named by the asset's identity text

    friend bool operator==(const ImportTicket&, const ImportTicket&) = default;
};

// A finished copy, handed from the copying task to the session.
struct CopiedAsset {
    ImportTicket ticket;
    std::int64_t bytes = 0;
    MediaKind kind = MediaKind::image;
    std::string originalName;
    std::string originalPath;

    friend bool operator==(const CopiedAsset&, const CopiedAsset&) = default;
};

struct AssetFiles {
    // How many leading bytes of a finished remote file are sniffed.
    static constexpr std::size_t remoteSniffBytes = 4096;

    static constexpr std::string_view unsupportedMessage = describe(LibraryRefusal::unsupportedFile);

    // What a file is, from exactly the bytes given; the name of the file never counts.
    // Codecs and SVG safety are the media decoders' to check later.
    static Expected<MediaKind, LibraryFailure> classify(std::span<const std::uint8_t> bytes);
    static Expected<MediaKind, LibraryFailure> classify(std::string_view bytes);
};

} // namespace plenix::library
