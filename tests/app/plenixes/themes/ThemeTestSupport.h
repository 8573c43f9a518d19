/*
 * Supplies the small builders and error checks that theme tests share. A colour is built from a
 * seed that goes through the same checked creation as a bare one, and the two predicates look
 * inside the decode error variant, so a test can name the failure it expects without unpacking it.
 */
#pragma once

#include "app/plenixes/themes/Theme.h"
#include "app/plenixes/themes/ThemeCoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plenix::themes::testing {

// A seed the test knows to be valid.
inline ThemeSeed seed(double lightness, double chroma, double hue)
{
    const auto made = ThemeSeed::create(lightness, chroma, hue);
    // A refused seed fails the running test and logs its three numbers, but the test goes on with
    // a default seed.
    EXPECT_TRUE(made.has_value()) << lightness << " " << chroma << " " << hue;
    return made.value_or(ThemeSeed());
}

inline ThemeColor color(double lightness, double chroma, double hue)
{
    return ThemeColor::make(seed(lightness, chroma, hue));
}

inline std::vector<std::uint8_t> bytes(std::string_view text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

inline ThemeJSON parse(std::string_view text)
{
    return ThemeJSON::parse(text);
}

inline bool isInvalidSeed(const ThemeDecodeError& error)
{
    const auto* failure = std::get_if<ThemeFailure>(&error);
    // The null check comes first because get_if gives null when the error holds another
    // alternative.
    return failure != nullptr && *failure == ThemeFailure::invalidSeed();
}

inline bool isFormatError(const ThemeDecodeError& error, ThemeFormatError::Kind kind)
{
    const auto* format = std::get_if<ThemeFormatError>(&error);
    return format != nullptr && format->kind == kind;
}

} // namespace plenix::themes::testing
