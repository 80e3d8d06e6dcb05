/*
 * Supplies the dialog controls with a resource module and a pen line, whose own pen is deleted
 * only after the old one is selected back.
 */
#include "control_drawing.h"

#include "app_state.h"
#include "platform/afx/afxstr.h"

namespace dlgctl {

HINSTANCE ControlResources() { return app::App().resources ? app::App().resources : AfxGetResourceHandle(); }

void PenLine(HDC dc, COLORREF colour, int x0, int y0, int x1, int y1) {
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    SelectObject(dc, old);
    DeleteObject(pen);
}

}  // namespace dlgctl
