// install: updates an installed copy of the system from the patch folder
// this program ships in, through a three-page wizard. It takes no
// arguments; its exit code is 0 once it has run.
#include <cstdio>

#include "install_state.h"
#include "main_window.h"
#include "platform/win_commctrl.h"
#include "platform/win_error.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"

int main()
{
    HMODULE bundle = platform::LoadLanguageBundle(nullptr, "INSTALL", "EN");
    if (!bundle) {
        std::fprintf(stderr, "install: the INSTALL language bundle is missing (error %lu)\n",
                     static_cast<unsigned long>(GetLastError()));
        return 1;
    }
    install::SetResources(bundle);
    InitCommonControls();
    const int code = install::RunInstaller();
    FreeLibrary(bundle);
    return code;
}
