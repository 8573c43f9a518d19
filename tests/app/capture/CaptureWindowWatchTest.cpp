// The watch of a window over a real coordinator and rules store, with fake requests and pages, in
// real windows: whether questions may show as the window is shown, hidden and minimised, and a
// question that goes when another window becomes the active one (not when a menu pops up) while
// the site's controls stay.

#include "CaptureFakes.h"
#include "CaptureViewsFixture.h"
#include "app/capture/CaptureWindowWatch.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

namespace plenix::capture::testing {
namespace {

class WindowWatch : public CaptureViews {
protected:
    void SetUp() override
    {
        showWindow(QSize(400, 300));
        content = new QWidget;
        new CaptureWindowWatch(*permission, content);
        // As a host does it: the content is made first and put into its window afterwards.
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(content);
        source->origin = site;
    }
    std::shared_ptr<FakeRequest> ask()
    {
        auto request = std::make_shared<FakeRequest>();
        permission->receive(request, source, "3:4", false, [] { return true; });
        EXPECT_TRUE(plenix::testing::waitFor([&] { return permission->prompt().has_value(); }, 5000));
        return request;
    }

    QWidget* content = nullptr;
    std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
};

TEST_F(WindowWatch, QuestionsMayShowOnlyWhileTheWindowIsOnScreen)
{
    ASSERT_TRUE(permission->shellAvailable()) << "the content's window is shown";
    const struct {
        const char* name;
        std::function<void(QWidget&)> change;
        bool available;
    } rows[] = {
        {"hidden", [](QWidget& w) { w.hide(); }, false},
        {"shown again", [](QWidget& w) { w.show(); }, true},
        {"minimised", [](QWidget& w) { w.setWindowState(Qt::WindowMinimized); }, false},
        {"restored", [](QWidget& w) { w.setWindowState(Qt::WindowNoState); }, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::shared_ptr<FakeRequest> request;
        if (!row.available)
            request = ask();
        row.change(*window);
        EXPECT_TRUE(plenix::testing::waitFor([&] { return permission->shellAvailable() == row.available; }, 5000));
        if (request) {
            // Leaving the screen gives up the question and refuses its page.
            EXPECT_FALSE(permission->prompt().has_value());
            EXPECT_EQ(request->decisions, std::vector<std::string> {"deny"});
        }
    }
}

TEST_F(WindowWatch, AnotherActiveWindowEndsTheQuestionButNotTheSiteControls)
{
    QWidget other;
    other.resize(200, 100);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    const auto activate = [](QWidget& w) {
        w.activateWindow();
        return QTest::qWaitForWindowActive(&w);
    };

    // The site's controls stay open when the window gives way.
    ASSERT_TRUE(activate(*window));
    ASSERT_TRUE(permission->openSite(source, "3:4", false));
    ASSERT_TRUE(activate(other));
    EXPECT_TRUE(permission->sitePanel().has_value());
    permission->cancel();

    // A question stays while a menu of the window pops up (a rule's menu, a frame menu)...
    ASSERT_TRUE(activate(*window));
    const auto request = ask();
    {
        QMenu menu(window.get());
        menu.addAction(QStringLiteral("Allow"));
        menu.popup(window->mapToGlobal(QPoint(20, 20)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        QTest::qWait(50);
        EXPECT_TRUE(permission->prompt().has_value());
        menu.close();
    }
    EXPECT_TRUE(permission->prompt().has_value());
    EXPECT_TRUE(request->decisions.empty());
    // ...but not another window becoming the active one.
    ASSERT_TRUE(activate(other));
    EXPECT_TRUE(plenix::testing::waitFor([&] { return !permission->prompt().has_value(); }, 5000));
    EXPECT_EQ(request->decisions, std::vector<std::string> {"deny"});
    EXPECT_TRUE(permission->shellAvailable()) << "the window is still on screen";
}

} // namespace
} // namespace plenix::capture::testing
