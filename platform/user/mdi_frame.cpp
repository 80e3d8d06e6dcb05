// The default procedures of a multiple-document frame and of its children,
// the keyboard interface to the children and CreateMDIWindow.
#include "platform/win_mdi.h"

#include "window_internal.h"

namespace platform::user {

// Gives MDI frames and children their default message handling and leaves the rest to
// DefWindowProcA. A frame's messages are offered to the client through the functions declared here
// or act on the client window directly. A child reports its changes through these functions or
// sends the client a WM_MDI request. Keystrokes take a longer path: TranslateMDISysAccel sends
// WM_SYSCOMMAND to the active child, whose default procedure turns it into such a request.
void RegisterMdiClientClass();
void MdiChildSized(HWND child, WPARAM kind);
void MdiChildActivate(HWND child);
bool MdiMaximizedPlace(HWND child, RECT& place);
void MdiChildGone(HWND child);
void MdiChildRetitled(HWND child);
void MdiChildMoved(HWND child);
bool MdiFrameRetitled(HWND client, LPCSTR text);
bool MdiFrameCommand(HWND client, UINT id);

namespace {

HWND ClientOf(HWND child) { return GetParent(child); }

}  // namespace
}  // namespace platform::user

using namespace platform::user;

extern "C" {

PLATFORM_API LRESULT DefFrameProcA(HWND frame, HWND client, UINT message, WPARAM wParam, LPARAM lParam) {
    // The client's class is registered before the frame can create it.
    if (message == WM_NCCREATE) RegisterMdiClientClass();
    // With no client yet, or one already destroyed, each frame message gets plain default
    // handling.
    if (client && IsWindow(client)) {
        switch (message) {
        case WM_COMMAND:
            // A menu choice has a zero high word; an accelerator has 1 there and is not offered to
            // the client.
            if (HIWORD(wParam) == 0 && MdiFrameCommand(client, LOWORD(wParam))) return 0;
            break;
        case WM_SETTEXT:
            if (MdiFrameRetitled(client, reinterpret_cast<LPCSTR>(lParam))) return TRUE;
            break;
        case WM_SETFOCUS:
            SetFocus(client);
            return 0;
        case WM_SIZE: {
            RECT r;
            GetClientRect(frame, &r);
            // The client fills the whole client area, so a frame with other controls in it must
            // handle WM_SIZE itself instead of passing it on.
            MoveWindow(client, 0, 0, r.right, r.bottom, TRUE);
            return 0;
        }
        default: break;
        }
    }
    return DefWindowProcA(frame, message, wParam, lParam);
}

PLATFORM_API LRESULT DefMDIChildProcA(HWND child, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND client = ClientOf(child);
    switch (message) {
    case WM_SETTEXT: {
        // Default handling comes first so that the new text is already stored when
        // MdiChildRetitled runs.
        LRESULT r = DefWindowProcA(child, message, wParam, lParam);
        MdiChildRetitled(child);
        return r;
    }
    case WM_CHILDACTIVATE: MdiChildActivate(child); return 0;
    case WM_MOUSEACTIVATE: {
        LRESULT r = DefWindowProcA(child, message, wParam, lParam);
        MdiChildActivate(child);
        return r;
    }
    case WM_SETFOCUS:
        // Asking the client first keeps focus on an already active child from starting another
        // activation.
        if (SendMessageA(client, WM_MDIGETACTIVE, 0, 0) != reinterpret_cast<LRESULT>(child)) MdiChildActivate(child);
        return 0;
    case WM_SIZE: {
        LRESULT r = DefWindowProcA(child, message, wParam, lParam);
        MdiChildSized(child, wParam);
        return r;
    }
    case WM_WINDOWPOSCHANGING: {
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        RECT place;
        // A maximized child gets the rectangle from MdiMaximizedPlace whatever size was asked for;
        // requests with SWP_NOSIZE pass unchanged.
        if (pos && !(pos->flags & SWP_NOSIZE) && (GetWindowLongA(child, GWL_STYLE) & WS_MAXIMIZE) &&
            MdiMaximizedPlace(child, place)) {
            pos->x = place.left;
            pos->y = place.top;
            pos->cx = place.right - place.left;
            pos->cy = place.bottom - place.top;
            // Without this, a size-only request would ignore the x and y set above.
            pos->flags &= ~SWP_NOMOVE;
        }
        return DefWindowProcA(child, message, wParam, lParam);
    }
    case WM_WINDOWPOSCHANGED: {
        LRESULT r = DefWindowProcA(child, message, wParam, lParam);
        // The default procedure sends WM_SIZE and WM_MOVE from here, and a handler of those may
        // destroy the child.
        if (IsWindow(child)) MdiChildMoved(child);
        return r;
    }
    case WM_CLOSE: SendMessageA(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0); return 0;
    case WM_DESTROY: MdiChildGone(child); return DefWindowProcA(child, message, wParam, lParam);
    case WM_SYSCOMMAND:
        // The system uses the low four bits itself: 0xF063 masks to 0xF060, SC_CLOSE.
        switch (wParam & 0xFFF0) {
        case SC_MAXIMIZE: SendMessageA(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(child), 0); return 0;
        case SC_RESTORE: SendMessageA(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(child), 0); return 0;
        // Sent to the child, not the client, so that its own window procedure can refuse to close.
        case SC_CLOSE: SendMessageA(child, WM_CLOSE, 0, 0); return 0;
        case SC_NEXTWINDOW: SendMessageA(client, WM_MDINEXT, 0, 0); return 0;
        case SC_PREVWINDOW: SendMessageA(client, WM_MDINEXT, 0, 1); return 0;
        default: break;
        }
        break;
    default: break;
    }
    return DefWindowProcA(child, message, wParam, lParam);
}

PLATFORM_API BOOL TranslateMDISysAccel(HWND client, LPMSG msg) {
    if (!client || !msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    if (!KeyHeld(VK_CONTROL) || KeyHeld(VK_MENU)) return FALSE;
    HWND active = reinterpret_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0));
    // A disabled active child, for instance one behind a modal dialog, leaves the key
    // untranslated.
    if (!active || !IsWindowEnabled(active)) return FALSE;
    WPARAM command;
    switch (msg->wParam) {
    case VK_F4: command = SC_CLOSE; break;
    case VK_F6: case VK_TAB: command = KeyHeld(VK_SHIFT) ? SC_PREVWINDOW : SC_NEXTWINDOW; break;
    default: return FALSE;
    }
    SendMessageA(active, WM_SYSCOMMAND, command, MAKELPARAM(msg->wParam, 0));
    return TRUE;
}

PLATFORM_API HWND CreateMDIWindowA(LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width, int height,
                                   HWND client, HINSTANCE instance, LPARAM lParam) {
    // The structure's order differs from the parameters': instance comes third, style after the
    // sizes.
    MDICREATESTRUCTA cs{className, title, instance, x, y, width, height, style, lParam};
    return reinterpret_cast<HWND>(SendMessageA(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&cs)));
}

}  // extern "C"
