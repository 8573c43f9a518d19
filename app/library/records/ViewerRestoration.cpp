/*
 * Converts a viewer's saved state between the variant and a union form in which one case name
 * holds that case's payload. Reading goes through parsed JSON: the case name picks an index, and
 * the index picks the payload fields to fetch. Writing has two routes, one that builds a JSON
 * value and one that sends text straight to a writer, and both must produce the same case names
 * and fields. A new case therefore has to be added to the name list, the decode switch and both
 * visitors together.
 */
#include "app/library/records/ViewerRestoration.h"

#include "app/library/records/Codecs.h"

#include <array>

namespace plenix::library::coding {

namespace {

// The position of a name is what decode switches on: 0 none, 1 pdf, 2 image, and 3 video through
// the default branch. Reordering the list without the switch would read one case as another.
constexpr std::array<std::string_view, 4> restorationCases {"none", "pdf", "image", "video"};

} // namespace

Decoded<ViewerRestoration> Codec<ViewerRestoration>::decode(const json& value, const Path& path)
{
    // The results are dereferenced below without a test, so the function relies on PLENIX_TRY
    // having returned the error already.
    PLENIX_TRY(selected, openUnionCase(value, path, restorationCases));
    const ObjectReader& payload = selected->payload;
    switch (selected->index) {
    case 0:
        return ViewerRestoration::none();
    case 1: {
        PLENIX_TRY(page, payload.required<std::int64_t>("page"));
        PLENIX_TRY(offset, payload.required<double>("offset"));
        PLENIX_TRY(zoom, payload.required<double>("zoom"));
        return ViewerRestoration::pdf(*page, *offset, *zoom);
    }
    // Only the zoom must be present; a payload with zoom 2 and no x or y gives an image whose two
    // coordinates are empty optionals.
    case 2: {
        PLENIX_TRY(zoom, payload.required<double>("zoom"));
        PLENIX_TRY(x, payload.optional<double>("x"));
        PLENIX_TRY(y, payload.optional<double>("y"));
        return ViewerRestoration::image(*zoom, *x, *y);
    }
    // Index 3 lands here, and so would a fifth name added to the list without a case of its own.
    default: {
        PLENIX_TRY(seconds, payload.required<double>("seconds"));
        PLENIX_TRY(volume, payload.required<double>("volume"));
        PLENIX_TRY(muted, payload.required<bool>("muted"));
        return ViewerRestoration::video(*seconds, *volume, *muted);
    }
    }
}

Encoded Codec<ViewerRestoration>::encode(const ViewerRestoration& value, const Path& path)
{
    return std::visit(
        [&](const auto& restoration) -> Encoded {
            using Case = std::decay_t<decltype(restoration)>;
            if constexpr (std::is_same_v<Case, ViewerRestoration::None>) {
                return unionCase("none", json::object());
            } else if constexpr (std::is_same_v<Case, ViewerRestoration::Pdf>) {
                ObjectWriter writer(path.child("pdf"));
                writer.required("page", restoration.page);
                writer.required("offset", restoration.offset);
                writer.required("zoom", restoration.zoom);
                return unionCase("pdf", writer.finish());
            } else if constexpr (std::is_same_v<Case, ViewerRestoration::Image>) {
                // The child path carries the case name, so a failure on a field is located inside
                // that case.
                ObjectWriter writer(path.child("image"));
                writer.required("zoom", restoration.zoom);
                writer.optional("x", restoration.x);
                writer.optional("y", restoration.y);
                return unionCase("image", writer.finish());
            } else {
                ObjectWriter writer(path.child("video"));
                writer.required("seconds", restoration.seconds);
                writer.required("volume", restoration.volume);
                writer.required("muted", restoration.muted);
                return unionCase("video", writer.finish());
            }
        },
        value.value);
}

// Fields go out in alphabetical order, unlike in encode, because a default nlohmann::json object
// sorts its keys when printed and the streamed text has to match it byte for byte.
void Codec<ViewerRestoration>::write(TextWriter& writer, const ViewerRestoration& value)
{
    std::visit(
        [&](const auto& restoration) {
        using Case = std::decay_t<decltype(restoration)>;
        if constexpr (std::is_same_v<Case, ViewerRestoration::None>) {
            writer.emptyObject("none");
        } else if constexpr (std::is_same_v<Case, ViewerRestoration::Pdf>) {
            TextObject object(writer);
            // Declared after the outer object, the payload is destroyed first, so the nesting
            // unwinds from the inside out.
            TextObject payload(object.member("pdf"));
            payload.required("offset", restoration.offset);
            payload.required("page", restoration.page);
            payload.required("zoom", restoration.zoom);
        } else if constexpr (std::is_same_v<Case, ViewerRestoration::Image>) {
            TextObject object(writer);
            TextObject payload(object.member("image"));
            payload.optional("x", restoration.x);
            payload.optional("y", restoration.y);
            payload.required("zoom", restoration.zoom);
        } else {
            TextObject object(writer);
            TextObject payload(object.member("video"));
            payload.required("muted", restoration.muted);
            payload.required("seconds", restoration.seconds);
            payload.required("volume", restoration.volume);
        }
        },
        value.value);
}

} // namespace plenix::library::coding
