#pragma once

// The window's theme flow: which plenix's stored theme the window selects and whether it waits
// for a plenix switch to land, the system settings fed into the resolution, and how a newly
// applied theme reaches the window (with or without animation) and the native plenix view.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QObject>

#include "app/plenixes/themes/views/ThemePresentation.h"
#include "app/uikit/ChromeMotion.h"
#include "app/window/content/ContentServices.h"

#include <functional>
#include <optional>

namespace plenix::window::content {

using Applied = themes::ThemePresentation::Applied;

// The inputs the system settings give the theme.
struct ThemeEnvironment {
    themes::ThemeMode system = themes::ThemeMode::light;
    themes::ThemeContrast contrast = themes::ThemeContrast::normal;
    themes::ThemeTransparency transparency = themes::ThemeTransparency::standard;
    friend bool operator==(const ThemeEnvironment&, const ThemeEnvironment&) = default;
};
ThemeEnvironment themeEnvironment(themes::ThemeMode appearance, bool increasedContrast, bool reduceTransparency);

// What the window asks the theme to select for a new selection.
struct ThemeSelectionRequest {
    PlenixIdentity identity;
    themes::StoredThemePreference stored;
    bool waitForLanding = false;
    friend bool operator==(const ThemeSelectionRequest&, const ThemeSelectionRequest&) = default;
};

struct ThemeSelectionInputs {
    std::optional<PlenixIdentity> selected;
    bool hasLibrary = false;
    themes::StoredThemePreference selectedTheme {themes::StoredThemePreference::Missing {}};
    bool awaitingLanding = false;
    bool temporaryPlenix = false;
    bool deletionLanding = false;
};
ThemeSelectionRequest themeSelection(const ThemeSelectionInputs& inputs, const PlenixIdentity& sessionThemeID);

// How a newly applied theme replaces the displayed one; none applies it at once. Switching
// plenixes animates, and so does any change while a plenix is being created from another.
std::optional<uikit::TimingCurveAnimation> themeApplicationAnimation(const std::optional<Applied>& displayed,
    const Applied& next, const PlenixIdentity& sessionThemeID, bool temporaryPlenix, bool reduced);

// The colours the native plenix view takes from a resolved theme.
ThemeSelectionColors themeSelectionColors(const themes::ResolvedTheme& theme);

// The window tint and colour scheme of a displayed theme; none follows the system.
std::optional<QColor> themeTint(const std::optional<Applied>& displayed);
std::optional<themes::ThemeMode> themeColorScheme(const std::optional<Applied>& displayed);

// Drives one window's theme presentation from the window's selection and settings and
// publishes the displayed theme. Main thread only.
class WindowThemeFlow final : public QObject {
    Q_OBJECT

public:
    // `reduceMotion` reads the system's reduce-motion setting when the next theme applies.
    WindowThemeFlow(themes::ThemePresentation& theme, ContentBridge& bridge, ContentWindow& window,
        std::function<bool()> reduceMotion, PlenixIdentity sessionThemeID, QObject* parent = nullptr);

    const PlenixIdentity& sessionThemeID() const { return m_sessionThemeID; }
    const std::optional<Applied>& displayedTheme() const { return m_displayed; }
    // The animation the last application ran under; none when it applied at once.
    const std::optional<uikit::TimingCurveAnimation>& lastAnimation() const { return m_lastAnimation; }

    // The swipe to another plenix has not landed yet.
    bool awaitingLanding() const { return m_awaitingLanding; }
    void setAwaitingLanding(bool awaiting);

    void updateThemeEnvironment(themes::ThemeMode appearance, bool increasedContrast, bool reduceTransparency);
    void selectionChanged(const std::optional<PlenixIdentity>& selected);
    void land();

signals:
    void displayedThemeChanged();

private:
    void apply();

    themes::ThemePresentation& m_theme;
    ContentBridge& m_bridge;
    ContentWindow& m_window;
    std::function<bool()> m_reduceMotion;
    PlenixIdentity m_sessionThemeID;
    std::optional<Applied> m_displayed;
    std::optional<uikit::TimingCurveAnimation> m_lastAnimation;
    bool m_awaitingLanding = false;
};

} // namespace plenix::window::content
