// The text list area of the own index file: texts a restructure carries over.
#include <cstring>

#include "own_index.h"

namespace lqdbf {

int didxReadTexts(DbfTable* t, uint32_t* capacity, uint32_t* needed, char* buffer) {
    int r = didxOpen(t);
    if (r == 0) r = ReadHeader(IndexesOf(t));
    if (r != 0) return r;
    const IndexFileHeader& h = IndexesOf(t).header;
    *needed = h.textUsed + 1u;
    if (*capacity < *needed) {
        *capacity = 0;
        return 0;
    }
    if (h.textUsed > 0 && !IdxReadAt(t->indexFile, h.textOffset, buffer, h.textUsed)) return kIdxReadFailed;
    buffer[h.textUsed] = 0;
    *capacity = *needed;
    return 0;
}

int didxWriteTexts(DbfTable* t, uint32_t length, const char* list) {
    int r = didxOpen(t);
    TableIndexes& ti = IndexesOf(t);
    if (r == 0) r = ReadHeader(ti);
    if (r != 0) return r;
    if (t->indexReadOnly) return kIdxReadOnly;
    if (length > ti.header.textCapacity) return kIdxTextListFull;
    // Texts that begin with the byte 1 are dropped; the list ends at an empty text.
    std::vector<char> kept;
    for (uint32_t at = 0; at < length && list[at] != 0;) {
        const size_t n = strnlen(list + at, length - at);
        if (static_cast<uint8_t>(list[at]) != 1) {
            kept.insert(kept.end(), list + at, list + at + n);
            kept.push_back(0);
        }
        at += static_cast<uint32_t>(n) + 1;
    }
    if (!kept.empty() &&
        !IdxWriteAt(t->indexFile, ti.header.textOffset, kept.data(), static_cast<uint32_t>(kept.size())))
        return kIdxWriteFailed;
    ti.header.textUsed = static_cast<uint16_t>(kept.size());
    return WriteHeader(ti);
}

}  // namespace lqdbf
