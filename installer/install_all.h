// Installing the patch's files from the finish page, with its progress bar
// and status text, and showing the list of fixes afterwards.
#pragma once

#include "platform/win_types.h"

namespace install {

// Updates every file of the list in order; stops at the first that fails.
// The bar's range is 0 to 140 and it stands at 140 after the last file.
bool InstallAllFiles(HWND finishPage);

// Opens the list of fixes of the installation in `folder`: the HTML list
// through the shell when HTML files have an association, else the text list
// in the desktop's editor.
void ShowFixesList(const char* folder);

}  // namespace install
