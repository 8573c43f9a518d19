#pragma once

// Owning handles of the SQLite C interface, private to the store.

#include <sqlite3.h>

#include <utility>

namespace plenix::library {

// The one connection of a store; closing it abandons any open transaction.
class SQLiteConnection {
public:
    explicit SQLiteConnection(sqlite3* pointer) : pointer_(pointer) { }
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

// A prepared statement, finalized on every path by its owner going out of scope.
class SQLiteStatement {
public:
    SQLiteStatement() = default;
    explicit SQLiteStatement(sqlite3_stmt* pointer) : pointer_(pointer) { }
    ~SQLiteStatement() { sqlite3_finalize(pointer_); }
    SQLiteStatement(SQLiteStatement&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) { }
    SQLiteStatement& operator=(SQLiteStatement&& other) noexcept
    {
        std::swap(pointer_, other.pointer_);
        return *this;
    }

    sqlite3_stmt* pointer() const { return pointer_; }

private:
    sqlite3_stmt* pointer_ = nullptr;
};

} // namespace plenix::library
