/*
 * Keeps the shown list in step with the typed text. Each search raises a revision number and
 * either publishes at once or leaves a request in a single pending slot. One loop on the main
 * thread takes requests from that slot, waits for the live source's writer and sends the ranking
 * to the background executor. The answer returns to the main thread, where it is published only if
 * its revision is still the current one. Highlight moves made during a refresh are added up and
 * applied by the next publish.
 */
#include "app/commandbar/CommandBarSession.h"

#include <algorithm>
#include <utility>
#include <variant>

namespace plenix::commandbar {

namespace {

bool testMode(const CommandBarSession::Environment& environment)
{
    const auto found = environment.find("PLENIX_TEST_MODE");
    return found != environment.end() && found->second == "1";
}

// The variable counts only in test mode; an absent or unknown name falls back to `sample`.
CommandBarRecentFixtures chosenFixtures(bool isTest, const CommandBarSession::Environment& environment)
{
    if (isTest) {
        const auto found = environment.find("PLENIX_TEST_COMMAND_BAR_RECENTS");
        if (found != environment.end()) {
            if (auto set = CommandBarRecentFixtures::fromRawValue(found->second))
                return *set;
        }
    }
    return CommandBarRecentFixtures(CommandBarRecentFixtures::Set::sample);
}

CommandBarCatalog emptyCatalog()
{
    return CommandBarCatalog(std::vector<CommandBarCatalog::Entry> {});
}

// Gives the text that `fixtureIdentifier` appends: a fixed word, plus the page, id, address or
// words where the intent carries one. Other intents fall back to their label.
std::string describe(const CommandBarIntent& intent)
{
    return std::visit(
        [&](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, CommandBarIntent::SwitchToTab>)
                return "switchToTab " + value.page;
            else if constexpr (std::is_same_v<T, CommandBarIntent::OpenBookmark>)
                return "openBookmark " + value.id;
            else if constexpr (std::is_same_v<T, CommandBarIntent::OpenURL>)
                return "openURL " + value.address;
            else if constexpr (std::is_same_v<T, CommandBarIntent::SearchOnGoogle>)
                return "searchOnGoogle " + value.words;
            else if constexpr (std::is_same_v<T, CommandBarIntent::ChangeTheme>)
                return "changeTheme";
            else if constexpr (std::is_same_v<T, CommandBarIntent::SendFeedback>)
                return "sendFeedback";
            else
                return intent.label();
        },
        intent.value);
}

// Rows made from the typed text alone stay right while the ranked rows are out of date.
bool madeFromText(const CommandBarResult& row, const std::string& query)
{
    // A row made for "ab" no longer matches once the text is "abc".
    if (const auto* direct = std::get_if<CommandBarResult::Direct>(&row.value))
        return direct->input == query;
    if (const auto* google = std::get_if<CommandBarResult::Google>(&row.value))
        return google->query == query;
    return false;
}

} // namespace

// The session must be owned by a shared pointer, because searching calls `shared_from_this`. The
// constructor is private, which rules out `make_shared`.
std::shared_ptr<CommandBarSession> CommandBarSession::create(Source source, const Environment& environment,
    Services services)
{
    return std::shared_ptr<CommandBarSession>(new CommandBarSession(source, environment, services));
}

// The initializers build on one another: test mode picks the fixtures, and these fill the recents
// and the catalog. The members must stay declared in that order. Both executors are dereferenced
// here, so neither may be null.
CommandBarSession::CommandBarSession(Source source, const Environment& environment, Services services)
    : m_list(CommandBarResultList::recents({}))
    , m_isTest(testMode(environment))
    , m_fixtures(chosenFixtures(m_isTest, environment))
    , m_recentList(CommandBarResultList::recents(
          source == Source::fixtures ? m_fixtures.chronological() : std::vector<CommandBarResult> {}))
    , m_catalog(source == Source::fixtures ? m_fixtures.catalog() : emptyCatalog())
    , m_main(*services.main)
    , m_ranking(*services.ranking)
{
    m_list.mutate([&](CommandBarResultList& list) { list = m_recentList; });
    m_highlighted.set(m_recentList.preferred);
}

void CommandBarSession::connect(const std::shared_ptr<CommandBarLiveSource>& source)
{
    // Work begun for the old source is abandoned: the new revision makes a running ranking stale,
    // and the waiting request and saved moves are dropped. Clearing the callback stops the old
    // source from starting searches here.
    if (const auto current = liveSource()) {
        ++m_revision;
        m_pending.reset();
        m_isUpdating = false;
        m_pendingMove = 0;
        current->didChange = nullptr;
    }
    m_liveSource = source;
    if (source) {
        // Held weakly, since the source stores this callback and would otherwise keep the session
        // alive. A change in the index searches the same text again and asks to keep the
        // highlighted row.
        source->didChange = [weak = weak_from_this()] {
            if (const auto self = weak.lock())
                self->search(self->m_highlighted.peek());
        };
    }
}

void CommandBarSession::reset(const std::string& initialQuery)
{
    m_query.set(initialQuery);
    // Only the rows made from the text itself, so no rows of an earlier query linger meanwhile.
    if (!initialQuery.empty() && liveSource())
        publish(emptyCatalog().results(initialQuery, m_recentList), std::nullopt);
    search(std::nullopt);
}

void CommandBarSession::update(const std::string& query)
{
    if (query == m_query.peek())
        return;
    m_query.set(query);
    search(std::nullopt);
}

// Publishes at once when it can: the live recents for an empty text, or an inline ranking when
// there is no source. Otherwise it queues a request. `preserving` names the row to keep
// highlighted and is none when the text itself has changed.
void CommandBarSession::search(std::optional<CommandBarResult::ID> preserving)
{
    ++m_revision;
    m_pending.reset();
    // A move on the rows of an older text means nothing on the new text's rows.
    if (!preserving)
        m_pendingMove = 0;
    const auto source = liveSource();
    const auto& query = m_query.peek();
    // While the writer is busy, the recents are shown now and a request is still queued, so they
    // are published again once it has finished.
    if (query.empty() && source) {
        publish(source->recents(), preserving);
        if (!source->writing())
            return;
    } else if (!source && (query.empty() || (m_catalog.allowsInlineSearch && query.size() <= inlineQueryBytes))) {
        publish(m_catalog.results(query, m_recentList), preserving);
        return;
    }
    // Replaces any request still waiting, so after fast typing only the newest text is ranked
    // next. The request carries its own copies of the text, catalog and recents, which later edits
    // do not touch.
    m_pending = Request {m_revision, query, m_catalog, source, m_recentList, std::move(preserving)};
    m_isUpdating = true;
    // At most one loop runs. If one is already under way, it finds the new request when it next
    // comes round.
    if (!m_searching) {
        m_searching = true;
        m_main.post([self = shared_from_this()] { self->loop(); });
    }
}

void CommandBarSession::publish(CommandBarResultList list, const std::optional<CommandBarResult::ID>& preserving)
{
    m_list.mutate([&](CommandBarResultList& shown) { shown = std::move(list); });
    m_isUpdating = false;
    const auto& shown = m_list.peek();
    // The kept row stays highlighted only if the new list still holds it; otherwise the list's
    // preferred row takes over.
    m_highlighted.set(preserving && shown.positions.contains(*preserving) ? preserving : shown.preferred);
    // Runs after `m_isUpdating` is cleared, or `move` would only save the step again. Two presses
    // down during a refresh arrive here as 2.
    if (const int by = std::exchange(m_pendingMove, 0))
        move(by);
}

// Each path that takes a request must end by calling `loop` again. Otherwise `m_searching` would
// stay true and no later search would ever start.
void CommandBarSession::loop()
{
    if (!m_pending) {
        m_searching = false;
        return;
    }
    auto request = std::move(*m_pending);
    // Emptied before the work begins, so a search made meanwhile can leave its request here.
    m_pending.reset();
    if (!request.source) {
        if (request.revision != m_revision)
            return loop();
        auto catalog = request.catalog;
        return rank(std::move(request), std::move(catalog));
    }
    // A separate copy, because the request is moved into the continuation.
    const auto source = request.source;
    source->whenWritten([self = shared_from_this(), request = std::move(request)]() mutable {
        if (request.query.empty()) {
            if (request.revision == self->m_revision)
                self->publish(request.source->recents(), request.preserving);
            return self->loop();
        }
        const auto source = request.source;
        source->catalog([self, request = std::move(request)](CommandBarCatalog catalog) mutable {
            // The text may have changed during the wait for the writer and the snapshot, so a
            // stale request is dropped before the cost of ranking.
            if (request.revision != self->m_revision)
                return self->loop();
            self->rank(std::move(request), std::move(catalog));
        });
    });
}

void CommandBarSession::rank(Request request, CommandBarCatalog catalog)
{
    // No ranking is cancelled: a stale one runs to its end and its list is dropped on arrival.
    m_ranking.post([self = shared_from_this(), request = std::move(request), catalog = std::move(catalog)]() mutable {
        // Runs off the main thread and so touches only what was moved into the task, not the
        // session's fields.
        auto list = catalog.results(request.query, request.recents);
        auto& main = self->m_main;
        // The session and request are moved, not copied, so the ranking task keeps no reference
        // and both are released from the main thread's task.
        main.post([self = std::move(self), request = std::move(request), list = std::move(list)]() mutable {
            if (request.revision == self->m_revision)
                self->publish(std::move(list), request.preserving);
            request.source.reset();
            self->loop();
        });
    });
}

void CommandBarSession::move(int by)
{
    // A key pressed while the rows refresh is not lost: it moves from the row kept highlighted.
    if (m_isUpdating) {
        m_pendingMove += by;
        return;
    }
    const auto& highlighted = m_highlighted.peek();
    const auto& list = m_list.peek();
    if (!highlighted)
        return;
    const auto at = list.positions.find(*highlighted);
    if (at == list.positions.end() || list.rows.empty())
        return;
    // The list does not wrap. With six rows and the highlight at index 4, a move by 3 aims at 7
    // and stops at 5. The signed type lets a move upwards go below zero before it is clamped.
    const auto last = static_cast<long long>(list.rows.size()) - 1;
    const auto target = std::clamp(static_cast<long long>(at->second) + by, 0LL, last);
    m_highlighted.set(list.rows[static_cast<std::size_t>(target)].id());
}

std::optional<CommandBarResult> CommandBarSession::select(const CommandBarResult::ID& id)
{
    const auto& list = m_list.peek();
    const auto at = list.positions.find(id);
    if (at == list.positions.end())
        return std::nullopt;
    const auto& row = list.rows[at->second];
    // Until the refresh lands, a ranked row may belong to an older text, so only rows made from
    // the present text can be chosen.
    if (m_isUpdating && !madeFromText(row, m_query.peek()))
        return std::nullopt;
    m_highlighted.set(id);
    return row;
}

std::optional<CommandBarResult> CommandBarSession::selected() const
{
    // Both values are read before the first return, so a tracking scope learns of both even when
    // nothing is highlighted.
    const auto& highlighted = m_highlighted.get();
    const auto& list = m_list.get();
    if (!highlighted)
        return std::nullopt;
    const auto at = list.positions.find(*highlighted);
    if (at == list.positions.end())
        return std::nullopt;
    return list.rows[at->second];
}

// Records the intent and normally closes the bar. Only the `consuming` set, while recents are on
// show, removes the highlighted row and stays open.
CommandBarSession::Disposition CommandBarSession::receive(const CommandBarIntent& intent)
{
    m_lastIntent.set(intent);
    m_activationCount.set(m_activationCount.peek() + 1);
    if (m_fixtures.set() != CommandBarRecentFixtures::Set::consuming)
        return Disposition::dismiss;
    const auto& list = m_list.peek();
    const auto& highlighted = m_highlighted.peek();
    if (!std::holds_alternative<CommandBarResultList::Layout::Recents>(list.layout.value) || !highlighted)
        return Disposition::dismiss;
    const auto at = list.positions.find(*highlighted);
    if (at == list.positions.end())
        return Disposition::dismiss;
    // Copied out because replacing the list below invalidates the iterator.
    const auto index = at->second;
    std::vector<CommandBarResult> kept;
    // Starts from the fixture's own rows because `recents` needs them oldest first, while the
    // shown list is newest first. Rows consumed earlier are no longer in `positions` and stay out.
    for (auto& row : CommandBarRecentFixtures(CommandBarRecentFixtures::Set::consuming).chronological()) {
        const auto id = row.id();
        if (id != *highlighted && list.positions.contains(id))
            kept.push_back(std::move(row));
    }
    m_recentList = CommandBarResultList::recents(kept);
    m_list.mutate([&](CommandBarResultList& shown) { shown = m_recentList; });
    m_isUpdating = false;
    m_pendingMove = 0;
    const auto& shown = m_list.peek();
    // The highlight keeps its index, so the next row moves up into it: consuming index 1 of six
    // highlights the former index 2. Consuming index 5 falls back to 4, the new last row. An
    // emptied list highlights nothing.
    m_highlighted.set(shown.rows.empty() ? shown.preferred : shown.rows[std::min(index, shown.rows.size() - 1)].id());
    return Disposition::keepOpen;
}

// The count tells repeated activations of one intent apart. A first theme change in test mode
// reads "commandBar.recents.1 changeTheme".
std::string CommandBarSession::fixtureIdentifier() const
{
    const auto& intent = m_lastIntent.get();
    const auto count = m_activationCount.get();
    if (!m_isTest || !intent)
        return "commandBar.recents";
    return "commandBar.recents." + std::to_string(count) + " " + describe(*intent);
}

} // namespace plenix::commandbar
