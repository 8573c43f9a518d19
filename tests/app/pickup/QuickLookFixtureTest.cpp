// Where a link preview opened without a link goes: the loopback test page only in test mode.

#include "app/pickup/QuickLookFixture.h"

#include "platform/Environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace plenix::pickup {
namespace {

TEST(QuickLookFixture, OnlyALoopbackSourceOnItsPortInTestModeTakesTheTestPage)
{
    struct Case {
        const char* source;
        bool testMode;
        std::optional<std::string> expected;
    };
    const std::string page = "http://127.0.0.1:8765/quick-look.html";
    const std::vector<Case> cases {
        {"http://127.0.0.1:8765/quick-look.html", true, page},
        {"http://127.0.0.1:8765/quick-look.html", false, std::nullopt},
        {"http://localhost:8765/quick-look.html", true, "http://localhost:8765/quick-look.html"},
        {"http://127.0.0.1:8765/other.html?quickLookSource=1", true, page},
        {"http://127.0.0.1:8765/other.html?quickLookSource", true, page},
        {"http://127.0.0.1:8765/other.html?source=1", true, std::nullopt},
        {"https://127.0.0.1:8765/quick-look.html", true, std::nullopt},
        {"HTTP://127.0.0.1:8765/quick-look.html", true, std::nullopt},
        {"http://127.0.0.1:8766/quick-look.html", true, std::nullopt},
        {"http://127.0.0.1/quick-look.html", true, std::nullopt},
        {"http://127.0.0.2:8765/quick-look.html", true, std::nullopt},
        {"http://example.com:8765/quick-look.html", true, std::nullopt},
        {"not an address", true, std::nullopt},
        {"", true, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quickLookFixtureAddress(c.source, c.testMode), c.expected) << c.source << " test mode " << c.testMode;
}

// The host hands in the process's test mode as it reads it once.
TEST(QuickLookFixture, TheProcesssTestModeIsExactlyOne)
{
    const char* source = "http://127.0.0.1:8765/quick-look.html";
    // "true" and "11" rule out a test for any non-empty value or for a leading 1.
    // testModeEnabled() has to read the environment anew on each call here; an answer kept from
    // the first row would fail the second.
    for (const auto& [value, takes] :
        std::vector<std::pair<const char*, bool>> {{"1", true}, {"true", false}, {"11", false}}) {
        ::setenv("PLENIX_TEST_MODE", value, 1);
        EXPECT_EQ(quickLookFixtureAddress(source, platform::testModeEnabled()).has_value(), takes) << value;
    }
    ::unsetenv("PLENIX_TEST_MODE");
    // With the variable unset, the same source that passed under "1" gives nothing.
    EXPECT_FALSE(quickLookFixtureAddress(source, platform::testModeEnabled()).has_value());
}

} // namespace
} // namespace plenix::pickup
