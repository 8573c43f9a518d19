#pragma once

#include "app/library/records/RecordCoding.h"

#include <cstdint>
#include <optional>
#include <variant>

namespace plenix::library {

// Where a media frame's viewer was left. Values are stored as reported, out-of-range
// ones included; the viewer brings them into range when it restores them.
struct ViewerRestoration {
    // No position known: the viewer starts at its defaults.
    struct None {
        friend bool operator==(const None&, const None&) = default;
    };
    struct Pdf {
        std::int64_t page = 0; // zero-based page at the top of the viewport
        double offset = 0;     // how far down that page, as a fraction of it
        double zoom = 1;
        friend bool operator==(const Pdf&, const Pdf&) = default;
    };
    struct Image {
        double zoom = 1;
        std::optional<double> x;
        std::optional<double> y;
        friend bool operator==(const Image&, const Image&) = default;
    };
    struct Video {
        double seconds = 0;
        double volume = 1;
        bool muted = false;
        friend bool operator==(const Video&, const Video&) = default;
    };

    std::variant<None, Pdf, Image, Video> value;

    static ViewerRestoration none() { return {None {}}; }
    static ViewerRestoration pdf(std::int64_t page, double offset, double zoom) { return {Pdf {page, offset, zoom}}; }
    static ViewerRestoration image(double zoom, std::optional<double> x, std::optional<double> y)
    {
        return {Image {zoom, x, y}};
    }
    static ViewerRestoration video(double seconds, double volume, bool muted)
    {
        return {Video {seconds, volume, muted}};
    }

    friend bool operator==(const ViewerRestoration&, const ViewerRestoration&) = default;
};

template <>
inline constexpr RecordForm recordForm<ViewerRestoration> = RecordForm::readWrite;

} // namespace plenix::library
