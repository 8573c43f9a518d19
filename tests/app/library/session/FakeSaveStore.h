#pragma once

#include "app/library/session/SaveQueueStore.h"

#include <deque>
#include <functional>
#include <vector>

namespace plenix::library::testing {

// A store whose commits wait until the test answers them, in the order they came.
class FakeSaveStore final : public SaveQueueStore {
public:
    struct Commit {
        std::vector<LibraryChange> changes;
        std::vector<Uuid> covers;
        std::optional<std::uint64_t> bookmarkRevision;
        std::function<void(CommitResult)> reply;
    };

    void commit(std::vector<LibraryChange> changes, std::vector<Uuid> covers,
        std::optional<std::uint64_t> bookmarkRevision, std::function<void(CommitResult)> reply) override
    {
        waiting.push_back({std::move(changes), std::move(covers), bookmarkRevision, std::move(reply)});
        ++commits;
    }
    void releaseAsset(const Identity<AssetTag>& asset) override { released.push_back(asset); }
    void cleanAssets(std::int64_t limit, std::function<void(CleanResult)> reply) override
    {
        cleanLimits.push_back(limit);
        if (cleanAnswers.empty()) {
            reply(false);
            return;
        }
        auto answer = std::move(cleanAnswers.front());
        cleanAnswers.pop_front();
        reply(std::move(answer));
    }

    // Answers the oldest waiting commit; what `decide` says, or the next revision.
    const std::vector<LibraryChange>& answer()
    {
        last = std::move(waiting.front());
        waiting.pop_front();
        CommitResult result = decide ? decide(last.changes) : CommitResult(++revision);
        if (result)
            written.insert(written.end(), last.changes.begin(), last.changes.end());
        last.reply(std::move(result));
        // The reply holds the save that holds this store: drop it once answered.
        last.reply = {};
        return last.changes;
    }
    void fail(std::string text)
    {
        decide = [text](const std::vector<LibraryChange>&) {
            return CommitResult(failure(StoreFailure(LibraryFailure {text})));
        };
        answer();
        decide = {};
    }
    // Answers until nothing waits; returns how many commits that took.
    int drain()
    {
        int answered = 0;
        for (; !waiting.empty(); ++answered)
            answer();
        return answered;
    }

    std::function<CommitResult(const std::vector<LibraryChange>&)> decide;
    std::deque<Commit> waiting;
    Commit last;
    std::vector<LibraryChange> written;
    std::vector<Identity<AssetTag>> released;
    std::vector<std::int64_t> cleanLimits;
    std::deque<CleanResult> cleanAnswers;
    std::int64_t revision = 0;
    int commits = 0;
};

} // namespace plenix::library::testing
