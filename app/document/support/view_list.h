// A document's view list (the layout handles of its views, in order) and
// the view references that a load turns from view numbers into views.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "platform/win_types.h"

namespace docsupport {

// Appends the layout to the document's view list (made on first use); the
// number of views before it, or -1 when memory is short.
int DocAddLayout(DocumentRecord* doc, HGLOBAL layout);
// The n-th (1-based) view of the list, or null; the list's cursor is left
// rewound.
HGLOBAL DocGetNthView(DocumentRecord* doc, uint32_t n);
// Frees the document's view list (not the layouts).
void DocFreeViewList(DocumentRecord* doc);

// After a load the placed calculated-field instances hold the 1-based view
// number and the object's position among the view's objects: each becomes
// the view's handle and the object's reference. An instance whose view
// number is -1 (0xFFFF as stored), names no view or an object the view does
// not have is freed.
void DocFixViewReferences(DocumentRecord* doc);

}  // namespace docsupport
