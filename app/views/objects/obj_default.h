// The behaviour every object shares: the default object procedure.
#pragma once

#include "model/view_records.h"

namespace views {

intptr_t ObjDefaultProc(ObjSlot* slot, UINT message, WPARAM wparam, LPARAM lparam);

// Points in the current view window's logical units (twips of its client
// area) converted to its pixels: through the window DC's mapping while it
// has one (painting), else by the twips of a screen pixel, since outside
// painting that DC has no mapping. With `farCornerOut` the second of two
// points (a rectangle's far corner) is rounded outwards.
void ObjWindowToDevice(POINT* points, int count, bool farCornerOut = false);
// Copies the parts of a style that a mask of message 7 selects: 1 line
// colour, 2 fill, 0x2000 text colour, 0x4000 shadow, 4 line width, 0x8000
// line kind; with 8 the colours lose their "none" bits.
void CopyStyleMasked(ObjStyleBlock* dest, const ObjStyleBlock& source, uint32_t mask);
// Message 48's query: the object's font part in *out (the answer of the
// message, 0 when the object has no font). Text objects answer with the
// larger font record of the style classes, which begins with the font
// part; the query leaves room for it.
intptr_t ObjQueryFont(ObjSlot* slot, ObjFontPart* out);

// Message 41 of field and text objects: the five border bits kept in the
// low bits of the flags word. Set takes the value in lparam under the mask
// in wparam's high half (0 means all five); get writes them to the u16
// lparam points to. Answers 1.
intptr_t ObjBorderBits(ObjSlot* slot, WPARAM wparam, LPARAM lparam);
inline constexpr uint16_t kObjBorderBits = 0x1F;

// A name block of the object model (kBlockTextSize bytes, holding `text`
// cut to fit): message 120 without 0x8000 adopts only such blocks and
// copies any other text, so that a name is freed once and by its owner.
char* ObjNameBlockNew(const char* text);
// Frees a block made by ObjNameBlockNew that no object adopted.
void ObjNameBlockFree(char* block);

inline constexpr int32_t kNoEndPoint = INT32_MIN;

// Creation block of message 1: the rectangle first, the style reference in
// its last two words.
struct ObjCreateParams {
    LRect rect;
    // Where the drag that made the object ended (a line takes its
    // direction from it); kNoEndPoint in both words when none.
    POINT end{kNoEndPoint, kNoEndPoint};
    // The creation text: a text object's text, a button's label; null none.
    const char* text = nullptr;
    int16_t styleIndex = -1;
    int16_t styleKind = -1;
};

// Message 21 (answered by the field-bound objects): whether the object
// shows a field that a change of `table`'s record in `row` (-1 the view's
// main table) makes stale.
inline constexpr UINT kObjMsgShowsChange = 21;
struct ObjRefreshQuery {
    const void* row = nullptr;
    int table = -1;
};

// The request of message 31 (align one object).
struct AlignRequest {
    uint16_t flags = 0;
    LRect reference;
    int32_t spacing = 0;
    const LRect* previous = nullptr;   // the previous object's rectangle (distribution)
    LRect result;
};
inline constexpr uint16_t kAlignOwnGrid = 0x4;
inline constexpr uint16_t kAlignLeft = 0x8;
inline constexpr uint16_t kAlignCentre = 0x10;
inline constexpr uint16_t kAlignRight = 0x20;
inline constexpr uint16_t kAlignSpreadX = 0x40;
inline constexpr uint16_t kAlignSpreadXNoGap = 0x80;
inline constexpr uint16_t kAlignTop = 0x100;
inline constexpr uint16_t kAlignMiddle = 0x200;
inline constexpr uint16_t kAlignBottom = 0x400;
inline constexpr uint16_t kAlignSpreadY = 0x800;
inline constexpr uint16_t kAlignSpreadYNoGap = 0x1000;
inline constexpr uint16_t kAlignSnap = 0x2000;

// Aligns the selected objects of the current page (flags as above); the
// number of objects moved.
int ObjAlignSelection(LayoutRecord* layout, uint16_t flags);

// The tab-order chain of the current page.
void TabOrderAppendObject(LayoutPageEntry* page, uint16_t index);
void TabOrderRemoveObject(LayoutPageEntry* page, uint16_t index);

// Who answers message 44 (the tab-order labels) beyond "can take part";
// null leaves only that answer.
using TabLabelHandler = intptr_t (*)(ObjSlot* slot, WPARAM wparam, LPARAM lparam);
void ObjSetTabLabelHandler(TabLabelHandler handler);

// Who applies named styles (message 105: wparam a style reference with
// the kind in its high half, or -1 with the style object in lparam). With
// one installed, setting an object's style reference (message 77) applies
// the style first; with none the reference is only stored.
using StyleApplier = intptr_t (*)(ObjSlot* slot, WPARAM wparam, LPARAM lparam);
void ObjSetStyleApplier(StyleApplier applier);

// The current layout and view as the object procedures see them.
LayoutRecord* ObjCurrentLayout();
ViewInstance* ObjCurrentView();
// The current view's zoom (kScale100 without a view or a zoom of its own).
uint32_t ObjCurrentScale();
// A slot's index in the current page's object array; 0 when it is not one
// of its slots.
uint16_t ObjSlotIndex(const ObjSlot* slot);
void LayoutMarkChanged(LayoutRecord* layout);

}  // namespace views
