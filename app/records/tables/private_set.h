// A view's private table set: when the view's main table is a server table
// the engine does not call local, the view can work on a private local copy
// of its records (file tables never get one, shared or not). The set is an array of the
// document's tables in which the main table's slot holds the copy; it is
// swapped in for the operations that run on it and swapped out after.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "private_fill.h"

namespace app {
struct ViewDataStateData;
}

namespace tables {

struct PrivateTableSet {
    uint32_t filled = 0;           // the copy was made and filled
    uint16_t mainTable = 0;        // the view's main table when the set was made
    TableRecord** tables = nullptr;  // the private array; the document's own while swapped in
    TableRecord* copy = nullptr;   // the private main table
    uint16_t tableCount = 0;
    bool swappedIn = false;
};

// Mode 1: the set is dropped (swapped out first), the view's record tree
// cleared and its found set marked to be made again. Mode 2: for a view
// whose main table is a server table that is not local, the set is made
// and filled (any other main table, or a failure, leaves the view on the
// document's own tables).
// Mode 0 counts as 1. Always 1.
int ViewUseTempMainTable(int mode);

// Makes and fills the set of the current view's data state for its main
// table, local or not (ViewUseTempMainTable's mode 2 asks first). 0, or the
// status of the copy or the fill (nothing is left behind then).
int PrivateSetMake(app::ViewDataStateData* state, PrivateFillReport* report);

// Mode 1 puts the private array in the document's place, mode 2 the
// document's own array back; the rows lay out their records anew after
// each. False when there is no set or nothing to do.
bool ViewSwapTableSet(app::ViewDataStateData* state, int mode);

// Frees a state's set: swapped out, the copy's table and file deleted.
void PrivateSetFree(app::ViewDataStateData* state);

// The data states free their sets through PrivateSetFree.
void InstallPrivateTableSets();

}  // namespace tables
