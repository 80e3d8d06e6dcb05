// The found set of a view across layout switches: when the view switches to
// a layout of another main table its found set is kept aside in a binding
// (and put back when the view comes back), converted for the new table or
// dropped; the engine is told which tables it may hold or flush.
#pragma once

#include <cstdint>

#include "view_bind_services.h"

namespace viewbind {

inline constexpr uint16_t kBindingKept = 1;          // kept by ViewBindFoundSet
inline constexpr uint16_t kBindingRerun = 0x0001;    // flags: run the kept find again when restored

// Allocated zero-filled in the document's segment; one per data state.
struct FoundSetBinding {
    uint16_t kind;
    uint16_t flags;
    uint16_t mainTable;        // main table of the layout the found set belongs to
    int32_t recordSlot;        // the data state's record slot to restore
    HGLOBAL layout;            // the layout the found set was made for
    HGLOBAL currentLayout;     // the layout current when it was kept
    Row* row;                  // copy of the view's row
    FoundSet* foundSet;
    void* sortState;           // a block with its own segment
    uint16_t find;             // 1-based named find held while the binding lives
};

// Runs after the current view switched layout; the find combo's refresh result.
int ViewBindFoundSet(int rebuild);
// The same for the view being prepared for browsing (the current view),
// without the rebuild flag: the form the browse preparation calls.
int ViewBindPreparedView(void* view);
// A new binding of the current data state (its old one freed) for its
// layout and main table, holding a reference on the named find; null when
// out of memory or without a view.
FoundSetBinding* ViewAllocFoundSet(uint16_t kind, uint16_t find);
// Frees the binding with its row copy, found set, sort state and find reference.
void ViewFreeFoundSetBinding(DataStateWords* state, DocumentRecord* doc = nullptr);
// Puts a kept found set back (see the binding's flags); 0 without a binding.
int ViewRestoreFoundSet(DataStateWords* state);
bool ViewLayoutHasTable(const LayoutTables& layout, uint16_t table);
void ViewSwapRowSlots(DataStateWords* state);
// Mode 0: hold every table; modes 2 and 4: flush them; others nothing.
void ViewHoldTables(int mode);
// Clears, in both found sets, the record area of every table whose parent
// on the view's join tree is the table.
void ViewResetChildSorts(uint16_t table);
// Frees a sort state block with its segment.
void SortStateFree(void* sortState);

// The engine's hold and flush requests for one table (the flush is looked
// up in the engine itself: the window system's library has a function of
// the same name).
int TableHold(TableHandle* table, int mode);
int TableFlush(TableHandle* table, int mode);

}  // namespace viewbind
