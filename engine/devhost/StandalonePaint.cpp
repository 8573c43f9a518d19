/*
 * Turns a windowless page's frames into textures the renderer can draw: an accepted paint leases a
 * texture from the target, has its visible rectangle copied into it and gives the lease back. The
 * object also holds the page's one configuration, which setPage, showPopup and sizePopup change
 * and reconfigure hands over whole. A paint that is skipped or gets no lease leaves a flag, which
 * takeNeedsPaint collects so that the page can paint again. Call setPage before sizePopup, which
 * clamps and scales by the page's size and scale.
 */
#include "engine/devhost/StandalonePaint.h"

#include "native/view/GpuTelemetry.h"

#include <algorithm>
#include <cmath>

namespace plenix::engine::devhost {
namespace {

// Two sizes in one column: the width in the high 32 bits, the height in the low.
std::uint64_t halves(std::uint64_t width, std::uint64_t height)
{
    return (width << 32) | (height & 0xffff'ffffu);
}

} // namespace
namespace {

bool valid(const AcceleratedPaint& paint)
{
    const QRect& v = paint.visible;
    // The rectangle must lie wholly inside the coded size: at x 10 with width 100 it needs a coded
    // width of at least 110. The texture's own size must equal the coded one, so these bounds hold
    // for the real texture.
    return paint.texture != 0 && paint.rgba8 && v.x() >= 0 && v.y() >= 0 && v.width() > 0 && v.height() > 0
        && paint.coded.width() > 0 && paint.coded.height() > 0 && v.x() + v.width() <= paint.coded.width()
        && v.y() + v.height() <= paint.coded.height() && paint.surface == paint.coded;
}

} // namespace

StandalonePaint::StandalonePaint(StandaloneTarget& target)
    : m_target(target)
{
    m_configuration.placement[2] = 1;
    m_configuration.backing_scale = 1;
}

void StandalonePaint::setPage(QSizeF points, double backingScale)
{
    const double scale = backingScale > 0 ? backingScale : 1;
    // Compared before the fields are overwritten. The generation moves only for a new size or
    // scale, though the target is configured again on each call.
    const bool changed = points != m_pageSize || scale != m_configuration.backing_scale;
    m_pageSize = points;
    m_configuration.backing_scale = scale;
    m_configuration.page_pixels[0] = std::uint32_t(std::lround(points.width() * scale));
    m_configuration.page_pixels[1] = std::uint32_t(std::lround(points.height() * scale));
    if (changed)
        ++m_configuration.viewport_generation;
    reconfigure();
}

void StandalonePaint::reconfigure()
{
    m_target.configure(m_configuration);
    m_target.requestRender();
}

void StandalonePaint::showPopup(bool shown)
{
    m_popupVisible = shown;
    ++m_configuration.popup_generation;
    // Showing the popup again does not bring its old size back: after a hide it has no pixels
    // until sizePopup runs.
    if (!shown) {
        m_configuration.popup_pixels[0] = 0;
        m_configuration.popup_pixels[1] = 0;
    }
    reconfigure();
}

void StandalonePaint::sizePopup(QRect rectangle)
{
    m_popupOriginalOrigin = rectangle.topLeft();
    const double scale = m_configuration.backing_scale;
    // In a page 800 wide, a popup 200 wide at x 700 moves to 600. For one wider than the page the
    // limit is negative and the outer max gives 0.
    m_configuration.popup_origin[0] =
        std::max(std::min(double(rectangle.x()), m_pageSize.width() - rectangle.width()), 0.0);
    m_configuration.popup_origin[1] =
        std::max(std::min(double(rectangle.y()), m_pageSize.height() - rectangle.height()), 0.0);
    // Rounded up so that no part of a pixel is cut off: 101 points at scale 1.5 are 151.5 pixels,
    // stored as 152.
    m_configuration.popup_pixels[0] = std::uint32_t(std::ceil(scale * std::max(0, rectangle.width())));
    m_configuration.popup_pixels[1] = std::uint32_t(std::ceil(scale * std::max(0, rectangle.height())));
    ++m_configuration.popup_generation;
    reconfigure();
}

void StandalonePaint::pressed()
{
    if (m_fault != "skip" || m_skipTriggered)
        return;
    // Never reset, so only the first press arms the fault.
    m_skipTriggered = true;
    m_skipsRemaining = 8;
}

bool StandalonePaint::takeNeedsPaint()
{
    const bool needed = m_needsPaint[0] || m_needsPaint[1];
    m_needsPaint[0] = m_needsPaint[1] = false;
    return needed;
}

void StandalonePaint::rejectSoftwarePaint()
{
    m_target.fail(7);
}

// Refusals come first, then lease, copy and finish. Once acquire has succeeded, each way out calls
// finish with the lease exactly once; a new early return must do so too.
void StandalonePaint::paint(const AcceleratedPaint& paint, native::PaintElement element)
{
    if (m_closing)
        return;
    const bool popup = element == native::PaintElement::popup;
    if (popup && !m_popupVisible)
        return;
    const std::uint64_t arrival = view::GpuTelemetry::now();
    ++m_paintCount;
    if (m_skipsRemaining > 0) {
        --m_skipsRemaining;
        ++m_controlledSkips;
        m_target.skip();
        m_needsPaint[popup ? 1 : 0] = true;
        return;
    }
    // Skipped paints count too, and so do the popup's. The fault hits the second counted paint
    // alone; later ones are handled as usual.
    if (m_paintCount == 2 && (m_fault == "import" || m_fault == "submission")) {
        m_target.fail(m_fault == "import" ? 2 : 4);
        return;
    }
    if (!valid(paint)) {
        m_target.fail(2);
        return;
    }
    if (!m_colorConfigured) {
        // A GL texture carries no colour space: the theme's colours are applied once.
        m_colorConfigured = true;
        reconfigure();
    }
    const auto width = std::uint32_t(paint.visible.width());
    const auto height = std::uint32_t(paint.visible.height());
    const QSize source = paint.source.value_or(QSize(0, 0));
    if (m_telemetry && !popup) {
        // The paint's arrival, beside what the renderer expects of it.
        const PlenixConfiguration viewport = m_target.pageViewport();
        view::TelemetryRecord arrived;
        arrived.start = arrival;
        // The fields that hold clock times in the copy's record below carry packed sizes here, so
        // a reader must look at the kind first.
        arrived.encoded = halves(m_configuration.page_pixels[0], m_configuration.page_pixels[1]);
        arrived.committed = halves(viewport.page_pixels[0], viewport.page_pixels[1]);
        arrived.completed = halves(width, height);
        arrived.published = halves(std::uint32_t(source.width()), std::uint32_t(source.height()));
        arrived.sequence = paint.captureCounter.value_or(0);
        arrived.generation = viewport.viewport_generation;
        arrived.kind = 5;
        // The first mismatch wins. A missing source counts as 0 by 0, so with a counter and
        // matching content it gives 3 against a viewport of 800 by 600.
        arrived.outcome = !paint.captureCounter ? 1
            : paint.content != paint.visible    ? 2
            : std::uint32_t(source.width()) != viewport.page_pixels[0]
                || std::uint32_t(source.height()) != viewport.page_pixels[1]
            ? 3
            : 0;
        m_telemetry(arrived);
    }
    PlenixPagePaint values {};
    values.width = width;
    values.height = height;
    values.source_width = std::uint32_t(source.width());
    values.source_height = std::uint32_t(source.height());
    values.sequence = paint.captureCounter.value_or(0);
    values.has_sequence = paint.captureCounter.has_value();
    values.whole_content = paint.content == paint.visible;
    PlenixPageAcquired acquired {};
    if (!m_target.acquire(popup, values, acquired)) {
        m_needsPaint[popup ? 1 : 0] = true;
        return;
    }
    if (acquired.texture == nullptr) {
        m_target.finish(acquired.lease, false);
        m_target.fail(2);
        return;
    }
    const PaintCopy copy = m_target.copy(paint, acquired.texture);
    if (!copy.setUp) {
        m_target.finish(acquired.lease, false);
        m_target.fail(2);
        return;
    }
    const bool advance = m_target.finish(acquired.lease, copy.completed);
    const std::uint64_t published = view::GpuTelemetry::now();
    if (m_telemetry) {
        view::TelemetryRecord record;
        record.start = arrival;
        record.encoded = copy.encoded;
        record.committed = copy.committed;
        record.completed = copy.finished;
        record.published = published;
        record.sequence = paint.captureCounter.value_or(0);
        record.generation = acquired.lease.id;
        record.bytes = std::uint64_t(width) * height * 4;
        record.gpuStartSeconds = copy.gpuStartSeconds;
        record.gpuEndSeconds = copy.gpuEndSeconds;
        record.kind = popup ? 1 : 0;
        record.outcome = copy.completed ? 0 : 1;
        m_telemetry(record);
    }
    // One advance at a time: the flag stays set until viewportAdvanced is called, and page copies
    // finished meanwhile ask for no other.
    if (advance && copy.completed && !popup && !m_advancing) {
        m_advancing = true;
        m_target.advanceViewport();
    }
    if (!copy.completed)
        m_target.fail(3);
    m_target.requestRender();
}

} // namespace plenix::engine::devhost
