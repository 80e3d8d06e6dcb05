// The installer's three-page wizard: welcome, location and finish.
#pragma once

#include "platform/win_types.h"

namespace install {

inline constexpr const char* kWizardCaption = "Product Install";

// Runs the wizard modally over `owner`; what PropertySheetA returns.
INT_PTR RunWizard(HWND owner);

// The location page's folder browser: 1 once the user picked a main
// program of an accepted version (the installation folder is then set),
// 0 when the user cancelled.
int InstallBrowseFolder(HWND owner);

// The version rule on a main program file: false, after telling the user
// when `owner` is given, when its version is not one the patch applies to.
bool InstallCheckVersion(HWND owner, const char* programPath);

// Reads the installation folder from "DestinationPath" (at start-up).
void ReadDestinationPath();

}  // namespace install
