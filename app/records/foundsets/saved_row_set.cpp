#include "saved_row_set.h"

#include <cstring>
#include <utility>
#include <vector>

#include "find_record.h"
#include "find_run.h"
#include "found_set_binding.h"
#include "joins.h"
#include "qengine_sort.h"
#include "rec_pos.h"
#include "row_layout.h"
#include "rows.h"
#include "view_context.h"

namespace foundsets {

namespace {

// The tables from the layout's main table up to the view's main table.
bool JoinPath(const DocumentRecord* doc, uint16_t viewMain, uint16_t layoutMain, std::vector<uint16_t>* path) {
    path->assign(1, layoutMain);
    for (uint16_t t = layoutMain; t != viewMain;) {
        t = joins::DocGetJoinEntry(doc, viewMain, t);
        if (t == 0 || path->size() > doc->tableCount) return false;
        path->push_back(t);
    }
    return true;
}

// Appends one record of every table of the path, each linked to the
// previous table's record (the layout's main table's record is number k).
int AppendPath(DocumentRecord* doc, FoundSet* set, Row* row, const std::vector<uint16_t>& path, uint32_t k) {
    for (size_t i = 0; i < path.size(); ++i) {
        const uint16_t t = path[i];
        const uint8_t* shown = app::RecPosImage(doc, row, t);
        if (!shown || shown[0] != rows::kStateLoaded) return kRunFailed;
        std::vector<uint8_t> image(FoundSetImageSize(doc, t), 0);
        std::memcpy(image.data(), shown, doc->tables[t - 1]->recordImageSize);
        if (i > 0) FoundSetSetLink(doc, image.data(), t, t, k);
        if (i + 1 < path.size()) FoundSetSetLink(doc, image.data(), t, path[i + 1], k);
        FoundSetEntry* e = FoundSetEntryOf(set, t);
        uint32_t count = 0;
        if (const int s = AppendSort(e->sortFile, image.data(), &count)) return s;
        e->count = e->shown = count;
    }
    return 0;
}

// Positions a row on the saved row's records in the view's found set, table
// by table from the view's main table down the path (every table of `path`
// but the layout's main table, its first); the row replaces the saved row.
// 0, or 33008 when a record is no longer there.
int RefindSavedRow(ViewDataState* s, PreviousLayoutState* p, const std::vector<uint16_t>& path) {
    DocumentRecord* doc = s->doc;
    Row* row = app::RecPosAllocFor(doc, 0);
    if (!row) return kOutOfMemory;
    for (size_t i = path.size(); i-- > 1;) {
        const uint16_t t = path[i];
        const uint8_t* wanted = app::RecPosImage(doc, p->savedRow, t);
        int ok = rows::RowMoveTableRecord(row, t, rows::kMoveFirst);
        while (ok == 1 && rows::RowTableDataEqual(app::RecPosImage(doc, row, t), wanted, t) != 1)
            ok = rows::RowMoveTableRecord(row, t, rows::kMoveNext);
        if (ok != 1) {
            app::RecPosFree(row);
            return kNothingFound;
        }
    }
    app::RecPosFree(p->savedRow);
    p->savedRow = row;
    return 0;
}

}  // namespace

int FoundSetFromSavedRow(ViewDataState* state, const PreviousLayoutState* previous, uint16_t layoutMain,
                         FoundSet** out) {
    *out = nullptr;
    DocumentRecord* doc = state ? state->doc : nullptr;
    if (!doc || !previous || !previous->savedRow || layoutMain == 0 || layoutMain > doc->tableCount ||
        state->mainTable == kNoTable)
        return kRunFailed;
    const uint16_t viewMain = state->mainTable;
    std::vector<uint16_t> path;
    if (!JoinPath(doc, viewMain, layoutMain, &path)) return kRunFailed;
    FoundSet* set = FoundSetAlloc(doc, 0);
    Row* row = set ? app::RecPosDuplicateFor(doc, previous->savedRow) : nullptr;
    if (!row) {
        FoundSetFree(doc, set);
        return kOutOfMemory;
    }
    set->mainTable = layoutMain;
    int status = 0;
    for (uint16_t t : path) {
        FoundSetEntry* e = FoundSetEntryOf(set, t);
        e->sortFile = SortFileEmpty(FoundSetImageSize(doc, t));
        e->flags = kEntryInSet;
        if (!e->sortFile) status = kOutOfMemory;
    }
    // The row keeps the saved main record; the tables below it are read
    // again, record by record of the layout's main table.
    if (status == 0) rows::RecPosPrepareJoin(row, layoutMain);
    uint32_t k = 0;
    if (status == 0 && layoutMain == viewMain) {
        status = AppendPath(doc, set, row, path, ++k);
    } else if (status == 0) {
        rows::RowSeekJoinedFirst(row, viewMain, layoutMain, 0);
        for (const uint8_t* image = app::RecPosImage(doc, row, layoutMain);
             status == 0 && image && image[0] == rows::kStateLoaded;) {
            status = AppendPath(doc, set, row, path, ++k);
            if (status != 0 || !rows::RowStepJoinedNext(row, viewMain, layoutMain, 0)) break;
        }
    }
    app::RecPosFree(row);
    if (status == 0 && k == 0) status = kNothingFound;
    if (status != 0) {
        FoundSetFree(doc, set);
        return status;
    }
    set->recordCount = static_cast<int32_t>(k);
    *out = set;
    return 0;
}

int FoundSetKeepRowForLayout(ViewDataState* state, FoundSet* kept, const Row* row, uint16_t layoutMain,
                             HGLOBAL layout, FoundSet** made) {
    *made = nullptr;
    if (!state || !state->doc || !kept || !row) return kRunFailed;
    // A state of an earlier switch no longer belongs to the previous layout.
    PreviousLayoutFree(state);
    auto* p = new PreviousLayoutState;
    p->kind = kPreviousRow;
    p->layout = layout;
    p->appliedFind = state->appliedFind;
    p->foundSet = kept;
    p->setKept = true;
    p->savedRow = app::RecPosDuplicateFor(state->doc, row);
    if (!p->savedRow) {
        delete p;
        return kOutOfMemory;
    }
    if (const int status = FoundSetFromSavedRow(state, p, layoutMain, made)) {
        app::RecPosFree(p->savedRow);
        delete p;
        return status;
    }
    std::swap(p->tree, state->tree);
    state->previous = p;
    return 0;
}

void PreviousLayoutSettleKept(ViewDataState* s, const FoundSet* freed) {
    PreviousLayoutState* p = s ? s->previous : nullptr;
    if (!p || !p->setKept || !p->foundSet) return;
    if (p->foundSet == freed) {
        PreviousLayoutFree(s);
    } else if (p->foundSet == s->foundSet) {
        RecordTreeClear(&s->tree);
        std::swap(s->tree, p->tree);
        s->appliedFind = p->appliedFind;
        PreviousLayoutFree(s);
    }
}

namespace {

// The first step of every restore: the previous layout's find and sort run
// again in that layout's world (its main table, its found set and record
// tree, the layout current); the state stays out of the data state
// meanwhile (a run of the view's own drops the state it finds). On success
// the state holds the set run again (null when the previous layout shows
// its table itself; a set the binding keeps is replaced there too) and the
// old one is freed; the view's set and main table are put back for the
// caller. On failure the view keeps what it showed and the state stays.
int RunPreviousLayoutAgain(ViewDataState* s, PreviousLayoutState* p, int flags, const uint8_t* perTableFlags) {
    FoundSet* saved = p->foundSet;
    FoundSet* shown = s->foundSet;
    const uint16_t layoutMain = s->mainTable;
    const uint16_t applied = s->appliedFind;
    HGLOBAL layout = app::CurrentView().layoutHandle;
    s->previous = nullptr;
    s->mainTable = saved->mainTable;
    s->foundSet = saved;
    std::swap(s->tree, p->tree);
    app::CurrentView().layoutHandle = p->layout;
    const int run = FindRunForView(saved->findIndex, saved->sort, flags | kRunKeepCurrent, perTableFlags);
    app::CurrentView().layoutHandle = layout;
    std::swap(s->tree, p->tree);
    p->appliedFind = run == 0 ? s->appliedFind : p->appliedFind;
    s->appliedFind = applied;
    FoundSet* again = s->foundSet;
    s->mainTable = layoutMain;
    s->previous = p;
    ViewDataStateSetFoundSet(s, shown);
    if (run != 0) return run;
    // A run of all records without a sort left the set as it was: the
    // previous layout shows its table itself.
    if (again == saved) again = nullptr;
    p->foundSet = again;
    // The binding keeps the set run again for the previous layout.
    viewbind::DataStateWords* words = p->setKept ? ViewBindWordsOf(s) : nullptr;
    if (words && words->binding && words->binding->foundSet == saved) words->binding->foundSet = again;
    else p->setKept = false;
    FoundSetFree(s->doc, saved);
    return 0;
}

// Kind 1: the saved row's records are found again in the set run again and
// the view's set is built again from them.
int RestoreSavedRow(ViewDataState* s, PreviousLayoutState* p, int flags, const uint8_t* perTableFlags) {
    if (!p->savedRow) return kRunFailed;
    const uint16_t previousMain = p->foundSet->mainTable;
    if (const int run = RunPreviousLayoutAgain(s, p, flags, perTableFlags)) return run;
    FoundSet* shown = s->foundSet;
    const uint16_t layoutMain = s->mainTable;
    s->previous = nullptr;
    s->mainTable = previousMain;
    ViewDataStateSetFoundSet(s, p->foundSet);
    std::vector<uint16_t> path;
    int status = JoinPath(s->doc, s->mainTable, layoutMain, &path) ? RefindSavedRow(s, p, path) : kRunFailed;
    FoundSet* made = nullptr;
    if (status == 0) status = FoundSetFromSavedRow(s, p, layoutMain, &made);
    s->mainTable = layoutMain;
    s->previous = p;
    ViewDataStateSetFoundSet(s, made);
    FoundSetFree(s->doc, shown);
    RecordTreeClear(&s->tree);
    if (status != 0) PreviousLayoutFree(s);
    return status;
}

// Kinds 2 and 3: the find of the set the view showed runs again with that
// set's sort, over the set run again (kind 2) or as a search (kind 3).
int RestoreRerun(ViewDataState* s, PreviousLayoutState* p, int flags, const uint8_t* perTableFlags) {
    if (const int run = RunPreviousLayoutAgain(s, p, flags, perTableFlags)) return run;
    FoundSet* shown = s->foundSet;
    s->previous = nullptr;
    ViewDataStateSetFoundSet(s, p->foundSet);
    const int rerun = p->kind == kPreviousRerunSort ? kRunKeepCurrent | kRunFromCurrent : kRunKeepCurrent;
    const int status = FindRunForView(shown ? shown->findIndex : 0, shown ? shown->sort : nullptr,
                                      rerun | (flags & kRunQuiet), perTableFlags);
    s->previous = p;
    // The state's set is never the view's too.
    if (s->foundSet && s->foundSet == p->foundSet) ViewDataStateSetFoundSet(s, nullptr);
    FoundSetFree(s->doc, shown);
    if (status != 0) PreviousLayoutFree(s);
    return status;
}

}  // namespace

bool PreviousLayoutRestores(const PreviousLayoutState* p) {
    if (!p || !p->foundSet) return false;
    if (p->kind == kPreviousRerun) return !(p->flags & kPreviousTablesChanged);
    return p->kind == kPreviousRow || p->kind == kPreviousRerunSort;
}

int FoundSetRestorePrevious(ViewDataState* s, const ExpressionList* sort, int flags, const uint8_t* perTableFlags) {
    PreviousLayoutState* p = s ? s->previous : nullptr;
    if (!PreviousLayoutRestores(p)) return kRunFailed;
    const int status = p->kind == kPreviousRow ? RestoreSavedRow(s, p, flags, perTableFlags)
                                               : RestoreRerun(s, p, flags, perTableFlags);
    if (status != 0) return status;
    return sort ? FindRunForView(finds::kCurrentFind, sort, 0, perTableFlags) : 0;
}

}  // namespace foundsets
