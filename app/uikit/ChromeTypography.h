#pragma once

#include <QFont>

#include <optional>

namespace plenix::uikit {

// The chrome's nine text presets: the system UI font at an exact size and an exact weight-axis
// value, width 100. Each is built once, on first read, and every read returns the same font.
//
// Sizes are in logical pixels, the unit every other length of the kit uses. Qt requests the
// weight as given (450, 540, 550 included); a family without that weight is drawn with its
// nearest one: with DejaVu Sans (Book 400 and Bold 700 only) 450, 500 and 540 draw as Book,
// 550 and 600 as Bold.
class ChromeTypography {
public:
    ChromeTypography() = delete;

    static const QFont& label();             // 13, weight 450
    static const QFont& tooltip();           // 12, weight 450
    static const QFont& resultTitle();       // 14, weight 500
    static const QFont& sectionHeading();    // 12, weight 500
    static const QFont& downloadTileLabel(); // 9, weight 600
    static const QFont& downloadFilename();  // 13, weight 500
    static const QFont& downloadAction();    // 12, weight 540
    static const QFont& downloadDetail();    // 11, weight 450
    static const QFont& downloadProgress();  // 12, weight 550

    // How many presets have been built so far; each preset is built by exactly one call.
    static int buildCount();

private:
    static QFont variableFont(double size, int weight);
};

namespace detail {

// A preset over the given UI font; without one, the medium-weight default font of that size,
// with neither the weight nor the width applied.
QFont presetFont(const std::optional<QFont>& uiFont, double size, int weight);

} // namespace detail

} // namespace plenix::uikit
