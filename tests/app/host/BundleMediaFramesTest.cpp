// The real bundle on a stored plenix of three media frames whose files lie in the library's
// assets: a PNG picture, a PDF stored at its fourth page and an H.264 video stored at a second
// and a half. The board draws each from the preview its viewer rendered: the picture, that
// page and the frame at that time, never another page or another moment of the video.

#include "BundleSession.h"
#include "tests/app/library/media/ColourVideo.h"

#include <QPainter>
#include <QPdfWriter>

namespace {

using namespace plenix::testing;

// Each id is also the stem of its file in Assets, so writeMediaLibrary builds file names and
// database rows from the same constant.
constexpr const char* pictureAsset = "A1000000-0000-4000-8000-0000000000A1";
constexpr const char* documentAsset = "A2000000-0000-4000-8000-0000000000A2";
constexpr const char* videoAsset = "A3000000-0000-4000-8000-0000000000A3";
constexpr const char* artifacts[] = {"AA100000-0000-4000-8000-0000000000A1", "AA200000-0000-4000-8000-0000000000A2",
    "AA300000-0000-4000-8000-0000000000A3"};

// Any two of these colours lie at least 80 apart in some channel. With the tolerance of under 40
// in `around`, no pixel can count for two of them.
const QColor picture(220, 0, 0);
const QColor storedPage(0, 180, 0);
const QColor otherPages(180, 0, 180);
const QColor earlyVideo(0, 0, 230);
const QColor storedMoment(230, 230, 0);

// Five pages; the fourth (index 3) alone is green.
bool writeDocument(const fs::path& file)
{
    QPdfWriter writer(QString::fromStdString(file.string()));
    // At 72 dots per inch one painter unit is one point, so the 300 by 220 rectangle filled below
    // covers the whole page. Size and margins are set before the painter begins, because that
    // opens the first page.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(300, 220), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    if (!painter.isActive())
        return false;
    for (int page = 0; page < 5; ++page) {
        // The writer already starts on a page. A new one before the first fill would leave a blank
        // page in front and move the green one from index 3 to 4.
        if (page > 0)
            writer.newPage();
        painter.fillRect(QRect(0, 0, 300, 220), page == 3 ? storedPage : otherPages);
    }
    // Ending the painter finishes the PDF, whose size writeMediaLibrary reads afterwards.
    return painter.end();
}

// `index` picks the artifact, the stacking and the place: x is 20, 360 and 700 for 0, 1 and 2,
// which leaves 40 between frames 300 wide. `restoration` is inserted as raw JSON, and `name` is
// not escaped.
std::string mediaFrame(const char* frame, std::size_t index, const char* asset, const char* kind, const char* name,
    const std::string& restoration)
{
    namespace fixture = plenix::library::testing;
    return R"({"artifact":)" + fixture::id(artifacts[index]) + R"(,"content":{"media":{"_0":{"asset":)"
        + fixture::id(asset) + R"(,"kind":")" + kind + R"(","originalName":")" + name
        + R"(","originalPath":"/home/user/)" + name + R"("}}},"id":)" + fixture::id(frame) + R"(,"name":")" + name
        + R"(","placement":{"height":220.0,"stacking":)" + std::to_string(index + 1) + R"(,"width":300.0,"x":)"
        + std::to_string(20 + 340 * index) + R"(.0,"y":40.0},"plenix":)" + fixture::id(fixture::plenixB)
        + R"(,"restoration":)" + restoration + "}";
}

// Returns void because the ASSERT macros need it. The files come first, since their sizes go into
// the asset rows.
void writeMediaLibrary(const fs::path& root)
{
    namespace fixture = plenix::library::testing;
    const fs::path assets = root / "Assets";
    fs::create_directories(assets);
    QImage red(300, 220, QImage::Format_RGB32);
    red.fill(picture);
    ASSERT_TRUE(red.save(QString::fromStdString((assets / (std::string(pictureAsset) + ".png")).string())));
    ASSERT_TRUE(writeDocument(assets / (std::string(documentAsset) + ".pdf")));
    // The blue comes first and the yellow second: the test expects yellow at 1.5 seconds and
    // rejects blue.
    ASSERT_TRUE(writeColourVideo(assets / (std::string(videoAsset) + ".mp4"), {earlyVideo, storedMoment}));

    fixture::FixtureFile file(root);
    file.run("CREATE TABLE assets(id TEXT PRIMARY KEY,bytes INTEGER NOT NULL,filename TEXT NOT NULL);");
    // Only the first element spells out std::pair. It fixes the list's type, and the braced ones
    // convert to it.
    for (const auto& [asset, extension] :
        {std::pair {pictureAsset, ".png"}, {documentAsset, ".pdf"}, {videoAsset, ".mp4"}}) {
        const std::string name = std::string(asset) + extension;
        file.insert("INSERT INTO assets VALUES(?1, ?2, ?3)",
            {asset, std::to_string(fs::file_size(assets / name)), name});
    }
    std::string plenix = fixture::plenixPayload(fixture::plenixB, "Media", true);
    // The text replaced is 11 characters long. Were it absent, find would give npos and replace
    // would throw, so the frames can't silently be drawn at another scale than the sample counts
    // assume.
    plenix.replace(plenix.find(R"("scale":2.0)"), 11, R"("scale":1.0)");
    file.plenix(fixture::plenixB, plenix);
    // Each pair holds the frame's asset column and its payload, which must name the same asset.
    // The PDF's page counts from zero, so 3 is the fourth.
    const std::pair<const char*, std::string> frames[] = {
        {pictureAsset, mediaFrame(fixture::frame1, 0, pictureAsset, "image", "red.png", R"({"none":{}})")},
        {documentAsset,
            mediaFrame(fixture::frame2, 1, documentAsset, "pdf", "pages.pdf",
                R"({"pdf":{"offset":0.0,"page":3,"zoom":1.0}})")},
        {videoAsset,
            mediaFrame(fixture::frame3, 2, videoAsset, "video", "colours.mp4",
                R"({"video":{"muted":false,"seconds":1.5,"volume":1.0}})")},
    };
    // In the order of `frames`, as each payload repeats the id of its row.
    const char* ids[] = {fixture::frame1, fixture::frame2, fixture::frame3};
    for (std::size_t index = 0; index < 3; ++index)
        file.insert("INSERT INTO frames(id, plenix, asset, payload) VALUES(?1, ?2, ?3, CAST(?4 AS BLOB))",
            {ids[index], fixture::plenixB, frames[index].first, frames[index].second});
}

// Sampled pixels near a colour: H.264 and the board's filtering move plain colours a little.
QRect around(const QImage& screen, const QRect& area, const QColor& colour, int* count)
{
    // A null box takes on the first matching cell when united with it, and stays null when nothing
    // matches.
    QRect box;
    *count = 0;
    // One sample stands for 3 by 3 pixels, so a body of 300 by 180 gives about 6000.
    for (int y = area.top(); y < area.bottom(); y += 3)
        for (int x = area.left(); x < area.right(); x += 3) {
            const QRgb pixel = screen.pixel(x, y);
            if (std::abs(qRed(pixel) - colour.red()) < 40 && std::abs(qGreen(pixel) - colour.green()) < 40
                && std::abs(qBlue(pixel) - colour.blue()) < 40) {
                ++*count;
                box |= QRect(x, y, 3, 3);
            }
        }
    return box;
}

TEST_F(BundleWindow, MediaFramesAreDrawnFromTheirPreviewsAtTheirStoredPlaces)
{
    writeMediaLibrary(m_root / "library");
    QProcess process;
    // The wait also ends once the time is up, so `ready` is asked again to tell success from
    // expiry. It therefore runs once more after succeeding, and what it assigns comes from that
    // last call.
    const auto within = [&](int seconds, const std::function<bool()>& ready) {
        QElapsedTimer waited;
        waited.start();
        waitFor(process, [&] { return ready() || waited.elapsed() > seconds * 1000; });
        return ready();
    };
    start(process);
    ASSERT_TRUE(within(20, [&] { return m_output.contains(" with 3 frames"); })) << m_output.toStdString();
    std::optional<QRect> window;
    ASSERT_TRUE(within(15, [&] { return (window = browserWindow()).has_value(); })) << m_output.toStdString();
    // `around` reads pixels of a grab of the whole screen, so the part of a window beyond the
    // screen has to be cut off.
    const QRect area = window->intersected(application().primaryScreen()->geometry());

    struct Seen {
        QRect box;
        int count = 0;
    };
    Seen red, page, moment, early, otherPage;
    QImage screen;
    // Each body is about 300 × 180 pixels at scale 1: a drawn preview covers thousands of samples.
    const bool drawn = within(40, [&] {
        // All three colours are measured in one grab, so they must show at the same time.
        screen = application().primaryScreen()->grabWindow(0).toImage();
        red.box = around(screen, area, picture, &red.count);
        page.box = around(screen, area, storedPage, &page.count);
        moment.box = around(screen, area, storedMoment, &moment.count);
        // A quarter of the roughly 6000 samples of a full body, which leaves room for a preview
        // that doesn't fill it.
        return red.count > 1500 && page.count > 1500 && moment.count > 1500;
    });
    // Saved before the assertion, so that a failed run leaves its picture too.
    screen.copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-media-frames.png"));
    ASSERT_TRUE(drawn) << "picture " << red.count << ", page " << page.count << ", moment " << moment.count << "\n"
                       << m_output.toStdString();
    // Counted in the last grab, where the three expected previews already show.
    early.box = around(screen, area, earlyVideo, &early.count);
    otherPage.box = around(screen, area, otherPages, &otherPage.count);
    // Only the stored page and the stored moment: no other page, no earlier frame.
    EXPECT_LT(otherPage.count, 50);
    // Up to 49 samples, some 440 pixels, are let pass as stray blends.
    EXPECT_LT(early.count, 50);
    // Left to right as stored.
    EXPECT_LT(red.box.center().x(), page.box.center().x());
    EXPECT_LT(page.box.center().x(), moment.box.center().x());
    stop(process);
}

} // namespace
