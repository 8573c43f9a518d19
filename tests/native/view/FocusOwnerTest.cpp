// The focus owner alone: what the status tells of who takes the keys, when plain keys reach the
// board, and a focus handover restored by its caller.
#include "native/view/FocusOwner.h"

#include <gtest/gtest.h>

namespace plenix::view {
namespace {

TEST(FocusOwnerAlone, AMediaFrameInUseComesBeforeTheBoardAndThePage)
{
    const struct {
        bool plenix;
        std::uint64_t mediaFrame;
        InputFocus input;
        bool boardKeys;
    } rows[] = {
        {false, 0, InputFocus::page, false},
        {true, 0, InputFocus::plenix, true},
        {true, 7, InputFocus::content, false},
        {false, 7, InputFocus::content, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.plenix << " " << row.mediaFrame);
        FocusOwner owner;
        owner.setPlenix(row.plenix);
        owner.setMediaFrame(row.mediaFrame);
        EXPECT_EQ(owner.input(), row.input);
        EXPECT_EQ(owner.boardKeys(), row.boardKeys);
        // The related focus is its own switch.
        EXPECT_FALSE(owner.related());
    }
}

TEST(FocusOwnerAlone, AHandoverAnswersTheStateItReplaced)
{
    FocusOwner owner;
    EXPECT_FALSE(owner.transferring());
    EXPECT_FALSE(owner.setTransferring(true));
    // A handover inside another keeps the outer one's state to restore.
    const bool outer = owner.setTransferring(false);
    EXPECT_TRUE(outer);
    EXPECT_FALSE(owner.transferring());
    owner.setTransferring(outer);
    EXPECT_TRUE(owner.transferring());
}

} // namespace
} // namespace plenix::view
