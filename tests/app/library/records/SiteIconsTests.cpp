#include "app/library/records/SavedBookmark.h"
#include "app/library/records/SiteIcons.h"

#include <gtest/gtest.h>

#include <string>

namespace plenix::library {
namespace {

std::vector<std::uint8_t> rasterBytes(std::size_t width, std::size_t height, std::uint8_t fill = 0x7F)
{
    std::vector<std::uint8_t> bytes(2 + width * height * 4, fill);
    bytes[0] = static_cast<std::uint8_t>(width);
    bytes[1] = static_cast<std::uint8_t>(height);
    return bytes;
}

FaviconRaster raster(std::size_t width, std::size_t height, std::uint8_t fill = 0x7F)
{
    return *FaviconRaster::create(rasterBytes(width, height, fill));
}

TEST(RecordsFaviconRaster, AcceptsExactlyTheFormat)
{
    struct Row {
        std::string_view name;
        std::vector<std::uint8_t> bytes;
        bool valid;
    };
    auto oneShort = rasterBytes(16, 16);
    oneShort.pop_back();
    auto oneOver = rasterBytes(16, 16);
    oneOver.push_back(0);
    auto zeroWidth = rasterBytes(1, 1);
    zeroWidth[0] = 0;
    auto wide = rasterBytes(128, 1);
    wide[0] = 129; // the length of a 128-wide raster, but the width byte says 129
    const Row rows[] = {
        {"1 by 1, 6 bytes", rasterBytes(1, 1), true},
        {"128 by 128, 65,538 bytes", rasterBytes(128, 128), true},
        {"16 by 32", rasterBytes(16, 32), true},
        {"width 0", zeroWidth, false},
        {"width 129", wide, false},
        {"height 0", {1, 0}, false},
        {"width 129 at its own length", rasterBytes(129, 1), false},
        {"one byte short", oneShort, false},
        {"one byte over", oneOver, false},
        {"empty", {}, false},
        {"one byte", {1}, false},
        {"header only", {1, 1}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.name));
        const auto created = FaviconRaster::create(row.bytes);
        ASSERT_EQ(created.has_value(), row.valid);
        EXPECT_EQ(FaviconRaster::create(std::span<const std::uint8_t>(row.bytes)).has_value(), row.valid);
        if (created) {
            EXPECT_EQ(created->data(), row.bytes);
            EXPECT_EQ(created->width(), row.bytes[0]);
            EXPECT_EQ(created->height(), row.bytes[1]);
            EXPECT_EQ(created->pixels().size(), row.bytes.size() - 2);
        }
    }
    EXPECT_EQ(rasterBytes(1, 1).size(), FaviconRaster::minimumBytes);
    EXPECT_EQ(rasterBytes(128, 128).size(), FaviconRaster::maximumBytes);
    EXPECT_EQ(raster(2, 2, 1), raster(2, 2, 1));
    EXPECT_NE(raster(2, 2, 1), raster(2, 2, 2));
}

TEST(RecordsSavedSiteIcons, IconWriteAppliesTheBookmarkUpdate)
{
    const FaviconRaster oldPage = raster(4, 4, 1);
    const FaviconRaster separate = raster(4, 4, 2);
    const FaviconRaster newPage = raster(8, 8, 3);
    const SavedSiteIcons stored {.page = oldPage, .bookmark = separate};
    struct Row {
        std::string_view name;
        BookmarkIconUpdate update;
        std::optional<FaviconRaster> bookmark;
    };
    const Row rows[] = {
        {"distinct raster becomes the bookmark icon", BookmarkIconUpdate::distinct(raster(16, 16, 4)),
            raster(16, 16, 4)},
        {"distinct equal to the page icon leaves none", BookmarkIconUpdate::distinct(newPage), std::nullopt},
        {"preserve keeps the stored bookmark icon", BookmarkIconUpdate::preserve(), separate},
        {"use page removes the bookmark icon", BookmarkIconUpdate::usePage(), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.name));
        const SavedSiteIcons next = stored.applying(newPage, row.update);
        EXPECT_EQ(next.page, newPage);
        EXPECT_EQ(next.bookmark, row.bookmark);
    }
    EXPECT_EQ(SavedSiteIcons {}.applying(newPage, BookmarkIconUpdate::preserve()),
        (SavedSiteIcons {.page = newPage, .bookmark = std::nullopt}));
    EXPECT_EQ(BookmarkIconUpdate::distinct(newPage), BookmarkIconUpdate::distinct(raster(8, 8, 3)));
    EXPECT_NE(BookmarkIconUpdate::distinct(newPage), BookmarkIconUpdate::distinct(oldPage));
    EXPECT_NE(BookmarkIconUpdate::preserve(), BookmarkIconUpdate::usePage());
}

TEST(RecordsSavedBookmark, AddressRule)
{
    const std::string prefix = "https://example.com/";
    struct Row {
        std::string address;
        bool accepted;
    };
    const Row rows[] = {
        {"https://example.com/", true},
        {"http://example.com", true},
        {"HTTPS://Example.COM/Path", true},
        {"HtTp://example.com/a?b=c&d=%2F#top", true},
        {"https://user:secret@example.com:8443/x", true},
        {"https://[::1]:8080/x", true},
        {"https://[2001:db8::192.0.2.1]/", true},
        {"https://127.0.0.1/", true},
        {"https://", false},
        {"https:///path", false},
        {"https://:443/", false},
        {"https://user@/", false},
        {"https:example.com", false},
        {"file:///etc/hosts", false},
        {"ftp://example.com/", false},
        {"javascript:alert(1)", false},
        {"example.com", false},
        {"", false},
        {"https://exa mple.com/", false},
        {"https://example.com/a b", false},
        {"https://example.com/%zz", false},
        {"https://example.com/%2", false},
        {"https://example.com:80a/", false},
        {"https://[::1/", false},
        {"https://[12345::1]/", false},
        {"https://a@b@c/", false},
        {"ht tp://example.com/", false},
        {"1http://example.com/", false},
        {std::string("https://example.com/\0x", 22), false},
        {prefix + std::string(SavedBookmark::maximumAddressBytes - prefix.size(), 'a'), true},
        {prefix + std::string(SavedBookmark::maximumAddressBytes - prefix.size() + 1, 'a'), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address.size() > 80 ? std::to_string(row.address.size()) + " bytes" : row.address);
        EXPECT_EQ(SavedBookmark::accepts(row.address), row.accepted);
    }
}

TEST(RecordsSiteIconSelections, CountsOwnersPerAddress)
{
    SiteIconSelections<int> selections;
    const std::string x = "https://x.example/";
    const std::string y = "https://y.example/";
    const int a = 1;
    const int b = 2;

    selections.observe(a, x, 0);
    selections.observe(a, x, 0);
    selections.observe(b, x, 0);
    EXPECT_EQ(selections.addresses().at(x).count, 2);
    selections.retire(a);
    EXPECT_EQ(selections.addresses().at(x).count, 1);
    EXPECT_FALSE(selections.owners().contains(a));
    selections.retire(a); // nothing to retire
    EXPECT_EQ(selections.addresses().at(x).count, 1);
    selections.retire(b);
    EXPECT_FALSE(selections.addresses().contains(x));
    EXPECT_TRUE(selections.owners().empty());
}

TEST(RecordsSiteIconSelections, KeepsTheHighestRevisionAndAcceptsOnlyIt)
{
    SiteIconSelections<int> selections;
    const std::string x = "https://x.example/";
    const std::string y = "https://y.example/";
    const int a = 1;

    EXPECT_FALSE(selections.accepts(a, x, 0)); // no entry yet
    selections.observe(a, x, 5);
    selections.observe(a, x, 3);
    EXPECT_EQ(selections.addresses().at(x).revision, 5u);
    EXPECT_FALSE(selections.accepts(a, x, 3));
    EXPECT_TRUE(selections.accepts(a, x, 5));
    EXPECT_FALSE(selections.accepts(2, x, 5)); // an owner without an entry
    EXPECT_FALSE(selections.accepts(a, y, 5)); // an address the owner does not show

    // Observing A at Y moves it: X loses its only owner, Y gains one.
    selections.observe(2, x, 0);
    selections.observe(a, y, 1);
    EXPECT_EQ(selections.addresses().at(x).count, 1);
    EXPECT_EQ(selections.addresses().at(y).count, 1);
    EXPECT_EQ(selections.owners().at(a), y);
    EXPECT_FALSE(selections.accepts(a, x, 5));
    EXPECT_TRUE(selections.accepts(a, y, 1));
    selections.retire(2);
    EXPECT_FALSE(selections.addresses().contains(x));
}

} // namespace
} // namespace plenix::library
