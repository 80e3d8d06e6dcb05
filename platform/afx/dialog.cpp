// CDialog: binding the dialog window to its object, modal and modeless runs.
#include "platform/afx/afxdlg.h"
#include "platform/afx/afxhook.h"
#include "window_state.h"

using afx_internal::State;

// Binds a dialog window to its CDialog object and runs it modally or modelessly. DoModal, Create
// and CreateIndirect leave the object in State().creating; the first message to reach AfxDlgProc
// takes it from there and subclasses the window. Later messages find the object by window handle,
// and WM_INITDIALOG is passed to OnInitDialog. The object has to be in that slot before the window
// is made.
IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOKCommand)
    ON_COMMAND(IDCANCEL, OnCancelCommand)
END_MESSAGE_MAP()

namespace {
// Sets the object the dialog procedure binds at its first call.
class CreatingScope {
public:
    // Remembers the previous value, so creating one dialog while another creation is pending puts
    // the outer object back afterwards.
    explicit CreatingScope(CWnd* wnd) : m_outer(State().creating) { State().creating = wnd; }
    ~CreatingScope() { State().creating = m_outer; }

private:
    CWnd* m_outer;
};
}  // namespace

INT_PTR CALLBACK AfxDlgProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    CWnd* wnd = CWnd::FromHandlePermanent(dialog);
    if (!wnd && State().creating) {
        wnd = State().creating;
        // Emptied before subclassing, so no other dialog can bind to the same object.
        // AfxUnhookWindowCreate reads the empty slot as "taken".
        State().creating = nullptr;
        wnd->SubclassWindow(dialog);
    }
    // The slot can hold any CWnd, so the class is checked before the cast.
    if (message == WM_INITDIALOG && wnd && wnd->IsKindOf(RUNTIME_CLASS(CDialog)))
        return static_cast<CDialog*>(wnd)->OnInitDialog();
    return FALSE;
}

void AfxHookWindowCreate(CWnd* wnd) { State().creating = wnd; }

BOOL AfxUnhookWindowCreate() {
    // Read before the reset below, which would make the answer TRUE every time.
    const BOOL consumed = State().creating == nullptr;
    State().creating = nullptr;
    return consumed;
}

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_lpszTemplateName(MAKEINTRESOURCE(templateId)), m_nIDHelp(templateId), m_pParentWnd(parent) {}

CDialog::CDialog(LPCSTR templateName, CWnd* parent) : m_lpszTemplateName(templateName), m_pParentWnd(parent) {}

void CDialog::InitModalIndirect(const platform::DialogTemplate* dialogTemplate, CWnd* parent) {
    m_pTemplate = dialogTemplate;
    if (parent) m_pParentWnd = parent;
}

HWND CDialog::OwnerWindow() const {
    if (m_pParentWnd) return m_pParentWnd->m_hWnd;
    CWnd* main = AfxGetMainWnd();
    return main ? main->m_hWnd : nullptr;
}

// Names the dialog for scripted answers: id 300 gives "#300", otherwise a template name is used as
// it is. A dialog with neither has an empty key.
std::string CDialog::AnswerKey() const {
    if (m_nIDHelp) return "#" + std::to_string(m_nIDHelp);
    if (m_lpszTemplateName && !IS_INTRESOURCE(m_lpszTemplateName)) return m_lpszTemplateName;
    return {};
}

INT_PTR CDialog::DoModal() {
    // While this is set, PreTranslateMessage leaves keys to the modal loop.
    m_bModal = TRUE;
    INT_PTR result;
    {
        CreatingScope scope(this);
        result = m_pTemplate ? platform::RunDialogFromTemplate(*m_pTemplate, AfxGetResourceHandle(), OwnerWindow(),
                                                               AfxDlgProc, 0, AnswerKey())
                             : ::DialogBoxParamA(AfxGetResourceHandle(), m_lpszTemplateName, OwnerWindow(),
                                                 AfxDlgProc, 0);
    }
    m_bModal = FALSE;
    if (m_hWnd) Detach();  // the dialog manager has destroyed the window
    return result;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    m_nIDHelp = templateId;
    return Create(MAKEINTRESOURCE(templateId), parent);
}

BOOL CDialog::Create(LPCSTR templateName, CWnd* parent) {
    m_lpszTemplateName = templateName;
    if (parent) m_pParentWnd = parent;
    CreatingScope scope(this);
    HWND dialog = ::CreateDialogParamA(AfxGetResourceHandle(), templateName, OwnerWindow(), AfxDlgProc, 0);
    // A handle alone is not enough: m_hWnd matches only if AfxDlgProc bound the window to this
    // object.
    return dialog != nullptr && m_hWnd == dialog;
}

BOOL CDialog::CreateIndirect(const platform::DialogTemplate* dialogTemplate, CWnd* parent) {
    m_pTemplate = dialogTemplate;
    if (parent) m_pParentWnd = parent;
    CreatingScope scope(this);
    HWND dialog =
        platform::CreateDialogFromTemplate(*dialogTemplate, AfxGetResourceHandle(), OwnerWindow(), AfxDlgProc, 0);
    return dialog != nullptr && m_hWnd == dialog;
}

void CDialog::EndDialog(int result) {
    // A modeless dialog is only hidden; its owner destroys it.
    ::EndDialog(m_hWnd, result);
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    if (m_bModal || !m_hWnd) return FALSE;
    // Messages for windows outside this dialog must not be taken as its navigation keys.
    if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd)) return FALSE;
    return ::IsDialogMessageA(m_hWnd, msg);
}
