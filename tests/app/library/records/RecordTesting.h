#pragma once

#include "app/library/records/RecordCoding.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace plenix::library::testing {

inline constexpr std::string_view frameUuid = "6BA7B810-9DAD-11D1-80B4-00C04FD430C8";
inline constexpr std::string_view plenixUuid = "0F8FAD5B-D9CB-469F-A165-70867728950E";
inline constexpr std::string_view artifactUuid = "7C9E6679-7425-40DE-944B-E07FC1F90AE7";
inline constexpr std::string_view assetUuid = "16FD2706-8BAF-433B-82EB-8C7FADA847DA";
inline constexpr std::string_view historyUuid = "886313E1-3B8A-5372-9B90-0C9AEE199E5D";

// Identity object text for a UUID: {"rawValue":"<uuid>"}.
inline std::string identity(std::string_view uuid)
{
    return R"({"rawValue":")" + std::string(uuid) + R"("})";
}

// Decodes, checks that writing gives `canonical`, that the written bytes read back as an
// equal record and write again byte for byte.
template <class T>
void expectRoundTrip(std::string_view payload, std::string_view canonical)
{
    SCOPED_TRACE(std::string(payload));
    const auto decoded = decodeRecord<T>(payload);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().description();
    const auto encoded = encodeRecord(*decoded);
    ASSERT_TRUE(encoded.has_value()) << encoded.error().description();
    EXPECT_EQ(*encoded, canonical);
    const auto again = decodeRecord<T>(*encoded);
    ASSERT_TRUE(again.has_value()) << again.error().description();
    EXPECT_TRUE(*again == *decoded);
    const auto reencoded = encodeRecord(*again);
    ASSERT_TRUE(reencoded.has_value());
    EXPECT_EQ(*reencoded, *encoded);
}

} // namespace plenix::library::testing
