// The grid view's paint entries (its frame, the paint pass, painting as an
// object of a form, the header highlight) and the host window class "tvu"
// that carries the grid of a form's table object.
#include <memory>

#include "grid_view.h"
#include "neighbours.h"
#include "view_context.h"

namespace gridview {
namespace {

// Paints the grid as a whole and ties host windows to their views. Paint numbers a pass, lets the
// base class do the drawing and then lays the selection marks over the result; PaintAsObject runs
// the same path in a given DC, with the form bit set in the state the panes read. GridHostWndProc
// creates a window's view at WM_CREATE, keeps its pointer in the window's extra bytes, offers it
// the later messages and deletes it at WM_DESTROY.
constexpr RECT kWholeClip{-32768, -32768, 32767, 32767};

bool HasParts(const GridView& g) { return g.ColumnAxis() && g.RowAxis() && g.GridBodyPart(); }

}  // namespace

// Sets 1440 logical units to the inch on each axis, so at 96 dpi one pixel is 15 units. The
// mapping mode comes first, since the extents are ignored in the fixed modes.
void SetTwipsMapping(HDC dc) {
    if (!dc) return;
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1440, 1440, nullptr);
    SetViewportExtEx(dc, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), nullptr);
}

void GridView::PrepareDC(HDC dc) {
    if (!(state & kStateForm)) SetTwipsMapping(dc);
}

int GridView::PaintSelf(HDC dc) {
    if (!frameDrawing || (state & kStateNoDecorations) || !scrollBarsShown) return 0;
    for (int i = 0; i < 4; ++i)
        if (HWND bar = ScrollBar(i); bar && IsWindowVisible(bar)) UpdateWindow(bar);
    const RECT logical = GetLogicalRect(dc);
    const int pixel = PixelTwips();
    const int w = logical.right - logical.left, h = logical.bottom - logical.top;
    const int sbW = scrollBarWidth * pixel, sbH = scrollBarHeight * pixel;
    const RECT corner{w - sbW, h - sbH, w, h};
    FillRect(dc, &corner, GetSysColorBrush(COLOR_SCROLLBAR));
    auto* black = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // Splits and bar sizes are kept in pixels and scaled here: a splitX of 100 at 15 twips a pixel
    // puts the bar at 1500. A split of 0 means none.
    const int box = splitterBox * pixel;
    if (splitX) {
        const RECT bar{splitX * pixel, 0, splitX * pixel + box, h};
        FillRect(dc, &bar, black);
    }
    if (splitY) {
        const RECT bar{0, splitY * pixel, w, splitY * pixel + box};
        FillRect(dc, &bar, black);
    }
    return 0;
}

int GridView::Paint(HDC dc, RECT clipRect) {
    if (!HasParts(*this)) return 0;
    clip = clipRect;
    // Rows walked during a pass serve the rest of that pass only: between
    // passes the records may change.
    const uint32_t outer = paintPass_;
    if (!outer) {
        // 0 stands for no pass, so a counter that wraps skips it. A nested Paint keeps the outer
        // number.
        if (++passesPainted_ == 0) ++passesPainted_;
        paintPass_ = passesPainted_;
    }
    const int result = mmBaseWin::Paint(dc, clipRect);
    // The selection's marks go over the cells, on the screen only: the
    // bodies' cells, and in the headers the body selection's columns and
    // rows.
    if (!(state & (kStateMetafile | kStateNoDecorations)) && frameDrawing) {
        for (int i : {kBodyTopLeft, kBodyTopRight, kBodyBottomLeft, kBodyBottomRight})
            static_cast<GridBodyPane*>(PaneAt(i))->PaintSelection(dc);
        // The axes' own selected ranges (whole columns or rows picked in a
        // header) are left as they are.
        grid::GridBody* body = GridBodyPart();
        // Slots 0 and 1 hold the column and row of one end of the selection, 2 and 3 those of the
        // other; with a slot unset there is no range to mark.
        auto at = [&](size_t i) { return static_cast<const grid::VPos*>(body->selection[i]); };
        const bool selected = at(0) && at(1) && at(2) && at(3);
        for (int i : {kColumnHeader0, kColumnHeader1, kRowHeader0, kRowHeader1}) {
            GridHeaderPane* header = Header(i);
            grid::PositionPair range;
            if (selected) {
                const bool columns = header->Orientation() == 1;
                range.Set(columns ? at(0) : at(1), columns ? at(2) : at(3));
            }
            // The body selection goes first; a header falls back on its axis's own range only when
            // that is empty.
            if (!range.Empty()) header->PaintMarks(dc, range);
            else if (header->Axis()) header->PaintMarks(dc, header->Axis()->selection);
        }
    }
    paintPass_ = outer;
    return result;
}

int GridView::PaintAsObject(HDC dc) {
    // The bit has to be set before Paint: it keeps PrepareDC from remapping the DC and makes the
    // body leave out grid lines and a last row that doesn't fit whole.
    state |= kStateForm;
    renderDC = dc;
    const int result = Paint(dc, kWholeClip);
    state = static_cast<uint16_t>(state & ~kStateForm);
    renderDC = nullptr;
    return result;
}

int GridView::ShowHeaderHighlight(HDC dc) {
    if (highlightShown || !HasParts(*this)) return 0;
    if (ColumnAxis()->selection.Empty() && RowAxis()->selection.Empty()) return 0;
    highlightShown = true;
    for (int pass = 0; pass < 2; ++pass)
        for (int i : {kColumnHeader0, kColumnHeader1, kRowHeader0, kRowHeader1}) {
            GridHeaderPane* header = Header(i);
            if (!IsRectEmpty(&header->Rect())) header->Paint(dc, kWholeClip);
        }
    return 1;
}

int GridHostView::Input(PaneMessage& message) {
    app::CurrentViewContext& c = app::CurrentView();
    const bool rendering = c.drawDC && c.drawDC == c.referenceDC;
    // A draw DC that is neither the reference DC nor the paint DC counts as foreign, and the
    // current window is then left alone. Otherwise this window takes over for the message and the
    // previous one is put back.
    const bool foreign = !rendering && c.drawDC && c.drawDC != c.paintDC;
    HWND previous = c.window;
    if (!foreign) app::Neighbour().grids->ViewSetDrawWindow(message.window);
    const int result = GridView::Input(message);
    if (previous && previous != message.window && !foreign) app::ViewMakeCurrent(previous);
    return result;
}

bool GridHostRegisterClass() {
    WNDCLASSA wc{};
    if (GetClassInfoA(nullptr, kGridHostClass, &wc)) return true;
    wc.style = CS_CLASSDC | CS_DBLCLKS;
    wc.lpfnWndProc = GridHostWndProc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kGridHostClass;
    return RegisterClassA(&wc) != 0;
}

GridView* GridFromWindow(HWND window) {
    return window ? reinterpret_cast<GridView*>(GetWindowLongPtrA(window, 0)) : nullptr;
}

LRESULT CALLBACK GridHostWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (GridView* grid = GridFromWindow(window)) {
        if (message == WM_DESTROY) {
            // Cleared before the delete, so that a message arriving while the view is torn down
            // goes to DefWindowProcA and not to a dying object.
            SetWindowLongPtrA(window, 0, 0);
            delete grid;
            return 0;
        }
        PaneMessage record{lParam, wParam, message, window};
        if (const int result = grid->Input(record)) return result;
        return DefWindowProcA(window, message, wParam, lParam);
    }
    if (message == WM_CREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        const auto* definition = create ? static_cast<const grid::GridSpec*>(create->lpCreateParams) : nullptr;
        // The view gets its own copy, so the caller's definition has to last only until
        // CreateWindowExA returns.
        auto copy = definition ? grid::GridSpec::Copy(*definition) : nullptr;
        auto* view = new (std::nothrow) GridHostView(window, std::move(copy), false);
        // -1 makes window creation fail, and GridHostCreate then returns null.
        if (!view) return -1;
        view->frameDrawing = false;
        SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(view));
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

GridView* GridHostCreate(HWND parent, const grid::GridSpec& definition) {
    if (!GridHostRegisterClass()) return nullptr;
    HWND window = CreateWindowExA(0, kGridHostClass, "", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr,
                                  const_cast<grid::GridSpec*>(&definition));
    return GridFromWindow(window);
}

GridView* GridViewCreate(HWND window, std::unique_ptr<grid::GridSpec> definition) {
    auto* view = new (std::nothrow) GridView(window, std::move(definition), true);
    // Posted, not sent: the window takes the command from its message queue and not inside this
    // call.
    if (view && window) PostMessageA(window, WM_COMMAND, kGridApplySavedSpec, 1);
    return view;
}

}  // namespace gridview
