#pragma once

// What a page captures: the document holding a capture grant, the site it
// captures for, and why a capture device failed to start.

#include "sdk/core/ChromiumContext.h"
#include "sdk/loader/qvk_abi.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace plenix::sdk {

class ChromiumPage;

// One captured document of a page; it does not keep the page alive.
struct ChromiumCaptureDocument {
    std::weak_ptr<ChromiumPage> page;
    std::uint64_t id = 0;
    QVKCaptureDocumentCurrent current = nullptr;
    // Still the page's current document, as the framework judges it.
    bool isCurrent() const;
};

struct ChromiumCaptureSite {
    std::string origin;
    ChromiumMediaPermissionKinds visit;
    ChromiumCaptureDocument document;
};

enum class ChromiumCaptureFailure { noMatch, startFailed, siteBlocked };
// A case only for the framework's 1, 2 and 3.
std::optional<ChromiumCaptureFailure> makeCaptureFailure(QVKCaptureFailure value);

} // namespace plenix::sdk
