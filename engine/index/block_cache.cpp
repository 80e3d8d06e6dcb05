#include "index/block_cache.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/file_identity.h"
#include "qengine_index.h"

namespace qengine {
namespace {

// Blocks by file offset; a read hits when a block starts at its offset and is
// at least as long. Reads find their block by hash (a walk down the ordered
// map costs a cache miss a level, and keyed reads make three or four block
// reads each); writes look for the blocks they overlap in offset order.
// Blocks at offsets on the grain are also found by their place in `direct`,
// which holds where their bytes are: one load from a flat array, where a
// hash chain's node and the vector in the map's node would each miss the
// processor cache on most keyed reads.
constexpr unsigned kGrainShift = 9;  // 512 bytes, the smallest node size
constexpr uint64_t kMostDirect = uint64_t{1} << 20;  // places, so 512 MB of file

struct KeptBytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

struct FileBlocks {
    std::map<uint64_t, std::vector<uint8_t>> byOffset;
    std::unordered_map<uint64_t, std::vector<uint8_t>*> at;  // into byOffset, whose nodes stay put
    std::vector<KeptBytes> direct;                           // by offset >> kGrainShift

    static bool OnGrain(uint64_t offset) {
        return (offset & ((uint64_t{1} << kGrainShift) - 1)) == 0 && (offset >> kGrainShift) < kMostDirect;
    }
    KeptBytes Find(uint64_t offset) const {
        if (OnGrain(offset)) {
            const uint64_t place = offset >> kGrainShift;
            return place < direct.size() ? direct[place] : KeptBytes{};
        }
        const auto b = at.find(offset);
        return b == at.end() ? KeptBytes{} : KeptBytes{b->second->data(), b->second->size()};
    }
    // After `kept` took its bytes (their place moves when it grows).
    void Note(uint64_t offset, std::vector<uint8_t>* kept) {
        if (!OnGrain(offset)) {
            at.emplace(offset, kept);
            return;
        }
        const uint64_t place = offset >> kGrainShift;
        if (place >= direct.size()) direct.resize(std::max<size_t>(place + 1, direct.size() * 2));
        direct[place] = {kept->data(), kept->size()};
    }
};

// Kept bytes over all files; past it the cache starts again empty.
constexpr size_t kCacheBudget = 64u << 20;
// No index block is longer; writes look this far back for overlapping blocks.
constexpr uint64_t kLongestBlock = 1u << 16;

struct Cache {
    std::mutex mutex;
    std::unordered_map<uint64_t, FileBlocks> files;  // by open serial
    std::unordered_map<HANDLE, uint64_t> serials;    // handles seen, for IndexCacheForget
    // Shared handles whose driver vouches for their kept blocks, with serials
    // of their own (apart from the platform's exclusive-open serials).
    struct Validated {
        uint64_t serial;
        bool serving;  // between the driver's check under a lock and the lock's end
    };
    std::unordered_map<HANDLE, Validated> validated;
    uint64_t nextValidatedSerial = uint64_t{1} << 63;
    size_t bytes = 0;
};

Cache& TheCache() {
    static Cache* cache = new Cache;  // used until the process ends
    return *cache;
}

// Moves on with every index write and every IndexCacheForget: a leaf noted
// under an older value may no longer be what the file holds.
std::atomic<uint64_t> g_generation{1};

void Changed() { g_generation.fetch_add(1, std::memory_order_acq_rel); }

// What a leaf buffer was last filled with, and by which state.
struct HeldLeaf {
    const IndexState* state;
    int32_t block;
    uint64_t generation;
};

// Buffers of states closed long ago stay until the table is too large.
constexpr size_t kMostHeldLeaves = 4096;

struct HeldLeaves {
    std::mutex mutex;
    std::unordered_map<const uint8_t*, HeldLeaf> byBuffer;
};

// Moves on with every change of the held-leaf table (under its mutex).
std::atomic<uint64_t> g_heldChanges{0};

// The last leaf this thread found still held: while neither the table nor
// the generation moved, a step of the same state on the same leaf needs no
// look-up under the mutex (the leaf steps of an index walk).
struct HeldAnswer {
    const IndexState* state = nullptr;
    const uint8_t* buffer = nullptr;
    int32_t block = -1;
    uint64_t generation = 0;
    uint64_t changes = 0;
};
thread_local HeldAnswer t_lastHeld;

HeldLeaves& TheHeldLeaves() {
    static HeldLeaves* held = new HeldLeaves;  // used until the process ends
    return *held;
}

// The serial blocks of `file` are kept under, 0 when they are not kept
// (with the cache's mutex held).
uint64_t SerialOf(const Cache& c, HANDLE file) {
    if (const uint64_t serial = platform::ExclusiveOpenSerial(file)) return serial;
    const auto v = c.validated.find(file);
    return v == c.validated.end() || !v->second.serving ? 0 : v->second.serial;
}

void ForgetSerial(Cache& c, uint64_t serial) {
    const auto it = c.files.find(serial);
    if (it == c.files.end()) return;
    for (const auto& [offset, bytes] : it->second.byOffset) c.bytes -= bytes.size();
    c.files.erase(it);
}

}  // namespace

bool UseCachedBytes(HANDLE file, uint64_t offset, uint32_t length, void (*use)(const uint8_t*, void*), void* context) {
    Cache& c = TheCache();
    std::lock_guard lock(c.mutex);
    const uint64_t serial = SerialOf(c, file);
    if (serial == 0) return false;
    const auto f = c.files.find(serial);
    if (f == c.files.end()) return false;
    const KeptBytes b = f->second.Find(offset);
    if (!b.data || b.size < length) return false;
    use(b.data, context);
    return true;
}

bool CachedRead(HANDLE file, uint64_t offset, void* buffer, uint32_t length) {
    struct Copy {
        void* to;
        uint32_t length;
    } copy{buffer, length};
    return UseCachedBytes(
        file, offset, length,
        [](const uint8_t* bytes, void* context) {
            const auto* c = static_cast<const Copy*>(context);
            std::memcpy(c->to, bytes, c->length);
        },
        &copy);
}

void CacheRead(HANDLE file, uint64_t offset, const void* buffer, uint32_t length) {
    if (length == 0 || length > kLongestBlock) return;
    Cache& c = TheCache();
    std::lock_guard lock(c.mutex);
    const uint64_t serial = SerialOf(c, file);
    if (serial == 0) return;
    if (c.bytes + length > kCacheBudget) {
        c.files.clear();
        c.serials.clear();
        c.bytes = 0;
    }
    c.serials[file] = serial;
    FileBlocks& blocks = c.files[serial];
    std::vector<uint8_t>& kept = blocks.byOffset[offset];
    if (kept.size() >= length) return;  // a longer read of the same place is already here
    c.bytes += length - kept.size();
    kept.assign(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + length);
    blocks.Note(offset, &kept);
}

void CacheWrite(HANDLE file, uint64_t offset, const void* buffer, uint32_t length, bool written) {
    Changed();
    Cache& c = TheCache();
    std::lock_guard lock(c.mutex);
    const uint64_t serial = SerialOf(c, file);
    if (serial == 0) return;
    const auto f = c.files.find(serial);
    if (f == c.files.end()) return;
    if (!written) {
        ForgetSerial(c, serial);
        return;
    }
    const uint64_t end = offset + length;
    std::map<uint64_t, std::vector<uint8_t>>& blocks = f->second.byOffset;
    auto b = blocks.lower_bound(offset > kLongestBlock ? offset - kLongestBlock : 0);
    for (; b != blocks.end() && b->first < end; ++b) {
        const uint64_t blockEnd = b->first + b->second.size();
        if (blockEnd <= offset) continue;
        const uint64_t from = std::max(offset, b->first), to = std::min(end, blockEnd);
        std::memcpy(b->second.data() + (from - b->first), static_cast<const uint8_t*>(buffer) + (from - offset),
                    to - from);
    }
}

uint64_t IndexGeneration() { return g_generation.load(std::memory_order_acquire); }

void NoteLeafRead(const IndexState* s, int32_t block, uint64_t generation) {
    HeldLeaves& h = TheHeldLeaves();
    std::lock_guard lock(h.mutex);
    g_heldChanges.fetch_add(1, std::memory_order_acq_rel);
    if (block < 0) {
        h.byBuffer.erase(s->leafBuffer);
        return;
    }
    if (h.byBuffer.size() >= kMostHeldLeaves) h.byBuffer.clear();
    // Taken before the read: a write running beside the read leaves the
    // note stale at once.
    h.byBuffer[s->leafBuffer] = {s, block, generation};
}

bool LeafStillHeld(const IndexState* s) {
    const HeldAnswer& last = t_lastHeld;
    if (last.state == s && last.buffer == s->leafBuffer && last.block == s->lastBlock &&
        last.changes == g_heldChanges.load(std::memory_order_acquire) &&
        last.generation == g_generation.load(std::memory_order_acquire))
        return true;
    HeldLeaves& h = TheHeldLeaves();
    std::lock_guard lock(h.mutex);
    const auto it = h.byBuffer.find(s->leafBuffer);
    const uint64_t generation = g_generation.load(std::memory_order_acquire);
    const bool held = it != h.byBuffer.end() && it->second.state == s && it->second.block == s->lastBlock &&
                      it->second.generation == generation;
    if (held)
        t_lastHeld = {s, s->leafBuffer, s->lastBlock, generation, g_heldChanges.load(std::memory_order_acquire)};
    return held;
}

}  // namespace qengine

using namespace qengine;

VLMR_EXPORT void IndexCacheForget(HANDLE file) {
    Changed();
    Cache& c = TheCache();
    std::lock_guard lock(c.mutex);
    if (const auto v = c.validated.find(file); v != c.validated.end()) {
        ForgetSerial(c, v->second.serial);
        c.validated.erase(v);
    }
    const auto s = c.serials.find(file);
    if (s == c.serials.end()) return;
    ForgetSerial(c, s->second);
    c.serials.erase(s);
}

VLMR_EXPORT void IndexCacheKeepShared(HANDLE file, int serving) {
    if (file == INVALID_HANDLE_VALUE || platform::ExclusiveOpenSerial(file) != 0) return;
    Cache& c = TheCache();
    std::lock_guard lock(c.mutex);
    const auto v = c.validated.find(file);
    if (v != c.validated.end()) v->second.serving = serving != 0;
    else if (serving) c.validated.emplace(file, Cache::Validated{c.nextValidatedSerial++, true});
}

VLMR_EXPORT uint64_t IndexCacheChanges(void) { return IndexGeneration(); }
