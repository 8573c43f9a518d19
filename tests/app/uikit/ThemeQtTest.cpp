/*
 * Checks the step from theme colours to Qt colours. Plain components must pass unchanged and stray
 * ones be clamped, and a palette lookup must give the display colour or clear.
 */
#include "app/uikit/ThemeQt.h"

#include "UikitTestSupport.h"

#include <QColor>

#include <gtest/gtest.h>

namespace plenix::uikit {
namespace {

TEST(UikitThemeQt, drawsTheComponentsUnchangedAndClampsStrayOnes)
{
    const struct {
        const char* name;
        themes::SRGB color;
        QColor drawn;
    } rows[] = {
        {"opaque", {1, 0.5, 0.25, 1}, QColor::fromRgbF(1, 0.5f, 0.25f, 1)},
        {"straight alpha as opacity", {0.2, 0.4, 0.6, 0.3}, QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.3f)},
        {"clear", transparentColor, QColor::fromRgbF(0, 0, 0, 0)},
        {"out of range", {1.5, -0.25, 0.5, 2}, QColor::fromRgbF(1, 0, 0.5f, 1)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QColor drawn = toQColor(row.color);
        EXPECT_TRUE(drawn.isValid());
        // QColor::fromRgbF switches to extended RGB for components outside 0 to 1, so the spec
        // shows that clamping came first: 1.5 becomes 1 and -0.25 becomes 0.
        EXPECT_EQ(drawn.spec(), QColor::Rgb);
        EXPECT_EQ(drawn, row.drawn);
    }
}

TEST(UikitThemeQt, roleColorIsTheDisplayColourAndClearForAMissingRole)
{
    themes::ResolvedTheme theme = testing::presetTheme();
    for (const themes::ThemeRole role : themes::allCases<themes::ThemeRole>())
        EXPECT_EQ(roleColor(theme.shell, role), theme.shell[role].display) << themes::rawValue(role);

    // A role that is missing from the palette must not throw.
    theme.shell.colors.erase(themes::ThemeRole::invalid);
    EXPECT_EQ(roleColor(theme.shell, themes::ThemeRole::invalid), transparentColor);
    EXPECT_EQ(roleColor(themes::ThemePalette {}, themes::ThemeRole::accent), transparentColor);
}

} // namespace
} // namespace plenix::uikit
