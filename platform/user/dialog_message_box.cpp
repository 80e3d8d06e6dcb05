// MessageBox: a dialog template built for the text, the icon and the button
// set, run by the dialog manager like any other modal dialog.
#include <algorithm>
#include <vector>

#include "dialog_internal.h"

namespace platform::user {
namespace {

// Turns the type flags into a button set and an icon, measures the text, lays out a template in
// dialog units and runs it modally. MessageBoxProc gets a BoxContext at start and ends the dialog
// with the id of the pressed button, which becomes the return value. Esc and closing arrive as
// IDCANCEL even when the box has no such button, and the set's escape value then decides what
// happens.
struct ButtonSet {
    std::vector<std::pair<int, const char*>> buttons;
    int escape;  // what Esc and closing give; 0: they do nothing
};

ButtonSet ButtonsFor(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{{IDOK, "OK"}, {IDCANCEL, "Cancel"}}, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {{{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}}, 0};
    case MB_YESNOCANCEL: return {{{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}}, IDCANCEL};
    case MB_YESNO: return {{{IDYES, "&Yes"}, {IDNO, "&No"}}, 0};
    case MB_RETRYCANCEL: return {{{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}}, IDCANCEL};
    default: return {{{IDOK, "OK"}}, IDOK};
    }
}

// The system icon shown for the box's icon type; null for none.
LPCSTR IconFor(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return IDI_HAND;
    case MB_ICONQUESTION: return IDI_QUESTION;
    case MB_ICONEXCLAMATION: return IDI_EXCLAMATION;
    case MB_ICONASTERISK: return IDI_ASTERISK;
    default: return nullptr;
    }
}

constexpr int kIconId = 20;

SIZE TextSize(const char* text) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    // Text wraps at 400 pixels. DT_CALCRECT draws nothing and only writes the needed size into the
    // rectangle.
    RECT r{0, 0, 400, 0};
    DrawTextA(dc, text, -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, old);
    DeleteDC(dc);
    return SIZE{r.right, r.bottom};
}

DialogTemplate LayoutBox(const char* text, const char* caption, UINT type, const ButtonSet& set) {
    LONG units = GetDialogBaseUnits();
    int bx = std::max(1, static_cast<int>(LOWORD(units))), by = std::max(1, static_cast<int>(HIWORD(units)));
    SIZE size = TextSize(text);
    // Pixels to dialog units: a unit is a quarter of the base width and an eighth of the base
    // height. With bx 8, 200 pixels give 200 * 4 / 8 + 2 = 102; the extra units make up for the
    // division rounding down.
    int textCx = size.cx * 4 / bx + 2, textCy = std::max(size.cy * 8 / by + 1, 8);
    bool icon = IconFor(type) != nullptr;
    int textX = icon ? 37 : 10;
    int buttonCount = static_cast<int>(set.buttons.size());
    // Buttons are 50 wide with gaps of 6, so three take 3 * 50 + 2 * 6 = 162. The step of 56 in
    // the loop below must match.
    int buttonsCx = buttonCount * 50 + (buttonCount - 1) * 6;
    int cx = std::max(textX + textCx + 10, buttonsCx + 20);
    // The text or the icon, whichever is taller, plus 10 units above it and 10 below.
    int buttonY = std::max(textCy, icon ? 20 : 0) + 20;
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    t.cx = static_cast<int16_t>(cx);
    t.cy = static_cast<int16_t>(buttonY + 14 + 7);
    t.caption = caption ? caption : "Error";
    if (icon) t.controls.push_back(TemplateControl("STATIC", "", kIconId, SS_ICON | WS_VISIBLE, 10, 10, 20, 20));
    t.controls.push_back(
        TemplateControl("STATIC", text, 0xFFFF, SS_LEFT | SS_NOPREFIX | WS_VISIBLE, textX, 10, textCx, textCy));
    // The default button's number sits in bits 8 to 11. One beyond the set is cut to the last
    // button: index 3 with two buttons gives 1. MessageBoxA repeats this sum, and the two must
    // agree.
    size_t defaultIndex = std::min<size_t>((type & MB_DEFMASK) >> 8, set.buttons.size() - 1);
    int x = (cx - buttonsCx) / 2;
    for (size_t i = 0; i < set.buttons.size(); ++i) {
        DWORD style = WS_TABSTOP | (i == 0 ? WS_GROUP : 0) | (i == defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        t.controls.push_back(TemplateControl("BUTTON", set.buttons[i].second, set.buttons[i].first, style | WS_VISIBLE,
                                             x, buttonY, 50, 14));
        x += 56;
    }
    return t;
}

struct BoxContext {
    int escape;
    int defaultId;
    LPCSTR icon;
};

INT_PTR CALLBACK MessageBoxProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* box = reinterpret_cast<BoxContext*>(lParam);
        // Only the escape id is needed after the start, so it is stored by value and the context
        // pointer is not kept.
        SetWindowLongPtrA(d, DWLP_USER, static_cast<LONG_PTR>(box->escape));
        if (box->icon)
            SendDlgItemMessageA(d, kIconId, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, box->icon)), 0);
        HWND button = GetDlgItem(d, box->defaultId);
        SendMessageA(d, DM_SETDEFID, static_cast<WPARAM>(box->defaultId), 0);
        // TRUE says that wParam is a window handle and not a direction.
        SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(button), TRUE);
        // FALSE because the focus has been set here already.
        return FALSE;
    }
    if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return FALSE;
    int id = LOWORD(wParam);
    // A real Cancel button keeps its own id. Without one, an OK box gives IDOK, while a Yes/No box
    // has escape 0 and stays open.
    if (id == IDCANCEL && !GetDlgItem(d, IDCANCEL)) {
        id = static_cast<int>(GetWindowLongPtrA(d, DWLP_USER));  // Esc or closing
        if (!id) return TRUE;
    }
    EndDialog(d, id);
    return TRUE;
}

}  // namespace
}  // namespace platform::user

using namespace platform::user;

extern "C" PLATFORM_API int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    ButtonSet set = ButtonsFor(type);
    platform::DialogTemplate t = LayoutBox(text ? text : "", caption, type, set);
    size_t defaultIndex = std::min<size_t>((type & MB_DEFMASK) >> 8, set.buttons.size() - 1);
    // May live on the stack, as the modal run ends before this function returns.
    BoxContext box{set.escape, set.buttons[defaultIndex].first, IconFor(type)};
    INT_PTR r = platform::RunDialogFromTemplate(t, nullptr, owner, MessageBoxProc, reinterpret_cast<LPARAM>(&box),
                                                MESSAGE_BOX_ANSWER_KEY);
    // A negative result means the dialog could not run; MessageBoxA reports failure as 0.
    return r < 0 ? 0 : static_cast<int>(r);
}
