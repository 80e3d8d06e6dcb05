// The engine's bookkeeping around printing: SQL tables read while a print
// run starts keep no source record ids until the run is over, so once a
// view of a document with SQL tables printed its find runs again, first
// with the drivers told that printing is done, then as usual.
#pragma once

struct DocumentRecord;

namespace views {

// Whether a document has a table read through an SQL statement.
bool DocHasQueryTables(const DocumentRecord* doc);

// After printing the current view: when the engine has SQL tables open and
// the view's document has query tables, runs the view's find for its main
// table with `doneprint` set, then again with it cleared. `runFind` runs
// the find (the current find and sort of the view when null). The number
// of runs made (0 or 2).
int ViewRunFindTwiceAfterPrint(int (*runFind)() = nullptr);

// A print run builds its first page: the engine's start-of-printing
// indicator is cleared.
void PrintClearStartingIndicator();

}  // namespace views
