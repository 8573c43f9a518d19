// The private window under Xvfb: its place beside the window it was opened from, its dark palette
// under a light desktop, its quiet text entry and the close that waits for the controller.

#include "app/private/PrivateWindow.h"
#include "support/EventLoopWait.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>

#include <gtest/gtest.h>

namespace plenix::incognito {
namespace {

// The step is 22 pixels right and down, and each axis is then held on the screen by itself. At the
// right edge 720 + 22 + 1200 = 1942 exceeds 1920, so x goes back to 720 while y still moves to
// 122. A window larger than the screen keeps its size and starts at the screen's corner.
TEST(PrivateWindowPlace, OneCascadeStepAwayAndKeptOnTheScreen)
{
    struct Case {
        const char* name;
        QRect beside;
        QRect expected;
    };
    const QRect screen(0, 0, 1920, 1080);
    const Case cases[] = {
        {"room to spare", {100, 100, 1200, 800}, {122, 122, 1200, 800}},
        {"at the right edge", {720, 100, 1200, 800}, {720, 122, 1200, 800}},
        {"at the bottom edge", {100, 280, 1200, 800}, {122, 280, 1200, 800}},
        {"in the bottom-right corner", {720, 280, 1200, 800}, {720, 280, 1200, 800}},
        {"larger than the screen", {0, 0, 2000, 1200}, {0, 0, 2000, 1200}},
        {"left of the screen", {-300, 50, 800, 600}, {0, 72, 800, 600}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cascadedFrame(row.beside, screen), row.expected);
    }
    // With an empty screen rectangle there is nothing to hold the frame to, so only the step
    // applies: 10 + 22 = 32.
    EXPECT_EQ(cascadedFrame({10, 10, 300, 200}, QRect()), QRect(32, 32, 300, 200)) << "no screen known";
}

// Keeps each page-close request open until the test answers it, and reports the content as
// finished at once, so the confirmation is the one step a close has to wait for.
class RecordingModel final : public PrivateWindowModel {
public:
    void setPagesDidClose(std::function<void()>) override { }
    void setPlenixEmptied(std::function<void()> emptied) override { plenixEmptied = std::move(emptied); }
    std::size_t frameCount() const override { return 0; }
    void closeAllPages(std::function<void(bool)> done) override { closing.push_back(std::move(done)); }
    void detachPageFactory() override { }
    void clearUndo() override { }
    void finishContent(std::function<void()> done) override { done(); }
    void inputNotice(platform::Uuid, const std::string&) override { }
    std::function<void()> plenixEmptied;
    std::vector<std::function<void(bool)>> closing;
};

class PrivateWindowTest : public ::testing::Test {
protected:
    // The order matters: the opener gets its geometry before the window is built beside it, and
    // the model is attached before the window is shown, so that a close has a model to ask.
    void SetUp() override
    {
        browsing = IncognitoBrowsing::create({});
        beside = std::make_unique<QWidget>();
        beside->setGeometry(100, 100, 1200, 800);
        window = std::make_shared<PrivateWindow>(browsing, beside.get());
        browsing->attach(model, window);
        window->closed = [this] { ++closedCount; };
        window->show();
        ASSERT_TRUE(plenix::testing::waitFor([&] { return window->isVisible(); }));
    }

    std::shared_ptr<IncognitoBrowsing> browsing;
    std::shared_ptr<RecordingModel> model = std::make_shared<RecordingModel>();
    std::unique_ptr<QWidget> beside;
    std::shared_ptr<PrivateWindow> window;
    int closedCount = 0;
};

TEST_F(PrivateWindowTest, TitledNamedAndPlacedBesideItsOpener)
{
    EXPECT_EQ(window->windowTitle(), "Private Window");
    EXPECT_EQ(window->objectName(), "incognito.window." + QString::fromStdString(browsing->id().text()));
    // The prefix `incognito.window.` is 17 characters long, so this compares only the id with its
    // upper-case form.
    EXPECT_EQ(window->objectName().mid(17), window->objectName().mid(17).toUpper());
    EXPECT_EQ(window->geometry().size(), QSize(1200, 800));
    const QRect available = window->screen()->availableGeometry();
    EXPECT_EQ(window->geometry(), cascadedFrame(beside->geometry(), available));
    // The fixed position holds only if the usable screen reaches 122 + 1200 = 1322 by 122 + 800 =
    // 922 pixels. On a smaller one the comparison above still covers the placement.
    if (available.contains(QRect(122, 122, 1200, 800))) {
        EXPECT_EQ(window->geometry().topLeft(), QPoint(122, 122));
    }
}

TEST_F(PrivateWindowTest, DarkUnderALightDesktop)
{
    // The palette belongs to the whole application, so it is put back at the end for the tests
    // that follow. The checks in between use EXPECT, which does not return early and skip that.
    const QPalette previous = QApplication::palette();
    QPalette light;
    light.setColor(QPalette::Window, QColor(0xf4, 0xf4, 0xf4));
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    QApplication::setPalette(light);
    QApplication::processEvents();
    auto* field = new QLineEdit(window.get());
    window->setCentralWidget(field);
    QApplication::processEvents();
    // Lightness runs from 0 to 255. The desktop's window colour is 244 here, so a window that
    // followed the desktop would fail clearly.
    EXPECT_LT(window->palette().color(QPalette::Window).lightness(), 60);
    EXPECT_LT(field->palette().color(QPalette::Base).lightness(), 70) << "children draw dark too";
    EXPECT_GT(field->palette().color(QPalette::Text).lightness(), 200);
    QApplication::setPalette(previous);
}

TEST_F(PrivateWindowTest, LineEditsTypeWithoutPredictionOrAutomaticCapitals)
{
    auto* field = new QLineEdit;
    // The field sets no hints itself and becomes a child of the window here, so the hints found
    // below must come from the window.
    window->setCentralWidget(field);
    QApplication::processEvents();
    EXPECT_TRUE(field->inputMethodHints().testFlag(Qt::ImhNoPredictiveText));
    EXPECT_TRUE(field->inputMethodHints().testFlag(Qt::ImhNoAutoUppercase));
}

// `close()` returns false because the window turns the close event down and asks the controller
// first. The window goes only after the model answers true. An answer of false ends the attempt,
// and the next request has to ask anew.
TEST_F(PrivateWindowTest, TheCloseWaitsForTheController)
{
    EXPECT_FALSE(window->close()) << "the close request is answered no";
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(browsing->closingWindow());
    ASSERT_EQ(model->closing.size(), 1u);
    EXPECT_FALSE(window->close());
    EXPECT_EQ(model->closing.size(), 1u) << "a second close while confirming starts nothing";

    model->closing[0](false); // a page kept itself open
    EXPECT_TRUE(window->isVisible()) << "a refused confirmation leaves the window open";
    EXPECT_FALSE(browsing->closingWindow());

    window->performClose();
    ASSERT_EQ(model->closing.size(), 2u) << "the next request asks again";
    model->closing[1](true);
    EXPECT_FALSE(window->isVisible());
    // The window is hidden as soon as the confirmation arrives, but the `closed` callback is given
    // time to come through the event loop.
    EXPECT_TRUE(plenix::testing::waitFor([&] { return closedCount == 1; }));
}

} // namespace
} // namespace plenix::incognito
