#pragma once

// The store calls the save queue makes. They run on the store's actor and answer on the main
// thread; tests hand in a store whose answers they release themselves.

#include "app/library/changes/LibraryChange.h"
#include "app/library/records/Expected.h"
#include "app/library/records/Identity.h"
#include "app/library/records/Uuid.h"
#include "app/library/session/LibraryStoreActor.h"
#include "app/library/store/StoreFailure.h"
#include "platform/Executor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace plenix::library {

class SaveQueueStore {
public:
    using CommitResult = Expected<std::int64_t, StoreFailure>;
    using CleanResult = Expected<bool, StoreFailure>;

    virtual ~SaveQueueStore() = default;
    virtual void commit(std::vector<LibraryChange> changes, std::vector<Uuid> retainingBookmarkCovers,
        std::optional<std::uint64_t> bookmarkRevision, std::function<void(CommitResult)> reply) = 0;
    virtual void releaseAsset(const Identity<AssetTag>& asset) = 0;
    virtual void cleanAssets(std::int64_t limit, std::function<void(CleanResult)> reply) = 0;
};

// The shared store on its disk actor, answering on `main` (which must outlive the store).
std::shared_ptr<SaveQueueStore> actorSaveStore(std::shared_ptr<LibraryStoreActor> actor, platform::Executor& main);

} // namespace plenix::library
