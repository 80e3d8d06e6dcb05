// Layout records: creating them with their page metrics, names, lookup,
// duplication, release and the object marks over all pages.
#pragma once

#include <cstdint>

#include "model/view_records.h"

namespace views {

// A label or envelope definition as the assistants pass it.
struct LabelDefinition {
    HGLOBAL printerSettings = nullptr;
    uint16_t columnsLessOne = 0;
    uint16_t rows = 1;
    uint16_t feed = 0;          // 1: tractor feed (kind bit 0x80)
    uint16_t unitCode = 0;      // 4108 inches, otherwise millimetres
    int32_t labelWidth = 0;     // thousandths of the unit
    int32_t labelHeight = 0;
    uint16_t paperCode = 0;
    int32_t leftOffset = 0;
    int32_t topOffset = 0;
    int32_t horizontalGap = 0;
    int32_t verticalGap = 0;
};

// Thousandths of a unit (4108 inch, else millimetre) in layout units.
int32_t UnitsFromThousandths(int32_t value, uint16_t unitCode);

// A new layout of `kind`, listed in the document unless `unlisted`; null
// when memory is short.
HGLOBAL LayoutCreate(DocumentRecord* document, uint16_t kind, const LabelDefinition* definition, bool unlisted = false);
// Frees a layout and everything it owns; clears the current context's and
// the current view's references to it. Nonzero on success.
int LayoutFree(HGLOBAL layout);
void LayoutFreePageObjects(LayoutPageEntry* page);
// Makes page n (1-based) the current page, keeping the old one's table.
bool LayoutSelectPage(LayoutRecord* layout, uint16_t page);

// Names.
int LayoutSetName(HGLOBAL layout, const char* name);
int LayoutIndexByName(DocumentRecord* document, const char* name);
HGLOBAL DocFindLayoutByName(const char* name, DocumentRecord* document);
// The current document's layout of that name (case ignored), or null.
HGLOBAL LayoutFindByName(const char* name);
HGLOBAL LayoutFindByFormName(DocumentRecord* document, const char* name);
// The name of the n-th layout (from 0); 0 when n is out of range.
int DocGetLayoutName(DocumentRecord* document, uint32_t n, char* text, int size);
// `name` (kLayoutNameSize bytes) becomes a name no layout of the document
// (nor of `other`, except its current view's) has. 0 when the string of
// the kind cannot be loaded.
int LayoutMakeDefaultName(DocumentRecord* document, uint16_t kind, char* name, DocumentRecord* other);
int LayoutMakeUniqueName(DocumentRecord* document, uint16_t kind, char* name);

// A copy of `source`; named by string 308 (then 510) unless unlisted.
HGLOBAL LayoutDuplicate(HGLOBAL source, bool unlisted, bool freshPartTree);

// Message 32 over every object of every page (flags 8; unmark with 0x10).
void LayoutObjMarkAll(HGLOBAL layout, bool reselect);
void LayoutObjUnmarkAll(HGLOBAL layout, bool reselect, uint32_t flags);
// Message 32 with flags 16 to every object of the current page.
void LayoutObjNotifyPage(LayoutRecord* layout);
// Walks the current page's objects with message 32 and flags 8, records
// the last one visited as the page's last object and returns it (0 none).
uint16_t LayoutObjFindLast(LayoutRecord* layout);

// The worksheet view linked to the current layout: the layout its
// worksheet name names, unless that one is kept from reuse (option 0x10).
// Null otherwise: no worksheet is made here, as there is no grid to show
// it in.
HGLOBAL LayoutOpenWorksheetView(const ObjSlot* object);

// Takes a layout no window shows out of the document and frees it; 1 when
// it was the document's.
int LayoutDelete(DocumentRecord* document, HGLOBAL layout);
// Deletes the current view's layout and shows the document's first other
// one; 1 when deleted (a document's only layout stays).
int LayoutDeleteCurrent();
// Takes the layout's printer settings again: page metrics, the content
// moved with the page and kept inside the printable area.
void LayoutApplyPageSetup(LayoutRecord* layout);

// Switches kind bit 0x2 (the second area set of a report) and recomputes
// the part table.
void LayoutSetAreaVariant(LayoutRecord* layout, bool on);
// Report-like layouts: whether the body part has no height or width, and
// whether it is empty with every band of the tree a grand summary.
int LayoutBodyIsEmpty(const LayoutRecord* layout);
int LayoutHasOnlyEmptyBands(const LayoutRecord* layout);

// The document's layouts in order.
uint32_t DocLayoutCount(DocumentRecord* document);
HGLOBAL DocLayoutAt(DocumentRecord* document, uint32_t n);

}  // namespace views
