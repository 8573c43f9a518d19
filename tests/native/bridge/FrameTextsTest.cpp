/*
 * Checks how the texts of a frame are stored and looked up under keys such as "1:3". A display
 * name falls back from stored name to title to a default, and addresses keep "empty" apart from
 * "not set".
 */
#include "native/bridge/FrameTexts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace plenix::native {
namespace {

TEST(FrameTextsTest, AStoredNameOutranksThePublishedTitleAndARenameToNothingForgetsIt)
{
    FrameTexts texts;
    EXPECT_EQ(texts.displayName("1:3", true), "Webpage");
    texts.setTitle("1:3", "Docs");
    EXPECT_EQ(texts.displayName("1:3", true), "Docs");
    texts.setName("1:3", "Mine");
    EXPECT_EQ(texts.displayName("1:3", true), "Mine");
    texts.setName("1:3", "");
    EXPECT_EQ(texts.displayName("1:3", true), "Docs");
    // A restored frame keeps its name as saved, even an empty one.
    texts.restoreName("1:3", "");
    EXPECT_EQ(texts.displayName("1:3", true), "");
}

TEST(FrameTextsTest, AddressesAndTheFramesOfAPlenix)
{
    FrameTexts texts;
    texts.setAddress("1:3", "");
    texts.setAddress("1:4", "https://example.test/");
    // The key "12:3" starts with "1" but not with "1:", so it shows that the prefix search below
    // does not mix up plenix 1 and plenix 12.
    texts.setTitle("12:3", "Other board");
    EXPECT_FALSE(texts.hasAddress("1:3")); // an empty address is none to load
    EXPECT_FALSE(texts.hasAddress("1:5"));
    // The empty address was stored, so it compares equal; "1:5" has no entry and matches nothing.
    EXPECT_TRUE(texts.addressIs("1:3", ""));
    EXPECT_FALSE(texts.addressIs("1:5", ""));
    EXPECT_EQ(texts.addressOr("1:5", "about:blank"), "about:blank");
    EXPECT_EQ(texts.addressOr("1:4", "about:blank"), "https://example.test/");

    std::set<std::string> frames;
    texts.framesStartingWith("1:", frames);
    EXPECT_EQ(frames, (std::set<std::string> {"1:3", "1:4"}));
    texts.forget("1:4");
    EXPECT_EQ(texts.address("1:4"), nullptr);
}

} // namespace
} // namespace plenix::native
