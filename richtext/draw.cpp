// Drawing a rich-text value into the host's current DC through the drawing
// control: on the screen the control paints itself over the view and is
// hidden again, on the printer and into metafiles it renders into the DC.
#include <algorithm>

#include "platform/win_gdi.h"
#include "renderer.h"

namespace rtext_renderer {

using namespace rich_text_host;

namespace {

constexpr uint32_t kPaintRedelivered = 0x20;
constexpr WPARAM kOptionsWhileDrawing = 0x8000;
// Child of the view window that ScreenRoad places the control behind in the z-order.
constexpr int kViewPaneChildId = 21;
constexpr uint8_t kModeDataShown = 0x2;

// Clears the host's drawing flag on every way out.
class DrawingFlag {
public:
    // Holds a reference to the host's own flag, so the setting is visible outside this module.
    // Draw returns 0 while the flag is nonzero, which stops a nested call from reusing the drawing
    // control halfway through.
    DrawingFlag() : flag_(HostData<int32_t>(kDrawingFlag)) { flag_ = 1; }
    ~DrawingFlag() { flag_ = 0; }
    DrawingFlag(const DrawingFlag&) = delete;
    DrawingFlag& operator=(const DrawingFlag&) = delete;

private:
    int32_t& flag_;
};

// Prints the control's text with its top left corner at that of fill, then puts the printer DC's
// origin back and removes the clip region.
void PrintRoad(HWND control, const RECT& fill) {
    HDC printer = HostData<HDC>(kPrinterDC);
    const LRESULT extent = SendMessageA(control, kTextGetExtent, 0, 0);
    RECT client{};
    GetClientRect(control, &client);
    // The extent packs width in the low word and height in the high word, each limited to the
    // client area. For example, 0x00C80190 is 400 by 200, and in a client area of 300 by 250 it
    // becomes 300 by 200.
    RECT content{0, 0, std::min<LONG>(static_cast<LONG>(extent & 0xFFFF), client.right),
                 std::min<LONG>(static_cast<LONG>((extent >> 16) & 0xFFFF), client.bottom)};
    HDC controlDC = GetDC(control);
    HostFn<PixelsToMillimetresFn>(kPixelsToMillimetres)(controlDC, reinterpret_cast<POINT*>(&content), 2, 100);
    ReleaseDC(control, controlDC);
    TextControlPrintBlock block{content, content, 2};
    RECT device = fill;
    // Clip regions and viewport origins are in device units, so the logical rectangle is converted
    // before either is set.
    LPtoDP(printer, reinterpret_cast<POINT*>(&device), 2);
    HRGN clip = CreateRectRgnIndirect(&device);
    // SelectClipRgn works on a copy of the region, so the handle can be deleted at once.
    SelectClipRgn(printer, clip);
    DeleteObject(clip);
    POINT old{};
    // The print block starts at 0,0, so the origin is moved to the object's corner. The old origin
    // is kept for the restore below.
    OffsetViewportOrgEx(printer, device.left, device.top, &old);
    SendMessageA(control, kTextPrint, reinterpret_cast<WPARAM>(printer), reinterpret_cast<LPARAM>(&block));
    SelectClipRgn(printer, nullptr);
    SetViewportOrgEx(printer, old.x, old.y, nullptr);
}

void ScreenRoad(HWND control, const RECT* update) {
    HWND view = HostData<HWND>(kViewWindow);
    // Sets only the z-order. The control is shown and hidden with SWP_NOREDRAW, so the one paint
    // is that forced by UpdateWindow.
    SetWindowPos(control, GetDlgItem(view, kViewPaneChildId), 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW | SWP_NOACTIVATE);
    SetWindowPos(control, nullptr, 0, 0, 0, 0,
                 SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
    // A null or all-zero update rectangle names no part, so the whole control is repainted.
    const bool someUpdate = update && (update->left || update->top || update->right || update->bottom);
    if ((ViewMode() & kModeDataShown) && someUpdate) {
        RECT r = *update;
        // Two steps are needed: logical to device units of the current DC, then view to control
        // coordinates, which InvalidateRect expects.
        LPtoDP(HostData<HDC>(kCurrentDC), reinterpret_cast<POINT*>(&r), 2);
        HostFn<MapWindowPointsFn>(kMapWindowPoints)(view, control, reinterpret_cast<POINT*>(&r), 2);
        InvalidateRect(control, &r, FALSE);
    } else {
        InvalidateRect(control, nullptr, FALSE);
    }
    SendMessageA(control, kTextSetShowState, kTextShowing, 0);
    // Paints synchronously. The control must finish before it is hidden below, and hiding it
    // without a redraw leaves its pixels on the view.
    UpdateWindow(control);
    SetWindowPos(control, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
    SendMessageA(control, kTextSetShowState, kTextHidden, 0);
}

void MetafileRoad(HWND control, const RECT& fill) {
    // The host keeps the width and height as two adjacent 32-bit values, read here as a pair.
    const int32_t* extent = &HostData<int32_t>(kMetafileExtent);
    TextControlMetafileBlock block{extent[0], extent[1], fill};
    SendMessageA(control, kTextRenderMetafile, reinterpret_cast<WPARAM>(HostData<HDC>(kCurrentDC)),
                 reinterpret_cast<LPARAM>(&block));
}

}  // namespace

// Loads the value into the shared drawing control, places it over the object, outputs it by one of
// three routes and then empties the control for the next call. The active object is skipped
// because the in-place control already shows it. The return value is 0 on every path, so callers
// cannot tell a skipped draw from a finished one.
intptr_t Draw(app::ObjSlotData* object, HGLOBAL value, uint32_t paintFlags, const RECT* update) {
    Module& m = M();
    if (!m.bound || m.unavailable || !object || object == m.active || HostData<int32_t>(kDrawingFlag)) return 0;
    // Built only after the flag was tested above, and before the remaining early returns, so each
    // of them clears it again.
    DrawingFlag drawing;
    if (!value) return 0;
    HWND control = EnsureControl(m.drawingControl);
    if (!control) return 0;
    const WPARAM savedOptions = static_cast<WPARAM>(SendMessageA(control, kTextGetOptions, 0, 0) & 0xFFFF);
    SendMessageA(control, kTextSetOptions, kOptionsWhileDrawing, 0);
    const uint32_t document = ConvertValue(control, value);
    SetSelection(control, 0, 0);
    HWND view = HostData<HWND>(kViewWindow);
    // Comes before the positioning, because SetWindowPos takes a child's coordinates relative to
    // its parent.
    SetParent(control, view);
    SetWindowLongA(control, GWL_STYLE, GetWindowLongA(control, GWL_STYLE) | WS_CLIPSIBLINGS);

    const uint32_t scale = ViewScale();
    const views::LRect objectRect = ObjectRect(object);
    const RECT fill = ToRect(HostFn<LayoutRectFn>(kLayoutToWindowRect)(&objectRect));
    RECT place = scale == 4 ? fill : ToRect(HostFn<LayoutRectFn>(kLayoutToLogicalRect)(&objectRect));
    HDC current = HostData<HDC>(kCurrentDC);
    const bool printing = (paintFlags & kPaintRedelivered) && current == HostData<HDC>(kPrinterDC);
    // The control is a window even when printing, so its size is then worked out through the
    // reference DC instead of the view's.
    LPtoDP(printing ? HostData<HDC>(kReferenceDC) : HostData<HDC>(kViewDC), reinterpret_cast<POINT*>(&place), 2);
    SetWindowPos(control, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                 SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
    const bool zoomed = scale != 16 && scale != 4;
    // Scale 16 corresponds to zoom 100, so 8 gives 200 and 32 gives 50. Scale 4 sends no zoom and
    // uses the window rectangle for its placement instead.
    if (zoomed) SendMessageA(control, kTextSetZoom, 1600 / scale, 0);

    HostFn<SelectObjectPensFn>(kSelectObjectPens)(&object->style, 1);
    if (!views::ColourIsNone(object->style.fillColour)) {
        HRGN region = CreateRectRgnIndirect(&fill);
        // PaintRgn fills with the brush currently selected in the DC, so the host's selection call
        // has to come first. The background also has to precede the text.
        PaintRgn(current, region);
        DeleteObject(region);
    }

    if (printing)
        PrintRoad(control, fill);
    else if (current == HostData<HDC>(kViewDC))
        ScreenRoad(control, update);
    else
        MetafileRoad(control, fill);

    SendMessageA(control, kTextSetOptions, savedOptions, 0);
    if (zoomed) SendMessageA(control, kTextSetZoom, 100, 0);
    // A child window is destroyed with its parent, so the control goes back to the main frame and
    // can outlive the view.
    SetParent(control, HostData<HWND>(kMainFrame));
    SetSelection(control, 0, -1);
    // Deletes the text selected just above, so the control is emptied before its document is
    // freed.
    SendMessageA(control, WM_CLEAR, 0, 0);
    FreeDocument(document);
    return 0;
}

}  // namespace rtext_renderer
