// Shared by the header control and the list view.
#pragma once

#include "platform/win_listview.h"

namespace platform::user {

LRESULT CALLBACK HeaderProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListViewProc(HWND, UINT, WPARAM, LPARAM);

// Fills the NMHDR at the start of `notice` and sends WM_NOTIFY to the parent.
inline LRESULT SendNotify(HWND from, UINT code, NMHDR* notice) {
    notice->hwndFrom = from;
    notice->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(from));
    notice->code = code;
    HWND parent = GetParent(from);
    return parent ? SendMessageA(parent, WM_NOTIFY, notice->idFrom, reinterpret_cast<LPARAM>(notice)) : 0;
}

}  // namespace platform::user
