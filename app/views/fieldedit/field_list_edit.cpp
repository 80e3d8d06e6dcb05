#include "field_list_edit.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "document_records.h"
#include "field_edit_window.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"

namespace views {

namespace {

constexpr int kMaxDroppedLines = 8;

// The text each list window was made with.
std::map<HWND, std::string>& Initial() {
    static std::map<HWND, std::string> texts;
    return texts;
}

bool IsInPlaceList(HWND list) { return GetDlgCtrlID(list) == kFieldInPlaceListId; }

std::string WindowText(HWND w) {
    std::string text(static_cast<size_t>(GetWindowTextLengthA(w)) + 1, '\0');
    text.resize(static_cast<size_t>(std::max(0, GetWindowTextA(w, text.data(), static_cast<int>(text.size())))));
    return text;
}

// Tab, Enter and Escape leave the field (through the view, as the edit
// window passes them) unless the list is dropped, where Enter and Escape
// close it.
LRESULT CALLBACK ListKeyProc(HWND w, UINT message, WPARAM wparam, LPARAM lparam) {
    auto base = reinterpret_cast<WNDPROC>(GetPropA(w, kSuperProcProp));
    HWND list = IsFieldListWindow(w) ? w : GetParent(w);
    if (message == WM_CHAR && (wparam == '\t' || wparam == '\r' || wparam == VK_ESCAPE)) {
        const bool dropped = !IsInPlaceList(list) && SendMessageA(list, CB_GETDROPPEDSTATE, 0, 0) != 0;
        if (!dropped || wparam == '\t')
            if (HWND target = FieldKeyTarget(list)) return SendMessageA(target, WM_CHAR, wparam, lparam);
    }
    if (message == WM_GETDLGCODE) return DLGC_WANTALLKEYS;
    if (message == WM_NCDESTROY) {
        RemovePropA(w, kSuperProcProp);
        if (w == list) Initial().erase(w);
        SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(base));
    }
    return base ? CallWindowProcA(base, w, message, wparam, lparam) : DefWindowProcA(w, message, wparam, lparam);
}

void RouteKeys(HWND w) {
    if (!w) return;
    const auto old = SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ListKeyProc));
    SetPropA(w, kSuperProcProp, reinterpret_cast<HANDLE>(old));
}

}  // namespace

HWND FldCreateListWindow(HWND view, const RECT& box, bool combo, bool findMode, const std::vector<std::string>& items,
                         const std::string& text, int lineHeight) {
    const bool picksOnly = combo && !findMode;
    const int lines = std::clamp(static_cast<int>(items.size()), 1, kMaxDroppedLines);
    const int height = (lines + 2) * std::max(1, lineHeight);
    HWND list = CreateWindowExA(0, "COMBOBOX", "",
                                WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_HASSTRINGS |
                                    (picksOnly ? CBS_DROPDOWNLIST : CBS_DROPDOWN),
                                box.left, box.top, box.right - box.left, (box.bottom - box.top) + height, view,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(kFieldListControlId)), nullptr, nullptr);
    if (!list) return nullptr;
    for (const std::string& item : items) SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    const auto found = SendMessageA(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    if (found != CB_ERR) SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
    else if (!picksOnly) SetWindowTextA(list, text.c_str());
    Initial()[list] = FieldListText(list);
    RouteKeys(list);
    RouteKeys(GetWindow(list, GW_CHILD));   // the typing part of a drop-down
    return list;
}

HWND FldCreateInPlaceList(HWND view, const RECT& box, const std::vector<std::string>& items, const std::string& text) {
    HWND list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | LBS_HASSTRINGS,
                                box.left, box.top, box.right - box.left, box.bottom - box.top, view,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(kFieldInPlaceListId)), nullptr, nullptr);
    if (!list) return nullptr;
    for (const std::string& item : items) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    const auto found = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    if (found != LB_ERR) SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
    Initial()[list] = FieldListText(list);
    RouteKeys(list);
    return list;
}

bool IsFieldListWindow(HWND window) { return window && Initial().count(window) != 0; }

// The text of item n of a list (LB_ messages for the in-place list, CB_ for
// the others).
std::string ItemText(HWND list, LRESULT n) {
    const bool box = IsInPlaceList(list);
    const auto length = SendMessageA(list, box ? LB_GETTEXTLEN : CB_GETLBTEXTLEN, static_cast<WPARAM>(n), 0);
    std::string item(static_cast<size_t>(std::max<LRESULT>(0, length)) + 1, '\0');
    const auto got = SendMessageA(list, box ? LB_GETTEXT : CB_GETLBTEXT, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(item.data()));
    item.resize(static_cast<size_t>(std::max<LRESULT>(0, got)));
    return item;
}

std::string FieldListText(HWND list) {
    if (IsInPlaceList(list)) {
        const auto chosen = SendMessageA(list, LB_GETCURSEL, 0, 0);
        return chosen == LB_ERR ? std::string() : ItemText(list, chosen);
    }
    const auto chosen = SendMessageA(list, CB_GETCURSEL, 0, 0);
    if ((GetWindowLongA(list, GWL_STYLE) & 0x3) != CBS_DROPDOWNLIST || chosen == CB_ERR) return WindowText(list);
    return ItemText(list, chosen);
}

bool FieldListChanged(HWND list, std::string* text) {
    *text = FieldListText(list);
    const auto it = Initial().find(list);
    return it == Initial().end() || it->second != *text;
}

}  // namespace views
