#include "private_set.h"

#include <memory>
#include <utility>

#include "platform/win_memory.h"
#include "qengine.h"
#include "rec_pos.h"
#include "record_tree.h"
#include "schema.h"
#include "table_create.h"
#include "view_data_state.h"

namespace tables {

namespace {

PrivateTableSet* SetOf(foundsets::ViewDataState* state) {
    return state ? static_cast<PrivateTableSet*>(state->privateTables) : nullptr;
}

// Only a server table (one read through a connection) that the engine does
// not call local gets a private copy. A file table never does, even when
// its driver shares it with other users and answers "not local": the
// program reads the file itself, and a copy would take the view's edits
// away from the file the others use. A table that is not open has nothing
// to copy.
bool MainTableIsLocal(DocumentRecord* doc, uint16_t table) {
    const TableRecord* t = table && table <= doc->tableCount ? doc->tables[table - 1] : nullptr;
    return !TableIsOpen(t) || !t->connection || XIsLocal(t->engineTable) != 0;
}

}  // namespace

int PrivateSetMake(foundsets::ViewDataState* state, PrivateFillReport* report) {
    DocumentRecord* doc = state ? state->doc : nullptr;
    if (!doc || SetOf(state)) return -1;
    const uint16_t main = state->mainTable;
    if (!main || main > doc->tableCount || !TableIsOpen(doc->tables[main - 1])) return -1;
    auto set = std::make_unique<PrivateTableSet>();
    set->mainTable = main;
    set->tableCount = doc->tableCount;
    set->tables = static_cast<TableRecord**>(SubAlloc(schema::kZeroFill, sizeof(TableRecord*) * doc->tableCount, doc->segment));
    if (!set->tables) return -1000;
    int status = 0;
    set->copy = TblCreateTempCopy(doc, main, &status);
    if (!set->copy) {
        schema::DocHeapFree(set->tables);
        return status ? status : -1;
    }
    status = PrivateSetFill(doc->tables[main - 1], set->copy, nullptr, nullptr, report);
    if (status != 0) {
        TblFreeTempCopy(doc, set->copy);
        schema::DocHeapFree(set->tables);
        return status;
    }
    for (uint16_t t = 1; t <= doc->tableCount; ++t) set->tables[t - 1] = t == main ? set->copy : doc->tables[t - 1];
    set->filled = 1;
    foundsets::RecordTreeClear(&state->tree);
    state->privateTables = set.release();
    state->flags |= foundsets::kStatePrivateTables | foundsets::kStateRefresh;
    return 0;
}

bool ViewSwapTableSet(foundsets::ViewDataState* state, int mode) {
    PrivateTableSet* set = SetOf(state);
    DocumentRecord* doc = state ? state->doc : nullptr;
    if (!set || !doc || (mode == 1) == set->swappedIn || (mode != 1 && mode != 2)) return false;
    // The table count never changes while a set exists (a schema change
    // drops the set first).
    if (doc->tableCount != set->tableCount) return false;
    std::swap(doc->tables, set->tables);
    set->swappedIn = mode == 1;
    app::DocLayoutRecPosFor(doc);
    return true;
}

void PrivateSetFree(foundsets::ViewDataState* state) {
    PrivateTableSet* set = SetOf(state);
    if (!set) return;
    DocumentRecord* doc = state->doc;
    if (set->swappedIn) ViewSwapTableSet(state, 2);
    TblFreeTempCopy(doc, set->copy);
    schema::DocHeapFree(set->tables);
    delete set;
    state->privateTables = nullptr;
    state->flags &= static_cast<uint16_t>(~foundsets::kStatePrivateTables);
}

int ViewUseTempMainTable(int mode) {
    foundsets::ViewDataState* state = foundsets::CurrentDataState();
    if (!state || !state->doc) return 1;
    if (mode == 0) mode = 1;
    if (mode == 1) {
        if (!SetOf(state)) return 1;
        PrivateSetFree(state);
        foundsets::RecordTreeClear(&state->tree);
        if (state->foundSet) state->flags |= foundsets::kStateRefresh;
        return 1;
    }
    if (mode == 2 && !SetOf(state) && !MainTableIsLocal(state->doc, state->mainTable)) PrivateSetMake(state, nullptr);
    return 1;
}

void InstallPrivateTableSets() { foundsets::SetPrivateTablesFree(&PrivateSetFree); }

}  // namespace tables
