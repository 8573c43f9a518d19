#pragma once

#include "platform/Uuid.h"

#include <string_view>

namespace plenix::library {

// Records name their identities with the platform's UUID.
using Uuid = platform::Uuid;

// A UUID's canonical text held in place, for writers that must not allocate for it: the same
// upper-case text as `Uuid::text`.
class UuidText {
public:
    explicit UuidText(const Uuid& uuid)
    {
        static constexpr char digits[] = "0123456789ABCDEF";
        std::size_t length = 0;
        const auto& bytes = uuid.bytes();
        for (std::size_t index = 0; index < bytes.size(); ++index) {
            if (index == 4 || index == 6 || index == 8 || index == 10)
                text_[length++] = '-';
            text_[length++] = digits[bytes[index] >> 4];
            text_[length++] = digits[bytes[index] & 0x0F];
        }
    }

    std::string_view view() const { return {text_, sizeof text_}; }

private:
    char text_[36];
};

} // namespace plenix::library
