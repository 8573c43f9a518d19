/*
 * Checks how a bundle folder is opened and its Info.plist read, how a bundle is found from an
 * executable's path, and what the running program takes for its own bundle. The fixture builds
 * small bundles under a temporary root and removes them afterwards. To test a program that really
 * lives in a bundle, it copies this test program into one and starts the copy with an environment
 * variable naming a report file. The copy runs a single test that writes the report, and the
 * parent compares it with the bundle it built.
 */
#include "platform/qt/Bundle.h"

#include "platform/Environment.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace plenix::platform {
namespace {

namespace fs = std::filesystem;

// Mixes strings with a date, so a lookup can also meet a key that exists but holds another type.
const char* const infoPlist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<plist version=\"1.0\"><dict>\n"
                              "<key>CFBundleIdentifier</key><string>local.plenix.bundle-test</string>\n"
                              "<key>CrProductDirName</key><string>PlenixBrowserDev</string>\n"
                              "<key>PlenixReleaseDate</key><date>2024-02-29T12:34:56Z</date>\n"
                              "</dict></plist>\n";

class BundleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        // create_directories accepts a folder that already exists, so the random number is what
        // keeps separate runs apart.
        root = fs::temp_directory_path() / ("plenix-bundle-" + std::to_string(random()));
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    // A null plist writes no Info.plist, while an empty string writes an empty file. The tests
    // expect the first to open and the second to be malformed.
    fs::path makeBundle(const std::string& name, const char* plist)
    {
        const auto bundle = root / name;
        // Has to come before the plist is written, because an ofstream does not create folders and
        // would fail without a word.
        fs::create_directories(bundle / "Contents" / "MacOS");
        if (plist != nullptr)
            std::ofstream(bundle / "Contents" / "Info.plist", std::ios::binary) << plist;
        return bundle;
    }

    fs::path root;
};

TEST_F(BundleTest, ReadsTheInformationDictionary)
{
    const auto url = makeBundle("Plenix.app", infoPlist);
    // The appended parts make a path that ends in /./, yet url() is expected to give back the
    // plain one.
    const auto bundle = Bundle::atURL(url / "." / "");
    ASSERT_TRUE(bundle.has_value());
    EXPECT_EQ(bundle->url(), url);
    EXPECT_EQ(bundle->contents(), url / "Contents");
    EXPECT_EQ(bundle->identifier(), "local.plenix.bundle-test");
    EXPECT_EQ(bundle->string("CrProductDirName"), "PlenixBrowserDev");
    EXPECT_EQ(bundle->string("PlenixReleaseDate"), std::nullopt) << "a date is not a string";
    ASSERT_NE(bundle->object("PlenixReleaseDate"), nullptr);
    // The date is 19782 whole days after the start of 1970, or 1709164800 seconds, and 12:34:56
    // adds another 45296.
    EXPECT_EQ(bundle->object("PlenixReleaseDate")->date()->secondsSince1970, 1709210096);
    EXPECT_EQ(bundle->string("PlenixDistribution"), std::nullopt);
}

TEST_F(BundleTest, OpeningFailuresAreTyped)
{
    struct Case {
        const char* name;
        const char* plist; // none: no Info.plist
        // No value means that the bundle has to open.
        std::optional<BundleError> error;
    };
    const Case cases[] = {
        {"no Info.plist", nullptr, std::nullopt},
        {"malformed Info.plist", "<plist><dict><key>a</key></dict></plist>", BundleError::malformed},
        {"Info.plist that is not a dictionary", "<plist><array/></plist>", BundleError::malformed},
        {"empty Info.plist", "", BundleError::malformed},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto url = makeBundle(std::string(row.name) + ".app", row.plist);
        const auto bundle = Bundle::atURL(url);
        if (row.error) {
            ASSERT_FALSE(bundle.has_value());
            EXPECT_EQ(bundle.error(), *row.error);
        } else {
            ASSERT_TRUE(bundle.has_value());
            // Without an Info.plist the dictionary is empty, so lookups such as the identifier
            // find nothing instead of failing.
            EXPECT_EQ(bundle->infoDictionary(), PlistValue {PlistDict {}});
            EXPECT_EQ(bundle->identifier(), std::nullopt);
        }
    }
    // A missing bundle folder is an error, unlike a bundle folder that merely lacks its
    // Info.plist.
    EXPECT_EQ(Bundle::atURL(root / "Missing.app").error(), BundleError::missing);

    const auto directory = makeBundle("Directory.app", nullptr);
    // A folder in the plist's place exists but cannot be read as a file, which has to stay
    // distinct from both missing and malformed.
    fs::create_directories(directory / "Contents" / "Info.plist");
    EXPECT_EQ(Bundle::atURL(directory).error(), BundleError::unreadable);
}

TEST(Bundle, TheBuildsBundleOpensWithItsConfiguration)
{
    const fs::path url = PLENIX_BUNDLE_DIR;
    if (!fs::exists(url / "Contents" / "Info.plist"))
        GTEST_SKIP() << "this build lays out no bundle";
    const auto bundle = Bundle::atURL(url);
    ASSERT_TRUE(bundle.has_value());
    // value_or turns a missing identifier into an empty one, so both fail the same check.
    EXPECT_FALSE(bundle->identifier().value_or("").empty());
    EXPECT_EQ(bundle->string("CFBundleExecutable"), "PlenixChromium");
    EXPECT_TRUE(bundle->string("CrProductDirName").has_value());
    EXPECT_TRUE(bundle->string("PlenixDistribution").has_value());
    ASSERT_NE(bundle->object("PlenixReleaseDate"), nullptr);
    EXPECT_NE(bundle->object("PlenixReleaseDate")->date(), nullptr);
    // Checks that the key is present and holds a boolean, but not which one, so either setting
    // passes.
    ASSERT_NE(bundle->object("PlenixTemporaryWebsiteSessions"), nullptr);
    EXPECT_NE(bundle->object("PlenixTemporaryWebsiteSessions")->boolean(), nullptr);
}

TEST(Bundle, BundleURLForExecutable)
{
    struct Case {
        const char* executable;
        std::optional<fs::path> bundle;
    };
    // The path has to end in Contents/MacOS and a file name, and the folder above those is the
    // bundle. It need not end in .app: /Contents/MacOS/Chromium gives /. Another folder under
    // Contents, a missing Contents or a bare file name gives no bundle.
    const Case cases[] = {
        {"/opt/Plenix.app/Contents/MacOS/PlenixChromium", fs::path("/opt/Plenix.app")},
        {"/opt/Plenix.app/Contents/MacOS/Chromium", fs::path("/opt/Plenix.app")},
        {"/Contents/MacOS/Chromium", fs::path("/")},
        {"/opt/Plenix.app/Contents/Frameworks/OstrelChromiumClient.dylib", std::nullopt},
        {"/opt/Plenix.app/MacOS/Chromium", std::nullopt},
        {"/usr/bin/plenix", std::nullopt},
        {"Chromium", std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.executable);
        EXPECT_EQ(Bundle::bundleURLForExecutable(row.executable), row.bundle);
    }
}

TEST(Bundle, MainOutsideABundleIsTheExecutablesFolder)
{
    // With the variable set, this program is the copy inside a bundle, where main() would find
    // that bundle and not a plain folder.
    if (environmentValue("PLENIX_BUNDLE_TEST_REPORT"))
        GTEST_SKIP() << "running as the bundled copy";
    const auto bundle = Bundle::main();
    EXPECT_EQ(bundle.url(), executablePath()->parent_path());
    EXPECT_EQ(bundle.infoDictionary(), PlistValue {PlistDict {}});
}

// Run by a copy of this program placed inside a bundle: writes what Bundle::main() found.
TEST(BundleMainChild, ReportsItsBundle)
{
    // The variable serves twice: its presence marks the bundled copy, and its value is the path of
    // the report to write.
    const auto report = environmentValue("PLENIX_BUNDLE_TEST_REPORT");
    if (!report)
        GTEST_SKIP() << "only run by BundleTest.MainOfABundledExecutableReadsItsBundle";
    const auto bundle = Bundle::main();
    std::ofstream(*report) << bundle.url().string() << "\n" << bundle.identifier().value_or("<none>") << "\n";
}

TEST_F(BundleTest, MainOfABundledExecutableReadsItsBundle)
{
    const auto url = makeBundle("Plenix.app", infoPlist);
    const auto copy = url / "Contents" / "MacOS" / "PlenixChromium";
    fs::copy_file(*executablePath(), copy);
    const auto report = root / "report.txt";

    // Limits the copy to the reporting test. Without the filter it would reach this test as well
    // and start a further copy of itself, and so on without end.
    const std::string filter = "--gtest_filter=BundleMainChild.ReportsItsBundle";
    const std::string variable = "PLENIX_BUNDLE_TEST_REPORT=" + report.string();
    // Only the pointers are copied. The strings stay where they are, so variable has to live until
    // posix_spawn has returned.
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.push_back(*entry);
    environment.push_back(const_cast<char*>(variable.c_str()));
    // posix_spawn gets no length and finds the end of the list by this null pointer.
    environment.push_back(nullptr);
    char* arguments[] = {const_cast<char*>(copy.c_str()), const_cast<char*>(filter.c_str()), nullptr};
    pid_t child = 0;
    // posix_spawn returns the error number itself, so 0 means the child was started.
    ASSERT_EQ(posix_spawn(&child, copy.c_str(), nullptr, nullptr, arguments, environment.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A skipped test also exits with 0, so it takes the report below to prove that the child did
    // its work.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::ifstream in(report);
    std::string reportedURL;
    std::string reportedIdentifier;
    std::getline(in, reportedURL);
    std::getline(in, reportedIdentifier);
    EXPECT_EQ(reportedURL, url.string());
    EXPECT_EQ(reportedIdentifier, "local.plenix.bundle-test");
}

} // namespace
} // namespace plenix::platform
