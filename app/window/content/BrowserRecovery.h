#pragma once

// The recovery notices of a browser window: a short stack of message labels at the bottom
// centre of the plenix area, just above the bookmarks dock. It keeps one piece of state of
// its own, the pending load that has lasted long enough to be told, timed on the view
// environment's clock. Main thread only.

#include "app/library/session/Observation.h"
#include "app/plenixes/themes/ThemeResolver.h"
#include "app/window/content/RecoveryNotices.h"
#include "platform/Timers.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace plenix::uikit {
class ChromeTooltipLabel;
}

namespace plenix::window::content {

// What the notices read and what their buttons do, over the window model and its library.
class RecoverySource {
public:
    virtual ~RecoverySource() = default;
    // The present state; `delayed` is the view's own and left none.
    virtual RecoveryInputs inputs() const = 0;
    // Tells `changed` whenever anything `inputs` reads may have changed.
    [[nodiscard]] virtual std::vector<library::ObservationToken> observe(std::function<void()> changed) = 0;
    // Carries out a button's effect on the state at the moment of the press.
    virtual void perform(const RecoveryNotice& notice) = 0;
};

class BrowserRecovery final : public QWidget {
public:
    static constexpr double maximumWidth = 420;
    static constexpr double spacing = 8;
    static constexpr double sideInset = 8;

    explicit BrowserRecovery(RecoverySource& source, QWidget* parent = nullptr);
    ~BrowserRecovery() override;

    // The notices show only once the window's theme is resolved.
    void setTheme(const std::optional<themes::ResolvedTheme>& theme);
    void setReduced(bool reduced);
    // Places the stack over `area` (the parent's coordinates), above a dock of this height;
    // called at every step while the dock's height changes.
    void place(const QRect& area, double dockHeight);

    const std::vector<RecoveryNotice>& notices() const { return m_notices; }
    const std::optional<PendingLoad>& delayed() const { return m_delayed; }

private:
    void refresh();
    // Restarts the wait when the browsing frame's pending load changed.
    void followPendingLoad(const std::optional<PendingLoad>& load);
    void delayElapsed();
    void press(const RecoveryNotice& notice);
    void rebuildLabels();
    void layoutLabels();

    RecoverySource& m_source;
    std::vector<library::ObservationToken> m_observations;
    std::optional<themes::ResolvedTheme> m_theme;
    bool m_reduced = false;
    QRect m_area;
    double m_dockHeight = 0;

    std::optional<PendingLoad> m_key;
    std::optional<PendingLoad> m_delayed;
    platform::Timer m_delay;

    std::vector<RecoveryNotice> m_notices;
    std::vector<QPointer<uikit::ChromeTooltipLabel>> m_labels;
};

} // namespace plenix::window::content
