/*
 * Runs the window side of the start-up dialog and its recent-files page, and reaches the behaviour
 * behind them through one shared table of function pointers. Both message procedures answer the
 * dialog library's control queries first; the page then offers static colours and painting to the
 * hooks and leaves the rest to its base class. Button clicks go from the page to its dialog, which
 * hands a command number to the frame hook. The colour procedure is read once, when the page
 * initialises, while the other hooks are looked up at the moment of use and may be filled later.
 */
#include "startup_dialog.h"

#include <new>

#include "dialog_kit.h"
#include "name_maps.h"
#include "neighbours.h"
#include "prop_atoms.h"

namespace {

constexpr UINT kCommandNewDocument = 1002;
constexpr UINT kCommandOpen = 1005;
constexpr UINT kCommandSqlQuery = 2010;
// The page's previous dialog procedure, kept while the colour procedure runs.
constexpr int kPropPreviousDialogProc = 24;

// RegisterWindowMessageA gives 0 on failure, and 0 is also WM_NULL. The first test keeps a plain
// WM_NULL from being taken for a query and its lParam from being used as a pointer.
bool IsDlgLibQuery(UINT message) {
    return message != 0 && (message == DlgLibSetFontMessage() || message == DlgLibSubclassMessage());
}

}  // namespace

// Created on first use, so it can already be filled during static initialisation.
StartupDialogHooks& StartupHooks() {
    static StartupDialogHooks hooks;
    return hooks;
}

// The system returns the same number for the same string throughout a session, so separate modules
// agree on it without sharing a constant.
UINT DlgLibSetFontMessage() {
    static const UINT message = RegisterWindowMessageA("QRNDLG_SETFONT");
    return message;
}

UINT DlgLibSubclassMessage() {
    static const UINT message = RegisterWindowMessageA("QRNDLG_SUBCLASSWND");
    return message;
}

// ---- the dialog

AStartupDlg::AStartupDlg(CWnd* parent, UINT templateId) : ASqlAssPanelFrame(templateId, parent) {}

// Placement new runs the constructor in the caller's block, which must be large enough and aligned
// for the class; null memory gives null.
AStartupDlg* StartupDlgConstruct(void* object, CWnd* parent) {
    return object ? new (object) AStartupDlg(parent) : nullptr;
}

LRESULT AStartupDlg::OnDlgLibControl(HWND control, int32_t* flag) {
    if (!flag) return 0;
    // GetDlgItem returns null for a missing id. Without the test on `control`, a null control
    // would match it and clear the flag.
    if (control && m_hWnd) {
        for (int id : {IDC_STARTUP_HEADLINE, IDC_STARTUP_SUBHEADLINE, IDC_PANEL_CAPTION})
            if (control == ::GetDlgItem(m_hWnd, id)) *flag = 0;
    }
    return *flag;
}

void AStartupDlg::RunFrameCommand(UINT command) {
    if (StartupHooks().runFrameCommand) StartupHooks().runFrameCommand(this, command);
}

LRESULT AStartupDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsDlgLibQuery(message)) return OnDlgLibControl(reinterpret_cast<HWND>(wParam), reinterpret_cast<int32_t*>(lParam));
    // This message comes before the change takes effect, and its WINDOWPOS may be edited:
    // SWP_NOSIZE drops the new size while a move still goes through.
    if (message == WM_WINDOWPOSCHANGING && m_bKeepSize && lParam)
        reinterpret_cast<WINDOWPOS*>(lParam)->flags |= SWP_NOSIZE;
    return ASqlAssPanelFrame::WindowProc(message, wParam, lParam);
}

// ---- the recent-files page

AStartupRecentPage::AStartupRecentPage(AStartupDlg* dialog, UINT templateId)
    : ASqlAssPanel(templateId, dialog, IDS_STARTUP_RECENT_TITLE, 0), m_pDialog(dialog) {}

// The hook runs before the members and the base class are torn down, so it can still read the
// slots.
AStartupRecentPage::~AStartupRecentPage() {
    if (StartupHooks().destroyPage) StartupHooks().destroyPage(this);
}

BOOL AStartupRecentPage::OnInitDialog() {
    CDialog::OnInitDialog();
    // The preview frame of the window look stays; the other goes when both exist.
    const bool newLook = DlgNewWindowLook();
    // If the template holds only one of the two frames, nothing is destroyed, and the pointer
    // stays null when the missing one is the frame to keep.
    HWND kept = ::GetDlgItem(m_hWnd, newLook ? IDC_STARTUP_PREVIEW_FRAME : IDC_STARTUP_PREVIEW_FRAME_OLD);
    HWND other = ::GetDlgItem(m_hWnd, newLook ? IDC_STARTUP_PREVIEW_FRAME_OLD : IDC_STARTUP_PREVIEW_FRAME);
    if (kept && other) ::DestroyWindow(other);
    m_pPreviewFrame = kept ? CWnd::FromHandle(kept) : nullptr;
    HWND list = ::GetDlgItem(m_hWnd, IDC_STARTUP_LIST);
    m_pList = list ? CWnd::FromHandle(list) : nullptr;
    HWND preview = ::GetDlgItem(m_hWnd, IDC_STARTUP_PREVIEW);
    m_pPreview = preview ? CWnd::FromHandle(preview) : nullptr;
    for (int i = 0; i < kStartupPreviewSlots; ++i) {
        m_hThreads[i] = nullptr;
        m_pRequests[i] = nullptr;
        m_nWidths[i] = m_nHeights[i] = 0;
        m_hBitmaps[i] = nullptr;
        m_nPictures[i] = 0;
    }
    if (list) {
        app::FileFillRecentList(list, false);
        ::SendMessageA(list, LB_SETCURSEL, 0, 0);
        ::SendMessageA(list, LB_SETTOPINDEX, 0, 0);
    }
    // LB_SETCURSEL sends no LBN_SELCHANGE to the parent, so the first entry's selection is
    // announced by hand, after the slots are cleared and the list is filled.
    OnSelChange();
    // Swapped in last, so the steps above still run under the original procedure.
    if (DLGPROC colours = StartupHooks().ctlColorProc) {
        const LONG_PTR previous = ::SetWindowLongPtrA(m_hWnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(colours));
        ::SetPropA(m_hWnd, app::PropName(kPropPreviousDialogProc), reinterpret_cast<HANDLE>(previous));
    }
    // TRUE leaves the initial focus to the dialog manager.
    return TRUE;
}

LRESULT AStartupRecentPage::OnDlgLibControl(HWND control, int32_t* flag) {
    if (!flag) return 0;
    if (control && control == ::GetDlgItem(m_hWnd, IDC_STARTUP_PREVIEW)) *flag = 0;
    return *flag;
}

void AStartupRecentPage::OnSelChange() {
    if (StartupHooks().onSelChange) StartupHooks().onSelChange(this);
}

BOOL AStartupRecentPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == IDC_STARTUP_NEW && code == BN_CLICKED) {
        if (m_pDialog) m_pDialog->RunFrameCommand(kCommandNewDocument);
        return TRUE;
    }
    if (id == IDC_STARTUP_OPEN_SQL && code == BN_CLICKED) {
        if (m_pDialog) m_pDialog->RunFrameCommand(kCommandSqlQuery);
        return TRUE;
    }
    // A document or table that is not among the recent ones: File > Open.
    if (id == IDC_STARTUP_OPEN && code == BN_CLICKED) {
        if (m_pDialog) m_pDialog->RunFrameCommand(kCommandOpen);
        return TRUE;
    }
    if (id == IDC_STARTUP_LIST) {
        switch (code) {
        case LBN_DBLCLK:
            // A double-click counts as OK. Posting it lets the list box finish its own mouse
            // handling before the dialog acts on the command.
            if (m_pDialog && m_pDialog->m_hWnd) {
                HWND ok = ::GetDlgItem(m_pDialog->m_hWnd, IDOK);
                ::PostMessageA(m_pDialog->m_hWnd, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(ok));
            }
            return TRUE;
        case LBN_SELCHANGE: OnSelChange(); return TRUE;
        case LBN_KILLFOCUS: app::Neighbour().dialogs->StatusCaptionHelpClear(); return TRUE;
        default: break;
        }
    }
    return ASqlAssPanel::OnCommand(wParam, lParam);
}

LRESULT AStartupRecentPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsDlgLibQuery(message)) return OnDlgLibControl(reinterpret_cast<HWND>(wParam), reinterpret_cast<int32_t*>(lParam));
    // A null brush falls through, so the base class chooses the colours.
    if (message == WM_CTLCOLORSTATIC && StartupHooks().onCtlColor) {
        if (HBRUSH brush = StartupHooks().onCtlColor(this, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)))
            return reinterpret_cast<LRESULT>(brush);
    }
    // The base class handles the paint first, so whatever the hook draws lands on top of it.
    if (message == WM_PAINT && StartupHooks().onPaint) {
        const LRESULT result = ASqlAssPanel::WindowProc(message, wParam, lParam);
        StartupHooks().onPaint(this);
        return result;
    }
    return ASqlAssPanel::WindowProc(message, wParam, lParam);
}
