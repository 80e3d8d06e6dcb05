/*
 * Builds the window through which a field with a value list is edited, and reroutes its keys.
 * FldCreateFieldList makes a list box or a combo, then puts ListKeyProc in front of the window's
 * own procedure, and in front of that of a combo's first child. The replaced procedure is kept as
 * a window property, and ListKeyProc hands it whatever it does not send to the view.
 */
#include "field_list_edit.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "field_edit_window.h"
#include "fields/field_object_data.h"
#include "list_pager.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"

namespace views {

namespace {

constexpr int kMaxDroppedLines = 8;

bool IsInPlaceList(HWND list) { return GetDlgCtrlID(list) == kFieldInPlaceListId; }

// Tab, Enter and Escape leave the field (through the view, as the edit
// window passes them) unless the list is dropped, where Enter and Escape
// close it.
LRESULT CALLBACK ListKeyProc(HWND w, UINT message, WPARAM wparam, LPARAM lparam) {
    auto base = reinterpret_cast<WNDPROC>(GetPropA(w, kSuperProcProp));
    // The procedure serves both the list window and a combo's typing child, whose parent is the
    // list.
    HWND list = IsFieldListWindow(w) ? w : GetParent(w);
    if (message == WM_CHAR && (wparam == '\t' || wparam == '\r' || wparam == VK_ESCAPE)) {
        const bool dropped = !IsInPlaceList(list) && SendMessageA(list, CB_GETDROPPEDSTATE, 0, 0) != 0;
        if (!dropped || wparam == '\t')
            if (HWND target = FieldKeyTarget(list)) return SendMessageA(target, WM_CHAR, wparam, lparam);
    }
    // Without this answer a dialog's message loop would keep Tab, Enter and Escape for itself.
    if (message == WM_GETDLGCODE) return DLGC_WANTALLKEYS;
    // base was read before the property is removed, so this last message still reaches the
    // replaced procedure below.
    if (message == WM_NCDESTROY) {
        RemovePropA(w, kSuperProcProp);
        SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(base));
    }
    return base ? CallWindowProcA(base, w, message, wparam, lparam) : DefWindowProcA(w, message, wparam, lparam);
}

// Call once per window: a second call would store ListKeyProc as its own base, and it would then
// call itself without end.
void RouteKeys(HWND w) {
    if (!w) return;
    const auto old = SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ListKeyProc));
    SetPropA(w, kSuperProcProp, reinterpret_cast<HANDLE>(old));
}

// Lines the drop-down shows: a custom list's count, at most 8.
int DroppedLines(const FldListDescriptor& d) {
    if (!d.custom) return kMaxDroppedLines;
    const void* block = GlobalLock(d.custom);
    const size_t count = FldCustomListItems(block, block ? GlobalSize(d.custom) : 0).size();
    GlobalUnlock(d.custom);
    // An empty list still gets one line: 0 items give 1, 3 give 3, 20 give 8.
    return std::clamp(static_cast<int>(count), 1, kMaxDroppedLines);
}

}  // namespace

HWND FldCreateFieldList(HWND view, const RECT& box, uint16_t presentation, bool findMode, FldListDescriptor* descriptor,
                        int lineHeight) {
    if (!descriptor) return nullptr;
    HWND owner = nullptr;
    if (presentation == kFldListInPlace) {
        const uint32_t selector = kFldSelectListBox | (findMode ? kFldSelectMultiple : 0);
        owner = FldCreateListWindow(selector, box, view, kFieldInPlaceListId, nullptr, descriptor, nullptr);
    } else {
        const bool picksOnly = presentation == kFldListCombo && !findMode;
        RECT dropped = box;
        // A combo's height includes its dropped part, so the box is extended downwards: 3 items at
        // line height 16 add (3 + 2) * 16 = 80 pixels.
        dropped.bottom += (DroppedLines(*descriptor) + 2) * std::max(1, lineHeight);
        owner = FldCreateListWindow(picksOnly ? kFldSelectComboList : kFldSelectComboEdit, dropped, view,
                                    kFieldListControlId, nullptr, descriptor, nullptr);
    }
    if (!owner) return nullptr;
    RouteKeys(owner);
    // A combo without a child window gives null here, which RouteKeys ignores.
    if (!IsInPlaceList(owner)) RouteKeys(GetWindow(owner, GW_CHILD));   // the typing part of a drop-down
    ShowWindow(owner, SW_SHOW);
    return owner;
}

bool IsFieldListWindow(HWND window) { return FldGetListData(window) != nullptr; }

std::string FieldListText(HWND list) { return FldListValue(list, nullptr); }

bool FieldListChanged(HWND list, std::string* text) {
    bool changed = false;
    *text = FldListValue(list, &changed);
    return changed;
}

}  // namespace views
