/*
 * Makes resource files whose first bytes fit a media kind, and finds files in the remote folders
 * that the database does not account for.
 */
#pragma once

#include "tests/app/library/store/CommitTesting.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace plenix::library::testing {

using namespace std::string_literals;

// Leading bytes that sniff as each kind, padded to `bytes`.
inline std::string resourceBytes(MediaKind kind, std::size_t bytes)
{
    // The `s` suffix keeps the zero bytes of the last head. That literal is split after `\x20`
    // because the `f` that follows would be read as one more hex digit.
    std::string head = kind == MediaKind::pdf ? "%PDF-1.7\n"s
        : kind == MediaKind::image            ? "\x89PNG\r\n\x1A\n"s
                                              : "\0\0\0\x20"
                                                "ftypisom"s;
    // The first resize pads and the second cuts, so the result has exactly `bytes` bytes: 4 bytes
    // of a pdf give "%PDF".
    head.resize(std::max(bytes, head.size()), ' ');
    head.resize(bytes);
    return head;
}

inline void writeResource(const std::filesystem::path& file, MediaKind kind, std::size_t bytes)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << resourceBytes(kind, bytes);
}

// Every file of the two remote folders has its `assets` row under the same name.
inline std::vector<std::string> filesWithoutAssetRow(const std::filesystem::path& root, RawDatabase& db)
{
    std::vector<std::string> strays;
    for (const char* folder : {"RemoteStaging", "RemoteCache"}) {
        // With the error code, a missing folder counts as empty instead of throwing.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(root / folder, error)) {
            const auto name = entry.path().filename().string();
            // Whatever is still in RemoteStaging is a stray, with or without a row.
            if (folder == std::string("RemoteStaging")
                || db.value("SELECT count(*) FROM assets WHERE filename='" + name + "'") != "1")
                strays.push_back(std::string(folder) + "/" + name);
        }
    }
    return strays;
}

} // namespace plenix::library::testing
