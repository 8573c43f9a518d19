#pragma once

#include "app/library/records/RecordCoding.h"
#include "app/library/records/Uuid.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace plenix::library {

// One bookmark of the library. Its `id` is written as bare UUID text, not as an identity object.
struct SavedBookmark {
    // Longest address, in UTF-8 bytes, that may be bookmarked.
    static constexpr std::size_t maximumAddressBytes = 16384;

    Uuid id;
    std::string address;
    std::string title;

    // Whether an address may be bookmarked: at most 16,384 bytes, no NUL, a valid
    // RFC 3986 reference with scheme http or https (any case) and a non-empty host.
    static bool accepts(std::string_view address);

    friend bool operator==(const SavedBookmark&, const SavedBookmark&) = default;
};

template <>
inline constexpr RecordForm recordForm<SavedBookmark> = RecordForm::readWrite;

} // namespace plenix::library
