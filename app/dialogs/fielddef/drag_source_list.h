// The field list the user drags fields from onto a layout: a list box of
// field ids (item data) with a multiple selection of its own, which speaks
// the field drag protocol (message 1041) with the windows under the
// pointer: a query while the pointer moves, the drop, a move-on to the
// window left, and the end of the drag to the current view window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "field_drag_record.h"
#include "platform/win_types.h"

struct DragSourceList {
    HWND list = nullptr;
    HWND owner = nullptr;          // the picker: its windows take a drop without asking
    int anchor = -1;
    int pendingClick = -1;          // selected alone on release without a drag
    bool dragging = false;
    bool dropShown = false;         // the pointer is over a window that takes the fields
    bool removeOnDrop = false;      // dropped lines leave the list
    HCURSOR savedCursor = nullptr;
    HCURSOR dropCursor = nullptr;
    HCURSOR noDropCursor = nullptr;
    HWND lastTarget = nullptr;
    RECT start = {};
    std::string label;              // what the drag shows: "first", or "first...last"
    std::vector<uint32_t> ids;
    views::FieldDragRecord record;
    LONG_PTR previousProc = 0;
};

// Makes `list` (a list box whose item data are field ids) a drag source
// owned by `owner`; the state lives until the list is destroyed. Null
// when the list is no window.
DragSourceList* DragListAttach(HWND list, HWND owner);
DragSourceList* DragListOf(HWND list);

// The selected items' field ids in list order.
std::vector<uint32_t> DragListSelectedIds(HWND list);
// The drag's label: the first selected item's text, followed by "..." and
// the last one's when several are selected; empty with nothing selected.
std::string DragListLabel(HWND list);
