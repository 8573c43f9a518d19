/*
 * Provides the checked conversions between JSON values and basic types that the record codecs are
 * built from, and the errors they return. Reading starts at ObjectReader::open or openUnionCase,
 * looks up members by key and passes them to the codec of their type; writing gathers members in
 * an ObjectWriter and ends with finish(). Failures are returned as values that carry the path of
 * the place at fault.
 */
#include "app/library/records/JSONCoding.h"

#include <cmath>
#include <limits>
#include <vector>

namespace plenix::library {

std::string DecodingError::description() const
{
    // At the root the path is empty and the message stands alone; deeper down it reads like
    // "placement.x: Expected a value but found null instead."
    return path.empty() ? message : path + ": " + message;
}

std::string EncodingError::description() const
{
    return path.empty() ? message : path + ": " + message;
}

namespace coding {

namespace {

// Both powers of two are exact as doubles, whereas the largest 64-bit integers are not, so the
// range checks below compare with < against these.
constexpr double twoToThe63 = 9223372036854775808.0;
constexpr double twoToThe64 = 18446744073709551616.0;

// The decoder's names of JSON types, as its messages show them.
std::string_view foundDescription(const json& value)
{
    switch (value.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::object:
        return "a dictionary";
    case json::value_t::array:
        return "an array";
    case json::value_t::string:
        return "a string";
    case json::value_t::boolean:
        return "a boolean";
    case json::value_t::binary:
        return "binary data";
    case json::value_t::discarded:
        return "invalid JSON";
    default:
        return "a number";
    }
}

DecodingError valueNotFound(const Path& path, std::string_view expected)
{
    return DecodingError {DecodingError::Kind::valueNotFound, path.text(),
        "Expected " + std::string(expected) + " value but found null instead."};
}

std::string numberText(const json& value)
{
    return value.dump();
}

} // namespace

std::string Path::text() const
{
    // Walks from the innermost key up the parent pointers, then joins the keys in reverse:
    // content, media, _0 gives "content.media._0". Nodes with an empty key add nothing. Parents
    // are held by raw pointer and must outlive their children.
    std::vector<std::string_view> keys;
    for (const Path* node = this; node != nullptr; node = node->parent) {
        if (!node->key.empty())
            keys.push_back(node->key);
    }
    std::string text;
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        if (!text.empty())
            text.push_back('.');
        text.append(*key);
    }
    return text;
}

DecodingError typeMismatch(const Path& path, std::string_view expected, const json& found)
{
    // null is reported as a value not found, not as a wrong type, so the codecs need no null check
    // of their own.
    if (found.is_null())
        return valueNotFound(path, expected);
    return DecodingError {DecodingError::Kind::typeMismatch, path.text(),
        "Expected to decode " + std::string(expected) + " but found " + std::string(foundDescription(found))
            + " instead."};
}

DecodingError dataCorrupted(const Path& path, std::string message)
{
    return DecodingError {DecodingError::Kind::dataCorrupted, path.text(), std::move(message)};
}

EncodingError invalidValue(const Path& path, std::string message)
{
    return EncodingError {path.text(), std::move(message)};
}

Decoded<std::string> Codec<std::string>::decode(const json& value, const Path& path)
{
    if (!value.is_string())
        return failure(typeMismatch(path, "String", value));
    return value.get_ref<const std::string&>();
}

Encoded Codec<std::string>::encode(const std::string& value, const Path&)
{
    // UTF-8 validity is checked once for the whole payload when it is turned into text.
    return json(value);
}

Decoded<bool> Codec<bool>::decode(const json& value, const Path& path)
{
    // Only true and false pass; the numbers 0 and 1 are refused.
    if (!value.is_boolean())
        return failure(typeMismatch(path, "Bool", value));
    return value.get<bool>();
}

Encoded Codec<bool>::encode(bool value, const Path&)
{
    return json(value);
}

Decoded<double> Codec<double>::decode(const json& value, const Path& path)
{
    // Integers pass as well, so 3 reads as 3.0.
    if (!value.is_number())
        return failure(typeMismatch(path, "Double", value));
    const double number = value.get<double>();
    // The parser refuses numbers beyond a double's range; a value built in memory may
    // still hold one, and it could never be written back.
    if (!std::isfinite(number))
        return failure(dataCorrupted(path, "Parsed JSON number does not fit in Double."));
    return number;
}

Encoded Codec<double>::encode(double value, const Path& path)
{
    if (!std::isfinite(value))
        return failure(invalidValue(path, "Unable to encode a non-finite number directly in JSON."));
    return json(value);
}

Decoded<std::int64_t> Codec<std::int64_t>::decode(const json& value, const Path& path)
{
    if (!value.is_number())
        return failure(typeMismatch(path, "Int64", value));
    const auto unfit = [&] {
        return failure(dataCorrupted(path, "Parsed JSON number <" + numberText(value) + "> does not fit in Int64."));
    };
    // Unsigned has to be tested first, since is_number_integer() is also true for unsigned values.
    // 9223372036854775808, one above the signed maximum, would otherwise skip this range check.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return unfit();
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    // A whole number written with a fraction or exponent ("2.0", "2e0") is still whole.
    const double number = value.get<double>();
    // The negated form also refuses NaN. -2^63 is allowed and 2^63 is not, which keeps the cast
    // defined; 2.5 fails because trunc gives 2.
    if (!(number >= -twoToThe63 && number < twoToThe63) || std::trunc(number) != number)
        return unfit();
    return static_cast<std::int64_t>(number);
}

Encoded Codec<std::int64_t>::encode(std::int64_t value, const Path&)
{
    return json(value);
}

Decoded<std::uint64_t> Codec<std::uint64_t>::decode(const json& value, const Path& path)
{
    if (!value.is_number())
        return failure(typeMismatch(path, "UInt64", value));
    const auto unfit = [&] {
        return failure(dataCorrupted(path, "Parsed JSON number <" + numberText(value) + "> does not fit in UInt64."));
    };
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    // A whole number built in memory from a signed type arrives here even when it is not negative:
    // 5 passes, -1 fails.
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < 0)
            return unfit();
        return static_cast<std::uint64_t>(number);
    }
    const double number = value.get<double>();
    if (!(number >= 0 && number < twoToThe64) || std::trunc(number) != number)
        return unfit();
    return static_cast<std::uint64_t>(number);
}

Encoded Codec<std::uint64_t>::encode(std::uint64_t value, const Path&)
{
    return json(value);
}

Decoded<Date> Codec<Date>::decode(const json& value, const Path& path)
{
    PLENIX_TRY(seconds, Codec<double>::decode(value, path));
    // The number is taken as it stands, with no shift to the Unix epoch, so 0 reads as 2001-01-01
    // 00:00:00 UTC.
    return Date {*seconds};
}

Encoded Codec<Date>::encode(const Date& value, const Path& path)
{
    return Codec<double>::encode(value.secondsSinceReferenceDate, path);
}

Decoded<Uuid> Codec<Uuid>::decode(const json& value, const Path& path)
{
    PLENIX_TRY(text, Codec<std::string>::decode(value, path));
    auto uuid = Uuid::parse(*text);
    if (!uuid)
        return failure(dataCorrupted(path, "Attempted to decode UUID from invalid UUID string."));
    return *uuid;
}

Encoded Codec<Uuid>::encode(const Uuid& value, const Path&)
{
    return json(value.text());
}

Decoded<ObjectReader> ObjectReader::open(const json& value, const Path& path)
{
    if (!value.is_object())
        return failure(typeMismatch(path, "Dictionary", value));
    return ObjectReader(value, path);
}

Decoded<const json*> ObjectReader::requiredMember(std::string_view key) const
{
    // The returned pointer leads into the JSON value being read, so that value must outlive it. A
    // missing key is reported at the object's path and a null at the member's own: for x,
    // "placement" against "placement.x".
    const auto member = object_->find(key);
    if (member == object_->end()) {
        return failure(DecodingError {DecodingError::Kind::keyNotFound, path_.text(),
            "No value associated with key \"" + std::string(key) + "\"."});
    }
    if (member->is_null()) {
        return failure(DecodingError {DecodingError::Kind::valueNotFound, path_.child(key).text(),
            "Expected a value but found null instead."});
    }
    return &*member;
}

const json* ObjectReader::optionalMember(std::string_view key) const
{
    // Missing and null are the same here, so a payload may leave an optional field out or set it
    // to null.
    const auto member = object_->find(key);
    if (member == object_->end() || member->is_null())
        return nullptr;
    return &*member;
}

Encoded ObjectWriter::finish()
{
    // Both results are moved out, so finish() has to be the last use of the writer.
    if (error_)
        return failure(std::move(*error_));
    return std::move(object_);
}

Decoded<UnionCase> openUnionCase(const json& value, const Path& path, const std::string_view* caseNames,
    std::size_t caseCount)
{
    PLENIX_TRY(object, ObjectReader::open(value, path));
    // Only known names are counted: {} gives 0 and {"blank":{},"media":{}} gives 2, and both fail,
    // while an unknown key beside one known case is ignored. The starting value caseCount is no
    // valid index, but it cannot get past the check for exactly one key.
    std::size_t found = caseCount;
    std::size_t caseKeys = 0;
    for (std::size_t index = 0; index < caseCount; ++index) {
        if (value.contains(caseNames[index])) {
            found = index;
            ++caseKeys;
        }
    }
    if (caseKeys != 1) {
        return failure(DecodingError {DecodingError::Kind::typeMismatch, path.text(),
            "Invalid number of keys found, expected one."});
    }
    const std::string_view caseName = caseNames[found];
    // contains() found this key above, so find() cannot return end() here.
    const json& payload = value.find(caseName).value();
    if (!payload.is_object())
        return failure(typeMismatch(path.child(caseName), "Dictionary", payload));
    // The payload reader's path names the case key; `path` outlives it, as the caller owns it.
    PLENIX_TRY(reader, ObjectReader::open(payload, path.child(caseName)));
    return UnionCase {found, *reader};
}

Encoded unionCase(std::string_view caseName, Encoded payload)
{
    // A failed payload passes through unchanged, so callers can hand over writer.finish()
    // unchecked.
    if (!payload)
        return payload;
    json object = json::object();
    object[std::string(caseName)] = std::move(*payload);
    return object;
}

} // namespace coding
} // namespace plenix::library
