// The tab's sharing badge in a real window over a real registry: its width, title and glyphs per
// session, the popover it opens and closes through the registry (one per window), the rail's
// popover marker, Space on the stop button, Escape, Shift-Tab back to the tab, and the badge
// leaving while its popover is open.

#include "CaptureViewsFixture.h"
#include "app/capture/CaptureDeviceIcons.h"
#include "app/capture/TabCaptureControl.h"
#include "app/uikit/ChromeActionButtonStyle.h"
#include "app/uikit/ChromeButton.h"

#include <QLabel>
#include <QLayout>

namespace plenix::capture::testing {
namespace {

using Session = TabSharingSession;

// Records the request and leaves the session running, so a test can look at the badge between the
// stop and the reported end.
struct StoppingOwner final : TabSharingOwner {
    void stopSharing(const std::shared_ptr<TabSharingSession>& session) override { stopped.push_back(session->id); }
    std::vector<std::uint64_t> stopped;
};

// Each name serves three times: as the button's object name, as the badge's key in the registry
// and, for the rail, as the marker's value.
constexpr const char* railName = "frame.microphone.T1";
constexpr const char* headerName = "webpage.focusMicrophone";

// Two badges for the same frame, "5:7", stand in one window: the rail's with hooks to its tab, the
// header's without. One session therefore shows in both, and their differences come from the hooks
// alone.
class SharingBadge : public CaptureViews {
protected:
    void SetUp() override
    {
        // Comes first, as it makes the application and the window that the badges are children of.
        showWindow(QSize(700, 500));
        TabCaptureControl::Rail hooks;
        // The marker lives in the fixture and the badge reaches it only through these hooks, as it
        // would a rail's own state.
        hooks.popover = [this] { return marker; };
        hooks.setPopover = [this](std::optional<std::string> value) { marker = std::move(value); };
        hooks.focusTab = [this] { ++tabFocused; };
        rail = new TabCaptureControl(sharing, "5:7", QString::fromLatin1(railName), hooks, window.get());
        rail->move(40, 100);
        header = new TabCaptureControl(sharing, "5:7", QString::fromLatin1(headerName), std::nullopt, window.get());
        header->move(500, 10);
        rail->show();
        header->show();
    }
    // The session is filled in before it is started, so whoever hears of the start finds it
    // complete. Each gets a new id, which tells a later session from one that has ended.
    std::shared_ptr<Session> share(CaptureDevices devices, const std::string& target = "5:7")
    {
        auto session = std::make_shared<Session>();
        session->id = ++lastId;
        session->target = target;
        session->origin = "http://127.0.0.1:8080";
        session->site = "127.0.0.1:8080";
        session->title = "Call";
        session->devices = devices;
        session->active = true;
        session->owner = owner;
        sharing.started(session);
        return session;
    }
    static QString value(const TabCaptureControl* badge) { return badge->button()->accessibilityValue(); }
    // Labels come in the order of the widget tree, so a test can check their order too. The stop
    // button's text isn't among them.
    static QStringList texts(const QWidget* popover)
    {
        QStringList shown;
        for (const auto* label : popover->findChildren<QLabel*>())
            shown << label->text();
        return shown;
    }
    // Sent straight to the widget, whoever has the keyboard. The release matters because a Qt
    // button clicks on the release of Space. If the press closes the popover, the widget is still
    // there for the release, since closed popovers are deleted by a later turn of the loop.
    static void press(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(widget, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(widget, &up);
    }

    // The badges refer to this registry and belong to the window. TearDown deletes the window
    // while the registry still exists; left to the destructors, the registry would go first.
    TabDeviceSharing sharing;
    std::shared_ptr<StoppingOwner> owner = std::make_shared<StoppingOwner>();
    // Owned by the window. A test that deletes one itself must clear the pointer.
    TabCaptureControl* rail = nullptr;
    TabCaptureControl* header = nullptr;
    // The name of the rail badge whose popover is open, or none.
    std::optional<std::string> marker;
    int tabFocused = 0;
    std::uint64_t lastId = 0;
};

TEST_F(SharingBadge, TheBadgeShowsTheSessionOfItsFrameOnly)
{
    struct Row {
        const char* name;
        std::optional<CaptureDevices> devices;
        std::string target;
        // 0 means no session to show. One glyph takes 24 and two take 40; the 16 between them is
        // the size of a glyph.
        int width;
        QString title;
        QStringList glyphs;
    };
    const Row rows[] = {
        {"no session", std::nullopt, "5:7", 0, {}, {}},
        {"another frame's session", CaptureDevices::camera, "5:8", 0, {}, {}},
        {"microphone", CaptureDevices::microphone, "5:7", 24,
            QStringLiteral("127.0.0.1:8080, microphone in use, sharing controls"), {QStringLiteral("Microphone")}},
        {"camera", CaptureDevices::camera, "5:7", 24, QStringLiteral("127.0.0.1:8080, camera in use, sharing controls"),
            {QStringLiteral("Camera")}},
        {"camera and microphone", CaptureDevices::cameraAndMicrophone, "5:7", 40,
            QStringLiteral("127.0.0.1:8080, camera and microphone in use, sharing controls"),
            {QStringLiteral("Camera"), QStringLiteral("Microphone")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Walks a copy, because ending a session changes the registry's own list.
        for (const auto& session : std::vector(sharing.sessions()))
            sharing.ended(session);
        if (row.devices)
            share(*row.devices, row.target);
        for (TabCaptureControl* badge : {rail, header}) {
            EXPECT_EQ(badge->width(), row.width);
            EXPECT_EQ(badge->height(), TabCaptureControl::badgeHeight);
            EXPECT_EQ(badge->testAttribute(Qt::WA_TransparentForMouseEvents), row.width == 0)
                << "no clicks without a session";
            // Asked relative to the window, so the answer is the badge's own state and doesn't
            // depend on the window being shown.
            EXPECT_EQ(badge->isVisibleTo(window.get()), row.width > 0) << "hidden from assistive technology";
            EXPECT_EQ(badge->button()->isVisibleTo(window.get()), row.width > 0);
            if (row.width == 0)
                continue;
            EXPECT_EQ(badge->button()->configuration().title, row.title);
            EXPECT_EQ(badge->button()->width(), row.width);
            auto* glyphs = badge->button()->findChild<CaptureDeviceIcons*>();
            ASSERT_TRUE(glyphs);
            EXPECT_EQ(glyphs->glyphSize(), 16);
            EXPECT_EQ(glyphs->images(), row.glyphs);
        }
    }
    EXPECT_EQ(rail->button()->objectName(), QString::fromLatin1(railName));
    EXPECT_EQ(header->button()->objectName(), QString::fromLatin1(headerName));

    // The devices change: the badge widens and names them anew.
    for (const auto& session : std::vector(sharing.sessions()))
        sharing.ended(session);
    const auto session = share(CaptureDevices::microphone);
    // The same session goes on with other devices. The badge must follow it in place, without an
    // end and a new start.
    sharing.changed(session, CaptureDevices::cameraAndMicrophone);
    EXPECT_EQ(rail->width(), 40);
    EXPECT_EQ(rail->button()->configuration().title,
        QStringLiteral("127.0.0.1:8080, camera and microphone in use, sharing controls"));
    EXPECT_EQ(rail->button()->findChild<CaptureDeviceIcons*>()->images().size(), 2);
}

TEST_F(SharingBadge, OnePopoverPerWindowOpenedAndClosedThroughTheRegistry)
{
    const auto session = share(CaptureDevices::microphone);
    EXPECT_EQ(value(rail), QStringLiteral("Closed"));
    // The rail's bar is held by the popover before the keyboard leaves the rail for it.
    std::optional<std::string> markerAtFocus;
    // Reads the marker at the moment the stop button gets the keyboard. After the click it would
    // be set in either order, and a marker set too late would go unnoticed.
    const auto watch = QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget*, QWidget* now) {
        if (now && now->objectName() == QStringLiteral("webpage.stopSharing"))
            markerAtFocus = marker;
    });
    rail->button()->setFocus();
    rail->button()->click();
    // The handler writes to locals of this test, so it must be gone before later focus changes and
    // the teardown.
    QObject::disconnect(watch);
    EXPECT_EQ(markerAtFocus, std::optional<std::string>(railName));
    EXPECT_EQ(value(rail), QStringLiteral("Open"));
    // The registry is asked by session and badge name together, as both badges show this session
    // and only one of them has the popover.
    EXPECT_EQ(sharing.presented(session, railName), session);
    ASSERT_TRUE(rail->popover());
    EXPECT_EQ(marker, std::optional<std::string>(railName)) << "the rail's edge bar stays while the popover is open";
    // Beside the rail badge's trailing edge.
    EXPECT_GT(rail->popover()->x(), rail->geometry().right());

    // Opening at the header's badge closes the rail's.
    header->button()->click();
    EXPECT_EQ(value(header), QStringLiteral("Open"));
    EXPECT_EQ(value(rail), QStringLiteral("Closed"));
    EXPECT_FALSE(rail->popover());
    EXPECT_FALSE(marker) << "the marker goes with the rail's popover";
    ASSERT_TRUE(header->popover());
    EXPECT_GT(header->popover()->y(), header->geometry().bottom()) << "below the badge outside the rail";

    // A second click at the same badge closes it.
    header->button()->click();
    EXPECT_EQ(value(header), QStringLiteral("Closed"));
    EXPECT_FALSE(header->popover());
    EXPECT_FALSE(sharing.controls());

    // The session ends with the popover open: it closes and the marker is cleared.
    rail->button()->click();
    ASSERT_TRUE(rail->popover());
    // The end comes from the registry, not from a click, and must clear the popover, the marker
    // and the width together.
    sharing.ended(session);
    EXPECT_FALSE(rail->popover());
    EXPECT_FALSE(marker);
    EXPECT_EQ(rail->width(), 0);

    // A click outside the popover closes it in the registry.
    const auto again = share(CaptureDevices::camera);
    rail->button()->click();
    ASSERT_TRUE(rail->popover());
    // A point away from both badges. The events are processed before the checks so that anything
    // the click has posted is done.
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 400));
    QCoreApplication::processEvents();
    EXPECT_FALSE(sharing.controls());
    EXPECT_EQ(value(rail), QStringLiteral("Closed"));
    EXPECT_FALSE(rail->popover());
}

TEST_F(SharingBadge, ThePopoverStopsThisTabWithSpaceAndTheBadgeWaitsForTheEnd)
{
    const auto session = share(CaptureDevices::cameraAndMicrophone);
    header->button()->click();
    QWidget* popover = header->popover();
    ASSERT_TRUE(popover);
    auto* content = popover->findChild<QWidget*>(QStringLiteral("webpage.sharingPopover.content"));
    ASSERT_TRUE(content);
    EXPECT_EQ(content->width(), TabCaptureControl::popoverWidth);
    EXPECT_EQ(content->layout()->spacing(), 8);
    EXPECT_EQ(texts(popover),
        (QStringList {QStringLiteral("Camera and microphone in use"), QStringLiteral("127.0.0.1:8080"),
            QStringLiteral("Stopping ends all sharing from this tab, including screen sharing.")}));
    auto* stop = header->stopButton();
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->objectName(), QStringLiteral("webpage.stopSharing"));
    EXPECT_EQ(stop->text(), QStringLiteral("Stop sharing for this tab"));
    EXPECT_EQ(stop->actionStyle().variant, uikit::ChromeActionButtonStyle::Variant::destructive);
    EXPECT_EQ(QApplication::focusWidget(), stop) << "the stop button has the keyboard at open";

    press(stop, Qt::Key_Space);
    // One request, for this session. The session itself is still in the registry, which is why the
    // badge keeps its width of 40 below.
    EXPECT_EQ(owner->stopped, std::vector<std::uint64_t> {session->id});
    EXPECT_FALSE(header->popover());
    EXPECT_FALSE(sharing.controls());
    EXPECT_EQ(header->width(), 40) << "the badge stays until the page reports the end";
    EXPECT_EQ(QApplication::focusWidget(), header->button()) << "the keyboard comes back to the badge";
    // Stands for the page's report that sharing has ended; only this takes the badge away.
    sharing.ended(session);
    EXPECT_EQ(header->width(), 0);

    // A rail badge that goes with the keyboard hands it to its tab's entry.
    const auto again = share(CaptureDevices::microphone);
    // The keyboard has to be on the badge when the session ends. The hidden button would lose it,
    // so the rail's hook passes it to the tab, counted once.
    rail->button()->setFocus();
    ASSERT_TRUE(rail->button()->hasFocus());
    sharing.ended(again);
    EXPECT_EQ(tabFocused, 1);
}

TEST_F(SharingBadge, EscapeClosesThePopoverOnlyWithoutModifiers)
{
    share(CaptureDevices::camera);
    struct Row {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        bool closes;
    };
    const Row rows[] = {
        {"Escape", Qt::NoModifier, true},
        {"Ctrl+Escape", Qt::ControlModifier, false},
        {"Shift+Escape", Qt::ShiftModifier, false},
        {"Alt+Escape", Qt::AltModifier, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A click toggles the popover, so it is made only when none is open. The first row closes
        // it and the second opens it again; the others find it still open, as Escape with a
        // modifier did nothing.
        if (!rail->popover())
            rail->button()->click();
        ASSERT_TRUE(rail->popover());
        press(rail->stopButton(), Qt::Key_Escape, row.modifiers);
        // The widget and the registry are checked apart, since one could close without the other.
        // Closing also never asks the owner to stop.
        EXPECT_EQ(rail->popover() == nullptr, row.closes);
        EXPECT_EQ(sharing.controls() == nullptr, row.closes);
        EXPECT_TRUE(owner->stopped.empty());
    }
}

TEST_F(SharingBadge, ShiftTabGoesBackToTheTabAndTabIsLeftToTheWindow)
{
    share(CaptureDevices::microphone);
    rail->button()->setFocus();
    // A plain Tab must leave the count at 0, so that the window's own focus order goes on from the
    // badge.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(rail->button(), &tab);
    EXPECT_EQ(tabFocused, 0);
    // Qt reports Shift-Tab as Key_Backtab with the Shift modifier, not as Key_Tab.
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    QApplication::sendEvent(rail->button(), &back);
    EXPECT_EQ(tabFocused, 1);
    // Accepted, so the key isn't handled a second time by the window, which would move the
    // keyboard on from the tab.
    EXPECT_TRUE(back.isAccepted());
    // The header's badge is not in the rail: Shift-Tab is the window's.
    header->button()->setFocus();
    QKeyEvent headerBack(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    QApplication::sendEvent(header->button(), &headerBack);
    // Still 1 from the rail: a badge made without hooks has no tab to go back to.
    EXPECT_EQ(tabFocused, 1);
}

TEST_F(SharingBadge, ABadgeThatLeavesClosesItsPopoverAndMarker)
{
    const auto session = share(CaptureDevices::microphone);
    rail->button()->click();
    ASSERT_EQ(sharing.presented(session, railName), session);
    // Deleted with its popover open and its session still running, so the badge itself has to
    // close the controls and clear the marker.
    delete rail;
    rail = nullptr;
    EXPECT_FALSE(sharing.controls());
    EXPECT_FALSE(marker);
    // The other badge's popover is left alone when one leaves.
    header->button()->click();
    // Same frame and session but another name. On leaving it may close only controls opened under
    // its own name, so the header's stay.
    auto* other =
        new TabCaptureControl(sharing, "5:7", QStringLiteral("frame.microphone.T2"), std::nullopt, window.get());
    delete other;
    EXPECT_EQ(sharing.presented(session, headerName), session);
}

} // namespace
} // namespace plenix::capture::testing
