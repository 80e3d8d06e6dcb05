/*
 * Asks for a table's password in a modal dialog and shortens the table's path to fit its control.
 * didxPasswordDialog keeps a DialogContext on its stack and hands its address to PasswordProc,
 * which stores it in the window when the dialog starts and puts the value there on OK. The path
 * goes through ShortPathForDisplay first and then FitForDisplay, with FitsControl as the measure.
 */
#include "password_dialog.h"

#include <algorithm>

#include "LQDBF_ids.h"
#include "driver_state.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"

namespace lqdbf {
namespace {

constexpr size_t kShortPathLimit = 32;
constexpr size_t kLongText = 255;
constexpr size_t kKeptEachSide = 126;
constexpr int kCancelled = -999;
constexpr int kCannotShow = -1000;

struct DialogContext {
    std::string path;
    PasswordValue value{};
};

// n must not exceed the text's size, or the subtraction wraps and substr throws. FitForDisplay
// starts at half the size or less and only goes down.
std::string Around(const std::string& text, size_t n) { return text.substr(0, n) + "..." + text.substr(text.size() - n); }

// The text fits the client area of the control, measured in its own font.
bool FitsControl(HWND control, const std::string& text) {
    RECT area{};
    GetClientRect(control, &area);
    HDC dc = GetDC(control);
    // When the text cannot be measured it counts as fitting; otherwise FitForDisplay would cut it
    // down to a bare "...".
    if (!dc) return true;
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0));
    // A fresh device context has the default font, so the control's own must be selected before
    // measuring and the previous one put back before the release.
    HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
    SIZE size{};
    const BOOL measured = GetTextExtentPointA(dc, text.c_str(), static_cast<int>(text.size()), &size);
    if (previous) SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return !measured || size.cx <= area.right - area.left;
}

INT_PTR CALLBACK PasswordProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* context = reinterpret_cast<DialogContext*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            // lParam carries the context's address in this message only, so it is stored for the
            // later WM_COMMAND.
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            context = reinterpret_cast<DialogContext*>(lParam);
            HWND pathControl = GetDlgItem(dialog, IDC_PASSWORD_PATH);
            const std::string shown = FitForDisplay(ShortPathForDisplay(context->path),
                                                    [&](const std::string& t) { return FitsControl(pathControl, t); });
            SetDlgItemTextA(dialog, IDC_PASSWORD_PATH, shown.c_str());
            SendDlgItemMessageA(dialog, IDC_PASSWORD_TEXT, EM_LIMITTEXT, kPasswordMaxLength, 0);
            return TRUE;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK: {
                    char typed[kPasswordMaxLength + 1] = {};
                    GetDlgItemTextA(dialog, IDC_PASSWORD_TEXT, typed, sizeof typed);
                    context->value = MakePasswordValue(typed);
                    // The typed text does not outlive the dialog.
                    for (volatile char& c : typed) c = 0;
                    EndDialog(dialog, 1);
                    return TRUE;
                }
                case IDCANCEL:
                    EndDialog(dialog, 0);
                    return TRUE;
            }
            break;
    }
    return FALSE;
}

}  // namespace

// For example, "C:\Data\Archive\Customers\2020\orders.dbf", 41 characters, becomes
// "C:\...\2020\orders.dbf". A long path with no separator, or only a leading one, comes back
// unchanged.
std::string ShortPathForDisplay(const std::string& path) {
    if (path.size() <= kShortPathLimit) return path;
    const size_t fileAt = path.find_last_of("\\/");
    if (fileAt == std::string::npos || fileAt == 0) return path;
    const char separator = path[fileAt];
    const size_t folderAt = path.find_last_of("\\/", fileAt - 1);
    const std::string lastFolder = folderAt == std::string::npos ? path.substr(0, fileAt)
                                                                 : path.substr(folderAt + 1, fileAt - folderAt - 1);
    const std::string drive = path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : std::string();
    return drive + separator + "..." + separator + lastFolder + separator + path.substr(fileAt + 1);
}

// A text of 40 characters that does not fit is next tried as 17 + "..." + 17. The loop also ends
// at n = 0, so the result can be a "..." that still does not fit.
std::string FitForDisplay(const std::string& text, const std::function<bool(const std::string&)>& fits) {
    const bool longText = text.size() >= kLongText;
    std::string shown = longText ? Around(text, kKeptEachSide) : text;
    size_t n = longText ? kKeptEachSide : text.size() / 2;
    while (!fits(shown) && n > 0) {
        n = n >= 3 ? n - 3 : 0;
        shown = Around(text, n);
    }
    return shown;
}

int didxPasswordDialog(const char* path, PasswordValue* out) {
    DialogContext context;
    context.path = path ? path : "";
    const HostCallbackTable& host = Driver().host;
    HWND owner = host.ownerWindow ? host.ownerWindow() : nullptr;
    // The call returns after the dialog has closed, so the address of the local context stays
    // valid throughout. -1 is the system's failure result; 0 and 1 come from PasswordProc. *out is
    // written only after OK.
    const INT_PTR r = DialogBoxParamA(Driver().languageLibrary, MAKEINTRESOURCE(IDD_TABLE_PASSWORD), owner,
                                      PasswordProc, reinterpret_cast<LPARAM>(&context));
    if (r == -1) return kCannotShow;
    if (r == 0) return kCancelled;
    *out = context.value;
    context.value.fill(0);
    return 0;
}

}  // namespace lqdbf
