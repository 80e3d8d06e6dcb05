// Reading the entries of an index (or of a driver's query) batch by batch:
// the first batch with XSearchIdx, each further one with XSearchNextIdx after
// the last entry of the batch before.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "qengine.h"

namespace qengine::find {

// Search mode of an index cursor that finds the key itself.
inline constexpr int kSearchExact = 18;
// Index kind of an index built on demand for one find.
inline constexpr uint32_t kIndexKindOnDemand = 3;

struct IndexCursor {
    IndexCursor() = default;
    IndexCursor(TableHandle* t, int32_t i, int m, uint32_t idBytes, uint32_t entryBytes)
        : table(t), index(i), mode(m), idSize(idBytes), entrySize(entryBytes) {}

    TableHandle* table = nullptr;
    int32_t index = 0;
    int mode = 0;
    uint32_t idSize = 4;
    uint32_t entrySize = 4;      // record id + key
    const void* key = nullptr;   // the search key (null: none)
    bool first = true;
    std::vector<uint8_t> lastEntry;

    // Up to *count entries into `buffer`; *count becomes the number read (0
    // at the end). 0 or the driver's failure.
    int Next(int32_t* count, uint8_t* buffer) {
        int r;
        if (first) {
            r = XSearchIdx(table, static_cast<SlotWord>(index), reinterpret_cast<SlotWord>(key), mode,
                           reinterpret_cast<SlotWord>(count), reinterpret_cast<SlotWord>(buffer));
            first = false;
        } else {
            // The last entry's whole record id: a source's cache reads ids
            // longer than four bytes.
            r = XSearchNextIdx(table, static_cast<SlotWord>(index), reinterpret_cast<SlotWord>(key),
                               reinterpret_cast<SlotWord>(lastEntry.data() + idSize),
                               reinterpret_cast<SlotWord>(lastEntry.data()), mode, reinterpret_cast<SlotWord>(count),
                               reinterpret_cast<SlotWord>(buffer));
        }
        if (r == kEngineNotFound) {
            *count = 0;
            return 0;
        }
        if (r != 0) return r;
        if (*count > 0)
            lastEntry.assign(buffer + static_cast<size_t>(*count - 1) * entrySize,
                             buffer + static_cast<size_t>(*count) * entrySize);
        return 0;
    }
};

}  // namespace qengine::find
