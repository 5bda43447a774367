#pragma once
// A SQLite VFS for the stand-in's tests that makes the database fail as a
// full disk, a lock that another process holds, or a read-only file would.
// It wraps the default VFS and becomes the default while it lives, so that a
// job run in the test process opens its database through it. Nothing is
// failed until a fault is chosen.
#include <sqlite3.h>

#include <cstring>

namespace simtest {

class FaultyVfs {
public:
    enum class Fault { none, diskFull, locked, readOnly };

    FaultyVfs() {
        real = sqlite3_vfs_find(nullptr);
        vfs = *real;
        vfs.zName = "simtest-faulty";
        vfs.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
        vfs.pAppData = this;
        vfs.xOpen = &open;
        methods.iVersion = 1;
        methods.xClose = [](sqlite3_file* f) {
            const int r =
                inner(f)->pMethods != nullptr ? inner(f)->pMethods->xClose(inner(f)) : SQLITE_OK;
            return r;
        };
        methods.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
            return inner(f)->pMethods->xRead(inner(f), b, n, o);
        };
        methods.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
            if (owner(f)->fault == Fault::diskFull) return SQLITE_FULL;
            return inner(f)->pMethods->xWrite(inner(f), b, n, o);
        };
        methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) {
            return inner(f)->pMethods->xTruncate(inner(f), n);
        };
        methods.xSync = [](sqlite3_file* f, int flags) {
            return inner(f)->pMethods->xSync(inner(f), flags);
        };
        methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) {
            return inner(f)->pMethods->xFileSize(inner(f), n);
        };
        methods.xLock = [](sqlite3_file* f, int level) {
            // Another process holds the database: reading goes, writing waits.
            if (owner(f)->fault == Fault::locked && level >= SQLITE_LOCK_RESERVED)
                return SQLITE_BUSY;
            return inner(f)->pMethods->xLock(inner(f), level);
        };
        methods.xUnlock = [](sqlite3_file* f, int level) {
            return inner(f)->pMethods->xUnlock(inner(f), level);
        };
        methods.xCheckReservedLock = [](sqlite3_file* f, int* out) {
            return inner(f)->pMethods->xCheckReservedLock(inner(f), out);
        };
        methods.xFileControl = [](sqlite3_file* f, int op, void* arg) {
            return inner(f)->pMethods->xFileControl(inner(f), op, arg);
        };
        methods.xSectorSize = [](sqlite3_file* f) {
            return inner(f)->pMethods->xSectorSize(inner(f));
        };
        methods.xDeviceCharacteristics = [](sqlite3_file* f) {
            return inner(f)->pMethods->xDeviceCharacteristics(inner(f));
        };
        sqlite3_vfs_register(&vfs, 1);
    }
    ~FaultyVfs() {
        sqlite3_vfs_unregister(&vfs);
        sqlite3_vfs_register(real, 1);
    }
    FaultyVfs(const FaultyVfs&) = delete;
    FaultyVfs& operator=(const FaultyVfs&) = delete;

    Fault fault = Fault::none;

private:
    struct File {
        sqlite3_file base;
        FaultyVfs* owner;
        // The real VFS's file follows.
    };
    static sqlite3_file* inner(sqlite3_file* f) {
        return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + sizeof(File));
    }
    static FaultyVfs* owner(sqlite3_file* f) { return reinterpret_cast<File*>(f)->owner; }

    static int open(sqlite3_vfs* v, const char* name, sqlite3_file* f, int flags, int* outFlags) {
        auto* self = static_cast<FaultyVfs*>(v->pAppData);
        // A file the system lets us read only: SQLite opens it read-only.
        if (self->fault == Fault::readOnly && (flags & SQLITE_OPEN_MAIN_DB) != 0)
            flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
        auto* file = reinterpret_cast<File*>(f);
        std::memset(file, 0, sizeof(File));
        const int r = self->real->xOpen(self->real, name, inner(f), flags, outFlags);
        file->owner = self;
        file->base.pMethods = inner(f)->pMethods != nullptr ? &self->methods : nullptr;
        return r;
    }

    sqlite3_vfs* real;
    sqlite3_vfs vfs;
    sqlite3_io_methods methods{};
};

}  // namespace simtest
