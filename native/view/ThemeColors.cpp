/*
 * Converts the theme's Qt colours to the renderer's floats and writes them, premultiplied, into
 * its configuration; the configuration's other fields stay untouched.
 */
#include "native/view/ThemeColors.h"

namespace plenix::view {

PlenixColor straight(const QColor& colour)
{
    // A QColor may be held as HSV or another model; converting first makes the components below
    // plain RGB.
    const QColor rgb = colour.toRgb();
    return {float(rgb.redF()), float(rgb.greenF()), float(rgb.blueF()), float(rgb.alphaF())};
}

PlenixColor premultiplied(const QColor& colour)
{
    const PlenixColor c = straight(colour);
    // Half-transparent white (1, 1, 1, 0.5) becomes (0.5, 0.5, 0.5, 0.5), and full transparency
    // makes everything 0.
    return {c.red * c.alpha, c.green * c.alpha, c.blue * c.alpha, c.alpha};
}

void applyThemeColors(const ThemeColors& colours, PlenixConfiguration& configuration)
{
    configuration.selection_color = premultiplied(colours.selection);
    configuration.selection_backing = premultiplied(colours.selectionBacking);
    configuration.connector_color = premultiplied(colours.connector);
    PlenixWebFrameColors& frame = configuration.web_frame_colors;
    frame.shell = premultiplied(colours.shell);
    frame.edge = premultiplied(colours.edge);
    frame.shadow = premultiplied(colours.shadow);
    frame.ambient = premultiplied(colours.ambient);
    frame.focus = premultiplied(colours.focus);
    frame.grip = premultiplied(colours.grip);
    frame.loading_fill = premultiplied(colours.loadingFill);
    frame.loading_edge = premultiplied(colours.loadingEdge);
}

} // namespace plenix::view
