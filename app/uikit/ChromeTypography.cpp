/*
 * Builds the chrome's fonts by copying the platform's general font and overriding its pixel size,
 * weight, width and slant. Each accessor fills a function-local static through variableFont, which
 * counts the build and passes the system font to detail::presetFont. The system font is read at an
 * accessor's first call, so a later change to it does not reach a preset already built.
 */
#include "app/uikit/ChromeTypography.h"

#include <QFontDatabase>

#include <atomic>
#include <cmath>

namespace plenix::uikit {

namespace {

// Atomic because the guard of one accessor's static does not hold back another's: two presets
// first read on different threads can increment this at once.
std::atomic<int> presetsBuilt {0};

std::optional<QFont> systemUIFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (font.family().isEmpty())
        return std::nullopt;
    return font;
}

} // namespace

namespace detail {

QFont presetFont(const std::optional<QFont>& uiFont, double size, int weight)
{
    // lround takes halves away from zero, so 12.5 gives 13. The floor of 1 matters because QFont
    // ignores a pixel size of zero or less.
    const int pixels = std::max(1, int(std::lround(size)));
    if (!uiFont) {
        QFont fallback;
        fallback.setPixelSize(pixels);
        fallback.setWeight(QFont::Medium);
        return fallback;
    }
    QFont font = *uiFont;
    font.setPixelSize(pixels);
    // Qt keeps any weight from 1 to 1000, so 540 stays 540 rather than snapping to a named weight.
    font.setWeight(QFont::Weight(weight));
    // Drops any width or slant the system font brought along.
    font.setStretch(QFont::Unstretched);
    font.setItalic(false);
    return font;
}

} // namespace detail

QFont ChromeTypography::variableFont(double size, int weight)
{
    ++presetsBuilt;
    return detail::presetFont(systemUIFont(), size, weight);
}

int ChromeTypography::buildCount()
{
    return presetsBuilt.load();
}

const QFont& ChromeTypography::label()
{
    static const QFont font = variableFont(13, 450);
    return font;
}

const QFont& ChromeTypography::tooltip()
{
    static const QFont font = variableFont(12, 450);
    return font;
}

const QFont& ChromeTypography::resultTitle()
{
    static const QFont font = variableFont(14, 500);
    return font;
}

const QFont& ChromeTypography::sectionHeading()
{
    static const QFont font = variableFont(12, 500);
    return font;
}

const QFont& ChromeTypography::downloadTileLabel()
{
    static const QFont font = variableFont(9, 600);
    return font;
}

const QFont& ChromeTypography::downloadFilename()
{
    static const QFont font = variableFont(13, 500);
    return font;
}

const QFont& ChromeTypography::downloadAction()
{
    static const QFont font = variableFont(12, 540);
    return font;
}

const QFont& ChromeTypography::downloadDetail()
{
    static const QFont font = variableFont(11, 450);
    return font;
}

const QFont& ChromeTypography::downloadProgress()
{
    static const QFont font = variableFont(12, 550);
    return font;
}

} // namespace plenix::uikit
