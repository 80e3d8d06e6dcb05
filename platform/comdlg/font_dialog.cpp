// The font dialog: the faces the drawing layer enumerates (EnumFontsA),
// four styles, point sizes (listed or typed), strikeout and underline.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "COMDLG_ids.h"
#include "comdlg_internal.h"

namespace platform::comdlg {
namespace {

// Lets the user pick a face, style, size and effects in a modal dialog and writes the result into
// the caller's CHOOSEFONTA and LOGFONTA. ChooseFontA checks the request, gathers the faces and
// runs the dialog with a FontDialog on its own stack. FontDialogProc finds that record through a
// map keyed by window, fills the controls with InitFontDialog and, on OK, calls AcceptFont. A
// refused choice leaves the dialog open and the caller's font unwritten.
constexpr int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// Lives in ChooseFontA's frame for the whole modal run, so the window map can hold plain pointers
// to it.
struct FontDialog {
    CHOOSEFONTA* cf = nullptr;
    std::vector<std::string> faces;
    bool created = false;  // WM_INITDIALOG seen
};

std::map<HWND, FontDialog*>& FontDialogs() {
    static std::map<HWND, FontDialog*> dialogs;
    return dialogs;
}

int CALLBACK CollectFace(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM data) {
    auto& faces = *reinterpret_cast<std::vector<std::string>*>(data);
    std::string face = font->lfFaceName;
    // Faces reported more than once are kept at their first position, so the list follows the
    // enumeration order.
    if (!face.empty() && std::find(faces.begin(), faces.end(), face) == faces.end()) faces.push_back(face);
    return 1;
}

std::vector<std::string> Faces(HDC given, DWORD flags) {
    std::vector<std::string> faces;
    // Without a caller's device context the screen's is borrowed, and only that one is released at
    // the end.
    HDC dc = given ? given : GetDC(nullptr);
    EnumFontsA(dc, nullptr, CollectFace, reinterpret_cast<LPARAM>(&faces));
    if (flags & CF_FIXEDPITCHONLY) {
        std::vector<std::string> fixed;
        for (const std::string& f : faces) {
            LOGFONTA lf{};
            // The structure is zeroed, so copying at most LF_FACESIZE - 1 characters leaves the
            // terminator in place.
            std::strncpy(lf.lfFaceName, f.c_str(), LF_FACESIZE - 1);
            HFONT font = CreateFontIndirectA(&lf);
            HGDIOBJ old = SelectObject(dc, font);
            TEXTMETRICA tm{};
            GetTextMetricsA(dc, &tm);
            // TMPF_FIXED_PITCH set means variable pitch.
            if (!(tm.tmPitchAndFamily & TMPF_FIXED_PITCH)) fixed.push_back(f);
            // The old font goes back in before the deletion, since a font must not be deleted
            // while selected into a device context.
            SelectObject(dc, old);
            DeleteObject(font);
        }
        faces = fixed;
    }
    if (!given) ReleaseDC(nullptr, dc);
    return faces;
}

std::string ComboText(HWND dialog, int id) {
    char text[LF_FACESIZE * 2] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    // Text in the edit wins; the list selection is used only when the edit is empty, as when an
    // item was selected by message alone.
    if (!*text) {
        LRESULT at = SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
        if (at >= 0 && SendDlgItemMessageA(dialog, id, CB_GETLBTEXTLEN, at, 0) < static_cast<LRESULT>(sizeof text))
            SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text));
    }
    return text;
}

// Selects `text` in a combo's list and shows it in its edit.
void ComboSet(HWND dialog, int id, const std::string& text) {
    LRESULT at = SendDlgItemMessageA(dialog, id, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>(text.c_str()));
    // With no match the index is CB_ERR, and setting -1 clears the selection. The text is set
    // afterwards because CB_SETCURSEL also changes the edit: an unlisted 13 thus shows as "13"
    // with nothing selected.
    SendDlgItemMessageA(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    SetDlgItemTextA(dialog, id, text.c_str());
}

UINT_PTR CallFontHook(const FontDialog& fd, HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    if (!(fd.cf->Flags & CF_ENABLEHOOK) || !fd.cf->lpfnHook) return 0;
    return fd.cf->lpfnHook(dialog, message, wp, lp);
}

int PixelsPerInch(HDC given) {
    HDC dc = given ? given : GetDC(nullptr);
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    if (!given) ReleaseDC(nullptr, dc);
    // The fallback keeps the result positive, as InitFontDialog divides by it.
    return dpi > 0 ? dpi : 96;
}

void InitFontDialog(FontDialog& fd, HWND dialog) {
    CHOOSEFONTA& cf = *fd.cf;
    for (const std::string& f : fd.faces) SendDlgItemMessageA(dialog, IDC_FONT_FACE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
    // The order matters: the list index is read as two bits, 1 for italic and 2 for bold, so bold
    // italic must be entry 3.
    for (UINT id : {IDS_FONT_REGULAR, IDS_FONT_ITALIC, IDS_FONT_BOLD, IDS_FONT_BOLD_ITALIC})
        SendDlgItemMessageA(dialog, IDC_FONT_STYLE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(BundleString(id).c_str()));
    // Without CF_LIMITSIZE the range 0 to 1000 admits the whole table. Limits of 10 and 20 would
    // list 10, 11, 12, 14, 16, 18 and 20.
    int low = (cf.Flags & CF_LIMITSIZE) ? cf.nSizeMin : 0, high = (cf.Flags & CF_LIMITSIZE) ? cf.nSizeMax : 1000;
    for (int s : kSizes)
        if (s >= low && s <= high)
            SendDlgItemMessageA(dialog, IDC_FONT_SIZE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_string(s).c_str()));
    if (!(cf.Flags & CF_EFFECTS))
        for (int id : {IDC_FONT_STRIKEOUT, IDC_FONT_UNDERLINE, IDC_FONT_EFFECTS}) ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
    if (!(cf.Flags & CF_SHOWHELP)) ShowWindow(GetDlgItem(dialog, IDC_FONT_HELP), SW_HIDE);
    int style = 0, points = 0;
    if ((cf.Flags & CF_INITTOLOGFONTSTRUCT) && cf.lpLogFont) {
        const LOGFONTA& lf = *cf.lpLogFont;
        ComboSet(dialog, IDC_FONT_FACE, lf.lfFaceName);
        style = (lf.lfItalic ? 1 : 0) + (lf.lfWeight >= FW_BOLD ? 2 : 0);
        // Converts pixels to points, rounding to nearest by adding half the divisor. At 96 pixels
        // per inch a height of -19 gives (1368 + 48) / 96 = 14. A zero height leaves the size box
        // unset.
        if (lf.lfHeight) points = (std::abs(lf.lfHeight) * 72 + PixelsPerInch(cf.hDC) / 2) / PixelsPerInch(cf.hDC);
        CheckDlgButton(dialog, IDC_FONT_STRIKEOUT, lf.lfStrikeOut ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_FONT_UNDERLINE, lf.lfUnderline ? BST_CHECKED : BST_UNCHECKED);
    }
    // Regular is preselected when the caller supplied no starting font.
    SendDlgItemMessageA(dialog, IDC_FONT_STYLE, CB_SETCURSEL, static_cast<WPARAM>(style), 0);
    if (points) ComboSet(dialog, IDC_FONT_SIZE, std::to_string(points));
}

// Reads the choice into the CHOOSEFONT; false (and focus on the culprit)
// when a face or size is missing or out of range.
bool AcceptFont(FontDialog& fd, HWND dialog) {
    CHOOSEFONTA& cf = *fd.cf;
    std::string face = ComboText(dialog, IDC_FONT_FACE);
    bool known = std::any_of(fd.faces.begin(), fd.faces.end(), [&](const std::string& f) {
        return AsciiLower(f) == AsciiLower(face);
    });
    // A face that is not in the list is accepted unless CF_FORCEFONTEXIST is set; the comparison
    // ignores ASCII case.
    if (face.empty() || ((cf.Flags & CF_FORCEFONTEXIST) && !known)) {
        SetFocus(GetDlgItem(dialog, IDC_FONT_FACE));
        return false;
    }
    // Empty or non-numeric text converts to 0 and is refused below, while "12.5" is taken as 12.
    int points = std::atoi(ComboText(dialog, IDC_FONT_SIZE).c_str());
    if (points <= 0 || ((cf.Flags & CF_LIMITSIZE) && (points < cf.nSizeMin || points > cf.nSizeMax))) {
        SetFocus(GetDlgItem(dialog, IDC_FONT_SIZE));
        return false;
    }
    LRESULT style = SendDlgItemMessageA(dialog, IDC_FONT_STYLE, CB_GETCURSEL, 0, 0);
    if (style < 0) style = 0;
    LOGFONTA& lf = *cf.lpLogFont;
    // Everything the caller had in the structure is dropped here; fields not set below end up
    // zero.
    lf = LOGFONTA{};
    // Points become pixels, with 36 as half of 72 for rounding: 12 points at 96 pixels per inch
    // give 1188 / 72 = 16. The minus sign asks for character height rather than cell height.
    lf.lfHeight = -((points * PixelsPerInch(cf.hDC) + 36) / 72);
    lf.lfWeight = (style & 2) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (style & 1) ? 1 : 0;
    // Without CF_EFFECTS both fields stay zero, even if the hidden boxes were ticked.
    if (cf.Flags & CF_EFFECTS) {
        lf.lfUnderline = IsDlgButtonChecked(dialog, IDC_FONT_UNDERLINE) == BST_CHECKED;
        lf.lfStrikeOut = IsDlgButtonChecked(dialog, IDC_FONT_STRIKEOUT) == BST_CHECKED;
    }
    std::strncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    // The size is reported in tenths of a point, so 12 becomes 120.
    cf.iPointSize = points * 10;
    // REGULAR_FONTTYPE appears only for style 0; style 3 sets both the bold and the italic bit.
    cf.nFontType = static_cast<WORD>(SCREEN_FONTTYPE | ((style & 2) ? BOLD_FONTTYPE : 0) |
                                     ((style & 1) ? ITALIC_FONTTYPE : 0) | (style == 0 ? REGULAR_FONTTYPE : 0));
    if ((cf.Flags & CF_USESTYLE) && cf.lpszStyle) {
        char text[64] = "";
        SendDlgItemMessageA(dialog, IDC_FONT_STYLE, CB_GETLBTEXT, static_cast<WPARAM>(style), reinterpret_cast<LPARAM>(text));
        std::strcpy(cf.lpszStyle, text);
    }
    return true;
}

INT_PTR CALLBACK FontDialogProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_INITDIALOG) {
        auto* fd = reinterpret_cast<FontDialog*>(lp);
        FontDialogs()[dialog] = fd;
        fd->created = true;
        InitFontDialog(*fd, dialog);
        // The hook runs after the controls are filled, so it can adjust them, and it receives the
        // CHOOSEFONTA rather than the internal record.
        CallFontHook(*fd, dialog, WM_INITDIALOG, wp, reinterpret_cast<LPARAM>(fd->cf));
        return TRUE;
    }
    auto found = FontDialogs().find(dialog);
    // Messages sent before WM_INITDIALOG find no record and fall through to default handling.
    if (found == FontDialogs().end()) return FALSE;
    FontDialog& fd = *found->second;
    if (message == WM_DESTROY) {
        // The hook hears of the destruction while the record is still registered; the entry is
        // erased afterwards.
        CallFontHook(fd, dialog, message, wp, lp);
        FontDialogs().erase(found);
        return FALSE;
    }
    if (CallFontHook(fd, dialog, message, wp, lp)) return TRUE;
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wp)) {
    case IDOK:
        // On failure the dialog stays open with the focus on the offending box.
        if (AcceptFont(fd, dialog)) EndDialog(dialog, IDOK);
        return TRUE;
    case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
    case IDC_FONT_FACE:
    case IDC_FONT_SIZE:
        // The selected entry is copied into the edit at once because ComboText prefers the edit,
        // which could otherwise still hold the earlier text.
        if (HIWORD(wp) == CBN_SELCHANGE) {
            char text[LF_FACESIZE * 2] = "";
            LRESULT at = SendDlgItemMessageA(dialog, LOWORD(wp), CB_GETCURSEL, 0, 0);
            if (at >= 0 && SendDlgItemMessageA(dialog, LOWORD(wp), CB_GETLBTEXTLEN, at, 0) < static_cast<LRESULT>(sizeof text)) {
                SendDlgItemMessageA(dialog, LOWORD(wp), CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text));
                SetDlgItemTextA(dialog, LOWORD(wp), text);
            }
        }
        return TRUE;
    default: return FALSE;
    }
}

}  // namespace
}  // namespace platform::comdlg

extern "C" PLATFORM_API BOOL ChooseFontA(LPCHOOSEFONTA cf) {
    using namespace platform::comdlg;
    SetExtendedError(0);
    // The size is checked before any other field is read, since the layout is not established
    // until then.
    if (!cf || cf->lStructSize != sizeof(CHOOSEFONTA)) {
        SetExtendedError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    if (!cf->lpLogFont) {
        SetExtendedError(CDERR_INITIALIZATION);
        return FALSE;
    }
    if ((cf->Flags & CF_ENABLEHOOK) && !cf->lpfnHook) {
        SetExtendedError(CDERR_NOHOOK);
        return FALSE;
    }
    // Equal limits pass and allow a single size.
    if ((cf->Flags & CF_LIMITSIZE) && cf->nSizeMax < cf->nSizeMin) {
        SetExtendedError(CFERR_MAXLESSTHANMIN);
        return FALSE;
    }
    FontDialog fd;
    fd.cf = cf;
    fd.faces = Faces(cf->hDC, cf->Flags);
    if (fd.faces.empty()) {
        SetExtendedError(CFERR_NOFONTS);
        return FALSE;
    }
    HMODULE bundle = Bundle();
    if (!bundle) {
        SetExtendedError(CDERR_FINDRESFAILURE);
        return FALSE;
    }
    // This call blocks until the dialog ends, which keeps the local record valid for the dialog
    // procedure.
    INT_PTR result = DialogBoxParamA(bundle, MAKEINTRESOURCE(IDD_FONT), cf->hwndOwner, FontDialogProc,
                                     reinterpret_cast<LPARAM>(&fd));
    if (result == IDOK) return TRUE;
    // A dialog that ran and was ended from outside (-1) counts as cancelled.
    if (result == -1 && !fd.created) SetExtendedError(CDERR_DIALOGFAILURE);
    return FALSE;
}
