/*
 * Reaches the Propbox window through the installed neighbours and returns its old state for
 * callers to restore later.
 */
#include "propbox_panel.h"

#include "neighbours.h"
#include "platform/win_user.h"

namespace app {

int PropboxEnablePanel(int enable) {
    HWND propbox = Neighbour().panels->PbxGetWindow();
    if (!propbox || !::IsWindow(propbox)) return 1;
    const int wasEnabled = ::IsWindowEnabled(propbox) ? 1 : 0;
    ::EnableWindow(propbox, enable ? TRUE : FALSE);
    return wasEnabled;
}

}  // namespace app
