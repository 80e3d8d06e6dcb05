// The page set-up dialog: paper, orientation and margins, in thousandths
// of an inch or hundredths of a millimetre.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "COMDLG_ids.h"
#include "platform/win_profile.h"
#include "print_devices.h"
#include "print_page_sample.h"

namespace platform::comdlg {
namespace {

// State of one call, held on PageSetupDlgA's stack and reached by the dialog procedure through
// PageSetups. The controls change `working` and `sheet`; the device blocks, paper size and unit
// flags go back to the caller after the dialog has ended with OK.
struct PageSetup {
    PAGESETUPDLGA* psd = nullptr;
    // Printer and device mode as edited so far. Cancel drops them, because WriteChoice runs after
    // IDOK.
    PrinterChoice working;
    // Papers of working.device in combo order, so a combo index is also an index into codes, names
    // and sizes. Must be read again when the printer changes.
    PaperList papers;
    bool metric = false;  // hundredths of a millimetre
    RECT minimum{};
    SampleSheet sheet;  // what the sample page shows
    // Set on WM_INITDIALOG. Lets PageSetupDlgA tell a dialog that could not be made from one that
    // opened and then ended without IDOK.
    bool created = false;
};

// Finds the state for a window handle. The pointers are not owned; an entry lives from
// WM_INITDIALOG to WM_DESTROY.
std::map<HWND, PageSetup*>& PageSetups() {
    static std::map<HWND, PageSetup*> dialogs;
    return dialogs;
}

// Same order as Side: index 0 is left, 1 top, 2 right, 3 bottom. The loops over the margins use
// one index for both, so the two must change together.
constexpr int kMarginEdits[4] = {IDC_PAGE_LEFT, IDC_PAGE_TOP, IDC_PAGE_RIGHT, IDC_PAGE_BOTTOM};

LONG* Side(RECT& r, int i) { return i == 0 ? &r.left : i == 1 ? &r.top : i == 2 ? &r.right : &r.bottom; }

// Tenths of a millimetre in the dialog's unit.
LONG FromTenthsMm(LONG tenths, bool metric) {
    // In inches 2100 tenths of a millimetre give 2100 * 1000 / 254 = 8267.7, rounded to 8268; in
    // metric they give 21000 exactly.
    return metric ? tenths * 10 : static_cast<LONG>(std::lround(tenths * 1000.0 / 254.0));
}

// The paper of the device mode, portrait, in tenths of a millimetre.
POINT PaperTenths(const PrinterChoice& choice, const PaperList& papers) {
    const DEVMODEA& m = choice.mode;
    // Fallback for a paper code the printer does not list: 215.9 by 279.4 mm, which is 8.5 by 11
    // inches.
    POINT size{2159, 2794};
    auto at = std::find(papers.codes.begin(), papers.codes.end(), static_cast<WORD>(m.dmPaperSize));
    // The cast to WORD matters in the search above: dmPaperSize is signed, so a code over 32767
    // would be negative there and match nothing in the list.
    if (at != papers.codes.end()) size = papers.sizes[at - papers.codes.begin()];
    // An explicit width or length overrides the listed size, each on its own, but needs both its
    // field bit and a positive value.
    if ((m.dmFields & DM_PAPERWIDTH) && m.dmPaperWidth > 0) size.x = m.dmPaperWidth;
    if ((m.dmFields & DM_PAPERLENGTH) && m.dmPaperLength > 0) size.y = m.dmPaperLength;
    return size;
}

// Paper in the dialog's unit, turned as the user sees it. PaperTenths stays portrait, so the swap
// for landscape happens here and must not be repeated by callers.
POINT PaperSize(const PageSetup& ps) {
    POINT t = PaperTenths(ps.working, ps.papers);
    if (ps.working.mode.dmOrientation == DMORIENT_LANDSCAPE) std::swap(t.x, t.y);
    return POINT{FromTenthsMm(t.x, ps.metric), FromTenthsMm(t.y, ps.metric)};
}

std::string FormatMargin(LONG value, bool metric) {
    char text[32];
    // Metric values show millimetres with one decimal, inches two: 2500 becomes "25.0" and 750
    // becomes "0.75". ParseMargin uses the same factors backwards.
    std::snprintf(text, sizeof text, metric ? "%.1f" : "%.2f", value / (metric ? 100.0 : 1000.0));
    return text;
}

// Reads one margin edit and writes `value` on success alone, so UpdateSample can keep the old
// margin while the user is halfway through typing.
bool ParseMargin(HWND dialog, int id, bool metric, LONG& value) {
    char text[32] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    // Accepts a decimal comma: "0,25" becomes "0.25" and then 250 in inches.
    std::replace(text, text + sizeof text, ',', '.');
    char* end = nullptr;
    double number = std::strtod(text, &end);
    // An empty edit needs its own test, since strtod would return 0 with `end` on the terminator.
    // Text left over after the number, as in "1 in", is refused too.
    if (!*text || !end || *end != 0 || number < 0) return false;
    value = static_cast<LONG>(std::lround(number * (metric ? 100.0 : 1000.0)));
    return true;
}

// Reloads the paper list from the working printer before searching it. With no match the combo
// gets -1, no selection, and TakePaper then leaves the paper code alone.
void ShowPaper(PageSetup& ps, HWND dialog) {
    ps.papers = PapersOf(ps.working.device);
    auto at = std::find(ps.papers.codes.begin(), ps.papers.codes.end(), static_cast<WORD>(ps.working.mode.dmPaperSize));
    FillCombo(dialog, IDC_SETUP_PAPER, ps.papers.names,
              at == ps.papers.codes.end() ? -1 : static_cast<int>(at - ps.papers.codes.begin()));
    bool landscape = ps.working.mode.dmOrientation == DMORIENT_LANDSCAPE;
    CheckRadioButton(dialog, IDC_SETUP_PORTRAIT, IDC_SETUP_LANDSCAPE, landscape ? IDC_SETUP_LANDSCAPE : IDC_SETUP_PORTRAIT);
}

HelpRequest PageSetupHelp(PAGESETUPDLGA& psd) {
    // Carries the PAGESETUPDLGA pointer as the help data, which SendHelp passes to the owner as
    // lParam.
    return HelpRequest{(psd.Flags & PSD_SHOWHELP) != 0, psd.hwndOwner, reinterpret_cast<LPARAM>(&psd)};
}

// The sample follows the paper, the orientation and the margins as typed
// (a margin that does not read as a number keeps its last value).
void UpdateSample(PageSetup& ps, HWND dialog) {
    SampleSheet& s = ps.sheet;
    s.psd = ps.psd;
    s.paperCode = static_cast<WORD>(ps.working.mode.dmPaperSize);
    s.landscape = ps.working.mode.dmOrientation == DMORIENT_LANDSCAPE;
    s.paper = PaperSize(ps);
    s.minimum = ps.minimum;
    for (int i = 0; i < 4; ++i) {
        LONG value = 0;
        // The edit may be absent from a caller's own template; its margin then stays as
        // InitPageSetup set it.
        if (GetDlgItem(dialog, kMarginEdits[i]) && ParseMargin(dialog, kMarginEdits[i], ps.metric, value))
            *Side(s.margins, i) = value;
    }
    RefreshSamplePage(dialog);
}

void InitPageSetup(PageSetup& ps, HWND dialog) {
    const DWORD flags = ps.psd->Flags;
    // Fills in an order UpdateSample depends on: the paper list and margin edits must be in place
    // before the sample is worked out from them.
    ShowPaper(ps, dialog);
    FillCombo(dialog, IDC_SETUP_SOURCE, {BundleString(IDS_PRINT_SOURCE_AUTO)}, 0);
    SetDlgItemTextA(dialog, IDC_PAGE_MARGINS, BundleString(ps.metric ? IDS_PAGE_MARGINS_MM : IDS_PAGE_MARGINS_INCHES).c_str());
    for (int i = 0; i < 4; ++i) {
        SetDlgItemTextA(dialog, kMarginEdits[i], FormatMargin(*Side(ps.psd->rtMargin, i), ps.metric).c_str());
        EnableItem(dialog, kMarginEdits[i], !(flags & PSD_DISABLEMARGINS));
    }
    EnableItem(dialog, IDC_SETUP_PORTRAIT, !(flags & PSD_DISABLEORIENTATION));
    EnableItem(dialog, IDC_SETUP_LANDSCAPE, !(flags & PSD_DISABLEORIENTATION));
    EnableItem(dialog, IDC_SETUP_PAPER, !(flags & PSD_DISABLEPAPER));
    EnableItem(dialog, IDC_SETUP_SOURCE, !(flags & PSD_DISABLEPAPER));
    EnableItem(dialog, IDC_PAGE_PRINTER_BUTTON, !(flags & PSD_DISABLEPRINTER));
    ShowHelpButton(PageSetupHelp(*ps.psd), dialog);
    // Seeds the sample with the caller's margins first, as the fallback for an edit that is absent
    // or does not parse.
    ps.sheet.margins = ps.psd->rtMargin;
    UpdateSample(ps, dialog);
    // Hands over the address of ps.sheet. It outlasts the dialog, because ps belongs to
    // PageSetupDlgA, which waits for the dialog to end.
    AttachSamplePage(dialog, &ps.sheet);
}

// Paper and orientation from the controls into the working choice.
void TakePaper(PageSetup& ps, HWND dialog) {
    DEVMODEA& m = ps.working.mode;
    int paper = ComboSelection(dialog, IDC_SETUP_PAPER);
    if (paper >= 0 && paper < static_cast<int>(ps.papers.codes.size()) &&
        ps.papers.codes[paper] != static_cast<WORD>(m.dmPaperSize)) {
        m.dmPaperSize = static_cast<short>(ps.papers.codes[paper]);
        // Clears any explicit size of the old paper; otherwise PaperTenths would let it override
        // the size of the newly chosen code. Choosing the same paper again skips this and keeps a
        // custom size.
        m.dmFields = (m.dmFields | DM_PAPERSIZE) & ~(DM_PAPERLENGTH | DM_PAPERWIDTH);
    }
    // With neither button checked, or neither present in the template, the orientation stays as it
    // was.
    if (IsDlgButtonChecked(dialog, IDC_SETUP_LANDSCAPE) == BST_CHECKED)
        m.dmOrientation = DMORIENT_LANDSCAPE;
    else if (IsDlgButtonChecked(dialog, IDC_SETUP_PORTRAIT) == BST_CHECKED)
        m.dmOrientation = DMORIENT_PORTRAIT;
    m.dmFields |= DM_ORIENTATION;
}

// The margins must leave some of the page and respect the minimum margins.
bool AcceptPageSetup(PageSetup& ps, HWND dialog) {
    // Must come first: the margins are checked against PaperSize, which reads the working mode
    // that TakePaper updates.
    TakePaper(ps, dialog);
    // Works on a copy, so a refusal leaves the caller's margins untouched. A side without an edit
    // keeps the caller's value.
    RECT margins = ps.psd->rtMargin;
    bool ok = true;
    for (int i = 0; i < 4 && ok; ++i)
        if (GetDlgItem(dialog, kMarginEdits[i]))
            ok = ParseMargin(dialog, kMarginEdits[i], ps.metric, *Side(margins, i)) && *Side(margins, i) >= *Side(ps.minimum, i);
    POINT paper = PaperSize(ps);
    // Opposite margins must add up to less than the paper: on 8500 wide Letter, 5000 + 4000 is
    // refused, and so is exactly 8500.
    ok = ok && margins.left + margins.right < paper.x && margins.top + margins.bottom < paper.y;
    if (!ok) {
        MessageBoxA(dialog, BundleString(IDS_PAGE_BAD_MARGINS).c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    ps.psd->rtMargin = margins;
    return true;
}

// Returns 0 when no hook is enabled, which the procedure reads as "not handled".
UINT_PTR CallPageSetupHook(const PageSetup& ps, HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    if (!(ps.psd->Flags & PSD_ENABLEPAGESETUPHOOK) || !ps.psd->lpfnPageSetupHook) return 0;
    return ps.psd->lpfnPageSetupHook(dialog, message, wp, lp);
}

INT_PTR CALLBACK PageSetupProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_INITDIALOG) {
        auto* ps = reinterpret_cast<PageSetup*>(lp);
        // Registered before InitPageSetup, so a message that arrives while the controls are being
        // filled already finds its state.
        PageSetups()[dialog] = ps;
        ps->created = true;
        InitPageSetup(*ps, dialog);
        // The hook gets the caller's PAGESETUPDLGA in lParam in place of our own PageSetup, and
        // runs after the controls are filled so it can change them.
        CallPageSetupHook(*ps, dialog, WM_INITDIALOG, wp, reinterpret_cast<LPARAM>(ps->psd));
        return TRUE;
    }
    auto found = PageSetups().find(dialog);
    // Messages before WM_INITDIALOG or after WM_DESTROY have no state and get default handling.
    if (found == PageSetups().end()) return FALSE;
    PageSetup& ps = *found->second;
    if (message == WM_DESTROY) {
        // The hook is told before the entry goes; its answer is ignored so that the entry is
        // removed in any case.
        CallPageSetupHook(ps, dialog, message, wp, lp);
        PageSetups().erase(found);
        return FALSE;
    }
    // A nonzero answer ends handling here, so a hook can take over even the OK button.
    if (CallPageSetupHook(ps, dialog, message, wp, lp)) return TRUE;
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wp)) {
    case IDOK:
        if (AcceptPageSetup(ps, dialog)) EndDialog(dialog, IDOK);
        return TRUE;
    case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
    case IDC_PRINT_HELP: SendHelp(PageSetupHelp(*ps.psd), dialog); return TRUE;
    case IDC_PAGE_PRINTER_BUTTON: {
        // Takes the page's current choices into `working` first, so the printer dialog starts from
        // what is on screen. If it is accepted, the paper list and sample are rebuilt, as another
        // printer may offer other papers.
        TakePaper(ps, dialog);
        bool failed = false;
        if (RunSetupDialog(dialog, ps.working, TemplateChoice{}, nullptr, 0, failed, PageSetupHelp(*ps.psd))) {
            ShowPaper(ps, dialog);
            UpdateSample(ps, dialog);
        }
        return TRUE;
    }
    case IDC_SETUP_PAPER:
        if (HIWORD(wp) == CBN_SELCHANGE) {
            TakePaper(ps, dialog);
            UpdateSample(ps, dialog);
        }
        return TRUE;
    case IDC_SETUP_PORTRAIT:
    case IDC_SETUP_LANDSCAPE:
        if (HIWORD(wp) == BN_CLICKED) {
            TakePaper(ps, dialog);
            UpdateSample(ps, dialog);
        }
        return FALSE;
    case IDC_PAGE_LEFT:
    case IDC_PAGE_TOP:
    case IDC_PAGE_RIGHT:
    case IDC_PAGE_BOTTOM:
        if (HIWORD(wp) == EN_CHANGE) UpdateSample(ps, dialog);
        return TRUE;
    default: return FALSE;
    }
}

bool LocaleIsMetric() {
    char measure[8] = "";
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, measure, sizeof measure);
    // Measure "0" means metric. If the call fails the buffer stays empty and inches are used.
    return measure[0] == '0';
}

DWORD CheckPageSetupRequest(const PAGESETUPDLGA& psd) {
    if ((psd.Flags & PSD_ENABLEPAGESETUPHOOK) && !psd.lpfnPageSetupHook) return CDERR_NOHOOK;
    if ((psd.Flags & PSD_ENABLEPAGEPAINTHOOK) && !psd.lpfnPagePaintHook) return CDERR_NOHOOK;
    if ((psd.Flags & PSD_ENABLEPAGESETUPTEMPLATEHANDLE) && !psd.hPageSetupTemplate) return CDERR_NOTEMPLATE;
    // Defaults are returned in new blocks, so both handles must be null on entry.
    if ((psd.Flags & PSD_RETURNDEFAULT) && (psd.hDevMode || psd.hDevNames)) return PDERR_RETDEFFAILURE;
    return 0;
}

TemplateChoice PageTemplate(const PAGESETUPDLGA& psd) {
    TemplateChoice t;
    t.custom = psd.Flags & (PSD_ENABLEPAGESETUPTEMPLATE | PSD_ENABLEPAGESETUPTEMPLATEHANDLE);
    t.instance = psd.hInstance;
    // The handle flag wins over the name flag: the name is then null and the handle alone is used.
    t.name = (psd.Flags & PSD_ENABLEPAGESETUPTEMPLATEHANDLE) ? nullptr : psd.lpPageSetupTemplateName;
    t.handle = (psd.Flags & PSD_ENABLEPAGESETUPTEMPLATEHANDLE) ? psd.hPageSetupTemplate : nullptr;
    return t;
}

}  // namespace
}  // namespace platform::comdlg

extern "C" PLATFORM_API BOOL PageSetupDlgA(LPPAGESETUPDLGA psd) {
    using namespace platform::comdlg;
    // Cleared at the start, so a later cancel returns FALSE with error 0 and the caller can tell
    // it from a failure.
    SetExtendedError(0);
    if (!psd || psd->lStructSize != sizeof(PAGESETUPDLGA)) {
        SetExtendedError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    DWORD error = CheckPageSetupRequest(*psd);
    if (!error) error = CheckTemplate(PageTemplate(*psd));
    if (error) {
        SetExtendedError(error);
        return FALSE;
    }
    PageSetup ps;
    ps.psd = psd;
    // An explicit flag beats the locale, and metric wins if both unit flags are set.
    ps.metric = (psd->Flags & PSD_INHUNDREDTHSOFMILLIMETERS) ||
                (!(psd->Flags & PSD_INTHOUSANDTHSOFINCHES) && LocaleIsMetric());
    if (psd->Flags & PSD_RETURNDEFAULT) {
        ps.working = DefaultChoice();
    } else if (DWORD e = ReadChoice(psd->hDevMode, psd->hDevNames, ps.working)) {
        SetExtendedError(e);
        return FALSE;
    }
    // Needed for PSD_RETURNDEFAULT, where no dialog runs ShowPaper but PaperSize below still looks
    // up the paper.
    ps.papers = PapersOf(ps.working.device);
    // Our printers print to the paper's edge: no minimum unless the caller's.
    ps.minimum = (psd->Flags & PSD_MINMARGINS) ? psd->rtMinMargin : RECT{0, 0, 0, 0};
    if (!(psd->Flags & PSD_MARGINS)) {
        // About one inch on each side in either unit: 1000 thousandths, or 2500 hundredths, which
        // is 25 mm.
        LONG inch = ps.metric ? 2500 : 1000;
        psd->rtMargin = RECT{inch, inch, inch, inch};
    }
    if (!(psd->Flags & PSD_RETURNDEFAULT)) {
        bool created = false;
        INT_PTR result = RunPrintTemplate(PageTemplate(*psd), IDD_PAGE_SETUP, psd->hwndOwner, PageSetupProc,
                                          reinterpret_cast<LPARAM>(&ps), created);
        if (result != IDOK) {
            // Error 0 stays for a cancel and for a dialog that had already reached WM_INITDIALOG.
            if (result == -1 && !ps.created) SetExtendedError(CDERR_DIALOGFAILURE);
            return FALSE;
        }
    }
    if (!WriteChoice(ps.working, psd->hDevMode, psd->hDevNames)) {
        SetExtendedError(CDERR_MEMALLOCFAILURE);
        return FALSE;
    }
    psd->rtMinMargin = ps.minimum;
    psd->ptPaperSize = PaperSize(ps);
    // Leaves exactly one unit flag set, so the caller knows how to read the sizes even when the
    // locale chose.
    psd->Flags = (psd->Flags & ~static_cast<DWORD>(PSD_INTHOUSANDTHSOFINCHES | PSD_INHUNDREDTHSOFMILLIMETERS)) |
                 (ps.metric ? PSD_INHUNDREDTHSOFMILLIMETERS : PSD_INTHOUSANDTHSOFINCHES);
    return TRUE;
}
