/*
 * Sends printing's questions about a layout to the installed services, or to a default object
 * until there are any, so that callers can use the answer without a null check.
 */
#include "print_layout.h"

#include "platform/win_user.h"
#include "view_context.h"

namespace app {
namespace {
PrintLayoutServices* installed = nullptr;
}  // namespace

void PrintLayoutServices::RedrawView(HWND view) {
    if (view) InvalidateRect(view, nullptr, TRUE);
}

PrintLayoutServices& PrintLayouts() {
    static PrintLayoutServices defaults;
    return installed ? *installed : defaults;
}

void InstallPrintLayoutServices(PrintLayoutServices* services) { installed = services; }

LayoutPrintInfo CurrentLayoutPrint() {
    LayoutPrintInfo info;
    if (CurrentView().layout) PrintLayouts().LayoutPrint(CurrentView().layout, &info);
    return info;
}

}  // namespace app
