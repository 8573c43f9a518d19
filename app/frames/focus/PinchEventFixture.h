#pragma once

// Trackpad pinches for automated tests, without a trackpad: with PLENIX_TEST_MODE=1 and a script
// in PLENIX_TEST_PINCH_SEQUENCE, each F18 pressed in a browser window plays the script's next
// group as native zoom gestures at the pointer, which the window takes like a real pinch.
// Main thread only.

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QKeyEvent;
class QWidget;

namespace plenix::frames {

// One gesture event of a played group.
struct PinchStep {
    enum class Phase { began, changed, ended, cancelled };
    Phase phase = Phase::changed;
    double magnification = 0;
    friend bool operator==(const PinchStep&, const PinchStep&) = default;
};

// The steps of a group, malformed ones skipped.
std::vector<PinchStep> pinchSteps(const QStringList& steps);

class PinchEventFixture {
public:
    using Environment = std::function<std::optional<std::string>(std::string_view name)>;
    // Posts the steps to the window at the pointer; the real one sends native gestures.
    using Poster = std::function<void(QWidget* window, const std::vector<PinchStep>& steps)>;
    // Asks whether a window is the active one when a delayed group's time comes.
    using IsKeyWindow = std::function<bool(const QWidget* window)>;

    // None unless PLENIX_TEST_MODE is "1" and the script is there, at most 4,096 bytes.
    static std::unique_ptr<PinchEventFixture> create(const Environment& environment, Poster poster = {},
        IsKeyWindow isKey = {});
    // The same for a script read already (by the window's switches, in test mode only).
    static std::unique_ptr<PinchEventFixture> create(const std::optional<std::string>& script, Poster poster = {},
        IsKeyWindow isKey = {});

    // Plays the next group for an F18 pressed in `window`: whether the key was used. After the
    // last group F18 is an ordinary key again.
    bool play(int key, QWidget* window);
    bool play(const QKeyEvent& event, QWidget* window);
    qsizetype remainingGroups() const { return m_groups.size(); }

private:
    PinchEventFixture(QStringList groups, Poster poster, IsKeyWindow isKey);

    QStringList m_groups;
    Poster m_poster;
    IsKeyWindow m_isKey;
};

// The real poster: a begin, zoom or end gesture, or the view's cancel event, to the window at
// the pointer's position, each behind the events already queued.
void postPinchSteps(QWidget* window, const std::vector<PinchStep>& steps);

} // namespace plenix::frames
