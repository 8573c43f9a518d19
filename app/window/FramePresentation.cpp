#include "app/window/FramePresentation.h"

#include <nlohmann/json.hpp>

#include <variant>

namespace plenix::window {

std::optional<WebLinkIntent> parseContextMenuLink(std::string_view value, std::uint64_t page, std::uint64_t generation,
    bool returnToPage)
{
    const auto parsed = nlohmann::json::parse(value, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    for (const auto& field : parsed)
        if (!field.is_string())
            return std::nullopt;
    if (!parsed.contains("url") || !parsed.contains("referrer"))
        return std::nullopt;
    return WebLinkIntent {parsed.at("url").get<std::string>(), parsed.at("referrer").get<std::string>(),
        parsed.value("media", std::string()), page, generation, returnToPage};
}

FramePresentation::FramePresentation(FrameTarget target, const native::BrowserFrameInfo& info)
    : m_id(target)
{
    state.placement.plenix = PlenixHandle {target.plenix};
    state.placement.frame = FrameHandle {target.frame};
    update(info);
}

bool FramePresentation::setHeaderHovered(bool hovered)
{
    if (m_headerHovered == hovered)
        return false;
    m_headerHovered = hovered;
    return true;
}

void FramePresentation::update(const native::BrowserFrameInfo& info)
{
    if (!info.name.empty())
        name = info.name;
    webpage = info.webpage;
    closing = info.closing;
    width = info.width;
    height = info.height;
}

void FramePresentation::install(const library::FrameRecord& record)
{
    content = record.content;
    if (!record.name.empty())
        name = record.name;
    width = record.placement.width;
    height = record.placement.height;
    webpage = std::holds_alternative<library::FrameContent::Webpage>(record.content.value);
    if (const auto* page = std::get_if<library::FrameContent::Webpage>(&record.content.value))
        draft = page->address;
}

std::optional<library::MediaSource> FramePresentation::imageSource() const
{
    if (!content)
        return std::nullopt;
    const auto* media = std::get_if<library::FrameContent::Media>(&content->value);
    if (!media || media->source.kind != library::MediaKind::image)
        return std::nullopt;
    return media->source;
}

void FramePresentation::receive(const native::BrowserEvent& event)
{
    using Kind = native::BrowserEventKind;
    if (removed)
        return;
    if (event.eventKind() == Kind::created && event.pageID != 0) {
        state.placement.page = PageInstanceID {event.pageID};
        if (!firstPage)
            firstPage = event.pageID;
    }
    if (event.eventKind() == Kind::preview && event.success && event.value == "preview")
        previewReady = true;
    if (event.documentAddress)
        documentAddress = event.documentAddress;
    if (event.pageID == 0) {
        // A report without a page (a page that could not be made or must wait) belongs to
        // the frame as it stands, not to an older document.
        native::BrowserEvent current = event;
        current.generation = state.generation;
        applyBrowserEvent(state, current, false);
        return;
    }
    applyBrowserEvent(state, event, false);
}

namespace {

bool copyable(const std::string& address)
{
    return !address.empty() && address != "about:blank" && !address.starts_with("about:blank#plenix-")
        && !address.starts_with("chrome-error:");
}

} // namespace

std::optional<std::string> FramePresentation::copyAddress() const
{
    if (closing || removed || state.load.is<LoadState::Closing>())
        return std::nullopt;
    if (content) {
        if (const auto* media = std::get_if<library::FrameContent::Media>(&content->value)) {
            if (media->source.remote)
                return media->source.remote->finalURL.empty() ? media->source.remote->originalURL
                                                               : media->source.remote->finalURL;
            return std::nullopt;
        }
    }
    if (documentAddress && copyable(*documentAddress))
        return documentAddress;
    if (documentAddress)
        return std::nullopt;
    if (content) {
        if (const auto* page = std::get_if<library::FrameContent::Webpage>(&content->value); page && copyable(page->address))
            return page->address;
    }
    return std::nullopt;
}

} // namespace plenix::window
