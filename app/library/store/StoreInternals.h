#pragma once

// Small helpers shared by the store's own sources; not for use outside the store.

#include "app/library/store/StoreFailure.h"

#include "app/library/records/Expected.h"

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <variant>

namespace plenix::library::store {

inline std::string columnText(sqlite3_stmt* statement, int column)
{
    const auto* text = sqlite3_column_text(statement, column);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// Removes the file when it exists; a file that is already gone is no failure.
inline Expected<std::monostate, StoreFailure> removeFile(const std::filesystem::path& file)
{
    std::error_code error;
    std::filesystem::remove(file, error);
    if (error)
        return failure(StoreFailure(FileSystemFailure {file.string(), error}));
    return std::monostate {};
}

} // namespace plenix::library::store
