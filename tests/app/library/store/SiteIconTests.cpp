/*
 * Checks how page icons are stored: `page_favicons` maps an address and purpose to a digest, and
 * `favicon_images` holds one image per digest. The fixture commits icons through the store, and
 * the tests then look at the two tables with SQL or read the icons back through `siteIcons`. They
 * cover sharing and dropping of images, the bounds of a batch read and addresses that contain a
 * zero byte.
 */
#include "tests/app/library/store/CommitTesting.h"

#include "app/library/store/Digest.h"

#include <cstdio>

namespace plenix::library::testing {
namespace {

// Uppercase digits, because the text is compared with what SQLite's `hex()` returns.
std::string hex(std::span<const std::uint8_t> bytes)
{
    std::string text;
    for (const auto byte : bytes) {
        // Two digits and the terminating zero that `snprintf` writes.
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", byte);
        text += pair;
    }
    return text;
}

class SiteIconTest : public CommitTest {
protected:
    // A frame showing the address, and its page icon.
    FrameRecord showWithIcon(const std::string& address, const FaviconRaster& icon)
    {
        auto frame = webFrame(homeId(), address);
        commitOK({LibraryChange::frame(frame),
            LibraryChange::favicon(frame.id, frame.artifact, address, icon, BookmarkIconUpdate::preserve())});
        return frame;
    }
    void setIcon(const FrameRecord& frame, const FaviconRaster& icon)
    {
        // The address comes from the frame's own content, so the icon is for the page that the
        // frame shows.
        commitOK({LibraryChange::favicon(frame.id, frame.artifact,
            std::get<FrameContent::Webpage>(frame.content.value).address, icon, BookmarkIconUpdate::preserve())});
    }
    std::vector<std::string> icons()
    {
        // Sorted, so that two readings can be compared as lists whatever order the rows were
        // written in.
        return db_->rows("SELECT address,purpose,hex(digest) FROM page_favicons ORDER BY 1,2");
    }
};

TEST_F(SiteIconTest, OneImageRowPerDistinctIcon)
{
    const auto first = showWithIcon("https://one.test/", raster(7));
    const auto second = showWithIcon("https://two.test/", raster(7));
    EXPECT_EQ(count("page_favicons"), "2");
    EXPECT_EQ(db_->rows("SELECT hex(digest) FROM favicon_images"),
        (std::vector<std::string> {hex(sha256(raster(7).data()))}));

    // Saving the icon an address already has must leave its row as it was.
    const auto before = icons();
    setIcon(first, raster(7));
    EXPECT_EQ(icons(), before);
    // A new icon replaces the digest; the old image goes once no row uses it.
    setIcon(first, raster(8));
    // The second address still uses raster 7, so both images are needed until it changes too.
    EXPECT_EQ(count("favicon_images"), "2");
    setIcon(second, raster(8));
    EXPECT_EQ(db_->rows("SELECT hex(digest) FROM favicon_images"),
        (std::vector<std::string> {hex(sha256(raster(8).data()))}));
    EXPECT_EQ(count("page_favicons"), "2");
}

TEST_F(SiteIconTest, PruningRemovedBookmarksKeepsIconsOfShownAddresses)
{
    // Two bookmarks with the same icon, neither address shown by a frame.
    const auto one = bookmark("https://one.test/");
    const auto two = bookmark("https://two.test/");
    // The frame and artifact ids are new and belong to no stored frame. The bookmark's id as the
    // last argument is what gets these icons stored.
    commitOK({LibraryChange::bookmarks({one, two}),
        LibraryChange::favicon(Identity<FrameTag>(), Identity<ArtifactTag>(), one.address, raster(4),
            BookmarkIconUpdate::preserve(), one.id),
        LibraryChange::favicon(Identity<FrameTag>(), Identity<ArtifactTag>(), two.address, raster(4),
            BookmarkIconUpdate::preserve(), two.id)});
    // Bookmark one's icon row goes, but the image stays because bookmark two's row has the same
    // digest. The next commit removes that last user and the image with it.
    commitOK({LibraryChange::bookmarks({two})});
    EXPECT_EQ(count("page_favicons"), "1");
    EXPECT_EQ(count("favicon_images"), "1");
    commitOK({LibraryChange::bookmarks({})});
    EXPECT_EQ(count("favicon_images"), "0");

    // An archived frame still showing the address keeps its icons.
    auto archived = webFrame(homeId(), "https://archived.test/");
    archived.archivedAt = Date {5};
    const auto held = bookmark(std::get<FrameContent::Webpage>(archived.content.value).address);
    commitOK({LibraryChange::frame(archived), LibraryChange::bookmarks({held}),
        LibraryChange::favicon(archived.id, archived.artifact, held.address, raster(6),
            BookmarkIconUpdate::preserve())});
    commitOK({LibraryChange::bookmarks({})});
    EXPECT_EQ(count("page_favicons"), "1");
}

TEST_F(SiteIconTest, BatchReadsAreBoundedAndSkipUnreadableRasters)
{
    EXPECT_TRUE(store_->siteIcons({})->empty());
    // The limit counts the addresses asked for, not the distinct ones: 128 copies of one address
    // pass and the 129th is refused.
    std::vector<std::string> addresses(128, "https://none.test/");
    EXPECT_TRUE(store_->siteIcons(addresses).has_value());
    addresses.push_back("https://none.test/");
    auto refused = store_->siteIcons(addresses);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().description(), "Favicon read batch is too large.");

    // Only a bookmark icon; and a 16 × 16 header with the wrong length.
    db_->exec("INSERT INTO favicon_images VALUES(x'01',x'0101FFFFFFFF')");
    // Purpose 1 is the bookmark icon and 0 the page icon. The image is two size bytes and four
    // bytes for its one pixel; at that rate 16 × 16 needs 1024 bytes, not the 1000 stored below.
    db_->exec("INSERT INTO page_favicons VALUES('https://mark.test/',1,x'01')");
    db_->exec("INSERT INTO favicon_images VALUES(x'02',CAST(x'1010' || zeroblob(1000) AS BLOB))");
    db_->exec("INSERT INTO page_favicons VALUES('https://bad.test/',0,x'02')");
    auto read = store_->siteIcons({"https://mark.test/", "https://bad.test/", "https://mark.test/"}).value();
    // Checked before the lookups, since `[]` on a map adds an entry for an absent key. The address
    // asked for twice gives one entry, and the unreadable image gives none.
    ASSERT_EQ(read.size(), 1u);
    EXPECT_FALSE(read["https://mark.test/"].page.has_value());
    EXPECT_EQ(read["https://mark.test/"].bookmark,
        FaviconRaster::create(std::vector<std::uint8_t> {1, 1, 255, 255, 255, 255}));
    // Nothing is repaired on read.
    EXPECT_EQ(count("favicon_images"), "2");
}

TEST_F(SiteIconTest, AnAddressWithAZeroByteIsCutThereOnSaveAndOnLookup)
{
    using namespace std::string_literals;
    // The `s` suffix makes this a 20-byte string with the zero inside; without it the text would
    // already end after `a`.
    const std::string address = "https://nul.test/a\0b"s;
    showWithIcon(address, raster(7));
    EXPECT_EQ(icons(), (std::vector<std::string> {"https://nul.test/a|0|" + hex(sha256(raster(7).data()))}));
    // The last address differs from the saved one only after the zero byte, so it finds the same
    // row.
    for (const std::string& asked : {address, "https://nul.test/a"s, "https://nul.test/a\0c"s}) {
        SCOPED_TRACE(asked);
        auto read = store_->siteIcons({asked});
        ASSERT_TRUE(read.has_value());
        ASSERT_EQ(read->size(), 1u) << "the icon saved under the address is not found by it";
        EXPECT_EQ(read->begin()->second.page, raster(7));
    }
}

} // namespace
} // namespace plenix::library::testing
