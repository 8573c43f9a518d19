// A page's favicon through the real window parts of a regular window in this process, with real
// engine pages: a page on 127.0.0.1 with an icon is opened in a new tab, its icon is saved to the
// library, and after the window is closed and opened again, with the page no longer served, the
// window's saved favicons give that icon for the frame's address from the library.

#include "app/host/desktop/BrowserWindowParts.h"
#include "app/library/records/FrameContent.h"
#include "app/library/session/OpenSessions.h"
#include "app/library/session/PlenixLibrarySession.h"
#include "EngineFixture.h"
#include "EngineTestMain.h"
#include "support/LoopbackHttp.h"
#include "tests/app/library/session/SceneFixtures.h"
#include "WindowPartsFixture.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace plenix::host {
namespace {

namespace fs = std::filesystem;
using plenix::testing::waitFor;

constexpr QRgb iconColour = qRgb(0, 160, 80);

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

// The window's page factory: real engine pages of the regular profile.
class EnginePages final : public PlenixEmbeddedPageFactory {
public:
    std::shared_ptr<PlenixChromiumPage> makePage() override
    {
        auto page = testing::engine().regular->makePage(std::nullopt, testing::hostWindow());
        if (!page)
            return nullptr;
        PlenixPageParts parts;
        parts.captures = m_captures;
        return PlenixChromiumPage::create(*page, parts, false, nullptr);
    }

private:
    std::shared_ptr<ChromiumPreviewCaptures> m_captures = std::make_shared<ChromiumPreviewCaptures>();
};

class SavedFaviconWindow : public testing::WindowPartsFixture {
protected:
    SavedFaviconWindow()
        : WindowPartsFixture("saved-favicon-window", &m_enginePages)
    {
    }

    void SetUp() override
    {
        WindowPartsFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_EQ(testing::engine().failure, "");
    }
    void TearDown() override
    {
        close();
        WindowPartsFixture::TearDown();
    }

    void open()
    {
        openWindow(handlersNotingQuit());
        ASSERT_TRUE(sessionShowsAPlenix());
    }
    // Quits as the user does: everything is saved before the window goes.
    void close()
    {
        if (!m_model)
            return;
        m_quitFinished = false;
        m_model->quit();
        EXPECT_TRUE(waitFor([&] { return m_quitFinished; }, 20000));
        closeWindow();
        EXPECT_TRUE(waitFor([] { return library::openSessions().empty(); }));
    }
    std::optional<std::string> stored(const std::string& sql) const
    {
        return library::testing::storedText(m_root, sql);
    }
    void saveArtifact(const QString& name, const QImage& icon) const
    {
        QDir().mkpath(PLENIX_ARTIFACTS_DIR);
        QImage shot = m_window->grab().toImage();
        // Shown beside the board as the cache gives it, enlarged: no view draws saved icons yet.
        QPainter painter(&shot);
        painter.drawImage(QRect(24, shot.height() - 88, 64, 64), icon);
        painter.end();
        shot.save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/") + name);
    }

    EnginePages m_enginePages;
};

TEST_F(SavedFaviconWindow, APagesIconIsSavedAndReadBackFromTheLibraryAfterARestart)
{
    std::string address;
    {
        const QByteArray icon = iconPNG();
        plenix::testing::LoopbackHttp site([&icon](QTcpSocket* socket, const QByteArray& path, const QByteArray&) {
            if (path == "/icon.png")
                plenix::testing::LoopbackHttp::respond(socket, "image/png", icon);
            else if (path == "/")
                plenix::testing::LoopbackHttp::respond(socket, "text/html",
                    "<html><head><title>Iconic</title><link rel=\"icon\" "
                    "href=\"/icon.png\"></head><body>Iconic</body></html>");
            else
                plenix::testing::LoopbackHttp::notFound(socket);
        });
        address = site.url("/");
        open();
        const auto plenix = *session()->selected.peek();
        commandbar::CommandBarIntent intent {commandbar::CommandBarIntent::OpenURL {address}};
        commandbar::CommandBarTarget target {commandbar::CommandBarTarget::NewTab {plenix}};
        ASSERT_TRUE(session()->submit(intent, target, true).has_value());
        // The delivered icon shows at once and reaches the library file.
        ASSERT_TRUE(waitFor([&] { return session()->favicons()->favicon(address).has_value(); }, 30000))
            << "the page's icon was verified and saved";
        ASSERT_TRUE(
            waitFor([&] { return stored("SELECT count(*) FROM page_favicons WHERE address='" + address + "'") == "1"; },
                20000));
        close();
    }

    // The page is no longer served; the icon comes from the library.
    open();
    const auto cache = session()->favicons();
    std::optional<QImage> icon;
    ASSERT_TRUE(waitFor([&] { return (icon = cache->favicon(address)).has_value(); }, 20000))
        << "the saved icon was read when the plenix loaded";
    const QColor middle = icon->pixelColor(icon->width() / 2, icon->height() / 2);
    EXPECT_NEAR(middle.red(), qRed(iconColour), 4);
    EXPECT_NEAR(middle.green(), qGreen(iconColour), 4);
    EXPECT_NEAR(middle.blue(), qBlue(iconColour), 4);
    // The frame showing the address is the one whose icon it is.
    bool shown = false;
    for (const auto& [frameTarget, record] : session()->frames().records())
        if (const auto* page = std::get_if<library::FrameContent::Webpage>(&record.content.value))
            shown = shown || page->address == address;
    EXPECT_TRUE(shown);
    saveArtifact(QStringLiteral("saved-favicon-after-restart.png"), *icon);
}

} // namespace
} // namespace plenix::host

int main(int argc, char** argv)
{
    return plenix::host::testing::runEngineTests(argc, argv);
}
