// Whether a document's tables may be written: commands that change the
// schema or the data are unavailable while every table is read-only or
// shared. A record being edited shows in the status bar.
#pragma once

struct DocumentRecord;

namespace app {

// 1 when the current document is a shared copy (flag 0x200 without
// 0x1000), when the document has no tables, or when each of its tables is
// read-only or shared; else 0.
int DocAllTablesShared(const DocumentRecord* document);

// 1 when the current view's edit snapshot has a table (the current
// document's tables and the variable table) that takes part in the edit
// and must be written; 0 without a current view or a snapshot.
int DocAnyTableFlagged();

}  // namespace app
