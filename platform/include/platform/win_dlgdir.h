// Reading the choice from a list box or combo box filled with LB_DIR or
// CB_DIR: folders show as "[name]", drives as "[-x-]".
#pragma once

#include "platform/win_user.h"

#define ERROR_CONTROL_ID_NOT_FOUND 1421L

extern "C" {
// Copies the selected name to `path` (at most `size` - 1 characters). A folder
// comes back as "name\" and a drive as "x:", with TRUE; a file with FALSE.
PLATFORM_API BOOL DlgDirSelectExA(HWND dialog, LPSTR path, int size, int listId);
PLATFORM_API BOOL DlgDirSelectComboBoxExA(HWND dialog, LPSTR path, int size, int comboId);
}
#define DlgDirSelectEx DlgDirSelectExA
#define DlgDirSelectComboBoxEx DlgDirSelectComboBoxExA
