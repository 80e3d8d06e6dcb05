/*
 * Runs the current find again after a print when the current document has a table with query text,
 * and resets the print state flags.
 */
#include "print_refresh.h"

#include "document_records.h"
#include "find_record.h"
#include "find_run.h"
#include "qengine.h"
#include "view_context.h"

namespace views {

namespace {

int RunCurrentFind() { return foundsets::FindRunForView(finds::kCurrentFind, nullptr, 0, nullptr); }

}  // namespace

bool DocHasQueryTables(const DocumentRecord* doc) {
    if (!doc || !doc->tables) return false;
    for (uint16_t t = 0; t < doc->tableCount; ++t)
        if (const TableRecord* table = doc->tables[t]; table && table->queryText && table->queryText[0]) return true;
    return false;
}

int ViewRunFindTwiceAfterPrint(int (*runFind)()) {
    if (sqltable <= 0 || !DocHasQueryTables(app::CurrentView().document)) return 0;
    if (!runFind) runFind = &RunCurrentFind;
    // The first run sees doneprint as 1 and the second as 0, so the order matters and the flag
    // ends cleared.
    doneprint = 1;
    runFind();
    doneprint = 0;
    runFind();
    return 2;
}

void PrintClearStartingIndicator() { startingprint = 0; }

}  // namespace views
