/*
 * Checks that log lines and signposts written through the platform log reach Qt's logging under
 * the right category, level and text. The fixture puts a recording handler in Qt's place and
 * installs the Qt sink; each test then logs and reads what was captured. The message handler, the
 * sink, the filter rules and the captured list are shared by the whole process, so the fixture
 * resets them around each test.
 */
#include "platform/qt/QtLog.h"

#include "platform/Log.h"

#include <QLoggingCategory>
#include <QString>

#include <gtest/gtest.h>

#include <vector>

namespace plenix::platform {
namespace {

struct Captured {
    QtMsgType type;
    QString category;
    QString message;
};

// Has to be global because Qt takes a plain function pointer as its handler, which cannot carry a
// reference to the fixture.
std::vector<Captured> captured;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    captured.push_back({type, QString::fromUtf8(context.category), message});
}

class QtLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        captured.clear();
        previous = qInstallMessageHandler(capture);
        installQtLogSink();
    }
    void TearDown() override
    {
        // Empty rules undo what a test set, so that signposts turned on in one test do not show up
        // in another.
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(previous);
        setLogSink(nullptr);
    }

    QtMessageHandler previous = nullptr;
};

TEST_F(QtLogTest, LinesGoThroughTheCategoryNamedBySubsystemAndCategory)
{
    const Log log("local.plenix.browser", "Activity");
    log.info("window opened");
    log.error("save failed: disk full");
    log.debug("hidden by default");
    ASSERT_EQ(captured.size(), 2u);
    EXPECT_EQ(captured[0].category, "local.plenix.browser.Activity");
    EXPECT_EQ(captured[0].type, QtInfoMsg);
    EXPECT_EQ(captured[0].message, "window opened");
    // Errors arrive as Qt warnings, not as critical messages. The debug line never arrives, which
    // leaves two entries.
    EXPECT_EQ(captured[1].type, QtWarningMsg);
    EXPECT_EQ(captured[1].message, "save failed: disk full");
}

TEST_F(QtLogTest, RulesTurnSignpostsOnForOneCategory)
{
    const Signposter cookies(Log("local.plenix.browser.chromium-poc", "Cookies"));
    const Signposter passwords(Log("local.plenix.browser.chromium-poc", "Passwords"));
    // Both signposters exist before the rule is set, so this also shows that isEnabled follows
    // later rule changes. Signposts depend on the category's debug level.
    EXPECT_FALSE(cookies.isEnabled());
    QLoggingCategory::setFilterRules("local.plenix.browser.chromium-poc.Cookies.debug=true");
    EXPECT_TRUE(cookies.isEnabled());
    EXPECT_FALSE(passwords.isEnabled());
    cookies.endInterval(cookies.beginInterval("CookieInventory"));
    passwords.endInterval(passwords.beginInterval("PasswordImport", passwords.makeSignpostID()));
    ASSERT_EQ(captured.size(), 2u);
    EXPECT_EQ(captured[0].message, "signpost begin CookieInventory");
    // Only the start is compared, since the measured duration differs from run to run.
    EXPECT_TRUE(captured[1].message.startsWith("signpost end CookieInventory duration="));
    EXPECT_EQ(captured[1].category, "local.plenix.browser.chromium-poc.Cookies");
}

TEST_F(QtLogTest, TextIsPassedAsItIsNotAsAFormat)
{
    const Log log("local.plenix.browser", "Activity");
    log.info("100% done %s %n ünïcode");
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].message, QString::fromUtf8("100% done %s %n ünïcode"));
}

} // namespace
} // namespace plenix::platform
