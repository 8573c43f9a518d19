#pragma once

#include <cstdlib>

#include "app/library/store/LibraryStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace plenix::library::testing {

// A second, plain connection to a library file: builds fixtures by SQL and reads back
// what the store left.
class RawDatabase {
public:
    explicit RawDatabase(const std::filesystem::path& file)
    {
        EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    }
    ~RawDatabase() { sqlite3_close(db_); }
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    void exec(const std::string& sql)
    {
        char* error = nullptr;
        const int result = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
        EXPECT_EQ(result, SQLITE_OK) << (error ? error : "") << "\n" << sql;
        sqlite3_free(error);
    }

    // Runs a statement; false with the error text kept when SQLite refuses it.
    bool tryExec(const std::string& sql)
    {
        char* error = nullptr;
        const bool ok = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
        lastError_ = error ? error : "";
        sqlite3_free(error);
        return ok;
    }
    const std::string& lastError() const { return lastError_; }

    // Every row of a query, its columns joined by '|' (NULL as "NULL").
    std::vector<std::string> rows(const std::string& sql)
    {
        std::vector<std::string> result;
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                if (column > 0)
                    row += '|';
                const auto* text = sqlite3_column_text(statement, column);
                row += text ? reinterpret_cast<const char*>(text) : "NULL";
            }
            result.push_back(row);
        }
        sqlite3_finalize(statement);
        return result;
    }

    std::string value(const std::string& sql)
    {
        const auto all = rows(sql);
        return all.empty() ? std::string("<no row>") : all.front();
    }

    // The schema and every row of every table, as text.
    std::vector<std::string> dump()
    {
        std::vector<std::string> result = rows("SELECT type,name,tbl_name,sql FROM sqlite_master ORDER BY name");
        for (const auto& table : rows("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")) {
            result.push_back("table " + table);
            for (const auto& row : rows("SELECT * FROM \"" + table + "\" ORDER BY rowid"))
                result.push_back(row);
        }
        return result;
    }

    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
    std::string lastError_;
};

// A fresh library root in the temporary folder, removed afterwards.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A unique folder per run, so test runs of several build folders never share a database.
        std::string pattern = (std::filesystem::temp_directory_path() / "plenix-store-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base_ = root_;
    }
    // Tests may point root_ below the folder made here.
    void TearDown() override { std::filesystem::remove_all(base_); }

    std::filesystem::path databaseFile() const { return root_ / "library.sqlite"; }

    std::unique_ptr<LibraryStore> openStore(std::optional<std::int64_t> pages = std::nullopt)
    {
        auto store = LibraryStore::open(root_, pages);
        EXPECT_TRUE(store.has_value()) << (store ? "" : store.error().description());
        return store ? std::move(*store) : nullptr;
    }

    std::string openFailure(std::optional<std::int64_t> pages = std::nullopt)
    {
        auto store = LibraryStore::open(root_, pages);
        EXPECT_FALSE(store.has_value());
        return store ? std::string("<opened>") : store.error().description();
    }

    static std::string fileBytes(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::filesystem::path root_;
    std::filesystem::path base_;
};

// A library opened by the store, with a second plain connection beside it.
class OpenStoreTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        store_ = openStore();
        ASSERT_NE(store_, nullptr);
        db_ = std::make_unique<RawDatabase>(databaseFile());
        db_->exec("PRAGMA foreign_keys=ON");
    }

    std::unique_ptr<LibraryStore> store_;
    std::unique_ptr<RawDatabase> db_;
};

inline constexpr const char* plenixA = "0F8FAD5B-D9CB-469F-A165-70867728950E";
inline constexpr const char* plenixB = "1B4E28BA-2FA1-11D2-883F-0016D3CCA427";

// A plenix payload of the given id, as the store writes it.
inline std::string plenixPayload(const std::string& id, const std::string& name)
{
    return R"({"camera":{"scale":1.0,"x":0.0,"y":0.0},"id":{"rawValue":")" + id + R"("},"name":")" + name
        + R"(","open":true})";
}

// A web frame payload: id, plenix, artifact and address are what the triggers read.
inline std::string framePayload(const std::string& id, const std::string& plenix, const std::string& artifact,
    const std::string& address)
{
    return R"({"artifact":{"rawValue":")" + artifact + R"("},"content":{"webpage":{"_0":")" + address
        + R"("}},"id":{"rawValue":")" + id
        + R"("},"name":"","placement":{"height":100.0,"stacking":1,"width":100.0,"x":0.0,"y":0.0},"plenix":{"rawValue":")"
        + plenix + R"("},"restoration":{"none":{}}})";
}

} // namespace plenix::library::testing
