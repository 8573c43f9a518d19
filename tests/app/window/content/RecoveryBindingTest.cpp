#include "app/window/WindowFakes.h"
#include "app/window/content/RecoveryBinding.h"

#include "tests/app/library/session/SessionTesting.h"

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

// A link the library could not open is told with the bridge's sentence as soon as it is kept,
// its retry is offered only while the library takes edits, and a press hands it back to the
// library, which drops a link whose source frame is gone.
TEST(RecoveryBindingTest, ALinkThatCouldNotOpenIsToldAndRetried)
{
    TestWindow window;
    library::testing::Window library {nullptr};
    auto& session = *library.session;
    RecoveryBinding binding(*window.model, &session);
    int changes = 0;
    auto tokens = binding.observe([&] { ++changes; });
    const auto linkNotice = [&]() -> std::optional<RecoveryNotice> {
        for (auto& notice : recoveryNotices(binding.inputs()))
            if (notice.id == "link")
                return notice;
        return std::nullopt;
    };
    EXPECT_FALSE(linkNotice());

    const library::WebLinkIntent link {"http://127.0.0.1:9/b", "http://127.0.0.1:9/a", "", 70, 2, false};
    session.failedLink.set(library::PlenixLibrarySession::FailedLink {{}, link, true, 4});
    QCoreApplication::processEvents();
    EXPECT_GT(changes, 0);
    auto told = linkNotice();
    ASSERT_TRUE(told);
    EXPECT_EQ(told->text, "refused 4");
    ASSERT_TRUE(told->action);
    EXPECT_EQ(told->action->title, "Retry Open");
    // Not ready: the library refuses edits, so the retry is offered disabled and does nothing.
    EXPECT_FALSE(told->action->enabled);
    binding.perform(*told);
    EXPECT_TRUE(session.failedLink.peek());

    session.ready.set(true);
    told = linkNotice();
    ASSERT_TRUE(told && told->action);
    EXPECT_TRUE(told->action->enabled);
    const int before = changes;
    binding.perform(*told);
    QCoreApplication::processEvents();
    EXPECT_EQ(session.failedLink.peek(), std::nullopt);
    EXPECT_GT(changes, before);
    EXPECT_FALSE(linkNotice());
}

} // namespace
} // namespace plenix::window::content
