// A browser window's content over the real plenix view, showing a library written by SQL in a
// temporary folder and read through the real store; window grabs go to the test artifacts.

#include "ContentTesting.h"

#include "app/library/session/SceneFixtures.h"
#include "app/library/store/LibraryStore.h"
#include "app/window/content/BrowserContent.h"
#include "app/window/content/PlenixViewBridge.h"
#include "native/view/ViewTestSupport.h"
#include "native/view/FrameOperations.h"

#include <QCoreApplication>
#include <QDir>
#include <QMainWindow>

#include <gtest/gtest.h>

#include <cstring>

namespace plenix::window::content {
namespace {

using namespace library::testing;

void saveArtifact(const QImage& image, const QString& name)
{
    QDir().mkpath(QStringLiteral(PLENIX_ARTIFACTS_DIR));
    image.save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/%1.png").arg(name));
}

// One plenix with a dark theme, two frames and the connector between them.
void writeOnePlenix(const std::filesystem::path& root)
{
    writeConnectedPair(root, true);
}

// What the window shows of a library: its open plenix's frames in storage order, its
// connectors and its theme.
struct OpenedLibrary {
    std::optional<library::PlenixIdentity> plenix;
    std::vector<library::FrameRecord> frames;
    std::vector<library::FrameConnector> connectors;
    themes::StoredThemePreference theme {themes::StoredThemePreference::Missing {}};
};

OpenedLibrary readLibrary(const std::filesystem::path& root)
{
    OpenedLibrary opened;
    auto store = library::LibraryStore::open(root);
    EXPECT_TRUE(store.has_value());
    if (!store)
        return opened;
    auto plenixes = (*store)->plenixesForOpening();
    EXPECT_TRUE(plenixes.has_value());
    for (const auto& record : plenixes->records) {
        if (!record.open)
            continue;
        opened.plenix = record.id;
        const std::string key = record.id.rawValue.text();
        opened.frames = (*store)->records<library::FrameRecord>(library::LibraryStore::plenixFramesQuery, key).value();
        opened.connectors = (*store)->connectors(record.id).value();
        opened.theme = (*store)->theme(record.id).value();
        break;
    }
    return opened;
}

class WindowBoardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        root = temporaryLibrary("window-board");
    }
    void TearDown() override
    {
        close();
        std::filesystem::remove_all(root);
    }

    // Opens a window on the library as it is on disk now.
    void open()
    {
        const OpenedLibrary library = readLibrary(root);
        view::HostViewServices services;
        services.settings = view::ViewSettings::read(
            [](std::string_view name) -> std::optional<std::string> {
                if (name == "PLENIX_MANUAL_FRAMES")
                    return "1";
                return std::nullopt;
            },
            true);
        window = std::make_unique<QMainWindow>();
        window->resize(1280, 800);
        hostView = new view::PlenixHostView(QRectF(0, 0, 1264, 784), false, std::move(services));
        operations = &hostView->operations();
        bridge = std::make_unique<PlenixViewBridge>(*hostView, nullptr);

        // The view starts with the first frame of a new plenix; a stored plenix replaces it.
        const std::uint64_t plenix = hostView->plenixHandle();
        if (library.plenix) {
            for (std::uint64_t frame = 1; frame < 4; ++frame) {
                if (operations->geometryForFrame(frame, plenix).frame == frame)
                    operations->removeFrame(frame, plenix);
            }
            std::map<library::Uuid, std::uint64_t> ids;
            std::uint64_t next = 10;
            for (const library::FrameRecord& record : library.frames) {
                const auto& at = record.placement;
                ids[record.id.rawValue] = next;
                ASSERT_TRUE(operations->restoreFrame({next, at.stacking, at.x, at.y, at.width, at.height}, plenix,
                    PlenixFrameKindWebpage, 0));
                ++next;
            }
            for (const library::FrameConnector& connector : library.connectors)
                EXPECT_TRUE(operations->connectOrigin(ids.at(connector.origin.rawValue),
                    ids.at(connector.child.rawValue), plenix, std::uint64_t(connector.openingOrder)));
        }

        state.runtimeStarted.set(true);
        state.hasLibrary.set(true);
        state.libraryReady.set(true);
        state.selected.set(library.plenix);
        state.selectedTheme.set(library.theme);
        BrowserContentOptions options;
        options.theme = testing::manualThemePresentation(main);
        options.observeSystemBus = false;
        content = new BrowserContent(state, commands, *bridge, std::move(options));
        window->setCentralWidget(content);
        window->show();
        ASSERT_TRUE(hostView->start());
        main.runUntilIdle();
        operations->plenixCommand(std::uint32_t(view::PlenixCommand::fit), true);
        const std::uint64_t shown = hostView->presentationLayer().displayedSequence();
        // The fitted board is shown once a frame came after the command and the loop has nothing
        // left to draw; a count of frames would wait for draws a settled board never makes.
        ASSERT_TRUE(view::testing::waitFor([&] {
            return hostView->presentationLayer().displayedSequence() > shown && hostView->renderLoop()->idle();
        }));
    }

    void close()
    {
        content = nullptr;
        window.reset();
        bridge.reset();
        operations = nullptr;
        delete hostView;
        hostView = nullptr;
    }

    PlenixSceneStatus status() const { return plenix_scene_status(hostView->scenes().scene()); }

    std::filesystem::path root;
    platform::ManualExecutor main;
    ContentWindow state;
    ContentCommands commands;
    std::unique_ptr<QMainWindow> window;
    view::PlenixHostView* hostView = nullptr;
    view::FrameOperations* operations = nullptr;
    std::unique_ptr<PlenixViewBridge> bridge;
    BrowserContent* content = nullptr;
};

TEST_F(WindowBoardTest, AnEmptyLibraryShowsTheBoardOfANewPlenix)
{
    FixtureFile file(root);
    open();
    EXPECT_EQ(status().frames, 1u);
    EXPECT_EQ(operations->cameraFitInsets(), (view::CameraFitInsets {102, 32, 44, 0}));
    ASSERT_TRUE(operations->measuredViewport());
    EXPECT_EQ(operations->measuredViewport()->size, (view::ViewSize {1264, 784}));
    EXPECT_EQ(hostView->parentWidget(), content->plenixContent().surface());
    saveArtifact(window->grab().toImage(), QStringLiteral("window-content-new-plenix"));
}

TEST_F(WindowBoardTest, AStoredPlenixShowsBothFramesAndTheirConnectorAgainAfterARestart)
{
    writeOnePlenix(root);
    open();
    EXPECT_EQ(status().frames, 2u);
    ASSERT_TRUE(content->displayedTheme());
    // The stored theme is a dark one: the plenix view draws with its colours.
    EXPECT_EQ(content->displayedTheme()->theme.input.mode, themes::ThemeMode::dark);
    const QImage first = window->grab().toImage();
    // The theme's colours reached the plenix view under the theme's revision.
    const PlenixConfiguration& drawn = hostView->configuration();
    EXPECT_EQ(drawn.theme_revision, content->displayedTheme()->revision);
    const PlenixColor connector = view::premultiplied(themeSelectionColors(content->displayedTheme()->theme).connector);
    EXPECT_EQ(std::memcmp(&drawn.connector_color, &connector, sizeof connector), 0);
    saveArtifact(first, QStringLiteral("window-content-stored-plenix"));
    // The backdrop shows in the 8-point margin around the plenix area.
    EXPECT_NE(first.pixelColor(3, 400), first.pixelColor(640, 400));
    // The renderer drew the connector between the two frames in the theme's focus colour.
    const QColor line = themeSelectionColors(content->displayedTheme()->theme).connector;
    int lineDrawn = 0;
    const QImage pixels = first.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x)
            lineDrawn += view::testing::near(pixels.pixel(x, y), line.rgb(), 24) ? 1 : 0;
    }
    EXPECT_GT(lineDrawn, 40);
    const auto geometry = [this] {
        std::vector<std::array<double, 4>> frames;
        for (std::uint64_t frame : {10u, 11u}) {
            const PlenixSavedGeometry saved = operations->geometryForFrame(frame, hostView->plenixHandle());
            frames.push_back({saved.x, saved.y, saved.width, saved.height});
        }
        return frames;
    };
    const auto before = geometry();

    close();
    open();
    EXPECT_EQ(status().frames, 2u);
    EXPECT_EQ(geometry(), before);
    saveArtifact(window->grab().toImage(), QStringLiteral("window-content-stored-plenix-restarted"));
}

} // namespace
} // namespace plenix::window::content
