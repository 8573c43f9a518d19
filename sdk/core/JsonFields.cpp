/*
 * Looks up keys in parsed JSON and converts their values, throwing JsonInvalid on a mismatch. The
 * typed field readers go through requiredKey first and then check the type, and int64Field leaves
 * the range check to jsonInteger. References and pointers returned here point into the caller's
 * document, so it must outlive them unchanged.
 */
#include "sdk/core/JsonFields.h"

#include <cmath>
#include <limits>

namespace plenix::sdk {

using nlohmann::json;

// find() gives end() for a value that isn't an object, so that case throws too.
const json& requiredKey(const json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        throw JsonInvalid {};
    return *found;
}

const json* optionalKey(const json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

// The library stores integers as signed or unsigned, and is_number_integer() is true for both, so
// each kind gets its own branch.
std::int64_t jsonInteger(const json& value, std::int64_t minimum, std::int64_t maximum)
{
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        const auto number = value.get<std::int64_t>();
        if (number >= minimum && number <= maximum)
            return number;
    } else if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        // Signs are tested before the casts, since a negative bound would turn into a huge
        // unsigned one. With the range -5 to 10, 7 passes because minimum <= 0 skips the second
        // cast.
        if (maximum >= 0 && number <= static_cast<std::uint64_t>(maximum)
            && (minimum <= 0 || number >= static_cast<std::uint64_t>(minimum)))
            return static_cast<std::int64_t>(number);
    } else if (value.is_number_float()) {
        const double number = value.get<double>();
        // The upper bound is exclusive: the largest 64-bit integer rounds up
        // to 2^63 as a double, which would not convert back.
        if (std::isfinite(number) && std::trunc(number) == number && number >= static_cast<double>(minimum)
            && number < static_cast<double>(maximum) + 1.0)
            return static_cast<std::int64_t>(number);
    }
    // Reached by non-numbers and by numbers that failed their branch's range or integral test.
    throw JsonInvalid {};
}

std::int64_t int64Field(const json& object, const char* key)
{
    return jsonInteger(requiredKey(object, key), std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::int64_t>::max());
}

const std::string& stringField(const json& object, const char* key)
{
    const json& value = requiredKey(object, key);
    if (!value.is_string())
        throw JsonInvalid {};
    return value.get_ref<const std::string&>();
}

bool boolField(const json& object, const char* key)
{
    const json& value = requiredKey(object, key);
    if (!value.is_boolean())
        throw JsonInvalid {};
    return value.get<bool>();
}

const json& arrayField(const json& object, const char* key)
{
    const json& value = requiredKey(object, key);
    if (!value.is_array())
        throw JsonInvalid {};
    return value;
}

} // namespace plenix::sdk
