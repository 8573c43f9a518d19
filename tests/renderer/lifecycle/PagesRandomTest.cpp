// Random sequences of commands and events, with a bridge that performs every effect, against the
// registry's invariants. Only the pages_ exports are used.
#include "renderer/lifecycle/PagesDriver.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using plenix::lifecycle::testing::PagesDriver;

// (plenix, frame) of a frame target; (0, key) of a child target, as the effect records carry them.
using Target = std::pair<std::uint64_t, std::uint64_t>;

// What the bridge knows from the effects it was given and the events it reported.
class Bridge {
public:
    explicit Bridge(std::uint64_t seed)
        : random_(seed)
    {
    }

    // Runs until the step limit or the first failed expectation, so the reported step is the one
    // that broke a rule. The order matters: act() makes one call or one report, take() works
    // through the effects it caused, and check() compares the registry with the bridge's own
    // records. Checking before the drain would miss pages created or closed in this step.
    void run(int steps)
    {
        for (step_ = 0; step_ < steps && !::testing::Test::HasFailure(); ++step_) {
            // One step in five may jump by up to 320'000, past the longest period of 300'000
            // passed below; the others move by at most 3'000. Time can stand still but does not go
            // back.
            now_ += pick(0, 4) == 0 ? pick(0, 320'000) : pick(0, 3'000);
            act();
            take();
            check();
        }
    }

private:
    // Both ends are included and low must not exceed high. All choices draw from one engine, so a
    // seed replays its sequence. The order in which call arguments are evaluated is unspecified,
    // though, so another compiler may give another sequence.
    std::uint64_t pick(std::uint64_t low, std::uint64_t high)
    {
        return std::uniform_int_distribution<std::uint64_t>(low, high)(random_);
    }
    bool coin() { return pick(0, 1) == 1; }

    std::string where() const { return "step " + std::to_string(step_); }

    // Just 3 × 40 = 120 targets, so later commands often meet a frame that already has a page.
    // Braces fix the order of the two draws.
    Target anyFrame() { return {pick(1, 3), pick(1, 40)}; }

    // A known page most of the time, otherwise a stale id or one never handed out.
    std::uint64_t anyPage()
    {
        // Values 0 to 7 of ten take a recorded page. Preview and private ids are not in records_,
        // so they turn up through the range below.
        if (!records_.empty() && pick(0, 9) < 8) {
            auto it = records_.begin();
            std::advance(it, pick(0, records_.size() - 1));
            return *it;
        }
        // With highest_ at 5 this draws 0 to 7: zero, the ids issued so far, living or gone, and
        // two not handed out yet.
        return pick(0, highest_ + 2);
    }

    void act()
    {
        PageRegistry* r = pages_.get();
        const Target frame = anyFrame();
        // Of the 25 values, 18 to 22 fall through to the default, so one step in five reports an
        // event; four values lead to a load. A new case must take a number from one of these
        // groups or widen the range.
        switch (pick(0, 24)) {
        case 0:
        case 1:
            pages_admit_frame(r, frame.first, frame.second, coin(), now_);
            break;
        case 2:
            pages_activate(r, frame.first, frame.second, now_);
            break;
        case 3:
            // The first number 0 marks a child target. The keys 1 to 5 are the same range that
            // reserve_child uses, so the two calls meet.
            pages_activate(r, 0, pick(1, 5), now_);
            break;
        case 4:
            pages_reserve_child(r, pick(1, 5), now_);
            break;
        case 5:
            pages_prepare(r, frame.first, frame.second, now_);
            break;
        case 6:
        case 7:
        case 23:
        case 24:
            pages_load(r, frame.first, frame.second, now_);
            break;
        case 8:
            if (pick(0, 9) == 0)
                pages_cancel_loads(r);
            else
                pages_cancel_load(r, frame.first, frame.second);
            break;
        case 9:
            // Half of the calls pass 0 in place of a frame.
            pages_service_requests(r, now_, frame.first, coin() ? frame.second : 0, coin());
            break;
        case 10:
            pages_promote(r, frame.first, frame.second, now_);
            break;
        case 11:
        case 12: {
            const std::uint64_t grace = std::vector<std::uint64_t> {0, 1'000, 30'000}[pick(0, 2)];
            pages_tick(r, now_, grace, pick(0, 3) == 0, pick(0, 3) != 0);
            break;
        }
        case 13:
            pages_select_plenix(r, pick(1, 3), now_, std::vector<std::uint64_t> {0, 1'000, 300'000}[pick(0, 2)]);
            break;
        case 14:
            // Mostly lifts the protection every new page starts with, so that pages become idle.
            if (coin())
                pages_protect(r, anyPage(), 0, false);
            else
                pages_protect(r, anyPage(), static_cast<std::uint32_t>(pick(0, 12)), pick(0, 2) != 0);
            break;
        case 15:
            pages_allow_freeze(r, anyPage(), pick(0, 3) != 0);
            break;
        case 16:
            previews();
            break;
        case 17:
            privates();
            break;
        default:
            report();
            break;
        }
    }

    void previews()
    {
        PageRegistry* r = pages_.get();
        switch (pick(0, 4)) {
        case 0: {
            const PageReservation preview = pages_admit_preview(r);
            // There is one slot for a reserved preview. If the registry granted a second one while
            // the slot is taken, the first id would be lost here and the resident count in check()
            // would no longer agree.
            if (preview.status == PageStatusDone) {
                fresh(preview.page);
                reserved_preview_ = preview.page;
            }
            break;
        }
        case 1:
            // The id changes its group only when the registry answers 1; after a refusal the
            // bridge still counts it as reserved.
            if (reserved_preview_ && pages_park_preview(r, *reserved_preview_) == 1) {
                parked_.insert(*reserved_preview_);
                reserved_preview_.reset();
            }
            break;
        case 2:
            if (reserved_preview_ && pages_keep_private_preview(r, *reserved_preview_) == 1) {
                private_.insert(*reserved_preview_);
                reserved_preview_.reset();
            }
            break;
        case 3: {
            std::optional<std::uint64_t> id = reserved_preview_;
            if (!parked_.empty() && coin())
                id = *parked_.begin();
            if (!id)
                break;
            const Target frame = anyFrame();
            // An adopted preview leaves its group now and enters records_ when take() sees its
            // Create effect. Until then adopting_ carries the id over.
            if (pages_adopt_preview(r, *id, frame.first, frame.second, now_) == 1) {
                parked_.erase(*id);
                if (reserved_preview_ == id)
                    reserved_preview_.reset();
                adopting_ = *id;
            }
            break;
        }
        default: {
            // The id may belong to an ordinary or private page. Those groups are not touched
            // below, so the registry must leave such pages resident for check() to pass.
            const std::uint64_t id = reserved_preview_ && coin() ? *reserved_preview_ : anyPage();
            pages_release_preview(r, id);
            parked_.erase(id);
            if (reserved_preview_ == id)
                reserved_preview_.reset();
            break;
        }
        }
    }

    void privates()
    {
        // Private pages go without a close effect or a Closed event: the release drops them from
        // the count at once. The lowest id goes first, which may be a preview that was kept
        // private.
        if (coin()) {
            const PageReservation page = pages_admit_private(pages_.get());
            if (page.status == PageStatusDone) {
                fresh(page.page);
                private_.insert(page.page);
            }
        } else if (!private_.empty()) {
            const std::uint64_t id = *private_.begin();
            pages_release_private(pages_.get(), id);
            private_.erase(id);
        }
    }

    // Reports what happened to a page: mostly answers to what the bridge was asked, sometimes
    // anything at all.
    void report()
    {
        PageRegistry* r = pages_.get();
        if (!requests_.empty() && pick(0, 2) == 0) {
            const auto it = std::next(requests_.begin(), static_cast<long>(pick(0, requests_.size() - 1)));
            // Copied, not bound by reference, because the erase that follows would leave a
            // reference dangling.
            const auto [page, token] = *it;
            requests_.erase(it);
            if (pick(0, 4) != 0) // else: never answered, the deadline decides
                pages_event(r, PageEventLifecycleResult, page, token, pick(0, 3) != 0, now_);
            return;
        }
        if (!closing_.empty() && pick(0, 2) == 0) {
            const std::uint64_t page = *closing_.begin();
            if (pick(0, 4) == 0) {
                // After a refusal the page keeps its record, and check() expects it to be out of
                // the closing state again.
                pages_close_refused(r, page);
                closing_.erase(page);
            } else {
                closed(page);
            }
            return;
        }
        if (opening_ && pick(0, 3) == 0) {
            const std::uint64_t page = *opening_;
            // A failed creation frees the opening slot but leaves the record; the page counts as
            // resident until it is reported closed.
            const std::uint32_t code = pick(0, 5) == 0 ? PageEventCreationFailed : PageEventCreated;
            pages_event(r, code, page, 0, false, now_);
            opening_.reset();
            return;
        }
        // From here on the event need not answer anything, so the registry also meets events for
        // wrong pages and at wrong times.
        const std::uint64_t page = anyPage();
        if (coin()) {
            pages_event(r, PageEventDocumentReady, page, 0, pick(0, 3) != 0, now_);
            return;
        }
        const std::uint32_t codes[] = {PageEventCreated, PageEventDocumentReady, PageEventDeactivate, PageEventClosed,
            PageEventClose, PageEventLifecycleResult, PageEventNavigation, PageEventCrashed, PageEventCreationFailed,
            PageEventResign, PageEventResignFocus, PageEventLoadFailed, PageEventDiscarded, 5, 14};
        const std::uint32_t code = codes[pick(0, std::size(codes) - 1)];
        // Goes through closed() so that the bridge forgets the page as well; sent directly, it
        // would leave a stale record behind.
        if (code == PageEventClosed) {
            closed(page);
            return;
        }
        // The upper end is one above the highest token seen: after token 6 the draw is 0 to 7,
        // which covers the current token, old ones and one not yet seen.
        pages_event(r, code, page, pick(0, next_token_guess_), coin(), now_);
        if ((code == PageEventCreated || code == PageEventCreationFailed) && opening_ == page)
            opening_.reset();
    }

    // The event must be answered with 1 even for an id without a record, as report() also sends it
    // for stray ids. Everything the bridge holds about the page goes here, including unanswered
    // requests, which would otherwise be answered for a page that is gone.
    void closed(std::uint64_t page)
    {
        EXPECT_EQ(pages_event(pages_.get(), PageEventClosed, page, 0, false, now_), 1u) << where();
        closing_.erase(page);
        if (opening_ == page)
            opening_.reset();
        std::erase_if(requests_, [page](const auto& request) { return request.first == page; });
        if (records_.erase(page) == 1) {
            // bound_ is keyed by target, so the page has to be searched for. The break must follow
            // the erase, which invalidates the iterator.
            for (auto it = bound_.begin(); it != bound_.end(); ++it) {
                if (it->second == page) {
                    bound_.erase(it);
                    break;
                }
            }
        }
    }

    // Called once for each id handed out, whether as a page, a preview or a private page. issued_
    // does not shrink when pages close, so a reused id is caught however late it comes.
    void fresh(std::uint64_t page)
    {
        EXPECT_NE(page, 0u) << where();
        EXPECT_TRUE(issued_.insert(page).second) << "page id " << page << " reused, " << where();
        highest_ = std::max(highest_, page);
    }

    void known(const PageEffectRecord& effect)
    {
        EXPECT_TRUE(records_.contains(effect.page))
            << "effect " << effect.kind << " names unknown page " << effect.page << ", " << where();
    }

    // Performs the effects the way the bridge would, checking each against what it knows.
    void take()
    {
        // Effects are handled in the order they were drained, so a Create must come before other
        // effects that name its page.
        for (const PageEffectRecord& effect : pages_.drain()) {
            switch (effect.kind) {
            case PageEffectCreate: {
                const Target target {effect.plenix, effect.frame};
                EXPECT_FALSE(bound_.contains(target)) << "target bound twice, " << where();
                // An adopted page got its id when the preview was admitted. Calling fresh() again
                // would report it as reused, and since it is already open it does not take the
                // opening slot.
                if (adopting_ == effect.page) {
                    adopting_.reset();
                } else {
                    EXPECT_FALSE(opening_.has_value()) << "second page opening, " << where();
                    fresh(effect.page);
                    opening_ = effect.page;
                }
                records_.insert(effect.page);
                bound_[target] = effect.page;
                break;
            }
            case PageEffectClose:
                known(effect);
                // An abandoned close may come while others are out. For the other kinds closing_
                // must be empty, so they may not follow an abandoned close that is still
                // unanswered either.
                if (effect.detail != PageCloseAbandoned) {
                    EXPECT_TRUE(closing_.empty()) << "second close while one is out, " << where();
                }
                EXPECT_TRUE(closing_.insert(effect.page).second) << where();
                break;
            case PageEffectResume:
            case PageEffectPause:
                known(effect);
                // Kept for report() to answer later, or to drop. Await below carries a token too
                // but asks for no answer, so it just raises the token range.
                requests_.emplace_back(effect.page, effect.token);
                next_token_guess_ = std::max(next_token_guess_, effect.token + 1);
                break;
            case PageEffectAwait:
                next_token_guess_ = std::max(next_token_guess_, effect.token + 1);
                known(effect);
                break;
            case PageEffectActivate:
            case PageEffectDeactivate:
                known(effect);
                break;
            case PageEffectWaiting:
                EXPECT_EQ(effect.page, 0u) << where();
                break;
            default:
                ADD_FAILURE() << "unknown effect kind " << effect.kind << ", " << where();
            }
        }
        // The Create must come in the same step as the adoption, because take() runs directly
        // after act().
        EXPECT_FALSE(adopting_.has_value()) << "adoption without its Create, " << where();
        adopting_.reset();
    }

    void check()
    {
        EXPECT_LE(pages_queued(pages_.get()), 32u) << where();
        // The four groups do not overlap, so their sizes add up: three records, one parked, one
        // private and one reserved preview make 6. The count covers the whole registry, whichever
        // frame the status is asked for.
        const std::size_t expected = records_.size() + parked_.size() + private_.size() + (reserved_preview_ ? 1 : 0);
        EXPECT_EQ(pages_.status(1, 1).residents, expected) << where();
        for (const auto& [target, page] : bound_) {
            if (target.first == 0)
                continue; // child targets have no frame to ask about
            const PageStatus status = pages_.status(target.first, target.second);
            EXPECT_EQ(status.page, page) << where();
            // Holds in both directions: a page is in the closing state exactly while the bridge
            // has a close for it that was neither completed nor refused.
            EXPECT_EQ(status.state == PageStateClosing, closing_.contains(page)) << "page " << page << ", " << where();
            EXPECT_NE(status.state, 0u) << where();
        }
    }

    PagesDriver pages_;
    std::mt19937_64 random_;
    int step_ = 0;
    std::uint64_t now_ = 0;
    std::set<std::uint64_t> issued_;
    std::uint64_t highest_ = 0;
    // Pages that had a Create effect and no Closed event yet. Each of them has one entry in
    // bound_.
    std::set<std::uint64_t> records_;
    std::map<Target, std::uint64_t> bound_;
    // The page whose creation has not been reported yet; at most one new page may be opening at a
    // time.
    std::optional<std::uint64_t> opening_;
    std::set<std::uint64_t> closing_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> requests_;
    std::uint64_t next_token_guess_ = 1;
    std::optional<std::uint64_t> reserved_preview_;
    std::optional<std::uint64_t> adopting_;
    std::set<std::uint64_t> parked_;
    std::set<std::uint64_t> private_;
};

TEST(PagesRandom, AnySequenceKeepsTheInvariants)
{
    // Fixed seeds make up to 40 × 4'000 = 160'000 steps. The loop stops at the first failing seed,
    // which the trace names next to the step.
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Bridge bridge(seed);
        bridge.run(4'000);
        if (::testing::Test::HasFailure())
            break;
    }
}

} // namespace
