/*
 * Gives each test its own temp folder, a switchable file layer and a way to wait for the store's
 * answers. A test makes a store, opens it on a context and then changes rules through save tasks;
 * open and settle turn the callback and the task into plain return values by waiting for them.
 * Stores made by one fixture share its file layer, so a flag set there reaches all of them. SetUp
 * makes sure of the application object before anything waits.
 */
#pragma once

// A rules store over a real file in a temp folder, its answers taken on the main queue, with
// file system calls that fail on demand and a profile context that records what it is told.

#include "app/capture/CaptureSiteRules.h"
#include "platform/qt/MainQueue.h"
#include "support/EventLoopWait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace plenix::capture::testing {

namespace fs = std::filesystem;

// A set flag returns the error before the base class is reached, so the disk stays as it was; with
// the flag clear the real operation runs. Flags hold until the test clears them, and being atomic
// they can be flipped while another thread reads them.
class FailingFiles final : public CaptureFiles {
public:
    std::expected<std::optional<std::string>, std::string> read(const fs::path& path) override
    {
        if (failRead)
            return std::unexpected(path.string() + ": Permission denied");
        return CaptureFiles::read(path);
    }
    std::optional<std::string> write(const fs::path& path, std::string_view contents) override
    {
        if (failWrite)
            return path.string() + ": No space left on device";
        return CaptureFiles::write(path, contents);
    }
    std::optional<std::string> rename(const fs::path& from, const fs::path& to) override
    {
        if (failRename)
            return from.string() + ": Read-only file system";
        return CaptureFiles::rename(from, to);
    }
    std::optional<std::string> remove(const fs::path& path) override
    {
        if (failRemove)
            return path.string() + ": Read-only file system";
        return CaptureFiles::remove(path);
    }
    std::atomic<bool> failRead = false;
    std::atomic<bool> failWrite = false;
    std::atomic<bool> failRename = false;
    std::atomic<bool> failRemove = false;
};

class RecordingContext final : public CaptureRulesContext {
public:
    explicit RecordingContext(bool privateWindow = false)
        : m_private(privateWindow)
    {
    }
    // The object's own address, so two contexts alive at the same time differ even when both are
    // private or both are not.
    const void* identity() const override { return this; }
    bool isPrivate() const override { return m_private; }
    void setPermissionResolver(Resolver installed) override { resolver = std::move(installed); }
    void captureRulesChanged(const std::string& origin, std::uint32_t changed, std::uint32_t revoked) override
    {
        notices.emplace_back(origin, changed, revoked);
    }
    Resolver resolver;
    std::vector<std::tuple<std::string, std::uint32_t, std::uint32_t>> notices;

private:
    bool m_private;
};

inline QCoreApplication& application()
{
    // A view test makes its own (widget) application first.
    if (auto* existing = QCoreApplication::instance())
        return *existing;
    // QCoreApplication keeps a reference to argc and uses argv for its whole life, so these must
    // be static like the application itself.
    static int argc = 1;
    static char name[] = "capture_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

class CaptureStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        // The process id keeps parallel runs apart and the test name keeps the tests of one run
        // apart, as in capture-rules-4312-SiteTextIsTheHostAndAnyPort.
        folder = fs::temp_directory_path()
            / ("capture-rules-" + std::to_string(::getpid()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended before TearDown can leave a folder of the same name, whose saved rules
        // would otherwise leak into this test.
        fs::remove_all(folder);
        fs::create_directories(folder);
        file = folder / "Plenix Capture Permissions.json";
    }
    void TearDown() override { fs::remove_all(folder); }

    std::shared_ptr<CaptureSiteRules> makeStore()
    {
        return std::make_shared<CaptureSiteRules>(platform::MainQueue::executor(), files);
    }
    // Opens a new store over `file` (or without one) and waits for it.
    std::optional<CaptureRulesNotice> open(const std::shared_ptr<CaptureSiteRules>& store,
        const std::shared_ptr<RecordingContext>& on, bool withFile = true)
    {
        bool done = false;
        std::optional<CaptureRulesNotice> notice;
        // Without a file the store is given no path. An empty return means that it reported no
        // notice, or that the wait ran out, which the expectation below records.
        store->open(on, withFile ? std::optional(file) : std::nullopt, [&](std::optional<CaptureRulesNotice> told) {
            notice = told;
            done = true;
        });
        EXPECT_TRUE(plenix::testing::waitFor([&] { return done; }));
        return notice;
    }
    static bool settle(const std::shared_ptr<CaptureSaveTask>& task)
    {
        EXPECT_TRUE(plenix::testing::waitFor([&] { return task->isDone(); }));
        // A finished task without a result counts as a failed save.
        return task->result().value_or(false);
    }
    void writeFile(const std::string& text) const { std::ofstream(file, std::ios::binary) << text; }
    static std::string readFile(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path folder;
    fs::path file;
    std::shared_ptr<FailingFiles> files = std::make_shared<FailingFiles>();
    std::shared_ptr<RecordingContext> context = std::make_shared<RecordingContext>();
};

inline constexpr const char* site = "http://127.0.0.1:8080";
inline constexpr const char* other = "https://meet.example";

} // namespace plenix::capture::testing
