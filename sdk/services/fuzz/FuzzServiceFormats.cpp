// Feeds arbitrary bytes to the content-blocking rule check and to the
// readers of the framework's extension, cookie and cookie-site documents:
// each must answer with a value or a typed error, never crash.

#include "sdk/services/ChromiumBlockingRules.h"
#include "sdk/services/ChromiumExtensions.h"
#include "sdk/services/ChromiumWebsiteData.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace plenix::sdk;
    if (auto files = ChromiumBlockingRules::files(text, {"https://example.com", std::string(text)}))
        (void)files->size();
    if (auto extensions = decodeExtensions(text))
        for (const auto& extension : *extensions)
            (void)encodeExtension(extension);
    if (auto snapshot = decodeCookieSnapshot(text))
        (void)encodeCookies(snapshot->cookies);
    (void)decodeCookieReplacement(text);
    (void)decodeCookieSites(text);
    return 0;
}
