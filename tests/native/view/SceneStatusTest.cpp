/*
 * Checks three parts of the view: the one-line text that sums up a scene's status, the conversion
 * of theme colours into the renderer's configuration, and user input sent to a scene. The first
 * two are plain value checks. The input tests hold a real scene holding one frame, send it events
 * through the fixture's input() and read the result back from the scene's status. Telemetry from
 * those calls lands in the fixture's records, so a test that counts records must first clear those
 * of its own preparation.
 */
#include "native/view/SceneInput.h"
#include "native/view/SceneStatusText.h"
#include "native/view/ThemeColors.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace plenix::view {
namespace {

// Fields not passed here stay zero. A test row names the selected frame only where the text shows
// its number, which it does for a selection of exactly one.
PlenixSceneStatus status(std::uint64_t frames, std::uint64_t selected, std::uint64_t selectedFrame = 0)
{
    PlenixSceneStatus s {};
    s.frames = frames;
    s.selected = selected;
    s.selected_frame = selectedFrame;
    return s;
}

TEST(SceneStatusTextTest, summaries)
{
    // The parts come in a fixed order: tab count, selection, focus, previews. PreviewState::none
    // adds no part at all, and a count of one takes the singular, as in "1 tab".
    const struct {
        PlenixSceneStatus status;
        InputFocus focus;
        PreviewState previews;
        const char* summary;
    } rows[] = {
        {status(2, 2), InputFocus::plenix, PreviewState::none, "2 tabs · 2 selected tabs · Plenix focus"},
        {status(1, 1, 7), InputFocus::page, PreviewState::none, "1 tab · Selected tab 7 · Page focus"},
        {status(0, 0), InputFocus::plenix, PreviewState::none, "0 tabs · No selection · Plenix focus"},
        {status(5, 0), InputFocus::content, PreviewState::loading,
            "5 tabs · No selection · Content focus · Previews loading"},
        {status(3, 1, 2), InputFocus::plenix, PreviewState::detailLimited,
            "3 tabs · Selected tab 2 · Plenix focus · Detail limited"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(sceneSummary(row.status, row.focus, row.previews), row.summary);
}

TEST(ThemeColorsTest, premultipliedIntoTheConfigurationStraightOnRequest)
{
    // Colours keep 16 bits a component.
    const QColor translucent = QColor::fromRgbF(1.0f, 0.5f, 0.25f, 0.5f);
    // Each colour component is multiplied by alpha: green 0.5 × 0.5 = 0.25 and blue 0.25 × 0.5 =
    // 0.125, while alpha itself stays 0.5. The tolerance of 1e-4 is finer than an 8-bit step of
    // about 0.004, so rounding to 8 bits would fail here.
    const PlenixColor p = premultiplied(translucent);
    EXPECT_NEAR(p.red, 0.5f, 1e-4);
    EXPECT_NEAR(p.green, 0.25f, 1e-4);
    EXPECT_NEAR(p.blue, 0.125f, 1e-4);
    EXPECT_NEAR(p.alpha, 0.5f, 1e-4);
    // The straight form keeps red at 1.0 beside an alpha of 0.5, where the premultiplied form gave
    // 0.5.
    const PlenixColor s = straight(translucent);
    EXPECT_NEAR(s.red, 1.0f, 1e-4);
    EXPECT_NEAR(s.alpha, 0.5f, 1e-4);

    ThemeColors colours;
    colours.selection = translucent;
    colours.shell = QColor::fromRgbF(0.2f, 0.4f, 0.6f, 1.0f);
    colours.loadingEdge = QColor::fromRgbF(0, 0, 1, 0.25f);
    PlenixConfiguration configuration {};
    // The configuration takes premultiplied colours: the selection's red becomes 1.0 × 0.5 = 0.5
    // and the loading edge's blue 1 × 0.25 = 0.25. The shell is opaque, so its blue stays 0.6.
    applyThemeColors(colours, configuration);
    EXPECT_NEAR(configuration.selection_color.red, 0.5f, 1e-4);
    EXPECT_NEAR(configuration.web_frame_colors.shell.blue, 0.6f, 1e-4);
    EXPECT_NEAR(configuration.web_frame_colors.loading_edge.blue, 0.25f, 1e-4);
    EXPECT_NEAR(configuration.web_frame_colors.loading_edge.alpha, 0.25f, 1e-4);
}

// The scene is a handle from the renderer's C interface and must go back through its own destroy
// call, not through delete.
struct SceneDeleter {
    void operator()(PlenixScene* scene) const { plenix_scene_destroy(scene); }
};

class SceneInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A frame number of 0 means the insert failed. The fatal assertion then keeps the test
        // body from running without a frame.
        frame = plenix_scene_insert(scene.get(), false, true, 0, 0, 1280, 800, 88, 1280, 800, 0);
        ASSERT_NE(frame, 0u);
    }
    SceneInputOutcome input(SceneInputKind kind, double x = 0, double y = 0, double value = 0, std::uint64_t flags = 0)
    {
        // The 42 is a marker that must come back in the telemetry record's published field.
        return sceneInput(scene.get(), nullptr, {kind, x, y, value, flags, 42}, std::nullopt, clock,
            [this](const TelemetryRecord& record) { records.push_back(record); });
    }
    double scale() const { return plenix_scene_status(scene.get()).camera_scale; }

    std::unique_ptr<PlenixScene, SceneDeleter> scene {plenix_scene_empty(1)};
    std::uint64_t frame = 0;
    platform::FakeClock clock;
    std::vector<TelemetryRecord> records;
};

TEST_F(SceneInputTest, zoomIsHeldWithinTheScalesLimits)
{
    // The outcome itself is left open; what counts is that a second reset reports the same as the
    // first.
    EXPECT_EQ(input(SceneInputKind::resetCamera), input(SceneInputKind::resetCamera)); // idempotent
    // The value is a factor on the scale. A factor of 100 stops at 8 and one of 0.001 at 0.02, and
    // a zoom cut short by a limit still reports a change.
    EXPECT_EQ(input(SceneInputKind::zoom, 0, 0, 100), SceneInputOutcome::changed);
    EXPECT_DOUBLE_EQ(scale(), 8);
    input(SceneInputKind::resetCamera);
    EXPECT_EQ(input(SceneInputKind::zoom, 0, 0, 0.001), SceneInputOutcome::changed);
    EXPECT_DOUBLE_EQ(scale(), 0.02);
    // A coordinate beyond the scene's range is refused.
    EXPECT_EQ(input(SceneInputKind::pan, 1e13, 0), SceneInputOutcome::refused);
}

TEST_F(SceneInputTest, panWhileDraggingAFrameIsRefusedAndRecorded)
{
    // The press lands 20 units inside the frame's corner and the move then carries it on, which
    // makes it a frame drag. The status is read after the move, so it is the baseline for what the
    // refused pan must leave alone.
    const PlenixFrameBody body = plenix_scene_frame(scene.get(), frame);
    const double x = body.x + 20;
    const double y = body.y + 20;
    input(SceneInputKind::press, x, y);
    input(SceneInputKind::move, x + 30, y + 10);
    const PlenixSceneStatus dragging = plenix_scene_status(scene.get());
    // The press and the move were recorded too; clearing them leaves the pan as the single record.
    records.clear();

    EXPECT_EQ(input(SceneInputKind::pan, 50, 50), SceneInputOutcome::refused);
    EXPECT_DOUBLE_EQ(plenix_scene_status(scene.get()).camera_x, dragging.camera_x);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, std::uint32_t(TelemetryKind::sceneInput));
    EXPECT_EQ(records[0].outcome, std::uint32_t(SceneInputOutcome::refused));
    // The generic record fields are reused for input: generation holds the kind of input, and
    // sequence the scene's revision, which a refused input does not raise.
    EXPECT_EQ(records[0].generation, std::uint64_t(SceneInputKind::pan));
    EXPECT_EQ(records[0].published, 42u);
    EXPECT_EQ(records[0].sequence, dragging.revision);
    EXPECT_LE(records[0].start, records[0].completed);

    // Ending the drag lifts the refusal. The record of a pan that worked carries the revision
    // reached after the change, not the one before it.
    input(SceneInputKind::end);
    EXPECT_EQ(input(SceneInputKind::pan, 50, 50), SceneInputOutcome::changed);
    EXPECT_EQ(records.back().sequence, plenix_scene_status(scene.get()).revision);
}

TEST_F(SceneInputTest, withoutTelemetryNothingIsRecordedAndTheSceneBehavesTheSame)
{
    const double before = scale();
    // An empty sink turns recording off, and the zoom by 2 must still double the scale.
    EXPECT_EQ(sceneInput(scene.get(), nullptr, {SceneInputKind::zoom, 0, 0, 2, 0, 0}, std::nullopt, clock, {}),
        SceneInputOutcome::changed);
    EXPECT_DOUBLE_EQ(scale(), before * 2);
    EXPECT_TRUE(records.empty());
}

} // namespace
} // namespace plenix::view
