// The data file's pending tail: records appended past the end of the file
// gather in memory and reach the disk in one write, so that filling a
// table row by row (and reading the rows just written back) costs a system
// call per tail, not several per row.
#include <algorithm>
#include <cstring>

#include "scratch_table.h"

namespace lqzdb {
namespace {

uint64_t LogicalEnd(const Storage* s) { return s->fileSize + s->tail.size(); }

// Copies bytes into the tail at `offset` (not past its end), growing it.
void IntoTail(Storage* s, uint64_t offset, const void* bytes, uint32_t size) {
    const size_t at = static_cast<size_t>(offset - s->fileSize);
    if (at + size > s->tail.size()) s->tail.resize(at + size);
    std::memcpy(s->tail.data() + at, bytes, size);
}

}  // namespace

bool FlushDataTail(Storage* s) {
    if (s->tail.empty()) return true;
    // On failure the tail stays: nothing written so far is lost.
    if (!WriteAt(s->data, s->fileSize, s->tail.data(), static_cast<uint32_t>(s->tail.size()))) return false;
    s->fileSize += s->tail.size();
    s->tail.clear();
    return true;
}

void DropDataTail(Storage* s) {
    s->tail.clear();
    s->fileSize = 0;
}

bool DataWrite(Storage* s, uint64_t offset, const void* bytes, uint32_t size) {
    if (offset >= s->fileSize) {
        const uint64_t end = LogicalEnd(s);
        if (offset <= end && std::max(end, offset + size) - s->fileSize <= s->tailLimit) {
            IntoTail(s, offset, bytes, size);
            return true;
        }
        if (!FlushDataTail(s)) return false;
        if (offset == s->fileSize && size <= s->tailLimit) {
            IntoTail(s, offset, bytes, size);
            return true;
        }
    } else if (offset + size > s->fileSize && !FlushDataTail(s)) {
        return false;  // the write reaches into the tail: the tail goes first
    }
    if (!WriteAt(s->data, offset, bytes, size)) return false;
    s->fileSize = std::max(s->fileSize, offset + size);
    return true;
}

bool DataRead(Storage* s, uint64_t offset, void* bytes, uint32_t size, uint32_t* got) {
    uint32_t n = 0;
    if (offset < s->fileSize) {
        const auto onDisk = static_cast<uint32_t>(std::min<uint64_t>(size, s->fileSize - offset));
        ReadAt(s->data, offset, bytes, onDisk, &n);
        if (n < onDisk) {
            if (got) *got = n;
            return false;
        }
    }
    const uint64_t at = offset + n;
    const uint64_t end = LogicalEnd(s);
    if (n < size && at < end) {
        const auto k = static_cast<uint32_t>(std::min<uint64_t>(size - n, end - at));
        std::memcpy(static_cast<uint8_t*>(bytes) + n, s->tail.data() + (at - s->fileSize), k);
        n += k;
    }
    if (got) *got = n;
    return n == size;
}

}  // namespace lqzdb
