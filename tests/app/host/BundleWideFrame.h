#pragma once

// The library of the bundle tests that click a frame's header toolbar: one open plenix seen at
// scale 1 with one frame of 480 × 300 points, wide enough for the toolbar, written by SQL.

#include "BundleSession.h"
#include "tests/app/library/session/SceneFixtures.h"

namespace plenix::testing {

inline void writeWideFrame(const fs::path& root, const std::string& address, const std::string& title = "Actions")
{
    namespace fixture = library::testing;
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    fixture::FixtureFile file(root);
    file.plenix(fixture::plenixB,
        replaced(fixture::plenixPayload(fixture::plenixB, title, true), R"("scale":2.0)", R"("scale":1.0)"));
    std::string payload = fixture::framePayload(fixture::frame1, fixture::plenixB, 1, false);
    payload = replaced(payload, "http://127.0.0.1/a", address);
    payload = replaced(payload, R"("width":400.0)", R"("width":480.0)");
    payload = replaced(payload, R"("x":10.0,"y":20.0)", R"("x":20.0,"y":80.0)");
    file.frame(fixture::frame1, fixture::plenixB, payload);
}

} // namespace plenix::testing
