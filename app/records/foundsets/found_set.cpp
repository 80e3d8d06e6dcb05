/*
 * Manages the memory of a found set and the layout of its record images. A set has one entry per
 * table, and an entry's sort file holds images made of the record followed by one four-byte link
 * per table. The link and size code derives its positions from that layout, so it has to change
 * together. Entries may still be filling: a read beyond the known count first asks FoundSetReadTo
 * to read on, then checks the count again.
 */
#include "found_set.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

#include "find_record.h"
#include "open_results.h"
#include "qengine_find.h"
#include "qengine_sort.h"
#include "row_layout.h"
#include "vlmrexpr.h"

namespace foundsets {

namespace {

const TableRecord* TableOf(const DocumentRecord* doc, uint16_t table) {
    if (!doc || table == 0 || table > doc->tableCount || !doc->tables) return nullptr;
    return doc->tables[table - 1];
}

// Record source that reports the end on its first call, so the sort built from it has no entries.
int EndAtOnce(void*, const void**, const void**) { return 1; }

}  // namespace

uint32_t FoundSetImageSize(const DocumentRecord* doc, uint16_t table) {
    const TableRecord* t = TableOf(doc, table);
    // A record image of 100 bytes in a document with 3 tables gives 112 bytes, with the links at
    // 100, 104 and 108.
    return t ? t->recordImageSize + 4u * doc->tableCount : 0;
}

uint32_t FoundSetLinkOffset(const DocumentRecord* doc, uint16_t t, uint16_t j) {
    const TableRecord* table = TableOf(doc, t);
    // Links are numbered from 1, so link 1 sits right behind the record. Only the lower bound of j
    // is tested here; the link reader and writer test the upper one before they call.
    return table && j >= 1 ? table->recordImageSize + 4u * (j - 1u) : 0;
}

uint32_t FoundSetGetLink(const DocumentRecord* doc, const uint8_t* image, uint16_t t, uint16_t j) {
    uint32_t value = 0;
    // The record size need not be a multiple of four, hence the bytewise copy. A null image or a j
    // out of range reads as 0, the value for no link.
    if (image && j >= 1 && j <= doc->tableCount) std::memcpy(&value, image + FoundSetLinkOffset(doc, t, j), 4);
    return value;
}

void FoundSetSetLink(const DocumentRecord* doc, uint8_t* image, uint16_t t, uint16_t j, uint32_t value) {
    if (image && j >= 1 && j <= doc->tableCount) std::memcpy(image + FoundSetLinkOffset(doc, t, j), &value, 4);
}

FoundSet* FoundSetAlloc(const DocumentRecord* doc, uint32_t keySize) {
    if (!doc || doc->tableCount == 0) return nullptr;
    auto* set = new (std::nothrow) FoundSet;
    if (!set) return nullptr;
    set->tableCount = doc->tableCount;
    set->entries = new (std::nothrow) FoundSetEntry[doc->tableCount];
    set->recordAreaSize = rows::RowSizeFor(doc, 0) + keySize;
    set->recordArea = static_cast<uint8_t*>(std::calloc(set->recordAreaSize, 1));
    // Both allocations are tested together, since either may have failed; delete[] and free accept
    // the null one.
    if (!set->entries || !set->recordArea) {
        delete[] set->entries;
        std::free(set->recordArea);
        delete set;
        return nullptr;
    }
    return set;
}

// Releases what the entry owns and then resets it to its defaults, so no stale pointer remains and
// a second clear finds nothing left to release.
void FoundSetEntryClear(FoundSetEntry* e) {
    if (!e) return;
    if (e->sortFile) CloseSort(e->sortFile, 0);
    if (e->result) FndResultFree(e->result);
    if (e->engineFind) FndFree(e->engineFind);
    if (e->secondFind) FndFree(e->secondFind);
    for (ExpressionList* list : {e->sortKeys, e->indexKeys, e->secondKeys})
        if (list) exprDelS(list);
    std::free(e->readAhead);
    std::free(e->recordCache);
    OpenResultFree(e->open);
    *e = FoundSetEntry{};
}

void FoundSetFree(DocumentRecord* doc, FoundSet* set) {
    if (!set) return;
    for (uint16_t t = 0; t < set->tableCount; ++t) FoundSetEntryClear(&set->entries[t]);
    // Only a stored find is released; index 0 and the current find are skipped, and without a
    // document the release cannot be made.
    if (set->findIndex && set->findIndex != finds::kCurrentFind && doc) finds::FindRelease(doc, set->findIndex);
    if (set->sort) exprDelS(set->sort);
    delete[] set->entries;
    // The record area came from calloc and the entries from new[], so each needs its own kind of
    // release.
    std::free(set->recordArea);
    delete set;
}

FoundSetEntry* FoundSetEntryOf(FoundSet* set, uint16_t table) {
    if (!set || table == 0 || table > set->tableCount) return nullptr;
    return &set->entries[table - 1];
}

uint32_t SortFileEmpty(uint32_t size) {
    uint32_t number = 0;
    // A failed sort gives 0, which the entry code treats as having no sort file.
    return NoSort(&EndAtOnce, nullptr, 0, 0, size, &number) == 0 ? number : 0;
}

uint32_t FoundSetEntryStart(FoundSet* set, uint16_t table) {
    const FoundSetEntry* e = FoundSetEntryOf(set, table);
    return e ? e->startPosition : 0;
}

void FoundSetEntrySetWord(FoundSet* set, uint16_t table, uint32_t value) {
    if (FoundSetEntry* e = FoundSetEntryOf(set, table)) e->startPosition = value;
}

void FoundSetNoteCounted(FoundSet* set, uint16_t table) {
    FoundSetEntry* e = FoundSetEntryOf(set, table);
    if (!e) return;
    // From here on the entry's count is final. For the main table it also becomes the set's record
    // count and counting position, which keeps the three in step.
    e->flags &= static_cast<uint16_t>(~kEntryCountOpen);
    if (table == set->mainTable) {
        set->recordCount = static_cast<int32_t>(e->count);
        set->countingPosition = e->count;
    }
}

// Rewrites the links to table j in the holder's stored images through map. The first non-zero sort
// status ends the run, and images written before it keep their new links.
int FoundSetMapLinks(const DocumentRecord* doc, FoundSet* set, uint16_t holder, uint16_t j,
                     const std::function<uint32_t(uint32_t)>& map) {
    FoundSetEntry* e = FoundSetEntryOf(set, holder);
    if (!e || !e->sortFile) return 0;
    std::vector<uint8_t> image(FoundSetImageSize(doc, holder));
    // Sort entries are numbered from 1, and only those already counted are visited; this loop does
    // not read further records in.
    for (uint32_t n = 1; n <= e->count; ++n) {
        if (const int s = ReadSort(e->sortFile, n, image.data())) return s;
        const uint32_t link = FoundSetGetLink(doc, image.data(), holder, j);
        // A link of 0 stays 0 without calling map, so map never has to handle a missing record.
        const uint32_t mapped = link ? map(link) : 0;
        // An unchanged link saves the write back to the sort file.
        if (mapped == link) continue;
        FoundSetSetLink(doc, image.data(), holder, j, mapped);
        if (const int s = WriteSort(e->sortFile, n, image.data())) return s;
    }
    return 0;
}

int FoundSetReadImage(FoundSet* set, uint16_t table, uint32_t n, uint8_t* image) {
    const FoundSetEntry* e = FoundSetEntryOf(set, table);
    if (!e || !e->sortFile) return kSortNoSuchFile;
    if (n > e->count)
        if (const int status = FoundSetReadTo(set, table, n); status < 0) return status;
    // The count is tested again because reading on may end early: for n = 50, a count that grows
    // from 30 to 42 still gives out of range. Entry 0 does not exist.
    if (n == 0 || n > e->count) return kSortEntryOutOfRange;
    return ReadSort(e->sortFile, n, image);
}

}  // namespace foundsets
