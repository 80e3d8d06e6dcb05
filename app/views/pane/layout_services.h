// Small services of the object code: the design clipboard formats, the tab
// chain rebuilt from stored positions, selection queries, the default object
// style from the preferences and style copies.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/view_records.h"

namespace views {

// "FS.4.0" and "QuarnChart", registered once.
struct DesignClipboardFormats {
    UINT objects = 0;
    UINT chart = 0;
};
const DesignClipboardFormats& RegisterDesignClipboardFormats();

// Among the page's objects outside the tab chain whose tab next holds a
// stored tab number, the one with the smallest nonzero number: its tab
// previous becomes 0 and its index is returned (0 when none).
uint16_t TabOrderTakeNext(LayoutPageEntry* page);
// The page's tab chain made again from its objects' stored numbers.
void TabOrderRebuild(LayoutPageEntry* page);

// The position after the (n - 1)-th separator, or of the terminating NUL.
const char* StrSkipFields(const char* text, int n, char separator);

// Selection queries over the current page of a layout.
// 1 when every selected object from `start` on is a text (6) or field (13).
int SelAllTextOrFields(LayoutRecord* layout, uint16_t start);
// Whether a selected object belongs to a panel's own objects (not to an
// area or a band).
bool ObjAnySelectedInBody(const LayoutRecord* layout);
// Whether a group is among the selected objects.
bool ObjSelectionHasGroup(const LayoutRecord* layout);
// The field the one selected object shows; 0xAAAAAAAA when not exactly one
// object is selected or it shows none.
uint32_t ObjGetSingleSelectedField(const LayoutRecord* layout);
// The part shared by all selected objects (code 0 when they differ); 1 when
// the code is not 0.
int SelGetCommonPart(LayoutRecord* layout, PartRef* out);
// 1 when no selected object is hidden in page view (message 47).
int SelNonePageHidden(LayoutRecord* layout);

// Clears the reference and output rectangles of an alignment request.
struct AlignRequest;
void AlignRequestClear(AlignRequest* request);
// Clears a field object's 124-byte creation block.
inline constexpr size_t kFldObjDataSize = 124;
void FldInitObjData(void* block);

// Copies the fields the mask chooses: 0x2 fill, 0x1 line, 0x2000 text,
// 0x4000 shadow colour (limited to 0x3FFFFFF with 0x8), 0x4 line width,
// 0x8000 line style.
void ObjStyleCopy(ObjStyleBlock* target, const ObjStyleBlock& source, uint32_t mask);

// The style of new objects from the preferences.
struct DefaultObjectStyle {
    ObjStyleBlock style;
    ObjFontPart font;
    ObjFontPart secondFont;
    uint32_t words[6] = {};   // preferences 346 to 351
    uint16_t unitCode = 0;
};
// Preference reader (id, default): the program's preferences unless given.
DefaultObjectStyle ObjStyleFromPreferences(uint32_t (*preference)(int, uint32_t) = nullptr,
                                           bool (*faceName)(int, char*, int) = nullptr);
// A stored font style without weight bits (0x780) in today's form.
uint16_t FontStyleConvert(uint16_t style);

}  // namespace views
