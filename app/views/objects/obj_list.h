// The object list of the current layout page: slots, creation from a
// template, removal and the drawing order.
#pragma once

#include "model/view_records.h"

namespace views {

// Makes the page's object table (slot 0 unused) when it has none.
bool LayoutPageEnsureTable(LayoutPageEntry* page);
void LayoutPageFreeTable(LayoutPageEntry* page);
// Grows the page's object table by kObjectTableGrowth zero-filled slots;
// false (table unchanged and locked again) when memory is short.
bool LayoutPageGrowTable(LayoutPageEntry* page);

uint16_t ObjFindFreeSlot(LayoutRecord* layout);
// Flags: 0x80 paint at once, 0x1000 not registered with the tab order and
// scripts, 0x2000 the template is a copy of an existing object.
inline constexpr uint32_t kCreatePaint = 0x80;
inline constexpr uint32_t kCreateUnregistered = 0x1000;
inline constexpr uint32_t kCreateCopy = 0x2000;
// The new object's index, 0 when the page is full or memory short.
uint16_t ObjCreateFromTemplate(LayoutRecord* layout, const ObjSlot* templ, uint32_t flags, const PartRef& part);
void ObjRemoveFromLayout(LayoutRecord* layout, uint16_t index, bool redraw, bool destroy);
// Removes every object of the part (by reference, or by panel when `ref` is null).
void ObjRemovePartObjects(LayoutRecord* layout, const PartRef* ref, const PartRecord* panel);
int ObjMoveToTop(LayoutRecord* layout, uint16_t index);
int ObjMoveUp(LayoutRecord* layout, uint16_t index);
int ObjMoveDown(LayoutRecord* layout, uint16_t index);
int ObjMoveToBottom(LayoutRecord* layout, uint16_t index);

// The selection of the current page.
struct MemBuf;
// 1 when no selected object answers the query form of a boolean message.
int SelNoneHas(LayoutRecord* layout, UINT message);
// Sets the boolean on every selected object when none had it, else clears it.
void SelToggle(LayoutRecord* layout, UINT message);
// Removes every selected object; with keepUndo their object script is
// returned first (the caller owns it), else null.
MemBuf* SelDeleteAll(LayoutRecord* layout, bool keepUndo);
// The field ids of the selected objects from the top down (objects without
// one skipped); the count.
int SelCollectFieldIds(LayoutRecord* layout, uint32_t* out, int max);

}  // namespace views
