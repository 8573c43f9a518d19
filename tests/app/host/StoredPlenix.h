#pragma once

// A library written by SQL: one open plenix with two frames and the connector between them;
// or one open plenix, seen at scale 1, with a row of frames each showing one address.

#include "tests/app/library/session/SceneFixtures.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plenix::host::testing {

inline void writeOnePlenix(const std::filesystem::path& root)
{
    library::testing::writeConnectedPair(root, false);
}

// Frames of 300 × 220 points, 40 apart, left to right in the order of `addresses` (at most 3),
// named by `names` where given.
inline void writeFramesShowing(const std::filesystem::path& root, const std::vector<std::string>& addresses,
    const std::vector<std::string>& names = {})
{
    namespace fixture = library::testing;
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    fixture::FixtureFile file(root);
    file.plenix(fixture::plenixB,
        replaced(fixture::plenixPayload(fixture::plenixB, "Colours", true), R"("scale":2.0)", R"("scale":1.0)"));
    const char* frames[] = {fixture::frame1, fixture::frame2, fixture::frame3};
    for (std::size_t index = 0; index < addresses.size() && index < 3; ++index) {
        std::string payload = fixture::framePayload(frames[index], fixture::plenixB, index + 1, false);
        payload = replaced(payload, "http://127.0.0.1/a", addresses[index]);
        if (index < names.size())
            payload = replaced(payload, R"("name":"A page")", R"("name":")" + names[index] + R"(")");
        payload = replaced(payload, R"("height":300.0)", R"("height":220.0)");
        payload = replaced(payload, R"("width":400.0)", R"("width":300.0)");
        payload =
            replaced(payload, R"("x":10.0,"y":20.0)", R"("x":)" + std::to_string(20 + 340 * index) + R"(.0,"y":40.0)");
        file.frame(frames[index], fixture::plenixB, payload);
    }
}

// Three open plenixes of one frame each; the third's frame lies right of and below the others'.
// Each stores the emoji given for it, if any.
inline void writeThreePlenixesOfOneFrame(const std::filesystem::path& root,
    const std::array<std::optional<std::string>, 3>& emoji = {})
{
    using namespace library::testing;
    FixtureFile file(root);
    const std::pair<const char*, const char*> plenixes[] = {{plenixA, frame1}, {plenixB, frame2}, {plenixC, frame3}};
    std::size_t index = 0;
    for (const auto& [plenix, frame] : plenixes) {
        std::string stored = plenixPayload(plenix, plenix == plenixC ? "Third" : "Other", true);
        if (const auto& symbol = emoji[index++])
            stored.insert(1, R"("emoji":")" + *symbol + R"(",)");
        file.plenix(plenix, stored);
        std::string payload = framePayload(frame, plenix, 5, false);
        if (plenix == plenixC) {
            const std::string from = R"("x":10.0,"y":20.0)";
            payload.replace(payload.find(from), from.size(), R"("x":260.0,"y":140.0)");
        }
        file.frame(frame, plenix, payload);
    }
}

} // namespace plenix::host::testing
