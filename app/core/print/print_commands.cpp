/*
 * Passes the dispatcher's print commands to the print job and to Print Setup. When Print Setup
 * picks another printer, the default printer is refreshed and every view takes its page set-up
 * again.
 */
#include "print_commands.h"

#include "forwarding_services.h"
#include "pending_services.h"
#include "print_dialogs.h"
#include "print_layout.h"
#include "print_view.h"
#include "printer_state.h"

namespace app {
namespace {

class PrintCommands : public ForwardingCommandServices {
public:
    void PrintView(HWND child, int flags) override { app::PrintView(child, flags, nullptr); }
    bool PrintSetupDialog(HWND) override {
        // The device mode is the address of the layout's own handle, so the dialog's result lands
        // in the layout.
        LayoutPrintInfo layout = CurrentLayoutPrint();
        bool changed = false;
        const int confirmed = app::PrintSetupDialog(layout.devMode, &changed);
        if (changed) {
            PrintRefreshDefaultPrinter(0);
            ViewApplyPageSetupToAll(nullptr);
        }
        return confirmed != 0;
    }
};

}  // namespace

void InstallPrinting() {
    static PrintCommands commands;
    static bool installed = false;
    if (installed) return;
    installed = true;
    PrintInstallRefresh();
    commands.InstallInFront();
}

}  // namespace app
