// Shared pieces of the common controls: WM_NOTIFY to the parent.
#pragma once

#include "control_state.h"
#include "platform/win_commctrl.h"

namespace platform::user {

// Fills the header of `data` and sends it to `target` (the parent when null).
inline LRESULT SendNotify(HWND control, NMHDR* data, UINT code, HWND target = nullptr) {
    data->hwndFrom = control;
    data->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
    data->code = code;
    if (!target) target = GetParent(control);
    return target ? SendMessageA(target, WM_NOTIFY, data->idFrom, reinterpret_cast<LPARAM>(data)) : 0;
}

}  // namespace platform::user
