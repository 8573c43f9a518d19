#pragma once

// JSON payloads of the library's records. Every persisted record is one compact JSON
// object: keys are the field names, identities are {"rawValue": "<UUID>"}, optional
// fields are omitted when absent, and tagged unions are objects with one key, the case.
// Encoding is deterministic, so re-encoding a decoded payload of ours gives the same bytes.

#include "app/library/records/Expected.h"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>
#include <variant>

namespace plenix::library {

// Why a payload did not read. The kinds follow the usual decoder failures; `path` names
// the value that failed, as dotted keys from the record ("content.media._0.kind").
struct DecodingError {
    enum class Kind {
        dataCorrupted, // not JSON, or a value that is not valid for its field
        keyNotFound,   // a required key is missing
        valueNotFound, // a required key holds null
        typeMismatch,  // a value of the wrong JSON type, or a union without exactly one case
    };

    Kind kind;
    std::string path;
    std::string message;

    std::string description() const;
    friend bool operator==(const DecodingError&, const DecodingError&) = default;
};

// Why a record could not be written: a real number that JSON cannot hold, or text
// that is not UTF-8. Nothing is written for such a record.
struct EncodingError {
    std::string path;
    std::string message;

    std::string description() const;
    friend bool operator==(const EncodingError&, const EncodingError&) = default;
};

// Which records have a JSON form: most read and write, a few only read.
enum class RecordForm { none, readOnly, readWrite };

template <class T>
inline constexpr RecordForm recordForm = RecordForm::none;

template <class T>
concept DecodableRecord = recordForm<T>
!= RecordForm::none;

template <class T>
concept EncodableRecord = recordForm<T>
== RecordForm::readWrite;

// Reads a record from payload bytes (UTF-8 JSON text).
template <DecodableRecord T>
Expected<T, DecodingError> decodeRecord(std::string_view payload);

// Reads a record from an already parsed JSON value.
template <DecodableRecord T>
Expected<T, DecodingError> decodeRecordJSON(const nlohmann::json& value);

// Writes a record as compact payload text.
template <EncodableRecord T>
Expected<std::string, EncodingError> encodeRecord(const T& record);

// The same text written into `text` in place of what it held, keeping its room, so that a
// caller writing record after record into one buffer allocates only while it grows. On
// failure `text` holds nothing usable.
template <EncodableRecord T>
[[nodiscard]] Expected<std::monostate, EncodingError> encodeRecordInto(const T& record, std::string& text);

// Writes a record as a JSON value.
template <EncodableRecord T>
Expected<nlohmann::json, EncodingError> encodeRecordJSON(const T& record);

} // namespace plenix::library
