/*
 * Moves a view's found set along when the view shows another layout. ViewBindFoundSet drives the
 * work: it compares the data state's old layout and main table with the view's new ones, then
 * restores, keeps or drops the found set before it overwrites those old values. A data state has
 * at most one binding, which owns a row copy, a found set, a sort state and a reference to a
 * stored find. Ownership moves between the state and the binding by handing over the pointer and
 * clearing the source, so that each object is freed once.
 */
#include "found_set_binding.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

#include "joins.h"
#include "rec_pos.h"
#include "qengine.h"
#include "schema.h"
#include "table_refresh.h"

namespace viewbind {
namespace {

// Modes of the engine's hold and flush requests.
constexpr int kHoldMain = 1;
constexpr int kHoldOther = 2;
constexpr int kHoldRelease = 2;
// Also the mode that ViewHoldTables(4) sends to the tables other than the main one, as 4 + 1.
constexpr int kFlushRelease = 5;

DocumentRecord* CurrentDocument() {
    BoundView* view = Services().CurrentView();
    return view ? view->doc : nullptr;
}

// Table ids are 1-based and 0 means none. The detail table must differ from the main table; on
// false the caller uses the main table instead.
bool ValidDetailTable(const DocumentRecord* doc, uint16_t table, uint16_t mainTable) {
    return table >= 1 && table <= 255 && doc && table <= doc->tableCount && table != mainTable;
}

// Whether the current found set can go on serving the view after it shows
// a layout of another main table: the layout can be read, the found set's
// kept record area is free and the layout reaches the old main table.
bool FoundSetServes(const BoundView& view, bool locked, const LayoutTables& layout, uint16_t oldMain) {
    // The test of locked comes first because the layout's tables are only usable when they could
    // be read.
    if (!locked || !view.state->foundSet) return false;
    if (Services().FoundSetRecordAreaInUse(view.state->foundSet)) return false;
    return ViewLayoutHasTable(layout, oldMain) || joins::DocGetJoinEntry(view.doc, layout.mainTable, oldMain) != 0;
}

// The find handles are closed while the found set still exists. The binding goes too, so a found
// set kept for an earlier layout is lost as well.
void DropFoundSet(DataStateWords* state, uint16_t mainTable, DocumentRecord* doc) {
    ViewBindServices& s = Services();
    if (state->foundSet) {
        s.FoundSetCloseFindHandles(state->foundSet, mainTable);
        s.FoundSetFree(state->foundSet);
        state->foundSet = nullptr;
    }
    if (state->binding) ViewFreeFoundSetBinding(state, doc);
}

// Keeps the current found set aside for the old layout and gives the data
// state one converted for the new layout.
void KeepFoundSet(BoundView& view, uint16_t oldMain) {
    ViewBindServices& s = Services();
    DataStateWords* state = view.state;
    FoundSet* current = state->foundSet;
    FoundSetBinding* binding = state->binding;
    if (binding) {
        binding->currentLayout = state->layout;
        ViewSwapRowSlots(state);
        // The copy is made before the old row is freed, so a failed copy leaves the binding with
        // its earlier row.
        if (Row* row = s.RowCopy(view.row)) {
            s.RowFree(binding->row);
            binding->row = row;
        }
        // The binding now keeps the current found set with its find, sort
        // and record.
        if (binding->foundSet && binding->foundSet != current) s.FoundSetFree(binding->foundSet);
        const uint16_t find = static_cast<uint16_t>(s.FoundSetFindNumber(current));
        // The new reference is taken before the old one is released. When both numbers are the
        // same find, it never goes without a reference in between.
        if (find) s.DocFindAddRef(view.doc, find);
        if (binding->find) s.DocFindRelease(view.doc, binding->find);
        binding->find = find;
        SortStateFree(binding->sortState);
        // The sort state changes owner. Clearing the data state's pointer keeps it from being
        // freed from both sides.
        binding->sortState = state->sortState;
        state->sortState = nullptr;
        binding->recordSlot = state->recordSlot;
        binding->kind = kBindingKept;
    } else {
        // This also stores the new binding in the data state and takes its own reference to the
        // find, so none is added here.
        binding = ViewAllocFoundSet(kBindingKept, static_cast<uint16_t>(s.FoundSetFindNumber(current)));
        if (!binding) {
            // Without a binding the next find builds the found set again.
            DropFoundSet(state, oldMain, view.doc);
            return;
        }
        binding->row = s.RowCopy(view.row);
        binding->sortState = state->sortState;
        state->sortState = nullptr;
        binding->recordSlot = state->recordSlot;
    }
    // This layout is what ViewBindFoundSet later compares with the view's layout to bring the
    // found set back. The fallback still names the old layout, because the state's layout is
    // replaced only after this call.
    HGLOBAL madeFor = s.FoundSetLayout(current);
    binding->layout = madeFor ? madeFor : state->layout;
    binding->mainTable = oldMain;
    binding->foundSet = current;
    // From here the binding owns the old found set and the state owns the converted one. The old
    // record slot was saved in the binding above and is reset, as it counts for the old found set.
    state->foundSet = s.FoundSetConvert(current, view.layout);
    state->recordSlot = -1;
}

void EndTemporaryQuery(BoundView& view, int mode) {
    if (!(view.state->flags & kStateTempQuery) || !view.tempTableMode) return;
    Services().FindRestoreSavedState();
    Services().ViewUseTempMainTable(mode);
}

// Table t sits at index t - 1, so table 1 is tables[0]. The main table passed in is left alone;
// the caller passes the new layout's, not the old one's.
void ReleaseOtherTables(const DocumentRecord* doc, uint16_t mainTable) {
    for (uint16_t t = 1; doc && t <= doc->tableCount; ++t) {
        TableRecord* table = doc->tables[t - 1];
        if (t == mainTable || !TableIsOpen(table)) continue;
        Services().EngineHold(table->engineTable, kHoldRelease);
        Services().EngineFlush(table->engineTable, kFlushRelease);
    }
}

using FlushFn = int (*)(TableHandle*, SlotWord);

// Looks up XFlush at run time in whichever library XHold was loaded from. RTLD_NOLOAD only yields
// a handle to a library already in the process, and dlclose gives back just that extra reference.
// The lookup runs once, and a null result is remembered too.
FlushFn EngineFlush() {
    static FlushFn flush = [] {
        Dl_info info{};
        if (!dladdr(reinterpret_cast<void*>(&XHold), &info) || !info.dli_fname) return FlushFn{};
        void* engine = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
        if (!engine) return FlushFn{};
        auto fn = reinterpret_cast<FlushFn>(dlsym(engine, "XFlush"));
        dlclose(engine);
        return fn;
    }();
    return flush;
}

}  // namespace

int TableHold(TableHandle* table, int mode) { return XHold(table, static_cast<SlotWord>(mode)); }

// Returns -1 when the engine library has no XFlush, otherwise the engine's own result.
int TableFlush(TableHandle* table, int mode) {
    const FlushFn flush = EngineFlush();
    return flush ? flush(table, static_cast<SlotWord>(mode)) : -1;
}

void SortStateFree(void* sortState) {
    if (sortState) DisposeSubSeg(SubSeg(sortState));
}

// Works on the current view. An existing binding is freed first, so after a failed allocation the
// state has none at all.
FoundSetBinding* ViewAllocFoundSet(uint16_t kind, uint16_t find) {
    BoundView* view = Services().CurrentView();
    if (!view || !view->state || !view->doc) return nullptr;
    DataStateWords* state = view->state;
    if (state->binding) ViewFreeFoundSetBinding(state, view->doc);
    // Zero filling matters: ViewFreeFoundSetBinding tests the found set, sort state and find to
    // see what there is to free.
    auto* binding =
        static_cast<FoundSetBinding*>(SubAlloc(schema::kZeroFill, sizeof(FoundSetBinding), view->doc->segment));
    if (!binding) return nullptr;
    binding->kind = kind;
    binding->layout = state->layout;
    binding->currentLayout = state->layout;
    binding->mainTable = state->mainTable;
    binding->find = find;
    if (find) Services().DocFindAddRef(view->doc, find);
    state->binding = binding;
    return binding;
}

// Detaches the binding from the state before freeing what it owns. Without a document the current
// view's is used, and the find reference is released only if there is one.
void ViewFreeFoundSetBinding(DataStateWords* state, DocumentRecord* doc) {
    if (!state || !state->binding) return;
    ViewBindServices& s = Services();
    FoundSetBinding* binding = state->binding;
    state->binding = nullptr;
    if (!doc) doc = CurrentDocument();
    s.RowFree(binding->row);
    if (binding->foundSet) s.FoundSetFree(binding->foundSet);
    SortStateFree(binding->sortState);
    if (binding->find && doc) s.DocFindRelease(doc, binding->find);
    schema::DocHeapFree(binding);
}

// Returns 1 when a binding was restored and 0 when there was none. Whatever moves to the state is
// cleared in the binding, so the final free takes only what is left.
int ViewRestoreFoundSet(DataStateWords* state) {
    if (!state || !state->binding) return 0;
    ViewBindServices& s = Services();
    FoundSetBinding* binding = state->binding;
    if (binding->row) {
        s.RowFree(state->savedRow);
        state->savedRow = binding->row;
        binding->row = nullptr;
    }
    // Must run while the state still holds the outgoing found set and its main table.
    if (state->foundSet) s.FoundSetCloseFindHandles(state->foundSet, state->mainTable);
    if (binding->sortState) {
        SortStateFree(state->sortState);
        state->sortState = binding->sortState;
        binding->sortState = nullptr;
    }
    // A rerun binding does not hand over its found set: the find is run again with that set's
    // sort, and the set is then freed with the binding. The record slot is taken over only when
    // the run returns more than 0.
    if (binding->flags & kBindingRerun) {
        const int sort = binding->foundSet ? s.FoundSetSort(binding->foundSet) : 0;
        if (s.FindRunForView(binding->find, sort) > 0) state->recordSlot = binding->recordSlot;
    } else {
        if (state->foundSet) s.FoundSetFree(state->foundSet);
        state->foundSet = binding->foundSet;
        binding->foundSet = nullptr;
        state->recordSlot = binding->recordSlot;
    }
    ViewFreeFoundSetBinding(state);
    s.FrameRefreshFindCombo();
    return 1;
}

bool ViewLayoutHasTable(const LayoutTables& layout, uint16_t table) {
    if (table == 0) return false;
    if (layout.mainTable == table) return true;
    for (uint16_t i = 0; layout.tables && i < layout.tableCount; ++i)
        if (layout.tables[i] == table) return true;
    return false;
}

void ViewSwapRowSlots(DataStateWords* state) {
    if (std::memcmp(state->rowWords[0], state->rowWords[1], sizeof state->rowWords[0]) == 0) return;
    std::swap(state->rowWords[0], state->rowWords[1]);
}

// Mode 0 holds the main table with 1 and the others with 2. Mode 2 flushes the main table with 2
// and the others with 3; mode 4 uses 4 and 5. Other modes do nothing. After mode 4, a main table
// flush that returns 0 also closes the found set's find handles.
void ViewHoldTables(int mode) {
    BoundView* view = Services().CurrentView();
    if (!view || !view->state || !view->doc) return;
    if (mode != 0 && mode != 2 && mode != 4) return;
    const DocumentRecord* doc = view->doc;
    const uint16_t mainTable = view->state->mainTable;
    for (uint16_t t = 1; t <= doc->tableCount; ++t) {
        TableRecord* table = doc->tables[t - 1];
        if (!TableIsOpen(table)) continue;
        if (mode == 0) {
            Services().EngineHold(table->engineTable, t == mainTable ? kHoldMain : kHoldOther);
        } else if (t != mainTable) {
            Services().EngineFlush(table->engineTable, mode + 1);
        } else if (Services().EngineFlush(table->engineTable, mode) == 0 && mode == 4 && view->state->foundSet) {
            Services().FoundSetCloseFindHandles(view->state->foundSet, mainTable);
        }
    }
}

// Clears the record areas of those tables whose join entry from the main table equals the given
// table, in both the found set and the scratch one.
void ViewResetChildSorts(uint16_t table) {
    BoundView* view = Services().CurrentView();
    if (!view || !view->state || !view->doc) return;
    ViewBindServices& s = Services();
    const uint16_t mainTable = view->state->mainTable;
    for (uint16_t t = 1; t <= view->doc->tableCount; ++t) {
        if (t == mainTable || joins::DocGetJoinEntry(view->doc, mainTable, t) != table) continue;
        for (FoundSet* f : {view->state->foundSet, view->state->scratchFoundSet})
            if (f) s.FoundSetClearRecordArea(f, t);
    }
}

int ViewBindFoundSet(int rebuild) {
    ViewBindServices& s = Services();
    BoundView* view = s.CurrentView();
    if (!view || !view->state || !view->doc) return s.FrameRefreshFindCombo();
    DataStateWords* state = view->state;
    DocumentRecord* doc = view->doc;
    LayoutTables layout;
    const bool locked = s.LayoutTablesOf(view->layout, &layout);
    // With the old main table standing in, an unreadable layout takes the branch for an unchanged
    // main table and the found set is not dropped there.
    if (!locked) layout.mainTable = state->mainTable;
    const uint16_t oldMain = state->mainTable;

    // 1. A found set kept for the layout now shown comes back.
    bool restored = false;
    if (state->binding && state->binding->layout == view->layout) {
        restored = ViewRestoreFoundSet(state) != 0;
    } else if (state->binding && state->binding->kind != kBindingKept && state->binding->layout != view->layout &&
               state->binding->layout != state->layout) {
        // A binding not of the kept kind is freed once it matches neither the layout now shown nor
        // the one being left.
        ViewFreeFoundSetBinding(state, doc);
    }

    if (layout.mainTable == oldMain) {
        // 2. Same main table: only the pending requests.
        if ((state->flags & kStateCloseFinds) && state->foundSet)
            s.FoundSetCloseFindHandles(state->foundSet, oldMain);
        EndTemporaryQuery(*view, doc->optionBits & 0x3);
    } else {
        // 3. Another main table: keep the found set aside, or drop it.
        if (state->pendingFindText) {
            schema::DocHeapFree(state->pendingFindText);
            state->pendingFindText = nullptr;
        }
        // After a restore the state already has the found set for the new layout, so there is
        // nothing to keep or drop.
        if (!restored) {
            if (view->rebuildMode || !FoundSetServes(*view, locked, layout, oldMain))
                DropFoundSet(state, oldMain, doc);
            else
                KeepFoundSet(*view, oldMain);
        }
        EndTemporaryQuery(*view, 2);
        if (state->scratchFoundSet) {
            s.FoundSetFree(state->scratchFoundSet);
            state->scratchFoundSet = nullptr;
        }
        ReleaseOtherTables(doc, layout.mainTable);
    }

    // 4. Related-record lists of a new found set need fresh tables.
    if ((!state->foundSet || s.FoundSetLayout(state->foundSet) != view->layout) && layout.hasPortal)
        state->flags |= kStateRefresh;

    // 5. The new layout, its main table and the detail table.
    state->layout = view->layout;
    // Replaced only now, since the steps above needed the old layout and main table to close
    // handles and fill the binding.
    state->mainTable = layout.mainTable;
    const bool detail = view->detailMode && !rebuild && !(state->flags & kStateGrouped);
    state->detailTable =
        detail && ValidDetailTable(doc, layout.secondTable, layout.mainTable) ? layout.secondTable : layout.mainTable;

    // 6. Sort and grouping state.
    if (rebuild) {
        state->flags |= kStateSorted | kStateGrouped;
    } else {
        // Grouping always ends here, while sorting survives only if kStateSortKept is set.
        state->flags = static_cast<uint16_t>((state->flags & ~(kStateSorted | kStateGrouped)) |
                                             ((state->flags & kStateSortKept) ? kStateSorted : 0));
        if (state->foundSet && s.FoundSetEntryMarked(state->foundSet, state->mainTable)) state->flags |= kStateRefresh;
    }

    // 7. Open the records; refresh the tables when asked.
    s.ViewOpenFoundSet();
    if (state->flags & kStateRefresh) {
        // The refresh request may come from step 4, step 6 or an earlier caller; it is cleared
        // here so that the tables are reopened once.
        DocOpenAllTables(0);
        state->flags &= static_cast<uint16_t>(~kStateRefresh);
    }
    if (rebuild && view->needsSummaryRebuild) s.SummaryRebuild();

    // 8. The saved row, the restored row in place, the find combo.
    if (!state->savedRow) state->savedRow = s.RowCopy(view->row);
    // After a restore the saved row is the one the binding held, if it had one, and its position
    // is copied into the view's row.
    if (restored && view->row && state->savedRow) app::RecPosCopyFor(doc, view->row, state->savedRow);
    const int result = s.FrameRefreshFindCombo();
    // Cleared last, so the calls above still see the pending requests.
    state->flags &= static_cast<uint16_t>(~kStatePendingRequests);
    return result;
}

int ViewBindPreparedView(void*) { return ViewBindFoundSet(0); }

}  // namespace viewbind
