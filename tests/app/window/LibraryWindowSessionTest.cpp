/*
 * Runs a window model over a real library session and checks what passes between them: opening,
 * shared navigation state, command updates, quitting and favicons. The fixture's session maker
 * builds the session while the model is created and keeps a plain pointer to it for the tests.
 * Nothing progresses by itself, so tests pump the manual executor and fake clock until a condition
 * holds, first of all that the session has finished opening and is ready.
 */
#include "app/window/LibraryWindowSession.h"
#include "app/window/WindowFavicons.h"
#include "app/window/WindowFakes.h"

#include "tests/app/library/session/SceneFixtures.h"

#include "platform/Clock.h"
#include "platform/Timers.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>

namespace plenix::window::testing {
namespace {

using namespace std::chrono_literals;

// A regular window whose model runs over a real library session on a library of three plenixes
// written to a temporary folder; the session's bridge and the window's other parts are fakes.
struct LibraryWindow {
    // The library is written to disk before the model is created, because creation makes the
    // session that opens it. Callbacks capture this, so the fixture has to stay at one address.
    explicit LibraryWindow(std::map<std::string, std::string> environment)
    {
        library::testing::writeThreePlenixes(root);
        parts.root = root;
        parts.sessionMaker = [this](const WindowSessionRequest& request) {
            LibrarySessionServices services;
            services.bridge = &sessionBridge;
            services.timers = &timers;
            services.main = &main;
            auto made = std::make_shared<LibraryWindowSession>(request, std::move(services));
            // The returned shared pointer carries the ownership; this pointer does not extend the
            // session's life and must not be used after the model lets it go.
            real = made.get();
            return made;
        };
        BrowserModelOptions options;
        options.embeddedPages = &pages;
        options.mainQueue = &main;
        options.regularLibrary = &windows;
        options.switches = WindowSwitches::read(environmentOf(std::move(environment)));
        options.finishEmbeddedSession = [this] { finished = true; };
        model = BrowserModel::create(options, parts).value();
    }
    ~LibraryWindow()
    {
        // The model goes first, while the executor, timers and bridge its session points to still
        // exist, and before its folder is deleted. The error code overload keeps a failed removal
        // from throwing out of the destructor.
        model.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    library::PlenixLibrarySession& session() const { return real->session(); }

    // Each unmet check moves the fake clock on by 20 ms, so delayed work comes due without real
    // waiting. The predicate can run twice per round and therefore has to be repeatable.
    template <class Predicate>
    bool pumpUntil(Predicate done)
    {
        return library::testing::pumpUntil(main, [&] {
            if (!done())
                clock.advance(20ms);
            return done();
        });
    }

    // Members are built in this order and destroyed in reverse: the timers need the clock, the
    // windows need the executor, and the root must be set before the constructor body writes to
    // it.
    platform::ManualExecutor main;
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    library::RegularWindowLibrary windows {main};
    std::filesystem::path root = library::testing::temporaryLibrary("window-model");
    library::testing::FakeBridge sessionBridge;
    FakeParts parts;
    NoPages pages;
    LibraryWindowSession* real = nullptr;
    std::shared_ptr<BrowserModel> model;
    bool finished = false;
};

TEST(LibraryWindowSession, TheModelOpensTheLibraryAndReadsItsState)
{
    LibraryWindow window({});
    ASSERT_NE(window.real, nullptr);
    EXPECT_EQ(window.real->session().root(), std::optional(window.root));
    ASSERT_TRUE(window.pumpUntil([&] { return !window.session().opening() && window.session().ready.peek(); }));

    const LibraryCommandState state = window.model->library()->commandState();
    EXPECT_TRUE(state.ready);
    ASSERT_TRUE(state.selected.has_value());
    EXPECT_EQ(state.selected->text(), library::testing::plenixB);
    EXPECT_EQ(window.model->library()->selectedPlenix(), state.selected);
}

TEST(LibraryWindowSession, AFramesPresentationSharesTheSessionsNavigationState)
{
    LibraryWindow window({});
    ASSERT_TRUE(window.pumpUntil([&] { return !window.session().opening() && window.session().ready.peek(); }));
    const auto target =
        window.session().target(library::FrameIdentity(*library::Uuid::parse(library::testing::frame1)));
    ASSERT_TRUE(target.has_value());
    // The fake bridge has to know the frame before the model is asked for its presentation.
    window.parts.bridge->addFrame(*target);
    const auto frame = window.model->presentation(*target);
    ASSERT_NE(frame, nullptr);

    // The stored history puts the frame at its second entry of two.
    const auto& shared = window.session().navigationStates().find(*target);
    EXPECT_EQ(frame->navigation.peek(), shared);
    EXPECT_TRUE(frame->supports(WebNavigationAction::back));
    EXPECT_FALSE(frame->supports(WebNavigationAction::forward));

    // What the session writes, the frame shows.
    bool told = false;
    // What the first callback reads decides what is watched, so a write to the shared error
    // reaches the second only if the recovery message is read from it.
    const auto token = library::trackObservation([&] { (void)frame->recoveryMessage(); }, [&] { told = true; });
    shared->error.set("Couldn’t download the file.");
    EXPECT_TRUE(told);
    EXPECT_EQ(frame->recoveryMessage(), "Couldn’t download the file.");
}

TEST(LibraryWindowSession, SuspendedBranchEditsReachTheWindowsCommands)
{
    LibraryWindow window({});
    ASSERT_TRUE(window.pumpUntil([&] { return !window.session().opening() && window.session().ready.peek(); }));
    WindowLibrarySession& session = *window.model->library();

    struct Step {
        const char* name;
        bool value;
        bool told;
    };
    // The steps share one session and depend on their order: the value starts false, then goes
    // true, true again and back to false, so only the second and fourth are changes.
    const Step steps[] = {
        {"the value already held tells nobody", false, false},
        {"suspending tells the commands", true, true},
        {"suspending again tells nobody", true, false},
        {"resuming tells the commands", false, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        bool told = false;
        // Tracking starts afresh in each step, so told reflects that step's write alone.
        const auto token = library::trackObservation([&] { (void)session.commandState(); }, [&] { told = true; });
        session.setSuspendsBranchEdits(step.value);
        EXPECT_EQ(told, step.told);
        EXPECT_EQ(session.commandState().suspendsBranchEdits, step.value);
    }
}

TEST(LibraryWindowSession, QuitFlushesTheLibraryAndWritesItsSummary)
{
    TemporaryFolder telemetry;
    // The telemetry folder is declared before the window and so outlives it, which keeps the
    // summary's destination in place throughout.
    LibraryWindow window({{"PLENIX_TELEMETRY_DIR", telemetry.path().string()}});
    ASSERT_TRUE(window.pumpUntil([&] { return !window.session().opening() && window.session().ready.peek(); }));
    window.model->quit();
    // Quitting completes through the finish callback, so the summary is read only after that has
    // run.
    ASSERT_TRUE(window.pumpUntil([&] { return window.finished; }));
    EXPECT_TRUE(window.model->quitting());

    std::ifstream file(telemetry.path() / "library-summary.json");
    ASSERT_TRUE(file.good());
    // With exceptions turned off, malformed text gives a discarded value, which the next assertion
    // reports as an ordinary failure.
    const auto summary = nlohmann::json::parse(file, nullptr, false);
    ASSERT_FALSE(summary.is_discarded());
    EXPECT_TRUE(summary.is_object());
}

// A raster of one colour, red-green-blue, side × side.
library::FaviconRaster solidRaster(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t side = 4)
{
    std::vector<std::uint8_t> data {side, side};
    for (int pixel = 0; pixel < side * side; ++pixel)
        data.insert(data.end(), {red, green, blue, 0xff});
    return *library::FaviconRaster::create(std::move(data));
}

// The red of a site source's image, -1 for any other source or none.
int siteRed(const std::optional<uikit::ChromeContentArtworkSource>& source)
{
    if (!source)
        return -1;
    const auto* site = std::get_if<uikit::ChromeContentArtworkSource::Site>(&source->value);
    return site ? qRed(site->image.pixel(0, 0)) : -1;
}

TEST(WindowFavicons, ALiveFrameGivesItsVerifiedIconOnlyForTheAddressItShowsAndTheSavedOneOtherwise)
{
    LibraryWindow window({});
    ASSERT_TRUE(window.pumpUntil([&] { return !window.session().opening() && window.session().ready.peek(); }));
    const library::FrameIdentity id(*library::Uuid::parse(library::testing::frame1));
    const auto target = window.session().target(id);
    ASSERT_TRUE(target.has_value());
    window.parts.bridge->addFrame(*target);
    const auto frame = window.model->presentation(*target);
    ASSERT_NE(frame, nullptr);
    const auto shown = frame->displayedAddress();
    ASSERT_TRUE(shown.has_value());
    const std::string other = "https://other.test/";
    const auto cache = window.session().favicons();
    // The red values tell the sources apart: 0x10 is saved for the shown address, 0x20 for the
    // other one, and 0x30 will be the live icon.
    cache->install(solidRaster(0x10, 0, 0), library::BookmarkIconUpdate::preserve(), *shown);
    cache->install(solidRaster(0x20, 0, 0), library::BookmarkIconUpdate::preserve(), other);
    const WindowFavicons favicons(*window.model, window.session().weak_from_this());

    EXPECT_EQ(favicons.savedFavicon(std::nullopt), std::nullopt);
    EXPECT_EQ(favicons.favicon(id, std::nullopt), std::nullopt);
    // The result -1 covers both no source and a source that is not a site image, so this accepts
    // either.
    EXPECT_EQ(siteRed(favicons.savedFavicon("https://unknown.test/")), -1);
    // No live icon yet: the saved one of the shown address.
    EXPECT_EQ(siteRed(favicons.favicon(id, shown)), 0x10);

    QImage live(4, 4, QImage::Format_RGBA8888_Premultiplied);
    // The colour is opaque, so the premultiplied format keeps red at exactly 0x30.
    live.fill(QColor(0x30, 0, 0));
    frame->liveFavicon.set(uikit::ChromeContentArtworkSource::site(live));
    frame->faviconWaiting.set(false);
    EXPECT_EQ(siteRed(favicons.favicon(id, shown)), 0x30) << "the live icon of the shown address";
    EXPECT_EQ(siteRed(favicons.favicon(id, other)), 0x20) << "another address gives its saved icon";
    const library::FrameIdentity unknown(*library::Uuid::parse("F9999999-0000-4000-8000-000000000009"));
    // The session does not need to know the frame: the address alone finds the saved icon.
    EXPECT_EQ(siteRed(favicons.favicon(unknown, other)), 0x20);

    // A waiting icon: the verified one falls back to the saved icon.
    frame->liveFavicon.set(uikit::ChromeContentArtworkSource::pending());
    frame->faviconWaiting.set(true);
    EXPECT_EQ(siteRed(favicons.favicon(id, shown)), 0x10);

    // Not a web page any more: the saved icon, whatever the frame had.
    frame->liveFavicon.set(uikit::ChromeContentArtworkSource::site(live));
    frame->faviconWaiting.set(false);
    frame->webpage.set(false);
    EXPECT_EQ(siteRed(favicons.favicon(id, shown)), 0x10);

    bool done = false;
    favicons.prepare(std::nullopt, [&] { done = true; });
    // Nothing is pumped in between, so the callback must have run before prepare returned.
    EXPECT_TRUE(done) << "nothing to read ends at once";
}

} // namespace
} // namespace plenix::window::testing
