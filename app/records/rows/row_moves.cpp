// Row buffers of a view: sizing, comparing and marking rows, and moving one
// table of a row through the related-record cache, the view's sorted found
// set or the table itself.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include <unordered_map>

#include "batch_reads.h"
#include "edit_snapshot.h"
#include "error_report.h"
#include "field_values.h"
#include "joins.h"
#include "neighbours.h"
#include "platform/vlmrsup.h"
#include "qengine.h"
#include "rec_navigation.h"
#include "rec_pos.h"
#include "schema.h"
#include "view_context.h"
#include "view_rows.h"

namespace rows {

namespace {

// The table is built on first use. An unordered_map keeps its entries in place when it grows, so
// the ViewRows pointers held in a RowsContext or returned as setups stay valid until
// RowsDetachView erases that view.
std::unordered_map<const void*, ViewRows>& Views() {
    static std::unordered_map<const void*, ViewRows> views;
    return views;
}

// Table numbers run from 1 to tableCount. The document is tested first because tableCount is read
// through it.
bool KnownTable(const RowsContext& c, uint16_t t) { return c.doc && t != 0 && t <= c.doc->tableCount; }

void SetState(const RowsContext& c, Row* row, uint16_t t, uint8_t state) {
    if (uint8_t* image = RowImageAt(c.doc, row, t)) image[0] = state;
}

// The main table answers 0, which is what ends every upward walk through the join tree in this
// code.
uint16_t ParentOf(const RowsContext& c, uint16_t t) {
    return t == c.main ? 0 : joins::DocGetJoinEntry(c.doc, c.main, t);
}

// Keeps the last failure until RowsClearLastStatus. A later successful move does not reset it, so
// a caller clears it before the moves it wants to judge.
int g_lastRowStatus = 0;
// Negative, so that a stop takes the same way out of CacheMove as an engine failure. ReportStatus
// then recognises it and shows no error.
constexpr int kStopped = -999;
constexpr int32_t kProgressPhaseReading = 15;

// Read failures reach the user through the program's one error path.
void ReportStatus(const RowsContext& c, uint16_t t, int status) {
    // Stored before the stop test, so RowsLastStatus also tells a caller that the user stopped the
    // move.
    g_lastRowStatus = status;
    if (status == kStopped) return;
    app::ErrorReportRecord record{};
    record.status = status;
    record.document = c.doc;
    record.tableId = t;
    app::ReportError(&record);
}

// Asks the found set for records still to come until it holds `ordinal`
// (or all of them); its count then, or a negative status.
int32_t SortedCountTo(SortedRecords* sorted, uint16_t t, int32_t ordinal) {
    // With 30 records held and ordinal 31, ReadMore runs until the count reaches 31 or it answers
    // 0. INT32_MAX reads the found set to its end.
    int32_t count = sorted->Count(t);
    while (count < ordinal) {
        const int more = sorted->ReadMore(t);
        if (more < 0) return more;
        // Counted again before the loop can end, so that records which came with the final answer
        // are included.
        count = sorted->Count(t);
        if (more == 0) break;
    }
    return count;
}

// The main table through the view's sorted found set: 1 found, 0 none,
// negative the status.
int SortedMove(const RowsContext& c, Row* row, uint16_t t, int mode) {
    SortedRecords* sorted = c.view->setup.sorted;
    // The slot holds the record's ordinal in the found set, counted from 1. At slot 1 a previous
    // move gives target 0, and at slot 0 a next move gives target 1.
    const int32_t slot = static_cast<int32_t>(RowSlot(row, t));
    int32_t target = 0;
    switch (mode) {
        case kMoveFirst: target = 1; break;
        case kMoveNext: target = slot + 1; break;
        case kMovePrev: target = slot - 1; break;
        // The last ordinal is not known until all records are in, so the largest number forces a
        // full read and the count then becomes the target. An empty set gives target 0, which the
        // range test turns into "none".
        default: target = INT32_MAX; break;
    }
    const int32_t count = SortedCountTo(sorted, t, target);
    if (count < 0) return count;
    if (mode == kMoveLast) target = count;
    if (target < 1 || target > count) return 0;
    uint8_t* image = RowImageAt(c.doc, row, t);
    // A positive status is negated because callers take a positive result as "found". Slot and
    // state byte are set only after the read succeeded.
    if (const int status = sorted->ReadSorted(t, target, image)) return status < 0 ? status : -status;
    image[0] = kStateLoaded;
    RowSetSlot(row, t, static_cast<uint32_t>(target));
    return 1;
}

// Through the cache, reading what it does not hold.
int CacheMove(const RowsContext& c, Row* row, uint16_t t, int mode) {
    // Each round asks the cache first and reads one batch only when it has no answer, then asks
    // again. Normally the second round answers, as the batch either brought records or made the
    // window's end known. Four rounds without an answer count as a program error.
    RecCache* cache = ViewCache(c);
    if (!cache) return 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        bool found = false;
        // A known-empty window also comes back as found, with the image in state 2. The test for a
        // loaded image turns that into "no record".
        if (RecCacheStep(cache, row, t, mode, true, &found)) return found && StateOf(c, row, t) == kStateLoaded;
        const int type = mode == kMoveFirst ? 0 : mode == kMoveNext ? 1 : mode == kMovePrev ? 2 : 3;
        // Reading backwards may take the driver a while: the wait cursor and
        // the progress window (phase 15) show, and Stop ends the move.
        const bool backwards = type >= 2;
        app::DialogKitServices* dialogs = app::Neighbour().dialogs;
        if (backwards) {
            app::BeginWaitCursor();
            dialogs->DlgProgressOpen(1);
            dialogs->DlgProgressSetPhase(1, kProgressPhaseReading);
        }
        int read = RecCacheReadBatch(cache, row, t, type);
        if (backwards) {
            // A stop replaces only a read that succeeded, so an engine failure keeps its own
            // status. The progress window and wait cursor are closed before the status is
            // examined, on the failure path too.
            if (read >= 0 && dialogs->DlgProgressStep()) read = kStopped;
            dialogs->DlgProgressClose();
            app::EndWaitCursor();
        }
        if (read < 0) return read;
    }
    ProgramError();
    return 0;
}

// A related table needs its parent's record first: 1 when the parent shows
// one, 0 when it has none (the table then has none either).
int ParentReady(const RowsContext& c, Row* row, uint16_t t) {
    // An unread parent is moved to its first record, and that move comes back here for the
    // parent's own parent. The recursion thus climbs to the nearest ancestor already read and
    // fills the row from there downwards. A parent in any state but loaded, a new record included,
    // gives 0.
    const uint16_t parent = ParentOf(c, t);
    if (parent == 0) return 1;
    if (StateOf(c, row, parent) == kStateUnread) {
        if (parent == c.main) RowMoveTableRecord(row, parent, kMoveFirst);
        else RowSeekFoundSet(row, parent, kMoveFirst, 0);
    }
    return StateOf(c, row, parent) == kStateLoaded;
}

// A table beyond the document is a program error; a view without rows yet
// shows no record.
bool MayMove(const RowsContext& c, const Row* row, uint16_t t) {
    // A view that is not attached yet is an ordinary case and is refused without the program
    // error.
    if (!KnownTable(c, t) || !row) {
        ProgramError();
        return false;
    }
    return c.view != nullptr;
}

// 1 found, 0 none, negative the engine's status (reported).
int MoveOne(const RowsContext& c, Row* row, uint16_t t, int mode) {
    // The parent comes first because a related table's records depend on which parent record the
    // row shows.
    if (!ParentReady(c, row, t)) return 0;
    SortedRecords* sorted = c.view->setup.sorted;
    // Starting from "not held" sends views without a sorted found set straight to the cache.
    // SeekRelated can give the same answer for a related table and so hand the move on.
    int r = SortedRecords::kNotHeld;
    if (sorted && t == c.main) r = SortedMove(c, row, t, mode);
    else if (sorted) r = sorted->SeekRelated(row, t, mode);
    if (r == SortedRecords::kNotHeld) r = CacheMove(c, row, t, mode);
    // After the report a failure looks like "none" to the callers; RowsLastStatus tells the two
    // apart.
    if (r < 0) ReportStatus(c, t, r);
    return r > 0 ? 1 : 0;
}

}  // namespace

// 0 stands for a table without an image, and is also what RecPosInit leaves in a fresh row. It
// equals none of the named states, so comparisons with them simply fail.
uint8_t StateOf(const RowsContext& c, const Row* row, uint16_t t) {
    const uint8_t* image = RowImageAt(c.doc, row, t);
    return image ? image[0] : 0;
}

void ProgramError() { VlmrSupInternalError(); }

void RowsAttachView(const void* view, const ViewRowsSetup& setup) {
    ViewRows& v = Views()[view];
    // The cached windows hang from the root table the cache was made with, so another main table
    // makes them useless. Attaching again with the same main table keeps the cache and replaces
    // only the setup.
    if (v.cache && v.setup.mainTable != setup.mainTable) {
        DocFreeTableScratch(v.cache);
        v.cache = nullptr;
    }
    v.setup = setup;
}

void RowsDetachView(const void* view) {
    auto it = Views().find(view);
    if (it == Views().end()) return;
    // Cache and edit snapshot are released while the entry still exists, since erasing it loses
    // the cache pointer.
    DocFreeTableScratch(it->second.cache);
    editing::EditSnapshotFreeFor(view);  // an edit left open goes with its view
    Views().erase(it);
}

// Points at the stored setup itself, so changes made through it take effect at once. Null when the
// current view is not attached.
ViewRowsSetup* RowsCurrentSetup() {
    auto it = Views().find(app::CurrentView().view);
    return it == Views().end() ? nullptr : &it->second.setup;
}

const ViewRowsSetup* RowsSetupOf(const void* view) {
    auto it = Views().find(view);
    return it == Views().end() ? nullptr : &it->second.setup;
}

// Taken afresh by the public functions, so it describes the view that is current at that moment.
// For a view not attached, the view pointer and main table keep their defaults, which callers
// test.
RowsContext CurrentRowsContext() {
    RowsContext c;
    c.doc = app::CurrentView().document;
    auto it = Views().find(app::CurrentView().view);
    if (it != Views().end()) {
        c.view = &it->second;
        c.main = it->second.setup.mainTable;
    }
    c.find = app::CurrentInFindMode();
    return c;
}

// The cache is made at the first move that needs it, and a failed creation is tried again at the
// next call. The upkeep functions read the cache field directly instead, so that they never create
// one.
RecCache* ViewCache(const RowsContext& c) {
    if (!c.view || !c.doc) return nullptr;
    if (!c.view->cache) c.view->cache = RecCacheCreate(c.doc, c.main);
    return c.view->cache;
}

int RowsLastStatus() { return g_lastRowStatus; }
void RowsClearLastStatus() { g_lastRowStatus = 0; }

// With 3 tables, 200 image bytes and kind 1 this is 1 + 12 + 200 + 6 = 219. Without a document it
// is 0.
uint16_t RowBufferSize(int kind) {
    return static_cast<uint16_t>(RowSizeFor(app::CurrentView().document, kind));
}

void RecPosInit(Row* row, int kind) {
    const DocumentRecord* doc = app::CurrentView().document;
    if (!row || !doc) return;
    // The buffer must hold at least the full size for this kind. Clearing it sets all slots and
    // states to 0; the kind byte must follow, because RowExtraAt relies on it to find the extra
    // area.
    std::memset(row, 0, RowSizeFor(doc, kind));
    *reinterpret_cast<uint8_t*>(row) = static_cast<uint8_t>(kind);
    // Moves accept only tables 1 to tableCount, so none of them would ever mark the variable-field
    // image as loaded.
    if (uint8_t* variable = RowImageAt(doc, row, kVariableTable)) variable[0] = kStateLoaded;
}

int RowTableDataEqual(const uint8_t* a, const uint8_t* b, uint16_t table) {
    const DocumentRecord* doc = app::CurrentView().document;
    const TableRecord* t = RowImageTable(doc, table);
    if (!t) {
        ProgramError();
        return 0;
    }
    if (!a || !b) return 0;
    // No record and a new record count as the same here: states 2 and 3 compare equal, 1 and 2 do
    // not. Two unread images are unequal even when their bytes match, as neither is known to show
    // a record.
    const bool noneA = a[0] == kStateNone || a[0] == kStateNew;
    const bool noneB = b[0] == kStateNone || b[0] == kStateNew;
    if (noneA || noneB) return noneA && noneB ? 1 : 0;
    return a[0] == kStateLoaded && b[0] == kStateLoaded && std::memcmp(a, b, t->recordImageSize) == 0 ? 1 : 0;
}

int RowShowsSameRecord(const Row* a, const Row* b, uint16_t table) {
    const DocumentRecord* doc = app::CurrentView().document;
    const TableRecord* t = RowImageTable(doc, table);
    const uint8_t* imageA = RowImageAt(doc, a, table);
    const uint8_t* imageB = RowImageAt(doc, b, table);
    if (!t || !imageA || !imageB || imageA[0] != kStateLoaded || imageB[0] != kStateLoaded) return 0;
    const uint32_t size = t->recordImageSize - 1u;
    // Compares record ids only, so two rows showing one record before and after a change still
    // match, unlike in RowTableDataEqual. The size leaves out the state byte.
    return RecordKey(t, imageA + 1, size) == RecordKey(t, imageB + 1, size) ? 1 : 0;
}

int JoinPathContains(uint16_t root, uint16_t table, uint16_t other) {
    const DocumentRecord* doc = app::CurrentView().document;
    if (!doc || !doc->joinMatrix) return 0;
    return joins::JoinPathPasses(doc, root, table, other) ? 1 : 0;
}

void RecPosMarkDependents(Row* row, uint16_t table) {
    const RowsContext c = CurrentRowsContext();
    if (!c.doc || !row || c.main == 0) return;
    joins::JoinMarkRowBelow(row, c.doc, c.main, table);
}

uint16_t RecPosPrepareJoin(Row* row, uint16_t table) {
    const RowsContext c = CurrentRowsContext();
    if (!c.doc || !row || c.main == 0) return c.main;
    // Marking and clearing come before the copying below, as they would otherwise undo what is
    // taken from the saved row.
    RecPosMarkDependents(row, c.main);
    for (uint16_t t = 1; t <= c.doc->tableCount; ++t)
        if (t != c.main) RowSetSlot(row, t, 0);
    const Row* saved = c.view ? c.view->setup.savedRow : nullptr;
    const uint8_t* fixes = c.view ? c.view->setup.savedFixes : nullptr;
    if (!saved) return c.main;
    uint16_t fixed = 0;
    // Finds the fixed table nearest to the requested one on the way up to the main table. The step
    // count ends the walk even if the join entries should form a circle.
    for (uint16_t t = table, steps = 0; t != 0 && steps <= c.doc->tableCount; t = ParentOf(c, t), ++steps) {
        if (fixes && fixes[t - 1]) {
            fixed = t;
            break;
        }
    }
    const auto copyTable = [&](uint16_t t) {
        const TableRecord* record = RowImageTable(c.doc, t);
        if (!record) return;
        std::memcpy(RowImageAt(c.doc, row, t), RowImageAt(c.doc, saved, t), record->recordImageSize);
        RowSetSlot(row, t, RowSlot(saved, t));
    };
    if (fixed == 0) {
        copyTable(c.main);
        return c.main;
    }
    // The fixed table's ancestors are copied too, so the row shows one connected chain. With joins
    // 1-2-3, main table 1, table 3 requested and table 2 fixed, tables 2 and 1 are copied, 2 is
    // returned and 3 keeps its cleared slot.
    for (uint16_t t = fixed, steps = 0; t != 0 && steps <= c.doc->tableCount; t = ParentOf(c, t), ++steps)
        copyTable(t);
    return fixed;
}

int RowMoveTableRecord(Row* row, uint16_t table, int mode) {
    const RowsContext c = CurrentRowsContext();
    if (!MayMove(c, row, table)) return 0;
    const uint8_t state = StateOf(c, row, table);
    // A new record is not in the table yet and counts as standing behind the last one, so the
    // record before it is the last.
    if (mode == kMovePrev && state == kStateNew) mode = kMoveLast;
    const int moved = MoveOne(c, row, table, mode);
    if (!moved) {
        // A first or last move that finds nothing leaves the table without a record.
        if (mode == kMoveFirst || mode == kMoveLast) SetState(c, row, table, kStateNone);
        return 0;
    }
    // Related tables are marked only after a successful move; a next or previous move that finds
    // nothing leaves them as they were.
    RecPosMarkDependents(row, table);
    return 1;
}

int RowSeekFoundSet(Row* row, uint16_t table, int mode, int flags) {
    const RowsContext c = CurrentRowsContext();
    if (!MayMove(c, row, table)) return 0;
    const uint8_t state = StateOf(c, row, table);
    // A row without a record stands behind the end: next finds nothing more there, and previous
    // returns to the last record. After three related records a further next gives state 2, and
    // previous then shows the third again.
    if (mode == kMoveNext && state == kStateUnread) mode = kMoveFirst;
    if (mode == kMoveNext && (state == kStateNone || state == kStateNew)) return flags & 1;
    if (mode == kMovePrev && (state == kStateNone || state == kStateNew)) mode = kMoveLast;
    const int moved = MoveOne(c, row, table, mode);
    if (!moved) {
        SetState(c, row, table, kStateNone);
        RecPosMarkDependents(row, table);
        // A first move returns 1 even when it found nothing, so callers must look at the state.
        // Other moves return bit 0 of the flags.
        return mode == kMoveFirst ? 1 : (flags & 1);
    }
    RecPosMarkDependents(row, table);
    return 1;
}

int32_t RowMoveTableRecordBy(Row* row, uint16_t table, int32_t distance) {
    const RowsContext c = CurrentRowsContext();
    if (!MayMove(c, row, table) || distance == 0) return 0;
    // The result is signed and may fall short: asking for -5 with two records before the row gives
    // -2. Distances from -50 to 10 go step by step; 11 or -51 may jump.
    const int step = distance > 0 ? 1 : -1;
    // Short moves, related tables and sorted found sets go record by record.
    const bool longMove = distance > 10 || distance < -50;
    if (!longMove || table != c.main || c.view->setup.sorted || StateOf(c, row, table) != kStateLoaded) {
        int32_t moved = 0;
        while (moved != distance && RowMoveTableRecord(row, table, step > 0 ? kMoveNext : kMovePrev)) moved += step;
        return moved;
    }
    RecCache* cache = ViewCache(c);
    if (!cache) return 0;
    int status = 0;
    // The status comes back separately because a backward jump has a negative distance of its own.
    const int32_t moved = RecCacheJump(cache, row, table, distance, &status);
    if (status < 0) ReportStatus(c, table, status);
    if (moved != 0) RecPosMarkDependents(row, table);
    return moved;
}

int RecMoveFirstWithFallback(Row* row, uint16_t stopTable, uint16_t table, int flags) {
    const RowsContext c = CurrentRowsContext();
    if (!MayMove(c, row, table)) return 0;
    const uint16_t parent = ParentOf(c, table);
    // The seek returns 1 even for an empty table, so success is read from the state. Setting the
    // state to unread first discards the record shown under the former parent.
    const auto first = [&]() {
        RecPosMarkDependents(row, table);
        SetState(c, row, table, kStateUnread);
        RowSeekFoundSet(row, table, kMoveFirst, 0);
        return StateOf(c, row, table) == kStateLoaded;
    };
    bool found = first();
    if (!(flags & 0x8000)) {
        // Moves the parent on until one of its records has a related record. If parent A has none
        // and parent B has two, the row ends on B with the first of them. Flag 0x8000 turns this
        // off, and stopTable itself is never moved.
        while (!found && parent != 0 && parent != stopTable) {
            const bool directChild = ParentOf(c, parent) == stopTable;
            const int parentFlags = directChild ? (flags & 1) : 0;
            const int stepped = parent == c.main ? RowMoveTableRecord(row, parent, kMoveNext)
                                                 : RowSeekFoundSet(row, parent, kMoveNext, parentFlags);
            // The state is tested as well, because bit 0 of the flags can make the seek return 1
            // at the end of the parent's records.
            if (!stepped || StateOf(c, row, parent) != kStateLoaded) break;
            found = first();
        }
    }
    return found || (flags & 1) ? 1 : 0;
}

void RowRereadUnread(Row* row) {
    const RowsContext c = CurrentRowsContext();
    if (!c.doc || !row) return;
    for (uint16_t t = 1; t <= c.doc->tableCount; ++t)
        if (StateOf(c, row, t) == kStateUnread) app::RecMoveFirst(row, t);
}

int RowReload(Row* row) {
    const RowsContext c = CurrentRowsContext();
    if (!c.doc || !row || !KnownTable(c, c.main)) return 0;
    // Dropped first, so that what is read below comes from the table and not from older nodes.
    if (c.view && c.view->cache) RecCacheReleaseAll(c.view->cache, c.main);
    if (StateOf(c, row, c.main) == kStateLoaded && !RecPosRefreshFromSort(row)) return 0;
    RecPosMarkDependents(row, c.main);
    RowRereadUnread(row);
    return 1;
}

// Returns 1 when the row can go on showing its main record, which includes a new one not yet
// stored. If the record is no longer found, the image is set to state 2.
int RecPosRefreshFromSort(Row* row) {
    const RowsContext c = CurrentRowsContext();
    if (!c.doc || !row || !KnownTable(c, c.main)) return 0;
    const uint16_t m = c.main;
    const uint8_t state = StateOf(c, row, m);
    if (state == kStateNew) return 1;
    if (state != kStateLoaded) return 0;
    TableRecord* t = c.doc->tables[m - 1];
    uint8_t* image = RowImageAt(c.doc, row, m);
    SortedRecords* sorted = c.view ? c.view->setup.sorted : nullptr;
    if (sorted) {
        // The remembered ordinal first, then every ordinal from the start.
        std::vector<uint8_t> probe(t->recordImageSize);
        const std::string key = RecordKey(t, image + 1, t->recordImageSize - 1u);
        // Reads into a scratch image, so the row keeps its own record while ordinals are tried.
        const auto matches = [&](int32_t ordinal) {
            return sorted->ReadSorted(m, ordinal, probe.data()) == 0 &&
                   RecordKey(t, probe.data() + 1, t->recordImageSize - 1u) == key;
        };
        int32_t found = 0;
        const int32_t slot = static_cast<int32_t>(RowSlot(row, m));
        // If the slot says 7 but an earlier record has left the found set, ordinal 7 now has
        // another key. The search from 1 then finds the record at 6 and stores that as the new
        // slot.
        if (slot > 0 && slot <= sorted->Count(m) && matches(slot)) found = slot;
        // Elsewhere: the whole found set is searched.
        const int32_t count = found ? slot : SortedCountTo(sorted, m, INT32_MAX);
        for (int32_t ordinal = 1; found == 0 && ordinal <= count; ++ordinal)
            if (ordinal != slot && matches(ordinal)) found = ordinal;
        if (found == 0) {
            SetState(c, row, m, kStateNone);
            return 0;
        }
        RowSetSlot(row, m, static_cast<uint32_t>(found));
    } else {
        // Without a sorted found set there is no ordinal to remember.
        RowSetSlot(row, m, 0);
    }
    // The record must still be there: read it again, without a lock.
    if (!TableIsOpen(t)) return 1;
    // The engine takes the whole id, whatever its width (a key, a scratch id).
    std::string id = RecordKey(t, image + 1, t->recordImageSize - 1u);
    if (id.size() < t->engineTable->recordIdSize) id.resize(t->engineTable->recordIdSize, '\0');
    uint32_t count = 1;
    std::vector<uint8_t> record(std::max(t->recordBufferSize, t->engineTable->recordSize) + 16u);
    const int status = XReadRecord(t->engineTable, reinterpret_cast<SlotWord>(&count), reinterpret_cast<SlotWord>(id.data()),
                                   static_cast<SlotWord>(record.size()), reinterpret_cast<SlotWord>(record.data()), 0);
    uint32_t used = 0;
    // The record's first four bytes give its length. A length of 0 or beyond the image counts as
    // no record, which also keeps the copy below inside the image.
    std::memcpy(&used, record.data(), 4);
    if (status != 0 || used == 0 || used > t->recordImageSize - 1u) {
        SetState(c, row, m, kStateNone);
        return 0;
    }
    // Cleared first, so that a record now shorter leaves no old bytes behind it; RowTableDataEqual
    // compares the image to its full size.
    std::memset(image + 1, 0, t->recordImageSize - 1u);
    std::memcpy(image + 1, record.data(), used);
    return 1;
}

int RowCompareSortOrder(const Row* rowA, const Row* rowB, uint16_t table) {
    const RowsContext c = CurrentRowsContext();
    // Widened to 64 bits before subtracting, so slots 3 and 5 give -2 instead of wrapping. In find
    // mode the main table's slots decide, whatever table was passed.
    if (c.find) return static_cast<int>(static_cast<int64_t>(RowSlot(rowA, c.main)) - RowSlot(rowB, c.main));
    if (!c.view || !c.view->cache) return 0;
    return RecCacheDistance(c.view->cache, rowA, rowB, table);
}

// May move the row, since an unread table is first taken to its first record. Only state 2 counts
// as empty; a new record does not.
int RowTableIsEmpty(Row* row, uint16_t table, uint8_t* stateOut) {
    const RowsContext c = CurrentRowsContext();
    if (!KnownTable(c, table) || !row) return 0;
    if (StateOf(c, row, table) == kStateUnread) {
        if (table == c.main) RowMoveTableRecord(row, table, kMoveFirst);
        else RowSeekFoundSet(row, table, kMoveFirst, 0);
    }
    const uint8_t state = StateOf(c, row, table);
    if (stateOut) *stateOut = state;
    return state == kStateNone ? 1 : 0;
}

// Without a cache there is nothing to keep up, as one made later reads the table as it then is.
// The same holds for the two functions below.
void RowCacheRecordInserted(const Row* row, uint16_t table) {
    const RowsContext c = CurrentRowsContext();
    if (c.view && c.view->cache) RecCacheInsertRecord(c.view->cache, row, table);
}

// The old image is needed because a change can alter the key under which the node is indexed.
void RowCacheRecordChanged(const uint8_t* oldImage, const Row* row, uint16_t table) {
    const RowsContext c = CurrentRowsContext();
    if (c.view && c.view->cache) RecCacheRecordChanged(c.view->cache, oldImage, row, table);
}

void RowCacheRecordDeleted(const Row* row, uint16_t table) {
    const RowsContext c = CurrentRowsContext();
    if (c.view && c.view->cache) RecCacheRemoveRecord(c.view->cache, row, table);
}

int RowLocateCachedEntry(Row* row, const Row* source, uint16_t table) {
    const RowsContext c = CurrentRowsContext();
    const TableRecord* t = RowImageTable(c.doc, table);
    if (!t || !row || !source || table == kVariableTable) return 0;
    // Copying an image onto itself is skipped because memcpy does not allow overlapping areas. The
    // copy stays in the row even when the record is then not found in the cache, and tables joined
    // below are not marked.
    if (row != source) {
        std::memcpy(RowImageAt(c.doc, row, table), RowImageAt(c.doc, source, table), t->recordImageSize);
        RowSetSlot(row, table, RowSlot(source, table));
    }
    RecCache* cache = ViewCache(c);
    return cache && RecCacheLocate(cache, row, table) ? 1 : 0;
}

// Points into the row buffer and is no copy, so a later move of this table changes what it shows.
RecordBuffer* RowRecord(Row* row, uint16_t table) {
    const DocumentRecord* doc = app::CurrentView().document;
    uint8_t* image = RowImageAt(doc, row, table);
    return image && image[0] == kStateLoaded ? ImageRecordOf(image) : nullptr;
}

const void* RowFieldValue(Row* row, uint32_t fieldId) {
    DocumentRecord* doc = app::CurrentView().document;
    RecordBuffer* record = RowRecord(row, FieldIdTable(fieldId));
    const TableRecord* t = schema::DocGetTable(doc, FieldIdTable(fieldId));
    const FieldRecord* f = schema::FldGetById(doc, fieldId);
    // Checked together after the lookups: a table showing no loaded record gives null just as an
    // unknown field does.
    if (!record || !t || !f) return nullptr;
    FieldDescriptor scratch{};
    const FieldDescriptor* d = schema::FldDescriptor(t, f, &scratch);
    return d ? DataBuffGetValuePtr(d, record) : nullptr;
}

}  // namespace rows
