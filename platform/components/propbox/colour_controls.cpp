// Colour pickers and alignment selectors. Both keep the value of one client
// property: a picker a palette index (-2 no colour), a selector 0 to 3.
// A click on a picker opens the palette: the client's 16-entry table on the
// first row, the 240 palette colours below; a click on a selector picks the
// quarter under the mouse.
#include <algorithm>

#include "platform/win_dialogs.h"
#include "platform/win_text.h"
#include "propbox_internal.h"

namespace qrui {

namespace {

constexpr char kPopupClass[] = "QruiColourPopup";
constexpr int kCell = 12;
constexpr int kColumns = 16;
constexpr int kPaletteRows = 15;
constexpr int kRows = 1 + kPaletteRows;
// A real choice, unlike the -3 that CellIndex gives for a point outside the grid. Callers
// therefore test for >= kNoColour, which lets a -2 in the client's table be picked.
constexpr int kNoColour = -2;

// Counts slots of pointer size in the window's extra bytes. The classes registered at the end of
// the file reserve three for a control and two for the popup, so a new slot needs a larger
// cbWndExtra there.
LONG_PTR Word(HWND w, int index) { return GetWindowLongPtrA(w, index * static_cast<int>(sizeof(LONG_PTR))); }
void SetWord(HWND w, int index, LONG_PTR v) { SetWindowLongPtrA(w, index * static_cast<int>(sizeof(LONG_PTR)), v); }

void FillIndex(HDC dc, RECT r, int index) {
    COLORREF colour = 0;
    if (IndexColour(index, colour)) {
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        return;
    }
    // An index without a colour shows as white with a diagonal from bottom left to top right.
    FillRect(dc, &r, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    MoveToEx(dc, r.left, r.bottom - 1, nullptr);
    LineTo(dc, r.right - 1, r.top);
}

// The value chosen goes to the client; the control then shows what the
// client answers.
void Choose(HWND control, intptr_t value) {
    SetWord(control, kCtlValue, value);
    SetNumber(static_cast<uint16_t>(Word(control, kCtlProperty)), value);
    RefreshColourControl(control);
    // The parent hears of the choice last, in the form of a button click, so a handler that reads
    // the property finds the client's settled answer.
    if (HWND parent = GetParent(control))
        SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), BN_CLICKED),
                     reinterpret_cast<LPARAM>(control));
}

// Turns a point into the value of the cell under it: (30, 25) is column 2, row 2 and gives (2 - 1)
// * 16 + 2 = 18. The signs are tested as well because -5 / 12 rounds to 0 and would land in the
// first cell.
int CellIndex(int x, int y) {
    const int column = x / kCell, row = y / kCell;
    if (x < 0 || y < 0 || column >= kColumns || row >= kRows) return -3;
    if (row == 0) return Lib().table[column];
    return (row - 1) * kColumns + column;
}

// Slot 0 holds the picker that opened the popup and slot 1 the marked cell, counted from 0 to 255
// across both the table row and the palette.
LRESULT CALLBACK PopupProc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumns; ++column) {
                // Each cell is drawn one pixel short on the right and at the bottom, which leaves
                // a gap between neighbours.
                RECT r{column * kCell, row * kCell, (column + 1) * kCell - 1, (row + 1) * kCell - 1};
                FillIndex(dc, r, CellIndex(column * kCell, row * kCell));
                if (row * kColumns + column == Word(w, 1))
                    DrawFocusRect(dc, &r);
            }
        EndPaint(w, &ps);
        return 0;
    }
    case WM_LBUTTONUP: {
        const int index = CellIndex(static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
        // The picker must be read before DestroyWindow, which takes the extra bytes with it. The
        // popup is gone by the time Choose notifies the client and the parent.
        HWND picker = reinterpret_cast<HWND>(Word(w, 0));
        DestroyWindow(w);
        if (index >= kNoColour && picker && IsWindow(picker)) Choose(picker, index);
        return 0;
    }
    case WM_KEYDOWN: {
        // The arrows move the marked cell, Enter or Space picks it.
        HWND picker = reinterpret_cast<HWND>(Word(w, 0));
        int cell = static_cast<int>(Word(w, 1));
        switch (wp) {
        case VK_ESCAPE: DestroyWindow(w); return 0;
        case VK_LEFT: cell -= 1; break;
        case VK_RIGHT: cell += 1; break;
        case VK_UP: cell -= kColumns; break;
        case VK_DOWN: cell += kColumns; break;
        case VK_RETURN:
        case VK_SPACE: {
            // Turns the cell back into a point so that mouse and keys share CellIndex: cell 34 is
            // column 2, row 2 and gives 18.
            const int index = CellIndex((cell % kColumns) * kCell, (cell / kColumns) * kCell);
            DestroyWindow(w);
            if (index >= kNoColour && picker && IsWindow(picker)) Choose(picker, index);
            return 0;
        }
        default: return 0;
        }
        // Left and Right run on into the neighbouring row, and moves past either end stop at the
        // first or last cell: Up from cell 5 gives -11, stored as 0.
        SetWord(w, 1, std::clamp(cell, 0, kColumns * kRows - 1));
        InvalidateRect(w, nullptr, FALSE);
        return 0;
    }
    default:
        return DefWindowProcA(w, message, wp, lp);
    }
}

void OpenPopup(HWND picker) {
    RECT r{};
    GetWindowRect(picker, &r);
    // Opens below the picker, which owns it, so Windows destroys the popup along with the picker.
    // The 2 added to each size makes room for a one-pixel border on both sides.
    HWND popup = CreateWindowExA(WS_EX_TOOLWINDOW, kPopupClass, "", WS_POPUP | WS_BORDER | WS_VISIBLE, r.left,
                                 r.bottom, kColumns * kCell + 2, kRows * kCell + 2, picker, nullptr, nullptr,
                                 nullptr);
    if (!popup) return;
    SetWord(popup, 0, reinterpret_cast<LONG_PTR>(picker));
    // The marked cell starts on the colour shown (the first row's first
    // cell without one).
    const int value = static_cast<int>(Word(picker, kCtlValue));
    // The table row comes first, so palette index 18 is cell 18 + 16 = 34. Values outside 0 to 239
    // start at cell 0.
    SetWord(popup, 1, value >= 0 && value < kColumns * kPaletteRows ? value + kColumns : 0);
    SetFocus(popup);
}

// Both controls share one window procedure, and the class name is what tells them apart.
bool IsSelector(HWND w) {
    char name[32] = {};
    GetClassNameA(w, name, sizeof name);
    return lstrcmpiA(name, kQruiSelectorClass) == 0;
}

void PaintControl(HWND w) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT client{};
    GetClientRect(w, &client);
    // A control that is disabled or has no value is grey and shows neither a marked quarter nor a
    // swatch. A picker in a state other than these and kQruiValue stays white and empty.
    const bool enabled = IsWindowEnabled(w) && Word(w, kCtlState) != kQruiNoValue;
    FillRect(dc, &client, reinterpret_cast<HBRUSH>(GetStockObject(enabled ? WHITE_BRUSH : LTGRAY_BRUSH)));
    const int value = static_cast<int>(Word(w, kCtlValue));
    if (IsSelector(w)) {
        const int quarter = (client.right - client.left) / 4;
        for (int i = 0; i < 4; ++i) {
            RECT cell{client.left + i * quarter, client.top, client.left + (i + 1) * quarter, client.bottom};
            if (enabled && i == value) FillRect(dc, &cell, reinterpret_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
            FrameRect(dc, &cell, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        }
    } else if (enabled && Word(w, kCtlState) == kQruiValue) {
        RECT swatch = client;
        InflateRect(&swatch, -2, -2);
        FillIndex(dc, swatch, value);
    }
    // Drawn last, over the fill and the cells. It also closes the right edge, where dividing the
    // width by four can leave up to three pixels outside the last quarter.
    FrameRect(dc, &client, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(w, &ps);
}

// Three slots drive the control: the property it edits, the state of that property and the value
// to show. The last two come from RefreshColourControl, and clicks act on what it stored.
LRESULT CALLBACK ControlProc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    switch (message) {
    case WM_CREATE:
        // On a panel the control id is the property id; an embedded control
        // is given its property by the library after it is made.
        SetWord(w, kCtlProperty, GetDlgCtrlID(w));
        return 0;
    case WM_PAINT:
        PaintControl(w);
        return 0;
    case WM_LBUTTONDOWN:
        if (GetFocus() != w) SetFocus(w);
        return 0;
    case WM_LBUTTONUP: {
        if (!IsWindowEnabled(w) || Word(w, kCtlState) == kQruiNoValue) return 0;
        if (!IsSelector(w)) {
            OpenPopup(w);
            return 0;
        }
        RECT client{};
        GetClientRect(w, &client);
        // At least 1, so that a control narrower than four pixels does not divide by zero.
        const int quarter = std::max<int>(1, (client.right - client.left) / 4);
        // The clamp takes in the pixels left over by the division: at width 103 a quarter is 25,
        // and a click at 101 gives 4, which becomes 3.
        Choose(w, std::clamp(static_cast<short>(LOWORD(lp)) / quarter, 0, 3));
        return 0;
    }
    case WM_KEYDOWN:
        if (!IsSelector(w) && (wp == VK_SPACE || wp == VK_RETURN)) OpenPopup(w);
        return 0;
    case WM_GETDLGCODE:
        return IsSelector(w) ? DLGC_WANTARROWS : DLGC_WANTCHARS;
    case WM_ENABLE:
        InvalidateRect(w, nullptr, TRUE);
        return 0;
    default:
        return DefWindowProcA(w, message, wp, lp);
    }
}

}  // namespace

// Asks the client for the property again and repaints. Without a value it stores -1, which matches
// none of the quarters 0 to 3 and makes the popup open on its first cell.
void RefreshColourControl(HWND control) {
    intptr_t value = 0;
    const uint16_t state = GetNumber(static_cast<uint16_t>(Word(control, kCtlProperty)), value);
    SetWord(control, kCtlState, state);
    SetWord(control, kCtlValue, state == kQruiValue ? value : -1);
    InvalidateRect(control, nullptr, TRUE);
}

void RegisterColourControls(HINSTANCE instance) {
    for (const char* name : {kQruiPickerClass, kQruiSelectorClass}) {
        WNDCLASSA wc{};
        // A global class can be used by other modules in the process, not just by the one that
        // registers it.
        wc.style = CS_GLOBALCLASS;
        wc.lpfnWndProc = ControlProc;
        // One slot each for the property, the state and the value.
        wc.cbWndExtra = 3 * sizeof(LONG_PTR);
        wc.hInstance = instance;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = name;
        RegisterClassA(&wc);
    }
    WNDCLASSA popup{};
    popup.lpfnWndProc = PopupProc;
    popup.cbWndExtra = 2 * sizeof(LONG_PTR);
    popup.hInstance = instance;
    popup.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    popup.lpszClassName = kPopupClass;
    RegisterClassA(&popup);
}

}  // namespace qrui
