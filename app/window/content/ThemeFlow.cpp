/*
 * Chooses the theme a window should show and carries each applied theme to the window and the
 * native view. The free functions are pure decisions over their arguments, while WindowThemeFlow
 * gathers the window's state, passes it to them and forwards the result. A selection or a change
 * of system settings goes into ThemePresentation; its appliedChanged signal comes back into
 * apply(), which records the displayed theme, announces it and sends the colours to the bridge.
 */
#include "app/window/content/ThemeFlow.h"

#include "app/uikit/ThemeQt.h"

namespace plenix::window::content {

using themes::ThemeMode;
using themes::ThemeRole;

ThemeEnvironment themeEnvironment(ThemeMode appearance, bool increasedContrast, bool reduceTransparency)
{
    return {
        appearance,
        increasedContrast ? themes::ThemeContrast::increased : themes::ThemeContrast::normal,
        reduceTransparency ? themes::ThemeTransparency::reduced : themes::ThemeTransparency::standard,
    };
}

ThemeSelectionRequest themeSelection(const ThemeSelectionInputs& inputs, const PlenixIdentity& sessionThemeID)
{
    // Starts from the session's own theme with a missing preference, which is what a window
    // without a selection asks for.
    ThemeSelectionRequest request {sessionThemeID,
        themes::StoredThemePreference {themes::StoredThemePreference::Missing {}}, false};
    if (inputs.selected) {
        request.identity = *inputs.selected;
        // Without a library the preference stays Missing, although the identity is already the
        // selected one.
        if (inputs.hasLibrary)
            request.stored = inputs.selectedTheme;
    }
    // One of the three is enough to hold the theme back until landed() is called.
    request.waitForLanding = inputs.awaitingLanding || inputs.temporaryPlenix || inputs.deletionLanding;
    return request;
}

std::optional<uikit::TimingCurveAnimation> themeApplicationAnimation(const std::optional<Applied>& displayed,
    const Applied& next, const PlenixIdentity& sessionThemeID, bool temporaryPlenix, bool reduced)
{
    // The stand-by theme of a window without selection gives way without a cross-fade.
    const bool switchesPlenix = displayed && displayed->plenix != next.plenix && displayed->plenix != sessionThemeID;
    // The first theme of a window has nothing to fade from, and a new revision for the same plenix
    // applies at once, unless a temporary plenix exists.
    if (!switchesPlenix && !temporaryPlenix)
        return std::nullopt;
    // Reduced motion shortens the fade to half, 0.12 instead of 0.24, rather than dropping it.
    if (reduced)
        return uikit::TimingCurveAnimation {uikit::ChromeMotion::easeOut(), 0.12};
    // The two control points give the same curve as the CSS `ease` keyword: a quick start and a
    // long, soft end.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1, 1));
    return uikit::TimingCurveAnimation {curve, 0.24};
}

// The result is filled by position, so the order here must follow the member order of
// ThemeSelectionColors. The focus colour comes from the shell palette and is used twice; the other
// role colours come from the content palette.
ThemeSelectionColors themeSelectionColors(const themes::ResolvedTheme& theme)
{
    const auto content = [&](ThemeRole role) { return uikit::toQColor(uikit::roleColor(theme.content, role)); };
    const QColor focus = uikit::toQColor(uikit::roleColor(theme.shell, ThemeRole::focus));
    const bool dark = theme.input.mode == ThemeMode::dark;
    // In a light theme the frame shadows are fixed near-black washes whatever the palette.
    const QColor lightShadow = QColor::fromRgbF(10 / 255.0, 10 / 255.0, 10 / 255.0, 10 / 255.0);
    // Half the opacity of the other wash: 5/255 is about 2 percent, against about 4 percent for
    // 10/255.
    const QColor lightAmbient = QColor::fromRgbF(10 / 255.0, 10 / 255.0, 10 / 255.0, 5 / 255.0);
    return {
        content(ThemeRole::frameSelection),
        content(ThemeRole::frameSelectionBacking),
        focus,
        uikit::toQColor(theme.webFrameSurface()),
        content(ThemeRole::borderDefault),
        dark ? uikit::toQColor(theme.contentSurface.shadowSoft.display) : lightShadow,
        dark ? uikit::toQColor(theme.contentSurface.shadowMid.display) : lightAmbient,
        focus,
        uikit::toQColor(theme.webFrameResizeGrip()),
        uikit::toQColor(theme.webFrameLoadingFill()),
        uikit::toQColor(theme.webFrameLoadingEdge()),
    };
}

std::optional<QColor> themeTint(const std::optional<Applied>& displayed)
{
    if (!displayed)
        return std::nullopt;
    return uikit::toQColor(uikit::roleColor(displayed->theme.shell, ThemeRole::accent));
}

std::optional<ThemeMode> themeColorScheme(const std::optional<Applied>& displayed)
{
    if (!displayed)
        return std::nullopt;
    return displayed->theme.input.mode;
}

WindowThemeFlow::WindowThemeFlow(themes::ThemePresentation& theme, ContentBridge& bridge, ContentWindow& window,
    std::function<bool()> reduceMotion, PlenixIdentity sessionThemeID, QObject* parent)
    : QObject(parent)
    , m_theme(theme)
    , m_bridge(bridge)
    , m_window(window)
    , m_reduceMotion(std::move(reduceMotion))
    , m_sessionThemeID(sessionThemeID)
{
    connect(&m_theme, &themes::ThemePresentation::appliedChanged, this, &WindowThemeFlow::apply);
}

// Just the change from waiting to not waiting lands the theme; repeating the same value does
// nothing, so callers may set it freely.
void WindowThemeFlow::setAwaitingLanding(bool awaiting)
{
    if (m_awaitingLanding == awaiting)
        return;
    m_awaitingLanding = awaiting;
    if (!awaiting)
        land();
}

void WindowThemeFlow::updateThemeEnvironment(ThemeMode appearance, bool increasedContrast, bool reduceTransparency)
{
    const ThemeEnvironment inputs = themeEnvironment(appearance, increasedContrast, reduceTransparency);
    m_theme.updateEnvironment(inputs.system, inputs.contrast, inputs.transparency);
}

void WindowThemeFlow::selectionChanged(const std::optional<PlenixIdentity>& selected)
{
    ThemeSelectionInputs inputs;
    inputs.selected = selected;
    inputs.hasLibrary = m_window.hasLibrary.peek();
    inputs.selectedTheme = m_window.selectedTheme.peek();
    inputs.awaitingLanding = m_awaitingLanding;
    // The temporary and deletion states count only while the window has a library.
    inputs.temporaryPlenix = m_window.hasLibrary.peek() && m_window.hasTemporaryPlenix.peek();
    inputs.deletionLanding = m_window.hasLibrary.peek() && m_window.deletionLanding.peek().has_value();
    const ThemeSelectionRequest request = themeSelection(inputs, m_sessionThemeID);
    m_theme.select(request.identity, request.stored, request.waitForLanding);
}

void WindowThemeFlow::land()
{
    // Without a library or a selection the session's theme lands, the same fallback
    // themeSelection() uses, so the landed identity matches the requested one.
    const auto& selected = m_window.hasLibrary.peek() ? m_window.selected.peek() : std::nullopt;
    m_theme.landed(selected.value_or(m_sessionThemeID));
}

void WindowThemeFlow::apply()
{
    // A theme withdrawn leaves the window showing the previous one.
    const auto& applied = m_theme.applied();
    if (!applied)
        return;
    // The test switch wins over the system setting, and an empty `m_reduceMotion` counts as no
    // reduction.
    const bool reduced = m_window.testReducesMotion || (m_reduceMotion && m_reduceMotion());
    const bool temporary = m_window.hasLibrary.peek() && m_window.hasTemporaryPlenix.peek();
    // Must run before `m_displayed` is overwritten, since it compares the outgoing theme with the
    // incoming one.
    m_lastAnimation = themeApplicationAnimation(m_displayed, *applied, m_sessionThemeID, temporary, reduced);
    m_displayed = *applied;
    // Emitted after both members are set, so a listener reads a displayed theme and an animation
    // that belong together.
    emit displayedThemeChanged();
    m_bridge.setThemeSelection(themeSelectionColors(applied->theme), applied->revision);
}

} // namespace plenix::window::content
