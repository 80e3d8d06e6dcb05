// A document's view list (the layout handles of its views, in order) and
// the view references that a load turns from view numbers into views.
#pragma once

#include <cstddef>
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
// The number the file being written gives the view the current window
// shows of this document; 0 when the current window shows none of its views.
uint32_t DocShownViewNumber(DocumentRecord* doc);
// Frees the document's view list (not the layouts).
void DocFreeViewList(DocumentRecord* doc);

// After a load the placed calculated-field instances hold the 1-based view
// number and the object's position among the view's objects (0: the
// instance is on no object): each becomes the view's handle and the
// object's reference. An instance whose view number is -1 (0xFFFF as
// stored), names no view or an object the view does not have is freed.
// The summary definitions of every table's fields are resolved alike: a
// stored view number becomes the view's handle; a definition naming -1 or
// a view the document does not have is freed (the summary then follows the
// part it is placed in, as one without a definition does).
void DocFixViewReferences(DocumentRecord* doc);
// The inverse, for the save: the view number and object position an
// instance is stored with (`user` is the document). An instance whose view
// is not in the document's list, or whose object the view no longer has,
// is stored as on another view (0xFFFF, 0xFFFFFFFF), which a load drops.
// A one-view document (document flag 0x800) keeps only the view on show
// (else its first): that view is number 1, every other one is not stored.
void DocStoredViewReference(const CalcInstance& entry, uint16_t* viewNumber, uint32_t* position, void* user);

// A field's summary definition in memory: the file's 8 bytes (u16 view
// word, u16 word, u32 part reference), then the u32 handle of the view it
// summarises in. In memory the view word only says whether a view is named
// (not 0); the file holds the view's 1-based number there.
inline constexpr uint32_t kSummaryViewHandleAt = 8;
inline constexpr uint32_t kSummaryDefinitionInMemory = 12;
inline constexpr uint16_t kSummaryOtherView = 0xFFFF;  // stored: a view the file does not hold
// The view handle a summary definition names, or 0 (no view, or a block
// without its handle).
uint32_t DocSummaryView(const void* definition);
// Gives a summary definition (made at least kSummaryDefinitionInMemory
// long) the view: its view word becomes 1 and the handle is stored; a null
// view clears both. False when the block cannot grow.
bool DocSetSummaryView(void** definition, HGLOBAL view);
// For the save (`user` is the document): the view word a summary definition
// is stored with: 0 without a view, the view's 1-based number in the
// file (as for instances above), or kSummaryOtherView for a view the file
// does not hold.
uint16_t DocStoredSummaryView(const void* definition, void* user);

// A part of view `view` moved or deleted: every summary definition placed
// in `oldPart` (the part reference at offset 4) of that view names
// `newPart` instead; with `newPart` 0 (a deleted part) the definitions are
// freed, the fields losing their summary mark. The count changed.
size_t SumPlacementRemap(DocumentRecord* doc, HGLOBAL view, uint32_t oldPart, uint32_t newPart);

}  // namespace docsupport
