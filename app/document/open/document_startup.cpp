// The stored find and start-up macro of a document that was just opened.
#include "document_startup.h"

#include "neighbours.h"
#include "normtable.h"
#include "platform/win_user.h"
#include "schema.h"
#include "table_open.h"
#include "view_activate.h"

namespace docopen {
namespace {

using docrecords::kTableNormTable;

bool ModifierHeld() {
    for (int key : {VK_SHIFT, VK_CONTROL, VK_MENU})
        if (GetKeyState(key) < 0) return true;
    return false;
}

}  // namespace

bool DocPrepareReadDocument(DocumentRecord* doc) {
    app::RecordsServices* records = app::Neighbour().records;
    if (!doc || !records->DocRefreshSchema(doc, 0)) return false;
    for (uint16_t id = 1; id <= doc->tableCount; ++id) {
        const TableRecord* t = doc->tables[id - 1];
        const bool scratch = (t->tableFlags & schema::kTableTemporary) == schema::kTableTemporary;
        if ((t->tableFlags & kTableNormTable) && (t->recordCount == 0 || scratch)) records->DocCreateForDataFile(doc, id);
    }
    return true;
}

void DocRunStartupSteps(DocumentRecord* doc) {
    if (!doc) return;
    if (ModifierHeld() && DocUserHasDesignRight(doc)) return;
    app::Neighbour().script->DocumentOpened(doc);
    // The view shows the first record the find chose, as after any find
    // (its row was made before the find ran).
    if (app::Neighbour().records->FindRunForView(doc->currentFindNumber, 0, 1, 0) == 0) app::ViewPrepareBrowse();
    const int macro = app::Neighbour().macros->MacStartupIndex(doc);
    if (macro >= 0) app::Neighbour().macros->MacQueueRun(doc, macro, nullptr);
}

}  // namespace docopen
