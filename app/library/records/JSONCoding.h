#pragma once

// Building blocks of the record payload coders; private to the records library.

#include "app/library/records/Date.h"
#include "app/library/records/Identity.h"
#include "app/library/records/JSONText.h"
#include "app/library/records/RecordCoding.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plenix::library::coding {

using json = nlohmann::json;

template <class T>
using Decoded = Expected<T, DecodingError>;
using Encoded = Expected<json, EncodingError>;

// The keys from the record down to a value, kept as a chain on the stack and turned
// into text only when something fails.
struct Path {
    const Path* parent = nullptr;
    std::string_view key;

    Path child(std::string_view childKey) const { return Path {this, childKey}; }
    std::string text() const;
};

DecodingError typeMismatch(const Path& path, std::string_view expected, const json& found);
DecodingError dataCorrupted(const Path& path, std::string message);
EncodingError invalidValue(const Path& path, std::string message);

// One coder per value type; specialised for primitives here and for records in their sources.
template <class T>
struct Codec;

template <>
struct Codec<std::string> {
    static Decoded<std::string> decode(const json& value, const Path& path);
    static Encoded encode(const std::string& value, const Path& path);
    static void write(TextWriter& writer, const std::string& value) { writer.string(value); }
};

template <>
struct Codec<bool> {
    static Decoded<bool> decode(const json& value, const Path& path);
    static Encoded encode(bool value, const Path& path);
    static void write(TextWriter& writer, bool value) { writer.boolean(value); }
};

template <>
struct Codec<double> {
    static Decoded<double> decode(const json& value, const Path& path);
    static Encoded encode(double value, const Path& path);
    static void write(TextWriter& writer, double value) { writer.number(value); }
};

template <>
struct Codec<std::int64_t> {
    static Decoded<std::int64_t> decode(const json& value, const Path& path);
    static Encoded encode(std::int64_t value, const Path& path);
    static void write(TextWriter& writer, std::int64_t value) { writer.integer(value); }
};

template <>
struct Codec<std::uint64_t> {
    static Decoded<std::uint64_t> decode(const json& value, const Path& path);
    static Encoded encode(std::uint64_t value, const Path& path);
    static void write(TextWriter& writer, std::uint64_t value) { writer.integer(value); }
};

template <>
struct Codec<Date> {
    static Decoded<Date> decode(const json& value, const Path& path);
    static Encoded encode(const Date& value, const Path& path);
    static void write(TextWriter& writer, const Date& value) { writer.number(value.secondsSinceReferenceDate); }
};

// A plain UUID is its bare text.
template <>
struct Codec<Uuid> {
    static Decoded<Uuid> decode(const json& value, const Path& path);
    static Encoded encode(const Uuid& value, const Path& path);
    static void write(TextWriter& writer, const Uuid& value) { writer.uuid(value); }
};

// The members of one JSON object being read.
class ObjectReader {
public:
    // Fails unless `value` is an object; `path` must outlive the reader.
    static Decoded<ObjectReader> open(const json& value, const Path& path);

    const Path& path() const { return path_; }
    const json& object() const { return *object_; }

    // A missing key or a null value fails.
    template <class T>
    Decoded<T> required(std::string_view key) const
    {
        const auto member = requiredMember(key);
        if (!member)
            return failure(member.error());
        return Codec<T>::decode(**member, path_.child(key));
    }

    // A missing key and a null value both read as absent.
    template <class T>
    Decoded<std::optional<T>> optional(std::string_view key) const
    {
        const json* member = optionalMember(key);
        if (member == nullptr)
            return std::optional<T> {};
        auto decoded = Codec<T>::decode(*member, path_.child(key));
        if (!decoded)
            return failure(std::move(decoded).error());
        return std::optional<T> {std::move(*decoded)};
    }

private:
    ObjectReader(const json& object, const Path& path)
        : object_(&object)
        , path_(path)
    {
    }

    Decoded<const json*> requiredMember(std::string_view key) const;
    const json* optionalMember(std::string_view key) const;

    const json* object_;
    Path path_;
};

// A JSON object being written; the first failure is kept and reported by `finish`.
class ObjectWriter {
public:
    explicit ObjectWriter(const Path& path)
        : path_(path)
        , object_(json::object())
    {
    }

    template <class T>
    void required(std::string_view key, const T& value)
    {
        if (error_)
            return;
        auto encoded = Codec<T>::encode(value, path_.child(key));
        if (!encoded) {
            error_ = std::move(encoded).error();
            return;
        }
        object_[std::string(key)] = std::move(*encoded);
    }

    // Absent values are omitted: null is never written.
    template <class T>
    void optional(std::string_view key, const std::optional<T>& value)
    {
        if (value)
            required(key, *value);
    }

    const Path& path() const { return path_; }
    Encoded finish();

private:
    Path path_;
    json object_;
    std::optional<EncodingError> error_;
};

// A JSON object being written as text; closed when it goes out of scope. Members must come in
// the order of their keys' bytes.
class TextObject {
public:
    explicit TextObject(TextWriter& writer)
        : writer_(writer)
    {
        writer_.beginObject();
    }
    ~TextObject() { writer_.endObject(); }
    TextObject(const TextObject&) = delete;
    TextObject& operator=(const TextObject&) = delete;

    template <class T>
    void required(std::string_view key, const T& value)
    {
        writer_.key(key);
        Codec<T>::write(writer_, value);
    }

    template <class T>
    void optional(std::string_view key, const std::optional<T>& value)
    {
        if (value)
            required(key, *value);
    }

    // The member's value is written by the caller.
    TextWriter& member(std::string_view key)
    {
        writer_.key(key);
        return writer_;
    }

private:
    TextWriter& writer_;
};

// Reads a tagged union: keys that name no case are ignored, and exactly one case key
// must remain. Gives the case's index and a reader over its payload object.
struct UnionCase {
    std::size_t index;
    ObjectReader payload;
};

Decoded<UnionCase> openUnionCase(const json& value, const Path& path, const std::string_view* caseNames,
    std::size_t caseCount);

template <std::size_t N>
Decoded<UnionCase> openUnionCase(const json& value, const Path& path, const std::array<std::string_view, N>& caseNames)
{
    return openUnionCase(value, path, caseNames.data(), N);
}

// Wraps an encoded payload object as the one-key object of its case.
Encoded unionCase(std::string_view caseName, Encoded payload);

template <class Tag>
struct Codec<Identity<Tag>> {
    static Decoded<Identity<Tag>> decode(const json& value, const Path& path)
    {
        auto object = ObjectReader::open(value, path);
        if (!object)
            return failure(std::move(object).error());
        auto uuid = object->template required<Uuid>("rawValue");
        if (!uuid)
            return failure(std::move(uuid).error());
        return Identity<Tag>(*uuid);
    }

    static Encoded encode(const Identity<Tag>& value, const Path& path)
    {
        ObjectWriter writer(path);
        writer.required("rawValue", value.rawValue);
        return writer.finish();
    }

    static void write(TextWriter& writer, const Identity<Tag>& value)
    {
        TextObject object(writer);
        object.required("rawValue", value.rawValue);
    }
};

// Propagates a failure from an expression yielding Decoded<T> or Encoded.
#define PLENIX_TRY(name, expression)                                                                                   \
    auto name = (expression);                                                                                          \
    if (!name)                                                                                                         \
    return ::plenix::failure(std::move(name).error())

} // namespace plenix::library::coding
