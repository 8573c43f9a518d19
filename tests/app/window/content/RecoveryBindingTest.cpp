#include "app/window/WindowFakes.h"
#include "app/window/content/RecoveryBinding.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace plenix::window::content {
namespace {

using window::testing::TestWindow;

// A frame that fails while it is not the one being browsed (its header shown, another frame
// selected) still brings its notice: the notices follow every frame they read.
TEST(RecoveryBindingTest, AFrameThatFailsBesideTheBrowsedOneIsTold)
{
    TestWindow window;
    auto shown = window.webpage(1);
    auto selected = window.webpage(2);
    native::BrowserFrameAnchor one;
    one.plenixID = 3;
    one.frameID = 1;
    one.bounds = QRectF(0, 0, 400, 300);
    window.bridge->anchorsChanged({one});
    window.model->selection.set(FrameSelection {{3, 2}, true, false, "", 1, 1});

    RecoveryBinding binding(*window.model, nullptr);
    int changes = 0;
    auto tokens = binding.observe([&] { ++changes; });
    EXPECT_FALSE(binding.inputs().recoverable.has_value());
    const int before = changes;

    auto failed = shown->state.peek();
    failed.load = LoadState::failed("The webpage’s process ended.");
    shown->state.set(failed);
    QCoreApplication::processEvents();
    EXPECT_GT(changes, before);
    const auto told = binding.inputs().recoverable;
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(told->message, "The webpage’s process ended.");

    // A gone view hears nothing more.
    failed.load = LoadState::failed("offline");
    const int seen = changes;
    tokens.clear();
    shown->state.set(failed);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, seen);
}

} // namespace
} // namespace plenix::window::content
