#pragma once

#include "sdk/services/ChromiumWebsiteData.h"

#include <QObject>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plenix::settings {

// The engine calls the cookie inventory makes, each answered once, later, on
// the main thread. Failures arrive as their user-facing description.
class CookieSitesContext {
public:
    virtual ~CookieSitesContext() = default;
    using Listing = std::expected<std::vector<sdk::ChromiumCookieSite>, std::string>;
    using Removal = std::expected<void, std::string>;
    virtual void listCookieSites(std::function<void(Listing)> completion) = 0;
    virtual void removeCookies(const sdk::ChromiumCookieSite& site, std::function<void(Removal)> completion) = 0;
};

// The calls above over a profile context of the engine.
std::unique_ptr<CookieSitesContext> cookieSitesContext(std::shared_ptr<sdk::ChromiumContext> context);

// The cookie inventory of one profile, shown in the Cookies section. One worker
// at a time serialises removals and listings: a confirmed removal runs before a
// pending listing, any number of refreshes collapse into one listing, and a
// listing that a dismissal or a newer removal made stale is dropped.
// Main thread only.
class SiteCookies : public QObject {
    Q_OBJECT
public:
    explicit SiteCookies(std::unique_ptr<CookieSitesContext> context, QObject* parent = nullptr);
    ~SiteCookies() override;

    void open();
    void refresh();
    void requestRemoval(const sdk::ChromiumCookieSite& site);
    void cancel();
    void confirm();
    void dismiss();
    // Dismisses, then calls `done` once the worker has ended (at once when none runs).
    void finishBeforeClosingProfile(std::function<void()> done);

    bool isOpen() const { return m_isOpen; }
    const std::vector<sdk::ChromiumCookieSite>& sites() const { return m_sites; }
    const std::optional<sdk::ChromiumCookieSite>& confirmation() const { return m_confirmation; }
    bool busy() const { return m_busy; }
    bool removing() const { return m_removing; }
    std::optional<std::string> message() const;

signals:
    // Any observed value took a different value.
    void changed();

private:
    template <class T>
    void assign(T& field, T value);
    void startWork();
    void pass();

    std::unique_ptr<CookieSitesContext> m_context;
    bool m_isOpen = false;
    std::vector<sdk::ChromiumCookieSite> m_sites;
    std::optional<sdk::ChromiumCookieSite> m_confirmation;
    bool m_busy = false;
    bool m_removing = false;
    std::optional<std::string> m_removalError;
    std::optional<std::string> m_refreshError;
    std::uint64_t m_generation = 0;
    bool m_refreshWanted = false;
    std::optional<sdk::ChromiumCookieSite> m_scheduledRemoval;
    // The worker exists while this is set.
    bool m_work = false;
    std::vector<std::function<void()>> m_whenIdle;
    // Outlives this object in the completions, so that a late reply is dropped.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace plenix::settings
