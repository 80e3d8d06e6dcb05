/*
 * Runs the modal start-up dialog and turns what the user picks into work for the main frame.
 * RunDialog keeps the one open dialog in openDialog while DoModal runs, and OnInitDialog builds
 * the recent and template panels and picks the first to show. OnOK and SendCommand share one path:
 * HideForCommand shrinks the window, the command runs to its end, and EndOrRestore closes the
 * dialog if a document window now exists or puts it back where it was. Finished previews reach the
 * screen through a flag that a timer polls.
 */
#include "startup_dlg.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "VLMRES_ids.h"
#include "app_object.h"
#include "app_state.h"
#include "described_file.h"
#include "main_frame.h"
#include "name_maps.h"
#include "menu_maps.h"
#include "view_context.h"
#include "neighbours.h"
#include "preferences.h"
#include "template_items.h"
#include "template_panel.h"

namespace startdlg {

namespace {

// Non-null only while RunDialog is inside DoModal, which is what refuses a second dialog.
StartupDlg* openDialog = nullptr;

constexpr size_t kTextBuffer = 260;
constexpr int kCaptionLimit = 29;
constexpr UINT_PTR kPreviewTimer = 1;
constexpr UINT kPreviewPollMs = 100;
// A COLORREF holds blue, green, red from the high byte down: 0xC0FFFF is red 255, green 255, blue
// 192, and 0x800000 is blue 128 alone.
constexpr COLORREF kLightYellow = 0xC0FFFF;
constexpr COLORREF kGrey = 0x808080;
constexpr COLORREF kNavy = 0x800000;

// The zeroed buffer makes a missing string resource come back as an empty string; a text longer
// than 511 characters is cut.
std::string LoadText(UINT id) {
    char text[512] = {};
    ::LoadStringA(AfxGetResourceHandle(), id, text, sizeof text);
    return text;
}

HWND Item(HWND dialog, int id) { return dialog ? ::GetDlgItem(dialog, id) : nullptr; }

// The child's rectangle in the parent's client coordinates. Mapping two points converts both
// corners of the RECT at once, and a missing child gives all zeros.
RECT RectIn(HWND parent, HWND child) {
    RECT r{};
    if (!child) return r;
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void Place(HWND child, const RECT& r) {
    if (child) ::MoveWindow(child, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

}  // namespace

StartupDlg* TheStartupDialog() { return openDialog; }

// Any child of the MDI client counts as a document window. The handle is tested first, because the
// client may not exist yet or may be gone.
bool MdiChildExists() {
    HWND client = app::App().mdiClient;
    return client && ::IsWindow(client) && ::GetWindow(client, GW_CHILD) != nullptr;
}

StartupDlg::StartupDlg(CWnd* parent, bool reduced) : AStartupDlg(parent), m_bReduced(reduced) {}

// The preview threads are stopped before the pages are deleted, so that no thread is still running
// while the objects it works for disappear.
StartupDlg::~StartupDlg() {
    StopPreviews();
    delete m_pRecentPage;
    delete m_pTemplatePanel;
    for (HFONT font : {m_hBoldFont, m_hRegularFont})
        if (font) ::DeleteObject(font);
    for (HBRUSH brush : {m_hYellow, m_hGrey, m_hBlack, m_hNavy})
        if (brush) ::DeleteObject(brush);
    delete[] m_pPathBuffer;
    // RunDialog has normally cleared the pointer by now. This covers leaving DoModal by an
    // exception, and the comparison keeps another dialog's pointer intact.
    if (openDialog == this) openDialog = nullptr;
}

// Compares panel pointers, not indexes, and is false until the template panel has been made.
bool StartupDlg::TemplateCurrent() const {
    return m_pTemplatePanel && GetPanel(GetCurrentIndex()) == m_pTemplatePanel;
}

// The order matters: panels are created before they are added, one is selected before SetHeadlines
// asks which is current, and the controls are laid out before the window rectangle is recorded.
BOOL StartupDlg::OnInitDialog() {
    ASqlAssPanelFrame::OnInitDialog();
    m_pPathBuffer = new (std::nothrow) char[kTextBuffer]();
    m_pOkButton = CWnd::FromHandle(Item(m_hWnd, IDOK));
    m_pCancelButton = CWnd::FromHandle(Item(m_hWnd, IDCANCEL));
    m_pHelpButton = CWnd::FromHandle(Item(m_hWnd, IDC_DIALOG_HELP));
    // Leaves before any panel, brush or font exists, so the destructor and UpdateState have to
    // cope with those members being null.
    if (!m_pPathBuffer) {
        EndModal(1);
        return TRUE;
    }
    m_hYellow = ::CreateSolidBrush(kLightYellow);
    m_hGrey = ::CreateSolidBrush(kGrey);
    m_hBlack = ::CreateSolidBrush(0);
    m_hNavy = ::CreateSolidBrush(kNavy);
    m_hStaticBrush = m_hYellow;
    m_pText85 = CWnd::FromHandle(Item(m_hWnd, IDC_STARTUP_HEADLINE));
    m_pText86 = CWnd::FromHandle(Item(m_hWnd, IDC_STARTUP_SUBHEADLINE));
    m_pText87 = CWnd::FromHandle(Item(m_hWnd, IDC_STARTUP_FRAME));
    m_pControl108 = CWnd::FromHandle(Item(m_hWnd, IDC_STARTUP_STATUS));
    m_pCaption501 = CWnd::FromHandle(Item(m_hWnd, IDC_PANEL_CAPTION));

    m_pTemplatePanel = new StartupTemplatePanel(this);
    m_pRecentPage = new AStartupRecentPage(this);
    m_pFirstPage = m_pRecentPage;
    m_pRecentPage->Create(IDD_STARTUP_RECENT, this);
    m_pTemplatePanel->Create(IDD_STARTUP_TEMPLATES, this);
    AddPanel(m_pRecentPage);
    AddPanel(m_pTemplatePanel);
    HWND recentList = m_pRecentPage->m_pList ? m_pRecentPage->m_pList->m_hWnd : nullptr;
    // LB_GETCOUNT answers -1 on error, so a failing list counts as empty too.
    const bool recentEmpty = !recentList || ::SendMessageA(recentList, LB_GETCOUNT, 0, 0) <= 0;
    // The indexes follow the AddPanel order: 0 is the recent page, 1 the template panel. An empty
    // recent list would offer nothing to pick, so the templates come up instead.
    SelectPanel(recentEmpty || m_bReduced ? 1 : 0);

    MakeFonts();
    SetHeadlines();
    if (m_pText87) m_pText87->SetWindowText("");
    if (m_pControl108) m_pControl108->SetWindowText("");
    LayOut();
    // Without the tab strip the user has no tab with which to leave the template panel.
    if (m_bReduced) {
        if (m_hTabStrip) ::ShowWindow(m_hTabStrip, SW_HIDE);
        std::string caption = LoadText(IDS_STARTUP_NEW_CAPTION).substr(0, kCaptionLimit);
        SetWindowText(caption.c_str());
        m_nHelpContext = 0;
    }
    UpdateCurrentPanel();
    SetTimer(kPreviewTimer, kPreviewPollMs, nullptr);
    ::GetWindowRect(m_hWnd, &m_shownRect);
    // Returning FALSE tells the dialog manager that the focus is already set; TRUE would move it
    // to the first control.
    if (!m_bReduced && !recentEmpty && recentList) {
        ::SetFocus(recentList);
        return FALSE;
    }
    return TRUE;
}

// Makes a bold and a regular 8-point font in the headline's present typeface. At 96 dpi the height
// is 8 * 96 / 72, rounded to 11, and the minus sign asks for character height instead of cell
// height.
void StartupDlg::MakeFonts() {
    HWND headline = Item(m_hWnd, IDC_STARTUP_HEADLINE);
    HFONT current = headline ? reinterpret_cast<HFONT>(::SendMessageA(headline, WM_GETFONT, 0, 0)) : nullptr;
    // Stays zeroed when the headline has no font of its own; the face name is then empty and GDI
    // chooses one.
    LOGFONTA face{};
    if (current) ::GetObjectA(current, sizeof face, &face);
    HDC dc = ::GetDC(m_hWnd);
    const int height = -::MulDiv(8, ::GetDeviceCaps(dc, LOGPIXELSY), 72);
    ::ReleaseDC(m_hWnd, dc);
    for (int weight : {700, 400}) {
        LOGFONTA font{};
        font.lfHeight = height;
        font.lfWeight = weight;
        std::memcpy(font.lfFaceName, face.lfFaceName, sizeof font.lfFaceName);
        font.lfFaceName[sizeof font.lfFaceName - 1] = '\0';
        (weight == 700 ? m_hBoldFont : m_hRegularFont) = ::CreateFontIndirectA(&font);
    }
    if (HWND h = Item(m_hWnd, IDC_STARTUP_HEADLINE)) ::SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(m_hBoldFont), 0);
    if (HWND h = Item(m_hWnd, IDC_STARTUP_SUBHEADLINE))
        ::SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(m_hRegularFont), 0);
}

void StartupDlg::SetHeadlines() {
    const bool templates = TemplateCurrent();
    if (HWND h = Item(m_hWnd, IDC_STARTUP_HEADLINE))
        ::SetWindowTextA(h, LoadText(templates ? IDS_STARTUP_TEMPLATE_HEADLINE : IDS_STARTUP_RECENT_HEADLINE).c_str());
    if (HWND h = Item(m_hWnd, IDC_STARTUP_SUBHEADLINE))
        ::SetWindowTextA(h, LoadText(templates ? IDS_STARTUP_TEMPLATE_SUBHEADLINE : IDS_STARTUP_RECENT_SUBHEADLINE).c_str());
}

// Works from the controls' present rectangles and writes the result back, so a second call would
// narrow the headlines by another 8 pixels on each side. OnInitDialog calls it once.
void StartupDlg::LayOut() {
    HWND status = Item(m_hWnd, IDC_STARTUP_STATUS), caption = Item(m_hWnd, IDC_PANEL_CAPTION);
    HWND frame = Item(m_hWnd, IDC_STARTUP_FRAME);
    HWND headline = Item(m_hWnd, IDC_STARTUP_HEADLINE), sub = Item(m_hWnd, IDC_STARTUP_SUBHEADLINE);
    if (!status || !caption) return;
    const RECT around = RectIn(m_hWnd, caption);
    RECT head = RectIn(m_hWnd, headline);
    RECT subRect = RectIn(m_hWnd, sub);
    head.left += 8;
    head.right -= 8;
    subRect.left += 8;
    subRect.right -= 8;
    // The status line sits at the band's foot, under the headlines and no
    // wider than they are.
    RECT line = RectIn(m_hWnd, status);
    if (headline) {
        line.left = head.left;
        line.right = head.right;
    } else {
        line.right = around.right - 2;
    }
    // Only the bottom edge moves; the top stays as it was. With a caption from 0 to 60 the line
    // ends at 58 and the frame around it at 59.
    line.bottom = around.bottom - 2;
    Place(status, line);
    // One pixel larger on every side, so the black frame shows as a thin border around the yellow
    // line.
    Place(frame, RECT{line.left - 1, line.top - 1, line.right + 1, line.bottom + 1});
    // The sub-headline stops where the status line starts; the maximum prevents a negative height
    // when the line begins above it.
    subRect.bottom = std::max(subRect.top, line.top);
    if (headline) Place(headline, head);
    if (sub) Place(sub, subRect);
}

// Also copies the current panel into an atomic flag, which can be read without touching the
// panels.
void StartupDlg::UpdateCurrentPanel() {
    m_bTemplateShown = TemplateCurrent();
    if (TemplateCurrent()) {
        m_pTemplatePanel->UpdateDescription();
    } else if (m_pRecentPage && m_pRecentPage->m_hWnd) {
        m_pRecentPage->OnSelChange();
    }
}

void StartupDlg::UpdateState() {
    ASqlAssPanelFrame::UpdateState();
    if (!m_pTemplatePanel || !m_pRecentPage) return;  // still being built
    SetHeadlines();
    // The band's new step caption paints the band over the status line's
    // frame too: the frame is painted again, after the sub-headline that
    // touches its top and before the line inside it.
    for (int id : {IDC_STARTUP_HEADLINE, IDC_STARTUP_SUBHEADLINE, IDC_STARTUP_FRAME, IDC_STARTUP_STATUS})
        if (HWND h = Item(m_hWnd, id)) ::InvalidateRect(h, nullptr, TRUE);
    UpdateCurrentPanel();
}

// Takes the rectangle anew each time, so a dialog the user has moved returns to its new place. For
// 100,100 to 500,400 the window shrinks to nothing at 300,250.
void StartupDlg::HideForCommand() {
    ::GetWindowRect(m_hWnd, &m_shownRect);
    const int x = (m_shownRect.left + m_shownRect.right) / 2, y = (m_shownRect.top + m_shownRect.bottom) / 2;
    m_bKeepSize = 0;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Relies on m_shownRect from HideForCommand, so the two must be called as a pair.
void StartupDlg::EndOrRestore() {
    if (MdiChildExists()) {
        StopPreviews();
        EndModal(1);
        return;
    }
    ::SetWindowPos(m_hWnd, nullptr, m_shownRect.left, m_shownRect.top, m_shownRect.right - m_shownRect.left,
                   m_shownRect.bottom - m_shownRect.top, SWP_NOZORDER);
}

// The base OnOK is not called: the dialog must stay open when the command produced no document,
// for instance because the user cancelled it. SendMessage returns only after the command has run,
// so EndOrRestore can judge its result.
void StartupDlg::OnOK() {
    HideForCommand();
    HWND frame = app::App().mainWindow;
    if (TemplateCurrent()) {
        const LPARAM item = m_pTemplatePanel->SelectedItem();
        // File entries are opened directly, while catalogue entries travel as a command with their
        // place in the high word: place 3 gives 0x0003040A. Item 0 means no selection and sends
        // nothing.
        if (IsFileItem(item)) {
            DescribedFileBuffers buffers{m_pTemplatePanel->m_workFolder.c_str(), m_pTemplatePanel->m_programFolder.c_str()};
            FileOpenDescribed(m_pTemplatePanel->FilePathOf(item).c_str(), buffers, m_hWnd);
        } else if (item != 0 && frame) {
            ::SendMessageA(frame, WM_COMMAND, MAKEWPARAM(kCmdNewFromCatalogue, static_cast<WORD>(item)),
                           reinterpret_cast<LPARAM>(::GetDlgItem(frame, kCmdNewFromCatalogue)));
        }
    } else if (m_pRecentPage && m_pRecentPage->m_pList) {
        HWND list = m_pRecentPage->m_pList->m_hWnd;
        const LRESULT selected = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
        if (selected >= 0 && frame) {
            // The item data of a recent entry is itself the command to send.
            const LPARAM command = ::SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(selected), 0);
            ::SendMessageA(frame, WM_COMMAND, static_cast<WPARAM>(command), 0);
        }
        // The command may have changed the recent files, so the list is refilled. Its handle was
        // fetched before the command ran and is tested again first.
        if (::IsWindow(list)) {
            app::FileFillRecentList(list, false);
            ::SendMessageA(list, LB_SETCURSEL, 0, 0);
        }
    }
    EndOrRestore();
}

void StartupDlg::SendCommand(UINT command) {
    app::Neighbour().dialogs->StatusCaptionHelpClear();
    HideForCommand();
    if (HWND frame = app::App().mainWindow) ::SendMessageA(frame, WM_COMMAND, command, 0);
    EndOrRestore();
}

// Nothing has been run here, so the dialog ends without looking for a document window.
void StartupDlg::OnCancel() {
    StopPreviews();
    EndModal(IDCANCEL);
}

BOOL StartupDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == IDC_DIALOG_HELP && HIWORD(wParam) == BN_CLICKED) {
        if (HWND frame = app::App().mainWindow) ::SendMessageA(frame, WM_COMMAND, kCmdContextHelp, 0);
        return TRUE;
    }
    return AStartupDlg::OnCommand(wParam, lParam);
}

LRESULT StartupDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The returned brush fills the control's background, and transparent text lets it show behind
    // the letters. The brushes stay owned by the dialog, which deletes them in its destructor.
    if (message == WM_CTLCOLORSTATIC) {
        const int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
        HBRUSH brush = nullptr;
        if (id == IDC_STARTUP_HEADLINE || id == IDC_STARTUP_SUBHEADLINE || id == IDC_STARTUP_STATUS) brush = m_hYellow;
        else if (id == IDC_PANEL_CAPTION) brush = m_hGrey;
        else if (id == IDC_STARTUP_FRAME) brush = m_hBlack;
        if (brush) {
            ::SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
            return reinterpret_cast<LRESULT>(brush);
        }
    }
    if (message == WM_TIMER && wParam == kPreviewTimer) {
        // The exchange reads and clears the flag in one step, so a preview that becomes ready
        // during the repaint raises it again for the next tick. The window is touched only here,
        // on the dialog's own thread.
        if (m_bPreviewReady.exchange(false) && m_pRecentPage && m_pRecentPage->m_pPreview) {
            m_pRecentPage->m_pPreview->SetWindowText("");
            ::InvalidateRect(m_pRecentPage->m_pPreview->m_hWnd, nullptr, TRUE);
        }
        return 0;
    }
    if (message == WM_DESTROY) KillTimer(kPreviewTimer);
    return AStartupDlg::WindowProc(message, wParam, lParam);
}

// ---- the two commands

namespace {

int RunDialog(HWND owner, bool reduced) {
    if (openDialog) return 0;
    StartupDlg dialog(CWnd::FromHandle(owner), reduced);
    // Set before DoModal so that code running during OnInitDialog already finds the dialog through
    // TheStartupDialog.
    openDialog = &dialog;
    const INT_PTR result = dialog.DoModal();
    openDialog = nullptr;
    return static_cast<int>(result);
}

}  // namespace

int AppShowStartupDialog(HWND owner) {
    if (app::CApp* application = app::TheApp(); application && application->OneShotTake()) return 0;
    // RunDialog tests openDialog as well, but testing it here keeps the layout menu untouched when
    // no dialog will appear.
    if (app::GetPreference(IDS_PREF_NO_STARTUP_DIALOG, 0) != 0 || openDialog || MdiChildExists()) return 0;
    app::FrameRestoreLayoutMenu(app::CurrentView().layout);
    return RunDialog(owner, false);
}

// Asked for explicitly, so neither the preference nor an existing document window stops it; only
// an open dialog does.
int StartupNewDlgShow(HWND owner) { return RunDialog(owner, true); }

}  // namespace startdlg
