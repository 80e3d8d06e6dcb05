#include "index/block_cache.h"

#include <algorithm>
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
// at least as long.
using FileBlocks = std::map<uint64_t, std::vector<uint8_t>>;

// Kept bytes over all files; past it the cache starts again empty.
constexpr size_t kCacheBudget = 64u << 20;
// No index block is longer; writes look this far back for overlapping blocks.
constexpr uint64_t kLongestBlock = 1u << 16;

struct Cache {
    std::mutex mutex;
    std::unordered_map<uint64_t, FileBlocks> files;  // by open serial
    std::unordered_map<HANDLE, uint64_t> serials;    // handles seen, for IndexCacheForget
    size_t bytes = 0;
};

Cache& TheCache() {
    static Cache* cache = new Cache;  // used until the process ends
    return *cache;
}

void ForgetSerial(Cache& c, uint64_t serial) {
    const auto it = c.files.find(serial);
    if (it == c.files.end()) return;
    for (const auto& [offset, bytes] : it->second) c.bytes -= bytes.size();
    c.files.erase(it);
}

}  // namespace

bool CachedRead(HANDLE file, uint64_t offset, void* buffer, uint32_t length) {
    const uint64_t serial = platform::ExclusiveOpenSerial(file);
    if (serial == 0) return false;
    Cache& c = TheCache();
    std::lock_guard lock(c.mutex);
    const auto f = c.files.find(serial);
    if (f == c.files.end()) return false;
    const auto b = f->second.find(offset);
    if (b == f->second.end() || b->second.size() < length) return false;
    std::memcpy(buffer, b->second.data(), length);
    return true;
}

void CacheRead(HANDLE file, uint64_t offset, const void* buffer, uint32_t length) {
    const uint64_t serial = platform::ExclusiveOpenSerial(file);
    if (serial == 0 || length == 0 || length > kLongestBlock) return;
    Cache& c = TheCache();
    std::lock_guard lock(c.mutex);
    if (c.bytes + length > kCacheBudget) {
        c.files.clear();
        c.serials.clear();
        c.bytes = 0;
    }
    c.serials[file] = serial;
    std::vector<uint8_t>& kept = c.files[serial][offset];
    if (kept.size() >= length) return;  // a longer read of the same place is already here
    c.bytes += length - kept.size();
    kept.assign(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + length);
}

void CacheWrite(HANDLE file, uint64_t offset, const void* buffer, uint32_t length, bool written) {
    const uint64_t serial = platform::ExclusiveOpenSerial(file);
    if (serial == 0) return;
    Cache& c = TheCache();
    std::lock_guard lock(c.mutex);
    const auto f = c.files.find(serial);
    if (f == c.files.end()) return;
    if (!written) {
        ForgetSerial(c, serial);
        return;
    }
    const uint64_t end = offset + length;
    auto b = f->second.lower_bound(offset > kLongestBlock ? offset - kLongestBlock : 0);
    for (; b != f->second.end() && b->first < end; ++b) {
        const uint64_t blockEnd = b->first + b->second.size();
        if (blockEnd <= offset) continue;
        const uint64_t from = std::max(offset, b->first), to = std::min(end, blockEnd);
        std::memcpy(b->second.data() + (from - b->first), static_cast<const uint8_t*>(buffer) + (from - offset),
                    to - from);
    }
}

}  // namespace qengine

using namespace qengine;

VLMR_EXPORT void IndexCacheForget(HANDLE file) {
    Cache& c = TheCache();
    std::lock_guard lock(c.mutex);
    const auto s = c.serials.find(file);
    if (s == c.serials.end()) return;
    ForgetSerial(c, s->second);
    c.serials.erase(s);
}
