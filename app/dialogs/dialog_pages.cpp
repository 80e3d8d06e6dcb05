// The plain modal dialog, the font page, the page frame placement and the
// lookups the assistant dialogs use.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app_state.h"
#include "controls/tab_box.h"
#include "dialog_classes.h"
#include "dialog_kit.h"
#include "dialog_runners.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "VLMRES_ids.h"

namespace {
// Runs modal dialogs for AModalDialog, creates the font page as a modeless window, and fits a page
// frame to its tab box. Both creation paths set a window-creation hook just before the window is
// made and remove it right after, which ties the new window to its C++ object. For the font page,
// the constructor fills m_cf, the template name must be set in it next, and then CreatePage passes
// its address to FontPageDlgProc. That procedure keeps the address as a window property, so the
// object must outlive the window.
constexpr char kChooseFontProperty[] = "ChooseFont";
constexpr int kFaceCombo = 1136, kStyleCombo = 1137, kSizeCombo = 1138;
constexpr int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

std::function<std::vector<std::string>()>& FaceSource() {
    static std::function<std::vector<std::string>()> source;
    return source;
}

// Fills the face, style and size combos of a font page.
void FontPageFillCombos(HWND page) {
    if (HWND faces = GetDlgItem(page, kFaceCombo)) {
        // Calling an empty std::function would throw, so a missing source becomes an empty list.
        const std::vector<std::string> table = FaceSource() ? FaceSource()() : std::vector<std::string>{};
        for (size_t i = 0; i < table.size(); ++i) {
            const LRESULT at = SendMessageA(faces, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(table[i].c_str()));
            // Keeps the table index with the entry, since a sorting combo may insert elsewhere: a
            // name with i = 2 placed at position 0 still carries 2. A negative position means the
            // insertion failed.
            if (at >= 0) SendMessageA(faces, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
        }
        SendMessageA(faces, CB_SETCURSEL, 0, 0);
    }
    if (HWND styles = GetDlgItem(page, kStyleCombo)) {
        // Relies on the style string ids being consecutive, from regular to bold italic.
        for (int id = IDS_FONT_STYLE_REGULAR; id <= IDS_FONT_STYLE_BOLD_ITALIC; ++id) {
            // Cleared on each pass, so a string that fails to load does not repeat the previous
            // style's text.
            char text[64] = {};
            LoadStringA(app::App().resources ? app::App().resources : AfxGetResourceHandle(), static_cast<UINT>(id),
                        text, sizeof text);
            SendMessageA(styles, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        }
        SendMessageA(styles, CB_SETCURSEL, 0, 0);
    }
    if (HWND sizes = GetDlgItem(page, kSizeCombo)) {
        for (int size : kSizes) {
            char text[8];
            std::snprintf(text, sizeof text, "%d", size);
            SendMessageA(sizes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        }
        SendMessageA(sizes, CB_SETCURSEL, 0, 0);
    }
}
}  // namespace

// Only pages initialised later use the new source; combos already filled stay as they are.
void DlgSetFontFaceSource(std::function<std::vector<std::string>()> source) { FaceSource() = std::move(source); }

// ---- AModalDialog

AModalDialog::AModalDialog(UINT templateId, HWND ownerWindow, CWnd* owner, LPCSTR templateName) {
    if (templateName) {
        m_lpszTemplate = templateName;
    } else {
        // An id of 0 makes this pointer null, and DoModal then uses m_lpIndirectTemplate instead.
        m_lpszTemplate = MAKEINTRESOURCE(templateId);
        m_nHelpContext = templateId;
    }
    m_nIDHelp = templateName ? 0 : templateId;
    m_pOwnerWnd = owner;
    // An owner object takes precedence even if its handle is still null; the given handle and the
    // application's owner window count only without one.
    m_hOwnerWnd = owner ? owner->m_hWnd : ownerWindow ? ownerWindow : app::AppGetOwnerWindow();
}

INT_PTR AModalDialog::DoModal() {
    const unsigned waitLevel = app::WaitCursorSetLevel(0);
    // The owner object's handle is read again here, as its window may have been created since
    // construction.
    HWND owner = m_pOwnerWnd ? m_pOwnerWnd->m_hWnd : m_hOwnerWnd;
    if (!owner) owner = app::App().mainWindow;
    // Lets the owner end modes such as mouse capture before the dialog takes over.
    if (owner) ::SendMessageA(owner, WM_CANCELMODE, 0, 0);
    // Set only after the message to the owner, so that a window created while handling it is not
    // taken for this dialog.
    AfxHookWindowCreate(this);
    const INT_PTR result = m_lpszTemplate
                               ? DlgBoxResource(AfxGetResourceHandle(), m_lpszTemplate, owner, AfxDlgProc)
                               : DlgBoxIndirect(AfxGetResourceHandle(), m_lpIndirectTemplate, owner, AfxDlgProc);
    AfxUnhookWindowCreate();
    if (m_hWnd) Detach();
    app::WaitCursorSetLevel(waitLevel);
    return result;
}

// ---- ANMFontDialog

UINT_PTR CALLBACK DlgCommonHook(HWND, UINT, WPARAM, LPARAM) {
    // The page's window is subclassed by its object when it is created, so
    // every message already passes the object's map; routing it here again
    // would run each handler twice (and its default handling in a loop).
    return 0;
}

ANMFontDialog::ANMFontDialog(const LOGFONTA* initial, DWORD flags, HDC printer, CWnd* parent) {
    m_pParentWnd = parent;
    m_cf.lStructSize = sizeof m_cf;
    m_cf.lpszStyle = m_szStyleName;
    m_cf.Flags = flags | CF_ENABLEHOOK;
    if (AfxGetApp() && AfxGetApp()->m_pszHelpFilePath) m_cf.Flags |= CF_SHOWHELP;
    m_cf.lpfnHook = &DlgCommonHook;
    if (initial) {
        // The page works on the caller's structure, which must outlive it; m_lf only receives a
        // copy.
        m_cf.lpLogFont = const_cast<LOGFONTA*>(initial);
        m_cf.Flags |= CF_INITTOLOGFONTSTRUCT;
        m_lf = *initial;
    } else {
        m_cf.lpLogFont = &m_lf;
    }
    if (printer) {
        m_cf.hDC = printer;
        m_cf.Flags |= CF_PRINTERFONTS;
    }
}

BOOL ANMFontDialog::CreatePage() {
    // Gives a usable help id only for a MAKEINTRESOURCE name: MAKEINTRESOURCE(1500) yields 1500.
    const UINT id = LOWORD(reinterpret_cast<uintptr_t>(m_cf.lpTemplateName));
    m_nIDHelp = id;
    m_nHelpContext = id;
    if (!m_pParentWnd) m_pParentWnd = DlgGetMainWnd();
    m_cf.hwndOwner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    AfxHookWindowCreate(this);
    DlgCreateFromResource(GetModuleHandleA(nullptr), m_cf.lpTemplateName, m_cf.hwndOwner, FontPageDlgProc,
                          reinterpret_cast<LPARAM>(&m_cf));
    // A hook that was never used means no window was made, so no WM_NCDESTROY will come to trigger
    // this cleanup.
    if (!AfxUnhookWindowCreate()) PostNcDestroy();
    return m_hWnd != nullptr;
}

INT_PTR CALLBACK FontPageDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_INITDIALOG is passed on as WM_NULL, which keeps AfxDlgProc from running its own
    // initialisation; its result is ignored.
    AfxDlgProc(page, message == WM_INITDIALOG ? WM_NULL : message, wParam, lParam);  // binds the object
    if (message == WM_INITDIALOG) {
        // Stored before the lookup below, so the hook already receives WM_INITDIALOG.
        SetPropA(page, kChooseFontProperty, reinterpret_cast<HANDLE>(lParam));
        FontPageFillCombos(page);
    }
    // Removed before the lookup, so the hook is not called for WM_NCDESTROY.
    if (message == WM_NCDESTROY) RemovePropA(page, kChooseFontProperty);
    auto* cf = reinterpret_cast<CHOOSEFONTA*>(GetPropA(page, kChooseFontProperty));
    if (cf && (cf->Flags & CF_ENABLEHOOK) && cf->lpfnHook && cf->lpfnHook(page, message, wParam, lParam)) return TRUE;
    return FALSE;
}

// ---- page frame and lookups

void DlgPlaceTabFrame(HWND dialog, HWND frame, HWND tabBox) {
    if (!dialog || !frame || !tabBox) return;
    RECT f{}, t{};
    GetClientRect(frame, &f);
    GetClientRect(tabBox, &t);
    // Two points convert a whole rectangle, bringing both into the dialog's client coordinates.
    MapWindowPoints(frame, dialog, reinterpret_cast<POINT*>(&f), 2);
    MapWindowPoints(tabBox, dialog, reinterpret_cast<POINT*>(&t), 2);
    // With a tab box from (10, 20) to right edge 300, a row height of 24 and a frame bottom of
    // 200, this gives left 9, top 42, right 301, bottom 200; the newer look widens it to 8 and
    // 302.
    RECT placed{t.left - 1, t.top + TabBoxGetRowHeight(tabBox) - 2, t.right + 1, f.bottom};
    if (DlgNewWindowLook()) {
        --placed.left;
        ++placed.right;
    }
    // MoveWindow takes coordinates relative to the parent, so the frame must be a direct child of
    // the dialog.
    MoveWindow(frame, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top, TRUE);
}

CWnd* DlgGetFramedText(CWnd*, int) { return nullptr; }
CWnd* DlgGetButtonText(CWnd*, int) { return nullptr; }
int DlgFindDefaultButtonText(CWnd*, int, int) { return 0; }
