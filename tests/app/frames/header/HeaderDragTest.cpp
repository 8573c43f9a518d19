// Caption drags on a window's header overlay: the threshold, one begin, moves, exactly one end
// or cancel, and a header that goes cancels its drag before it clears its caption; the
// inspector popover holds the actions control while it is open. A window
// model over fake collaborators reports the anchor; the overlay sends through a real bridge to
// a view that records what arrives.
#include "app/frames/header/FrameHeaders.h"

#include "app/frames/actions/FrameInspector.h"

#include "HeaderTestSupport.h"

#include "app/window/WindowFakes.h"
#include "native/bridge/BrowserBridge.h"
#include "native/bridge/FakeHostView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace plenix::frames {
namespace {

using Calls = std::vector<std::string>;

// Anchors reported by the window model make the overlay build headers, mouse events go to the
// caption button, and what the overlay sends through the bridge ends up as strings in
// record->headerCalls. In those strings "drag 0" begins a drag, 1 moves it, 2 ends it and 3
// cancels it.
class HeaderDragTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.bridge->addFrame({3, 1});
        auto services = native::BrowserBridgeServices::system();
        // The factory takes its own copy of the shared pointer, so the view and the fixture use
        // the same record.
        services.makeHostView = [record = record](QRectF, bool) {
            return std::make_unique<native::testing::FakeHostView>(record, 3);
        };
        auto made = native::BrowserBridge::create("about:blank", nullptr, nullptr, false, std::move(services));
        ASSERT_TRUE(made.has_value());
        bridge = std::move(*made);
        host.resize(800, 600);
        overlay = new WebFrameHeaders(*window.model, *bridge, {}, &host);
        // A fixed answer keeps the tests independent of the desktop's motion setting.
        overlay->setSystemReducesMotion([] { return false; });
        overlay->resize(host.size());
        overlay->setTheme(testing::theme(themes::ThemeMode::light));
        overlay->setAcceptsInput(true);
        host.show();
        mount(true);
        ASSERT_NE(caption(), nullptr) << "the selected header offers its caption control";
        // Mounting the header can send calls of its own. Clearing them lets each test compare the
        // whole list from its first event.
        record->headerCalls.clear();
    }

    // Reports one selected, exposed frame, or an empty list, which takes its header away.
    void mount(bool present)
    {
        std::vector<native::BrowserFrameAnchor> anchors;
        if (present) {
            native::BrowserFrameAnchor anchor;
            anchor.plenixID = 3;
            anchor.frameID = 1;
            anchor.bounds = QRectF(40, 80, 400, 300);
            anchor.headerBounds = QRectF(40, 44, 400, 36);
            // Measured from the frame's top left corner: the header lies 36 points above it, so
            // the region starts at -36 and is 36 + 300 = 336 high.
            anchor.contentRegions = {QRectF(0, -36, 400, 336)};
            anchor.inset = 36;
            anchor.zoom = 1;
            anchor.selected = true;
            anchor.exposed = true;
            anchors.push_back(anchor);
        }
        window.bridge->anchorsChanged(anchors);
        // Handling one event can queue another, so several passes are made before a test looks at
        // the result.
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
    }

    // Finds the identity control's button that takes the mouse, skipping any that lets events
    // through. It is looked up afresh on each use, as the button can go with its header; null
    // means there is no header or no such button.
    HeaderButton* caption() const
    {
        WebFrameHeader* header = overlay->header({3, 1});
        if (!header)
            return nullptr;
        for (HeaderButton* button : header->buttons())
            if (button->control() == HeaderControl::identity({3, 1})
                && !button->testAttribute(Qt::WA_TransparentForMouseEvents))
                return button;
        return nullptr;
    }

    // A mouse event at `offset` from the caption's middle, as the button receives it.
    void mouse(QEvent::Type type, QPoint offset)
    {
        HeaderButton* button = caption();
        ASSERT_NE(button, nullptr);
        const QPoint local = button->rect().center() + offset;
        // As in Qt's own events, a move names no causing button but reports the left one as held,
        // and a release no longer counts the released button as held.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(local), QPointF(local), QPointF(button->mapToGlobal(local)),
            type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(button, &event);
    }

    window::testing::TestWindow window;
    std::shared_ptr<native::testing::FakeHostView::Record> record =
        std::make_shared<native::testing::FakeHostView::Record>();
    // Members are destroyed from the last up: the host goes first and deletes its child overlay
    // while the bridge and the window model it refers to still exist.
    std::unique_ptr<native::BrowserBridge> bridge;
    QWidget host;
    WebFrameHeaders* overlay = nullptr;
};

TEST_F(HeaderDragTest, APressMovingUnderThreePointsSendsNothingAndTheFirstMoveBeyondBeginsTheDrag)
{
    mouse(QEvent::MouseButtonPress, {});
    // Two points on each axis are about 2.83 in a straight line, under the threshold of 3. Adding
    // the axes would give 4 and begin the drag too early.
    mouse(QEvent::MouseMove, {2, 2});
    EXPECT_EQ(record->headerCalls, Calls {});
    mouse(QEvent::MouseMove, {4, 0});
    // The move that crosses the threshold sends both the begin and a first move, so its distance
    // is not lost.
    EXPECT_EQ(record->headerCalls, (Calls {"drag 0", "drag 1"}));
    EXPECT_TRUE(overlay->header({3, 1})->dragging());
    mouse(QEvent::MouseMove, {30, 10});
    mouse(QEvent::MouseButtonRelease, {30, 10});
    EXPECT_EQ(record->headerCalls, (Calls {"drag 0", "drag 1", "drag 1", "drag 2"}));
    // A release ends it once; nothing more follows.
    mouse(QEvent::MouseMove, {40, 10});
    EXPECT_EQ(record->headerCalls.size(), 4u);
}

TEST_F(HeaderDragTest, EscapeCancelsOnceAndAGoneHeaderCancelsBeforeItClearsItsCaption)
{
    mouse(QEvent::MouseButtonPress, {});
    mouse(QEvent::MouseMove, {10, 0});
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(caption(), &escape);
    // Escape already finished the drag, so this release must not add an end after the cancel.
    mouse(QEvent::MouseButtonRelease, {10, 0});
    EXPECT_EQ(record->headerCalls, (Calls {"drag 0", "drag 1", "drag 3"}));
    QCoreApplication::processEvents();

    record->headerCalls.clear();
    mouse(QEvent::MouseButtonPress, {});
    mouse(QEvent::MouseMove, {10, 0});
    // The frame disappears while the button is still held. The view has to get the cancel first,
    // or it would be left with an open drag on a header whose caption is gone.
    mount(false);
    EXPECT_EQ(record->headerCalls, (Calls {"drag 0", "drag 1", "drag 3", "clear 1"}));
}

TEST_F(HeaderDragTest, TheInspectorPopoverHoldsTheActionsControlUntilItCloses)
{
    WebFrameHeader* header = overlay->header({3, 1});
    ASSERT_NE(header, nullptr);
    EXPECT_FALSE(header->holdsLayout());
    header->showInspector();
    ASSERT_NE(header->inspector(), nullptr);
    EXPECT_EQ(header->inspector()->width(), 320);
    EXPECT_NE(header->inspector()->findChild<FrameInspector*>(), nullptr);
    EXPECT_TRUE(header->holdsLayout());
    // A second request keeps the one popover.
    QWidget* shown = header->inspector();
    header->showInspector();
    EXPECT_EQ(header->inspector(), shown);

    header->inspector()->close();
    // Processing events does not run deferred deletions when no event loop is active, so they are
    // sent by hand. Otherwise the closed popover would still exist and inspector() would not be
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(header->inspector(), nullptr);
    EXPECT_FALSE(header->holdsLayout());
}

} // namespace
} // namespace plenix::frames
