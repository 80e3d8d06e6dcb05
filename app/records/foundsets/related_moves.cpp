/*
 * Tells whether a found set carries records of a joined table, and moves a row among those that
 * belong to its parent record. A move finds the start of the parent's run, works out a target
 * position, and checks that the target still links back to the same parent. The row changes only
 * once that check succeeds.
 */
#include "related_moves.h"

#include <cstring>
#include <vector>

#include "joins.h"
#include "row_layout.h"
#include "view_context.h"

namespace foundsets {

bool FoundSetHoldsRelated(const FoundSet* set, uint16_t table) {
    if (!set || table == 0 || table > set->tableCount || table == set->mainTable) return false;
    const FoundSetEntry& e = set->entries[table - 1];
    return (e.flags & kEntryInSet) && !(e.flags & kEntryMadeEmpty) && e.sortFile != 0;
}

int RowSeekFoundSetTable(app::RecPosBufferData* row, uint16_t table, int type, uint32_t step, FoundSet* set) {
    const DocumentRecord* doc = app::CurrentView().document;
    if (!doc || !row || !set || table == 0 || table > set->tableCount || table > doc->tableCount) return 0;
    const uint16_t parent = joins::DocGetJoinEntry(doc, set->mainTable, table);
    FoundSetEntry* e = FoundSetEntryOf(set, table);
    if (parent == 0 || !e || !e->sortFile) return 0;
    // The first record of the parent's run.
    const uint32_t parentNumber = rows::RowSlot(row, parent);
    // Without a parent record the run starts at the entry's own start position and holds the
    // records whose parent link is 0.
    uint32_t first = e->startPosition;
    if (parentNumber != 0) {
        std::vector<uint8_t> parentImage(FoundSetImageSize(doc, parent));
        if (const int s = FoundSetReadImage(set, parent, parentNumber, parentImage.data())) return s < 0 ? s : -s;
        first = FoundSetGetLink(doc, parentImage.data(), parent, table);
    }
    if (first == 0) return 0;
    std::vector<uint8_t> image(FoundSetImageSize(doc, table));
    // Whether record n belongs to the parent (its image then in `image`).
    const auto belongs = [&](uint32_t n) -> int {
        if (n < first || n > e->count) return 0;
        if (const int s = FoundSetReadImage(set, table, n, image.data())) return s < 0 ? s : -s;
        // A record's link under its own table number is compared with the parent's position.
        return FoundSetGetLink(doc, image.data(), table, table) == parentNumber ? 1 : 0;
    };
    const uint32_t current = rows::RowSlot(row, table);
    const uint32_t distance = step ? step : 1;
    uint32_t target = first;
    // Type 1 steps forward, 2 back, 3 goes to the last, and other values to the first. With first
    // 5 and current 7, a step back of 3 gives target 0, which avoids unsigned wraparound and which
    // belongs rejects.
    if (type == 1) target = current < first ? first : current + distance;
    else if (type == 2) target = current < first + distance ? 0 : current - distance;
    int in = belongs(target);
    if (type == 3 && in == 1) {
        // The run's end.
        while ((in = belongs(target + 1)) == 1) ++target;
        // The probe past the end may have overwritten image, so the target is read again before it
        // is copied.
        if (in < 0) return in;
        in = belongs(target);
    }
    if (in != 1) return in;
    uint8_t* shown = rows::RowImageAt(doc, row, table);
    if (!shown) return 0;
    std::memcpy(shown, image.data(), doc->tables[table - 1]->recordImageSize);
    shown[0] = rows::kStateLoaded;
    rows::RowSetSlot(row, table, target);
    return 1;
}

}  // namespace foundsets
