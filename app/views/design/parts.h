// The part tree of a layout (panels with their bands), part references and
// the layout's part table.
#pragma once

#include <cstdint>

#include "model/view_records.h"

namespace views {

// A new panel under `parent` (null: unlinked); null when memory is short or
// the parent already has 10 children. Without a rectangle the blank record
// is returned, not linked.
PartRecord* PartCreate(uint16_t code, uint32_t kind, PartRecord* parent, const LRect* rect);
// Frees a panel, its children, band texts, text and sort order.
void PartFree(PartRecord* panel);
void PartInit(PartRecord* record);
// A copy of a panel under `parent` with copies of its children, its text,
// its bands' texts and its sort order; null when memory is short or the
// parent has no room.
PartRecord* PartDuplicate(const PartRecord* panel, PartRecord* parent);
// The panel of `copy` (a copy of the tree `source`) standing where
// `target` stands in `source`; null when it is not in that tree.
PartRecord* PartCounterpart(const PartRecord* source, PartRecord* copy, const PartRecord* target);
// The active part's style takes the parts of `style` that `mask` selects
// (the mask of object message 7) and the part is redrawn; 0 without an
// active part.
int ActivePartApplyStyle(LayoutRecord* layout, const ObjStyleBlock& style, uint32_t mask);
void BandInit(BandEntry* band);
uint16_t PartNewBandCode(PartRecord* panel);
// Inserts a copy of `band` into the panel `ref` names; the new code is
// written into `band` and `ref`. 0 for a null reference or panel or a full
// band list.
int PartInsertBand(const LayoutRecord* layout, PartRef* ref, BandEntry* band);
// As PartInsertBand, into the layout's body panel (`ref`'s panel), with the
// objects of the parts the band pushes down or aside moved along, so that
// each object stays in its part.
int LayoutInsertBand(LayoutRecord* layout, PartRef* ref, BandEntry* band);
// The height of a line of text in the reference DC ("T"), layout units; 0
// without a reference DC.
int32_t LayoutTextHeight();
// Removes the band `ref` names (codes with bit 0x100 only); 1 when removed.
int PartRemoveBand(PartRef* ref);
// The minimum size the bands need (`out`), or, without `out`, the panel
// grown to it and cut to the layout's page body.
void PartComputeExtent(const LayoutRecord* layout, PartRecord* panel, SIZE* out);
// 1 when the panel is in the layout's tree; `ordinal` its depth-first number.
int PartIsDescendant(const LayoutRecord* layout, const PartRecord* panel, int* ordinal);
// Style, frame flags and (get) style reference of a reference's record.
int PartGetStyle(LayoutRecord* layout, const PartRef& ref, PartRecord* out);
int PartSetStyle(LayoutRecord* layout, const PartRef& ref, const PartRecord& in);

// The page body (area 1 bottom to area 2 top, or areas 3 and 4).
LRect LayoutGetBodyRect(const LayoutRecord* layout, int which);
// The rectangle of a part reference.
LRect LayoutGetPartRefRect(const LayoutRecord* layout, const PartRef& ref);
void LayoutSetColumns(LayoutRecord* layout, uint16_t n);

// Part table.
bool LayoutPartTableInit(LayoutRecord* layout);
void LayoutPartTableFree(LayoutRecord* layout);
// Rebuilds the table for a view's mode (bit 0x2 shows data).
void LayoutRecalcParts(LayoutRecord* layout, uint16_t viewMode);
// Index of the entry equal to the reference, searched from the end (0 also
// for no match).
int LayoutPartIndexOf(const LayoutRecord* layout, const PartRef& ref);
PartRef LayoutGetActivePart(const LayoutRecord* layout);
// The part table entry (index + 1) under a point of the design surface and
// its reference; 0 for none (worksheets and grid views have no parts).
int LayoutPartFromPoint(const LayoutRecord* layout, const ViewInstance* view, int32_t x, int32_t y, PartRef* out);
void LayoutSetActivePart(LayoutRecord* layout, int index, bool on);
// The active entry number, activating the root panel when none is active
// and asked to (0 when there is none).
int LayoutEnsureActivePart(LayoutRecord* layout, PartRef* out, bool activate);
// The active part's style (0 when no part is active).
int LayoutGetActivePartStyle(LayoutRecord* layout, PartRecord* out);
// The body widened over the pages across, or ended at the second column
// start when repeat columns are set; which = 0 takes the height of which = 2.
LRect LayoutGetColumnRect(const LayoutRecord* layout, int which, int pagesAcross);

}  // namespace views
