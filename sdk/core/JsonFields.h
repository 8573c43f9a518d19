#pragma once

// Strict reading of the framework's JSON documents: a required key that is
// missing or null, a value of another type, or a number out of range throws
// JsonInvalid, which the reader turns into its own error.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace plenix::sdk {

struct JsonInvalid { };

// A required key: present and not null.
const nlohmann::json& requiredKey(const nlohmann::json& object, const char* key);
// An optional key: absent or null gives null.
const nlohmann::json* optionalKey(const nlohmann::json& object, const char* key);
// JSON numbers with an integral value in range; 2.0 counts, 2.5 and true do not.
std::int64_t jsonInteger(const nlohmann::json& value, std::int64_t minimum, std::int64_t maximum);
std::int64_t int64Field(const nlohmann::json& object, const char* key);
const std::string& stringField(const nlohmann::json& object, const char* key);
bool boolField(const nlohmann::json& object, const char* key);
const nlohmann::json& arrayField(const nlohmann::json& object, const char* key);

} // namespace plenix::sdk
