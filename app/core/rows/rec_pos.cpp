/*
 * Builds, sizes, copies and compares the row buffers of a document. DocLayoutRecPosFor first gives
 * each table its offset in the image area and stores the total in the document. RecPosAllocFor
 * then sizes a buffer from that total, so a buffer made under an earlier layout does not fit a
 * later one. Sizes and copies depend on the kind byte at the start of the buffer. The functions
 * without a document argument work on the current view's document, and the comparisons also read
 * that view's main table and find mode.
 */
#include "rec_pos.h"

#include <cstring>

#include "app_state.h"
#include "joins.h"
#include "neighbours.h"
#include "platform/vlmrsup.h"
#include "view_context.h"
#include "view_modes.h"

namespace app {

namespace {

// The largest size that survives the casts to uint16_t when DocLayoutRecPosFor stores offsets and
// totals.
constexpr uint32_t kMaxRecPosSize = 0xFFFF;

const TableRecord* ImageTable(const DocumentRecord* doc, uint16_t table) { return rows::RowImageTable(doc, table); }

// A table's image: the records subsystem's size, else a status byte and the
// table's record buffer.
uint32_t ImageSizeOf(const TableRecord* table) {
    // A missing table takes no room, so the tables after it close up.
    if (!table) return 0;
    const uint32_t size = Neighbour().records->TableImageSize(table);
    // A size of 0 from the records subsystem selects the fallback: a record buffer of 50 bytes
    // gives an image of 51, with the status in byte 0.
    return size ? size : 1 + table->recordBufferSize;
}

}  // namespace

uint32_t RecPosExtraSize(int kind) { return rows::RowExtraSize(kind); }

uint32_t RecPosSize(const DocumentRecord* doc, int kind) { return rows::RowSizeFor(doc, kind); }

uint8_t RecPosKind(const RecPosBuffer* buffer) { return rows::RowKind(buffer); }

uint32_t RecPosRecordId(const RecPosBuffer* buffer, uint16_t table) { return rows::RowSlot(buffer, table); }

void RecPosSetRecordId(RecPosBuffer* buffer, uint16_t table, uint32_t id) { rows::RowSetSlot(buffer, table, id); }

const uint8_t* RecPosImage(const DocumentRecord* doc, const RecPosBuffer* buffer, uint16_t table) {
    return rows::RowImageAt(doc, buffer, table);
}

uint8_t* RecPosImage(const DocumentRecord* doc, RecPosBuffer* buffer, uint16_t table) {
    // The cast to a const buffer picks the const overload; without it this function would call
    // itself without end.
    return const_cast<uint8_t*>(RecPosImage(doc, static_cast<const RecPosBuffer*>(buffer), table));
}

uint8_t RecPosStatus(const DocumentRecord* doc, const RecPosBuffer* buffer, uint16_t table) {
    const uint8_t* image = RecPosImage(doc, buffer, table);
    // Zero equals none of the kRow constants, so a comparison with kRowEmpty or kRowNew is false
    // for a table without an image.
    return image ? image[0] : 0;
}

void RecPosSetStatus(const DocumentRecord* doc, RecPosBuffer* buffer, uint16_t table, uint8_t status) {
    if (uint8_t* image = RecPosImage(doc, buffer, table)) image[0] = status;
}

uint8_t* RecPosExtra(const DocumentRecord* doc, RecPosBuffer* buffer) { return rows::RowExtraAt(doc, buffer); }

RecPosBuffer* RecPosAllocFor(DocumentRecord* doc, int kind) {
    // The kind has to fit its single byte: 256 would be stored as 0, and the buffer would later be
    // sized as kind 0.
    if (!doc || kind < 0 || kind > 255) return nullptr;
    const uint32_t size = RecPosSize(doc, kind);
    if (size > kMaxRecPosSize) return nullptr;  // sizes and offsets are 16-bit
    auto* buffer = static_cast<RecPosBuffer*>(MemAllocZeroed(size));
    if (!buffer) return nullptr;
    *reinterpret_cast<uint8_t*>(buffer) = static_cast<uint8_t>(kind);
    // Kind and status are in place before RecPosInit sees the buffer.
    RecPosSetStatus(doc, buffer, kVariableTableId, kRowLoaded);
    Neighbour().records->RecPosInit(buffer, kind);
    return buffer;
}

RecPosBuffer* RecPosAlloc(int kind) { return RecPosAllocFor(CurrentView().document, kind); }

void RecPosFree(RecPosBuffer* buffer) { MemFree(buffer); }

uint32_t RecPosCopyFor(const DocumentRecord* doc, RecPosBuffer* destination, const RecPosBuffer* source) {
    if (!doc || !destination || !source || destination == source) return 0;
    const uint32_t toSize = RecPosSize(doc, RecPosKind(destination));
    const uint32_t fromSize = RecPosSize(doc, RecPosKind(source));
    // Sizes of 101 and 133 bytes copy 100 bytes, starting at byte 1. Both buffers must belong to
    // `doc`, since their sizes are worked out from it and not stored in them.
    const uint32_t size = (toSize < fromSize ? toSize : fromSize) - 1;  // the kind byte stays
    std::memcpy(reinterpret_cast<uint8_t*>(destination) + 1, reinterpret_cast<const uint8_t*>(source) + 1, size);
    return size;
}

uint32_t RecPosCopy(RecPosBuffer* destination, const RecPosBuffer* source) {
    return RecPosCopyFor(CurrentView().document, destination, source);
}

RecPosBuffer* RecPosDuplicateFor(DocumentRecord* doc, const RecPosBuffer* source) {
    if (!source) return nullptr;
    RecPosBuffer* copy = RecPosAllocFor(doc, RecPosKind(source));
    // Both buffers have the same kind and so the same size; the copy replaces everything after the
    // kind byte, including what RecPosInit wrote.
    if (copy) RecPosCopyFor(doc, copy, source);
    return copy;
}

RecPosBuffer* RecPosDuplicate(const RecPosBuffer* source) {
    return RecPosDuplicateFor(CurrentView().document, source);
}

RecPosBuffer* DocLayoutRecPosFor(DocumentRecord* doc) {
    if (!doc) return nullptr;
    // Offsets are laid out first and stored only when they all fit.
    uint32_t offset = 0;
    for (uint16_t t = 1; t <= doc->tableCount; ++t) offset += ImageSizeOf(ImageTable(doc, t));
    const uint32_t total = offset + ImageSizeOf(doc->variableTable);
    // Room is kept for the extra area of kind 255 as well. With 10 tables the images start at 41,
    // so total and extra area together may take 65494 bytes.
    if (total > kMaxRecPosSize || RecPosImagesOffset(doc) + total + RecPosExtraSize(255) > kMaxRecPosSize)
        return nullptr;
    offset = 0;
    // Images of 51 and 30 bytes around a missing table get offsets 0 and 51, and the variable
    // table follows at 81.
    for (uint16_t t = 1; t <= doc->tableCount; ++t) {
        if (TableRecord* table = doc->tables[t - 1]) {
            table->recordImageSize = static_cast<uint16_t>(ImageSizeOf(table));
            table->recPosOffset = static_cast<uint16_t>(offset);
            offset += table->recordImageSize;
        }
    }
    if (TableRecord* variable = doc->variableTable) {
        variable->recordImageSize = static_cast<uint16_t>(ImageSizeOf(variable));
        variable->recPosOffset = static_cast<uint16_t>(offset);
    }
    doc->totalRecordSize = static_cast<uint16_t>(total);
    // The total is stored before this point because the new scratch row is sized from it. Pointers
    // to the old scratch row are dead from here on.
    DocFreeRecPos(doc);
    doc->scratchRow = RecPosAllocFor(doc, 0);
    return static_cast<RecPosBuffer*>(doc->scratchRow);
}

RecPosBuffer* DocLayoutRecPos() { return DocLayoutRecPosFor(CurrentView().document); }

void DocFreeRecPos(DocumentRecord* doc) {
    if (!doc) return;
    RecPosFree(static_cast<RecPosBuffer*>(doc->scratchRow));
    doc->scratchRow = nullptr;
}

// --- The current view's context.

uint16_t CurrentMainTable() {
    const void* view = CurrentView().view;
    return view ? Neighbour().records->DataStateMainTable(view) : 0;
}

uint16_t CurrentDetailTable() {
    const void* view = CurrentView().view;
    return view ? Neighbour().records->DataStateDetailTable(view) : 0;
}

uint32_t CurrentViewMode() {
    const void* view = CurrentView().view;
    return view ? Neighbour().views->ViewModeWord(view) : 0;
}

uint32_t CurrentDataState() {
    const void* view = CurrentView().view;
    return view ? Neighbour().records->DataStateFlags(view) : 0;
}

bool CurrentInFindMode() { return (CurrentViewMode() & kModeFind) != 0; }

bool RecIsMainEmpty(const RecPosBuffer* buffer) {
    return RecPosStatus(CurrentView().document, buffer, CurrentMainTable()) == kRowEmpty;
}

bool RecIsMainNew(const RecPosBuffer* buffer) {
    return RecPosStatus(CurrentView().document, buffer, CurrentMainTable()) == kRowNew;
}

void* RowTableDataChecked(RecPosBuffer* buffer, DocumentRecord* doc, uint16_t table) {
    if (!doc || (table != kVariableTableId && table > doc->tableCount)) {
        VlmrSupInternalError();
        return nullptr;
    }
    return RecPosImage(doc, buffer, table);
}

int RowCompareMain(const RecPosBuffer* a, const RecPosBuffer* b) {
    const uint16_t main = CurrentMainTable();
    // In find mode the record ids themselves give the order: ids 3 and 7 return -4.
    if (CurrentInFindMode())
        return static_cast<int>(static_cast<int64_t>(RecPosRecordId(a, main)) - RecPosRecordId(b, main));
    RecordsServices* records = Neighbour().records;
    if (records->RowTableDataEqual(a, b, main)) return 0;
    return records->RowCompareSortOrder(b, a, main);
}

int RecPosEqual(const RecPosBuffer* a, const RecPosBuffer* b, uint16_t table) {
    const DocumentRecord* doc = CurrentView().document;
    if (!doc || !a || !b) return 0;
    if (table != kVariableTableId && table > doc->tableCount) VlmrSupInternalError();
    const uint16_t main = CurrentMainTable();
    // Find mode compares the main table's ids and ignores `table` and the kinds.
    if (CurrentInFindMode()) return RecPosRecordId(a, main) == RecPosRecordId(b, main) ? 1 : 0;
    RecordsServices* records = Neighbour().records;
    // Walks from the table towards the main one, comparing the data at each stop. With main table
    // 1 and table 3 joined through 2, it compares 3, 2 and 1.
    uint16_t current = table == kVariableTableId ? main : table;
    // The path visits each table at most once; a damaged matrix cannot loop.
    for (uint16_t steps = 0; current != 0 && steps <= doc->tableCount; ++steps) {
        const uint8_t sa = RecPosStatus(doc, a, current), sb = RecPosStatus(doc, b, current);
        // A row without a record and a row with an unstored one count as the same here, and their
        // data is not compared.
        const bool emptyAgainstNew = (sa == kRowEmpty && sb == kRowNew) || (sa == kRowNew && sb == kRowEmpty);
        if (!emptyAgainstNew && !records->RowTableDataEqual(a, b, current)) return 0;
        if (current == main) break;
        current = joins::DocGetJoinEntry(doc, main, current);
    }
    // Rows on the same records still differ when their kinds do.
    return RecPosKind(a) == RecPosKind(b) ? 1 : 0;
}

}  // namespace app
