// The vertical scroll bar of a multi-line field whose text does not fit the
// value box (messages 64 and 66): made beside the value box by painting,
// moved along with the view, its range the lines that do not fit; scrolling
// it repaints the field from the bar's line. While the field is edited the
// bar and the edit window scroll together.
#pragma once

#include <cstdint>

#include "objects/obj_default.h"

namespace views {

inline constexpr int kFldScrollBarWidth = 12;    // pixels
inline constexpr int kFldScrollBarInflate = 2;   // pixels around the value box
// Position in the property-atom table of the bar's property naming its
// field object (the object's index in the page).
inline constexpr int kAtomScrollBarObject = 2;
// Message 66's wparam: show the bar.
inline constexpr uintptr_t kFldAuxShow = 0x1;

// Whether the field object has a list to present: a presentation (flags
// 0x300) and the object's own list or lookup, or its field's member list or
// lookup.
bool FldObjHasList(ObjSlot* slot);

// Message 64: `lines` is the whole text's line count + 1, as painting sends
// it. A field without a list showing more than one line gets its bar (made
// when missing, else placed and ranged through message 66 with 1). 0.
intptr_t FldObjScrollBarCreate(ObjSlot* slot, uintptr_t lines);
// Message 66 without 0x1000: the bar moved beside the value box when it is
// shown (or wparam 1 asks for it), its old place redrawn when it moved, its
// range 0 .. lines that do not fit (kept when `lines` is 0: no count
// given), shown when asked. 0.
intptr_t FldObjScrollBarTrack(ObjSlot* slot, uintptr_t wparam, uintptr_t lines);

// The bar's place for the object's value box now (device pixels of the
// view pane): right of the box inflated by 2 pixels, as high as that box.
RECT FldScrollBarPlace(ObjSlot* slot);

// The field object a window is the scroll bar of (its index in the current
// page), 0 when it is none.
uint16_t FldScrollBarObject(HWND bar);
// Scrolls a field's bar for a scroll code: by lines, by the shown lines
// less one for pages, to the thumb; the field is repainted from its new
// first line, or, while it is edited, the edit window scrolls along. True
// when the bar took the code (also when it did not move).
bool FldScrollBarScroll(HWND bar, int code, int thumb);

// Links the bar of the field in edit with its edit window ("EC" on the bar,
// "SB" on the edit window) so that they scroll together; the bar takes the
// edit window's first visible line. Unlinks with a null edit window.
void FldScrollBarLinkEdit(ObjSlot* slot, HWND edit);
// The edit window's text scrolled or changed: its bar, when it has one,
// takes its first visible line.
void FldEditScrollSync(HWND edit);

}  // namespace views
