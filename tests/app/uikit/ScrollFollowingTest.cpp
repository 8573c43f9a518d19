/*
 * Tests that a widget is matched to the scroll area whose viewport contains it, and that moving
 * either scroll bar runs a callback for as long as its receiver exists.
 */
#include "app/uikit/ScrollFollowing.h"

#include "UikitTestSupport.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace plenix::uikit {
namespace {

TEST(UikitScrollFollowing, findsTheAreaWhoseViewportHoldsTheWidget)
{
    testing::testApplication();
    QWidget window;
    auto* outer = new QScrollArea(&window);
    auto* list = new QWidget;
    auto* row = new QWidget(list);
    auto* inner = new QScrollArea(list);
    auto* innerRow = new QWidget;
    // setWidget puts its argument under the area's viewport and takes ownership, so innerRow ends
    // up inside inner, and list, with inner in it, inside outer.
    inner->setWidget(innerRow);
    outer->setWidget(list);
    auto* beside = new QWidget(&window);

    const struct {
        const char* name;
        const QWidget* widget;
        const QAbstractScrollArea* area;
    } rows[] = {
        {"a row of the list", row, outer},
        {"the scrolled widget itself", list, outer},
        {"the viewport itself", outer->viewport(), outer},
        {"a row of a nested area: the nearer one", innerRow, inner},
        {"a scroll bar is in the area's frame, not its viewport", outer->verticalScrollBar(), nullptr},
        {"outside any area", beside, nullptr},
        {"nothing", nullptr, nullptr},
    };
    for (const auto& r : rows)
        EXPECT_EQ(scrollAreaHolding(r.widget), r.area) << r.name;
}

TEST(UikitScrollFollowing, callsBackOnEitherBarWhileTheReceiverLives)
{
    testing::testApplication();
    QScrollArea area;
    auto* content = new QWidget;
    // Content larger than the 200 × 200 area gives both bars a range; without one, setValue would
    // be clamped to 0 and there would be no move to report.
    content->setMinimumSize(2000, 2000);
    area.setWidget(content);
    area.resize(200, 200);
    area.show();
    int moves = 0;
    auto receiver = std::make_unique<QObject>();
    followScrolling(area, receiver.get(), [&] { ++moves; });
    area.verticalScrollBar()->setValue(40);
    area.horizontalScrollBar()->setValue(30);
    EXPECT_EQ(moves, 2);
    receiver.reset();
    // 40 to 80 is a real change of value, so a connection that outlived the receiver would raise
    // the count to 3.
    area.verticalScrollBar()->setValue(80);
    EXPECT_EQ(moves, 2) << "a gone receiver is not called";
}

} // namespace
} // namespace plenix::uikit
