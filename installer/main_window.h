// The installer's hidden main window: it starts the wizard and ends the
// program when the wizard returns.
#pragma once

#include "platform/win_types.h"

namespace install {

inline constexpr const char* kMainClass = "QuarnPlumerWClass";
inline constexpr int kRunWizardCommand = 100;

bool RegisterMainClass();
// Created and shown minimised; it posts itself the wizard command.
HWND CreateMainWindow();
// Registers, creates and runs the message loop: the loop's exit value, or 0
// at once when the class or the window cannot be made.
int RunInstaller();

}  // namespace install
