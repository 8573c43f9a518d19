/*
 * Stands in for the cookie and password engines by queueing each completion instead of calling it.
 * A test first makes the code under test issue a call, then answers the oldest one held, with
 * success or failure as it likes. An answer needs a held call, since the queues are read without
 * an empty check. Arguments are recorded too, so tests can see what was asked.
 */
#pragma once

// Engine contexts whose replies the test holds and gives when it chooses.

#include "app/settings/PasswordImport.h"
#include "app/settings/SiteCookies.h"

#include <deque>
#include <functional>
#include <string>
#include <utility>

namespace plenix::settings::testing {

class HeldCookieSites final : public CookieSitesContext {
public:
    void listCookieSites(std::function<void(Listing)> completion) override
    {
        ++listings;
        heldListings.push_back(std::move(completion));
    }
    void removeCookies(const sdk::ChromiumCookieSite& site, std::function<void(Removal)> completion) override
    {
        removed.push_back(site.site);
        heldRemovals.push_back(std::move(completion));
    }
    // The oldest held call answers.
    void answerListing(Listing result)
    {
        // Moved out and popped before it runs, because a completion may issue a new call that
        // pushes onto the same queue.
        auto completion = std::move(heldListings.front());
        heldListings.pop_front();
        completion(std::move(result));
    }
    void answerRemoval(Removal result = {})
    {
        auto completion = std::move(heldRemovals.front());
        heldRemovals.pop_front();
        completion(std::move(result));
    }
    std::size_t inFlight() const { return heldListings.size() + heldRemovals.size(); }

    // Counts the calls ever made, while heldListings shrinks with each answer: after one answered
    // listing this is 1 and the queue is empty.
    int listings = 0;
    std::vector<std::string> removed;
    std::deque<std::function<void(Listing)>> heldListings;
    std::deque<std::function<void(Removal)>> heldRemovals;
};

class HeldPasswordImport final : public PasswordImportContext {
public:
    explicit HeldPasswordImport(bool privateContext = false)
        : m_private(privateContext)
    {
    }
    bool isPrivate() const override { return m_private; }
    void importPasswords(const std::string& fileURL, std::function<void(Result)> completion) override
    {
        files.push_back(fileURL);
        held.push_back(std::move(completion));
    }
    void answer(Result result)
    {
        auto completion = std::move(held.front());
        held.pop_front();
        completion(std::move(result));
    }

    std::vector<std::string> files;
    std::deque<std::function<void(Result)>> held;

private:
    bool m_private;
};

} // namespace plenix::settings::testing
