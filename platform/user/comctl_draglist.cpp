// Drag lists. MakeDragList subclasses the list box: a left press asks the
// parent with DL_BEGINDRAG whether to drag; while dragging, moves report
// DL_DRAGGING (whose answer picks the cursor), the release DL_DROPPED, and
// Esc or a lost capture DL_CANCELDRAG.
#include <map>

#include "platform/win_controls.h"
#include "platform/win_draglist.h"
#include "platform/win_error.h"

namespace {

// Turns an ordinary list box into one that reports item drags to its parent, by swapping its
// window procedure. MakeDragList keeps the old procedure in a map keyed by window; DragListProc
// finds that entry for each message and runs the drag around the old procedure. The dragging flag
// is the shared state: a press sets it once the parent agrees, and EndListDrag clears it on drop
// or cancel. LBItemFromPt works without the map.
struct DragList {
    WNDPROC previous = nullptr;
    bool dragging = false;
};

std::map<HWND, DragList>& Lists() {
    static std::map<HWND, DragList> lists;
    return lists;
}

UINT DragListMessage() {
    static UINT message = RegisterWindowMessageA(DRAGLISTMSGSTRING);
    return message;
}

// The parent gets the cursor in screen coordinates and the list's control ID as wParam. The send
// is synchronous, so a structure on the stack is enough, and the parent's answer comes back as the
// result.
LRESULT NotifyDrag(HWND list, UINT code) {
    DRAGLISTINFO info{code, list, {}};
    GetCursorPos(&info.ptCursor);
    return SendMessageA(GetParent(list), DragListMessage(), static_cast<WPARAM>(GetDlgCtrlID(list)),
                        reinterpret_cast<LPARAM>(&info));
}

void ShowDragCursor(LRESULT answer) {
    switch (answer) {
    case DL_STOPCURSOR: SetCursor(LoadCursorA(nullptr, IDC_NO)); break;
    case DL_COPYCURSOR:
    case DL_MOVECURSOR: SetCursor(LoadCursorA(nullptr, IDC_ARROW)); break;
    default: break;  // DL_CURSORSET: the parent has set it
    }
}

// The flag makes each drag end once and keeps plain clicks from being reported as drops.
void EndListDrag(HWND list, DragList& state, UINT code) {
    if (!state.dragging) return;
    state.dragging = false;  // before ReleaseCapture, whose WM_CAPTURECHANGED must not cancel
    // If another window has already taken the capture, it must keep it.
    if (GetCapture() == list) ReleaseCapture();
    NotifyDrag(list, code);
}

LRESULT CALLBACK DragListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    auto found = Lists().find(list);
    if (found == Lists().end()) return DefWindowProcA(list, message, wParam, lParam);
    DragList& state = found->second;
    // Copied out because WM_NCDESTROY erases the map entry before making its last call through
    // this pointer.
    WNDPROC previous = state.previous;
    switch (message) {
    case WM_LBUTTONDOWN: {
        // The list box sees the press first, so the item is already selected when the parent is
        // asked about the drag.
        LRESULT result = CallWindowProcA(previous, list, message, wParam, lParam);
        if (!state.dragging && NotifyDrag(list, DL_BEGINDRAG)) {
            state.dragging = true;
            SetCapture(list);
        }
        return result;
    }
    case WM_MOUSEMOVE:
        if (!state.dragging) break;
        ShowDragCursor(NotifyDrag(list, DL_DRAGGING));
        return 0;
    case WM_LBUTTONUP:
        EndListDrag(list, state, DL_DROPPED);
        break;
    case WM_KEYDOWN:
        if (state.dragging && wParam == VK_ESCAPE) {
            EndListDrag(list, state, DL_CANCELDRAG);
            return 0;
        }
        break;
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
        EndListDrag(list, state, DL_CANCELDRAG);
        break;
    case WM_NCDESTROY:
        SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        Lists().erase(found);
        return CallWindowProcA(previous, list, message, wParam, lParam);
    default: break;
    }
    return CallWindowProcA(previous, list, message, wParam, lParam);
}

}  // namespace

extern "C" {

PLATFORM_API BOOL MakeDragList(HWND list) {
    if (!IsWindow(list)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    LONG_PTR style = GetWindowLongPtrA(list, GWL_STYLE);
    // Subclassing twice would store DragListProc as its own previous procedure, and every
    // forwarded message would recurse.
    bool already = GetWindowLongPtrA(list, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(DragListProc);
    if ((style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) || already) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DragListMessage();
    auto previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DragListProc)));
    if (!previous) return FALSE;
    Lists()[list] = DragList{previous, false};
    return TRUE;
}

PLATFORM_API int LBItemFromPt(HWND list, POINT point, BOOL autoScroll) {
    if (!IsWindow(list) || !ScreenToClient(list, &point)) return -1;
    RECT client;
    GetClientRect(list, &client);
    if (point.x < client.left || point.x >= client.right) return -1;
    if (point.y < client.top || point.y >= client.bottom) {
        if (autoScroll) {
            LRESULT top = SendMessageA(list, LB_GETTOPINDEX, 0, 0);
            // One line per call: with item 5 on top, a point above the list gives 4. At 0 the
            // result is -1 and nothing is sent.
            LRESULT next = point.y < client.top ? top - 1 : top + 1;
            if (top >= 0 && next >= 0) SendMessageA(list, LB_SETTOPINDEX, static_cast<WPARAM>(next), 0);
        }
        return -1;
    }
    // The high word is nonzero when the point is outside the client area; the low word is the item
    // index.
    LRESULT hit = SendMessageA(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(point.x, point.y));
    return HIWORD(hit) ? -1 : static_cast<int>(LOWORD(hit));
}

}  // extern "C"
