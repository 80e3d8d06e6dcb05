// Property sheets in wizard mode: a modal frame with Back, Next, Finish and
// Cancel below the pages; each page is a child dialog made from its template
// the first time it is shown, and told of every move by PSN_ notifications.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "dialog_internal.h"
#include "platform/win_error.h"
#include "platform/win_prsht.h"

namespace platform::user {
namespace {

// Runs a modal wizard from a caller's property sheet header. PropertySheetA copies the pages and
// their templates into a Sheet on its stack, sizes a frame around them and runs it with FrameProc.
// Button clicks and PSM_ messages reach FrameProc, which finds the Sheet by window handle and
// moves between pages by asking their procedures through PSN_ notifications. The answers steer a
// move: zero goes on, -1 stays or skips, and another value names a page by template id. The Sheet
// must be filled before the frame runs, and its handle erased before it goes out of scope.
constexpr int kButtonCx = 50, kButtonCy = 14, kWizardMargin = 7, kLineId = 0x3026;

// `info` is a copy whose address goes to the page's WM_INITDIALOG and callback, so the vector
// holding it must not be resized once pages are being made.
struct WizardPage {
    PROPSHEETPAGEA info{};
    DialogTemplate layout;
    HWND window = nullptr;
};

struct Sheet {
    DWORD flags = 0;
    std::vector<WizardPage> pages;
    int start = 0;
    // Stays -1 until ShowPage runs for the first time; CurrentPage turns that into a null window,
    // which the callers test for.
    int current = -1;
    HWND window = nullptr;
};

std::map<HWND, Sheet*>& Sheets() {
    static std::map<HWND, Sheet*> sheets;
    return sheets;
}

Sheet* SheetOf(HWND window) {
    auto it = Sheets().find(window);
    return it == Sheets().end() ? nullptr : it->second;
}

bool PageLayout(const PROPSHEETPAGEA& page, DialogTemplate& t) {
    if (page.dwFlags & PSP_DLGINDIRECT) return DecodeStoredDialogTemplate(page.pResource, t);
    return LoadDialogTemplate(page.hInstance, page.pszTemplate, t);
}

// A page sits in the frame as a child control without a frame of its own.
void AsChild(DialogTemplate& t) {
    // WS_VISIBLE is dropped so that a new page stays hidden until it has accepted PSN_SETACTIVE
    // and ShowPage reveals it.
    t.style &= ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | DS_CENTER | WS_VISIBLE |
                 WS_DISABLED);
    t.style |= WS_CHILD | DS_CONTROL;
    // Lets Tab in the frame step into the page's controls, as if they were the frame's own.
    t.exStyle |= WS_EX_CONTROLPARENT;
    t.x = t.y = 0;
    t.menu = TemplateRef{};
}

// The frame: as large as the largest page, the buttons in a row below an
// etched line, Finish in Next's place.
DialogTemplate FrameLayout(const PROPSHEETHEADERA& header, const std::vector<WizardPage>& pages) {
    DialogTemplate t;
    // The button row sets the least width: 4 * 50 + 4 * 7 = 228 units. With that width Cancel
    // starts at 171, Next at 114 and Back at 64, touching Next.
    int cx = 4 * kButtonCx + 4 * kWizardMargin, cy = 0;
    for (const WizardPage& p : pages) {
        cx = std::max<int>(cx, p.layout.cx);
        cy = std::max<int>(cy, p.layout.cy);
    }
    // `pages` must not be empty. Dialog units depend on the font, so the frame takes the first
    // page's font to make its units match that page's.
    const DialogTemplate& first = pages.front().layout;
    t.pointSize = first.pointSize;
    t.weight = first.weight;
    t.italic = first.italic;
    t.charset = first.charset;
    t.faceName = first.faceName;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | WS_VISIBLE;
    t.exStyle = WS_EX_CONTROLPARENT;
    t.caption = header.pszCaption ? header.pszCaption : "";
    t.cx = static_cast<int16_t>(cx);
    // For pages 100 units high the line lies at 107, the buttons at 114, and the frame is 114 + 14
    // + 7 = 135 high.
    const int buttonY = cy + 2 * kWizardMargin;
    t.cy = static_cast<int16_t>(buttonY + kButtonCy + kWizardMargin);
    const int cancelX = cx - kWizardMargin - kButtonCx, nextX = cancelX - kWizardMargin - kButtonCx, backX = nextX - kButtonCx;
    const DWORD button = BS_PUSHBUTTON | WS_TABSTOP;
    t.controls.push_back(TemplateControl("STATIC", "", kLineId, SS_ETCHEDHORZ | WS_VISIBLE, 0, cy + kWizardMargin, cx, 1));
    t.controls.push_back(TemplateControl("BUTTON", "< &Back", ID_PSBACK, button | WS_VISIBLE, backX, buttonY, kButtonCx,
                                         kButtonCy));
    t.controls.push_back(TemplateControl("BUTTON", "&Next >", ID_PSNEXT, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE,
                                         nextX, buttonY, kButtonCx, kButtonCy));
    // Made without WS_VISIBLE because it shares Next's place; SetButtons shows one and hides the
    // other.
    t.controls.push_back(TemplateControl("BUTTON", "Finish", ID_PSFINISH, button, nextX, buttonY, kButtonCx,
                                         kButtonCy));
    t.controls.push_back(TemplateControl("BUTTON", "Cancel", IDCANCEL, button | WS_VISIBLE, cancelX, buttonY,
                                         kButtonCx, kButtonCy));
    return t;
}

// The result is what the page stored in DWLP_MSGRESULT before returning TRUE. A page that doesn't
// handle the code yields 0, which the callers take as consent.
LRESULT NotifyPage(Sheet& s, HWND page, UINT code) {
    PSHNOTIFY note{};
    note.hdr.hwndFrom = s.window;
    note.hdr.idFrom = 0;
    note.hdr.code = code;
    return SendMessageA(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&note));
}

// The page a notification's answer names by its template id; -1 for none.
int PageOfTemplate(const Sheet& s, LRESULT id) {
    for (size_t i = 0; i < s.pages.size(); ++i) {
        const PROPSHEETPAGEA& p = s.pages[i].info;
        // Pages given by an in-memory template or a string name have a pointer here, not an id, so
        // they can't be matched.
        if (!(p.dwFlags & PSP_DLGINDIRECT) && IS_INTRESOURCE(p.pszTemplate) &&
            reinterpret_cast<uintptr_t>(p.pszTemplate) == static_cast<uintptr_t>(id))
            return static_cast<int>(i);
    }
    return -1;
}

bool MakePage(Sheet& s, WizardPage& p) {
    if (p.window) return true;
    // The callback comes before the window exists, and a zero return stops the page from being
    // made.
    if ((p.info.dwFlags & PSP_USECALLBACK) && p.info.pfnCallback &&
        !p.info.pfnCallback(nullptr, PSPCB_CREATE, &p.info))
        return false;
    // Works on a copy, so `layout` keeps the template as it was decoded.
    DialogTemplate t = p.layout;
    AsChild(t);
    p.window = CreateDialogFromTemplate(t, p.info.hInstance, s.window, p.info.pfnDlgProc,
                                        reinterpret_cast<LPARAM>(&p.info));
    return p.window != nullptr;
}

void ShowPage(Sheet& s, int index) {
    HWND page = s.pages[static_cast<size_t>(index)].window;
    // The old page is hidden only here, after the new one has accepted, so a refused move leaves
    // the screen as it was.
    if (s.current >= 0 && s.current != index) ShowWindow(s.pages[static_cast<size_t>(s.current)].window, SW_HIDE);
    s.current = index;
    ShowWindow(page, SW_SHOW);
    HWND first = GetNextDlgTabItem(page, nullptr, FALSE);
    // A page with no usable tab stop leaves the focus on the frame's default button, so the
    // keyboard still works.
    HWND focus = first && IsWindowVisible(first) && IsWindowEnabled(first) ? first : DefaultButton(s.window);
    if (focus) DialogSetFocus(s.window, focus);
}

// Shows the page at `index`, or the first one after it in `direction` that
// accepts activation; false when none does.
bool GoTo(Sheet& s, int index, int direction) {
    const int count = static_cast<int>(s.pages.size());
    // Pages can redirect to each other without end, so the number of attempts is bounded: with 3
    // pages, at most 4 are asked.
    for (int tries = 0; index >= 0 && index < count && tries <= count; ++tries) {
        WizardPage& page = s.pages[static_cast<size_t>(index)];
        if (!MakePage(s, page)) return false;
        const LRESULT answer = NotifyPage(s, page.window, PSN_SETACTIVE);
        if (answer == 0) {
            ShowPage(s, index);
            return true;
        }
        // -1 skips to the neighbour in `direction`. An unknown id becomes index -1, which ends the
        // loop with false.
        index = answer == -1 ? index + direction : PageOfTemplate(s, answer);
    }
    return false;
}

HWND CurrentPage(const Sheet& s) { return s.current >= 0 ? s.pages[static_cast<size_t>(s.current)].window : nullptr; }

void MoveToPage(Sheet& s, int direction) {
    HWND page = CurrentPage(s);
    if (!page) return;
    const LRESULT answer = NotifyPage(s, page, direction > 0 ? PSN_WIZNEXT : PSN_WIZBACK);
    if (answer == -1) return;
    const int target = answer == 0 ? s.current + direction : PageOfTemplate(s, answer);
    // Tested before PSN_KILLACTIVE, so Next on the last page (index 2 of 3 gives target 3) does
    // not tell the page it is losing activation.
    if (target < 0 || target >= static_cast<int>(s.pages.size())) return;
    if (NotifyPage(s, page, PSN_KILLACTIVE) != 0) return;
    if (!GoTo(s, target, direction)) NotifyPage(s, page, PSN_SETACTIVE);  // nowhere to go: it stays active
}

void Finish(Sheet& s) {
    HWND page = CurrentPage(s);
    // PSN_KILLACTIVE is not sent here: the answer to PSN_WIZFINISH alone decides, and any nonzero
    // value keeps the wizard open.
    if (page && NotifyPage(s, page, PSN_WIZFINISH) != 0) return;
    EndDialog(s.window, 1);
}

void Cancel(Sheet& s) {
    HWND page = CurrentPage(s);
    if (page && NotifyPage(s, page, PSN_QUERYCANCEL) != 0) return;
    // Only pages that were made hear of the reset, in page order, while their windows still exist.
    for (WizardPage& p : s.pages)
        if (p.window) NotifyPage(s, p.window, PSN_RESET);
    EndDialog(s.window, 0);
}

void SetButtons(Sheet& s, DWORD flags) {
    HWND back = GetDlgItem(s.window, ID_PSBACK), next = GetDlgItem(s.window, ID_PSNEXT);
    HWND finish = GetDlgItem(s.window, ID_PSFINISH);
    EnableWindow(back, (flags & PSWIZB_BACK) != 0);
    EnableWindow(next, (flags & PSWIZB_NEXT) != 0);
    // A disabled Finish still takes Next's place: PSWIZB_DISABLEDFINISH shows it greyed and makes
    // it the default button, while PSWIZB_FINISH also enables it.
    const bool finishing = (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
    EnableWindow(finish, (flags & PSWIZB_FINISH) != 0);
    if (!(s.flags & PSH_WIZARDHASFINISH)) {
        ShowWindow(next, finishing ? SW_HIDE : SW_SHOW);
        ShowWindow(finish, finishing ? SW_SHOW : SW_HIDE);
    }
    const int defaultId = finishing ? ID_PSFINISH : ID_PSNEXT;
    SendMessageA(s.window, DM_SETDEFID, static_cast<WPARAM>(defaultId), 0);
    // Keyboard input would be lost on a button just disabled, so the focus moves to the default
    // one. A focus outside this sheet is left alone.
    HWND focus = GetFocus();
    if (focus && !IsWindowEnabled(focus) && IsChild(s.window, focus))
        DialogSetFocus(s.window, GetDlgItem(s.window, defaultId));
}

void PressWizardButton(Sheet& s, int button) {
    // Indexed by the PSBTN_ numbers; the zeros are OK and Apply, which a wizard lacks.
    static const int kIds[] = {ID_PSBACK, ID_PSNEXT, ID_PSFINISH, 0, 0, IDCANCEL};
    if (button < 0 || button >= static_cast<int>(std::size(kIds)) || !kIds[button]) return;
    HWND control = GetDlgItem(s.window, kIds[button]);
    // Clicking the button sends the request through WM_COMMAND, the same path as a user's click,
    // so the page is asked as usual.
    if (control && IsWindowEnabled(control)) SendMessageA(control, BM_CLICK, 0, 0);
}

// A dialog procedure's return value only says whether the message was handled; the sender's result
// has to go through DWLP_MSGRESULT.
INT_PTR Answer(HWND window, LONG_PTR result) {
    SetWindowLongPtrA(window, DWLP_MSGRESULT, result);
    return TRUE;
}

INT_PTR CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* s = reinterpret_cast<Sheet*>(lParam);
        s->window = window;
        // Registered before the first page is activated, because that page may already send PSM_
        // messages, and these are dropped while SheetOf finds nothing.
        Sheets()[window] = s;
        // Comes before GoTo so that the buttons the page picks in PSN_SETACTIVE replace these
        // defaults.
        SetButtons(*s, PSWIZB_BACK | PSWIZB_NEXT);
        if (!GoTo(*s, s->start, 1)) EndDialog(window, -1);
        // FALSE keeps the focus ShowPage has set; TRUE would let the dialog manager choose its
        // own.
        return FALSE;
    }
    Sheet* s = SheetOf(window);
    if (!s) return FALSE;
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED) return FALSE;
        switch (LOWORD(wParam)) {
        case ID_PSBACK: MoveToPage(*s, -1); return TRUE;
        case ID_PSNEXT: MoveToPage(*s, 1); return TRUE;
        case ID_PSFINISH: Finish(*s); return TRUE;
        case IDCANCEL: Cancel(*s); return TRUE;
        default: return FALSE;
        }
    case PSM_SETWIZBUTTONS: SetButtons(*s, static_cast<DWORD>(lParam)); return Answer(window, TRUE);
    case PSM_PRESSBUTTON: PressWizardButton(*s, static_cast<int>(wParam)); return Answer(window, TRUE);
    case PSM_GETCURRENTPAGEHWND: return Answer(window, reinterpret_cast<LONG_PTR>(CurrentPage(*s)));
    case PSM_SETCURSEL: {
        const int index = static_cast<int>(wParam);
        if (index < 0 || index >= static_cast<int>(s->pages.size())) return Answer(window, FALSE);
        HWND page = CurrentPage(*s);
        if (page && NotifyPage(*s, page, PSN_KILLACTIVE) != 0) return Answer(window, FALSE);
        // The direction matters only if the target page refuses: a jump from 0 to 2 then searches
        // upward, one from 2 to 0 downward.
        return Answer(window, GoTo(*s, index, index >= s->current ? 1 : -1));
    }
    case PSM_CHANGED:
    case PSM_UNCHANGED: return Answer(window, TRUE);
    default: return FALSE;
    }
}

bool CollectPages(const PROPSHEETHEADERA& header, Sheet& s) {
    if (!(header.dwFlags & PSH_PROPSHEETPAGE) || !header.ppsp || header.nPages == 0) return false;
    s.pages.resize(header.nPages);
    for (UINT i = 0; i < header.nPages; ++i) {
        WizardPage& p = s.pages[i];
        const PROPSHEETPAGEA& given = header.ppsp[i];
        // Copies no more than the caller's dwSize, so fields missing from a shorter structure stay
        // zero. A dwSize of 0 counts as the full size.
        std::memcpy(&p.info, &given, std::min<size_t>(sizeof p.info, given.dwSize ? given.dwSize : sizeof p.info));
        if (!PageLayout(p.info, p.layout)) return false;
    }
    s.start = 0;
    if (header.dwFlags & PSH_USEPSTARTPAGE) {
        const int named = IS_INTRESOURCE(header.pStartPage)
            ? PageOfTemplate(s, static_cast<LRESULT>(reinterpret_cast<uintptr_t>(header.pStartPage)))
            : -1;
        // A start page that can't be found gives -1, and max turns it into the first page.
        s.start = std::max(named, 0);
    } else if (header.nStartPage < header.nPages) {
        s.start = static_cast<int>(header.nStartPage);
    }
    return true;
}

void ReleasePages(Sheet& s) {
    for (WizardPage& p : s.pages)
        if ((p.info.dwFlags & PSP_USECALLBACK) && p.info.pfnCallback)
            p.info.pfnCallback(nullptr, PSPCB_RELEASE, &p.info);
}

}  // namespace

HWND PropertySheetPage(HWND sheet) {
    Sheet* s = SheetOf(sheet);
    return s ? CurrentPage(*s) : nullptr;
}

}  // namespace platform::user

using namespace platform::user;

extern "C" PLATFORM_API INT_PTR PropertySheetA(LPCPROPSHEETHEADERA header) {
    if (!header) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (!(header->dwFlags & PSH_WIZARD) || (header->dwFlags & PSH_MODELESS)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return -1;
    }
    Sheet sheet;
    sheet.flags = header->dwFlags;
    // Cleared so that an error set while the templates load can be told from none; in the latter
    // case ERROR_INVALID_PARAMETER is reported.
    SetLastError(ERROR_SUCCESS);
    if (!CollectPages(*header, sheet)) {
        if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    const platform::DialogTemplate frame = FrameLayout(*header, sheet.pages);
    const INT_PTR result = platform::RunDialogFromTemplate(frame, header->hInstance, header->hwndParent, FrameProc,
                                                           reinterpret_cast<LPARAM>(&sheet),
                                                           DialogKey(header->pszCaption));
    // The map points at this function's local Sheet, so the entry must go before it returns. If
    // the frame never reached WM_INITDIALOG the key is null and nothing is erased.
    Sheets().erase(sheet.window);
    ReleasePages(sheet);
    return result;
}
