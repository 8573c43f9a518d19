// The welcome window on the test display, against a sign-up service on 127.0.0.1.
#include "app/services/alpha/AlphaWelcome.h"

#include "app/services/LoopbackService.h"
#include "app/uikit/ChromeActionButtonStyle.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/ChromeTextField.h"
#include "app/uikit/UikitTestSupport.h"
#include "support/EventLoopWait.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace plenix::services {
namespace {

namespace fs = std::filesystem;
using plenix::testing::waitFor;
using testing::LoopbackService;

// Drives the sign-up window with simulated keys and clicks and reads back what a user would see.
// open() builds the window over a real AlphaSignup and replaces its two ways out, startBrowser and
// quit, with counters, so a test can tell a relaunch from a quit without either taking place. The
// service's reply must be set before the form is submitted, and its effects are waited for because
// they arrive through the event loop. The helpers find widgets by type or object name and use them
// unchecked, so a renamed widget would give them a null pointer.
QByteArray answer(const QByteArray& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

class AlphaWelcomeTest : public ::testing::Test {
protected:
    QApplication& application = uikit::testing::testApplication();

    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "plenix-welcome-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    // A profile of nullopt stands for a computer with nowhere to keep the marker.
    std::unique_ptr<AlphaWelcome> open(std::optional<fs::path> profile)
    {
        auto welcome = std::make_unique<AlphaWelcome>(AlphaSignup({service.url(QStringLiteral("/exec")), profile}, {}));
        // The two callbacks capture the fixture, which outlives the windows the tests hold as
        // locals. They are set before the window is shown, so no key or click can reach the
        // defaults.
        welcome->startBrowser = [this] { ++relaunches; };
        welcome->quit = [this] { ++quits; };
        welcome->adjustSize();
        welcome->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(welcome.get()));
        return welcome;
    }
    // Keys go to the inner line edit, which is also the widget that holds the focus and the text.
    static QLineEdit* field(AlphaWelcome& welcome) { return welcome.findChild<uikit::ChromeTextField*>()->lineEdit(); }
    static QAbstractButton* join(AlphaWelcome& welcome) { return welcome.findChild<QAbstractButton*>("alpha.join"); }
    // A hidden label reads as an empty string, so a comparison with "" means that no message is on
    // screen, whatever text the label still holds.
    static QString shownStatus(AlphaWelcome& welcome)
    {
        auto* label = welcome.findChild<QLabel*>("alpha.status");
        return label->isVisible() ? label->text() : QString();
    }

    LoopbackService service;
    fs::path folder;
    int relaunches = 0;
    int quits = 0;
};

TEST_F(AlphaWelcomeTest, ABlankAddressKeepsJoinDisabledAndReturnAsksForAnAddressUntilTheUserTypes)
{
    auto welcome = open(folder / "profile");
    EXPECT_TRUE(waitFor([&] { return field(*welcome)->hasFocus(); })) << "the field has focus when the window opens";
    EXPECT_FALSE(join(*welcome)->isEnabled());
    QTest::keyClicks(field(*welcome), "   ");
    EXPECT_FALSE(join(*welcome)->isEnabled()) << "blanks only";
    // Return reaches the submission although the button is disabled, so the blank address has to
    // be caught there as well.
    QTest::keyClick(field(*welcome), Qt::Key_Return);
    EXPECT_EQ(shownStatus(*welcome), "Enter an email address like you@example.com.");
    EXPECT_TRUE(service.requests.isEmpty());
    // The field now holds three blanks and an m. That is no address yet, but one visible character
    // is enough to enable the button; the full check waits for the submission.
    QTest::keyClicks(field(*welcome), "m");
    EXPECT_EQ(shownStatus(*welcome), "") << "typing clears the message";
    EXPECT_TRUE(join(*welcome)->isEnabled());
}

TEST_F(AlphaWelcomeTest, TheNormalisedAddressIsSentOnceAndASignupRelaunches)
{
    service.response = answer(R"({"accepted":true})");
    auto welcome = open(folder / "profile");
    // The outer blanks are typed on purpose: they must be gone from the request body, while the
    // capital letters stay.
    QTest::keyClicks(field(*welcome), " Me@Example.com ");
    QTest::keyClick(field(*welcome), Qt::Key_Return);
    // Checked straight after the key, before the test waits for the reply, so the busy state must
    // be set within the submission itself.
    EXPECT_TRUE(welcome->submitting());
    EXPECT_EQ(join(*welcome)->text(), QStringLiteral("Joining\u2026"));
    EXPECT_FALSE(join(*welcome)->isEnabled());
    EXPECT_FALSE(field(*welcome)->isEnabled());
    // Two more attempts while the first is pending, one by direct call and one through the
    // disabled field. Neither may add a request.
    welcome->submit();
    QTest::keyClick(field(*welcome), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return relaunches == 1; }, 10000));
    ASSERT_EQ(service.requests.size(), 1) << "one registration at a time";
    EXPECT_EQ(service.requests.front().body, R"({"email":"Me@Example.com"})");
    EXPECT_TRUE(welcome->registered());
    EXPECT_FALSE(welcome->isVisible());
    EXPECT_TRUE(fs::exists(folder / "profile" / launcher::alphaSignupMarkerName));
    // The window has hidden itself by now, and that must not count as the user closing it, which
    // does run quit.
    EXPECT_EQ(quits, 0);
}

TEST_F(AlphaWelcomeTest, FailuresShowTheirMessageAndGiveTheFieldBack)
{
    struct Case {
        const char* name;
        QByteArray response;
        bool profile;
        const char* message;
    };
    // A refusal and a malformed receipt are different errors from AlphaSignup but share one
    // message here. Without a profile nothing is sent, so the accepting reply in the last row
    // plays no part.
    const std::vector<Case> cases {
        {"refused", answer(R"({"accepted":false})"), true,
            "We couldn\u2019t confirm your signup. Check your connection and try again."},
        {"malformed receipt", answer("{}"), true,
            "We couldn\u2019t confirm your signup. Check your connection and try again."},
        {"no profile", answer(R"({"accepted":true})"), false,
            "Plenix couldn\u2019t save your signup on this computer. Check that your profile is writable and try "
            "again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.response = c.response;
        // Each case gets a new window, while the service and the counters are shared, so
        // relaunches has to stay at zero throughout.
        auto welcome = open(c.profile ? std::optional(folder / "profile") : std::nullopt);
        QTest::keyClicks(field(*welcome), "me@example.com");
        join(*welcome)->click();
        ASSERT_TRUE(waitFor([&] { return !welcome->submitting(); }, 10000));
        EXPECT_EQ(shownStatus(*welcome), QString::fromUtf8(c.message));
        EXPECT_TRUE(field(*welcome)->isEnabled());
        // Qt takes the focus from a widget that is disabled, so the window has to hand it back
        // once the field is enabled again.
        EXPECT_TRUE(waitFor([&] { return field(*welcome)->hasFocus(); }));
        EXPECT_EQ(field(*welcome)->text(), "me@example.com");
        EXPECT_EQ(join(*welcome)->text(), "Join the alpha");
        EXPECT_EQ(relaunches, 0);
    }
}

TEST_F(AlphaWelcomeTest, ClosingBeforeASignupStartsNothing)
{
    auto welcome = open(folder / "profile");
    // The result of save is ignored, so a picture that cannot be written does not fail the test.
    welcome->grab().save(PLENIX_ARTIFACTS_DIR "/alpha-welcome.png");
    welcome->close();
    EXPECT_EQ(relaunches, 0);
    EXPECT_EQ(quits, 1);
}

} // namespace
} // namespace plenix::services
