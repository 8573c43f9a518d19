#include "app/library/navigation/FrameHistory.h"

#include "NavigationTesting.h"

#include <gtest/gtest.h>

#include <random>

namespace plenix::library::testing {
namespace {

// Drives one web frame through random navigations, back and forward steps, jumps, page
// replacements and saves, against a plain model of what the logical history must be: a
// list of addresses with a current index, cut at each new navigation and capped at 128.
// The engine side behaves as a page's back/forward list does, and is traversed the way
// the session does it: through the engine entry of a destination when the page has one,
// else by loading the destination's address.
class ModelBrowser {
public:
    explicit ModelBrowser(std::uint64_t seed)
        : random_(seed)
    {
    }

    void step()
    {
        const int roll = between(0, 99);
        if (model_.empty() || roll < 42)
            navigate();
        else if (roll < 58)
            traverse(-1);
        else if (roll < 66)
            traverse(1);
        else if (roll < 72)
            traverse(between(0, 1) == 0 ? -between(2, 6) : between(2, 6));
        else if (roll < 77)
            replacePage();
        else if (roll < 83)
            retitle();
        else if (roll < 86)
            reportEmptyCurrent();
        else if (roll < 94)
            beginSave();
        else
            finishSave();
    }

    void flush()
    {
        finishSave();
        beginSave();
        finishSave();
        EXPECT_FALSE(pending_.has_value());
        EXPECT_EQ(rowDifference(rows_, history_.entries), "") << "stored rows after the last save";
    }

    std::size_t longest() const { return longest_; }

private:
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    // Fresh identities for every item, as the session mints them, drawn from the run's
    // generator so that a seed replays exactly.
    Identities mint(const std::vector<EngineHistoryEntry>& items)
    {
        Identities identities;
        for (const auto& entry : items)
            identities.emplace(entry.id,
                NewHistoryIdentity {Identity<HistoryTag>(uuid()), Identity<ArtifactTag>(uuid())});
        return identities;
    }

    Uuid uuid()
    {
        Uuid::Bytes bytes;
        for (auto& byte : bytes)
            byte = static_cast<std::uint8_t>(random_());
        return Uuid(bytes);
    }

    std::string freshAddress() { return "https://site.test/" + std::to_string(nextAddress_++); }

    void engineNavigate(const std::string& address)
    {
        if (!items_.empty())
            items_.resize(current_ + 1);
        items_.push_back(item(nextEngineId_++, address, "Title " + address));
        current_ = items_.size() - 1;
        // The engine keeps a bounded list of its own, dropping its oldest items.
        if (items_.size() > 150) {
            items_.erase(items_.begin());
            --current_;
        }
    }

    void navigate()
    {
        const auto address = freshAddress();
        engineNavigate(address);
        if (!model_.empty())
            model_.resize(modelCurrent_ + 1);
        model_.push_back(address);
        modelCurrent_ = model_.size() - 1;
        if (model_.size() > 128) {
            model_.erase(model_.begin());
            --modelCurrent_;
        }
        report({});
    }

    void traverse(int offset)
    {
        const auto target = static_cast<std::int64_t>(modelCurrent_) + offset;
        const bool inRange = target >= 0 && target < static_cast<std::int64_t>(model_.size());
        const auto destination = history_.destination(offset);
        ASSERT_EQ(destination.has_value(), inRange) << "offset " << offset;
        if (!destination)
            return;
        const auto& address = std::get<FrameContent::Webpage>(history_.entries.at(*destination).content.value).address;
        ASSERT_EQ(address, model_[static_cast<std::size_t>(target)]);

        const auto engineEntry = history_.engineEntries.find(*destination);
        const auto onPage = engineEntry == history_.engineEntries.end()
            ? items_.end()
            : std::find_if(items_.begin(), items_.end(),
                [&](const EngineHistoryEntry& e) { return e.id == engineEntry->second; });
        if (onPage != items_.end())
            current_ = static_cast<std::size_t>(onPage - items_.begin());
        else
            engineNavigate(address);
        modelCurrent_ = static_cast<std::size_t>(target);
        report({.destination = *destination});
    }

    // The frame's page went away and a new one was created at the current entry.
    void replacePage()
    {
        const auto& address = model_[modelCurrent_];
        items_ = {item(nextEngineId_++, address, "Title " + address)};
        current_ = 0;
        history_.engine.clear();
        history_.engineEntries.clear();
        report({.initialAddress = address});
    }

    void retitle()
    {
        items_[current_].title = "Retitled " + std::to_string(between(0, 1'000'000));
        report({.reloadable = between(0, 1) == 0});
    }

    // A report whose current item is the engine's empty page changes nothing.
    void reportEmptyCurrent()
    {
        auto list = window();
        list.items.resize(list.currentIndex + 1);
        list.items.push_back(item(nextEngineId_++, "about:blank"));
        FrameHistory copy = history_;
        const auto result = copy.reconcileWebHistory(list.items, static_cast<std::int64_t>(list.items.size() - 1),
            frame_, mint(list.items), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->has_value());
    }

    struct Extra {
        std::optional<std::string> initialAddress;
        std::optional<EntryId> destination;
        std::optional<bool> reloadable;
    };

    struct Window {
        std::vector<EngineHistoryEntry> items;
        std::size_t currentIndex;
    };

    // The page reports at most 128 items, a window around its current item.
    Window window() const
    {
        const std::size_t start = current_ > 100 ? current_ - 100 : 0;
        const std::size_t end = std::min(items_.size(), start + 128);
        return {std::vector<EngineHistoryEntry>(items_.begin() + static_cast<std::ptrdiff_t>(start),
                    items_.begin() + static_cast<std::ptrdiff_t>(end)),
            current_ - start};
    }

    void report(const Extra& extra)
    {
        const auto list = window();
        FrameHistory copy = history_;
        const auto result = copy.reconcileWebHistory(list.items, static_cast<std::int64_t>(list.currentIndex), frame_,
            mint(list.items), extra.initialAddress, extra.destination, extra.reloadable, std::nullopt);
        ASSERT_TRUE(result.has_value()) << result.error().message;
        ASSERT_TRUE(result->has_value());
        history_ = std::move(copy);
        const HistoryDelta& delta = **result;
        EXPECT_LE(delta.entries.size(), HistoryDelta::maximumEntries);
        EXPECT_LE(delta.removed.size(), HistoryDelta::maximumRemovals);
        if (pending_) {
            pending_ = merging(*pending_, delta);
            changedDuringSave_ = true;
        } else {
            pending_ = delta;
        }
        EXPECT_LE(pending_->entries.size(), HistoryDelta::maximumEntries);
        EXPECT_LE(pending_->removed.size(), HistoryDelta::maximumRemovals);
        longest_ = std::max(longest_, history_.order.size());
        checkInvariants(list);
    }

    void checkInvariants(const Window& list)
    {
        ASSERT_EQ(brokenInvariant(history_), "");
        ASSERT_LE(history_.order.size(), 128u);
        ASSERT_EQ(addresses(history_), model_);
        ASSERT_TRUE(history_.current.has_value());
        ASSERT_EQ(history_.positions.at(*history_.current), static_cast<std::int64_t>(modelCurrent_));
        ASSERT_EQ(history_.engine.at(list.items[list.currentIndex].id), *history_.current);
        for (const auto& [engineId, id] : history_.engine) {
            const auto listed = std::find_if(list.items.begin(), list.items.end(),
                [&](const EngineHistoryEntry& e) { return e.id == engineId; });
            ASSERT_NE(listed, list.items.end()) << "engine id " << engineId << " is not on the page";
            EXPECT_EQ(history_.entries.at(id).content, FrameContent::webpage(listed->url));
        }
    }

    void applyTo(std::unordered_map<EntryId, HistoryEntry>& rows, const HistoryDelta& delta) const
    {
        for (const auto& id : delta.removed)
            rows.erase(id);
        for (const auto& entry : delta.entries)
            rows.insert_or_assign(entry.id, entry);
    }

    void beginSave()
    {
        if (saving_ || !pending_)
            return;
        saving_ = *pending_;
        changedDuringSave_ = false;
    }

    // As the save queue does: what was submitted is written; a change that came in
    // meanwhile stays pending without what the save wrote.
    void finishSave()
    {
        if (!saving_)
            return;
        applyTo(rows_, *saving_);
        if (changedDuringSave_)
            pending_ = acknowledging(*pending_, *saving_);
        else
            pending_.reset();
        saving_.reset();
        auto expected = rows_;
        if (pending_)
            applyTo(expected, *pending_);
        ASSERT_EQ(rowDifference(expected, history_.entries), "") << "stored rows with the pending delta";
    }

    std::mt19937_64 random_;
    const Identity<FrameTag> frame_;
    FrameHistory history_;
    std::vector<EngineHistoryEntry> items_;
    std::size_t current_ = 0;
    std::int64_t nextEngineId_ = 1;
    int nextAddress_ = 0;
    std::vector<std::string> model_;
    std::size_t modelCurrent_ = 0;
    std::unordered_map<EntryId, HistoryEntry> rows_;
    std::optional<HistoryDelta> pending_;
    std::optional<HistoryDelta> saving_;
    bool changedDuringSave_ = false;
    std::size_t longest_ = 0;
};

TEST(NavigationHistoryProperty, RandomBrowsingKeepsTheModelsHistory)
{
    // A sanitized debug build runs these steps some twenty times slower.
#if defined(__SANITIZE_ADDRESS__)
    constexpr std::uint64_t seeds = 15;
#else
    constexpr std::uint64_t seeds = 60;
#endif
    std::size_t longest = 0;
    for (std::uint64_t seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ModelBrowser browser(seed);
        for (int i = 0; i < 1'000 && !::testing::Test::HasFatalFailure(); ++i)
            browser.step();
        if (::testing::Test::HasFatalFailure())
            return;
        browser.flush();
        longest = std::max(longest, browser.longest());
    }
    EXPECT_EQ(longest, 128u) << "the runs reach the cap";
}

} // namespace
} // namespace plenix::library::testing
