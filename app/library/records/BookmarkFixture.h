#pragma once

#include <string>

namespace plenix::library {

// One bookmark of the dock as it shows it. A header of its own, so that the command bar's
// Qt-free submission check (below the session) can read it.
struct BookmarkFixture {
    std::string id; // text form of a UUID
    std::string title;
    std::string savedURL;

    friend bool operator==(const BookmarkFixture&, const BookmarkFixture&) = default;
};

} // namespace plenix::library
