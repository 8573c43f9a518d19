#pragma once

// Writes payload text straight into a string, without building a JSON value first: the
// bytes are exactly those the value's compact dump gives (keys in sorted order, the same
// escapes and number forms). Private to the records library.

#include "app/library/records/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plenix::library::coding {

class TextWriter {
public:
    // Longer than any key a record has; a longer one is written in parts.
    static constexpr std::size_t maximumKeyBytes = 60;

    explicit TextWriter(std::string& out)
        : out_(out)
    {
    }

    // Keys must come in byte order, as a JSON object of the value keeps them.
    void beginObject()
    {
        out_.push_back('{');
        first_ = true;
    }
    void endObject()
    {
        out_.push_back('}');
        first_ = false;
    }
    // Keys are the records' own plain names: they need no escapes. Written in one piece, as
    // the other short forms are: a character at a time cost more than the rest of the record.
    void key(std::string_view name)
    {
        const bool separated = !first_;
        first_ = false;
        if (name.size() > maximumKeyBytes) {
            out_.append(separated ? ",\"" : "\"");
            out_.append(name);
            out_.append("\":", 2);
            return;
        }
        char text[maximumKeyBytes + 4];
        std::size_t length = 0;
        if (separated)
            text[length++] = ',';
        text[length++] = '"';
        length += name.copy(text + length, name.size());
        text[length++] = '"';
        text[length++] = ':';
        out_.append(text, length);
    }
    void emptyObject(std::string_view caseName)
    {
        beginObject();
        key(caseName);
        out_.append("{}", 2);
        endObject();
    }

    // Text that is not UTF-8 marks the writing failed; the text written is then unusable.
    void string(std::string_view text);
    void uuid(const Uuid& value);
    // A non-finite number marks the writing failed.
    void number(double value);
    void integer(std::int64_t value);
    void integer(std::uint64_t value);
    void boolean(bool value) { value ? out_.append("true", 4) : out_.append("false", 5); }

    void fail() { failed_ = true; }
    bool failed() const { return failed_; }

private:
    std::string& out_;
    bool first_ = true;
    bool failed_ = false;
};

} // namespace plenix::library::coding
