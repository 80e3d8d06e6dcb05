// The behaviour every object shares: the default object procedure.
#pragma once

#include "model/view_records.h"

namespace views {

intptr_t ObjDefaultProc(ObjSlot* slot, UINT message, WPARAM wparam, LPARAM lparam);

// Creation block of message 1: the rectangle first, the style reference in
// its last two words.
struct ObjCreateParams {
    LRect rect;
    int16_t styleIndex = -1;
    int16_t styleKind = -1;
};

// The tab-order chain of the current page.
void TabOrderAppendObject(LayoutPageEntry* page, uint16_t index);
void TabOrderRemoveObject(LayoutPageEntry* page, uint16_t index);

// The current layout and view as the object procedures see them.
LayoutRecord* ObjCurrentLayout();
ViewInstance* ObjCurrentView();
void LayoutMarkChanged(LayoutRecord* layout);

}  // namespace views
