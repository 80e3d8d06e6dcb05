// File helpers of the scratch driver: positioned transfers, file names,
// creating the .ZZZ file and the pool of open index and memo files.
#include <cstdio>
#include <cstring>

#include "platform/overlapped_at.h"
#include "platform/win_files.h"
#include "platform/win_system.h"
#include "scratch_table.h"

namespace lqzdb {
namespace {

// Gives the scratch tables their files and limits how many index and memo files are open at once.
// Each open index or memo file holds a pool entry, and the entry and its Storage refer to each
// other, so both sides must be cleared together whichever one starts the closing. When no entry is
// free, the least recently touched file is closed, and its table opens it again through
// OpenIndexFile or OpenMemoFile when next needed. Data files stay outside the pool and are open
// until CloseStorage.
struct PoolEntry {
    uint32_t stamp = 0;  // 0: free
    int kind = 0;
    Storage* owner = nullptr;
};

struct FilePool {
    std::vector<PoolEntry> entries;
    uint32_t clock = 0;
} g_pool;

}  // namespace

// A short read counts as failure, but *got still tells how many bytes arrived; DataRead uses that
// to report a partial result.
bool ReadAt(HANDLE f, uint64_t offset, void* bytes, uint32_t size, uint32_t* got) {
    OVERLAPPED o = platform::OverlappedAt(offset);
    DWORD n = 0;
    const BOOL ok = ReadFile(f, bytes, size, &n, &o);
    if (got) *got = n;
    return ok && n == size;
}

bool WriteAt(HANDLE f, uint64_t offset, const void* bytes, uint32_t size) {
    OVERLAPPED o = platform::OverlappedAt(offset);
    DWORD n = 0;
    return WriteFile(f, bytes, size, &n, &o) && n == size;
}

// The extension begins at the first dot of the file-name part.
std::string WithExtension(const std::string& path, const char* extension) {
    const size_t slash = path.find_last_of("/\\");
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find('.', nameStart);
    std::string base = dot == std::string::npos ? path : path.substr(0, dot);
    // The dot and a three-letter extension need 4 characters, so a base of 258 is cut to 256 and
    // the whole name comes to 260.
    if (base.size() + 4 > 260) base.resize(256);
    return base + "." + extension;
}

// CREATE_NEW fails when the name exists, so an existing file is not overwritten, and
// MakeScratchFile can use a failure as the sign to try the next name.
int CreateDataFile(const std::string& path, HANDLE* file) {
    *file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (*file != INVALID_HANDLE_VALUE) return 0;
    return GetLastError() == ERROR_ACCESS_DENIED ? kEngineAccessDenied : kEngineCannotCreateFile;
}

static bool CompanionLeftBehind(const std::string& dataPath) {
    return GetFileAttributesA(WithExtension(dataPath, "XXX").c_str()) != INVALID_FILE_ATTRIBUTES ||
           GetFileAttributesA(WithExtension(dataPath, "MMM").c_str()) != INVALID_FILE_ATTRIBUTES;
}

// ZZZ<hex>.ZZZ in the temporary folder; the first name not taken wins.
int MakeScratchFile(std::string* path, HANDLE* file) {
    char folder[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathA(sizeof folder, folder);
    // Without a usable temporary folder the files go to the root of drive C.
    std::string dir = (n == 0 || n > 260) ? std::string("c:\\") : std::string(folder);
    if (dir.back() != '/' && dir.back() != '\\') dir += '/';
    const uint32_t tick = GetTickCount();
    for (uint32_t i = 0; i < 1000; ++i) {
        char name[32];
        // Only the low 16 bits are used, so the number has at most four hex digits. A tick of 100
        // gives 133800, which is 2728 after the cut, and the first name tried is ZZZAA8.ZZZ; each
        // further try adds one.
        std::snprintf(name, sizeof name, "ZZZ%X.%s", static_cast<unsigned>(static_cast<uint16_t>(tick * 1338 + i)),
                      "ZZZ");
        const std::string candidate = dir + name;
        if (CreateDataFile(candidate, file) != 0) continue;
        // An index or memo file left by a table that ended without its
        // clean-up still holds the name for those files.
        if (CompanionLeftBehind(candidate)) {
            // The file was opened without sharing, so it has to be closed before it can be
            // deleted.
            CloseHandle(*file);
            *file = INVALID_HANDLE_VALUE;
            DeleteFileA(candidate.c_str());
            continue;
        }
        *path = candidate;
        return 0;
    }
    return kEngineCannotCreateFile;
}

int InitFileSlots(int count) {
    // Files still open are closed through their entries before the entries are thrown away;
    // otherwise their owners would keep slot numbers that no longer mean anything.
    for (size_t i = 0; i < g_pool.entries.size(); ++i) ReleaseFileSlot(static_cast<int>(i));
    g_pool.entries.assign(static_cast<size_t>(count), PoolEntry{});
    g_pool.clock = 0;
    return 0;
}

// Returns a slot number, or an error code, which callers recognise by its being negative. A free
// entry is preferred; otherwise the one with the lowest stamp is taken from its owner.
int AcquireFileSlot(Storage* owner, int kind) {
    int chosen = -1;
    for (size_t i = 0; i < g_pool.entries.size() && chosen < 0; ++i)
        if (g_pool.entries[i].stamp == 0) chosen = static_cast<int>(i);
    if (chosen < 0) {
        uint32_t oldest = 0xFFFFFFFFu;
        for (size_t i = 0; i < g_pool.entries.size(); ++i)
            if (g_pool.entries[i].stamp < oldest) {
                oldest = g_pool.entries[i].stamp;
                chosen = static_cast<int>(i);
            }
        // This happens only when the pool has no entries, as after ExitDB.
        if (chosen < 0) return kEngineNoFreeTempSlot;
        ReleaseFileSlot(chosen);
    }
    PoolEntry& e = g_pool.entries[static_cast<size_t>(chosen)];
    e.stamp = ++g_pool.clock;
    e.kind = kind;
    e.owner = owner;
    return chosen;
}

void TouchFileSlot(int slot) {
    if (slot >= 0 && static_cast<size_t>(slot) < g_pool.entries.size()) g_pool.entries[static_cast<size_t>(slot)].stamp = ++g_pool.clock;
}

void ReleaseFileSlot(int slot) {
    if (slot < 0 || static_cast<size_t>(slot) >= g_pool.entries.size()) return;
    PoolEntry& e = g_pool.entries[static_cast<size_t>(slot)];
    if (e.stamp == 0) return;
    Storage* owner = e.owner;
    // The entry is emptied and the owner's slot number set to -1 before the file is closed.
    // CloseIndexFile and CloseMemoFile then skip their own pool step and only close the handle.
    e = PoolEntry{};
    if (!owner) return;
    if (owner->indexPoolSlot == slot) {
        owner->indexPoolSlot = -1;
        CloseIndexFile(owner);
    }
    if (owner->memoPoolSlot == slot) {
        owner->memoPoolSlot = -1;
        CloseMemoFile(owner);
    }
}

void ReleaseSlotsOf(Storage* owner) {
    for (size_t i = 0; i < g_pool.entries.size(); ++i)
        if (g_pool.entries[i].stamp != 0 && g_pool.entries[i].owner == owner) ReleaseFileSlot(static_cast<int>(i));
}

void CloseIndexFile(Storage* s) {
    if (s->indexFile.file != INVALID_HANDLE_VALUE && s->indexFile.file != nullptr) CloseHandle(s->indexFile.file);
    s->indexFile.file = INVALID_HANDLE_VALUE;
    // A slot number is still set here only when the close did not come from ReleaseFileSlot; the
    // entry is then freed directly.
    if (s->indexPoolSlot >= 0) {
        const int slot = s->indexPoolSlot;
        s->indexPoolSlot = -1;
        g_pool.entries[static_cast<size_t>(slot)] = PoolEntry{};
    }
}

void CloseMemoFile(Storage* s) {
    if (s->memo != INVALID_HANDLE_VALUE) CloseHandle(s->memo);
    s->memo = INVALID_HANDLE_VALUE;
    if (s->memoPoolSlot >= 0) {
        const int slot = s->memoPoolSlot;
        s->memoPoolSlot = -1;
        g_pool.entries[static_cast<size_t>(slot)] = PoolEntry{};
    }
}

int OpenIndexFile(ScratchTable* t) {
    Storage* s = t->st.get();
    if (s->indexPoolSlot >= 0 && s->indexFile.file != INVALID_HANDLE_VALUE) {
        TouchFileSlot(s->indexPoolSlot);
        return 0;
    }
    const int slot = AcquireFileSlot(s, kSlotKindIndex);
    if (slot < 0) return slot;
    const std::string name = WithExtension(s->path, "XXX");
    HANDLE f = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        // The file is created only the first time. Once indexFileMade is set, a missing file is an
        // error, because an empty file would not match the index data the table believes it has.
        if ((e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) && !s->indexFileMade) {
            f = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
            if (f != INVALID_HANDLE_VALUE) {
                s->indexFileMade = true;
                // A new file has no blocks and nothing on either free list; these values live in
                // memory, so they must be reset together with the file.
                s->indexFile.blockCount = 0;
                s->indexFile.freeNodeHead = kIndexNoBlock;
                s->indexFile.freeLeafHead = kIndexNoBlock;
                s->indexFile.nodeSize = 1024;
                s->indexFile.leafSize = 4096;
            }
        }
    }
    if (f == INVALID_HANDLE_VALUE) {
        // The slot was taken before the file was opened, so a failure gives it back; otherwise it
        // would count as in use with no file behind it.
        g_pool.entries[static_cast<size_t>(slot)] = PoolEntry{};
        return GetLastError() == ERROR_TOO_MANY_OPEN_FILES ? kEngineTooManyOpenFiles : kStatusIndexOpen;
    }
    s->indexFile.file = f;
    s->indexPoolSlot = slot;
    return 0;
}

int CreateMemoFile(ScratchTable* t) {
    Storage* s = t->st.get();
    const std::string name = WithExtension(s->path, "MMM");
    HANDLE f = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (f == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_EXISTS ? kStatusMemoExists : kStatusMemoOpen;
    // The file is only made here. OpenMemoFile opens it on demand and takes the pool slot then.
    CloseHandle(f);
    s->memoFileMade = true;
    s->memoFreeHead = 0;
    return 0;
}

int OpenMemoFile(ScratchTable* t) {
    Storage* s = t->st.get();
    if (s->memo != INVALID_HANDLE_VALUE) {
        TouchFileSlot(s->memoPoolSlot);
        return 0;
    }
    const std::string name = WithExtension(s->path, "MMM");
    HANDLE f = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return kStatusMemoOpen;
    // The memo file is opened before its slot is taken, the other way round from the index file,
    // so here a failure has to close the handle.
    const int slot = AcquireFileSlot(s, kSlotKindMemo);
    if (slot < 0) {
        CloseHandle(f);
        return slot;
    }
    s->memo = f;
    s->memoPoolSlot = slot;
    return 0;
}

void CloseStorage(Storage* s, bool deleteFiles) {
    // Pool entries naming this storage go first, since they hold a plain pointer to it that would
    // dangle once it is destroyed.
    ReleaseSlotsOf(s);
    CloseIndexFile(s);
    CloseMemoFile(s);
    FreeIndexSlots(s);
    if (s->data != INVALID_HANDLE_VALUE) CloseHandle(s->data);
    s->data = INVALID_HANDLE_VALUE;
    // An empty path means that this storage made no file; CreateTable clears the path when
    // creation fails, which keeps another table's file of that name from being deleted.
    if (deleteFiles && !s->path.empty()) {
        // This keeps Windows from showing a message box for critical disk errors during the
        // deletes; the earlier mode is put back afterwards.
        const UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS);
        // The data file goes last: while it exists its name, and with it
        // the names of its index and memo files, stay taken.
        DeleteFileA(WithExtension(s->path, "XXX").c_str());
        DeleteFileA(WithExtension(s->path, "MMM").c_str());
        DeleteFileA(s->path.c_str());
        SetErrorMode(mode);
    }
}

// Fresh empty contents in a new temporary file, with a memo file when the
// table has memo fields.
int NewStorage(ScratchTable* t, std::unique_ptr<Storage>* out) {
    auto s = std::make_unique<Storage>();
    s->indexFile.file = INVALID_HANDLE_VALUE;
    int r = MakeScratchFile(&s->path, &s->data);
    if (r != 0) return r;
    // CreateMemoFile works on t->st, so the new storage takes that place for the call and the
    // table's own contents are put back on both paths. On success the table is unchanged and the
    // caller owns the new storage.
    std::unique_ptr<Storage> previous = std::move(t->st);
    t->st = std::move(s);
    if (t->hasMemos) r = CreateMemoFile(t);
    if (r != 0) {
        CloseStorage(t->st.get(), true);
        t->st = std::move(previous);
        return r;
    }
    *out = std::move(t->st);
    t->st = std::move(previous);
    return 0;
}

}  // namespace lqzdb
