// Re-sorting and re-linking the records of a related table of a found set:
// its sort file keeps the records of one parent together (in the order of
// the table's sort keys within a parent), each parent's link names the
// first record of its run and the links of the table's own children follow
// their parents' new places.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "found_set_edits.h"
#include "joins.h"
#include "open_results.h"
#include "qengine_sort.h"
#include "row_layout.h"
#include "rows.h"
#include "run_parts.h"
#include "view_context.h"
#include "view_data_state.h"
#include "vlmrexpr.h"

namespace foundsets {

namespace {

// Records are numbered from 1, so record n lies at size * (n - 1) in the buffer: with 40-byte
// images record 3 starts at byte 80. The first read error ends the load and goes back to the
// caller.
int ReadAll(FoundSetEntry* e, uint32_t size, std::vector<uint8_t>* images) {
    images->resize(static_cast<size_t>(size) * e->count);
    for (uint32_t n = 1; n <= e->count; ++n)
        if (const int s = ReadSort(e->sortFile, n, images->data() + static_cast<size_t>(size) * (n - 1))) return s;
    return 0;
}

// Each parent's link to the first record of its run (0: none).
int LinkParents(DocumentRecord* doc, FoundSet* set, uint16_t parent, uint16_t table, const std::vector<uint32_t>& first) {
    // A parent table without a sort file has no stored images to link, which counts as success.
    FoundSetEntry* pe = FoundSetEntryOf(set, parent);
    if (!pe || !pe->sortFile) return 0;
    std::vector<uint8_t> image(FoundSetImageSize(doc, parent));
    for (uint32_t n = 1; n <= pe->count; ++n) {
        if (const int s = ReadSort(pe->sortFile, n, image.data())) return s;
        // `first` reaches only as far as the highest parent number that has records, so a parent
        // beyond it gets link 0, like one whose slot stayed 0. Slot 0 holds the run of records
        // without a parent and is not read here.
        const uint32_t link = n < first.size() ? first[n] : 0;
        // Only images whose link changes are written back.
        if (FoundSetGetLink(doc, image.data(), parent, table) == link) continue;
        FoundSetSetLink(doc, image.data(), parent, table, link);
        if (const int s = WriteSort(pe->sortFile, n, image.data())) return s;
    }
    return 0;
}

// The cursor NextImage walks. It borrows both vectors, so they must stay alive and unresized until
// NoSort returns.
struct Writer {
    const std::vector<uint8_t>* images;
    const std::vector<uint32_t>* order;
    uint32_t size;
    size_t next = 0;
};

// Hands out one image per call in the order of `order`: 0 with an image, 1 once all are out. Key
// and data point at the same bytes.
int NextImage(void* context, const void** key, const void** data) {
    auto* w = static_cast<Writer*>(context);
    if (w->next >= w->order->size()) return 1;
    *data = w->images->data() + static_cast<size_t>(w->size) * (*w->order)[w->next++];
    *key = *data;
    return 0;
}

}  // namespace

// Works on all images in memory: sorts their indexes, writes a new file in that order, then
// repairs the links on both sides, the parents' down to this table and its child tables' up to it.
// The main table is refused, since its records have no parent to be grouped under. `moved`, when
// given, takes the new number of old record n at index n - 1.
int FoundSetResortRelated(FoundSet* set, uint16_t table, std::vector<uint32_t>* moved) {
    DocumentRecord* doc = CurrentDataDocument();
    FoundSetEntry* e = FoundSetEntryOf(set, table);
    if (!doc || !e || table == set->mainTable || !e->sortFile) return kSortNoSuchFile;
    const uint16_t parent = joins::DocGetJoinEntry(doc, set->mainTable, table);
    const uint32_t size = FoundSetImageSize(doc, table);
    std::vector<uint8_t> images;
    if (const int s = ReadAll(e, size, &images)) return s;
    const uint32_t count = e->count;
    const auto imageAt = [&](uint32_t i) { return images.data() + static_cast<size_t>(size) * i; };

    // The keys: the parent's number, then the table's sort keys.
    const uint32_t keySize = e->sortKeys ? exprSizeS(e->sortKeys) : 0;
    // The evaluated keys are copied into one flat array, so the comparison below finds a record's
    // key by its index without evaluating it again. Without sort keys it stays empty.
    std::vector<uint8_t> keys(static_cast<size_t>(keySize) * count);
    for (uint32_t i = 0; keySize && i < count; ++i) {
        RecordValues values{doc, table, rows::ImageRecordOf(imageAt(i))};
        uint8_t* k = nullptr;
        // An evaluation that reports success but yields no key still has to fail the call, hence
        // -1 in place of 0.
        if (const int s = exprEvalS(e->sortKeys, &KeyFieldValue, &values, &k); s != 0 || !k) return s ? s : -1;
        std::memcpy(keys.data() + static_cast<size_t>(keySize) * i, k, keySize);
    }
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    // A table's link to itself holds the parent's number, so comparing it first keeps each
    // parent's records together, with those without a parent (0) in front. Equal keys, or no sort
    // keys at all, leave records of one parent in their old order, because the sort is stable.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const uint32_t pa = FoundSetGetLink(doc, imageAt(a), table, table);
        const uint32_t pb = FoundSetGetLink(doc, imageAt(b), table, table);
        if (pa != pb) return pa < pb;
        return keySize && exprCmpValS(keys.data() + static_cast<size_t>(keySize) * a,
                                      keys.data() + static_cast<size_t>(keySize) * b, e->sortKeys) < 0;
    });

    Writer writer{&images, &order, size};
    uint32_t file = 0;
    // The new file is complete before the old one is closed, so a failure here leaves the entry
    // with its old file.
    if (const int s = NoSort(&NextImage, &writer, 0, 0, size, &file)) {
        if (file) CloseSort(file, 0);
        return s;
    }
    CloseSort(e->sortFile, 0);
    e->sortFile = file;

    // Old number -> new number; each parent's first record.
    std::vector<uint32_t> to(count);
    // Example: old records 1, 2, 3 with parents 2, 2, 1 sort to order {2, 0, 1}. Then `to` becomes
    // {2, 3, 1} and `first` {0, 1, 2}: parent 1 starts at record 1, parent 2 at record 2.
    std::vector<uint32_t> first;
    for (uint32_t n = 0; n < count; ++n) {
        to[order[n]] = n + 1;
        const uint32_t p = FoundSetGetLink(doc, imageAt(order[n]), table, table);
        if (p >= first.size()) first.resize(p + 1u, 0);
        if (first[p] == 0) first[p] = n + 1;
    }
    if (const int s = LinkParents(doc, set, parent, table, first)) return s;
    // Records of tables joined directly below this one name their parent by its old number, so
    // these links go through `to`. Tables further down refer to records that did not move.
    for (uint16_t c = 1; c <= doc->tableCount; ++c)
        if (c != table && c != set->mainTable && joins::DocGetJoinEntry(doc, set->mainTable, c) == table)
            if (const int s = FoundSetMapLinks(doc, set, c, c, [&to](uint32_t link) {
                    return link <= to.size() ? to[link - 1] : link;
                }))
                return s;
    if (moved) *moved = std::move(to);
    return 0;
}

// Stores the record under its new parent first and lets the resort find its place, then points the
// row at the number it got there. `newParent` must be an existing record number of the parent
// table, from 1 to its count.
int FoundSetRelinkRelated(Row* row, uint16_t table, FoundSet* set, uint32_t newParent, uint32_t* count) {
    DocumentRecord* doc = CurrentDataDocument();
    ViewDataState* state = CurrentDataState();
    FoundSetEntry* e = FoundSetEntryOf(set, table);
    if (!doc || !row || !e || !e->sortFile || table == set->mainTable) return kSortNoSuchFile;
    const uint16_t parent = joins::DocGetJoinEntry(doc, set->mainTable, table);
    // The parents' numbers must be final before records are placed by them.
    if (const int s = FoundSetComplete(set, set->mainTable)) return s;
    // Looked up after the main table is complete, so the range check uses the final count when the
    // parent is the main table.
    FoundSetEntry* pe = FoundSetEntryOf(set, parent);
    if (!pe || newParent == 0 || newParent > pe->count) return kSortEntryOutOfRange;
    const uint32_t at = rows::RowSlot(row, table);
    std::vector<uint8_t> image(FoundSetImageSize(doc, table));
    if (const int s = FoundSetReadImage(set, table, at, image.data())) return s;
    // The row's record as it is now, under its new parent.
    if (const uint8_t* current = rows::RowImageAt(doc, row, table); current && current[0] == rows::kStateLoaded)
        std::memcpy(image.data(), current, doc->tables[table - 1]->recordImageSize);
    FoundSetSetLink(doc, image.data(), table, table, newParent);
    if (const int s = WriteSort(e->sortFile, at, image.data())) return s;

    const uint16_t oldFlags = state ? state->flags : 0;
    if (state) state->flags |= kStateFilling;
    std::vector<uint32_t> moved;
    const int status = FoundSetResortRelated(set, table, &moved);
    // Only the filling bit goes back to its earlier value, on failure too; other flags changed
    // during the resort are kept.
    if (state) state->flags = static_cast<uint16_t>((state->flags & ~kStateFilling) | (oldFlags & kStateFilling));
    if (status != 0) return status;
    e->shown = e->count;
    if (count) *count = e->count;
    // `moved` is indexed by old number less one: if record 3 became record 1, moved[2] is 1 and
    // the slot becomes 1.
    rows::RowSetSlot(row, table, at <= moved.size() ? moved[at - 1] : 0);
    // The row shows the table and what hangs from it anew.
    rows::RecPosMarkDependents(row, table);
    if (uint8_t* own = rows::RowImageAt(doc, row, table)) own[0] = rows::kStateUnread;
    return 0;
}

}  // namespace foundsets
