#include "app/library/records/RecordCoding.h"

#include "app/library/records/Codecs.h"

namespace plenix::library {

template <DecodableRecord T>
Expected<T, DecodingError> decodeRecordJSON(const nlohmann::json& value)
{
    try {
        return coding::Codec<T>::decode(value, coding::Path {});
    } catch (const nlohmann::json::exception& error) {
        // The readers check every type before they access a value; this is a last guard
        // so that no payload can throw through the library.
        return failure(DecodingError {DecodingError::Kind::dataCorrupted, "", error.what()});
    }
}

template <DecodableRecord T>
Expected<T, DecodingError> decodeRecord(std::string_view payload)
{
    nlohmann::json value;
    try {
        value = nlohmann::json::parse(payload.begin(), payload.end(), nullptr, /*allow_exceptions=*/false);
    } catch (const nlohmann::json::exception&) {
        value = nlohmann::json(nlohmann::json::value_t::discarded);
    }
    if (value.is_discarded())
        return failure(DecodingError {DecodingError::Kind::dataCorrupted, "", "The given data was not valid JSON."});
    return decodeRecordJSON<T>(value);
}

template <EncodableRecord T>
Expected<nlohmann::json, EncodingError> encodeRecordJSON(const T& record)
{
    return coding::Codec<T>::encode(record, coding::Path {});
}

namespace {

constexpr std::size_t keptScratchBytes = 64 * 1024;

// The payload text of the record's JSON value; it names what failed when the record holds
// something JSON cannot.
template <EncodableRecord T>
Expected<std::string, EncodingError> dumpedRecord(const T& record)
{
    auto value = encodeRecordJSON(record);
    if (!value)
        return failure(std::move(value).error());
    try {
        // Objects keep their keys sorted, and numbers print in their shortest exact form,
        // so the same record always gives the same bytes.
        return value->dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        return failure(EncodingError {"", "The record holds text that is not valid UTF-8."});
    }
}

} // namespace

template <EncodableRecord T>
Expected<std::monostate, EncodingError> encodeRecordInto(const T& record, std::string& text)
{
    // Written without a JSON value in between: the same bytes, without a tree to build and free.
    text.clear();
    coding::TextWriter writer(text);
    coding::Codec<T>::write(writer, record);
    if (!writer.failed())
        return std::monostate {};
    auto dumped = dumpedRecord(record);
    if (!dumped)
        return failure(std::move(dumped).error());
    text = std::move(*dumped);
    return std::monostate {};
}

template <EncodableRecord T>
Expected<std::string, EncodingError> encodeRecord(const T& record)
{
    // The scratch text keeps its room between records, so the payload is allocated once.
    thread_local std::string scratch;
    Expected<std::string, EncodingError> text;
    if (auto written = encodeRecordInto(record, scratch))
        text = scratch;
    else
        text = failure(std::move(written).error());
    // A rare large record does not keep its room for the thread's life.
    if (scratch.capacity() > keptScratchBytes)
        std::string().swap(scratch);
    return text;
}

#define PLENIX_READ_WRITE_RECORD(Type)                                                                                 \
    template Expected<Type, DecodingError> decodeRecord<Type>(std::string_view);                                       \
    template Expected<Type, DecodingError> decodeRecordJSON<Type>(const nlohmann::json&);                              \
    template Expected<std::string, EncodingError> encodeRecord<Type>(const Type&);                                     \
    template Expected<std::monostate, EncodingError> encodeRecordInto<Type>(const Type&, std::string&);                \
    template Expected<nlohmann::json, EncodingError> encodeRecordJSON<Type>(const Type&)

PLENIX_READ_WRITE_RECORD(Identity<PlenixTag>);
PLENIX_READ_WRITE_RECORD(Identity<FrameTag>);
PLENIX_READ_WRITE_RECORD(Identity<HistoryTag>);
PLENIX_READ_WRITE_RECORD(Identity<ArtifactTag>);
PLENIX_READ_WRITE_RECORD(Identity<AssetTag>);
PLENIX_READ_WRITE_RECORD(CameraRecord);
PLENIX_READ_WRITE_RECORD(PlenixRecord);
PLENIX_READ_WRITE_RECORD(SavedBookmark);
PLENIX_READ_WRITE_RECORD(RemoteResource);
PLENIX_READ_WRITE_RECORD(MediaKind);
PLENIX_READ_WRITE_RECORD(MediaSource);
PLENIX_READ_WRITE_RECORD(FrameContent);
PLENIX_READ_WRITE_RECORD(ViewerRestoration);
PLENIX_READ_WRITE_RECORD(SavedPageCaption);
PLENIX_READ_WRITE_RECORD(Placement);
PLENIX_READ_WRITE_RECORD(FrameRecord);
PLENIX_READ_WRITE_RECORD(HistoryEntry);

template Expected<SavedFrameMetadata, DecodingError> decodeRecord<SavedFrameMetadata>(std::string_view);
template Expected<SavedFrameMetadata, DecodingError> decodeRecordJSON<SavedFrameMetadata>(const nlohmann::json&);

} // namespace plenix::library
