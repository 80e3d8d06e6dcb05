// Views taken over from another document: before they move into the
// target's view list, each gets a name free in both documents and its
// objects' event macros the numbers the source's macros take once merged
// after the target's.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "macro_references.h"
#include "platform/win_types.h"

namespace macros {

// An object's event macro (1-based, 0 none) once the source's macros
// follow `offset` macros of the target; 0 stays 0.
uint16_t MacroIdOffset(uint16_t macro, int offset);

// One view of `source` readied for `target`: renamed when a view of either
// document has its name (old to new name added to `names`, and the script
// host told), event macros moved up by `offset`, and the file records it
// was read from forgotten so that the target writes it anew. True when it
// was renamed.
bool ViewMergeOne(HGLOBAL layout, DocumentRecord* source, DocumentRecord* target, int offset, MacNameMap* names);

// Every view of `source` readied for `target` (the offset is the target's
// macro count, the place MacMergeFrom gives the source's first macro). The
// source's calculated, variable and placed calculated fields are appended
// to the target's first, and the views' field and table ids follow the
// source's links (its table fields linked by the caller; a field without
// link shows none). The number of views renamed; `names` may be null.
int DocMergeViews(DocumentRecord* source, DocumentRecord* target, MacNameMap* names);

}  // namespace macros
