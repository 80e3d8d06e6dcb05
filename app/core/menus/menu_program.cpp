// The idle task of the menus: a refresh request rebuilds the view's menu
// bar (the menu system starts on the first request, once the language
// bundle and the frame exist).
#include "menu_program.h"

#include "app_state.h"
#include "loop_services.h"
#include "menu_maps.h"

namespace app {
namespace {

bool started = false;

class MenuLoopServices : public LoopServices {
public:
    void RestoreLayoutMenu() override {
        App().idle.menuBar = false;
        if (!App().mdiClient) return;
        if (!started) {
            MenuSystemInit();
            started = true;
        }
        FrameRestoreLayoutMenu(nullptr);
    }
};
MenuLoopServices menuLoop;

}  // namespace

void MenuInstallProgram() {
    InstallLoopServices(&menuLoop);
    MenuInstallSectionOwner();
}

void MenuShutdownProgram() {
    if (started) MenuSystemShutdown();
    started = false;
    InstallLoopServices(nullptr);
}

}  // namespace app
