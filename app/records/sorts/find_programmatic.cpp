/*
 * Lets program code fill in the find of the current view's find mode, request by request.
 * FindBeginProgrammatic sets up one shared row, the calls after it move that row or set conditions
 * through it, and FindProgFinish releases it and leaves find mode. The find itself is looked up
 * again from the current view at each move.
 */
#include "find_programmatic.h"

#include "find_mode.h"
#include "find_record.h"
#include "find_services.h"
#include "rec_pos.h"

namespace sorts {
namespace {

struct ProgrammaticRow {
    DocumentRecord* doc = nullptr;
    app::RecPosBufferData* row = nullptr;
};

// There is a single row for the whole program, so a new begin replaces the one before.
ProgrammaticRow& Current() {
    static ProgrammaticRow current;
    return current;
}

void FreeRow() {
    ProgrammaticRow& p = Current();
    if (p.row) app::RecPosFree(p.row);
    p = ProgrammaticRow{};
}

// The find-mode find of the current view and its main table.
finds::FindRecord* EditedFind(uint16_t* mainTable) {
    finds::FindView view;
    if (!finds::Services().CurrentView(&view) || !view.doc || !view.findModeFind) return nullptr;
    *mainTable = view.mainTable;
    return finds::FindAt(view.doc, *view.findModeFind);
}

// Puts the row on request row `request` (1-based) of the find.
bool MoveTo(uint32_t request) {
    uint16_t mainTable = 0;
    finds::FindRecord* f = EditedFind(&mainTable);
    ProgrammaticRow& p = Current();
    if (!f || !p.row || request == 0 || request > f->requestRows) return false;
    app::RecPosSetRecordId(p.row, mainTable, request);
    return true;
}

// Gives 0 when there is no row or no find; real requests count from 1.
uint32_t RowRequest() {
    uint16_t mainTable = 0;
    const ProgrammaticRow& p = Current();
    return p.row && EditedFind(&mainTable) ? app::RecPosRecordId(p.row, mainTable) : 0;
}

}  // namespace

// The old row is freed only after a request row was added, so a failure there leaves it in place.
int FindBeginProgrammatic(DocumentRecord* doc) {
    if (!doc || finds::FindAddRequestRow() == finds::kNoFind) return 0;
    FreeRow();
    ProgrammaticRow& p = Current();
    p.row = app::RecPosAllocFor(doc, 0);
    if (!p.row) return 0;
    p.doc = doc;
    return MoveTo(1) ? 1 : 0;
}

// Steps the row on as well as testing: on request 2 of 3 it moves to 3 and returns 0, and the next
// call returns 1 without moving.
int FindProgRowIsBlank() { return MoveTo(RowRequest() + 1) ? 0 : 1; }

int FindProgAddRequest() {
    if (!Current().row || finds::FindAddRequestRow() == finds::kNoFind) return 0;
    uint16_t mainTable = 0;
    // The count is read after the addition, so the row moves to the last request.
    const finds::FindRecord* f = EditedFind(&mainTable);
    return f && MoveTo(f->requestRows) ? 1 : 0;
}

int FindProgSetCondition(uint32_t fieldId, const char* text) {
    ProgrammaticRow& p = Current();
    return p.row ? finds::FindSetFieldCondition(p.row, fieldId, text) : 0;
}

uint16_t FindProgFinish() {
    // The index is taken first, while the view still holds its find; the steps below detach it.
    const uint16_t index = finds::FindTidyCurrent(true);
    FreeRow();
    finds::FindView view;
    if (finds::Services().CurrentView(&view) && view.findModeFind) *view.findModeFind = finds::kNoFind;
    finds::Services().SetFindMode(false);
    return index;
}

}  // namespace sorts
