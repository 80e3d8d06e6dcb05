// What a document file does once it is read: its schema refreshed and its
// kept tables prepared, then its stored find and its start-up macro.
#pragma once

#include "document_records.h"

namespace docopen {

// Refreshes the schema of a document just read (false: it cannot be used)
// and has the records prepare every NORMTABLE table without records and
// every scratch table that stands in for a missing one.
bool DocPrepareReadDocument(DocumentRecord* doc);

// Tells the script host that the document opened (it asks about the
// document's scripts), runs the document's stored find (the one its file
// names, or all records) and queues its start-up macro, unless Shift, Ctrl or Alt is held down by
// a user with design rights, who opens the document without them.
void DocRunStartupSteps(DocumentRecord* doc);

}  // namespace docopen
