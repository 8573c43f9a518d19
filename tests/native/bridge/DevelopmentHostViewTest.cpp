#include "native/bridge/BrowserHostView.h"

#include "support/EventLoopWait.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWidget>

#include <memory>
#include <vector>

namespace plenix::native::testing {
namespace {

using plenix::testing::waitFor;

struct OwnerLog {
    int attaches = 0;
    std::vector<std::int64_t> activity;
};

BrowserHostView::Owner ownerWriting(const std::shared_ptr<OwnerLog>& log)
{
    return {[log] { ++log->attaches; }, [log](std::int64_t code) { log->activity.push_back(code); }};
}

// Sends the window a close like its close button's; true when the window let it through.
bool closeFromButton(QWidget& window)
{
    QCloseEvent close;
    QCoreApplication::sendEvent(&window, &close);
    return close.isAccepted();
}

TEST(DevelopmentHostView, MovingIntoAWindowTwiceInstallsTheCloseDelegateOnce)
{
    auto log = std::make_shared<OwnerLog>();
    QWidget window;
    QWidget other;
    auto* view = new BrowserHostView();
    view->setOwner(ownerWriting(log));
    int terminations = 0;

    // Without a window nothing starts.
    view->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(log->attaches, 0);
    EXPECT_EQ(view->closeDelegate(), nullptr);
    view->hide();

    view->setParent(&window);
    EXPECT_EQ(log->attaches, 1);
    ASSERT_TRUE(waitFor([&] { return view->closeDelegate() != nullptr; }, 5000));
    view->closeDelegate()->terminate = [&] { ++terminations; };
    auto* delegate = view->closeDelegate();

    view->setParent(&other);
    view->setParent(&window);
    view->installCloseDelegate();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->closeDelegate(), delegate);

    // Installed once: one close asks the application once, and the window stays.
    EXPECT_FALSE(closeFromButton(window));
    EXPECT_EQ(terminations, 1);
    // The other window lost the delegate when the view came back.
    EXPECT_TRUE(closeFromButton(other));
    EXPECT_EQ(terminations, 1);

    // An owner that asks for the close itself gets it, and the window closes.
    int asked = 0;
    delegate->closeRequested = [&] { ++asked; };
    EXPECT_TRUE(closeFromButton(window));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(terminations, 1);
}

TEST(DevelopmentHostView, OnlyANewSizeReportsActivity)
{
    auto log = std::make_shared<OwnerLog>();
    QWidget window;
    auto* view = new BrowserHostView(&window);
    view->setOwner(ownerWriting(log));
    view->resize(300, 200);
    window.show();
    ASSERT_TRUE(waitFor([&] { return view->isVisible(); }, 5000));
    log->activity.clear();

    struct Row {
        QSize size;
        std::size_t reports;
    };
    const Row rows[] = {{{300, 200}, 0}, {{320, 200}, 1}, {{320, 200}, 0}, {{320, 240}, 1}};
    for (const Row& row : rows) {
        log->activity.clear();
        view->resize(row.size);
        QCoreApplication::processEvents();
        EXPECT_EQ(log->activity.size(), row.reports) << row.size.width() << "x" << row.size.height();
        for (const auto code : log->activity)
            EXPECT_EQ(code, 107);
    }

    // After the page's close the view reports nothing.
    view->clearOwner();
    log->activity.clear();
    view->resize(500, 500);
    QCoreApplication::processEvents();
    EXPECT_TRUE(log->activity.empty());
}

} // namespace
} // namespace plenix::native::testing
