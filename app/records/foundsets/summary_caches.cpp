/*
 * Keeps the per-record summary arrays of a found set: for each counted table, a row of 4-byte
 * cells per record, one cell per column, each holding a group instance number with first-of-group
 * and last-of-group flags. Preparing gives the entries their stride and a zeroed first block.
 * After a sort has put records in a new order, building reads the old cells through the links in
 * the sorted images and writes new arrays in the new order. Instance numbers are carried over,
 * while the flags are worked out afresh from where the number changes.
 */
#include "summary_caches.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "find_run.h"
#include "qengine_sort.h"

namespace foundsets {

namespace {

// Zero, for missing maps or a table outside them, makes the callers skip the table.
uint16_t Columns(const summaries::SummaryMaps* maps, uint16_t table) {
    return maps && table < maps->columns.size() ? maps->columns[table] : 0;
}

// Whether any map counts the table's records.
bool Counted(const summaries::SummaryMaps* maps, uint16_t table, uint16_t detailTable) {
    for (const auto& m : maps->maps)
        if (summaries::SumMapTable(maps, m.get(), detailTable) == table) return true;
    return false;
}

// Ordinals count from 1: with a stride of 8 there are two columns, so column 1 of record 3 is cell
// (3 - 1) * 2 + 1 = 5. A missing array, ordinal 0 or a place past the end reads as 0; the 64-bit
// product keeps the bounds check from wrapping.
uint32_t Cell(const FoundSetEntry& e, uint16_t column, uint32_t ordinal) {
    const uint32_t columns = e.cacheStride / 4u;
    if (!e.recordCache || column >= columns || ordinal == 0) return 0;
    if (static_cast<uint64_t>(ordinal) * e.cacheStride > e.recordCacheSize) return 0;
    return e.recordCache[(ordinal - 1) * columns + column];
}

}  // namespace

// Points into the entry itself, so changes made through the result land there; it must not outlive
// the entry.
summaries::OffsetArray FoundSetOffsetArray(FoundSetEntry* entry) {
    return summaries::OffsetArray{&entry->recordCache, &entry->recordCacheSize, &entry->cacheStride};
}

int FoundSetPrepareSummaryCaches(FoundSet* set, const summaries::SummaryMaps* maps, uint16_t detailTable) {
    if (!set || !maps) return 0;
    for (uint16_t t = 1; t <= set->tableCount; ++t) {
        if (!Columns(maps, t) || !Counted(maps, t, detailTable)) continue;
        FoundSetEntry& e = set->entries[t - 1];
        e.cacheStride = static_cast<uint16_t>(4u * Columns(maps, t));
        // An array already there is kept with its contents; only its stride is set anew.
        if (e.recordCache) continue;
        e.recordCache = static_cast<uint32_t*>(std::calloc(1, summaries::kOffsetStep));
        if (!e.recordCache) return kOutOfMemory;
        e.recordCacheSize = summaries::kOffsetStep;
    }
    return 0;
}

int FoundSetBuildSummaryCaches(const DocumentRecord* doc, uint32_t sortFile, uint32_t count, uint16_t table,
                               FoundSetEntry* oldEntries, FoundSetEntry* newEntries,
                               const summaries::SummaryMaps* maps, uint16_t detailTable) {
    if (!doc || !maps || !sortFile || table == 0 || table > doc->tableCount) return 0;
    const uint32_t imageSize = FoundSetImageSize(doc, table);
    std::vector<uint8_t> image(imageSize);
    for (uint16_t t = 1; t <= doc->tableCount; ++t) {
        FoundSetEntry& old = oldEntries[t - 1];
        if (!Columns(maps, t) || !Counted(maps, t, detailTable) || !old.recordCache) continue;
        // The new array in the old one's size and stride.
        uint32_t* cells = static_cast<uint32_t*>(std::calloc(1, old.recordCacheSize));
        if (!cells) return kOutOfMemory;
        uint32_t size = old.recordCacheSize;
        uint16_t stride = old.cacheStride;
        // Refers to the locals, so `cells` and `size` are current when they are freed or handed
        // over below.
        const summaries::OffsetArray fresh{&cells, &size, &stride};
        int status = 0;
        for (const auto& m : maps->maps) {
            if (summaries::SumMapTable(maps, m.get(), detailTable) != t) continue;
            const uint16_t column = summaries::SumGroupAt(maps, m->group)->offsetSlot;
            uint32_t previous = 0;
            for (uint32_t k = 1; status == 0 && k <= count; ++k) {
                if ((status = ReadSort(sortFile, k, image.data())) != 0) break;
                // The record's old number, or its first record of t.
                const uint32_t ordinal = FoundSetGetLink(doc, image.data(), table, t);
                // The old flags describe the old order, so the mask drops them.
                const uint32_t instance = Cell(old, column, ordinal) & summaries::kOffsetMask;
                // Instances 5, 5, 7 give record 1 first, record 2 last, and record 3 both first
                // and last. The test for k == 1 is needed because an instance of 0 would equal the
                // starting `previous`.
                const bool starts = k == 1 || instance != previous;
                if (starts && k > 1) summaries::SumMarkGroupOffset(fresh, column, k - 1, summaries::kLastOfGroup);
                if (summaries::SumSetGroupOffset(fresh, column, k, instance, starts ? summaries::kFirstOfGroup : 0))
                    status = kOutOfMemory;
                previous = instance;
            }
            // No later record closes the final group, so it is closed here.
            if (status == 0 && count) summaries::SumMarkGroupOffset(fresh, column, count, summaries::kLastOfGroup);
            if (status != 0) break;
        }
        if (status != 0) {
            std::free(cells);
            return status;
        }
        // The old arrays stay with their set (it is kept when the run fails).
        FoundSetEntry& now = newEntries[t - 1];
        std::free(now.recordCache);
        now.recordCache = cells;
        now.recordCacheSize = size;
        now.cacheStride = stride;
        now.flags &= static_cast<uint16_t>(~kEntryCountOpen);
    }
    return 0;
}

}  // namespace foundsets
