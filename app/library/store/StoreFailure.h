#pragma once

#include "app/library/records/LibraryFailure.h"
#include "app/library/records/RecordCoding.h"
#include "platform/FileSystemFailure.h"

#include <string>
#include <system_error>
#include <variant>

namespace plenix::library {

// The library root could not be made; the file system's own error.
using FileSystemFailure = platform::FileSystemFailure;

// Why a library could not be opened, sorted for the user, with the file it is about and the
// error it came from (SQLite's text, or the file system's).
struct OpeningFailure {
    // Stored nowhere; the order is the order of the checks.
    enum class Cause { openElsewhere, notALibraryFile, damaged, newerVersion, notWritable, diskFull, other };
    Cause cause = Cause::other;
    std::string library;
    std::string detail;

    // One line: what is wrong, where, and the underlying error.
    std::string description() const;
    friend bool operator==(const OpeningFailure&, const OpeningFailure&) = default;
};

// What a store operation can fail with: the library's own refusal (with SQLite's text
// where the database failed), or a record coder's or the file system's error unchanged.
struct StoreFailure {
    std::variant<LibraryFailure, DecodingError, EncodingError, FileSystemFailure, OpeningFailure> value;

    StoreFailure(LibraryFailure failure)
        : value(std::move(failure))
    {
    }
    StoreFailure(DecodingError error)
        : value(std::move(error))
    {
    }
    StoreFailure(EncodingError error)
        : value(std::move(error))
    {
    }
    StoreFailure(FileSystemFailure error)
        : value(std::move(error))
    {
    }
    StoreFailure(OpeningFailure error)
        : value(std::move(error))
    {
    }

    std::string description() const
    {
        return std::visit([](const auto& error) { return std::string(error.description()); }, value);
    }
    const LibraryFailure* libraryFailure() const { return std::get_if<LibraryFailure>(&value); }
    const OpeningFailure* openingFailure() const { return std::get_if<OpeningFailure>(&value); }
    // The failure as the library shows it: its refusal, or the lower layer's sentence.
    LibraryFailure asLibraryFailure() const
    {
        if (const auto* failure = libraryFailure())
            return *failure;
        return LibraryFailure {description()};
    }

    friend bool operator==(const StoreFailure&, const StoreFailure&) = default;
};

} // namespace plenix::library
