#pragma once

// A SQLite VFS for tests that wraps the default one and fails chosen writes or syncs. It
// keeps, per file, the contents at the last successful sync, so a test can also throw away
// everything written after it, as a power loss would.

#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>

namespace plenix::library::testing {

class FaultVfs {
public:
    enum class Operation { write, sync };
    // `once`: only the N-th operation fails. `crash`: the N-th fails and so does every
    // write, sync, truncation and deletion after it, as if the machine had stopped there.
    enum class Mode { once, crash };

    static constexpr const char* name = "plenix-faults";

    // Registers the VFS (not as the default).
    FaultVfs();
    ~FaultVfs();
    FaultVfs(const FaultVfs&) = delete;
    FaultVfs& operator=(const FaultVfs&) = delete;

    // While set, connections opened without a VFS name get this one; a connection keeps the
    // VFS it was opened with.
    void setDefault(bool isDefault);

    // Counts operations from zero again; `failing` 0 never fails.
    void arm(Operation operation, int failing, int errorCode, Mode mode);
    int writes() const { return writes_; }
    int syncs() const { return syncs_; }
    bool fired() const { return fired_; }
    bool dead() const { return dead_; }

    // Puts every file written since its last successful sync back to what it held then.
    // Call with no connection open.
    void dropUnsynced();

    // Private to the implementation.
    struct File;
    int write(File* file, const void* data, int amount, sqlite3_int64 offset);
    int truncate(File* file, sqlite3_int64 size);
    int sync(File* file, int flags);
    int remove(const char* path, int syncDirectory);
    sqlite3_vfs* base() const { return base_; }

private:
    bool failsNow(Operation operation);
    void keepSynced(File* file);

    sqlite3_vfs vfs_ {};
    sqlite3_vfs* base_ = nullptr;
    Operation operation_ = Operation::write;
    int failing_ = 0;
    int errorCode_ = SQLITE_IOERR;
    Mode mode_ = Mode::once;
    int writes_ = 0;
    int syncs_ = 0;
    bool fired_ = false;
    bool dead_ = false;
    // Contents at the last sync of every file changed since.
    std::map<std::string, std::string> synced_;
};

} // namespace plenix::library::testing
