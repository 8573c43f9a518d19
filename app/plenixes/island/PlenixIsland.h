#pragma once

// The plenix island at the top of a regular window: the strip of plenix buttons with the dot
// under the one shown, switching by click, over the window's library session and its swipe
// presentation.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QMessageBox>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include "app/uikit/ChromeDialog.h"
#include "app/uikit/ChromeMotion.h"
#include "app/plenixes/island/PlenixIslandState.h"
#include "app/plenixes/island/PlenixIslandSelector.h"
#include "app/plenixes/island/PlenixSwipePresentation.h"
#include "app/plenixes/island/PlenixSwipeTracking.h"
#include "app/plenixes/themes/picker/ThemePickerButton.h"

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace plenix::sheets {
class PlenixUnloadPrompt;
} // namespace plenix::sheets

namespace plenix::uikit {
class ChromeButton;
} // namespace plenix::uikit

namespace plenix::island {

class PlenixIslandIdentity;

// The names a new plenix's name is drawn from.
struct PlenixCreationDefaults {
    PlenixCreationDefaults() = delete;
    static const std::array<std::string_view, 20>& names();
};

// The steady clock in seconds, the time base of swipes and click switches.
double uptime();

// Shows settle motions on the chrome's spring animation: its logical completion after the
// spring's duration, its end once at rest.
class PlenixSwipeSettleAnimation final : public QObject, public PlenixSwipeAnimator {
    Q_OBJECT
public:
    explicit PlenixSwipeSettleAnimation(QObject* parent = nullptr);
    ~PlenixSwipeSettleAnimation() override;

    void run(const PlenixSwipeSettle& settle, std::function<void()> logicallyComplete,
        std::function<void()> removed) override;
    void stop() override;

    // The value of the running motion; none when none runs.
    std::optional<double> shown() const;
    uikit::ChromeSpringAnimation* animation() const { return m_animation; }

signals:
    void shownChanged();

private:
    QPointer<uikit::ChromeSpringAnimation> m_animation;
};

// The dot under the shown plenix's button. It reads the swipe position itself, so a swipe step
// moves it without rebuilding the row of buttons.
class PlenixIslandSelectionDotView final : public QWidget {
    Q_OBJECT
public:
    PlenixIslandSelectionDotView(PlenixSwipePresentation& swipe, PlenixSwipeSettleAnimation& motion, QWidget* parent);
    ~PlenixIslandSelectionDotView() override;

    // One update of the strip: the selected index and the count, with the island's motion setting.
    void update(PlenixIslandSelectionDot::Inputs inputs, bool reduceMotion);
    // The row position shown now.
    double shownPosition() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    PlenixSwipePresentation& m_swipe;
    PlenixSwipeSettleAnimation& m_motion;
    std::optional<PlenixIslandSelectionDot::Inputs> m_inputs;
    // The dot's own spring between selections, when one runs.
    uikit::ChromeSpringAnimation* m_spring = nullptr;
    std::vector<library::ObservationToken> m_observations;
};

class PlenixIsland final : public QWidget {
    Q_OBJECT
public:
    static constexpr double buttonSide = 24;
    static constexpr double buttonSpacing = 4;
    static constexpr double rowTop = 9.5;
    static constexpr double stripHeight = 39;

    // The session, the presentation, the motion and the window's theme model outlive the island.
    // `reduceMotion` is read at each update. Without a theme model the theme slot stays empty and
    // no plenix is created here; without an unload prompt the deletion sheet hosts no leave-page
    // confirmation.
    PlenixIsland(library::PlenixLibrarySession& session, PlenixSwipePresentation& swipe,
        PlenixSwipeSettleAnimation& motion, std::function<bool()> reduceMotion, QWidget* parent,
        themes::ThemePresentation* themeOwner = nullptr, sheets::PlenixUnloadPrompt* unloadPrompt = nullptr);
    ~PlenixIsland() override;

    PlenixIslandState& state() { return *m_state; }
    // The row's natural width: 28 points a plenix, less the last spacing.
    static double rowWidth(std::size_t count);
    // The width of the window's plenix area; a row wider than fits scrolls.
    void setWindowWidth(double width);
    // The horizontal scroll offset of the row in its viewport.
    int scrollOffset() const { return -m_row->x(); }
    // The region the island publishes, in points.
    const PlenixIslandRegionKey::Value& region() const { return m_region; }
    const std::vector<uikit::ChromeButton*>& buttons() const { return m_buttons; }
    PlenixIslandSelectionDotView* dot() const { return m_dot; }
    // The strip's frame in the panel, the create button and the identity band.
    QWidget* strip() const { return m_viewport; }
    uikit::ChromeButton* createButton() const { return m_create; }
    PlenixIslandIdentity* identity() const { return m_identity; }
    // The identity band's theme button, once built.
    themes::ThemePickerButton* themeButton() const { return m_themeButton; }
    QWidget* band() const { return m_band; }
    const PlenixIslandSelectorGeometry& geometry() const { return m_geometry; }
    // The panel's frame as the motion shows it now, and the band's shown expansion.
    double shownExpansion() const { return m_frameShown; }
    double shownBand() const { return m_bandShown; }

    QSize sizeHint() const override;

    // The create button's action: a temporary plenix from a random draft; its sheet follows
    // once the library reports it.
    void openCreation();
    // Releases the temporary plenix; true when none is left.
    bool cancelCreation();
    // The delete button's action: the deletion sheet for the selected plenix.
    void openDeletion();
    // Opens the theme picker from outside the island (the command bar's theme command): the
    // panel expands and its theme button shows the selector.
    void presentThemePicker();
    bool themePickerPresented() const;
    // A random draft of a new plenix over the selected plenix's appearance.
    static library::PlenixCreation randomDraft(themes::ThemeAppearance appearance);

    // Tracks swipes over the panel through the window's chrome-scroll callback from now on,
    // until stopTrackingSwipes() or the island goes; `host` outlives the island.
    void trackSwipes(ChromeScrollHost& host);
    void stopTrackingSwipes();
    PlenixSwipeTrackingView* swipeTracking() const { return m_tracking ? m_tracking->view() : nullptr; }

    // The sheets and the creation error alert while they are up.
    uikit::ChromeSheet* creationSheet() const { return m_creationSheet; }
    uikit::ChromeSheet* deletionSheet() const { return m_deletionSheet; }
    QMessageBox* creationAlert() const { return m_creationAlert; }

signals:
    void regionChanged();
    // The theme picker opened or closed.
    void themePickerChanged();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    // The island's reactions to focus, selection and catalogue changes since the last update.
    void react();
    // Shows the creation sheet 0.35 s after a temporary plenix appears (at once with reduced
    // motion), unless it has ended or changed by then.
    void scheduleCreation();
    void leaveForSheet();
    void presentCreation(const library::PlenixCreation& draft);
    void closeCreation();
    void showCreationError();
    void closeDeletion();
    // The theme button of the identity band for `plenix`, configured anew at each update.
    QWidget* themeButton(const PlenixIdentity& plenix);
    // Moves the panel's frame and the band towards `expanded`.
    void expand(bool expanded);
    void placeFrame();
    void placeBand();
    void publishRegion();
    void updateSwipeTracking(const std::vector<PlenixNavigationItem>& items, std::optional<std::size_t> selectedIndex);
    // Scrolls so the selected plenix's button sits at the middle of the viewport, with the
    // selection spring when one is given.
    void scrollToSelection(std::optional<PlenixIslandAnimation> animation);
    // Buttons of plenixes added or removed fade in or out.
    void fade(QWidget* button, bool in);

    SessionIslandLibrary m_library;
    PlenixSwipePresentation& m_swipe;
    std::function<bool()> m_reduceMotion;
    std::unique_ptr<PlenixIslandState> m_state;
    double m_windowWidth = 0;
    bool m_built = false;
    bool m_pickerShown = false;
    bool m_swipeWasActive = false;
    uikit::ChromeSpringAnimation* m_scroll = nullptr;
    // Clips the row to the island's width.
    QWidget* m_viewport;
    QWidget* m_row;
    std::vector<uikit::ChromeButton*> m_buttons;
    PlenixIslandSelectionDotView* m_dot;
    PlenixIslandRegionKey::Value m_region;
    // The panel's content, always laid out at the expanded size.
    QWidget* m_content;
    QWidget* m_separator;
    uikit::ChromeButton* m_create;
    // Holds the band's opacity; the band itself carries the blur.
    QWidget* m_band;
    PlenixIslandIdentity* m_identity;
    PlenixIslandSelectorGeometry m_geometry;
    bool m_hasContent = false;
    std::optional<bool> m_expanded;
    double m_frameShown = 0;
    double m_bandShown = 0;
    uikit::ChromeSpringAnimation* m_frameMotion = nullptr;
    QAbstractAnimation* m_bandMotion = nullptr;
    themes::ThemePresentation* m_themeOwner;
    QPointer<themes::ThemePickerButton> m_themeButton;
    // The selection the last update saw; another one closes the theme picker.
    std::optional<PlenixIdentity> m_shownSelection;
    sheets::PlenixUnloadPrompt* m_unloadPrompt;
    QPointer<uikit::ChromeSheet> m_creationSheet;
    QPointer<uikit::ChromeSheet> m_deletionSheet;
    QPointer<QMessageBox> m_creationAlert;
    // The temporary plenix the creation wait is for, and the wait's run.
    std::optional<PlenixIdentity> m_creationKey;
    std::uint64_t m_creationRun = 0;
    // What the change handlers saw last.
    bool m_reacted = false;
    bool m_seenNameFocused = false;
    bool m_seenEmojiFocused = false;
    std::optional<std::size_t> m_seenIndex;
    std::uint64_t m_seenRevision = 0;
    std::vector<library::ObservationToken> m_observations;
    // Behind the panel, the same size as its frame.
    std::unique_ptr<PlenixSwipeTracking> m_tracking;
};

} // namespace plenix::island
