// platform_demo: an MDI frame with a menu and a dialog of every control
// kind, built only on the platform layer.
//   --report   write what the dialogs returned to stdout, one line each
//   --layout   write the frame's and the dialog's control rectangles (screen
//              pixels) to stdout once they show, for driving it from outside
#include <cstdio>
#include <cstring>

#include "demo_frame.h"
#include "platform/win_commctrl.h"
#include "platform/win_error.h"
#include "platform/win_listview.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"

namespace {

bool ParseArguments(int argc, char** argv, demo::Options& options) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--report") == 0) options.report = stdout;
        else if (std::strcmp(argv[i], "--layout") == 0) options.layout = stdout;
        else return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    demo::Options options;
    if (!ParseArguments(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--report] [--layout]\n", argv[0]);
        return 2;
    }
    HMODULE bundle = platform::LoadLanguageBundle(nullptr, "PDEMO", "EN");
    if (!bundle) {
        std::fprintf(stderr, "platform_demo: the PDEMO language bundle is missing (error %lu)\n",
                     static_cast<unsigned long>(GetLastError()));
        return 1;
    }
    InitCommonControls();
    platform::RegisterListViewClasses();
    if (!demo::StartDemo(bundle, options)) {
        std::fprintf(stderr, "platform_demo: cannot create the main window (error %lu)\n",
                     static_cast<unsigned long>(GetLastError()));
        FreeLibrary(bundle);
        return 1;
    }
    int code = demo::RunDemo();
    demo::StopDemo();
    FreeLibrary(bundle);
    return code;
}
