// The About window under the test display, from bundles with and without their keys.

#include "app/host/MainPlenix.h"
#include "app/host/PlenixAbout.h"
#include "HostTestSupport.h"
#include "platform/Executor.h"
#include "sdk/core/ChromiumRuntime.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace plenix::host {
namespace {

using testing::TemporaryBundle;

// Builds the About window from bundles with chosen property list entries and compares its title,
// labels and window flags, then shows it through the host's command. Each AboutCase is one run of
// the parameterised test: its entries go into a TemporaryBundle, PlenixAbout::window reads that
// bundle, and the labels are found by object name. The locale is fixed around each run because the
// expected dates are US English text. The last test closes the host's window and shows it again,
// expecting the same widget.
struct AboutCase {
    const char* name;
    const char* entries;
    const char* title;
    const char* heading;
    const char* version;
    // With no value the label must not exist at all; an empty label would fail the test.
    std::optional<const char*> released;
};

class About : public ::testing::TestWithParam<AboutCase> {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // The default locale belongs to the whole process, so it is put back for the tests that
    // follow.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

QString labelText(QWidget* window, const char* name)
{
    auto* label = window->findChild<QLabel*>(name);
    return label ? label->text() : QString("<none>");
}

TEST_P(About, ShowsTheBundlesNameVersionBuildAndDate)
{
    TemporaryBundle bundle(GetParam().entries);
    // Declared after the bundle, so the window is destroyed before the temporary bundle goes.
    std::unique_ptr<QWidget> window(PlenixAbout::window(bundle.bundle()));
    window->show();
    // Lets the events posted by show() run before sizes and texts are read.
    QApplication::processEvents();
    EXPECT_EQ(window->windowTitle(), QString(GetParam().title));
    EXPECT_EQ(labelText(window.get(), "about.name"), QString(GetParam().heading));
    EXPECT_EQ(labelText(window.get(), "about.version"), QString(GetParam().version));
    if (GetParam().released)
        EXPECT_EQ(labelText(window.get(), "about.released"), QString(*GetParam().released));
    else
        EXPECT_EQ(window->findChild<QLabel*>("about.released"), nullptr);
    EXPECT_EQ(window->width(), 320);
    // Titled and closable only: it cannot be resized or minimised.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    auto* version = window->findChild<QLabel*>("about.version");
    ASSERT_NE(version, nullptr);
    EXPECT_TRUE(version->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    // The picture is named after the case, such as about-bare.png, so the cases do not overwrite
    // each other.
    window->grab().save(QString(PLENIX_ARTIFACTS_DIR) + "/about-" + GetParam().name + ".png");
}

// Without entries the name falls back to "Plenix Browser", and the empty version and build leave
// two spaces and bare brackets. A value of the wrong type counts as missing: the integer name
// falls back too, and a date given as a string yields no release line.
INSTANTIATE_TEST_SUITE_P(Bundles, About,
    ::testing::Values(AboutCase {"bare", "", "About Plenix Browser", "Plenix Browser", "Version  ()", std::nullopt},
        AboutCase {"full",
            "<key>CFBundleDisplayName</key><string>Plenix</string>"
            "<key>CFBundleShortVersionString</key><string>1.4</string>"
            "<key>CFBundleVersion</key><string>812</string>"
            "<key>PlenixReleaseDate</key><date>2026-06-01T12:00:00Z</date>",
            "About Plenix", "Plenix", "Version 1.4 (812)", "Released Monday, June 1, 2026"},
        // 23:30 on 4 March in California is already 5 March in UTC.
        AboutCase {"lateWestOfUTC",
            "<key>CFBundleDisplayName</key><string>Plenix</string>"
            "<key>PlenixReleaseDate</key><date>2026-03-05T07:30:00Z</date>",
            "About Plenix", "Plenix", "Version  ()", "Released Thursday, March 5, 2026"},
        AboutCase {"dateAsText",
            "<key>CFBundleDisplayName</key><integer>7</integer>"
            "<key>CFBundleVersion</key><string>9</string>"
            "<key>PlenixReleaseDate</key><string>2026-03-05T07:30:00Z</string>",
            "About Plenix Browser", "Plenix Browser", "Version  (9)", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AboutCommand, ShowsTheSameWindowAgainWhereTheUserLeftIt)
{
    platform::ManualExecutor mainQueue;
    TemporaryBundle bundle("<key>CFBundleDisplayName</key><string>Plenix</string>");
    auto runtime = sdk::ChromiumRuntime::createWithTable(QVKAPI {}, mainQueue);
    auto host =
        MainPlenixChromiumHost::create(runtime, std::make_unique<RuntimeObjectHandlers>(*runtime), bundle.bundle());
    host->showPlenixAbout();
    QWidget* window = host->aboutWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // The position is read back after the move and not computed, since the window system may place
    // the window elsewhere.
    window->move(window->pos() + QPoint(40, 30));
    const QPoint moved = window->pos();
    window->close();
    QApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
    host->showPlenixAbout();
    // The same pointer shows that closing only hid the window. Had closing deleted it, the checks
    // around this one would read a dead widget.
    EXPECT_EQ(host->aboutWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), moved);
}

} // namespace
} // namespace plenix::host
