// The tab-order display of design mode: a small numbered label window
// ("ZEDev") over every object of the chain, the user's editing of the order
// on those labels, and showing and hiding the display.
#pragma once

#include <cstdint>

#include "model/view_records.h"

namespace views {

inline constexpr int kTabLabelFirstId = 2134;
inline constexpr int kTabLabelSize = 30;
inline constexpr UINT kCmdTabLabelCommit = 3403;

// Message 44 wparam bits beyond 0 (can take part).
inline constexpr WPARAM kLabelCreate = 0x1;
inline constexpr WPARAM kLabelDestroy = 0x4;
inline constexpr WPARAM kLabelInvalidate = 0x80;
inline constexpr WPARAM kLabelShow = 0x1000;
inline constexpr WPARAM kLabelCommit = 0x2000;

bool RegisterTabLabelClass();
LRESULT CALLBACK TabLabelWndProc(HWND label, UINT message, WPARAM wparam, LPARAM lparam);
// Message 44 as the default object procedure answers it (lparam = the
// object's index).
intptr_t TabLabelMessage(ObjSlot* slot, WPARAM wparam, LPARAM lparam);
// The label window of an object of the current view, null when none.
HWND TabLabelWindow(uint16_t index);

// Shows and hides the labels of the current view (mode bit 8).
void ViewShowTabOrder();
void ViewHideTabOrder();
// Message 44 to every body and repeating-panel object.
void TabOrderLabelsMessage(int flag);
void TabOrderLabelsCommit();
void TabOrderLabelsRepaint(bool erase);

}  // namespace views
