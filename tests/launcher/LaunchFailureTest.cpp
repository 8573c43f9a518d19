/*
 * Checks the window shown when the browser cannot be started, first by itself and then at the end
 * of a launch that fails. LaunchFailure takes its message and its relaunch action from static
 * members, so the tests set what they need before the window is built. The second test runs the
 * launcher on a bundle without its client library, with process lookup, exec and activation
 * replaced, and looks at the window from a timer while its event loop runs. Both need a
 * QApplication to exist already.
 */
#include "launcher/LaunchFailure.h"
#include "launcher/Launcher.h"
#include "LauncherTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace plenix::launcher {
namespace {

using testing::makeBundle;
using testing::TemporaryFolder;
using testing::writeFile;

// Compares the label exactly and returns the first match, or null. The first test asserts on that
// before it clicks.
QPushButton* button(QWidget* window, const QString& text)
{
    for (auto* candidate : window->findChildren<QPushButton*>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

// The visibility check passes over a window that an earlier test closed but that has not been
// destroyed.
QWidget* failureWindow()
{
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == "launch-failure" && widget->isVisible())
            return widget;
    }
    return nullptr;
}

TEST(LaunchFailure, ShowsHeadlineSelectableMessageAndButtons)
{
    LaunchFailure::message = "Chromium could not start: Permission denied";
    std::vector<std::vector<std::string>> relaunches;
    // Takes the place of the real relaunch, so "Try again" records the arguments it would have
    // started with.
    LaunchFailure::relaunch = [&](const std::vector<std::string>& args) { relaunches.push_back(args); };

    QWidget* window = LaunchFailure::makeWindow({"PlenixChromium", "--flag"});
    window->show();
    EXPECT_EQ(window->objectName(), "launch-failure");
    // The test binary lies in no bundle, so the title falls back to the product name.
    EXPECT_EQ(window->windowTitle(), "Plenix");

    QStringList texts;
    // Found by its exact text, since the headline is a QLabel too and just the message has to be
    // selectable.
    QLabel* message = nullptr;
    for (auto* label : window->findChildren<QLabel*>()) {
        texts << label->text();
        if (label->text() == "Chromium could not start: Permission denied")
            message = label;
    }
    EXPECT_TRUE(texts.contains("Unable to open the browser"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->textInteractionFlags() & Qt::TextSelectableByMouse);

    ASSERT_NE(button(window, "Quit"), nullptr);
    ASSERT_NE(button(window, "Try again"), nullptr);
    // click() runs the connected slots before it returns, so the recorded call can be checked at
    // once without an event loop.
    button(window, "Try again")->click();
    ASSERT_EQ(relaunches.size(), 1u);
    EXPECT_EQ(relaunches[0], (std::vector<std::string> {"PlenixChromium", "--flag"}));
    window->close();
}

TEST(LaunchFailure, MissingClientLibraryShowsTheWindowAndNoHandOff)
{
    TemporaryFolder folder;
    // The executable and the framework are present as one-byte files, which lets the launcher's
    // checks get as far as the client library.
    const auto bundle = makeBundle(folder.path() / "Plenix.app", {{"CFBundleExecutable", "PlenixChromium"}});
    writeFile(bundle / "Contents" / "MacOS" / "Chromium", "x");
    writeFile(bundle / "Contents" / "Frameworks" / "Chromium Framework.framework" / "Chromium Framework", "x");

    // Knows no process at all, so no running owner of the profile can be found and the launch goes
    // on to its own checks.
    class NoProcesses final : public ProcessTable {
    public:
        std::optional<ProcessInfo> process(pid_t) const override { return std::nullopt; }
    } processes;

    LaunchEnvironment environment {*platform::Bundle::atURL(bundle)};
    environment.arguments = {"PlenixChromium"};
    environment.processes = &processes;
    int execs = 0;
    // A real exec would replace the test process when it succeeds. This one counts and returns,
    // and the count must still be 0 at the end.
    environment.exec = [&](const std::string&, const std::vector<std::string>&) { ++execs; };
    environment.activate = [](const RunningApplication&) { return true; };

    QString shownMessage;
    bool screenshot = false;
    // Called from inside Launcher::main. The timer has to be set before run, which blocks in the
    // event loop until something quits it; the locals captured by reference outlive that loop.
    environment.showFailure = [&](const std::string& text) {
        LaunchFailure::message = text;
        // Look at the real window while its loop runs, then quit through its own button.
        QTimer::singleShot(200, [&] {
            QWidget* window = failureWindow();
            // Without a window there is no button to end the loop, so it is ended here and the
            // test fails on the empty message instead of hanging.
            if (window == nullptr) {
                QApplication::quit();
                return;
            }
            for (auto* label : window->findChildren<QLabel*>()) {
                // The prefix tells the message from the headline, which is a label in the same
                // window.
                if (label->text().startsWith("Missing"))
                    shownMessage = label->text();
            }
            // save returns false when the picture cannot be written, so the artifacts folder must
            // exist and be writable for the test to pass.
            screenshot = window->grab().save(QString(PLENIX_ARTIFACTS_DIR) + "/launch-failure.png");
            button(window, "Quit")->click();
        });
        LaunchFailure::run(environment.arguments);
    };

    // Returns once the Quit button has ended the window's loop, so the values noted by the timer
    // are complete below.
    Launcher::main(environment);
    EXPECT_EQ(shownMessage,
        "Missing Frameworks/OstrelChromiumClient.dylib. Rebuild or reinstall the app, then open it again.");
    EXPECT_EQ(execs, 0);
    EXPECT_TRUE(screenshot);
}

} // namespace
} // namespace plenix::launcher
