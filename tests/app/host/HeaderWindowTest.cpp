// Frame headers through the real window parts of a regular window in this process, with real
// engine pages and real pointer input at the X server: a library of two frames on pages served on
// 127.0.0.1 shows a header over each frame; the pointer over one reveals its title and domain;
// its Reload control reloads the page, whose title then reads in the header.

#include "app/frames/header/FrameHeaders.h"
#include "app/host/desktop/BrowserWindowParts.h"
#include "app/library/session/OpenSessions.h"
#include "app/library/session/PlenixLibrarySession.h"
#include "EngineFixture.h"
#include "EngineTestMain.h"
#include "support/LoopbackHttp.h"
#include "tests/app/library/session/SceneFixtures.h"

#include <QDir>
#include <QImage>
#include <QLineF>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/XTestInput.h"

namespace plenix::host {
namespace {

namespace fs = std::filesystem;
using plenix::testing::waitFor;
using namespace library::testing;

// Wraps a new engine page of the regular profile for each call and gives null when the engine
// refuses one. The pages share one m_captures, which lives as long as the factory or the last
// holder.
class EnginePages final : public PlenixEmbeddedPageFactory {
public:
    std::shared_ptr<PlenixChromiumPage> makePage() override
    {
        // The first use of engine() starts the engine; later calls return the same one, so the
        // pages belong to one regular context.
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

// One open plenix of two web frames side by side, on the two addresses.
void writeTwoPages(const fs::path& root, const std::string& first, const std::string& second)
{
    FixtureFile file(root);
    file.plenix(plenixB, plenixPayload(plenixB, "Research", true));
    // Takes the payload by value and edits the copy. The stored address has to occur in it:
    // otherwise find gives npos and replace throws std::out_of_range, so a changed fixture payload
    // shows up here at once.
    const auto onAddress = [](std::string payload, const std::string& address) {
        const std::string stored = "http://127.0.0.1/a";
        payload.replace(payload.find(stored), stored.size(), address);
        return payload;
    };
    file.frame(frame1, plenixB, onAddress(framePayload(frame1, plenixB, 5, false), first));
    std::string right = onAddress(framePayload(frame2, plenixB, 9, false), second);
    // Moves the second frame from (10, 20) to (560, 120), so that it doesn't lie on the first. The
    // text has to match the payload to the character, for the same reason as the address above.
    const std::string from = R"("x":10.0,"y":20.0)";
    right.replace(right.find(from), from.size(), R"("x":560.0,"y":120.0)");
    file.frame(frame2, plenixB, right);
}

// Opens a window over a library of its own in a temporary directory. A test first writes the
// library, then calls open, and may call close itself to read what the quit stored. The leading ::
// is needed, since plain testing names plenix::host::testing here.
class HeaderWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pointer input goes through the X server, so there is nothing to run without one.
        // TearDown still runs after a skip, which is why close has to bear a missing model.
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        ASSERT_EQ(testing::engine().failure, "");
        // The process id keeps runs at the same time apart; the removal clears what an earlier
        // process with the same id may have left.
        m_root = fs::temp_directory_path() / ("header-window-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        ::setenv("PLENIX_LIBRARY_PATH", m_root.c_str(), 1);
    }
    void TearDown() override
    {
        // Before the directory goes, because quitting still writes to the library in it. It does
        // nothing when the test has already closed the window.
        close();
        ::unsetenv("PLENIX_LIBRARY_PATH");
        fs::remove_all(m_root);
    }

    // Builds the model first, then the content from it, and puts the content into a plain widget
    // as its window. Returns once the session is ready and has a selected plenix; the library
    // therefore has to be written before this call.
    void open()
    {
        RegularWindowModelHandlers handlers;
        // This is the signal close waits for. It captures the fixture, so the model may not
        // outlive it.
        handlers.finishEmbeddedSession = [this] { m_quitFinished = true; };
        m_model = m_parts->makeModel(m_pages, nullptr, std::move(handlers), nullptr);
        ASSERT_NE(m_model, nullptr);
        m_window = std::make_unique<QWidget>();
        m_window->resize(1280, 800);
        // At the screen's corner, so that the 1280 by 800 window fits on the display and its
        // controls can be reached by the real pointer.
        m_window->move(0, 0);
        auto* content = m_parts->makeContent(*m_model);
        ASSERT_NE(content, nullptr);
        content->setParent(m_window.get());
        content->resize(1280, 800);
        m_window->show();
        m_window->activateWindow();
        ASSERT_TRUE(waitFor([&] { return session() && session()->ready.peek() && session()->selected.peek(); }));
    }
    // Quits and takes the window down in order: the quit finishes through the handler set in open,
    // then the window goes, then the model, and last the library session has to leave the open
    // ones. A second call returns at once, because the model is already gone.
    void close()
    {
        if (!m_model)
            return;
        // Cleared before the quit, so that the wait below sees this quit's signal and no older
        // one.
        m_quitFinished = false;
        m_model->quit();
        EXPECT_TRUE(waitFor([&] { return m_quitFinished; }, 20000));
        // Deletes the content too, as the window's child, while the model it was made from still
        // exists.
        m_window.reset();
        m_model.reset();
        EXPECT_TRUE(waitFor([] { return library::openSessions().empty(); }));
    }
    // The last of the open sessions, or null while none is open, which is why open polls it inside
    // its wait.
    std::shared_ptr<library::PlenixLibrarySession> session() const
    {
        const auto open = library::openSessions();
        return open.empty() ? nullptr : open.back();
    }
    frames::WebFrameHeaders* overlay() const
    {
        return m_window ? m_window->findChild<frames::WebFrameHeaders*>(QStringLiteral("window.frameHeaders"))
                        : nullptr;
    }
    // The header of the frame on the page at `path`: its caption reads the page's title, or its
    // address until the page has given one.
    frames::WebFrameHeader* headerOf(const std::string& title, const std::string& path) const
    {
        auto* headers = overlay();
        if (!headers)
            return nullptr;
        for (auto* header : headers->headers()) {
            const std::string caption = header->anchor().frame->captionTitle();
            // The title fits a loaded page and the path's ending fits one that still shows its
            // address, so the header is found in both states. Callers that need the loaded page
            // compare the caption with the title as well.
            if (caption == title || caption.ends_with(path))
                return header;
        }
        return nullptr;
    }
    // A control's object name joins the prefix with the header's target, so the same control on
    // two headers has two names. Null while the header hasn't made that control, which callers
    // poll for.
    frames::HeaderButton* control(frames::WebFrameHeader* header, const char* prefix) const
    {
        const QString name = frames::frameIdentifier(QString::fromLatin1(prefix), header->target());
        for (auto* button : header->buttons())
            if (button->objectName() == name)
                return button;
        return nullptr;
    }
    void saveArtifact(const QString& name) const
    {
        QDir().mkpath(PLENIX_ARTIFACTS_DIR);
        // The screen, so that the renderer's own drawing of the headers is what is kept.
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(m_window->frameGeometry());
        // The directory macro is a string literal and joins the pattern at compile time; %1 takes
        // the artifact's name.
        shot.save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/%1.png").arg(name));
    }
    std::optional<std::string> stored(const std::string& sql) const
    {
        return library::testing::storedText(m_root, sql);
    }

    fs::path m_root;
    std::shared_ptr<RegularWindowParts> m_parts = makeBrowserWindowParts();
    // The model is made over this factory. Members are destroyed in reverse order, so the factory
    // stands before the model in order to outlive it.
    EnginePages m_pages;
    std::shared_ptr<RegularWindowModel> m_model;
    std::unique_ptr<QWidget> m_window;
    bool m_quitFinished = false;
};

TEST_F(HeaderWindow, HeadersShowTheirCaptionsRevealOnHoverAndReloadTheirPage)
{
    // Declared before the server, whose handler refers to it, so that it is destroyed after it.
    std::map<QByteArray, int> requests;
    plenix::testing::LoopbackHttp site([&requests](QTcpSocket* socket, const QByteArray& path, const QByteArray&) {
        ++requests[path];
        if (path == "/alpha")
            plenix::testing::LoopbackHttp::respond(socket, "text/html",
                "<html><head><title>Alpha page</title></head><body style='background:#fff'>Alpha</body></html>");
        else if (path == "/beta")
            plenix::testing::LoopbackHttp::respond(socket, "text/html",
                "<html><head><title>Beta page</title></head><body style='background:#fff'>Beta</body></html>");
        else
            plenix::testing::LoopbackHttp::notFound(socket);
    });
    writeTwoPages(m_root, site.url("/alpha"), site.url("/beta"));
    // Gives the first frame's position as one text, such as 10.0,20.0. The payload is a blob, so
    // it is cast to text before the JSON functions read it.
    const std::string placement = "SELECT json_extract(CAST(payload AS TEXT), '$.placement.x') || ',' || "
                                  "json_extract(CAST(payload AS TEXT), '$.placement.y') FROM frames WHERE id = '"
        + std::string(frame1) + "'";
    // Read before the window opens, so that it is the written placement and can be compared with
    // the one after the quit.
    const std::optional<std::string> placedBefore = stored(placement);
    ASSERT_TRUE(placedBefore.has_value());

    open();
    // Both frames get a header, which reads its page's title once the board has loaded the page.
    ASSERT_TRUE(waitFor([&] { return overlay() && overlay()->headers().size() == 2; }, 30000));
    ASSERT_TRUE(waitFor(
        [&] {
        const auto* alpha = headerOf("Alpha page", "/alpha");
        const auto* beta = headerOf("Beta page", "/beta");
        return alpha && beta && alpha->anchor().frame->captionTitle() == "Alpha page"
            && beta->anchor().frame->captionTitle() == "Beta page";
        },
        30000));
    ASSERT_TRUE(overlay()->installedSkin().has_value());
    saveArtifact(QStringLiteral("header-window-board"));

    // The pointer over the first header reveals it, and its caption reads title and domain.
    frames::WebFrameHeader* alpha = headerOf("Alpha page", "/alpha");
    // The header's bounds are in its own coordinates, while the X server takes screen positions.
    const QPoint headerMiddle = alpha->mapToGlobal(alpha->anchor().headerBounds.center().toPoint());
    ASSERT_TRUE(plenix::testing::xtestPointer(headerMiddle.x() - 40, headerMiddle.y()));
    ASSERT_TRUE(waitFor(
        [&] {
        // Looked up again on each poll, here and in the waits below, so that a header replaced in
        // the meantime isn't used through an old pointer.
        alpha = headerOf("Alpha page", "/alpha");
        return alpha && alpha->revealed() && control(alpha, "webpage.identity");
        },
        10000));
    EXPECT_EQ(control(alpha, "webpage.identity")->accessibleName().toStdString(), "Alpha page / 127.0.0.1");
    saveArtifact(QStringLiteral("header-window-hover"));

    // Its Reload control reloads the page: the server sees one more request for it, none for the other.
    frames::HeaderButton* reload = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
        alpha = headerOf("Alpha page", "/alpha");
        reload = alpha ? control(alpha, "webpage.reload") : nullptr;
        return reload && reload->usable();
        },
        10000))
        << "the toolbar offers Reload";
    EXPECT_EQ(reload->toolTip().toStdString(), "Reload (Ctrl+R)");
    // The first loads are already counted here, so the reload is measured as a difference: with
    // one request served so far, the count has to reach 2.
    const int served = requests["/alpha"];
    const int other = requests["/beta"];
    // The click is held as a person holds it: the press gives Reload the keyboard focus, and the
    // release still reloads. Under load the release can land after the header moved off it: a
    // click the button never made is made again, as a person would.
    bool clicked = false;
    // Ends with the first click that arrives, so a successful attempt isn't followed by a second
    // reload that would upset the request count.
    for (int attempt = 0; attempt < 3 && !clicked; ++attempt) {
        ASSERT_TRUE(waitFor(
            [&] {
            alpha = headerOf("Alpha page", "/alpha");
            reload = alpha ? control(alpha, "webpage.reload") : nullptr;
            return reload && reload->usable();
            },
            10000))
            << "the toolbar offers Reload";
        // With the button as context, the connection ends if the button is destroyed. It is also
        // cut at the end of each attempt, so that attempts don't pile up handlers on one button.
        const QMetaObject::Connection made =
            QObject::connect(reload, &QAbstractButton::clicked, reload, [&clicked] { clicked = true; });
        const QPoint reloadAt = reload->mapToGlobal(reload->rect().center());
        ASSERT_TRUE(plenix::testing::xtestPointer(reloadAt.x(), reloadAt.y()));
        // Pointer events come back from the X server in their own time. Waiting for the hover
        // makes sure that the press lands on Reload.
        ASSERT_TRUE(waitFor([&] { return alpha->presentation().hovered == frames::HeaderBits::load; }, 5000));
        ASSERT_TRUE(plenix::testing::xtestPointer(reloadAt.x(), reloadAt.y(), 1));
        // The focus shows that the press has arrived and been handled before the hold goes on.
        ASSERT_TRUE(waitFor(
            [&] {
            const auto focused = overlay()->keyboardFocus();
            return focused && focused->kind == frames::HeaderControl::Kind::tool
                && focused->tool == frames::HeaderControl::Tool::load;
            },
            5000))
            << "the press focuses Reload";
        QTest::qWait(150); // the rest of the hold
        ASSERT_TRUE(plenix::testing::xtestPointer(reloadAt.x(), reloadAt.y(), 0));
        // The result is left unchecked on purpose: a missing click leads to the next attempt, and
        // the assertion after the loop judges the outcome.
        waitFor([&] { return clicked; }, 4000);
        QObject::disconnect(made);
    }
    ASSERT_TRUE(clicked) << "the release clicks Reload";
    EXPECT_TRUE(waitFor([&] { return requests["/alpha"] == served + 1; }, 15000)) << "one more request for the page";
    EXPECT_TRUE(waitFor(
        [&] {
        alpha = headerOf("Alpha page", "/alpha");
        return alpha && alpha->anchor().frame->captionTitle() == "Alpha page";
        },
        15000));
    EXPECT_EQ(requests["/beta"], other);
    saveArtifact(QStringLiteral("header-window-reloaded"));

    // Dragging its caption moves the frame.
    frames::HeaderButton* identity = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
        alpha = headerOf("Alpha page", "/alpha");
        identity = alpha ? control(alpha, "webpage.identity") : nullptr;
        // A widget with this attribute lets mouse events through to what lies beneath it, so a
        // press made before it is cleared would not start the caption's drag.
        return identity && identity->usable() && !identity->testAttribute(Qt::WA_TransparentForMouseEvents);
        },
        10000));
    const QPointF originBefore = alpha->anchor().frame->projectedOrigin.peek();
    const QPoint grip = identity->mapToGlobal(identity->rect().center());
    ASSERT_TRUE(plenix::testing::xtestPointer(grip.x(), grip.y()));
    QTest::qWait(50);
    ASSERT_TRUE(plenix::testing::xtestPointer(grip.x(), grip.y(), 1));
    // Eight moves of (15, 8) add up to (120, 64), the point of the release below. The short waits
    // let the application see separate moves instead of one jump.
    for (int step = 1; step <= 8; ++step) {
        QTest::qWait(20);
        ASSERT_TRUE(plenix::testing::xtestPointer(grip.x() + 15 * step, grip.y() + 8 * step));
    }
    QTest::qWait(50);
    // Checked while the button is still down, because the release ends the drag.
    EXPECT_TRUE(alpha->dragging()) << "the caption drag started";
    ASSERT_TRUE(plenix::testing::xtestPointer(grip.x() + 120, grip.y() + 64, 0));
    EXPECT_TRUE(waitFor(
        [&] {
        alpha = headerOf("Alpha page", "/alpha");
        // The pointer travels (120, 64), a length of 136, so more than 40 proves a real move
        // without fixing its exact size.
        return alpha && !alpha->dragging()
            && QLineF(alpha->anchor().frame->projectedOrigin.peek(), originBefore).length() > 40;
        },
        10000))
        << "the frame moved with its caption";
    saveArtifact(QStringLiteral("header-window-dragged"));
    // Its header's controls went with it.
    ASSERT_TRUE(waitFor([&] {
        alpha = headerOf("Alpha page", "/alpha");
        identity = alpha ? control(alpha, "webpage.identity") : nullptr;
        return identity != nullptr;
    }));
    // The grip was the caption's centre before the drag, so this is how far the control itself
    // went on the screen. It has to match the frame's own travel to within 3.
    const QPoint moved = identity->mapToGlobal(identity->rect().center()) - grip;
    const QPointF travelled = alpha->anchor().frame->projectedOrigin.peek() - originBefore;
    EXPECT_LT(QLineF(QPointF(moved), travelled).length(), 3) << moved.x() << "," << moved.y();

    // The moved frame's placement is stored by the quit.
    close();
    // Read after close has waited for the quit to finish, since the move has to be in the library
    // by then.
    const std::optional<std::string> placedAfter = stored(placement);
    ASSERT_TRUE(placedAfter.has_value());
    EXPECT_NE(*placedAfter, *placedBefore);
}

} // namespace
} // namespace plenix::host

// The tests need this main instead of GoogleTest's own: the engine's environment has to be set
// before the application is created, and the runtime stopped after the last test.
int main(int argc, char** argv)
{
    return plenix::host::testing::runEngineTests(argc, argv);
}
