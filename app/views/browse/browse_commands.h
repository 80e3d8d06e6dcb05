// The command switch of a view outside design mode: record, find, sort,
// clipboard and field-editing commands routed to their operations, and
// the switch into and out of page view.
#pragma once

#include <cstdint>

#include "pane/view_pane.h"
#include "platform/win_types.h"

namespace browse {

inline constexpr int kMsgEmptyBody = 33072;
inline constexpr UINT kCmdEnter = 3403;
inline constexpr UINT kCmdEndFieldEdit = 3404;
inline constexpr UINT kCmdTogglePageView = views::kCmdTogglePageView, kCmdLeavePageView = views::kCmdLeavePageView;

// Routes a command of the current view; true when it was handled (the
// operation's result in *result).
bool ViewBrowseCommand(HWND window, UINT id, HWND control, UINT code, LRESULT* result);
// The text find-mode operator `id` (3800 to 3815) puts into an edit box
// at its selection, in `text`: for 3815 the selection first grows to the
// formula around the caret (compiled for `table`) and the formula dialog
// builds the text from it. Its length; 0 for none (the dialog cancelled).
int FindOperatorForEdit(HWND edit, UINT id, uint16_t table, char* text, int size);
// Page view on or off (4340, 4349); 0 when it stayed (an empty body).
int ViewTogglePageView(HWND window, uint32_t flags);

}  // namespace browse
