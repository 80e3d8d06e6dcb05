// The menus in the running program: the idle task that installs the
// current view's menu bar, the MENU section's owner, and shutdown.
#pragma once

namespace app {

// Installs the idle task's menu work and the MENU section's owner.
void MenuInstallProgram();
// Frees the menus at exit.
void MenuShutdownProgram();

}  // namespace app
