// The window's sharing control in a real window over a real registry, with sessions whose owner
// records the stops: the button's title and width per summary, the list with its rows and their
// buttons, the keyboard's place as rows leave, refusals of sessions that are no longer current,
// and what the last tab's end does.

#include "CaptureViewsFixture.h"
#include "app/capture/CaptureDeviceIcons.h"
#include "app/capture/WindowSharingControl.h"
#include "app/uikit/ChromeButton.h"

#include <QAbstractButton>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>

#include <set>

namespace plenix::capture::testing {
namespace {

using Session = TabSharingSession;

struct StoppingOwner final : TabSharingOwner {
    void stopSharing(const std::shared_ptr<TabSharingSession>& session) override { stopped.push_back(session->id); }
    std::vector<std::uint64_t> stopped;
};

class SharingControl : public CaptureViews {
protected:
    void SetUp() override
    {
        showWindow(QSize(600, 700));
        WindowSharingControl::Actions actions;
        actions.isCurrent = [this](const std::shared_ptr<Session>& session) { return !stale.contains(session->id); };
        actions.go = [this](const std::shared_ptr<Session>& session) { went.push_back(session->id); };
        actions.returnFocus = [this] { ++focusReturned; };
        actions.announce = [this](const QString& text) { announced.push_back(text); };
        control = new WindowSharingControl(sharing, std::move(actions), window.get());
        control->move(500, 600);
    }
    std::shared_ptr<Session> share(std::uint64_t id, CaptureDevices devices)
    {
        auto session = std::make_shared<Session>();
        session->id = id;
        session->target = "5:" + std::to_string(id);
        session->origin = "http://127.0.0.1:" + std::to_string(8080 + id);
        session->title = "Call " + std::to_string(id);
        session->devices = devices;
        session->active = true;
        session->owner = owner;
        sharing.started(session);
        return session;
    }
    QAbstractButton* listButton(const char* kind, std::uint64_t id) const
    {
        return control->list() ? control->list()->findChild<QAbstractButton*>(
                   QStringLiteral("window.sharing.%1.%2").arg(QLatin1String(kind)).arg(id))
                               : nullptr;
    }

    TabDeviceSharing sharing;
    std::shared_ptr<StoppingOwner> owner = std::make_shared<StoppingOwner>();
    WindowSharingControl* control = nullptr;
    std::set<std::uint64_t> stale;
    std::vector<std::uint64_t> went;
    int focusReturned = 0;
    std::vector<QString> announced;
};

TEST_F(SharingControl, TheButtonNamesTheTabsAndTheirDevices)
{
    struct Row {
        const char* name;
        std::vector<CaptureDevices> tabs;
        QString title;
        int width;
        bool count;
    };
    const Row rows[] = {
        {"no tab", {}, {}, 0, false},
        {"one microphone", {CaptureDevices::microphone}, QStringLiteral("1 tab using microphone"), 32, false},
        {"one camera", {CaptureDevices::camera}, QStringLiteral("1 tab using camera"), 32, false},
        {"one tab with both", {CaptureDevices::cameraAndMicrophone},
            QStringLiteral("1 tab using camera and microphone"), 40, false},
        {"a camera and a microphone", {CaptureDevices::camera, CaptureDevices::microphone},
            QStringLiteral("2 tabs using camera or microphone"), 64, true},
        {"two microphones", {CaptureDevices::microphone, CaptureDevices::microphone},
            QStringLiteral("2 tabs using microphone"), 56, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const auto& session : std::vector(sharing.sessions()))
            sharing.ended(session);
        std::uint64_t id = 0;
        for (const CaptureDevices devices : row.tabs)
            share(++id, devices);
        EXPECT_EQ(control->isVisibleTo(window.get()), !row.tabs.empty());
        EXPECT_EQ(control->testAttribute(Qt::WA_TransparentForMouseEvents), row.tabs.empty());
        if (row.tabs.empty())
            continue;
        EXPECT_EQ(control->button()->configuration().title, row.title);
        EXPECT_EQ(control->button()->width(), row.width);
        EXPECT_EQ(control->button()->objectName(), QStringLiteral("window.sharing"));
        auto* count = control->button()->findChild<QLabel*>(QStringLiteral("window.sharing.count"));
        EXPECT_EQ(count != nullptr, row.count);
        if (count) {
            EXPECT_EQ(count->text(), QString::number(row.tabs.size()));
        }
        auto* glyphs = control->button()->findChild<CaptureDeviceIcons*>();
        ASSERT_TRUE(glyphs);
        EXPECT_EQ(glyphs->glyphSize(), 16);
    }
}

TEST_F(SharingControl, TheListShowsEveryTabInStartOrderAndStopsOnlyCurrentOnes)
{
    share(1, CaptureDevices::camera);
    share(2, CaptureDevices::microphone);
    share(3, CaptureDevices::cameraAndMicrophone);
    // A tab's own popover closes as the window's opens.
    sharing.toggle(sharing.sessions().front(), "frame.microphone.1");
    ASSERT_TRUE(sharing.controls());
    control->button()->click();
    ASSERT_TRUE(control->isOpen());
    EXPECT_FALSE(sharing.controls());
    EXPECT_TRUE(control->button()->configuration().isPresented);
    QWidget* list = control->list();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->width(), WindowSharingControl::listWidth);
    EXPECT_LE(list->height(), WindowSharingControl::listMaximumHeight);
    EXPECT_EQ(list->findChildren<QLabel*>().front()->text(), QStringLiteral("Tabs sharing devices"));
    std::vector<QString> order;
    for (auto* row :
        list->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^window\\.sharing\\.row\\.\\d+$"))))
        order.push_back(row->objectName());
    EXPECT_EQ(order, (std::vector<QString> {"window.sharing.row.1", "window.sharing.row.2", "window.sharing.row.3"}));
    EXPECT_EQ(QApplication::focusWidget(), listButton("go", 1)) << "the keyboard starts on the first Go to tab";
    ASSERT_TRUE(listButton("stop", 2));
    EXPECT_EQ(listButton("stop", 2)->text(), QStringLiteral("Stop sharing for this tab"));

    // A stale session is refused and the list stays; a current one is stopped through its owner,
    // and its row stays until its capture ends.
    stale.insert(2);
    listButton("stop", 2)->click();
    listButton("go", 2)->click();
    EXPECT_TRUE(owner->stopped.empty());
    EXPECT_TRUE(went.empty());
    EXPECT_TRUE(control->isOpen());
    stale.clear();
    listButton("stop", 2)->setFocus();
    listButton("stop", 2)->click();
    EXPECT_EQ(owner->stopped, std::vector<std::uint64_t> {2});
    ASSERT_TRUE(listButton("go", 2));
    // The ended row's place goes to the row now standing there; the last row's to the new last.
    sharing.ended(sharing.session("5:2"));
    EXPECT_FALSE(listButton("go", 2));
    EXPECT_EQ(QApplication::focusWidget(), listButton("go", 3));
    sharing.ended(sharing.session("5:3"));
    EXPECT_EQ(QApplication::focusWidget(), listButton("go", 1));
    // Go to tab closes the list; the tab takes the keyboard.
    listButton("go", 1)->click();
    EXPECT_EQ(went, std::vector<std::uint64_t> {1});
    EXPECT_FALSE(control->isOpen());
}

TEST_F(SharingControl, TheLastTabsEndClosesTheListReturnsTheKeyboardAndSaysSo)
{
    share(1, CaptureDevices::camera);
    control->button()->click();
    ASSERT_TRUE(control->isOpen());
    sharing.ended(sharing.sessions().front());
    EXPECT_FALSE(control->isOpen());
    EXPECT_FALSE(control->isVisibleTo(window.get()));
    EXPECT_EQ(focusReturned, 1);
    EXPECT_EQ(announced, std::vector<QString> {QStringLiteral("Sharing ended")});
    // Without a list open it is still said, and the keyboard stays where it is.
    share(2, CaptureDevices::microphone);
    sharing.ended(sharing.sessions().front());
    EXPECT_EQ(focusReturned, 1);
    EXPECT_EQ(announced.size(), 2u);
    // The toggle closes an open list and hands the keyboard back to the button.
    share(3, CaptureDevices::microphone);
    control->button()->click();
    control->button()->click();
    EXPECT_FALSE(control->isOpen());
    EXPECT_EQ(QApplication::focusWidget(), control->button());
}

} // namespace
} // namespace plenix::capture::testing
