/*
 * Gives view tests a Qt application, themes resolved from named presets, and a way to compare
 * drawn colours with expected ones. A preset is found by name, turned into a preference and
 * resolved at normal contrast for the asked mode and transparency.
 */
#pragma once

#include "app/plenixes/themes/ThemePreference.h"
#include "app/plenixes/themes/ThemePreset.h"
#include "app/plenixes/themes/ThemeResolver.h"

#include "ThemeResolverTestSupport.h"

#include <QApplication>
#include <QColor>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string_view>

namespace plenix::themes::testing {

inline QApplication& viewsApplication()
{
    // Qt picks its platform while the application is constructed, so the variable must be set
    // before that. A value already present is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps referring to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "themes_views_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt objects that outlive the tests must not be torn down after it at exit.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

inline const ThemePreset& presetNamed(std::string_view name)
{
    for (const ThemePreset& preset : ThemePreset::all()) {
        if (preset.name == name)
            return preset;
    }
    throw std::runtime_error("no such preset");
}

inline ResolvedTheme presetTheme(std::string_view name, ThemeMode mode,
    ThemeTransparency transparency = ThemeTransparency::standard)
{
    const ThemePreset& preset = presetNamed(name);
    const ThemePreference preference(preset.seed, preset.id, ThemeAppearance::system, preset.background);
    return resolved(preference.input(mode, ThemeContrast::normal, transparency));
}

// Channel distance in 8-bit steps.
inline int distance(const QColor& drawn, const QColor& expected)
{
    // The largest channel difference counts and alpha is ignored: (10, 20, 30) against (12, 20,
    // 25) gives 5.
    return std::max({std::abs(drawn.red() - expected.red()), std::abs(drawn.green() - expected.green()),
        std::abs(drawn.blue() - expected.blue())});
}

inline QColor opaque(const SRGB& color)
{
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
        static_cast<float>(color.blue));
}

} // namespace plenix::themes::testing
