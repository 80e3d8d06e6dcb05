// Closing the gaps tables leave in a document's table array: the open
// tables get links to their new places (what the id renumbering reads),
// then move there.
#pragma once

#include <cstdint>

#include "document_records.h"

namespace tables {

// The table's link and each of its fields' links (link << 16 | n; 0 when
// the link is 0).
void TblSetLinks(DocumentRecord* doc, uint16_t tableId, uint16_t link);
// Links for the open tables (those with an engine table) that move the last
// open tables into the places of closed ones, the others staying where they
// are; a closed table links to 0. The document loses its unchanged mark.
void TblCompactLinks(DocumentRecord* doc);
// Moves every open table to the place its link names and frees the closed
// ones; the table count becomes the highest place. The join matrix and
// every stored id are the caller's to renumber (first, from the links).
void TblApplyCompaction(DocumentRecord* doc);

// An alias group left with one table is no group: the table loses its
// group mark and the ":n" ending of its name (made unique again).
void TblDissolveLoneAliasGroups(DocumentRecord* doc);

// After tables went (deleted or closed): the open tables close the gaps and
// every stored table and field id follows them (joins, finds, alias
// groups, views, the current view's data state), then what no longer
// resolves is cleaned up. Joins to a table that went are dropped with a
// message naming it. 1 when a view window had to be replaced, else 0.
int DocRebuildAfterSchemaChange(DocumentRecord* doc);

}  // namespace tables
