/*
 * Keeps the cookie list of a profile by running one engine call at a time. The public methods
 * record what is wanted and start the worker; pass() takes a scheduled removal first, then a
 * wanted listing, and the reply calls pass() again until neither is left. m_generation tells a
 * listing's reply whether it still counts, and observers hear of changes through assign().
 */
#include "app/settings/SiteCookies.h"

#include "platform/Log.h"

#include <utility>

namespace plenix::settings {

namespace {

const platform::Signposter& cookieSignposter()
{
    static const platform::Signposter signposter(platform::Log("local.plenix.browser.chromium-poc", "Cookies"));
    return signposter;
}

std::string describe(const sdk::ChromiumDataFailure& failure)
{
    if (const auto* error = std::get_if<sdk::ChromiumError>(&failure))
        return error->description();
    return std::get<sdk::ChromiumJSONError>(failure).description;
}

// Adapts the engine's completions to CookieSitesContext, turning its typed errors into plain text
// so that SiteCookies handles strings only.
class EngineCookieSites final : public CookieSitesContext {
public:
    explicit EngineCookieSites(std::shared_ptr<sdk::ChromiumContext> context)
        : m_context(std::move(context))
    {
    }

    void listCookieSites(std::function<void(Listing)> completion) override
    {
        sdk::listCookieSites(*m_context, [completion = std::move(completion)](auto result) {
            if (result)
                completion(std::move(*result));
            else
                completion(std::unexpected(describe(result.error())));
        });
    }

    void removeCookies(const sdk::ChromiumCookieSite& site, std::function<void(Removal)> completion) override
    {
        sdk::removeCookies(*m_context, site, [completion = std::move(completion)](auto result) {
            if (result)
                completion({});
            else
                completion(std::unexpected(result.error().description()));
        });
    }

private:
    std::shared_ptr<sdk::ChromiumContext> m_context;
};

} // namespace

std::unique_ptr<CookieSitesContext> cookieSitesContext(std::shared_ptr<sdk::ChromiumContext> context)
{
    return std::make_unique<EngineCookieSites>(std::move(context));
}

SiteCookies::SiteCookies(std::unique_ptr<CookieSitesContext> context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
{
}

SiteCookies::~SiteCookies() = default;

template <class T>
void SiteCookies::assign(T& field, T value)
{
    // An equal value emits nothing. Otherwise changed() goes out at once for this one field, so a
    // slot can run between two assignments of the same method.
    if (field == value)
        return;
    field = std::move(value);
    emit changed();
}

std::optional<std::string> SiteCookies::message() const
{
    if (m_removalError && m_refreshError)
        return *m_removalError + " " + *m_refreshError;
    return m_removalError ? m_removalError : m_refreshError;
}

void SiteCookies::open()
{
    if (m_isOpen)
        return;
    assign(m_isOpen, true);
    // A removal that was still running at dismissal can set this error afterwards, so opening
    // clears it again.
    assign(m_removalError, std::optional<std::string>());
    assign(m_refreshError, std::optional<std::string>());
    refresh();
}

void SiteCookies::refresh()
{
    if (!m_isOpen)
        return;
    // The flag waits for the worker: three calls during a running listing lead to one more
    // listing, not three.
    m_refreshWanted = true;
    startWork();
}

void SiteCookies::requestRemoval(const sdk::ChromiumCookieSite& site)
{
    if (!m_isOpen || m_removing)
        return;
    assign(m_confirmation, std::optional(site));
}

void SiteCookies::cancel()
{
    assign(m_confirmation, std::optional<sdk::ChromiumCookieSite>());
}

void SiteCookies::confirm()
{
    if (!m_isOpen || m_removing || !m_confirmation)
        return;
    // Copied first, because the next line empties m_confirmation.
    const sdk::ChromiumCookieSite site = *m_confirmation;
    assign(m_confirmation, std::optional<sdk::ChromiumCookieSite>());
    // Makes a listing already under way stale: one begun at generation 4 finds 5 on its reply and
    // is dropped. Otherwise it could show the sites from before the removal and clear m_removing
    // too early.
    ++m_generation;
    assign(m_removing, true);
    m_scheduledRemoval = site;
    startWork();
}

void SiteCookies::dismiss()
{
    assign(m_isOpen, false);
    // Being closed is not enough to reject an old listing, since the inventory may be open again
    // when the reply comes. A scheduled removal is left alone and still runs.
    ++m_generation;
    assign(m_confirmation, std::optional<sdk::ChromiumCookieSite>());
    assign(m_sites, std::vector<sdk::ChromiumCookieSite>());
    assign(m_removalError, std::optional<std::string>());
    assign(m_refreshError, std::optional<std::string>());
    m_refreshWanted = false;
}

void SiteCookies::finishBeforeClosingProfile(std::function<void()> done)
{
    dismiss();
    if (!m_work) {
        done();
        return;
    }
    // A call is still out, so pass() runs this when the worker ends, after any confirmed removal.
    m_whenIdle.push_back(std::move(done));
}

void SiteCookies::startWork()
{
    if (m_work)
        return; // the running worker sees the request on its next pass
    m_work = true;
    assign(m_busy, true);
    pass();
}

// One pass of the worker; it goes on from the reply of the engine call it makes.
void SiteCookies::pass()
{
    if (!m_scheduledRemoval && !m_refreshWanted) {
        assign(m_removing, false);
        assign(m_busy, false);
        m_work = false;
        // The callbacks are moved out first, so one that registers another does not alter the
        // vector being walked.
        for (auto& done : std::exchange(m_whenIdle, {}))
            done();
        return;
    }
    const std::weak_ptr<bool> alive = m_alive;
    if (m_scheduledRemoval) {
        const sdk::ChromiumCookieSite site = *std::exchange(m_scheduledRemoval, std::nullopt);
        m_context->removeCookies(site, [this, alive, site](CookieSitesContext::Removal result) {
            if (alive.expired())
                return;
            if (result)
                assign(m_removalError, std::optional<std::string>());
            else
                assign(m_removalError,
                    std::optional("Removal for " + site.site + " could not be confirmed. " + result.error()));
            // An open inventory lists again at once, so the list shows what the engine holds.
            m_refreshWanted = m_isOpen;
            // While open, m_removing stays set until the listing that follows has replied. When
            // closed, this removal asks for no listing, so it is cleared here.
            if (!m_isOpen)
                assign(m_removing, false);
            pass();
        });
        return;
    }
    // Cleared before the call, so a refresh asked for while the listing runs sets it again and
    // gets a listing of its own.
    m_refreshWanted = false;
    const std::uint64_t generation = m_generation;
    const platform::SignpostIntervalState interval = cookieSignposter().beginInterval("CookieInventory");
    m_context->listCookieSites([this, alive, generation, interval](CookieSitesContext::Listing result) {
        if (alive.expired())
            return;
        if (m_isOpen && m_generation == generation) {
            if (result) {
                assign(m_sites, std::move(*result));
                assign(m_refreshError, std::optional<std::string>());
            } else {
                assign(m_sites, std::vector<sdk::ChromiumCookieSite>());
                assign(m_refreshError, std::optional("Could not refresh cookies. " + result.error()));
            }
            assign(m_removing, false);
        }
        cookieSignposter().endInterval(interval);
        // Runs after a dropped listing too, as a removal or refresh may be waiting and the worker
        // ends only in pass().
        pass();
    });
}

} // namespace plenix::settings
