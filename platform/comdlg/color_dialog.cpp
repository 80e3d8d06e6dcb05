// The colour dialog: a list of basic colours, the 16 custom colours of the
// caller, red/green/blue edits and a preview; "Add to Custom Colors" stores
// the current colour in the next custom slot.
#include <cstdio>
#include <map>
#include <string>

#include "COMDLG_ids.h"
#include "comdlg_internal.h"
#include "platform/win_gdi.h"

namespace platform::comdlg {
namespace {

// Runs the modal colour dialog behind ChooseColorA. The call checks the caller's structure and
// hands a ColorDialog on its own stack to ColorDialogProc, which finds it again by window handle
// until WM_DESTROY. List picks go through Show into the three edits, and OK reads the answer back
// from those edits. Custom colours are written straight into the caller's array, so additions
// remain even when the dialog is cancelled.
struct BasicColor {
    const char* name;
    COLORREF color;
};
constexpr BasicColor kBasic[] = {
    {"Black", RGB(0, 0, 0)},         {"Maroon", RGB(128, 0, 0)},     {"Green", RGB(0, 128, 0)},
    {"Olive", RGB(128, 128, 0)},     {"Navy", RGB(0, 0, 128)},       {"Purple", RGB(128, 0, 128)},
    {"Teal", RGB(0, 128, 128)},      {"Gray", RGB(128, 128, 128)},   {"Silver", RGB(192, 192, 192)},
    {"Red", RGB(255, 0, 0)},         {"Lime", RGB(0, 255, 0)},       {"Yellow", RGB(255, 255, 0)},
    {"Blue", RGB(0, 0, 255)},        {"Fuchsia", RGB(255, 0, 255)},  {"Aqua", RGB(0, 255, 255)},
    {"White", RGB(255, 255, 255)},
};
constexpr int kCustomCount = 16;

struct ColorDialog {
    CHOOSECOLORA* cc = nullptr;
    COLORREF current = 0;
    // Slot the Add button writes next; it wraps from 15 to 0, and picking a custom colour moves it
    // to that slot.
    int nextCustom = 0;
    // Last brush handed out for the preview. It must outlive the painting, so it is deleted only
    // on replacement or after the dialog has ended.
    HBRUSH preview = nullptr;
    bool updating = false;
    bool created = false;  // WM_INITDIALOG seen
};

std::map<HWND, ColorDialog*>& ColorDialogs() {
    static std::map<HWND, ColorDialog*> dialogs;
    return dialogs;
}

// A COLORREF keeps red in its lowest byte, so the parts are taken out one by one: RGB(255, 128, 0)
// is 0x000080FF but reads #FF8000.
std::string Hex(COLORREF c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

void FillCustom(const ColorDialog& cd, HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_COLOR_CUSTOM);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (int i = 0; i < kCustomCount; ++i)
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Hex(cd.cc->lpCustColors[i]).c_str()));
}

void Show(ColorDialog& cd, HWND dialog, COLORREF c) {
    cd.current = c & 0x00FFFFFF;
    // Setting an edit raises EN_CHANGE. Without the flag, the first one would compute a colour
    // from the new red and the old green and blue.
    cd.updating = true;
    SetDlgItemInt(dialog, IDC_COLOR_RED, GetRValue(c), FALSE);
    SetDlgItemInt(dialog, IDC_COLOR_GREEN, GetGValue(c), FALSE);
    SetDlgItemInt(dialog, IDC_COLOR_BLUE, GetBValue(c), FALSE);
    cd.updating = false;
    SetDlgItemTextA(dialog, IDC_COLOR_PREVIEW, Hex(cd.current).c_str());
    InvalidateRect(GetDlgItem(dialog, IDC_COLOR_PREVIEW), nullptr, TRUE);
}

// The colour of the three edits, each clamped to 0..255.
COLORREF FromEdits(HWND dialog) {
    auto part = [&](int id) {
        BOOL ok = FALSE;
        UINT v = GetDlgItemInt(dialog, id, &ok, FALSE);
        // An empty or non-numeric edit counts as 0, so a colour always results.
        return ok ? (v > 255 ? 255u : v) : 0u;
    };
    return RGB(part(IDC_COLOR_RED), part(IDC_COLOR_GREEN), part(IDC_COLOR_BLUE));
}

UINT_PTR CallColorHook(const ColorDialog& cd, HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    // Zero, also the answer when no hook is enabled, lets the dialog handle the message itself.
    if (!(cd.cc->Flags & CC_ENABLEHOOK) || !cd.cc->lpfnHook) return 0;
    return cd.cc->lpfnHook(dialog, message, wp, lp);
}

INT_PTR CALLBACK ColorDialogProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_INITDIALOG) {
        auto* cd = reinterpret_cast<ColorDialog*>(lp);
        // Registered before the controls are filled, since filling them sends messages back
        // through this procedure, which needs the entry to find its state.
        ColorDialogs()[dialog] = cd;
        cd->created = true;
        HWND basic = GetDlgItem(dialog, IDC_COLOR_BASIC);
        for (const BasicColor& b : kBasic) SendMessageA(basic, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(b.name));
        FillCustom(*cd, dialog);
        Show(*cd, dialog, (cd->cc->Flags & CC_RGBINIT) ? cd->cc->rgbResult : RGB(0, 0, 0));
        // Called last, so the hook finds the controls filled and can change them. It receives the
        // caller's structure, not the ColorDialog.
        CallColorHook(*cd, dialog, WM_INITDIALOG, wp, reinterpret_cast<LPARAM>(cd->cc));
        return TRUE;
    }
    auto found = ColorDialogs().find(dialog);
    // Messages that arrive before WM_INITDIALOG or after WM_DESTROY have no state and get the
    // default handling.
    if (found == ColorDialogs().end()) return FALSE;
    ColorDialog& cd = *found->second;
    if (message == WM_DESTROY) {
        CallColorHook(cd, dialog, message, wp, lp);
        ColorDialogs().erase(found);
        return FALSE;
    }
    // A nonzero answer from the hook ends the handling here, even for OK and Cancel.
    if (CallColorHook(cd, dialog, message, wp, lp)) return TRUE;
    if (message == WM_CTLCOLORSTATIC && reinterpret_cast<HWND>(lp) == GetDlgItem(dialog, IDC_COLOR_PREVIEW)) {
        if (cd.preview) DeleteObject(cd.preview);
        cd.preview = CreateSolidBrush(cd.current);
        SetBkColor(reinterpret_cast<HDC>(wp), cd.current);
        return reinterpret_cast<INT_PTR>(cd.preview);
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wp)) {
    case IDOK:
        // The only write to rgbResult, so cancelling leaves the caller's value as it was.
        cd.cc->rgbResult = FromEdits(dialog);
        EndDialog(dialog, IDOK);
        return TRUE;
    case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
    case IDC_COLOR_BASIC:
    case IDC_COLOR_CUSTOM:
        if (HIWORD(wp) == LBN_SELCHANGE) {
            LRESULT at = SendDlgItemMessageA(dialog, LOWORD(wp), LB_GETCURSEL, 0, 0);
            if (at < 0) return TRUE;
            // The row is used as an index into kBasic, so the list must keep the order of
            // insertion and not sort.
            if (LOWORD(wp) == IDC_COLOR_BASIC && at < static_cast<LRESULT>(std::size(kBasic))) Show(cd, dialog, kBasic[at].color);
            if (LOWORD(wp) == IDC_COLOR_CUSTOM && at < kCustomCount) {
                cd.nextCustom = static_cast<int>(at);
                Show(cd, dialog, cd.cc->lpCustColors[at]);
            }
        }
        return TRUE;
    case IDC_COLOR_RED:
    case IDC_COLOR_GREEN:
    case IDC_COLOR_BLUE:
        if (HIWORD(wp) == EN_CHANGE && !cd.updating) {
            cd.current = FromEdits(dialog);
            SetDlgItemTextA(dialog, IDC_COLOR_PREVIEW, Hex(cd.current).c_str());
        }
        return TRUE;
    case IDC_COLOR_ADD:
        cd.cc->lpCustColors[cd.nextCustom] = FromEdits(dialog);
        // The list is refilled from the array to show the stored colour. Two additions in a new
        // dialog fill slots 0 and 1.
        cd.nextCustom = (cd.nextCustom + 1) % kCustomCount;
        FillCustom(cd, dialog);
        return TRUE;
    default: return FALSE;
    }
}

}  // namespace
}  // namespace platform::comdlg

extern "C" PLATFORM_API BOOL ChooseColorA(LPCHOOSECOLORA cc) {
    using namespace platform::comdlg;
    // Reset first, so after FALSE a zero error code means the user cancelled and a nonzero one
    // means a failure.
    SetExtendedError(0);
    if (!cc || cc->lStructSize != sizeof(CHOOSECOLORA)) {
        SetExtendedError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    if (!cc->lpCustColors) {
        SetExtendedError(CDERR_INITIALIZATION);
        return FALSE;
    }
    if ((cc->Flags & CC_ENABLEHOOK) && !cc->lpfnHook) {
        SetExtendedError(CDERR_NOHOOK);
        return FALSE;
    }
    HMODULE bundle = Bundle();
    if (!bundle) {
        SetExtendedError(CDERR_FINDRESFAILURE);
        return FALSE;
    }
    // On the stack, which works because DialogBoxParamA returns only after the dialog has ended.
    ColorDialog cd;
    cd.cc = cc;
    INT_PTR result = DialogBoxParamA(bundle, MAKEINTRESOURCE(IDD_COLOR), cc->hwndOwner, ColorDialogProc,
                                     reinterpret_cast<LPARAM>(&cd));
    if (cd.preview) DeleteObject(cd.preview);
    if (result == IDOK) return TRUE;
    // A dialog that ran and was ended from outside (-1) counts as cancelled.
    if (result == -1 && !cd.created) SetExtendedError(CDERR_DIALOGFAILURE);
    return FALSE;
}
