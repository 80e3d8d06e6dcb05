#include "saved_row_set.h"

#include <cstring>
#include <vector>

#include "find_run.h"
#include "joins.h"
#include "qengine_sort.h"
#include "rec_pos.h"
#include "row_layout.h"
#include "rows.h"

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

}  // namespace foundsets
