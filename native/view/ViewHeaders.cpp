/*
 * Passes header pictures, captions and control states to the renderer, and theme and connector
 * settings into the view's shared configuration. Pictures are checked and turned into pixels
 * first; one that fails leaves the earlier picture in place. Header state on the shown board also
 * updates the pointed control, which in turn moves the location target. Renderer changes ask for a
 * render, while configuration changes schedule a new scene.
 */
#include "native/view/HeaderPictures.h"
#include "native/view/PlenixHostView.h"

#include <algorithm>
#include <cstring>

namespace plenix::view {

void PlenixHostView::setHeaderSkin(const QImage& picture, double scale, const PlenixSkinMetrics& metrics)
{
    if (!hasRenderer() || m_lifecycle.closing() || !acceptsSkin(picture))
        return;
    const std::vector<std::uint8_t> pixels = headerPixels(picture, picture.width(), picture.height());
    if (pixels.empty())
        return;
    m_services.renderer->setHeaderSkin(std::uint32_t(picture.width()), std::uint32_t(picture.height()), metrics, pixels,
        scale);
    requestRender();
}

// A null picture removes the caption by sending a 0 by 0 one, whereas a refused picture changes
// nothing.
void PlenixHostView::setCaptionImage(const QImage* picture, double scale, const PlenixCaptionMetrics& metrics,
    std::span<const std::uint8_t> cuts, std::uint64_t plenix, std::uint64_t frame)
{
    if (!hasRenderer() || m_lifecycle.closing())
        return;
    if (picture != nullptr) {
        if (!acceptsCaption(*picture))
            return;
        const std::vector<std::uint8_t> pixels = headerPixels(*picture, picture->width(), picture->height());
        if (pixels.empty())
            return;
        // Cuts cross as 4-byte floats; a trailing partial entry is not one.
        std::vector<float> entries(cuts.size() / sizeof(float));
        // Copied as bytes because the span promises no float alignment. Ten bytes give two
        // entries, and the last two bytes are left out.
        std::memcpy(entries.data(), cuts.data(), entries.size() * sizeof(float));
        m_services.renderer->setCaption(plenix, frame, std::uint32_t(picture->width()),
            std::uint32_t(picture->height()), metrics, pixels, entries, scale);
        requestRender();
        return;
    }
    if (plenix == m_scenes->plenixID() && m_headers.releasePointedControl(frame))
        pointedHeaderChanged();
    m_services.renderer->setCaption(plenix, frame, 0, 0, PlenixCaptionMetrics {}, {}, {}, 1);
    requestRender();
}

void PlenixHostView::setHeaderState(const PlenixHeaderState& state, std::uint64_t plenix, std::uint64_t frame)
{
    if (!hasRenderer() || m_lifecycle.closing())
        return;
    if (plenix == m_scenes->plenixID()) {
        // One control must be both enabled and hovered: bits 0110 and 0010 share one, 0110 and
        // 1000 do not.
        const bool pointed = state.revealed && state.acceptsInput && (state.enabled & state.hovered) != 0;
        if (m_headers.setPointedControl(frame, pointed))
            pointedHeaderChanged();
    }
    m_services.renderer->setHeaderState(plenix, frame, state);
    requestRender();
}

void PlenixHostView::prioritizeHeader(std::uint64_t frame, std::uint64_t plenix)
{
    // Frame 0 passes for any plenix; a real frame counts only on the shown board.
    if (frame != 0 && plenix != m_scenes->plenixID())
        return;
    if (m_headers.hold(frame))
        scheduleScenePublication();
}

void PlenixHostView::recordMountedHeaders(std::uint32_t count, bool contextual)
{
    m_headers.recordMounted(count);
    m_headers.setContextualControls(contextual);
}

void PlenixHostView::setThemeColors(const ThemeColors& colours, std::uint64_t revision)
{
    PlenixConfiguration& configuration = m_geometry.configuration();
    // Theme updates may arrive out of order; an older one never overwrites a newer one.
    if (revision < configuration.theme_revision)
        return;
    applyThemeColors(colours, configuration);
    // Every accepted theme update puts back the theme's connector sizes, replacing those from
    // setConnectorColor.
    configuration.connector_width = themeConnectorWidth;
    configuration.connector_arrow = themeConnectorArrow;
    configuration.theme_revision = revision;
    scheduleScene();
}

void PlenixHostView::setConnectorColor(const QColor& colour, double width, double arrow)
{
    PlenixConfiguration& configuration = m_geometry.configuration();
    configuration.connector_color = straight(colour);
    configuration.connector_width = width;
    configuration.connector_arrow = arrow;
    scheduleScene();
}

} // namespace plenix::view
