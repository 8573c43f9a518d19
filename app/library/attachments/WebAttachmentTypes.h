#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plenix::library {

// A type the file chooser can offer, standing for the platform's uniform type: a MIME
// type the system declares, one of the three media families, or a type made up for a
// file extension the system does not know.
struct ContentType {
    enum class Origin { family, declared, dynamic };

    // "image/*", "audio/*" or "video/*"; a declared MIME name; or "*.<extension>".
    std::string identifier;
    Origin origin = Origin::declared;
    // File-name patterns the chooser may filter by ("*.png"); empty for a family.
    std::vector<std::string> patterns;

    friend bool operator==(const ContentType&, const ContentType&) = default;
};

struct WebAttachmentTypes {
    // The types a page's file input accepts, from its list of accepted types in order,
    // each type once. Unknown MIME types are dropped; unknown extensions are kept.
    static std::vector<ContentType> contentTypes(const std::vector<std::string>& accepted);
};

} // namespace plenix::library
