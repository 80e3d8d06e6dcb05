#include "draw_window.h"

#include "app_state.h"
#include "pane/draw_state.h"
#include "pending_services.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace objects {

int ViewSetDrawWindow(HWND window) {
    app::CurrentViewContext& c = app::CurrentView();
    if (window && window == c.window && c.drawDC) return 0;
    if (c.window) {
        views::DrawResetGdiCache();
        if (c.paintDC) ReleaseDC(c.window, c.paintDC);
        c.paintDC = c.drawDC = nullptr;
        c.window = nullptr;
    }
    if (!window) return 1;
    c.window = window;
    c.paintDC = c.drawDC = GetDC(window);
    // The reference DC exists (the printer read once when it does not);
    // drawing made for another reference is dropped.
    HDC reference = app::PrintReferenceDC();
    if (!reference) reference = app::PrintRefreshDefaultPrinter(0);
    if (reference != c.referenceDC) {
        c.referenceDC = reference;
        views::DrawResetGdiCache();
    }
    return 1;
}

}  // namespace objects
