#pragma once

// Small helpers shared by the store's own sources; not for use outside the store.

#include "app/library/store/StoreFailure.h"

#include "app/library/records/Expected.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace plenix::library::store {

inline std::string columnText(sqlite3_stmt* statement, int column)
{
    const auto* text = sqlite3_column_text(statement, column);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// A stored image of 1 to `maximum` bytes, copied out; none for NULL or any other size.
[[nodiscard]] inline std::optional<std::vector<std::uint8_t>> boundedImage(sqlite3_stmt* statement, int column,
    std::size_t maximum)
{
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
    if (bytes == nullptr || size < 1 || size > maximum)
        return std::nullopt;
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

// Removes the file when it exists; a file that is already gone is no failure.
[[nodiscard]] inline Expected<std::monostate, StoreFailure> removeFile(const std::filesystem::path& file)
{
    std::error_code error;
    std::filesystem::remove(file, error);
    if (error)
        return failure(StoreFailure(FileSystemFailure {file.string(), error}));
    return std::monostate {};
}

} // namespace plenix::library::store
