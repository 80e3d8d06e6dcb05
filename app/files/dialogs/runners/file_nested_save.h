// The nested dialog the Explorer-style save-copy dialog opens to name a
// table of a server data source: it works as the table list dialog does,
// and its OK ends the save dialog under it too.
#pragma once

#include "file_dialog_record.h"
#include "platform/win_types.h"

namespace files {

// The template of the nested dialog; the check box in the save-copy child
// that keeps the save dialog's own OK from running.
inline constexpr int kTemplateNestedSave = 32465;
inline constexpr int kNestedKeepsFrameOk = 132;
// Marks the nested dialog while it is up (value 2).
inline constexpr int kPropNestedDialog = 28;

// The table list dialog's procedure, which the nested dialog runs on (tests
// replace it; null: the nested dialog answers only what it handles itself).
using FileTableListProcedure = INT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
FileTableListProcedure& FileTableListProc();

// The nested dialog's procedure; WM_INITDIALOG's lparam is the record.
INT_PTR CALLBACK FileNestedSaveProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace files
