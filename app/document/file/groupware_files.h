// The main program's own link to the groupware client: loading the client
// and its thunk library (which fills the program's procedure table), the
// client's version from the table, and the exchange flows of a document the
// program serves to the groupware's document-exchange side. The files
// subsystem answers the core's files interface through these.
#pragma once

#include <cstdint>

#include "platform/vorlo_client.h"

struct DocumentRecord;

namespace docfile {

// 1 when the table is available (loaded before, or now), 0 otherwise; a
// thunk library that cannot be had is not tried again.
int VorloLoadClient();
// Frees the thunk and client libraries when loaded and the table.
void VorloUnloadClient();
// The loaded table, or null.
const vorlo::ProcedureTable* VorloTable();
// The client's version: entry 0 of the table as the thunk library left it
// when the table was loaded (0 without a table).
int VorloClientVersion();

// Whether flow entry `index` of a served document's exchange block exists;
// its first four bytes go to `value` (0 when it does not).
int DocInfoGetFlowEntry(DocumentRecord* document, int index, uint32_t* value);

}  // namespace docfile
