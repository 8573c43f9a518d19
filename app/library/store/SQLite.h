#pragma once

// Owning handles of the SQLite C interface, private to the store.

#include <sqlite3.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace plenix::library {

// The one connection of a store; closing it abandons any open transaction.
class SQLiteConnection {
public:
    explicit SQLiteConnection(sqlite3* pointer)
        : pointer_(pointer)
    {
    }
    ~SQLiteConnection()
    {
        if (pointer_ != nullptr)
            sqlite3_close(pointer_);
    }
    SQLiteConnection(const SQLiteConnection&) = delete;
    SQLiteConnection& operator=(const SQLiteConnection&) = delete;

    sqlite3* pointer() const { return pointer_; }

private:
    sqlite3* pointer_;
};

// A prepared statement, finalized on every path by its owner going out of scope; one
// borrowed from the store's cache is reset and handed back instead.
class SQLiteStatement {
public:
    SQLiteStatement() = default;
    explicit SQLiteStatement(sqlite3_stmt* pointer)
        : pointer_(pointer)
    {
    }
    SQLiteStatement(sqlite3_stmt* pointer, bool* borrowed)
        : pointer_(pointer)
        , borrowed_(borrowed)
    {
    }
    ~SQLiteStatement() { release(); }
    SQLiteStatement(SQLiteStatement&& other) noexcept
        : pointer_(std::exchange(other.pointer_, nullptr))
        , borrowed_(std::exchange(other.borrowed_, nullptr))
    {
    }
    SQLiteStatement& operator=(SQLiteStatement&& other) noexcept
    {
        std::swap(pointer_, other.pointer_);
        std::swap(borrowed_, other.borrowed_);
        return *this;
    }

    sqlite3_stmt* pointer() const { return pointer_; }

private:
    void release()
    {
        if (borrowed_ == nullptr) {
            sqlite3_finalize(pointer_);
            return;
        }
        // Reset, so the cached statement holds no read open and keeps no bound bytes.
        sqlite3_reset(pointer_);
        sqlite3_clear_bindings(pointer_);
        *borrowed_ = false;
    }

    sqlite3_stmt* pointer_ = nullptr;
    bool* borrowed_ = nullptr;
};

// Statements of the store kept prepared between uses, by their text. Finalized before the
// connection closes.
class SQLiteStatementCache {
public:
    struct Entry {
        sqlite3_stmt* pointer = nullptr;
        bool borrowed = false;
    };

    SQLiteStatementCache() = default;
    ~SQLiteStatementCache()
    {
        for (auto& [text, entry] : entries_)
            sqlite3_finalize(entry.pointer);
    }
    SQLiteStatementCache(const SQLiteStatementCache&) = delete;
    SQLiteStatementCache& operator=(const SQLiteStatementCache&) = delete;

    Entry* find(std::string_view text)
    {
        const auto entry = entries_.find(text);
        return entry != entries_.end() ? &entry->second : nullptr;
    }
    Entry* add(std::string_view text, sqlite3_stmt* pointer)
    {
        return &entries_.emplace(std::string(text), Entry {pointer, false}).first->second;
    }

private:
    std::map<std::string, Entry, std::less<>> entries_;
};

} // namespace plenix::library
