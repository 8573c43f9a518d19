// Capture sites, capture documents and the profile's capture data, asked of
// the framework, whose replies come before its calls return.

#include "sdk/core/ChromiumCapture.h"
#include "sdk/core/ChromiumContext.h"
#include "sdk/core/ChromiumPage.h"
#include "sdk/core/ChromiumRuntime.h"
#include "sdk/core/MainThreadCheck.h"

namespace plenix::sdk {

namespace {

// A closed, closing or crashed page captures nothing.
bool capturable(const ChromiumPage& page)
{
    return page.isLive() && !page.isCrashed();
}

} // namespace

std::optional<ChromiumCaptureFailure> makeCaptureFailure(QVKCaptureFailure value)
{
    // Any other value, 0 included, gives no failure.
    switch (value) {
    case 1:
        return ChromiumCaptureFailure::noMatch;
    case 2:
        return ChromiumCaptureFailure::startFailed;
    case 3:
        return ChromiumCaptureFailure::siteBlocked;
    default:
        return std::nullopt;
    }
}

// The page is locked and checked first, so its handle reaches the framework only while the page is
// live. A default document has no page and is never current.
bool ChromiumCaptureDocument::isCurrent() const
{
    const auto held = page.lock();
    if (!held || !capturable(*held) || current == nullptr)
        return false;
    return current(held->handle(), id) == 1;
}

namespace {

// Lives on captureSite's stack and is filled by the reply. The weak page travels along so that the
// finished document can refer to its page without owning it.
struct CaptureSiteBox {
    std::weak_ptr<ChromiumPage> page;
    std::optional<ChromiumCaptureSite> result;
};

void captureSiteReply(void* context, const char* origin, std::uint32_t visit, std::uint64_t document,
    QVKCaptureDocumentCurrent current)
{
    QVK_REQUIRE_MAIN_THREAD();
    // Returning early leaves the result empty, which captureSite passes on as no site.
    if (context == nullptr || origin == nullptr)
        return;
    auto& box = *static_cast<CaptureSiteBox*>(context);
    box.result = ChromiumCaptureSite {origin, {visit}, {box.page, document, current}};
}

void captureProfilePathReply(void* context, const char* path)
{
    QVK_REQUIRE_MAIN_THREAD();
    if (context == nullptr || path == nullptr)
        return;
    std::string url = "file://";
    // Kept to the URL characters, so the result always parses.
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const char c : std::string_view(path)) {
        // char may be signed, and a negative value would index hex out of bounds below. The UTF-8
        // bytes of "é" come out as %C3%A9.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/'
            || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            url.push_back(c);
        } else {
            url.push_back('%');
            url.push_back(hex[byte >> 4]);
            url.push_back(hex[byte & 15]);
        }
    }
    // The closing slash marks a directory; a path that already has one does not get a second.
    if (!url.ends_with('/'))
        url.push_back('/');
    *static_cast<std::optional<std::string>*>(context) = std::move(url);
}

} // namespace

std::optional<ChromiumCaptureSite> ChromiumPage::captureSite()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!capturable(*this))
        return std::nullopt;
    // A pointer to a local works only because the reply comes before the call returns. Without the
    // framework function the result stays empty.
    CaptureSiteBox box {weak_from_this(), std::nullopt};
    if (const auto call = runtime().api().capture_site)
        call(handle(), &box, &captureSiteReply);
    return box.result;
}

// A private window's context has no profile directory to give, and neither has one that is closing
// or closed.
std::optional<std::string> ChromiumContext::captureProfileDirectory() const
{
    if (isClosing() || isClosed() || privateWindowKey())
        return std::nullopt;
    PLENIX_ASSERT_MAIN_THREAD();
    std::optional<std::string> directory;
    if (const auto call = runtime().api().capture_profile_path)
        call(handle(), &directory, &captureProfilePathReply);
    return directory;
}

// Both sets go over as raw bits. Unlike the directory query, this also reaches private contexts.
void ChromiumContext::captureRulesChanged(const std::string& origin, ChromiumMediaPermissionKinds changed,
    ChromiumMediaPermissionKinds revoked)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto call = runtime().api().capture_rules_changed;
    if (isClosing() || isClosed() || call == nullptr)
        return;
    call(handle(), origin.c_str(), changed.rawValue, revoked.rawValue);
}

} // namespace plenix::sdk
