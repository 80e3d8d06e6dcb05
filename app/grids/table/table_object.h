// The table object: a worksheet or crosstab grid on a form. A live object
// holds its grid view; a stored one holds only the grid definition and is
// painted through one grid window that all stored table objects share.
#pragma once

#include <cstdint>

#include "grid_definition.h"
#include "grid_view.h"
#include "model/view_records.h"

namespace gridtable {

inline constexpr uint16_t kTableLive = 0x0003;
inline constexpr uint16_t kTableStored = 0x1000;
inline constexpr WPARAM kTableGivenGrid = 0x100;  // OM_CREATE: lparam is a live grid view

intptr_t TableObjProc(views::ObjSlot* slot, UINT message, WPARAM wparam, LPARAM lparam);
void InstallTableObject();

// The grid view a live object holds; null for a stored one.
gridview::GridView* TableLiveGrid(const views::ObjSlot* slot);
// The definition a stored object holds; null for a live one.
grid::GridSpec* TableStoredSpec(const views::ObjSlot* slot);
// The one grid window stored objects are painted through (null until the
// first stored object was painted).
gridview::GridView* TableSharedGrid();
// Destroys the shared grid window (at exit, and between tests).
void TableSharedGridRelease();

}  // namespace gridtable
