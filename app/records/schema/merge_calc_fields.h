// Views taken over from another document bring the calculated and
// variable fields they show: copies of the source's fields are appended to
// the target's, and the source's links name the copies, so that the views'
// field ids (and the copies' own formulas) follow through FldRemapId. The
// source's table fields are linked to the target's by the caller
// (DocMapFieldIds and DocLinkMappedFields).
#pragma once

#include "document_records.h"

namespace schemaops {

// Every named calculated and variable field of `source` appended to
// `target`'s tables (deep copies in the target's segment, not yet written
// to its file); a name either of target's tables has takes "_2", "_3" ....
// Each source field's link names its copy (0x7FFF0000 + n, 0x7FFE0000 + n
// with n its place in the target), a nameless one none, and the copies'
// formulas follow those links. False when memory ran out: the target then
// keeps the copies made so far, every source link still names a real field
// or none.
bool DocAppendCalcTables(DocumentRecord* source, DocumentRecord* target);

// The source's placed calculated fields appended to the target's list, each
// entry naming its field's copy; each source entry's link names its new
// entry (0x7FFD0000 + n). Call after DocAppendCalcTables. False when memory
// ran out (the target's list is unchanged, the source's entries unlinked).
bool DocCopyCalcTableArrays(DocumentRecord* source, DocumentRecord* target);

}  // namespace schemaops
