/*
 * Sorts a failed library opening into one cause that can be shown to the user. diagnoseOpening
 * keeps a cause that was already found, then judges by the error code or the error text, then lets
 * SQLite check the file, and last looks at permissions and free space. The first step that finds a
 * cause ends the search, so the order decides when several apply. isTruncatedLibrary stands apart
 * and compares the page count in the file's header with the file's size.
 */
#include "app/library/store/OpeningDiagnosis.h"

#include "app/library/store/LibraryStore.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <string_view>

#include <sys/statvfs.h>
#include <unistd.h>

namespace plenix::library {

namespace {

using Cause = OpeningFailure::Cause;

// Compares whole texts, since the failure carries SQLite's message and no result code; a detail
// with anything added does not match.
bool is(std::string_view detail, int code)
{
    return detail == sqlite3_errstr(code);
}

std::optional<Cause> fromFileSystem(const std::error_code& code)
{
    switch (code.value()) {
    case ENOSPC:
    case EDQUOT:
        return Cause::diskFull;
    case EACCES:
    case EPERM:
    case EROFS:
        return Cause::notWritable;
    case ENOTDIR:
    case EEXIST:
        return Cause::notALibraryFile;
    default:
        return std::nullopt;
    }
}

std::optional<Cause> fromSQLite(std::string_view detail)
{
    if (detail == LibraryStore::newerLibraryText)
        return Cause::newerVersion;
    if (is(detail, SQLITE_NOTADB))
        return Cause::notALibraryFile;
    if (is(detail, SQLITE_CORRUPT))
        return Cause::damaged;
    if (is(detail, SQLITE_FULL))
        return Cause::diskFull;
    if (is(detail, SQLITE_READONLY) || is(detail, SQLITE_PERM) || is(detail, SQLITE_CANTOPEN))
        return Cause::notWritable;
    return std::nullopt;
}

// Reads the file without taking locks or touching its log: an immutable read-only
// connection. Answers SQLite's verdict of the first page and a quick check.
std::optional<Cause> probe(const std::filesystem::path& file, std::string& detail)
{
    std::error_code error;
    // To SQLite an empty file is a valid empty database and would pass the check, so it gets no
    // verdict here.
    if (!std::filesystem::is_regular_file(file, error) || std::filesystem::file_size(file, error) == 0)
        return std::nullopt;
    sqlite3* db = nullptr;
    const std::string uri = "file:" + file.string() + "?immutable=1";
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, so it is closed here too;
        // closing null does nothing.
        sqlite3_close(db);
        return std::nullopt;
    }
    std::optional<Cause> cause;
    sqlite3_stmt* statement = nullptr;
    // One reported problem is enough for a verdict; a sound file answers with the single row "ok".
    int result = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &statement, nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_step(statement);
    if (result == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        if (text == nullptr || std::string_view(text) != "ok") {
            cause = Cause::damaged;
            detail = text != nullptr ? text : sqlite3_errstr(SQLITE_CORRUPT);
        }
    } else if ((result & 0xff) == SQLITE_NOTADB || (result & 0xff) == SQLITE_CORRUPT) {
        // The low byte of an extended result is its primary code: 267 & 0xff gives 11,
        // SQLITE_CORRUPT.
        cause = (result & 0xff) == SQLITE_NOTADB ? Cause::notALibraryFile : Cause::damaged;
        detail = sqlite3_errmsg(db);
    }
    // The texts are copied into detail before this, as they die with the statement or the
    // connection. The statement goes first because sqlite3_close refuses a connection that still
    // has one.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return cause;
}

bool diskFull(const std::filesystem::path& root)
{
    struct statvfs space { };
    // f_bavail leaves out blocks reserved for root, so a disk with nothing but that reserve counts
    // as full. A failed statvfs counts as not full.
    return ::statvfs(root.c_str(), &space) == 0 && space.f_bavail == 0;
}

std::uint32_t bigEndian(const std::array<unsigned char, 100>& header, std::size_t at)
{
    // Each byte is widened before its shift, so a high bit moved by 24 places cannot land in the
    // sign of an int. The bytes 0, 0, 1, 2 give 258.
    return (std::uint32_t(header[at]) << 24) | (std::uint32_t(header[at + 1]) << 16)
        | (std::uint32_t(header[at + 2]) << 8) | std::uint32_t(header[at + 3]);
}

} // namespace

std::string OpeningFailure::description() const
{
    const auto line = [this](std::string_view what) {
        std::string text = std::string(what) + ": " + library;
        if (!detail.empty())
            text += " (" + detail + ")";
        return text;
    };
    switch (cause) {
    case Cause::openElsewhere:
        return line("The library is open in another Plenix");
    case Cause::notALibraryFile:
        return line("This is not a Plenix library file");
    case Cause::damaged:
        return line("The library file is damaged");
    case Cause::newerVersion:
        return line("The library is from a newer version of Plenix");
    case Cause::notWritable:
        return line("The library is not writable");
    case Cause::diskFull:
        return line("The disk is full");
    case Cause::other:
        break;
    }
    return line("The library could not be opened");
}

OpeningFailure diagnoseOpening(const std::filesystem::path& root, const StoreFailure& failure)
{
    if (const auto* opening = failure.openingFailure())
        return *opening;
    std::error_code error;
    auto folder = std::filesystem::absolute(root.empty() ? std::filesystem::path(".") : root, error);
    if (error)
        folder = root;
    const auto file = folder / LibraryStore::databaseName;
    // The detail starts as the failure's text, which fromSQLite matches; probe replaces it when it
    // finds a cause of its own.
    OpeningFailure found {Cause::other, file.string(), failure.description()};

    if (const auto* system = std::get_if<FileSystemFailure>(&failure.value)) {
        found.library = folder.string();
        found.cause = fromFileSystem(system->code).value_or(Cause::other);
        return found;
    }
    if (std::filesystem::exists(file, error) && !std::filesystem::is_regular_file(file, error)) {
        found.cause = Cause::notALibraryFile;
        return found;
    }
    if (const auto cause = fromSQLite(found.detail)) {
        found.cause = *cause;
        // A refused write on a disk with no room left is the full disk.
        if (found.cause == Cause::notWritable && diskFull(folder))
            found.cause = Cause::diskFull;
        return found;
    }
    if (const auto cause = probe(file, found.detail)) {
        found.cause = *cause;
        return found;
    }
    // The file's own permission counts only if it exists, since a missing file can still be
    // created in a writable folder.
    if (::access(folder.c_str(), W_OK) != 0
        || (std::filesystem::exists(file, error) && ::access(file.c_str(), W_OK) != 0))
        found.cause = Cause::notWritable;
    else if (diskFull(folder))
        found.cause = Cause::diskFull;
    return found;
}

bool isTruncatedLibrary(const std::filesystem::path& file)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error || size < 100)
        return false;
    // Pages past the end of the file may still be in the log.
    const auto log = std::filesystem::path(file.string() + "-wal");
    if (std::filesystem::exists(log, error) && std::filesystem::file_size(log, error) > 0)
        return false;
    std::array<unsigned char, 100> header {};
    std::ifstream in(file, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(header.data()), header.size()))
        return false;
    if (std::string_view(reinterpret_cast<const char*>(header.data()), 16) != std::string_view("SQLite format 3\0", 16))
        return false;
    // The bytes 16 and 0 give 16 * 256 = 4096. A size of 65536 does not fit in two bytes and is
    // stored as 0 and 1.
    const std::uint32_t pageSize =
        header[16] == 0 && header[17] == 1 ? 65536u : (std::uint32_t(header[16]) << 8) | header[17];
    const auto pages = bigEndian(header, 28);
    // The header's page count holds only while its version number matches the change counter.
    if (pageSize < 512 || pages == 0 || bigEndian(header, 92) != bigEndian(header, 24))
        return false;
    // Widened first, as the product can pass 32 bits. Ten pages of 4096 need 40960 bytes, so a
    // file of 40000 is cut short.
    return std::uintmax_t(pages) * pageSize > size;
}

} // namespace plenix::library
