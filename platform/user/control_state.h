// Per-window state of the built-in controls, kept behind a pointer in the
// first window bytes, and small services the controls share.
#pragma once

#include "platform/win_controls.h"

namespace platform::user {

constexpr int kControlExtraBytes = sizeof(void*);

template <class State>
State* ControlState(HWND w) {
    return reinterpret_cast<State*>(GetWindowLongPtrA(w, 0));
}

// Creates the state at WM_NCCREATE and frees it at WM_NCDESTROY; null for
// messages outside that span.
template <class State>
State* TrackState(HWND w, UINT message) {
    if (message == WM_NCCREATE) SetWindowLongPtrA(w, 0, reinterpret_cast<LONG_PTR>(new State));
    State* s = ControlState<State>(w);
    if (message == WM_NCDESTROY) {
        delete s;
        SetWindowLongPtrA(w, 0, 0);
        return nullptr;  // gone: the last message goes to the default procedure
    }
    return s;
}

void NotifyParent(HWND control, WORD code);
// Where a control sends notifications and owner-draw requests: its parent,
// or the window a combo box names for its drop-down list.
HWND ReportTarget(HWND control);
void SetReportTarget(HWND control, HWND target);
// The brush the parent gives for a control's background (WM_CTLCOLOR*).
HBRUSH ControlBrush(HWND control, HDC dc, UINT message);
// LB_DIR: adds the names `pattern` matches; the index of the last one added.
LRESULT ListDirectory(HWND list, UINT request, const char* pattern);
inline DWORD StyleOf(HWND w) { return static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)); }

LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK MenuPopupProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ProgressProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StatusBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ScrollBarProc(HWND, UINT, WPARAM, LPARAM);

}  // namespace platform::user
