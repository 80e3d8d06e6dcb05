#include "loop_services.h"

#include "app_services.h"
#include "app_state.h"
#include "icon_bar_manager.h"

namespace app {

void LoopServices::PropboxSyncSelection() { app::PropboxSyncSelection(1); }
void LoopServices::RestoreLayoutMenu() { App().idle.menuBar = false; }
// The icon bars follow the current view: its context and mode icons, the
// icons' enabled states, a drawing bar waiting to come back.
void LoopServices::IconBarUpdateContext() {
    App().idle.iconBarContext = false;
    IconBarUpdateModeButtons();
    IconBarUpdateEnabled();
    if (IconBarDrawingPending()) IconBarShowPendingDrawing();
}
void LoopServices::IconBarRefreshButtons() {
    app::IconBarRefreshButtons();
    App().idle.iconBarButtons = false;
}
void LoopServices::StatusBarRebuild() { App().idle.statusBar = false; }
void LoopServices::OleContainerUpdates() { App().idle.oleContainer = false; }

namespace {
LoopServices& DefaultLoop() {
    static LoopServices services;
    return services;
}
LoopServices* installed = nullptr;
HWND modeless = nullptr;
}  // namespace

LoopServices& Loop() { return installed ? *installed : DefaultLoop(); }
void InstallLoopServices(LoopServices* services) { installed = services; }

HWND CurrentModelessDialog() { return modeless; }
void SetCurrentModelessDialog(HWND dialog) { modeless = dialog; }

}  // namespace app
