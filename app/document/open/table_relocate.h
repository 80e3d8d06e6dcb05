// A SQL table whose statement no longer runs may be picked again: the user
// is asked, the files subsystem's relocation dialog names the table, and
// the picked one takes the stored table's place in the document.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "table_source.h"

namespace docopen {

// "The query of table %s could not be run. Choose the table again?"
inline constexpr int kMsgRelocateSqlTable = -9987;

// Asks about table n of doc (its statement failed with `status`); on Yes
// runs the relocation dialog. 0 when table n is open on the picked table;
// otherwise `status` and the table unchanged. Nothing is asked while the
// files subsystem offers no relocation.
int RelocateSqlTable(DocumentRecord* doc, uint16_t n, int status, uint32_t* access);

// Table n gives up its source (path, type, statement, stored query and
// connection) for the open table of `picked`, which it owns from then on
// whatever the answer; the tables of its alias group follow it, its name
// is made unique again and the document is marked for a full save.
// 0, or FinishTableOpen's status.
int AdoptPickedTable(DocumentRecord* doc, uint16_t n, schema::ATableSpec& picked, uint32_t* access);

}  // namespace docopen
