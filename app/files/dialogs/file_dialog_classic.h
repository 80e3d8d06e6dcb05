// The classic style of the program's file dialogs: the hook runs for the
// dialog itself, which finds its record in its property 0. Set-up, item
// measuring, the sharing-violation answer, tear-down, and the stored
// document password both styles show.
#pragma once

#include <cstdint>

#include "file_dialog_record.h"
#include "platform/win_controls.h"
#include "platform/win_types.h"
#include "platform/win_user.h"

namespace files {

// Controls of the classic template.
inline constexpr int kClassicTypeCombo = 1136;
inline constexpr int kClassicDriveCombo = 1137;
inline constexpr int kClassicFileList = 1121;
inline constexpr int kClassicNameEdit = 1152;
inline constexpr int kClassicTypeLabel = 1089;
inline constexpr int kClassicServerList = 101;
inline constexpr int kClassicCategoryList = 103;
inline constexpr int kClassicConnectionCombo = 124;
inline constexpr int kClassicTableEdit = 126;
inline constexpr int kClassicConnect = 120;
inline constexpr int kClassicDisconnect = 125;
inline constexpr int kClassicInternet = 222;
inline constexpr int kClassicSaveOption = 1037;
inline constexpr int kPasswordCheck = 135;
inline constexpr int kPasswordEdit = 136;

// The handlers the classic dialog's commands and accepted names go to; they
// come with the classic dialog users see and stay null until installed.
struct ClassicCalls {
    UINT_PTR (*command)(FileDlgRecord* record, int id, HWND control, int code) = nullptr;
    UINT_PTR (*accept)(FileDlgRecord* record) = nullptr;
    // The dialog kit's list painter (category list 103, plain server items).
    void (*drawListItem)(HWND window, const DRAWITEMSTRUCT* item) = nullptr;
};
ClassicCalls& FileDlgClassicCalls();
// True while set-up simulates the first type change (not the user's).
bool FileDlgClassicSettingUp();

// The registered messages of the common dialog, registered once.
UINT FileDlgFileNameOkMessage();
UINT FileDlgShareViolationMessage();

// WM_INITDIALOG: the record of the OPENFILENAME becomes the dialog's; 1.
UINT_PTR FileDlgClassicInit(HWND dialog, const OPENFILENAMEA* ofn);
// WM_DESTROY.
void FileDlgClassicDestroy(FileDlgRecord* record);
// WM_MEASUREITEM: the lists and combo boxes get the dialog font's height
// less its internal leading, at least 16; false for other controls.
bool FileDlgClassicMeasure(HWND dialog, int id, MEASUREITEMSTRUCT* measure);
// "commdlg_ShareViolation": 2 lets the name through (the name-accepted
// message is posted to the dialog), 0 leaves the warning to the common
// dialog. A name passes under flag 0x80000 (the classic style also under
// 0x4000) or when the chosen type is a data-source type.
UINT_PTR FileDlgShareViolation(FileDlgRecord* record, bool explorer);

// The current document's stored password, shown where the dialog has the
// password check box: never the password itself, a placeholder of its
// length, the box checked when there is one; the edit is marked untouched.
void FileDlgShowStoredPassword(HWND window);
// Whether the user changed the password edit since it was shown.
bool FileDlgPasswordTouched(HWND window);

// The classic routing of the shared hook.
UINT_PTR FileDlgClassicHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace files
