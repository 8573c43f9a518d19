// Whether a launch asks for the alpha sign-up first: the bundle's endpoint, else the test form's
// loopback one, and whether the profile's marker says the sign-up is complete.
#include "launcher/AlphaSignupRecord.h"
#include "LauncherTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

namespace plenix::launcher {
namespace {

using testing::makeBundle;
using testing::TemporaryFolder;
using testing::writeFile;

// Each row gives a bundle value, an environment and arguments, and names the endpoint expected, or
// none when the launch should not ask for a sign-up.
TEST(AlphaSignupRecord, TheBundleValueElseTheLoopbackTestForm)
{
    TemporaryFolder folder;
    const std::string profile = (folder.path() / "profile").string();
    const std::string test = "http://127.0.0.1:8123/signup";
    struct Case {
        const char* name;
        std::string bundleURL; // "" leaves the key out
        std::map<std::string, std::string> environment;
        std::vector<std::string> arguments;
        std::optional<std::string> endpoint;
    };
    // Both variables are needed. The "not test mode" row keeps the address but sets the mode to
    // "0" and gets no record.
    const std::map<std::string, std::string> testForm {{"PLENIX_TEST_MODE", "1"},
        {"PLENIX_TEST_ALPHA_SIGNUP_URL", test}};
    const std::vector<std::string> absolute {"Plenix", "--user-data-dir=" + profile};
    const std::vector<Case> cases {
        {"the bundle's value", "https://signup.example/x", {}, absolute, "https://signup.example/x"},
        {"the bundle wins in test mode", "https://signup.example/x", testForm, absolute, "https://signup.example/x"},
        {"an unparsable bundle value leaves the test form", "http://[bad", testForm, absolute, test},
        {"shipped: nothing", "", {}, absolute, std::nullopt},
        {"the test form", "", testForm, absolute, test},
        {"not test mode", "", {{"PLENIX_TEST_MODE", "0"}, {"PLENIX_TEST_ALPHA_SIGNUP_URL", test}}, absolute,
            std::nullopt},
        {"a relative profile", "", testForm, {"Plenix", "--user-data-dir=profile"}, std::nullopt},
        {"no profile argument", "", testForm, {"Plenix"}, std::nullopt},
        {"localhost", "", {{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_ALPHA_SIGNUP_URL", "http://localhost:8123/"}},
            absolute, std::nullopt},
        {"https", "", {{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_ALPHA_SIGNUP_URL", "https://127.0.0.1/"}}, absolute,
            std::nullopt},
        {"any port and path", "", {{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_ALPHA_SIGNUP_URL", "http://127.0.0.1/a/b"}},
            absolute, "http://127.0.0.1/a/b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sign-up key is added just for rows that have a value, so an empty bundleURL tests a
        // key that is absent, not one that is blank.
        std::map<std::string, std::string> keys {{"CrProductDirName", "Plenix"}};
        if (!c.bundleURL.empty())
            keys["PlenixAlphaSignupURL"] = c.bundleURL;
        const auto bundle = platform::Bundle::atURL(makeBundle(folder.path() / "Plenix.app", keys));
        ASSERT_TRUE(bundle.has_value());
        // The environment comes in as a lookup function, so rows can differ without changing the
        // variables of the test process. An unset name gives nullopt, which is distinct from a
        // variable set to "".
        const auto record =
            alphaSignupFor(*bundle, c.arguments, [&](std::string_view name) -> std::optional<std::string> {
                const auto found = c.environment.find(std::string(name));
                return found == c.environment.end() ? std::nullopt : std::optional(found->second);
            });
        // A mismatch ends the whole test here, before the endpoint below is dereferenced, and the
        // rows after it do not run. The trace above names the row that failed.
        ASSERT_EQ(record.has_value(), c.endpoint.has_value());
        if (record) {
            EXPECT_EQ(record->endpoint.toString().toStdString(), *c.endpoint);
            // Every row that expects a record passes the absolute profile, so one expected path
            // serves them all, those with the bundle's value included.
            EXPECT_EQ(record->profile, std::filesystem::path(profile));
        }
    }
}

TEST(AlphaSignupRecord, OnlyAnEmptyRegularMarkerCompletesTheSignup)
{
    TemporaryFolder folder;
    const auto profile = folder.path() / "profile";
    // One const record is asked again after each change on disk, so completed() must look at the
    // file system on every call and not remember an earlier answer.
    const AlphaSignupRecord record {QUrl("https://signup.example/"), profile};
    EXPECT_FALSE(record.completed()) << "no profile folder";
    std::filesystem::create_directories(profile);
    EXPECT_FALSE(record.completed()) << "no marker";
    // One byte is enough to make the marker not count; the same file emptied below completes the
    // sign-up.
    writeFile(profile / alphaSignupMarkerName, "x");
    EXPECT_FALSE(record.completed()) << "a marker with contents";
    writeFile(profile / alphaSignupMarkerName, "");
    EXPECT_TRUE(record.completed());
    std::filesystem::remove(profile / alphaSignupMarkerName);
    // The file has to go first, since a folder cannot be made under a name in use. The case shows
    // that the marker's name existing is not enough: it must be a regular file.
    std::filesystem::create_directory(profile / alphaSignupMarkerName);
    EXPECT_FALSE(record.completed()) << "a folder in its place";
    // Without a profile there is no place to look for a marker, so the answer is false and not an
    // error.
    EXPECT_FALSE((AlphaSignupRecord {QUrl("https://signup.example/"), std::nullopt}).completed())
        << "no profile at all";
}

} // namespace
} // namespace plenix::launcher
