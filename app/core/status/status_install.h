#pragma once

namespace status {

// Puts the status bar into the application's idle work (after the loop
// services installed before, which it passes the rest on to).
void InstallStatusBar();

}  // namespace status
