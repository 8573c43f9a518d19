#pragma once

// The model behind one command bar: the typed text, the list on show and its highlighted row,
// and, for the development preview, the last activated intent. It decides where every query's
// rows come from (the live recents, a ranking on the spot, or one in the background) and drops
// any result that arrives after the query has moved on. Main thread only.

#include "app/commandbar/CommandBarCatalog.h"
#include "app/commandbar/CommandBarLiveSource.h"
#include "app/commandbar/CommandBarRecentFixtures.h"
#include "app/commandbar/CommandBarResultList.h"
#include "app/commandbar/CommandBarValues.h"
#include "app/library/observation/Observation.h"
#include "platform/Executor.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace plenix::commandbar {

class CommandBarSession : public std::enable_shared_from_this<CommandBarSession> {
public:
    enum class Source { live = 0, fixtures = 1 };
    enum class Disposition { dismiss = 0, keepOpen = 1 };
    using Environment = std::map<std::string, std::string>;

    // Queries this long or shorter may be ranked on the spot against a small catalog.
    static constexpr std::size_t inlineQueryBytes = 256;

    struct Services {
        platform::Executor* main = nullptr;    // the main thread; outlives the session
        platform::Executor* ranking = nullptr; // runs rankings off the main thread; outlives the session
    };

    static std::shared_ptr<CommandBarSession> create(Source source, const Environment& environment, Services services);
    CommandBarSession(const CommandBarSession&) = delete;
    CommandBarSession& operator=(const CommandBarSession&) = delete;

    // Attaches a live source, held weakly, or detaches the current one with none.
    void connect(const std::shared_ptr<CommandBarLiveSource>& source);
    // A freshly opened panel's text.
    void reset(const std::string& initialQuery);
    // An edit of the typed text; an unchanged text searches nothing.
    void update(const std::string& query);

    // Observing reads: a tracking scope learns of them.
    const CommandBarResultList& list() const { return m_list.get(); }
    const std::optional<CommandBarResult::ID>& highlighted() const { return m_highlighted.get(); }
    const std::string& query() const { return m_query.get(); }
    // Plain assignments; an equal value notifies nobody and assigning the query searches nothing.
    void setHighlighted(std::optional<CommandBarResult::ID> id) { m_highlighted.set(std::move(id)); }
    void setQuery(std::string query) { m_query.set(std::move(query)); }

    // A search was queued and its list is not published yet.
    bool isUpdating() const { return m_isUpdating; }
    bool isTest() const { return m_isTest; }
    const CommandBarRecentFixtures& fixtures() const { return m_fixtures; }

    // Moves the highlight; while a refreshed list is on its way the move waits for it.
    void move(int by);
    // Highlights the row and returns it; none for a row not on show, or one made for an older
    // text while the new list is on its way.
    std::optional<CommandBarResult> select(const CommandBarResult::ID& id);
    std::optional<CommandBarResult> selected() const;
    Disposition receive(const CommandBarIntent& intent);
    // The result list's accessibility identifier; in test mode it names the activations.
    std::string fixtureIdentifier() const;

private:
    struct Request {
        std::int64_t revision = 0;
        std::string query;
        CommandBarCatalog catalog;
        std::shared_ptr<CommandBarLiveSource> source; // kept alive until this search is done
        CommandBarResultList recents;
        std::optional<CommandBarResult::ID> preserving;
    };

    CommandBarSession(Source source, const Environment& environment, Services services);

    void search(std::optional<CommandBarResult::ID> preserving);
    void publish(CommandBarResultList list, const std::optional<CommandBarResult::ID>& preserving);
    void loop();
    void rank(Request request, CommandBarCatalog catalog);
    std::shared_ptr<CommandBarLiveSource> liveSource() const { return m_liveSource.lock(); }

    library::Observable<CommandBarResultList> m_list;
    library::Observable<std::optional<CommandBarResult::ID>> m_highlighted;
    library::Observable<std::string> m_query;
    library::Observable<std::optional<CommandBarIntent>> m_lastIntent;
    library::Observable<std::int64_t> m_activationCount {0};

    bool m_isTest = false;
    CommandBarRecentFixtures m_fixtures {CommandBarRecentFixtures::Set::sample};
    CommandBarResultList m_recentList;
    CommandBarCatalog m_catalog;
    std::int64_t m_revision = 0;
    bool m_searching = false;
    std::optional<Request> m_pending;
    bool m_isUpdating = false;
    // Moves made while a refresh of the same text runs, applied to the list it publishes.
    int m_pendingMove = 0;
    std::weak_ptr<CommandBarLiveSource> m_liveSource;
    platform::Executor& m_main;
    platform::Executor& m_ranking;
};

} // namespace plenix::commandbar
