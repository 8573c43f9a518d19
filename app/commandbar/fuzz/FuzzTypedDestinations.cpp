// Feeds arbitrary bytes to the address normaliser, the classification of typed text and the
// ranking of a small catalog. Whatever the text, a normalised address must be http or https,
// carry no user information and normalise to itself, and a classified address must be what
// the normaliser gives.

#include "app/commandbar/CommandBarRecentFixtures.h"
#include "app/commandbar/WebAddress.h"
#include "platform/UriComponents.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using namespace plenix::commandbar;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto address = WebAddress::normalized(text)) {
        check(address->starts_with("http://") || address->starts_with("https://"));
        const auto components = plenix::platform::UriComponents::parse(*address);
        check(components && components->host && !components->userInfo);
        check(WebAddress::normalized(*address) == address);
    }
    const CommandBarDestination destination(text);
    if (const auto* address = std::get_if<CommandBarDestination::Address>(&destination.value()))
        check(WebAddress::normalized(text) == address->address);

    static const CommandBarCatalog catalog =
        CommandBarRecentFixtures(CommandBarRecentFixtures::Set::overflow).catalog();
    static const CommandBarResultList recents(CommandBarResultList::Layout::recents(), {}, std::nullopt);
    const auto list = catalog.results(text, recents);
    check(list.rows.size() <= 32 && list.positions.size() == list.rows.size());
    return 0;
}
