// What the MDI files share.
#pragma once

#include <vector>

#include "platform/win_mdi.h"

namespace platform::user {

constexpr int kMoreWindowsList = MDI_IDC_LISTBOX;

// Runs the "More Windows..." dialog over `children`; the chosen one or null.
HWND ChooseMdiChild(HWND frame, const std::vector<HWND>& children, HWND active);

// Scroll bars of a client created with WS_HSCROLL/WS_VSCROLL: the range
// covers the client area, where it was before scrolling (`scrolled` away
// from it) and every child; scrolling moves the children.
void UpdateMdiScrollBars(HWND client, DWORD wantedBars, bool maximized, POINT scrolled);
void ScrollMdiClient(HWND client, int bar, WPARAM request, DWORD wantedBars, POINT& scrolled);

}  // namespace platform::user
