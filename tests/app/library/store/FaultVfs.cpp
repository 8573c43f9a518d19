/*
 * Puts a SQLite VFS in front of the default one that can fail a chosen write or sync and can
 * simulate a power loss. SQLite calls the free functions, which forward most operations to the
 * real file and send writes, truncations, syncs and deletions to the owning FaultVfs. That object
 * counts writes and syncs against the armed fault and keeps, by path, what each changed file held
 * at its last sync. After a fault, dropUnsynced() puts those contents back on disk.
 */
#include "tests/app/library/store/FaultVfs.h"

#include <cstdlib>
#include <fstream>

namespace plenix::library::testing {

// SQLite allocates this block by szOsFile and passes it around as a sqlite3_file pointer, so
// `base` must come first and the real layer's file lies directly behind the struct. No constructor
// runs on that memory, which is why the path is a plain pointer, set on opening and deleted on
// closing.
struct FaultVfs::File {
    sqlite3_file base;
    FaultVfs* owner;
    std::string* path; // null for files without a name
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

namespace {

using File = FaultVfs::File;

File* asFile(sqlite3_file* file)
{
    return reinterpret_cast<File*>(file);
}
FaultVfs* owner(sqlite3_vfs* vfs)
{
    return static_cast<FaultVfs*>(vfs->pAppData);
}

// The real file is closed first, then the path is freed. The block itself belongs to SQLite and is
// not released here.
int fileClose(sqlite3_file* file)
{
    auto* wrapped = asFile(file);
    const int result = wrapped->real()->pMethods->xClose(wrapped->real());
    delete wrapped->path;
    wrapped->path = nullptr;
    return result;
}
int fileRead(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset)
{
    auto* real = asFile(file)->real();
    return real->pMethods->xRead(real, data, amount, offset);
}
int fileWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    return asFile(file)->owner->write(asFile(file), data, amount, offset);
}
int fileTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    return asFile(file)->owner->truncate(asFile(file), size);
}
int fileSync(sqlite3_file* file, int flags)
{
    return asFile(file)->owner->sync(asFile(file), flags);
}
int fileSize(sqlite3_file* file, sqlite3_int64* size)
{
    auto* real = asFile(file)->real();
    return real->pMethods->xFileSize(real, size);
}
int fileLock(sqlite3_file* file, int lock)
{
    auto* real = asFile(file)->real();
    return real->pMethods->xLock(real, lock);
}
int fileUnlock(sqlite3_file* file, int lock)
{
    auto* real = asFile(file)->real();
    return real->pMethods->xUnlock(real, lock);
}
int fileCheckReservedLock(sqlite3_file* file, int* out)
{
    auto* real = asFile(file)->real();
    return real->pMethods->xCheckReservedLock(real, out);
}
int fileControl(sqlite3_file* file, int operation, void* argument)
{
    auto* real = asFile(file)->real();
    return real->pMethods->xFileControl(real, operation, argument);
}
int fileSectorSize(sqlite3_file* file)
{
    auto* real = asFile(file)->real();
    return real->pMethods->xSectorSize(real);
}
int fileDeviceCharacteristics(sqlite3_file* file)
{
    auto* real = asFile(file)->real();
    return real->pMethods->xDeviceCharacteristics(real);
}
// Shared memory goes straight to the real file. It is neither counted as a write nor kept as
// unsynced contents.
int fileShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out)
{
    auto* real = asFile(file)->real();
    return real->pMethods->xShmMap(real, region, size, extend, out);
}
int fileShmLock(sqlite3_file* file, int offset, int count, int flags)
{
    auto* real = asFile(file)->real();
    return real->pMethods->xShmLock(real, offset, count, flags);
}
void fileShmBarrier(sqlite3_file* file)
{
    auto* real = asFile(file)->real();
    real->pMethods->xShmBarrier(real);
}
int fileShmUnmap(sqlite3_file* file, int deleteFlag)
{
    auto* real = asFile(file)->real();
    return real->pMethods->xShmUnmap(real, deleteFlag);
}

// Version 2: shared memory for the write-ahead log, but no memory-mapped reads, so
// every change of a file passes through the write method.
const sqlite3_io_methods fileMethods {2, fileClose, fileRead, fileWrite, fileTruncate, fileSync, fileSize, fileLock,
    fileUnlock, fileCheckReservedLock, fileControl, fileSectorSize, fileDeviceCharacteristics, fileShmMap, fileShmLock,
    fileShmBarrier, fileShmUnmap, nullptr, nullptr};

int vfsOpen(sqlite3_vfs* vfs, const char* path, sqlite3_file* file, int flags, int* outFlags)
{
    auto* wrapped = asFile(file);
    // SQLite calls xClose whenever the methods are set, even after a failed open. They stay null
    // until the real file is open, so a failure never leads to closing a half-built wrapper.
    wrapped->base.pMethods = nullptr;
    wrapped->owner = owner(vfs);
    wrapped->path = nullptr;
    auto* base = wrapped->owner->base();
    const int result = base->xOpen(base, path, wrapped->real(), flags, outFlags);
    if (result != SQLITE_OK) {
        // The real file is closed by its own layer on failure when it set methods.
        if (wrapped->real()->pMethods != nullptr)
            wrapped->real()->pMethods->xClose(wrapped->real());
        return result;
    }
    wrapped->path = path != nullptr ? new std::string(path) : nullptr;
    wrapped->base.pMethods = &fileMethods;
    return SQLITE_OK;
}

int vfsDelete(sqlite3_vfs* vfs, const char* path, int syncDirectory)
{
    return owner(vfs)->remove(path, syncDirectory);
}

// Reads the whole file through the real layer, so the read is not subject to an armed fault. A
// failed or short read aborts the test run, because a wrong copy would later be written back as
// the synced state.
std::string readAll(sqlite3_file* real)
{
    sqlite3_int64 size = 0;
    if (real->pMethods->xFileSize(real, &size) != SQLITE_OK)
        std::abort();
    std::string contents(static_cast<std::size_t>(size), '\0');
    if (size > 0 && real->pMethods->xRead(real, contents.data(), static_cast<int>(size), 0) != SQLITE_OK)
        std::abort();
    return contents;
}

} // namespace

FaultVfs::FaultVfs()
{
    base_ = sqlite3_vfs_find(nullptr);
    // Copying the default VFS keeps its other methods, such as path and time handling, and only
    // opening and deleting are replaced. The list link is cleared because registration sets its
    // own.
    vfs_ = *base_;
    vfs_.pNext = nullptr;
    vfs_.zName = name;
    vfs_.pAppData = this;
    // Room for the wrapper and the real file in one block. With less, the real layer would write
    // past the end.
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + base_->szOsFile;
    vfs_.xOpen = vfsOpen;
    vfs_.xDelete = vfsDelete;
    sqlite3_vfs_register(&vfs_, 0);
}

FaultVfs::~FaultVfs()
{
    sqlite3_vfs_unregister(&vfs_);
    // Makes the real VFS the default again, even if setDefault(true) was the last call.
    sqlite3_vfs_register(base_, 1);
}

void FaultVfs::setDefault(bool isDefault)
{
    sqlite3_vfs_register(isDefault ? &vfs_ : base_, 1);
}

// Starts both counts anew and ends an earlier crash, but leaves the kept contents as they are.
// `failing` counts from 1: arming write 3 lets two writes through and fails the third.
void FaultVfs::arm(Operation operation, int failing, int errorCode, Mode mode)
{
    operation_ = operation;
    failing_ = failing;
    errorCode_ = errorCode;
    mode_ = mode;
    writes_ = 0;
    syncs_ = 0;
    fired_ = false;
    dead_ = false;
}

bool FaultVfs::failsNow(Operation operation)
{
    // After a crash every write and sync fails, and truncations and deletions check the same flag,
    // so the disk stays as it was at that moment.
    if (dead_)
        return true;
    // Writes and syncs are counted apart, so syncs in between do not shift which write fails. The
    // count must match exactly, so outside crash mode the fault strikes once and the next write
    // passes.
    const int count = operation == Operation::write ? ++writes_ : ++syncs_;
    if (operation != operation_ || count != failing_)
        return false;
    fired_ = true;
    dead_ = mode_ == Mode::crash;
    return true;
}

void FaultVfs::keepSynced(File* file)
{
    // The first change after a sync records what the sync left.
    if (file->path != nullptr && !synced_.contains(*file->path))
        synced_.emplace(*file->path, readAll(file->real()));
}

// A failing write returns before anything is kept or written, so the file stays untouched. Only
// SQLITE_FULL is passed on as armed; another code becomes the general write error.
int FaultVfs::write(File* file, const void* data, int amount, sqlite3_int64 offset)
{
    if (failsNow(Operation::write))
        return errorCode_ == SQLITE_FULL ? SQLITE_FULL : SQLITE_IOERR_WRITE;
    keepSynced(file);
    return file->real()->pMethods->xWrite(file->real(), data, amount, offset);
}

int FaultVfs::truncate(File* file, sqlite3_int64 size)
{
    // Truncations are not counted and cannot be armed, but they fail after a crash.
    if (dead_)
        return SQLITE_IOERR_TRUNCATE;
    keepSynced(file);
    return file->real()->pMethods->xTruncate(file->real(), size);
}

int FaultVfs::sync(File* file, int)
{
    if (failsNow(Operation::sync))
        return errorCode_ == SQLITE_FULL ? SQLITE_FULL : SQLITE_IOERR_FSYNC;
    // Durability is what the kept contents model; the real disk need not be flushed.
    if (file->path != nullptr)
        synced_.erase(*file->path);
    return SQLITE_OK;
}

int FaultVfs::remove(const char* path, int syncDirectory)
{
    if (dead_)
        return SQLITE_IOERR_DELETE;
    const int result = base_->xDelete(base_, path, syncDirectory);
    // A deletion counts as lasting at once. Were the copy kept, dropUnsynced() would bring the
    // file back.
    if (result == SQLITE_OK)
        synced_.erase(path);
    return result;
}

// If a file held A at its last sync and then received B and C, it holds A again afterwards. A file
// that was empty at its first change becomes empty, and files without unsynced changes are not
// touched.
void FaultVfs::dropUnsynced()
{
    for (const auto& [path, contents] : synced_) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    }
    synced_.clear();
}

} // namespace plenix::library::testing
