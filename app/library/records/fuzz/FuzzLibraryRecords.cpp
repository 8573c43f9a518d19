// Reads arbitrary bytes as every library record. Malformed input must give a typed
// error; whatever reads must write, read back equal, and write the same bytes again, the
// bytes its JSON value prints.

#include "app/library/records/FrameContent.h"
#include "app/library/records/FrameMetadata.h"
#include "app/library/records/FrameRecord.h"
#include "app/library/records/PlenixRecord.h"
#include "app/library/records/RemoteResource.h"
#include "app/library/records/SavedBookmark.h"
#include "app/library/records/SiteIcons.h"
#include "app/library/records/ViewerRestoration.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <array>
#include <span>
#include <string>
#include <string_view>

namespace {

using namespace plenix::library;

// Takes one payload through decode, encode, decode and encode again, comparing at each stage. An
// abort is how a broken promise becomes a crash the fuzzer records; a plain return means the input
// was handled properly.
template <class T>
void roundTrip(std::string_view payload)
{
    const auto decoded = decodeRecord<T>(payload);
    if (!decoded) {
        // Rejecting the input is a valid outcome, but only with an error that carries a message.
        if (decoded.error().message.empty())
            std::abort();
        return;
    }
    const auto encoded = encodeRecord(*decoded);
    if (!encoded)
        std::abort(); // everything that reads must write
    const auto value = encodeRecordJSON(*decoded);
    // The dump is compact (indent -1), leaves non-ASCII characters unescaped and throws on invalid
    // UTF-8. Both encoders have to agree on key order, number format and escaping for the
    // comparison to hold.
    if (!value || value->dump(-1, ' ', false, nlohmann::json::error_handler_t::strict) != *encoded)
        std::abort();
    const auto again = decodeRecord<T>(*encoded);
    if (!again || !(*again == *decoded))
        std::abort();
    // Equal values do not prove equal bytes: 0.0 and -0.0 compare equal yet print differently. The
    // second encoding is therefore compared as text too.
    const auto reencoded = encodeRecord(*again);
    if (!reencoded || *reencoded != *encoded)
        std::abort();
}

// Valid frame payloads with one value left open: random bytes alone rarely get past the
// JSON parser, so the input also stands in for one nested value.
constexpr std::array<std::string_view, 8> frameTemplates {
    R"({"id":{"rawValue":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"},"plenix":{"rawValue":"0F8FAD5B-D9CB-469F-A165-70867728950E"},"artifact":{"rawValue":"7C9E6679-7425-40DE-944B-E07FC1F90AE7"},"name":"n","content":@,"placement":{"x":0,"y":0,"width":1,"height":1,"stacking":0},"restoration":{"none":{}}})",
    R"({"id":{"rawValue":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"},"plenix":{"rawValue":"0F8FAD5B-D9CB-469F-A165-70867728950E"},"artifact":{"rawValue":"7C9E6679-7425-40DE-944B-E07FC1F90AE7"},"name":"n","content":{"blank":{}},"placement":{"x":0,"y":0,"width":1,"height":1,"stacking":0},"restoration":@})",
    R"({"id":{"rawValue":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"},"plenix":{"rawValue":"0F8FAD5B-D9CB-469F-A165-70867728950E"},"artifact":{"rawValue":"7C9E6679-7425-40DE-944B-E07FC1F90AE7"},"name":"n","content":{"blank":{}},"placement":@,"restoration":{"none":{}}})",
    R"({"id":{"rawValue":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"},"plenix":{"rawValue":"0F8FAD5B-D9CB-469F-A165-70867728950E"},"artifact":{"rawValue":"7C9E6679-7425-40DE-944B-E07FC1F90AE7"},"name":"n","content":{"media":{"_0":@}},"placement":{"x":0,"y":0,"width":1,"height":1,"stacking":0},"restoration":{"none":{}}})",
    R"({"id":{"rawValue":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"},"plenix":{"rawValue":"0F8FAD5B-D9CB-469F-A165-70867728950E"},"artifact":{"rawValue":"7C9E6679-7425-40DE-944B-E07FC1F90AE7"},"name":"n","content":{"media":{"_0":{"asset":{"rawValue":"16FD2706-8BAF-433B-82EB-8C7FADA847DA"},"kind":"pdf","originalName":"a","originalPath":"b","remote":@}}},"placement":{"x":0,"y":0,"width":1,"height":1,"stacking":0},"restoration":{"none":{}}})",
    R"({"id":@,"plenix":{"rawValue":"0F8FAD5B-D9CB-469F-A165-70867728950E"},"artifact":{"rawValue":"7C9E6679-7425-40DE-944B-E07FC1F90AE7"},"name":"n","content":{"blank":{}},"placement":{"x":0,"y":0,"width":1,"height":1,"stacking":0},"restoration":{"none":{}}})",
    R"({"id":{"rawValue":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"},"plenix":{"rawValue":"0F8FAD5B-D9CB-469F-A165-70867728950E"},"artifact":{"rawValue":"7C9E6679-7425-40DE-944B-E07FC1F90AE7"},"name":"n","content":{"blank":{}},"placement":{"x":0,"y":0,"width":1,"height":1,"stacking":0},"restoration":{"none":{}},"webpageCaption":@,"archivedAt":1,"keepsBranchTidy":false,"historyEntry":{"rawValue":"886313E1-3B8A-5372-9B90-0C9AEE199E5D"}})",
    R"({"id":{"rawValue":"0F8FAD5B-D9CB-469F-A165-70867728950E"},"name":"p","open":true,"camera":@})",
};

// Offers the same bytes to each record type in turn, so a payload shaped for one type also tests
// how the others reject it.
void decodeEverything(std::string_view payload)
{
    roundTrip<FrameRecord>(payload);
    roundTrip<PlenixRecord>(payload);
    roundTrip<CameraRecord>(payload);
    roundTrip<SavedBookmark>(payload);
    roundTrip<RemoteResource>(payload);
    roundTrip<FrameContent>(payload);
    roundTrip<MediaSource>(payload);
    roundTrip<MediaKind>(payload);
    roundTrip<ViewerRestoration>(payload);
    roundTrip<SavedPageCaption>(payload);
    roundTrip<Placement>(payload);
    roundTrip<Identity<FrameTag>>(payload);

    // Metadata is only decoded, not written back. The check below runs one way: a payload may read
    // as metadata without being a full frame record, but not the reverse.
    const auto metadata = decodeRecord<SavedFrameMetadata>(payload);
    // A payload that reads as a frame record always reads as its metadata.
    if (decodeRecord<FrameRecord>(payload) && !metadata)
        std::abort();
}

} // namespace

// libFuzzer calls this once per input. The bytes are tried first as they are, then placed inside a
// template, and last handed to three parsers that take raw input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The view copies nothing and keeps embedded zero bytes, since its length comes from the size
    // and not from a terminator.
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    decodeEverything(payload);
    if (size > 0) {
        // The first byte chooses the template modulo 8: byte 10 gives index 2, the one with its
        // placement left open. The size check above keeps this read in bounds.
        const std::string_view frameTemplate = frameTemplates[data[0] % frameTemplates.size()];
        // Each template holds exactly one '@'. A new one must as well, because only the first is
        // replaced and the search result is used unchecked.
        const std::size_t hole = frameTemplate.find('@');
        std::string filled(frameTemplate.substr(0, hole));
        // The selector byte is left out of the filling. A one-byte input thus leaves the hole
        // empty, which makes malformed JSON that must still end in a typed error.
        filled.append(payload.substr(1));
        filled.append(frameTemplate.substr(hole + 1));
        decodeEverything(filled);
    }

    (void)SavedBookmark::accepts(payload);
    (void)Uuid::parse(payload);
    (void)FaviconRaster::create(std::span<const std::uint8_t>(data, size));
    // The results of the three calls above are dropped, as only a crash in them matters. Zero is
    // the normal return value for a libFuzzer target.
    return 0;
}
