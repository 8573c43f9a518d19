#include "app/library/session/RemoteAcquisition.h"

#include <utility>

namespace plenix::library {

RemoteAcquisition::RemoteAcquisition(std::string token, FrameTarget target, Identity<FrameTag> frame,
    std::uint64_t page, std::int64_t bytes, MediaKind kind, RemoteResource source,
    const std::optional<HistoryEntry>& reloading, std::uint64_t interaction)
    : token(std::move(token))
    , target(target)
    , frame(frame)
    , page(page)
    , bytes(bytes)
    , kind(kind)
    , source(std::move(source))
    , entry(reloading ? reloading->id : Identity<HistoryTag>())
    , restoration(reloading ? reloading->restoration : ViewerRestoration::none())
    , replaces(reloading.has_value())
    , interaction(interaction)
{
}

} // namespace plenix::library
