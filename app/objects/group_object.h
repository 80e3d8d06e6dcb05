// Groups (type 102) and check groups (type 103, answering 102): objects
// bound so that they move, size, style, copy, store and delete as one. The
// members are slots of the same page chained through their own list links
// from the first (the type data's low word) to the last (its high word);
// while the group is collapsed they are out of the page's list.
#pragma once

#include <cstdint>
#include <vector>

#include "model/view_records.h"

namespace objects {

intptr_t GroupObjProc(views::ObjSlot* slot, UINT message, WPARAM wparam, LPARAM lparam);

// Group flags.
inline constexpr uint16_t kGroupCollapsed = 0x0001;
inline constexpr uint16_t kGroupCheck = 0x0002;
inline constexpr uint16_t kGroupRadio = 0x0004;
// State flag of a group's members.
inline constexpr uint32_t kObjGroupMember = 0x20000000;

// Message 32's requests (wparam): 0 ungroup, these expand and collapse;
// 0x40 added deselects (ungroup) or selects (collapse) the members.
inline constexpr UINT kObjMsgGroup = 32;
inline constexpr WPARAM kGroupExpand = 0x10;
inline constexpr WPARAM kGroupCollapse = 0x08;

// Message 76: the members arranged in columns inside their part.
inline constexpr UINT kObjMsgArrange = 76;

// Message 14 with wparam 0x0100 lays the members out in the new rectangle
// (0x0008 added: in a grid of 3000 x 4000 cells, column by column).
inline constexpr WPARAM kGroupLayoutMembers = 0x0100;
inline constexpr WPARAM kGroupGridCells = 0x0008;

// The member indexes of a group of the current page in chain order.
std::vector<uint16_t> GroupMembers(const views::ObjSlot& group);

}  // namespace objects
