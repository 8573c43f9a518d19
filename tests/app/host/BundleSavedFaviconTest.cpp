// Saved favicons and tab thumbnails in the real bundle: a page on 127.0.0.1 with an icon is
// shown in a frame, its header and its rail row show the icon, the window saves it to the library
// and quits; started again with the page no longer served, the tab rail's row, the frame's header
// and the command bar's row of that frame draw the icon from the library. A thumbnail stored for a frame whose page is
// not served is drawn in its body.

#include "BundleCommandBar.h"

#include <QBuffer>

#include <sqlite3.h>

namespace plenix::testing {
namespace {

constexpr QRgb iconColour = qRgb(230, 90, 20);
constexpr QRgb pageColour = qRgb(0x30, 0x60, 0xc0);

QByteArray iconPNG()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(iconColour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A blue page titled "Saffron Icon" at "/" whose icon is "/icon.png", served from a thread of
// its own: the test's waits read the bundle's output without running this thread's loop.
class IconSite {
public:
    IconSite()
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
            m_http = std::make_unique<LoopbackHttp>(
                [icon = iconPNG()](QTcpSocket* socket, const QByteArray& path, const QByteArray&) {
                if (path == "/icon.png")
                    LoopbackHttp::respond(socket, "image/png", icon);
                else if (path == "/")
                    LoopbackHttp::respond(socket, "text/html",
                        "<html><head><title>Saffron Icon</title><link rel=\"icon\" href=\"/icon.png\"></head>"
                        "<body style='margin:0;height:100vh;background:#3060c0'></body></html>");
                else
                    LoopbackHttp::notFound(socket);
            });
            },
            Qt::BlockingQueuedConnection);
    }
    ~IconSite()
    {
        QMetaObject::invokeMethod(
            &m_context, [this] { m_http.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    std::string address() const { return m_http->url("/"); }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<LoopbackHttp> m_http;
};

bool nearIcon(QRgb pixel)
{
    return std::abs(qRed(pixel) - qRed(iconColour)) < 20 && std::abs(qGreen(pixel) - qGreen(iconColour)) < 20
        && std::abs(qBlue(pixel) - qBlue(iconColour)) < 20;
}

// The icon's pixels in `box`, every pixel read; `unless` leaves out those it shows already.
struct IconPixels {
    int count = 0;
    QRect box;
};
IconPixels iconPixels(const QImage& image, const QRect& box, const QImage* unless = nullptr)
{
    IconPixels found;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (nearIcon(image.pixel(x, y)) && !(unless && nearIcon(unless->pixel(x, y)))) {
                ++found.count;
                found.box |= QRect(x, y, 1, 1);
            }
    return found;
}

// The rail of one tab: its list 33 + 11 high over the 42-point footer, 40 wide at the leading
// edge, centred in the window's height; the row's 32-point square 8 below the list's top.
QRect firstRailRow(const QRect& window)
{
    const int rail = 33 + 11 + 42;
    const int top = window.top() + (window.height() - rail) / 2;
    return QRect(window.left() + 4, top + 8, 32, 32);
}

// The window beside the rail's column.
QRect besideRail(const QRect& window, const QRect& area)
{
    const int left = firstRailRow(window).right() + 8;
    return QRect(left, area.top(), area.right() - left, area.height());
}

class BundleSavedFavicon : public BundleCommandBar { };

TEST_F(BundleSavedFavicon, APagesIconIsSavedAndDrawnByTheRailAndTheCommandBarAfterARestartWithoutThePage)
{
    std::string address;
    {
        IconSite site;
        address = site.address();
        host::testing::writeFramesShowing(m_root / "library", {address}, {"Saffron Icon"});
        QProcess process;
        start(process);
        ASSERT_TRUE(logged(process, " with 1 frames")) << m_output.toStdString();
        // The delivered icon reaches the library file.
        ASSERT_TRUE(waitFor(process, [&] {
            return storedText(m_root / "library",
                       ("SELECT count(*) > 0 FROM page_favicons WHERE address='" + address + "'").c_str())
                == "1";
        })) << m_output.toStdString();
        std::optional<QRect> window;
        ASSERT_TRUE(waitFor(process, [&] { return (window = browserWindow()).has_value(); })) << m_output.toStdString();
        const QRect area = window->intersected(application().primaryScreen()->geometry());
        QImage screen;
        EXPECT_TRUE(waitFor(process, [&] {
            screen = grabScreen();
            return colourArea(screen, area, pageColour).fillsBox();
        })) << m_output.toStdString();
        // The delivered icon shows in the frame's header caption as well as in the rail.
        IconPixels inHeader;
        EXPECT_TRUE(waitFor(
            process,
            [&] {
            screen = grabScreen();
            inHeader = iconPixels(screen, besideRail(*window, area));
            return inHeader.count >= 150;
            }))
            << m_output.toStdString() << " icon pixels beside the rail: " << inHeader.count;
        save(screen, area, "bundle-saved-favicon-first-run");
        stop(process);
    }

    // Started again with nothing served: the icon can come only from the library.
    QProcess process;
    start(process);
    ASSERT_TRUE(logged(process, " with 1 frames")) << m_output.toStdString();
    std::optional<QRect> window;
    ASSERT_TRUE(waitFor(process, [&] { return (window = browserWindow()).has_value(); })) << m_output.toStdString();
    const QRect area = window->intersected(application().primaryScreen()->geometry());
    const QRect row = firstRailRow(*window);
    QImage screen;
    IconPixels inRail;
    EXPECT_TRUE(waitFor(
        process,
        [&] {
        screen = grabScreen();
        inRail = iconPixels(screen, row);
        return inRail.count >= 150;
        }))
        << m_output.toStdString() << " icon pixels in the rail's row: " << inRail.count;
    save(screen, area, "bundle-saved-favicon-rail");
    EXPECT_FALSE(colourArea(screen, area, pageColour).fillsBox()) << "the page is not live";
    // The icon fits the row's artwork square.
    EXPECT_LE(inRail.box.width(), 22);
    EXPECT_LE(inRail.box.height(), 22);
    // The frame's header caption shows it too.
    IconPixels inHeader;
    EXPECT_TRUE(waitFor(
        process,
        [&] {
        screen = grabScreen();
        inHeader = iconPixels(screen, besideRail(*window, area));
        return inHeader.count >= 150;
        }))
        << m_output.toStdString() << " icon pixels beside the rail: " << inHeader.count;
    EXPECT_LE(inHeader.box.width(), 22);
    EXPECT_LE(inHeader.box.height(), 22);

    // The command bar's row of the frame draws it too, inside the panel: at most 720 × 450,
    // centred in the window, clear of the rail and of the frame's header.
    const QImage before = screen;
    const QPoint backdrop(area.center().x(), area.bottom() - 60);
    ASSERT_TRUE(xtestClick(backdrop.x(), backdrop.y()));
    QThread::msleep(300);
    ASSERT_TRUE(strokes({{"t", "Control_L"}}));
    ASSERT_TRUE(logged(process, "The command bar is visible (opening 1)")) << m_output.toStdString();
    ASSERT_TRUE(strokes({{"s"}, {"a"}, {"f"}, {"f"}}));
    ASSERT_TRUE(waitFor(process, [&] {
        const qsizetype at = m_output.lastIndexOf(QStringLiteral("The command bar lists "));
        return at >= 0
            && m_output.mid(at).section(QLatin1Char('\n'), 0, 0).contains(QStringLiteral("commandBar.frame.F1000000"));
    })) << m_output.toStdString();
    QRect panel(0, 0, std::min(area.width() - 16, 720), std::min(area.height() - 16, 450));
    panel.moveCenter(area.center());
    IconPixels inBar;
    EXPECT_TRUE(waitFor(
        process,
        [&] {
        screen = grabScreen();
        inBar = iconPixels(screen, panel, &before);
        return inBar.count >= 150;
        }))
        << m_output.toStdString() << " new icon pixels in the panel: " << inBar.count;
    save(screen, area, "bundle-saved-favicon-command-bar");
    EXPECT_LE(inBar.box.width(), 24);
    EXPECT_LE(inBar.box.height(), 24);
    ASSERT_TRUE(strokes({{"Escape"}}));
    EXPECT_TRUE(logged(process, "The command bar is hidden (opening 1)")) << m_output.toStdString();
    stop(process);
}

// Stores `picture` as the tab thumbnail of every frame of the library at `root`, under the
// frame's artifact and address, as the window saves one.
bool storeThumbnails(const fs::path& root, const QImage& picture)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "JPEG", 90))
        return false;
    sqlite3* db = nullptr;
    bool stored = false;
    if (sqlite3_open((root / "library.sqlite").c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* insert = nullptr;
        if (sqlite3_prepare_v2(db,
                "INSERT INTO tab_thumbnails(frame,artifact,address,image) SELECT id,"
                "json_extract(CAST(payload AS TEXT),'$.artifact.rawValue'),"
                "json_extract(CAST(payload AS TEXT),'$.content.webpage._0'),?1 FROM frames",
                -1, &insert, nullptr)
                == SQLITE_OK
            && sqlite3_bind_blob(insert, 1, jpeg.constData(), int(jpeg.size()), SQLITE_TRANSIENT) == SQLITE_OK)
            stored = sqlite3_step(insert) == SQLITE_DONE && sqlite3_changes(db) > 0;
        sqlite3_finalize(insert);
    }
    sqlite3_close(db);
    return stored;
}

TEST_F(BundleSavedFavicon, AStoredThumbnailIsDrawnInTheBodyOfAFrameWhosePageIsNotServed)
{
    constexpr QRgb thumbnailColour = qRgb(0xc0, 0x30, 0xa0);
    std::string address;
    {
        // A port that served once and serves no more.
        IconSite gone;
        address = gone.address();
    }
    host::testing::writeFramesShowing(m_root / "library", {address}, {"Saffron Icon"});
    {
        // The window's first start brings the library to the current form.
        QProcess first;
        start(first);
        ASSERT_TRUE(logged(first, " with 1 frames")) << m_output.toStdString();
        stop(first);
    }
    QImage picture(300, 220, QImage::Format_RGB32);
    picture.fill(QColor(thumbnailColour));
    ASSERT_TRUE(storeThumbnails(m_root / "library", picture));

    QProcess process;
    start(process);
    ASSERT_TRUE(logged(process, " with 1 frames")) << m_output.toStdString();
    std::optional<QRect> window;
    ASSERT_TRUE(waitFor(process, [&] { return (window = browserWindow()).has_value(); })) << m_output.toStdString();
    const QRect area = window->intersected(application().primaryScreen()->geometry());
    QImage screen;
    ColourArea shown;
    EXPECT_TRUE(waitFor(
        process,
        [&] {
        screen = grabScreen();
        shown = colourArea(screen, area, thumbnailColour);
        return shown.fillsBox() && shown.box.width() > 200 && shown.box.height() > 150;
        }))
        << m_output.toStdString() << " thumbnail box " << shown.box.width() << "x" << shown.box.height();
    save(screen, area, "bundle-saved-thumbnail");
    stop(process);
}

} // namespace
} // namespace plenix::testing
