/*
 * Resolves light and dark themes from one neutral seed and brings theme colours and image pixels
 * to the same straight QColor form, so that a test can hold what was drawn against what the theme
 * asked for with `close`.
 */
#pragma once

// Themes, inks and pixel probes shared by the header tests.

#include "app/plenixes/themes/ThemeRecipe.h"
#include "app/plenixes/themes/ThemeResolver.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <stdexcept>

namespace plenix::frames::testing {

inline themes::ResolvedTheme theme(themes::ThemeMode mode)
{
    auto resolved = themes::ThemeResolver::resolve(
        themes::ThemeInput(themes::ThemeResolver::neutralSeed(), mode, themes::ThemeContrast::normal,
            themes::ThemeTransparency::standard, themes::ThemeBackground::solid, 1, std::nullopt));
    // Thrown, not asserted, because a fatal gtest assertion cannot be used in a function that
    // returns a value.
    if (!resolved)
        throw std::runtime_error("theme resolution failed");
    return std::move(*resolved);
}

inline QColor colourOf(const themes::SRGB& c)
{
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

// A pixel un-premultiplied, as its colour reads.
inline QColor readColour(const QImage& image, int x, int y)
{
    // Straight pixels are taken as they are; other formats pass through premultiplied, where a
    // clear pixel reads as transparent black.
    if (image.format() == QImage::Format_ARGB32)
        return QColor::fromRgba(image.pixel(x, y));
    return QColor::fromRgba(qUnpremultiply(image.convertToFormat(QImage::Format_ARGB32_Premultiplied).pixel(x, y)));
}

// Each 8-bit channel, alpha included, may differ by the tolerance, which absorbs premultiplying
// and blending round-off.
inline bool close(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

inline void saveArtifact(const QImage& image, const QString& name)
{
    // Does nothing if the directory is already there.
    QDir().mkpath(QStringLiteral(PLENIX_ARTIFACTS_DIR));
    image.save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/%1.png").arg(name));
}

} // namespace plenix::frames::testing
