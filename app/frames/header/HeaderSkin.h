#pragma once

// The atlas the renderer draws every frame header's controls from: the toolbar strip with its
// divider and shadows, two rows of icons and the state backgrounds, made from the theme.

#include "app/plenixes/themes/Theme.h"
#include "app/plenixes/themes/ThemeControls.h"
#include "renderer/capi/plenix.h"

#include <QImage>

#include <functional>
#include <optional>

namespace plenix::themes {
struct ResolvedTheme;
}

namespace plenix::frames {

// Where each piece lies in the atlas and goes in a header; the same for every skin.
PlenixSkinMetrics headerSkinMetrics();

// The atlas in points.
inline constexpr int skinWidth = 271;
inline constexpr int skinHeight = 240;

// Names of the icons, in column order.
inline constexpr const char* skinIcons[] = {"FrameCopyURL", "FrameBack", "FrameForward", "FrameReload", "FrameStop",
    "FrameActions", "FrameMaximize"};

using HeaderSkinSink = std::function<void(const QImage& image, double scale, const PlenixSkinMetrics& metrics)>;

struct WebFrameHeaderSkin {
    themes::SRGB surface;
    themes::SRGB shadow;
    themes::SRGB ambient;
    themes::ThemeIconButton buttons;
    double scale = 1;

    static WebFrameHeaderSkin make(const themes::ResolvedTheme& theme, double scale);

    // None when no image could be made.
    std::optional<QImage> render() const;
    // Renders the atlas and sends it; nothing is sent when no image could be made.
    void install(const HeaderSkinSink& sink) const;

    friend bool operator==(const WebFrameHeaderSkin&, const WebFrameHeaderSkin&) = default;
};

} // namespace plenix::frames
