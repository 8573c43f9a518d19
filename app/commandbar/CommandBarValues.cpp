#include "app/commandbar/CommandBarValues.h"

#include "platform/UriComponents.h"

#include <string_view>
#include <type_traits>

namespace plenix::commandbar {

namespace {

    template <class... Visitors>
    struct Overloaded : Visitors... {
        using Visitors::operator()...;
    };
    template <class... Visitors>
    Overloaded(Visitors...) -> Overloaded<Visitors...>;

    constexpr std::string_view untitledPlenix = "Untitled Plenix";

} // namespace

std::string CommandBarPage::host() const
{
    const std::string candidate = address.find("://") != std::string::npos ? address : "https://" + address;
    const auto components = platform::UriComponents::parse(candidate);
    if (!components || !components->host)
        return address;
    return std::string(*components->hostText());
}

CommandBarResult::ID CommandBarResult::id() const
{
    using R = CommandBarResult;
    return std::visit(Overloaded {
                          [](const R::Plenix& row) { return ID {ID::Plenix {row.item.id}}; },
                          [](const R::Placement& row) {
                              return row.frame.archivedAt ? ID {ID::Archive {row.frame.id}}
                                                          : ID {ID::Placement {row.frame.id}};
                          },
                          [](const R::Tab& row) { return ID {ID::Tab {row.page.id}}; },
                          [](const R::Bookmark& row) { return ID {ID::Bookmark {row.page.id}}; },
                          [](const R::History& row) { return ID {ID::Visit {row.visit.id}}; },
                          [](const R::Search& row) { return ID {ID::Search {row.id}}; },
                          [](const R::Direct&) { return ID {ID::Direct {}}; },
                          [](const R::Google&) { return ID {ID::Google {}}; },
                          [](const R::ChangeTheme&) { return ID {ID::ChangeTheme {}}; },
                          [](const R::SendFeedback&) { return ID {ID::SendFeedback {}}; },
                      },
        value);
}

std::string CommandBarResult::title() const
{
    using R = CommandBarResult;
    return std::visit(Overloaded {
                          [](const R::Plenix& row) {
                              return row.item.name == untitledPlenix ? std::string("Home") : row.item.name;
                          },
                          [](const R::Placement& row) { return row.frame.title; },
                          [](const R::Tab& row) { return row.page.title; },
                          [](const R::Bookmark& row) { return row.page.title; },
                          [](const R::History& row) {
                              return row.visit.title.empty() ? row.visit.address : row.visit.title;
                          },
                          [](const R::Search& row) { return row.words; },
                          [](const R::Direct& row) { return row.input; },
                          [](const R::Google& row) { return row.sole ? row.query : std::string("Search on Google"); },
                          [](const R::ChangeTheme&) { return std::string("Change theme"); },
                          [](const R::SendFeedback&) { return std::string("Send feedback"); },
                      },
        value);
}

std::optional<CommandBarPage> CommandBarResult::page() const
{
    if (const auto* tab = std::get_if<Tab>(&value))
        return tab->page;
    if (const auto* bookmark = std::get_if<Bookmark>(&value))
        return bookmark->page;
    if (const auto* placement = std::get_if<Placement>(&value)) {
        if (!placement->frame.address)
            return std::nullopt;
        return CommandBarPage {placement->frame.id.text(), placement->frame.title, *placement->frame.address};
    }
    if (const auto* history = std::get_if<History>(&value))
        return CommandBarPage {history->visit.id.text(), title(), history->visit.address};
    return std::nullopt;
}

} // namespace plenix::commandbar

std::size_t std::hash<plenix::commandbar::CommandBarResult::ID>::operator()(
    const plenix::commandbar::CommandBarResult::ID& id) const noexcept
{
    using ID = plenix::commandbar::CommandBarResult::ID;
    const std::size_t payload = std::visit(
        [](const auto& value) -> std::size_t {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, ID::Tab> || std::is_same_v<T, ID::Bookmark> || std::is_same_v<T, ID::Search>)
                return std::hash<std::string> {}(value.id);
            else if constexpr (std::is_same_v<T, ID::Plenix> || std::is_same_v<T, ID::Placement>
                || std::is_same_v<T, ID::Archive>)
                return std::hash<decltype(value.id)> {}(value.id);
            else if constexpr (std::is_same_v<T, ID::Visit>)
                return std::hash<plenix::platform::Uuid> {}(value.id);
            else
                return 0;
        },
        id.value);
    return payload * 31 + id.value.index();
}
