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
// The 1-based number of the layout (its handle's value) in the view list,
// or 0.
uint32_t DocViewNumber(DocumentRecord* doc, uint32_t layout);
// Frees the document's view list (not the layouts).
void DocFreeViewList(DocumentRecord* doc);

// After a load the placed calculated-field instances hold the 1-based view
// number and the object's position among the view's objects (0: the
// instance is on no object): each becomes the view's handle and the
// object's reference. An instance whose view number is -1 (0xFFFF as
// stored), names no view or an object the view does not have is freed.
void DocFixViewReferences(DocumentRecord* doc);
// The inverse, for the save: the view number and object position an
// instance is stored with (`user` is the document). An instance whose view
// is not in the document's list, or whose object the view no longer has,
// is stored as on another view (0xFFFF, 0xFFFFFFFF), which a load drops.
void DocStoredViewReference(const CalcInstance& entry, uint16_t* viewNumber, uint32_t* position, void* user);

}  // namespace docsupport
