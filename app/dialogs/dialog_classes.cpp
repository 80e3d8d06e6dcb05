/*
 * Gives dialogs their shared behaviour: creation from templates, help contexts, owner-draw
 * messages handed to the controls, and dialogs that hold pages as child windows.
 * ASuperDialog::DoModal disables the owner, creates a modeless window and pumps messages until
 * OnOK, OnCancel or EndModal sets m_bEnded; it then enables the owner and destroys the window. A
 * page, an ASubDialog, does not close itself but posts OK and Cancel to its parent. When a page is
 * shown, it also writes its id into the parent's help context, which the parent returns when asked
 * for it.
 */
#include "dialog_classes.h"

#include <cstring>
#include <vector>

#include "app_object.h"
#include "app_state.h"
#include "dialog_runners.h"
#include "platform/resource_templates.h"
#include "platform/win_module.h"
#include "platform/win_text.h"
#include "platform/win_resources.h"

IMPLEMENT_DYNAMIC(ADialog, CDialog)
IMPLEMENT_DYNAMIC(AModelessModalDialog, ADialog)
IMPLEMENT_DYNAMIC(ASuperDialog, AModelessModalDialog)
IMPLEMENT_DYNAMIC(ASubDialog, AModelessModalDialog)
IMPLEMENT_DYNAMIC(AModalDialog, ADialog)
IMPLEMENT_DYNAMIC(ANMFontDialog, ASubDialog)

BEGIN_MESSAGE_MAP(ADialog, CDialog)
    ON_MESSAGE(DLGM_GETHELPCONTEXT, OnGetHelpContext)
    ON_COMMAND(IDC_DIALOG_HELP, OnHelpButton)
    ON_MESSAGE(WM_DRAWITEM, OnOwnerDraw<WM_DRAWITEM>)
    ON_MESSAGE(WM_MEASUREITEM, OnOwnerDraw<WM_MEASUREITEM>)
    ON_MESSAGE(WM_DELETEITEM, OnOwnerDraw<WM_DELETEITEM>)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(AModelessModalDialog, ADialog)
    ON_MESSAGE(WM_DESTROY, OnDestroyPages)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(ASubDialog, AModelessModalDialog)
    ON_MESSAGE(WM_CTLCOLORMSGBOX, OnCtlColor<WM_CTLCOLORMSGBOX>)
    ON_MESSAGE(WM_CTLCOLOREDIT, OnCtlColor<WM_CTLCOLOREDIT>)
    ON_MESSAGE(WM_CTLCOLORLISTBOX, OnCtlColor<WM_CTLCOLORLISTBOX>)
    ON_MESSAGE(WM_CTLCOLORBTN, OnCtlColor<WM_CTLCOLORBTN>)
    ON_MESSAGE(WM_CTLCOLORDLG, OnCtlColor<WM_CTLCOLORDLG>)
    ON_MESSAGE(WM_CTLCOLORSCROLLBAR, OnCtlColor<WM_CTLCOLORSCROLLBAR>)
    ON_MESSAGE(WM_CTLCOLORSTATIC, OnCtlColor<WM_CTLCOLORSTATIC>)
    ON_MESSAGE(WM_WINDOWPOSCHANGED, OnPosChanged)
    ON_MESSAGE(WM_SHOWWINDOW, OnShowPage)
END_MESSAGE_MAP()

namespace {
HINSTANCE ProgramInstance() { return GetModuleHandleA(nullptr); }
}  // namespace

CWnd* DlgGetMainWnd() {
    CWinApp* thread = AfxGetApp();
    return thread ? thread->GetMainWnd() : nullptr;
}

// Looks through the direct children in Z order and returns the first match, ignoring case.
HWND DlgFindChildOfClass(HWND parent, const char* className) {
    if (!parent) return nullptr;
    char name[64];
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetClassNameA(child, name, sizeof name) && lstrcmpiA(name, className) == 0) return child;
    }
    return nullptr;
}

// ---- ADialog

ADialog::ADialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent), m_nHelpContext(templateId) {}

ADialog::~ADialog() {
    if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow();
}

BOOL ADialog::Create(LPCSTR templateName, CWnd* parent) {
    if (!parent) parent = DlgGetMainWnd();
    m_pParentWnd = parent;
    m_lpszTemplateName = templateName;
    if (IS_INTRESOURCE(templateName) && m_nIDHelp == 0)
        m_nIDHelp = static_cast<UINT>(reinterpret_cast<uintptr_t>(templateName));
    AfxHookWindowCreate(this);
    DlgCreateFromResource(ProgramInstance(), templateName, parent ? parent->m_hWnd : nullptr, AfxDlgProc, 0);
    // AfxUnhookWindowCreate returns FALSE when no window ever reached the hook. No WM_NCDESTROY
    // will then arrive, so PostNcDestroy is called by hand.
    if (!AfxUnhookWindowCreate()) PostNcDestroy();
    return m_hWnd != nullptr;
}

LRESULT ADialog::OnGetHelpContext(WPARAM, LPARAM) {
    return static_cast<LRESULT>(m_nHelpContext ? m_nHelpContext : m_nIDHelp);
}

// Offers an owner-draw message to the control's own object first and falls back to default
// handling if it declines. WM_MEASUREITEM names the control by id alone, so its handle is looked
// up. The result also goes to DWLP_MSGRESULT, where a dialog procedure leaves its answer.
LRESULT ADialog::ReflectOwnerDraw(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND control = nullptr;
    if (message == WM_DRAWITEM && lParam) control = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem;
    else if (message == WM_DELETEITEM && lParam) control = reinterpret_cast<const DELETEITEMSTRUCT*>(lParam)->hwndItem;
    else if (message == WM_MEASUREITEM && lParam)
        control = ::GetDlgItem(m_hWnd, static_cast<int>(reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam)->CtlID));
    if (CWnd* child = control ? CWnd::FromHandlePermanent(control) : nullptr) {
        LRESULT result = 0;
        if (child->OnChildNotify(message, wParam, lParam, &result)) {
            ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, TRUE);
            return TRUE;
        }
    }
    return Default();
}

void ADialog::OnHelpButton() {
    HWND frame = app::App().mainWindow;
    if (!frame) return;
    HWND item = ::GetDlgItem(frame, CMD_DIALOG_HELP);
    ::SendMessageA(frame, WM_COMMAND, CMD_DIALOG_HELP, reinterpret_cast<LPARAM>(item));
}

// ---- AModelessModalDialog

void AModelessModalDialog::PostControlCommand(CWnd* control, UINT code) {
    if (!control) return;
    PostMessage(WM_COMMAND, MAKEWPARAM(control->GetDlgCtrlID(), code), reinterpret_cast<LPARAM>(control->m_hWnd));
}

// Posted, not sent, so the handler runs after the caller has returned and can close the dialog
// without pulling a page away in the middle of its own code.
void AModelessModalDialog::PostCommand(UINT id, UINT code) {
    HWND control = ::GetDlgItem(m_hWnd, static_cast<int>(id));
    PostMessage(WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

// Windows would destroy the children only after this handler; doing it here lets the pages go
// before the dialog handles its own destruction.
LRESULT AModelessModalDialog::OnDestroyPages(WPARAM, LPARAM) {
    // Pages go first, one at a time, always the first child.
    while (HWND child = ::GetWindow(m_hWnd, GW_CHILD)) {
        ::DestroyWindow(child);
        if (::IsWindow(child)) break;  // a child that refuses to go would loop forever
    }
    return Default();
}

// ---- ASuperDialog

ASuperDialog::ASuperDialog(UINT templateId, CWnd* parent) : AModelessModalDialog(templateId, parent) {}

BOOL ASuperDialog::OnInitDialog() {
    if (HWND frame = ::GetDlgItem(m_hWnd, IDC_PAGEFRAME)) {
        if (HWND tabBox = DlgFindChildOfClass(m_hWnd, TABBOX_CLASS_NAME)) DlgPlaceTabFrame(m_hWnd, frame, tabBox);
    }
    return CDialog::OnInitDialog();
}

// Ends the loop if the fields validate. If UpdateData fails, the dialog stays open with IDOK
// already stored, and a later Cancel or EndModal overwrites it.
void ASuperDialog::OnOK() {
    m_nResult = IDOK;
    m_bEnded = UpdateData(TRUE) ? TRUE : FALSE;
}

void ASuperDialog::OnCancel() {
    m_nResult = IDCANCEL;
    m_bEnded = TRUE;
}

void ASuperDialog::EndModal(int result) {
    m_bEnded = TRUE;
    m_nResult = result;
}

// FromHandle can return a temporary object, so the pointer should not be kept beyond the current
// message.
CWnd* ASuperDialog::GetTabBox() { return CWnd::FromHandle(DlgFindChildOfClass(m_hWnd, TABBOX_CLASS_NAME)); }

// Handles one message. While the queue is empty it runs idle steps, numbered from 0, until one
// returns false, then waits. The peek leaves the message queued for PumpMessage or GetMessage to
// take.
void ASuperDialog::PumpOnce() {
    CWinApp* thread = AfxGetApp();
    MSG local{};
    MSG* current = thread ? &thread->m_msgCur : &local;
    app::CApp* program = app::TheApp();
    for (LONG count = 0; !::PeekMessageA(current, nullptr, 0, 0, PM_NOREMOVE); ++count) {
        if (!program || !program->OnIdleFallback(count)) break;
    }
    if (thread) {
        thread->PumpMessage();
        return;
    }
    if (!::GetMessageA(&local, nullptr, 0, 0)) return;
    if (!CWnd::WalkPreTranslateTree(nullptr, &local)) {
        ::TranslateMessage(&local);
        ::DispatchMessageA(&local);
    }
}

void ASuperDialog::PumpPending() {
    MSG peek;
    while (m_hWnd && ::IsWindow(m_hWnd) && !m_bEnded && ::PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE)) PumpOnce();
}

// Runs the dialog as a modeless window with its own loop. The ending handlers just set m_bEnded,
// so the message that ends the dialog is finished with the window still in place; destruction
// comes at the end of this method.
INT_PTR ASuperDialog::DoModal() {
    HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : app::App().mainWindow;
    // The window the user could reach past the dialog is the owner's top
    // level one (the frame of a document window): disabled, its menus and
    // its windows wait for the dialog.
    if (owner) owner = ::GetAncestor(owner, GA_ROOT);
    // Kept so that an owner already disabled by an outer dialog is not enabled when this one
    // closes.
    const bool ownerWasEnabled = owner && ::IsWindowEnabled(owner);
    if (owner) {
        ::SendMessageA(owner, WM_CANCELMODE, 0, 0);
        ::EnableWindow(owner, FALSE);
    }
    const LPCSTR name = m_lpszTemplateName;
    app::AppEnterModalState(&m_modalState, 0, owner);
    m_bEnded = FALSE;

    AfxHookWindowCreate(this);
    if (m_pTemplate) {
        const std::vector<uint8_t> stored = platform::EncodeDialogTemplate(*m_pTemplate);
        CreateDialogIndirectParamA(ProgramInstance(), stored.data(), owner, AfxDlgProc, 0);
    } else if (name) {
        HINSTANCE module = AfxGetResourceHandle();
        HRSRC found = module ? FindResourceA(module, name, RT_DIALOG) : nullptr;
        const void* stored = found ? LockResource(LoadResource(module, found)) : nullptr;
        if (stored) CreateDialogIndirectParamA(ProgramInstance(), stored, owner, AfxDlgProc, 0);
    }
    AfxUnhookWindowCreate();

    if (m_hWnd) {
        if (!::IsWindowVisible(m_hWnd)) ShowWindow(SW_SHOWNORMAL);
        ::SetForegroundWindow(m_hWnd);
        const auto running = [this] { return m_hWnd && ::IsWindow(m_hWnd) && !m_bEnded; };
        const bool scripted = platform::AnswerOwnLoopDialog(
            static_cast<int>(m_nIDHelp), m_hWnd, [&running] { return !running(); }, [this] { PumpPending(); });
        if (scripted) {
            if (running()) m_nResult = -1;  // the steps left it open
        } else {
            while (running()) PumpOnce();
        }
    }

    app::AppLeaveModalState(&m_modalState);
    // The owner is enabled before the dialog window is destroyed; otherwise Windows could not
    // activate it and might bring another program's window forward.
    if (ownerWasEnabled) ::EnableWindow(owner, TRUE);
    if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
    return m_nResult;
}

// ---- ASubDialog

void ASubDialog::OnOK() {
    // CDialog's own handler would end the page itself, so the command is posted to the parent
    // dialog instead. A parent of another class gets nothing.
    if (auto* parent = dynamic_cast<AModelessModalDialog*>(CWnd::FromHandlePermanent(::GetParent(m_hWnd))))
        parent->PostCommand(IDOK, 0);
}

void ASubDialog::OnCancel() {
    if (auto* parent = dynamic_cast<AModelessModalDialog*>(CWnd::FromHandlePermanent(::GetParent(m_hWnd))))
        parent->PostCommand(IDCANCEL, 0);
}

CWnd* ASubDialog::GetTabBox() {
    CWnd* parent = CWnd::FromHandlePermanent(::GetParent(m_hWnd));
    if (parent && parent->IsKindOf(RUNTIME_CLASS(ASuperDialog))) return static_cast<ASuperDialog*>(parent)->GetTabBox();
    return nullptr;
}

// The page and its direct children get the default colouring first; if that yields no brush, the
// parent is asked, so the page can match the dialog around it.
LRESULT ASubDialog::PageColour(UINT message, WPARAM wParam, LPARAM lParam) {
    const HWND control = reinterpret_cast<HWND>(lParam);
    if (control == m_hWnd || ::GetParent(control) == m_hWnd) {
        if (LRESULT brush = Default()) return brush;
    }
    return ::SendMessageA(::GetParent(m_hWnd), message, wParam, lParam);
}

LRESULT ASubDialog::OnShowPage(WPARAM wParam, LPARAM) {
    if (wParam) NoteShownPage();
    return Default();
}

LRESULT ASubDialog::OnPosChanged(WPARAM, LPARAM lParam) {
    const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
    // A page can also come forward without being shown anew, so a position change that does not
    // rule out activation counts as well.
    if (pos && ((pos->flags & SWP_SHOWWINDOW) || !(pos->flags & SWP_NOACTIVATE))) NoteShownPage();
    return Default();
}

// Combines the parent's help id with the page's id in the high word: parent 100 and page 205 give
// 205 * 65536 + 100 = 13434980, which the parent's OnGetHelpContext then returns.
void ASubDialog::NoteShownPage() {
    {
        CWnd* parent = CWnd::FromHandlePermanent(::GetParent(m_hWnd));
        if (parent && parent->IsKindOf(RUNTIME_CLASS(ADialog))) {
            auto* dialog = static_cast<ADialog*>(parent);
            dialog->m_nHelpContext = dialog->m_nIDHelp + (static_cast<uint32_t>(LOWORD(m_nIDHelp)) << 16);
        }
    }
}
