// Switching the Propbox window on and off around modal work.
#pragma once

namespace app {

// Enables or disables the Propbox window; its previous enabled state, or 1
// without doing anything when there is no Propbox window, so that a later
// restore with the returned value enables nothing that was not there.
int PropboxEnablePanel(int enable);

}  // namespace app
