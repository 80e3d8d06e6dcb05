// What a document file does once it is open: its stored find and its
// start-up macro.
#pragma once

#include "document_records.h"

namespace docopen {

// Runs the document's stored find (the one its file names, or all records)
// and queues its start-up macro, unless Shift, Ctrl or Alt is held down by
// a user with design rights, who opens the document without them.
void DocRunStartupSteps(DocumentRecord* doc);

}  // namespace docopen
