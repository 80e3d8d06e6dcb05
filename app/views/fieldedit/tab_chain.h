// The tab order of the current layout page: the doubly linked chain through
// the object slots that Tab and Shift+Tab follow in browse and find mode,
// its numbering, the cached outside-the-chain mark and the order saved
// around an editing of the tab order.
#pragma once

#include <cstdint>

#include "model/view_records.h"

namespace views {

inline constexpr uint16_t kTabOutside = 0xFFFF;       // previous link of an object outside the chain
inline constexpr uint32_t kTabOutsideMark = 0x08000000;
inline constexpr char kTabOrderListProp[] = "TAB_ORDER_LIST";

// Whether the object counts in the numbering and gets a label: a body
// object or one in a repeating panel.
bool TabOrderCounts(const ObjSlot& slot);

// Appends the object at the tail (groups member by member); text objects of
// the header and footer areas of report-like layouts are refused.
void TabOrderAppend(LayoutRecord* layout, uint16_t index);
// Unlinks the object (groups member by member), keeping its own links so
// that it can be restored between its old neighbours.
void TabOrderRemove(LayoutRecord* layout, uint16_t index);
// Puts an object back between its kept neighbours when they still point at
// each other; true on success.
bool TabOrderRestoreObject(LayoutRecord* layout, uint16_t index);
// Relinks the object after the first of its old predecessors still in the
// chain whose links agree; true on success.
bool TabOrderReinsertAfter(LayoutRecord* layout, uint16_t index);
// Restores, else reinserts, else appends every member not in the chain.
int TabOrderIncludeObject(LayoutRecord* layout, uint16_t index);

// The walk from the head (a group answers for its last member).
bool ObjIsInTabOrder(LayoutRecord* layout, uint16_t index);
// The cached answer: true when the outside mark is clear.
bool ObjTabMarkClear(const ObjSlot& slot);
// 1 or 0 when every member agrees, -1 when they differ.
int TabOrderGroupState(LayoutRecord* layout, uint16_t group);
// Recomputes the outside marks from the chain (message 111).
void TabOrderSyncMarks(LayoutRecord* layout);

// Moves the object before the one at position n (1-based, counting body and
// repeating-panel objects); past the end it becomes the tail.
void TabOrderMoveTo(LayoutRecord* layout, uint16_t index, int position);
// The number shown on the object's label: 0 outside the chain or when the
// object cannot take part.
int TabOrderNumber(LayoutRecord* layout, uint16_t index);
// Empties the chain (every counted object's links reset) and marks the
// layout and the document changed.
void TabOrderClear(LayoutRecord* layout);
// Number of objects in the chain.
int TabOrderLength(LayoutRecord* layout);

// The saved order: a block of 14 + 6n bytes (u16 count at 8, head at 10,
// tail at 12, then index, previous, next per entry) kept in the view
// window's "TAB_ORDER_LIST" property.
bool TabOrderSave(HWND view, LayoutRecord* layout);
bool TabOrderRestore(HWND view, LayoutRecord* layout);
void TabOrderDropSaved(HWND view);

}  // namespace views
