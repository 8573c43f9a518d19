/*
 * Checks how environment variables are read, when test switches take effect, and how the
 * application support folder and the executable's path are found. Each table row sets its
 * variables through a scoped helper that puts the earlier values back, so rows and tests do not
 * affect one another. Variables belong to the whole process, so these tests depend on nothing else
 * changing them meanwhile.
 */
#include "platform/Environment.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace plenix::platform {
namespace {

// Sets or clears one variable for the life of a test case.
class ScopedVariable {
public:
    // The old value is read in the initialiser list, before the body overwrites it.
    ScopedVariable(const char* name, std::optional<std::string> value)
        : m_name(name)
        , m_saved(environmentValue(name))
    {
        set(value);
    }
    // A variable that was unset before is saved as no value, so it is removed again and not left
    // behind empty.
    ~ScopedVariable() { set(m_saved); }

private:
    void set(const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(m_name, value->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

    // Only the pointer is kept, so the name has to outlive the object; the tests pass literals.
    const char* m_name;
    std::optional<std::string> m_saved;
};

TEST(Environment, TestModeIsOnlyTheExactValueOne)
{
    struct Case {
        std::optional<std::string> mode;
        bool enabled;
    };
    const Case cases[] = {
        {"1", true},
        {std::nullopt, false},
        {"", false},
        {"true", false},
        {"11", false},
        {"0", false},
        {" 1", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.mode.value_or("<unset>"));
        ScopedVariable mode("PLENIX_TEST_MODE", row.mode);
        ScopedVariable idle("PLENIX_BACKGROUND_IDLE_MS", "5000");
        EXPECT_EQ(testModeEnabled(), row.enabled);
        // The same variable is read in two ways: testSwitch hides the 5000 unless the mode is
        // exactly 1, while environmentValue shows it in every row.
        EXPECT_EQ(testSwitch("PLENIX_BACKGROUND_IDLE_MS"),
            row.enabled ? std::optional<std::string>("5000") : std::nullopt);
        // Switches that work in any mode are read raw.
        EXPECT_EQ(environmentValue("PLENIX_BACKGROUND_IDLE_MS"), "5000");
    }
}

TEST(Environment, EmptyAndMissingValuesDiffer)
{
    ScopedVariable empty("PLENIX_LIBRARY_PATH", "");
    ScopedVariable missing("PLENIX_TELEMETRY_DIR", std::nullopt);
    EXPECT_EQ(environmentValue("PLENIX_LIBRARY_PATH"), "");
    EXPECT_EQ(environmentValue("PLENIX_TELEMETRY_DIR"), std::nullopt);
}

TEST(Paths, ApplicationSupportFollowsXdgDataHome)
{
    struct Case {
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        std::optional<std::string> expected;
    };
    // XDG_DATA_HOME counts only as an absolute path. A relative or empty one falls back to
    // .local/share under HOME, and with HOME unset or empty as well there is no folder.
    const Case cases[] = {
        {"/data/share", "/home/u", "/data/share"},
        {"relative/share", "/home/u", "/home/u/.local/share"},
        {"", "/home/u", "/home/u/.local/share"},
        {std::nullopt, "/home/u", "/home/u/.local/share"},
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, "", std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.xdg.value_or("<unset>") + " / " + row.home.value_or("<unset>"));
        ScopedVariable xdg("XDG_DATA_HOME", row.xdg);
        ScopedVariable home("HOME", row.home);
        const auto path = applicationSupportDirectory();
        EXPECT_EQ(path ? std::optional<std::string>(path->string()) : std::nullopt, row.expected);
    }
}

TEST(Paths, ExecutablePathIsThisTestProgram)
{
    const auto path = executablePath();
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(path->is_absolute());
    // This is the file name of the test binary, so renaming that binary means changing it here
    // too.
    EXPECT_EQ(path->filename(), "platform_tests");
}

} // namespace
} // namespace plenix::platform
