#pragma once

// JSON forms of the theme records. Keys are written in each record's field order, so the
// coders work on ordered JSON; decoding never produces a partial record.

#include "app/plenixes/themes/Theme.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace plenix::themes {

using ThemeJSON = nlohmann::ordered_json;

// A JSON value that does not have the record's shape. No user sees the message.
struct ThemeFormatError {
    enum class Kind { keyNotFound, typeMismatch, dataCorrupted };

    Kind kind;
    std::string path;
    std::string message;

    friend bool operator==(const ThemeFormatError&, const ThemeFormatError&) = default;
};

// A decoder tells a malformed value (format error) from a well-formed but invalid seed
// (`ThemeFailure::invalidSeed`).
using ThemeDecodeError = std::variant<ThemeFormatError, ThemeFailure>;

template <class T>
using ThemeDecoded = std::expected<T, ThemeDecodeError>;

// The keys from the record down to a value, kept on the stack and turned into text only
// when something fails.
struct ThemeJSONPath {
    const ThemeJSONPath* parent = nullptr;
    std::string_view key;
    std::optional<std::size_t> index;

    ThemeJSONPath child(std::string_view childKey) const { return ThemeJSONPath {this, childKey, std::nullopt}; }
    ThemeJSONPath element(std::size_t at) const { return ThemeJSONPath {this, {}, at}; }
    std::string text() const;
};

ThemeDecodeError typeMismatch(const ThemeJSONPath& path, std::string_view expected);
ThemeDecodeError dataCorrupted(const ThemeJSONPath& path, std::string message);

// One coder per value type: `encode(value)` and `decode(json, path)`.
template <class T>
struct ThemeCodec;

template <class T>
ThemeJSON encodeJSON(const T& value)
{
    return ThemeCodec<T>::encode(value);
}

template <class T>
ThemeDecoded<T> decodeJSON(const ThemeJSON& value)
{
    return ThemeCodec<T>::decode(value, ThemeJSONPath {});
}

template <>
struct ThemeCodec<double> {
    static ThemeJSON encode(double value) { return value; }
    static ThemeDecoded<double> decode(const ThemeJSON& value, const ThemeJSONPath& path);
};

template <>
struct ThemeCodec<std::int64_t> {
    static ThemeJSON encode(std::int64_t value) { return value; }
    static ThemeDecoded<std::int64_t> decode(const ThemeJSON& value, const ThemeJSONPath& path);
};

template <>
struct ThemeCodec<std::string> {
    static ThemeJSON encode(const std::string& value) { return value; }
    static ThemeDecoded<std::string> decode(const ThemeJSON& value, const ThemeJSONPath& path);
};

// An enumeration is its raw value; any other string is corrupt data.
template <class E>
requires ThemeEnum<E>
struct ThemeCodec<E> {
    static ThemeJSON encode(E value) { return std::string(rawValue(value)); }
    static ThemeDecoded<E> decode(const ThemeJSON& value, const ThemeJSONPath& path)
    {
        if (!value.is_string())
            return std::unexpected(typeMismatch(path, "a string"));
        const auto decoded = fromRawValue<E>(value.get_ref<const std::string&>());
        if (!decoded)
            return std::unexpected(dataCorrupted(path, "not one of the listed values"));
        return *decoded;
    }
};

template <class T>
struct ThemeCodec<std::vector<T>> {
    static ThemeJSON encode(const std::vector<T>& values)
    {
        ThemeJSON list = ThemeJSON::array();
        for (const T& value : values)
            list.push_back(ThemeCodec<T>::encode(value));
        return list;
    }

    static ThemeDecoded<std::vector<T>> decode(const ThemeJSON& value, const ThemeJSONPath& path)
    {
        if (!value.is_array())
            return std::unexpected(typeMismatch(path, "a list"));
        std::vector<T> values;
        values.reserve(value.size());
        for (std::size_t index = 0; index < value.size(); ++index) {
            auto element = ThemeCodec<T>::decode(value[index], path.element(index));
            if (!element)
                return std::unexpected(std::move(element).error());
            values.push_back(std::move(*element));
        }
        return values;
    }
};

// The members of one JSON object being read.
class ThemeObjectReader {
public:
    // Fails unless `value` is an object; `path` must outlive the reader.
    static ThemeDecoded<ThemeObjectReader> open(const ThemeJSON& value, const ThemeJSONPath& path);

    const ThemeJSONPath& path() const { return path_; }

    // A missing key or a null value fails.
    template <class T>
    ThemeDecoded<T> required(std::string_view key) const
    {
        const ThemeJSON* member = find(key);
        if (member == nullptr || member->is_null())
            return std::unexpected(keyNotFound(key));
        return ThemeCodec<T>::decode(*member, path_.child(key));
    }

    // A missing key and a null value both read as absent.
    template <class T>
    ThemeDecoded<std::optional<T>> optional(std::string_view key) const
    {
        const ThemeJSON* member = find(key);
        if (member == nullptr || member->is_null())
            return std::optional<T> {};
        auto decoded = ThemeCodec<T>::decode(*member, path_.child(key));
        if (!decoded)
            return std::unexpected(std::move(decoded).error());
        return std::optional<T> {std::move(*decoded)};
    }

private:
    ThemeObjectReader(const ThemeJSON& object, const ThemeJSONPath& path)
        : object_(&object)
        , path_(path)
    {
    }

    const ThemeJSON* find(std::string_view key) const;
    ThemeDecodeError keyNotFound(std::string_view key) const;

    const ThemeJSON* object_;
    ThemeJSONPath path_;
};

template <>
struct ThemeCodec<ThemeSeed> {
    static ThemeJSON encode(const ThemeSeed& seed);
    // Validates the seed, so a stored seed comes back normalised.
    static ThemeDecoded<ThemeSeed> decode(const ThemeJSON& value, const ThemeJSONPath& path);
};

template <>
struct ThemeCodec<SRGB> {
    static ThemeJSON encode(const SRGB& color);
    static ThemeDecoded<SRGB> decode(const ThemeJSON& value, const ThemeJSONPath& path);
};

template <>
struct ThemeCodec<ThemeColor> {
    static ThemeJSON encode(const ThemeColor& color);
    // Validates `oklch` only; the two forms are not checked against each other.
    static ThemeDecoded<ThemeColor> decode(const ThemeJSON& value, const ThemeJSONPath& path);
};

template <>
struct ThemeCodec<ThemeInput> {
    static ThemeJSON encode(const ThemeInput& input);
    static ThemeDecoded<ThemeInput> decode(const ThemeJSON& value, const ThemeJSONPath& path);
};

template <>
struct ThemeCodec<ContrastCheck> {
    static ThemeJSON encode(const ContrastCheck& check);
    static ThemeDecoded<ContrastCheck> decode(const ThemeJSON& value, const ThemeJSONPath& path);
};

template <>
struct ThemeCodec<ThemeDiagnostic> {
    static ThemeJSON encode(const ThemeDiagnostic& diagnostic);
    static ThemeDecoded<ThemeDiagnostic> decode(const ThemeJSON& value, const ThemeJSONPath& path);
};

} // namespace plenix::themes
