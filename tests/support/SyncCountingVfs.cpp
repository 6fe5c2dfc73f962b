/*
 * Makes a wrapping SQLite VFS the default; its files hold a one-field header followed by the
 * default VFS's own file. openFile opens that inner file and installs a method table whose entries
 * each forward to it, and fileSync first reports the sync to the installed SyncCountingVfs. The
 * wrapper, the wrapped VFS and the installed object are file-scope globals that the constructor
 * fills and the destructor clears.
 */
#include "support/SyncCountingVfs.h"

#include <sqlite3.h>

namespace test {

namespace {

// Atomic because syncs may come from any thread, while the constructor and destructor set it.
std::atomic<SyncCountingVfs*> installed{nullptr};
sqlite3_vfs* wrapped = nullptr;
sqlite3_vfs wrapper;

// Our part of a file, followed by the wrapped file system's part.
struct File {
    // SQLite sees only this; its pMethods points at the forwarding table, and the inner file
    // begins right after it.
    sqlite3_file base;
};

// Steps one header past the start, to where openFile placed the inner file.
sqlite3_file* inner(sqlite3_file* file) { return reinterpret_cast<sqlite3_file*>(reinterpret_cast<File*>(file) + 1); }
const sqlite3_io_methods& innerMethods(sqlite3_file* file) { return *inner(file)->pMethods; }

int fileClose(sqlite3_file* f) { return innerMethods(f).xClose(inner(f)); }
int fileRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return innerMethods(f).xRead(inner(f), b, n, o); }
int fileWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o)
{
    return innerMethods(f).xWrite(inner(f), b, n, o);
}
int fileTruncate(sqlite3_file* f, sqlite3_int64 size) { return innerMethods(f).xTruncate(inner(f), size); }
int fileSync(sqlite3_file* f, int flags)
{
    if (auto* vfs = installed.load())
        vfs->counted();
    return innerMethods(f).xSync(inner(f), flags);
}
int fileSize(sqlite3_file* f, sqlite3_int64* size) { return innerMethods(f).xFileSize(inner(f), size); }
int fileLock(sqlite3_file* f, int level) { return innerMethods(f).xLock(inner(f), level); }
int fileUnlock(sqlite3_file* f, int level) { return innerMethods(f).xUnlock(inner(f), level); }
int fileReserved(sqlite3_file* f, int* out) { return innerMethods(f).xCheckReservedLock(inner(f), out); }
int fileControl(sqlite3_file* f, int op, void* arg) { return innerMethods(f).xFileControl(inner(f), op, arg); }
int fileSectorSize(sqlite3_file* f) { return innerMethods(f).xSectorSize(inner(f)); }
int fileCharacteristics(sqlite3_file* f) { return innerMethods(f).xDeviceCharacteristics(inner(f)); }
int fileShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    return innerMethods(f).xShmMap(inner(f), region, size, extend, out);
}
int fileShmLock(sqlite3_file* f, int offset, int n, int flags) { return innerMethods(f).xShmLock(inner(f), offset, n, flags); }
void fileShmBarrier(sqlite3_file* f) { innerMethods(f).xShmBarrier(inner(f)); }
int fileShmUnmap(sqlite3_file* f, int remove) { return innerMethods(f).xShmUnmap(inner(f), remove); }
int fileFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    return innerMethods(f).xFetch(inner(f), offset, amount, out);
}
int fileUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) { return innerMethods(f).xUnfetch(inner(f), offset, page); }

// A version-3 table, so SQLite may call the shared-memory and fetch entries too; each one forwards
// to the inner file's table.
const sqlite3_io_methods methods = {
    3,           fileClose,          fileRead,    fileWrite,      fileTruncate,   fileSync,
    fileSize,    fileLock,           fileUnlock,  fileReserved,   fileControl,    fileSectorSize,
    fileCharacteristics, fileShmMap, fileShmLock, fileShmBarrier, fileShmUnmap,   fileFetch,
    fileUnfetch,
};

// SQLite supplies szOsFile bytes; the inner VFS opens into the part after the header.
int openFile(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    sqlite3_file* own = inner(file);
    const int rc = wrapped->xOpen(wrapped, name, own, flags, outFlags);
    // When the inner open left pMethods null, ours stays null as well, so SQLite does not call
    // xClose on a file that never opened.
    file->pMethods = own->pMethods ? &methods : nullptr;
    return rc;
}

} // namespace

SyncCountingVfs::SyncCountingVfs()
    : owner_(std::this_thread::get_id())
{
    // Null asks SQLite for the current default VFS.
    wrapped = sqlite3_vfs_find(nullptr);
    // Everything is copied and only xOpen, the name and the file size replaced, so other VFS calls
    // such as delete or access go straight to the default's functions.
    wrapper = *wrapped;
    // pNext belongs to SQLite's list of registered file systems and is cleared before registering.
    wrapper.pNext = nullptr;
    wrapper.zName = "sync-counting";
    // Room for our header plus the inner file: with an inner size of 120 bytes, the header's size
    // plus 120.
    wrapper.szOsFile = static_cast<int>(sizeof(File)) + wrapped->szOsFile;
    wrapper.xOpen = openFile;
    // Set before registration, so the first sync of any file opened under the wrapper is already
    // counted.
    installed = this;
    // The 1 makes the wrapper the default, so opens that name no VFS use it.
    sqlite3_vfs_register(&wrapper, 1);
}

SyncCountingVfs::~SyncCountingVfs()
{
    // The old default is made default again before the wrapper leaves the list.
    sqlite3_vfs_register(wrapped, 1);
    sqlite3_vfs_unregister(&wrapper);
    installed = nullptr;
}

void SyncCountingVfs::counted()
{
    // The thread that built the object counts as its own; every other thread goes to others_.
    if (std::this_thread::get_id() == owner_)
        ++own_;
    else
        ++others_;
}

} // namespace test
