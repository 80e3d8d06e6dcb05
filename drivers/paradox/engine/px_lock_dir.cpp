#include "px_lock_dir.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "px_files.h"
#include "px_lock_entries.h"
#include "px_net_control.h"
#include "px_net_locks.h"
#include "px_status.h"

namespace lqpdx {
namespace {

constexpr uint32_t kBlock = 1024;
constexpr uint32_t kMaxBlockKb = 5;
constexpr uint32_t kDirEntry = 20;
constexpr uint32_t kDirListAt = 242, kDirListSize = 5, kNextFreeAt = 264, kStampAt = 269, kNetDirAt = 110;
constexpr uint16_t kMovedMark = 0xFFFD;
constexpr uint32_t kStubSize = 110;
constexpr const char* kLockDirName = "PDOXUSRS.LCK";
constexpr const char* kOldDirName = "PARADOX.LCK";
constexpr const char* kUsersEntry = "PARADOX";

// Where a table's lock block was last found: its directory slot, which
// never changes while the directory is joined (entries are never taken out,
// and the file stays while this process's own entry is in it), and the
// block, which only the holder of the table's byte moves, leaving a stub.
struct KnownBlock {
    std::string name;
    uint32_t slot = 0;
    uint32_t block = 0;
    uint32_t sizeKb = 1;  // as last read
};

struct DirNode {
    std::string dir;
    HANDLE file = nullptr;
    int uses = 0;
    std::vector<KnownBlock> known;
};

std::vector<DirNode>& Nodes() {
    static std::vector<DirNode> nodes;
    return nodes;
}

DirNode* FindNode(const std::string& dir) {
    for (DirNode& n : Nodes())
        if (n.dir == dir) return &n;
    return nullptr;
}

void DropNode(const std::string& dir) {
    auto& nodes = Nodes();
    nodes.erase(std::remove_if(nodes.begin(), nodes.end(), [&](const DirNode& n) { return n.dir == dir; }),
                nodes.end());
}

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// The table's base name as directory entries keep it: upper case, at most 13 characters.
std::string BaseNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = base.find('.');
    if (dot != std::string::npos) base.resize(dot);
    if (base.size() > 13) base.resize(13);
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return base;
}

bool Elapsed(std::chrono::steady_clock::time_point start) {
    return std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(PxWaitBound());
}

// Reads block n (following move stubs) into `out` (5120 bytes); `at` gets
// the block's real number. A block expected to be `guessKb` KB is read in
// one call (what lies beyond its real size is not kept).
int ReadDirBlock(HANDLE f, uint32_t n, uint8_t* out, uint32_t* at, uint32_t guessKb = 1) {
    for (int hops = 0; hops < 8; ++hops) {
        const uint32_t first = n == 0 || guessKb < 1 || guessKb > kMaxBlockKb ? kBlock : guessKb * kBlock;
        const int64_t got = PxReadAt(f, static_cast<int64_t>(n) * kBlock, out, first);
        if (got < static_cast<int64_t>(kBlock)) return PxFail(26600, kPxIoError);
        *at = n;
        if (n == 0) return 0;
        const uint32_t size = bytes::Get16(out + 2);
        if (size == kMovedMark) {
            n = bytes::Get16(out + 6);
            continue;
        }
        if (size == 0 || size > kMaxBlockKb) return PxFail(26602, kPxIoError);
        const uint32_t have = static_cast<uint32_t>(got), want = size * kBlock;
        if (have > want) std::memset(out + want, 0, have - want);
        if (have < want && PxReadAt(f, static_cast<int64_t>(n) * kBlock + have, out + have, want - have) !=
                               static_cast<int64_t>(want - have))
            return PxFail(26604, kPxIoError);
        return 0;
    }
    return PxFail(26605, kPxIoError);  // move stubs that lead in a circle
}

// Reads a table's (or the users') lock block. A number that leads to a
// directory block is damage: the block's write-back would overwrite it.
int ReadLockBlock(HANDLE f, uint32_t n, uint8_t* out, uint32_t* at, uint32_t guessKb = 1) {
    if (const int r = ReadDirBlock(f, n, out, at, guessKb); r != 0) return r;
    if (*at == 0 || bytes::Get16(out) == 0xFFFF) return PxFail(26606, kPxIoError);
    return 0;
}

int WriteDirBlock(HANDLE f, uint32_t n, const uint8_t* block) {
    const uint32_t size = n == 0 ? kBlock : bytes::Get16(block + 2) * kBlock;
    if (size == 0 || size > kMaxBlockKb * kBlock) return PxFail(26702, kPxIoError);
    return PxWriteAt(f, static_cast<int64_t>(n) * kBlock, block, size) == size ? 0 : PxFail(26700, kPxIoError);
}

bool HeaderValid(const uint8_t* h) {
    return h[0] == '#' && h[3] == 2 && std::strncmp(reinterpret_cast<const char*>(h + 12), kNewerFormat, 20) == 0;
}

struct DirLookup {
    uint8_t header[kBlock];
    uint8_t dir[kLockImageSize];
    uint32_t dirBlock = 0;     // real number of the directory block searched last
    uint32_t fileBlocks = 0;   // blocks the file held when the header was read
    uint32_t listPos = 0;
    uint32_t entry = 0;        // 0-based position in the directory block
    uint32_t slot = 0;
    uint16_t lockBlock = 0;    // 0: not found
    bool full = false;         // the directory block has no free entry
};

uint32_t EntriesPerBlock(const uint8_t* dir) { return (bytes::Get16(dir + 2) * kBlock - 6) / kDirEntry; }

int FindDirEntry(HANDLE f, const std::string& name, DirLookup* l) {
    uint32_t at = 0;
    if (const int r = ReadDirBlock(f, 0, l->header, &at); r != 0) return r;
    if (!HeaderValid(l->header)) return PxFail(26500, kPxNotNewForm);
    const int64_t size = PxFileSize(f);
    l->fileBlocks = size > 0 ? static_cast<uint32_t>((size + kBlock - 1) / kBlock) : 0;
    for (uint32_t pos = 0; pos < kDirListSize; ++pos) {
        const uint32_t listed = bytes::Get32(l->header + kDirListAt + 4 * pos);
        if (listed == 0) break;
        if (const int r = ReadDirBlock(f, listed, l->dir, &l->dirBlock); r != 0) return r;
        if (bytes::Get16(l->dir) != 0xFFFF) return PxFail(26501, kPxIoError);
        l->listPos = pos;
        const uint32_t count = EntriesPerBlock(l->dir);
        l->full = true;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = l->dir + 6 + i * kDirEntry;
            const std::string entryName(reinterpret_cast<const char*>(e + 4), strnlen(reinterpret_cast<const char*>(e + 4), 14));
            if (entryName.empty() || strcasecmp(entryName.c_str(), name.c_str()) == 0) {
                l->entry = i;
                l->slot = count * pos + i + 1;
                l->lockBlock = entryName.empty() ? 0 : bytes::Get16(e);
                l->full = false;
                return 0;
            }
        }
    }
    return 0;
}

// Takes `count` blocks at the next free block. That block lies at the end
// of the file, unless the file is damaged or a user was killed between
// writing a block there and the header: new blocks then go to the end of the
// file, never over blocks in use. Block numbers are 16 bits wide and 0xFFFD
// marks a move stub: a file that would pass it is full.
int TakeBlocks(DirLookup* l, uint32_t count, uint32_t* taken) {
    const uint32_t n = std::max<uint32_t>({bytes::Get16(l->header + kNextFreeAt), l->fileBlocks, 3});
    if (n + count >= kMovedMark) return PxFail(26912, kPxIoError);
    bytes::Put16(l->header + kNextFreeAt, n + count);
    l->fileBlocks = n + count;
    *taken = n;
    return 0;
}

int WriteStub(HANDLE f, uint32_t from, const uint8_t* block, uint32_t to) {
    uint8_t stub[8];
    std::memcpy(stub, block, 8);
    bytes::Put16(stub + 2, kMovedMark);
    bytes::Put16(stub + 4, 1);
    bytes::Put16(stub + 6, to);
    return PxWriteAt(f, static_cast<int64_t>(from) * kBlock, stub, 8) == 8 ? 0 : PxFail(26900, kPxIoError);
}

// Grows the full directory block by 1 KB at the end of the file. A block
// already at the largest size is not grown: the directory is full.
int GrowDirectory(HANDLE f, DirLookup* l) {
    const uint32_t size = bytes::Get16(l->dir + 2);
    if (size >= kMaxBlockKb) return PxFail(26910, kPxAccessDenied);
    uint32_t to = 0;
    if (const int r = TakeBlocks(l, size + 1, &to); r != 0) return r;
    std::memset(l->dir + size * kBlock, 0, kBlock);
    if (const int r = WriteStub(f, l->dirBlock, l->dir, to); r != 0) return r;
    bytes::Put16(l->dir + 2, size + 1);
    if (const int r = WriteDirBlock(f, to, l->dir); r != 0) return r;
    bytes::Put32(l->header + kDirListAt + 4 * l->listPos, to);
    l->dirBlock = to;
    l->full = false;
    // The first entry of the new kilobyte: the old entries ran to the old end.
    l->entry = (size * kBlock - 6) / kDirEntry;
    l->slot = EntriesPerBlock(l->dir) * l->listPos + l->entry + 1;
    return WriteDirBlock(f, 0, l->header);
}

int AddDirEntry(HANDLE f, const std::string& name, DirLookup* l) {
    if (l->full)
        if (const int r = GrowDirectory(f, l); r != 0) return r;
    uint32_t lockBlock = 0;
    if (const int r = TakeBlocks(l, 1, &lockBlock); r != 0) return r;
    uint8_t* e = l->dir + 6 + l->entry * kDirEntry;
    std::memset(e, 0, kDirEntry);
    bytes::Put16(e, lockBlock);
    bytes::Put16(e + 2, l->dirBlock + 1);
    std::memcpy(e + 4, name.data(), std::min<size_t>(name.size(), 13));
    if (const int r = WriteDirBlock(f, l->dirBlock, l->dir); r != 0) return r;
    PxLockImage block;
    PxInitNewLockBlock(&block, static_cast<uint16_t>(l->slot));
    if (const int r = WriteDirBlock(f, lockBlock, block.bytes); r != 0) return r;
    l->lockBlock = static_cast<uint16_t>(lockBlock);
    return WriteDirBlock(f, 0, l->header);
}

// Writes a table's lock block back: in place while it fits its size, else
// moved to the end of the file with room for its entries.
int StoreLockBlock(HANDLE f, DirLookup* l, PxLockImage* image) {
    uint32_t at = 0;
    uint8_t current[kLockImageSize];
    if (const int r = ReadLockBlock(f, l->lockBlock, current, &at); r != 0) return r;
    const uint32_t size = bytes::Get16(image->bytes + 2);
    const uint32_t used = PxUsedEnd(*image);
    if (size >= 1 && size <= kMaxBlockKb && used < size * kBlock) return WriteDirBlock(f, at, image->bytes);
    const uint32_t grown = (used + kBlock) / kBlock;
    if (grown > kMaxBlockKb) return PxFail(26911, kPxIoError);
    uint32_t to = 0;
    if (const int r = TakeBlocks(l, grown, &to); r != 0) return r;
    if (const int r = WriteStub(f, at, image->bytes, to); r != 0) return r;
    bytes::Put16(image->bytes + 2, grown);
    if (const int r = WriteDirBlock(f, to, image->bytes); r != 0) return r;
    bytes::Put16(l->dir + 6 + l->entry * kDirEntry, to);
    if (const int r = WriteDirBlock(f, l->dirBlock, l->dir); r != 0) return r;
    l->lockBlock = static_cast<uint16_t>(to);
    return WriteDirBlock(f, 0, l->header);
}

int CheckOwner(HANDLE f) {
    uint8_t part[256] = {};
    if (PxReadAt(f, kNetDirAt, part, sizeof part) != static_cast<int64_t>(sizeof part))
        return PxFail(26961, kPxIoError);
    const std::string dir(reinterpret_cast<const char*>(part), strnlen(reinterpret_cast<const char*>(part), 127));
    if (dir != PxNet().directory) return PxFail(26963, -10);
    if (bytes::Get32(part + (kStampAt - kNetDirAt)) != PxNet().stamp) return PxFail(26965, kPxWaitedOut);
    return 0;
}

// The own "DIR" entry in the users' lock block.
int RegisterUser(HANDLE f) {
    DirLookup l;
    if (const int r = FindDirEntry(f, kUsersEntry, &l); r != 0) return r;
    if (l.lockBlock == 0) return PxFail(26013, kPxIoError);
    PxLockImage image;
    uint32_t at = 0;
    if (ReadLockBlock(f, l.lockBlock, image.bytes, &at) != 0) return PxFail(26014, kPxIoError);
    std::vector<PxEntryRef> entries;
    if (const int r = PxListEntries(image, &entries); r != 0) return r;
    for (const PxEntryRef& e : entries)
        if (e.kind == PxEntryKind::kTable && PxEntryUser(image, e.offset) == PxNet().userNumber &&
            PxEntryCode(image, e.offset) == kCodeOpen && strncmp(PxEntryTarget(image, e.offset), "DIR", 4) == 0)
            return 0;
    if (const int r = PxAddTableEntry(&image, kCodeOpen, "DIR", false); r != 0) return r;
    return StoreLockBlock(f, &l, &image);
}

// Removes the own "DIR" entries; *empty tells whether the users' block is empty now.
int UnregisterUser(HANDLE f, bool* empty) {
    DirLookup l;
    if (const int r = FindDirEntry(f, kUsersEntry, &l); r != 0) return r;
    if (l.lockBlock == 0) return PxFail(26108, kPxIoError);
    PxLockImage image;
    uint32_t at = 0;
    if (ReadLockBlock(f, l.lockBlock, image.bytes, &at) != 0) return PxFail(26110, kPxIoError);
    std::vector<PxEntryRef> entries;
    for (bool again = true; again;) {
        again = false;
        if (const int r = PxListEntries(image, &entries); r != 0) return r;
        for (const PxEntryRef& e : entries) {
            if (e.kind == PxEntryKind::kTable && PxEntryUser(image, e.offset) == PxNet().userNumber) {
                PxRemoveLockEntry(&image, e);
                again = true;
                break;
            }
        }
    }
    // Entries of users whose programs ended without leaving go too, so that
    // the last user out still finds the directory empty.
    PxRemoveGoneUsersEntries(&image);
    *empty = PxEntryCount(image) == 0;
    return StoreLockBlock(f, &l, &image);
}

void MarkDeleted(HANDLE f) {
    const uint8_t zero = 0;
    PxWriteAt(f, 0, &zero, 1);
}

}  // namespace

std::string PxTableLockPath(const std::string& tablePath) {
    std::string path = tablePath;
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find('.', slash == std::string::npos ? 0 : slash + 1);
    if (dot != std::string::npos) path.resize(dot);
    return path + ".LCK";
}

bool PxLockDirJoined(const std::string& tablePath) {
    const DirNode* n = FindNode(DirectoryOf(tablePath));
    return n && n->uses > 0;
}

namespace {

// The header block of a new directory lock file (`h` is zeroed).
void FillNewHeader(uint8_t* h) {
    h[0] = '#';
    h[3] = 2;
    std::memcpy(h + 12, kNewerFormat, std::strlen(kNewerFormat));
    std::memcpy(h + kNetDirAt, PxNet().directory.data(), std::min<size_t>(PxNet().directory.size(), 127));
    h[238] = 3;
    h[240] = 3;
    bytes::Put32(h + kDirListAt, 1);
    bytes::Put16(h + kNextFreeAt, 3);
    h[266] = kDirEntry;
    bytes::Put32(h + kStampAt, PxNet().stamp);
}

// The first three blocks of a new directory lock file: the header, the
// directory block and the users' lock block.
int WriteNewDirImage(HANDLE f) {
    uint8_t file[3 * kBlock] = {};
    FillNewHeader(file);
    uint8_t* dir = file + kBlock;
    bytes::Put16(dir, 0xFFFF);
    bytes::Put16(dir + 2, 1);
    bytes::Put16(dir + 6, 2);
    bytes::Put16(dir + 8, 2);
    std::memcpy(dir + 10, kUsersEntry, std::strlen(kUsersEntry));
    PxLockImage users;
    PxInitNewLockBlock(&users, 1);
    std::memcpy(file + 2 * kBlock, users.bytes, kBlock);
    return PxWriteAt(f, 0, file, sizeof file) == static_cast<int64_t>(sizeof file) ? 0 : PxFail(26203, kPxIoError);
}

// PARADOX.LCK's stub, which tells programs of the old form that the new one is in use here.
int WriteOldFormStub(const std::string& directory) {
    HANDLE s = nullptr;
    if (PxCreateFile(directory + kOldDirName, 0, &s) != 0) return PxFail(26205, kPxIoError);
    uint8_t h[kBlock] = {};
    FillNewHeader(h);
    const bool stubbed = PxWriteAt(s, 0, h, kStubSize) == kStubSize;
    PxCloseFile(s);
    return stubbed ? 0 : PxFail(26207, kPxIoError);
}

// A damaged directory lock file (a header, directory, users' or table lock
// block that cannot be read) that no other program has open is written afresh: every
// user of the directory keeps the file open while joined, so an exclusive
// open shows that nobody's entries are in it. False when another program
// has it open (its damage is then refused) or it cannot be written.
bool RewriteUnusedDamaged(const std::string& directory) {
    HANDLE f = nullptr;
    if (PxOpenFile(directory + kLockDirName, 0, &f) != 0) return false;
    const bool written = PxTruncateFile(f, 0) && WriteNewDirImage(f) == 0;
    PxCloseFile(f);
    return written;
}

// Whether a table's lock block reads and lists its entries.
int CheckLockBlock(HANDLE f, uint16_t block) {
    PxLockImage image;
    uint32_t at = 0;
    if (const int r = ReadLockBlock(f, block, image.bytes, &at); r != 0) return r;
    std::vector<PxEntryRef> entries;
    return PxListEntries(image, &entries);
}

bool IsDamage(int status) { return status == kPxIoError || status == kPxNotNewForm; }

}  // namespace

int PxCreateLockDirFile(const std::string& directory, bool stub) {
    HANDLE f = nullptr;
    if (const int r = PxCreateFile(directory + kLockDirName, 0, &f); r != 0) return r;
    const int written = WriteNewDirImage(f);
    PxCloseFile(f);
    if (written != 0) {
        // A partial file would refuse every later user of the directory.
        PxDeleteFile(directory + kLockDirName);
        return written;
    }
    return stub ? WriteOldFormStub(directory) : 0;
}

int PxJoinLockDir(const std::string& tablePath, unsigned mode) {
    const std::string dir = DirectoryOf(tablePath);
    if (PxFileExists(dir + "$PALMEM$")) {
        HANDLE p = nullptr;
        if (PxOpenFile(dir + "$PALMEM$", 0, &p) != 0) return PxFail(26001, kPxAccessDenied);
        PxCloseFile(p);
    }
    bool stub = false;
    if (!FindNode(dir)) {
        HANDLE old = nullptr;
        if (PxOpenFile(dir + kOldDirName, 0, &old) == 0) {
            uint8_t head[kOldLockHeader] = {};
            const int64_t got = PxReadAt(old, 0, head, sizeof head);
            PxCloseFile(old);
            if (got == static_cast<int64_t>(sizeof head) &&
                std::strncmp(reinterpret_cast<const char*>(head + 12), kNewerFormat, 20) != 0)
                return PxFail(26002, -10);
        } else {
            stub = !PxFileExists(dir + kOldDirName);
        }
    }
    const auto start = std::chrono::steady_clock::now();
    bool rewritten = false;
    for (int attempt = 0;; ++attempt) {
        DirNode* node = FindNode(dir);
        if (!node) {
            HANDLE f = nullptr;
            const int r = PxOpenFile(dir + kLockDirName, kOpenShared, &f);
            if (r == kPxTooManyFiles) return PxFail(26003, r);
            if (r == kPxNotFound) {
                const int c = PxCreateLockDirFile(dir, stub);
                if (c != 0 && c != kPxFailed && c != kPxAccessDenied) return c;
                if (Elapsed(start)) return PxFail(26007, kPxBusy);
                PxWaitMs(1);
                continue;
            }
            if (r == kPxAccessDenied) {
                if (!PxFileExists(dir + kLockDirName)) return PxFail(26004, kPxAccessDenied);
                if (!(mode & kWaitMode) || Elapsed(start)) return PxFail(26007, kPxBusy);
                PxWaitMs(1);
                continue;
            }
            if (r != 0) return PxFail(26005, kPxIoError);
            Nodes().push_back(DirNode{dir, f, 0, {}});
            node = &Nodes().back();
        }
        HANDLE f = node->file;
        const bool fresh = node->uses == 0;
        auto fail = [&](int status) {
            PxUnlockByte(f, 0);
            if (fresh) {
                PxCloseFile(f);
                DropNode(dir);
            }
            return status;
        };
        if (const int r = PxLockWithRetries(f, 0, mode); r != 0) {
            if (fresh) {
                PxCloseFile(f);
                DropNode(dir);
            }
            return PxFail(26009, r);
        }
        if (fresh && PxFileSize(f) == 0) {
            // Its creator lost the race for the new file to this open (share
            // modes refused its exclusive create) and never writes it: the
            // file is written here, under the byte-0 lock every user takes,
            // rather than left empty to refuse every later user.
            if (const int r = WriteNewDirImage(f); r != 0) return fail(r);
            if (stub && !PxFileExists(dir + kOldDirName))
                if (const int r = WriteOldFormStub(dir); r != 0) return fail(r);
        }
        uint8_t first = 0;
        PxWaitForSize(f, 3 * kBlock);  // a file created a moment ago
        if (PxReadAt(f, 0, &first, 1) != 1) return fail(PxFail(26014, kPxIoError));
        if (first != '#' && fresh) {
            // The last user of the directory is deleting the file: start over.
            fail(0);
            PxDeleteFile(dir + kLockDirName);
            if (Elapsed(start)) return PxFail(26010, kPxBusy);
            PxWaitMs(1);
            continue;
        }
        DirLookup l;
        const std::string name = BaseNameOf(tablePath);
        int r = CheckOwner(f);
        if (r == 0 && fresh) r = RegisterUser(f);
        if (r == 0) r = FindDirEntry(f, name, &l);
        if (r == 0 && fresh && l.lockBlock != 0) r = CheckLockBlock(f, l.lockBlock);
        if (r != 0) {
            fail(r);
            if (!fresh || rewritten || !IsDamage(r) || !RewriteUnusedDamaged(dir)) return r;
            rewritten = true;
            continue;
        }
        if (l.lockBlock == 0)
            if (const int r = AddDirEntry(f, name, &l); r != 0) return fail(r);
        PxUnlockByte(f, 0);
        ++node->uses;
        return 0;
    }
}

int PxLeaveLockDir(const std::string& tablePath) {
    const std::string dir = DirectoryOf(tablePath);
    DirNode* node = FindNode(dir);
    if (!node || node->uses == 0) return PxFail(26100, kPxInvalidContext);
    if (--node->uses > 0) return 0;
    HANDLE f = node->file;
    int status = PxLockGuardByte(f, 0);
    bool empty = false;
    if (status == 0) {
        status = UnregisterUser(f, &empty);
        if (status == 0 && empty) MarkDeleted(f);
        PxUnlockByte(f, 0);
    }
    PxCloseFile(f);
    DropNode(dir);
    if (status == 0 && empty) {
        // Another program that opened the file meanwhile sees the mark and starts afresh.
        PxDeleteFile(dir + kLockDirName);
        PxDeleteFile(dir + kOldDirName);
    }
    return status;
}

namespace {

// Holds the lock block of a table held before in this directory: the table's
// byte, then its block where it was last found (a stub leads on). 1 when
// the block read is not the table's (the directory is searched instead).
int HoldKnownBlock(HANDLE f, KnownBlock* k, unsigned mode, PxLockImage* image) {
    if (const int t = PxLockWithRetries(f, kTableByteBase + k->slot, mode); t != 0) return PxFail(26308, t);
    *image = PxLockImage{};
    uint32_t at = 0;
    if (ReadDirBlock(f, k->block, image->bytes, &at, k->sizeKb) == 0 && bytes::Get16(image->bytes) == k->slot - 1 &&
        bytes::Get16(image->bytes + 2) != 0) {
        k->block = at;
        k->sizeKb = bytes::Get16(image->bytes + 2);
        return 0;
    }
    PxUnlockByte(f, kTableByteBase + k->slot);
    return 1;
}

}  // namespace

int PxHoldLockBlock(const std::string& tablePath, unsigned mode, PxLockImage* image, PxHeldBlock* held) {
    DirNode* node = FindNode(DirectoryOf(tablePath));
    if (!node || node->uses == 0) return PxFail(26300, kPxInvalidContext);
    HANDLE f = node->file;
    const std::string name = BaseNameOf(tablePath);
    // Every read of a shared table holds its block: the directory is
    // searched under byte 0 only for a table not held before.
    auto known = std::find_if(node->known.begin(), node->known.end(), [&](const KnownBlock& k) { return k.name == name; });
    if (known != node->known.end()) {
        const int r = HoldKnownBlock(f, &*known, mode, image);
        if (r <= 0) {
            if (r == 0) *held = PxHeldBlock{f, known->slot, known->block};
            return r;
        }
        node->known.erase(known);
    }
    if (const int r = PxLockWithRetries(f, 0, mode); r != 0) return PxFail(26302, r);
    DirLookup l;
    const int r = FindDirEntry(f, name, &l);
    PxUnlockByte(f, 0);
    if (r != 0) return r;
    if (l.lockBlock == 0) return PxFail(26305, kPxInvalidContext);
    if (const int t = PxLockWithRetries(f, kTableByteBase + l.slot, mode); t != 0) return PxFail(26308, t);
    *image = PxLockImage{};
    uint32_t at = 0;
    if (ReadLockBlock(f, l.lockBlock, image->bytes, &at) != 0 || bytes::Get16(image->bytes + 2) == 0) {
        PxUnlockByte(f, kTableByteBase + l.slot);
        return PxFail(26311, kPxIoError);
    }
    held->file = f;
    held->slot = l.slot;
    held->block = at;
    node->known.push_back({name, l.slot, at, bytes::Get16(image->bytes + 2)});
    return 0;
}

int PxReleaseLockBlock(const std::string& tablePath, PxLockImage* image, const PxHeldBlock& held, bool write) {
    DirNode* node = FindNode(DirectoryOf(tablePath));
    if (!node || node->file != held.file) return PxFail(26400, kPxInvalidContext);
    HANDLE f = held.file;
    int status = 0;
    const uint32_t size = bytes::Get16(image->bytes + 2);
    if (write && held.block != 0 && size >= 1 && size <= kMaxBlockKb && PxUsedEnd(*image) < size * kBlock) {
        // Back in place: the table's byte keeps every other user off the
        // block, and only its holder ever moves it, so where it was read it
        // still is; the header and the directory are not touched.
        status = WriteDirBlock(f, held.block, image->bytes);
    } else if (write) {
        status = PxLockGuardByte(f, 0);
        if (status == 0) {
            DirLookup l;
            status = FindDirEntry(f, BaseNameOf(tablePath), &l);
            if (status == 0 && l.lockBlock == 0) status = PxFail(26405, kPxInvalidContext);
            if (status == 0) status = StoreLockBlock(f, &l, image);
            PxUnlockByte(f, 0);
        }
    }
    PxUnlockByte(f, kTableByteBase + held.slot);
    if (status == 0) image->dirty = false;
    return status;
}

namespace {

// Writes a new old-form lock file's header into `f`, which is held exclusively.
int WriteFreshOldLockFile(HANDLE f, PxLockImage* image) {
    PxInitOldLockImage(image, PxNet().directory.c_str());
    return PxWriteAt(f, 0, image->bytes, kOldLockHeader) == kOldLockHeader ? 0 : kPxIoError;
}

}  // namespace

int PxOpenLockFileOld(const std::string& path, unsigned mode, PxLockImage* image, HANDLE* file) {
    const auto start = std::chrono::steady_clock::now();
    // Refusals in a row after which the file was not there: another user
    // deleting it once explains one; over and over, the path itself is refused.
    int vanished = 0;
    bool removedForDeleter = false;
    for (int attempt = 0; attempt < 1000;) {
        HANDLE f = nullptr;
        const int r = PxOpenFile(path, 0, &f);
        if (r == kPxAccessDenied && !PxFileExists(path)) {
            if (++vanished > 8) return PxFail(21502, kPxAccessDenied);
            ++attempt;
            continue;
        }
        vanished = 0;
        if (r == 0) {
            *image = PxLockImage{};
            image->oldForm = true;
            const int64_t got = PxReadAt(f, 0, image->bytes, kLockImageSize);
            if (got == 0) {
                // A create whose exclusive share mode lost to another user's
                // open never writes its file; whoever next holds the empty
                // file alone writes it as that create would have.
                if (WriteFreshOldLockFile(f, image) != 0) {
                    PxCloseFile(f);
                    return PxFail(21508, kPxIoError);
                }
                *file = f;
                return 0;
            }
            if (got < static_cast<int64_t>(kOldLockHeader)) {
                PxCloseFile(f);
                return PxFail(21500, kPxIoError);
            }
            const uint32_t first = bytes::Get16(image->bytes);
            if (first != 0 && first != 35) {
                // Another user is deleting the file. One still marked once
                // the wait has run out was left by a deleter that ended
                // between its mark and its delete (killed): it would keep
                // every user out of the table for good, so it is deleted here
                // as that user would have, once.
                PxCloseFile(f);
                if (Elapsed(start)) {
                    if (removedForDeleter || PxDeleteFile(path) != 0) return PxFail(21501, kPxWaitedOut);
                    removedForDeleter = true;
                    continue;
                }
                PxWaitMs(50);
                attempt = 0;
                continue;
            }
            *file = f;
            return 0;
        }
        if (r == kPxTooManyFiles) return r;
        if (r == kPxAccessDenied) {
            if (!(mode & kWaitMode)) return PxFail(21503, kPxBusy);
            ++attempt;
            PxWaitMs(1);
            continue;
        }
        if (r != kPxNotFound) return PxFail(21504, kPxIoError);
        const int c = PxCreateFile(path, 0, &f);
        if (c == 0) {
            if (WriteFreshOldLockFile(f, image) != 0) {
                PxCloseFile(f);
                PxDeleteFile(path);
                return PxFail(21505, kPxIoError);
            }
            *file = f;
            return 0;
        }
        if (c == kPxTooManyFiles || c == kPxDiskFull || c == kPxPathNotFound) return c;
        if (!(mode & kWaitMode)) return PxFail(21506, kPxBusy);
        ++attempt;
        PxWaitMs(1);
    }
    return PxFail(21507, kPxBusy);
}

int PxWriteLockFileOld(const std::string& path, HANDLE file, PxLockImage* image) {
    if (bytes::Get16(image->bytes + 4) != 0) {
        const uint32_t size = kOldLockHeader + bytes::Get32(image->bytes + 6);
        const bool ok = size <= kLockImageSize && PxWriteAt(file, 0, image->bytes, size) == size;
        PxCloseFile(file);
        image->dirty = false;
        return ok ? 0 : PxFail(21510, kPxIoError);
    }
    const uint8_t deleting[2] = {1, 0};
    PxWriteAt(file, 0, deleting, 2);
    PxCloseFile(file);
    image->dirty = false;
    const auto start = std::chrono::steady_clock::now();
    while (PxDeleteFile(path) != 0 && PxFileExists(path)) {
        if (Elapsed(start)) return PxFail(21511, kPxWaitedOut);
        PxWaitMs(1);
    }
    return 0;
}

int PxAddDirLockOld(const std::string& tablePath) {
    const std::string path = DirectoryOf(tablePath) + kOldDirName;
    PxLockImage image;
    HANDLE f = nullptr;
    if (PxOpenLockFileOld(path, kWaitMode, &image, &f) != 0) return PxFail(21520, kPxAccessDenied);
    const char* dir = reinterpret_cast<const char*>(image.bytes + 12);
    if (std::string(dir, strnlen(dir, 80)) != PxNet().directory) {
        PxCloseFile(f);
        return PxFail(21521, -10);
    }
    if (bytes::Get16(image.bytes + 4) != 0 && image.bytes[kOldLockHeader + 3] == kCodeExclusive) {
        PxCloseFile(f);
        return PxFail(21522, kPxAccessDenied);
    }
    if (const int r = PxAddTableEntry(&image, kCodeOpen, "DIR", false); r != 0) {
        PxCloseFile(f);
        return r;
    }
    return PxWriteLockFileOld(path, f, &image);
}

int PxRemoveDirLockOld(const std::string& tablePath) {
    const std::string path = DirectoryOf(tablePath) + kOldDirName;
    PxLockImage image;
    HANDLE f = nullptr;
    if (PxOpenLockFileOld(path, kWaitMode, &image, &f) != 0) return PxFail(21530, kPxAccessDenied);
    // One own "DIR" entry goes; the file goes with the directory's last open table.
    std::vector<PxEntryRef> entries;
    bool removed = false;
    if (PxListEntries(image, &entries) == 0)
        for (const PxEntryRef& e : entries)
            if (e.kind == PxEntryKind::kTable && PxIsOwnEntry(image, e.offset) &&
                strncmp(PxEntryTarget(image, e.offset), "DIR", 4) == 0) {
                PxRemoveLockEntry(&image, e);
                removed = true;
                break;
            }
    if (!removed) {
        const uint32_t count = bytes::Get16(image.bytes + 4);
        bytes::Put16(image.bytes + 4, count ? count - 1 : 0);
    } else {
        // As in the new form: a user killed while in the directory does not
        // keep the file, and with it programs of the new form, out for good.
        PxRemoveGoneUsersEntries(&image);
    }
    return PxWriteLockFileOld(path, f, &image);
}

}  // namespace lqpdx
