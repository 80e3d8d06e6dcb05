/*
 * Carries new and changed records into a view's found set and moves rows through it. A new main
 * record goes to the end of the main sort file, a related one into its parent's run, and links
 * that name records behind it are renumbered so that numbers and links keep agreeing. The row's
 * slot for a table holds the record number from which moves start; without a sort file the moves
 * go through the table itself. While the record tree holds nodes, skipping bypasses the sort file,
 * and the tree is searched by the record id in the row's image. The routines share the current
 * view's data state.
 */
#include "found_set_edits.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "batch_reads.h"
#include "joins.h"
#include "neighbours.h"
#include "open_results.h"
#include "rec_pos.h"
#include "qengine.h"
#include "qengine_sort.h"
#include "row_layout.h"
#include "rows.h"
#include "view_context.h"
#include "summary_values.h"
#include "view_data_state.h"
#include "view_rows.h"

namespace foundsets {

namespace {

// The table's sort file, made empty when the table has none yet.
FoundSetEntry* EntryWithFile(const DocumentRecord* doc, FoundSet* set, uint16_t table) {
    FoundSetEntry* e = FoundSetEntryOf(set, table);
    if (!e) return nullptr;
    if (!e->sortFile) {
        e->sortFile = SortFileEmpty(FoundSetImageSize(doc, table));
        e->count = 0;
        // A related table's file made here takes new records only: the rows
        // go on reading that table's records from the table.
        e->flags |= kEntryInSet | (table != set->mainTable ? kEntryMadeEmpty : 0);
    }
    // Null covers both a missing entry and a file that could not be made, so callers may use
    // sortFile without testing it again.
    return e->sortFile ? e : nullptr;
}

// The row's image of a table with zeroed links.
std::vector<uint8_t> ImageOfRow(const DocumentRecord* doc, const Row* row, uint16_t table) {
    std::vector<uint8_t> image(FoundSetImageSize(doc, table), 0);
    // Only the record image is copied, so the link slots behind it stay 0. A row without an image
    // for the table gives an image of zeros.
    const uint8_t* source = rows::RowImageAt(doc, row, table);
    if (source) std::memcpy(image.data(), source, doc->tables[table - 1]->recordImageSize);
    return image;
}

// Adds one to every link to a record at or after `from` in the images of
// table `holder` (slot j).
int ShiftLinks(DocumentRecord* doc, FoundSet* set, uint16_t holder, uint16_t j, uint32_t from) {
    // With from = 4 a link of 3 stays 3 and a link of 4 becomes 5. The comparison includes the
    // place itself, because the record that stood there moves up too.
    return FoundSetMapLinks(doc, set, holder, j, [from](uint32_t link) { return link >= from ? link + 1 : link; });
}

}  // namespace

int FoundSetAppendMain(const Row* row, FoundSet* set) {
    DocumentRecord* doc = CurrentDataDocument();
    if (!doc || !set) return kSortNoSuchFile;
    // Done before the set is touched, so it has also happened when a later step fails.
    SumInvalidate(CurrentDataState());
    // The new record goes after every record the engine has still to deliver.
    if (const int s = FoundSetComplete(set, set->mainTable)) return s;
    FoundSetEntry* e = EntryWithFile(doc, set, set->mainTable);
    if (!e) return kSortCannotMakeFile;
    std::vector<uint8_t> image = ImageOfRow(doc, row, set->mainTable);
    uint32_t count = 0;
    if (const int s = AppendSort(e->sortFile, image.data(), &count)) return s;
    e->count = e->shown = count;
    // The engine results were completed above, so the file's count is the count of the whole set
    // and can replace a -1.
    set->recordCount = static_cast<int32_t>(count);
    return 0;
}

// Works in three steps: find the place in the table's file, make room there while renumbering the
// links that point past it, then hook the record to its parent. The main table is refused because
// it has no parent; its records go through FoundSetAppendMain.
int FoundSetInsertJoined(const Row* row, uint16_t table, FoundSet* set) {
    DocumentRecord* doc = CurrentDataDocument();
    if (!doc || !set || table == set->mainTable) return kSortNoSuchFile;
    SumInvalidate(CurrentDataState());
    // Links shift over the whole of the parents' files.
    if (const int s = FoundSetComplete(set, set->mainTable)) return s;
    const uint16_t parent = joins::DocGetJoinEntry(doc, set->mainTable, table);
    FoundSetEntry* pe = FoundSetEntryOf(set, parent);
    FoundSetEntry* e = EntryWithFile(doc, set, table);
    if (!e || !pe || !pe->sortFile) return kSortNoSuchFile;
    // The row must already stand on the parent record: its slot there is both the image read here
    // and the parent link the new record gets.
    const uint32_t parentNumber = rows::RowSlot(row, parent);
    std::vector<uint8_t> parentImage(FoundSetImageSize(doc, parent));
    if (const int s = FoundSetReadImage(set, parent, parentNumber, parentImage.data())) return s;
    const uint32_t first = FoundSetGetLink(doc, parentImage.data(), parent, table);

    // The place: after the parent's run, or the start position.
    std::vector<uint8_t> probe(FoundSetImageSize(doc, table));
    // Records of one parent lie together, so the walk starts at the first and stops at the first
    // image with another parent link. For a run at 4 to 6 it leaves at = 7, just behind the run.
    uint32_t at = first;
    if (at == 0) {
        at = e->startPosition ? e->startPosition : e->count + 1;
    } else {
        while (at <= e->count) {
            if (const int s = ReadSort(e->sortFile, at, probe.data())) return s;
            if (FoundSetGetLink(doc, probe.data(), table, table) != parentNumber) break;
            ++at;
        }
    }
    // A start position may lie beyond the end of the file; count + 1 then means a plain append.
    at = std::min(at, e->count + 1);

    std::vector<uint8_t> image = ImageOfRow(doc, row, table);
    FoundSetSetLink(doc, image.data(), table, table, parentNumber);
    if (at <= e->count) {
        // Records from the place on move up by one; links to them follow.
        const uint32_t size = FoundSetImageSize(doc, table);
        // Holds the old images from the place to the end, image n at size * (n - at). They must be
        // saved before the writes below overwrite them. The link shifts change the files of the
        // parent and of the children, not this one, so the copies stay current.
        std::vector<uint8_t> moved(size * (e->count - at + 1));
        for (uint32_t n = at; n <= e->count; ++n)
            if (const int s = ReadSort(e->sortFile, n, moved.data() + size * (n - at))) return s;
        // Parents whose run starts at or after the place now find it one number later. This
        // parent's own run, if it has one, starts before the place and keeps its link.
        if (const int s = ShiftLinks(doc, set, parent, table, at)) return s;
        // The parent's file may have been rewritten by the shift, and this copy is written back
        // below when the parent had no related records.
        if (const int s = FoundSetReadImage(set, parent, parentNumber, parentImage.data())) return s;
        // A child table's own slot holds the number of its parent record in this file, so tables
        // joined directly below this one need the same shift.
        for (uint16_t c = 1; c <= doc->tableCount; ++c)
            if (c != table && c != set->mainTable && joins::DocGetJoinEntry(doc, set->mainTable, c) == table)
                if (const int s = ShiftLinks(doc, set, c, c, at)) return s;
        // With count = 5 and at = 3 the new image goes to 3, old 3 to 4 and old 4 to 5. Old 5 has
        // no position to be written over and is appended as 6.
        if (const int s = WriteSort(e->sortFile, at, image.data())) return s;
        const uint32_t last = e->count;
        for (uint32_t n = at; n < last; ++n)
            if (const int s = WriteSort(e->sortFile, n + 1, moved.data() + size * (n - at))) return s;
        uint32_t count = 0;
        if (const int s = AppendSort(e->sortFile, moved.data() + size * (last - at), &count)) return s;
        e->count = count;
    } else {
        uint32_t count = 0;
        if (const int s = AppendSort(e->sortFile, image.data(), &count)) return s;
        e->count = count;
        at = count;
    }
    e->shown = e->count;
    // A parent that already had a run keeps its link, since the new record went behind the run's
    // first one.
    if (first == 0) {
        FoundSetSetLink(doc, parentImage.data(), parent, table, at);
        if (const int s = WriteSort(pe->sortFile, parentNumber, parentImage.data())) return s;
    }
    // The row is const for the caller's record data, but its slot has to name the record's new
    // place.
    rows::RowSetSlot(const_cast<Row*>(row), table, at);
    return 0;
}

int FoundSetReplaceImage(const Row* row, const uint8_t* newImage, const uint8_t* oldImage, uint16_t table,
                         FoundSet* set) {
    DocumentRecord* doc = CurrentDataDocument();
    FoundSetEntry* e = FoundSetEntryOf(set, table);
    if (!doc || !e || !e->sortFile) return 1;
    SumInvalidate(CurrentDataState());
    const uint32_t imageSize = doc->tables[table - 1]->recordImageSize;
    std::vector<uint8_t> probe(FoundSetImageSize(doc, table));
    const bool main = table == set->mainTable;
    // A main record is looked for at the row's own slot alone (1 when the slot is 0), and the loop
    // breaks after that one comparison. A related table is searched from its first record, and the
    // first equal image is taken.
    const uint32_t from = main ? std::max<uint32_t>(1, rows::RowSlot(row, table)) : 1;
    for (uint32_t n = from; n <= e->count; ++n) {
        if (ReadSort(e->sortFile, n, probe.data()) != 0) return 1;
        // The comparison stops before the link slots, so oldImage needs no links but must match
        // the stored record image byte for byte, state byte included.
        if (std::memcmp(probe.data(), oldImage, imageSize) == 0) {
            // Overwrites the record image only; the links read into probe go back unchanged, so
            // the record keeps its parent and children.
            std::memcpy(probe.data(), newImage, imageSize);
            return WriteSort(e->sortFile, n, probe.data()) == 0 ? 0 : 1;
        }
        if (main) break;
    }
    return 1;
}

void FoundSetResetStarts() {
    ViewDataState* s = CurrentDataState();
    if (!s) return;
    // Either set may be null; the test inside the loop condition skips it.
    for (FoundSet* set : {s->foundSet, s->secondary})
        for (uint16_t t = 1; set && t <= set->tableCount; ++t) FoundSetEntrySetWord(set, t, 0);
}

// Takes one of two ways: a direct jump when a sort file exists and the record tree is empty,
// otherwise steps through the table. The result carries the sign of the move and is smaller than n
// in size when an end is reached.
int32_t RowSkipRecords(Row* row, uint16_t table, int32_t n) {
    ViewDataState* s = CurrentDataState();
    const uint16_t main = s && s->mainTable != kNoTable ? s->mainTable : 0;
    if (!row || table != main || app::CurrentInFindMode()) {
        app::Neighbour().dialogs->DlgProgressOpen(0);
        app::Neighbour().dialogs->DlgProgressClose();
        return 0;
    }
    app::DialogKitServices* dialogs = app::Neighbour().dialogs;
    dialogs->DlgProgressOpen(1);
    dialogs->DlgProgressSetPhase(1, 16);
    int32_t moved = 0;
    FoundSetEntry* e = FoundSetEntryOf(s->foundSet, main);
    if (e && e->sortFile && s->tree.count == 0) {
        // Through the found set in one go.
        const int64_t slot = rows::RowSlot(row, main);
        // Reads on before the target is clamped, because count covers just the records read so
        // far. The 64-bit sum keeps slot + n from wrapping.
        if (n > 0) FoundSetReadTo(s->foundSet, main, static_cast<uint32_t>(std::min<int64_t>(slot + n, UINT32_MAX)));
        // The lower bound drops to 0 for an empty file, so that it never exceeds the upper one.
        // From slot 10 of 12 records, n = 5 gives target 12 and a result of 2.
        const int64_t target = std::clamp<int64_t>(slot + n, e->count ? 1 : 0, e->count);
        if (target != slot && target >= 1) {
            // The slot is set one before the target so that an ordinary step to the next record
            // loads it: for target 7 the slot becomes 6. Target 1 would leave slot 0, so it uses
            // the move to the first record instead.
            rows::RowSetSlot(row, main, static_cast<uint32_t>(target - 1));
            const int ok = target == 1 ? rows::RowMoveTableRecord(row, main, rows::kMoveFirst)
                                       : rows::RowMoveTableRecord(row, main, rows::kMoveNext);
            if (ok == 1) moved = static_cast<int32_t>(target - slot);
            else rows::RowSetSlot(row, main, static_cast<uint32_t>(slot));
        }
    } else {
        // Through the table's batches, then one record at a time.
        moved = rows::RowMoveTableRecordBy(row, main, n);
        // Makes up what the batch move left over. A nonzero progress step or a failed move ends
        // the loop, and the records moved until then still count.
        while (moved != n && dialogs->DlgProgressStep() == 0) {
            if (rows::RowMoveTableRecord(row, main, n > 0 ? rows::kMoveNext : rows::kMovePrev) != 1) break;
            moved += n > 0 ? 1 : -1;
        }
    }
    dialogs->DlgProgressClose();
    return moved;
}

// Tries the table's next record first and, when the run is used up, advances the parent, calling
// itself for each level up to the main table. If parent 1 is at its last related record, parent 2
// has none and parent 3 has one, the row lands on parent 3; with 0x8000 it stops at parent 2.
int RowNextAlongJoin(Row* row, uint16_t parent, uint16_t table, int options) {
    DocumentRecord* doc = CurrentDataDocument();
    ViewDataState* s = CurrentDataState();
    if (!doc || !row || !s) return 0;
    const uint16_t main = s->mainTable;
    const uint32_t size = rows::RowSizeFor(doc, rows::RowKind(row));
    // The row's size depends on its kind and the document, so the whole block is saved by that
    // size. Failed attempts may already have moved several tables, and restore undoes them
    // together.
    std::vector<uint8_t> saved(reinterpret_cast<const uint8_t*>(row), reinterpret_cast<const uint8_t*>(row) + size);
    auto restore = [&]() {
        std::memcpy(reinterpret_cast<uint8_t*>(row), saved.data(), size);
        return 0;
    };
    if (table == main) return rows::RowMoveTableRecord(row, main, rows::kMoveNext) == 1 ? 1 : restore();
    if (rows::RowMoveTableRecord(row, table, rows::kMoveNext) == 1) return 1;
    if ((options & 1) && rows::RowMoveTableRecord(row, table, rows::kMoveNext) == 1) return 1;
    for (;;) {
        const uint16_t grand = parent == main ? 0 : joins::DocGetJoinEntry(doc, main, parent);
        // Only the 0x8000 option is passed up; the second try of bit 0 applies to the table first
        // asked for.
        const int up = parent == main ? rows::RowMoveTableRecord(row, main, rows::kMoveNext)
                                      : RowNextAlongJoin(row, grand, parent, options & 0x8000);
        if (up != 1) return restore();
        // A successful seek is not enough: the image must also show a loaded record, or the parent
        // counts as having no related records and the loop moves it on.
        if (rows::RowSeekFoundSet(row, table, rows::kMoveFirst, 0) == 1 &&
            rows::RowImageAt(doc, row, table)[0] == rows::kStateLoaded)
            return 1;
        if (options & 0x8000) return 1;
    }
}

int32_t ViewRowFoundIndex(const Row* row) {
    ViewDataState* s = CurrentDataState();
    if (!s || !s->foundSet || s->tree.count != 0) return -1;
    return static_cast<int32_t>(rows::RowSlot(row, s->mainTable));
}

}  // namespace foundsets

namespace foundsets {

namespace {

// The whole record id of a loaded image; empty when the image holds no
// stored record (an id of zero bytes names none).
std::string IdOfImage(const DocumentRecord* doc, uint16_t table, const uint8_t* image) {
    const TableRecord* t = doc && table >= 1 && table <= doc->tableCount ? doc->tables[table - 1] : nullptr;
    if (!t || !image || image[0] != rows::kStateLoaded) return std::string();
    // The state byte comes first, so the record starts at image + 1 and is one byte shorter than
    // the image.
    std::string key = rows::RecordKey(t, image + 1, t->recordImageSize - 1u);
    if (std::all_of(key.begin(), key.end(), [](char c) { return c == 0; })) key.clear();
    return key;
}

RecordTreeNode* NodeOfRow(ViewDataState* s, const Row* row, uint16_t table) {
    if (!s || s->tree.count == 0) return nullptr;
    const std::string id = IdOfImage(s->doc, table, rows::RowImageAt(s->doc, row, table));
    return id.empty() ? nullptr : RecordTreeFind(&s->tree, id);
}

}  // namespace

uint8_t RowTreeStatus(const Row* row, uint16_t table) {
    const RecordTreeNode* n = NodeOfRow(CurrentDataState(), row, table);
    return n ? n->status : 0;
}

int RowFromTree(Row* row, uint16_t table, int kind) {
    ViewDataState* s = CurrentDataState();
    if (!s || s->tree.count == 0 || !row) return 0;
    RecordTreeNode* n = nullptr;
    // First and last need no current record. The other kinds start from the node of the row's
    // record, so a row whose record is not in the tree gets 0 and stays unchanged.
    if (kind == 0) n = s->tree.first;
    else if (kind == 3) n = s->tree.last;
    else if (RecordTreeNode* at = NodeOfRow(s, row, table)) n = kind == 1 ? at->next : at->previous;
    uint8_t* image = rows::RowImageAt(s->doc, row, table);
    if (!n || !image) return 0;
    std::memcpy(image, n->image.data(), std::min<size_t>(n->image.size(), s->doc->tables[table - 1]->recordImageSize));
    rows::RowSetSlot(row, table, n->rowSlot);
    return 1;
}

void RowTreeAdd(const Row* row, uint16_t table, uint8_t status) {
    ViewDataState* s = CurrentDataState();
    const uint8_t* image = s ? rows::RowImageAt(s->doc, row, table) : nullptr;
    const std::string id = IdOfImage(s ? s->doc : nullptr, table, image);
    // A non-empty id also proves that the data state exists and the table number is in range,
    // which the next line relies on.
    if (id.empty()) return;
    RecordTreeAdd(&s->tree, id, image, s->doc->tables[table - 1]->recordImageSize, rows::RowSlot(row, table), status);
}

void RowTreeRemove(const Row* row, uint16_t table) {
    ViewDataState* s = CurrentDataState();
    if (RecordTreeNode* n = NodeOfRow(s, row, table)) RecordTreeRemove(&s->tree, n->recordId);
}

// Both ids are worked out because an edit can change the id: the old one names the node, the new
// one goes along with the new image. If either image shows no stored record, the tree is left
// alone.
void RowTreeUpdateImage(const uint8_t* newImage, const uint8_t* oldImage, uint16_t table) {
    ViewDataState* s = CurrentDataState();
    if (!s) return;
    const std::string oldId = IdOfImage(s->doc, table, oldImage);
    const std::string newId = IdOfImage(s->doc, table, newImage);
    if (!oldId.empty() && !newId.empty())
        RecordTreeUpdate(&s->tree, oldId, newId, newImage, s->doc->tables[table - 1]->recordImageSize);
}

void RowTreeClear(int mode) {
    ViewDataState* s = CurrentDataState();
    if (!s) return;
    if (mode == 2) RecordTreeClear(&s->tree);
    if (s->foundSet) FoundSetEntrySetWord(s->foundSet, s->mainTable, 0);
}

int FoundSetReadMain(uint16_t table, bool next, const std::string* afterKey, std::vector<uint8_t>* images,
                     int32_t room, int32_t* count) {
    *count = 0;
    ViewDataState* s = CurrentDataState();
    if (!s || table != s->mainTable) {
        rows::ProgramError();
        return -1;
    }
    TableRecord* t = s->doc->tables[table - 1];
    rows::BatchRequest request;
    request.type = next ? 1 : 0;
    request.referenceKey = afterKey;
    rows::BatchResult batch;
    if (const int status = rows::ReadTableBatch(t, request, &batch)) return status;
    const uint32_t size = FoundSetImageSize(s->doc, table);
    const int32_t n = std::min<int32_t>(room, static_cast<int32_t>(batch.records.size()));
    // The zero fill supplies the cleared links and the bytes behind a record shorter than its
    // image. A negative room gives an empty buffer.
    images->assign(size * static_cast<size_t>(std::max(n, 0)), 0);
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* image = images->data() + size * static_cast<size_t>(i);
        image[0] = rows::kStateLoaded;
        std::memcpy(image + 1, batch.records[static_cast<size_t>(i)].bytes, batch.records[static_cast<size_t>(i)].size);
    }
    *count = n;
    return 0;
}

void RowCopyAlongJoins(Row* destination, const Row* source, uint16_t table) {
    ViewDataState* s = CurrentDataState();
    if (!s || !destination || !source) return;
    DocumentRecord* doc = s->doc;
    const uint16_t main = s->mainTable;
    // Climbs one join at a time and goes on past tables it had to skip. The guard ends the climb
    // after 256 steps should the joins never reach the main table.
    for (int guard = 0; table >= 1 && table <= doc->tableCount && guard < 256; ++guard) {
        uint8_t* to = rows::RowImageAt(doc, destination, table);
        const uint8_t* from = rows::RowImageAt(doc, source, table);
        if (to && from && to[0] != rows::kStateUnread && from[0] != rows::kStateUnread) {
            std::memcpy(to, from, doc->tables[table - 1]->recordImageSize);
            rows::RowSetSlot(destination, table, rows::RowSlot(source, table));
        }
        if (table == main) return;
        table = joins::DocGetJoinEntry(doc, main, table);
    }
}

void TblMarkFieldsChanged(uint16_t table, bool childFlag, bool snapshotFlag) {
    ViewDataState* s = CurrentDataState();
    TableRecord* t = s && table >= 1 && table <= s->doc->tableCount ? s->doc->tables[table - 1] : nullptr;
    if (!t) return;
    // The high bit is added to the field's option flags; the other bits stay.
    for (uint16_t i = 0; t->fields && i < t->fieldCount; ++i) t->fields[i].optionFlags |= 0x8000;
    if (childFlag) s->flags |= kStatePrivateTables;
    if (snapshotFlag) t->tableFlags |= 0x0020;
}

int FoundSetFetchRecord(Row* row, uint8_t* editImage, uint16_t table) {
    ViewDataState* s = CurrentDataState();
    DocumentRecord* doc = s ? s->doc : nullptr;
    TableRecord* t = doc && table >= 1 && table <= doc->tableCount ? doc->tables[table - 1] : nullptr;
    uint8_t* image = t ? rows::RowImageAt(doc, row, table) : nullptr;
    if (!image || image[0] != rows::kStateLoaded || !TableIsOpen(t)) return 0;
    // Kept because the image is overwritten below, while the related-record cache is told of the
    // change by the old image.
    const std::vector<uint8_t> old(image, image + t->recordImageSize);
    // The engine reads as many id bytes as the table's ids have.
    std::string id = rows::RecordKey(t, image + 1, t->recordImageSize - 1u);
    // Pads a shorter key with zero bytes up to the table's id size, so the engine does not read
    // past the string; a longer key is not cut.
    id.resize(std::max<size_t>(id.size(), rows::RecordIdSize(t)), '\0');
    uint32_t count = 1;
    std::vector<uint8_t> record(std::max(t->recordBufferSize, t->engineTable->recordSize) + 16u);
    const int status = XReadRecord(t->engineTable, reinterpret_cast<SlotWord>(&count),
                                   reinterpret_cast<SlotWord>(id.data()), static_cast<SlotWord>(record.size()), reinterpret_cast<SlotWord>(record.data()), 0);
    uint32_t used = 0;
    // The record begins with its own length in four bytes. A length under 8 or larger than the
    // image's record part counts as a failed read, which keeps the copy below inside the image.
    std::memcpy(&used, record.data(), 4);
    if (status != 0 || used < 8 || used > t->recordImageSize - 1u) {
        image[0] = rows::kStateNone;
        return 0;
    }
    // Clears the old record first, so a shorter new one leaves none of its bytes behind. The state
    // byte is not touched and still says loaded.
    std::memset(image + 1, 0, t->recordImageSize - 1u);
    std::memcpy(image + 1, record.data(), used);
    if (editImage) std::memcpy(editImage, image, t->recordImageSize);
    rows::RowCacheRecordChanged(old.data(), row, table);
    return 1;
}

}  // namespace foundsets
