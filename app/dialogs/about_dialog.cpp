// The About box.
#include "about_dialog.h"

#include <algorithm>
#include <cstring>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "dialog_kit.h"
#include "dialog_runners.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace {

// The picture loaded for one run of the dialog; deleted when it closes.
constexpr char kPictureProp[] = "AboutPicture";
// The version line is read up to this many characters.
constexpr int kVersionLineMax = 128;

HBITMAP Picture(HWND dialog) { return static_cast<HBITMAP>(GetPropA(dialog, kPictureProp)); }

// Removing the property also hands back its handle, so a second call finds nothing. Closing by
// button and the WM_DESTROY that follows thus delete the picture once.
void FreePicture(HWND dialog) {
    if (HANDLE picture = RemovePropA(dialog, kPictureProp)) DeleteObject(static_cast<HBITMAP>(picture));
}

// BeginPaint and EndPaint run even without a picture: they validate the window, and otherwise
// WM_PAINT would keep coming.
void PaintPicture(HWND dialog) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(dialog, &paint);
    HWND place = GetDlgItem(dialog, IDC_ABOUT_PICTURE);
    if (place && Picture(dialog)) {
        // The hidden item only marks where the picture goes.
        RECT rect;
        GetWindowRect(place, &rect);
        // The rectangle is converted as two points, from screen to dialog pixels and then to the
        // logical units AboutDrawPicture expects.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
        DPtoLP(dc, reinterpret_cast<POINT*>(&rect), 2);
        AboutDrawPicture(dc, Picture(dialog), rect);
    }
    EndPaint(dialog, &paint);
}

}  // namespace

INT_PTR AboutDialogRun() {
    return DlgBoxResource(app::App().resources, MAKEINTRESOURCE(IDD_ABOUT), app::AppGetOwnerWindow(), AboutDlgProc);
}

void AboutShowVersion(HWND dialog) {
    char line[kVersionLineMax + 1] = {};
    GetDlgItemTextA(dialog, IDC_ABOUT_VERSION, line, sizeof line);
    std::strcat(line, "9.50");
    // A negative key state has its high bit set, which means the key is down.
    if (GetKeyState(VK_MENU) < 0) std::strcat(line, ".1");
    SetDlgItemTextA(dialog, IDC_ABOUT_VERSION, line);
}

INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (DlgHandleHelp(dialog, message, wParam, lParam)) return TRUE;
    switch (message) {
    case WM_INITDIALOG:
        AboutShowVersion(dialog);
        if (HBITMAP picture = LoadBitmapA(app::App().resources, MAKEINTRESOURCE(IDB_ABOUT)))
            SetPropA(dialog, kPictureProp, picture);
        // Hiding the item keeps its rectangle, which PaintPicture still reads.
        if (HWND place = GetDlgItem(dialog, IDC_ABOUT_PICTURE)) ShowWindow(place, SW_HIDE);
        return TRUE;
    case WM_PAINT:
        PaintPicture(dialog);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL) return FALSE;
        FreePicture(dialog);
        EndDialog(dialog, IDOK);
        return TRUE;
    case WM_DESTROY:
        FreePicture(dialog);  // closed some other way
        return FALSE;
    default: return FALSE;
    }
}

bool AboutDrawPicture(HDC dc, HBITMAP bitmap, const RECT& place) {
    BITMAP info{};
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) return false;
    // Copies at most what fits: a bitmap 200 wide in a place 150 wide shows its left 150 columns.
    const int width = std::min<int>(info.bmWidth, place.right - place.left);
    const int height = std::min<int>(info.bmHeight, place.bottom - place.top);
    // An empty place draws nothing but still counts as success, because the bitmap could be read.
    if (width <= 0 || height <= 0) return true;
    HDC image = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(image, bitmap);
    BitBlt(dc, place.left, place.top, width, height, image, 0, 0, SRCCOPY);
    // The bitmap must leave the memory DC, since FreePicture could not delete it while it is
    // selected.
    SelectObject(image, old);
    DeleteDC(image);
    return true;
}
