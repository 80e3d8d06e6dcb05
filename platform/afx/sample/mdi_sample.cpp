// The sample application's frame, sheets and start-up.
#include "mdi_sample.h"

#include "../testdata/AFXTEST_ids.h"
#include "platform/win_commctrl.h"

namespace sample {

// Starts the sample application, builds its frame with a docked tool bar and a status bar, and
// opens two sheets. Start-up order matters: the resource handle is set before anything is loaded
// by id, and the main window is stored before the first sheet, which takes it as parent. Renaming
// a sheet, making a new one and exiting add a line to the application's log.
IMPLEMENT_DYNCREATE(SheetView, CWnd)

namespace {
SampleApp* App() { return static_cast<SampleApp*>(AfxGetApp()); }

class NameDialog : public CDialog {
public:
    explicit NameDialog(CWnd* parent) : CDialog(IDD_NAME, parent) {}
    BOOL OnInitDialog() override {
        ::SetDlgItemTextA(m_hWnd, IDC_NAME, name.c_str());
        return TRUE;
    }
    // Copies the field while the control still exists, then lets the base end the dialog.
    // Cancelling skips this and leaves the name unchanged.
    void OnOK() override {
        char text[64] = {};
        ::GetDlgItemTextA(m_hWnd, IDC_NAME, text, sizeof text);
        name = text;
        CDialog::OnOK();
    }
    std::string name;
};
}  // namespace

BEGIN_MESSAGE_MAP(Sheet, CMDIChildWnd)
    ON_COMMAND(ID_SHEET_SUM, OnSum)
    ON_UPDATE_COMMAND_UI(ID_SHEET_SUM, OnUpdateSum)
    ON_COMMAND(ID_EDIT_COPY, OnCopy)
    ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateCopy)
    ON_COMMAND(ID_SHEET_NAME, OnName)
END_MESSAGE_MAP()

void Sheet::OnName() {
    NameDialog dialog(this);
    dialog.name = m_strTitle.str();
    if (dialog.DoModal() != IDOK) return;
    SetTitle(dialog.name.c_str());
    // SetTitle stores the text; this call carries it to the captions.
    OnUpdateFrameTitle(TRUE);
    App()->log.push_back("renamed " + dialog.name);
}

BEGIN_MESSAGE_MAP(SampleFrame, CMDIFrameWnd)
    ON_WM_CREATE()
END_MESSAGE_MAP()

int SampleFrame::OnCreate(LPCREATESTRUCT cs) {
    // Returning -1 from the create handler makes the window's creation fail, and LoadFrame with
    // it.
    if (CMDIFrameWnd::OnCreate(cs) == -1) return -1;
    if (!toolBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY) ||
        !toolBar.LoadToolBar(IDR_MDIFRAME))
        return -1;
    statusBar = ::CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, m_hWnd,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(AFX_IDW_STATUS_BAR)), nullptr,
                                  nullptr);
    // Both the bar and the frame have to allow docking before the bar can be docked.
    toolBar.EnableDocking(CBRS_ALIGN_ANY);
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&toolBar);
    // Runs last, when both bars exist, so that the remaining area is worked out around them.
    RecalcLayout();
    return 0;
}

BEGIN_MESSAGE_MAP(SampleApp, CWinApp)
    ON_COMMAND(ID_FILE_NEW, OnFileNew)
    ON_COMMAND(ID_APP_EXIT, OnAppExit)
END_MESSAGE_MAP()

SampleApp::SampleApp(std::string resourceFolder) : CWinApp("MdiSample"), m_resourceFolder(std::move(resourceFolder)) {}

BOOL SampleApp::InitInstance() {
    m_bundle = platform::LoadLanguageBundle(m_resourceFolder.c_str(), "AFXTEST", "EN");
    if (!m_bundle) return FALSE;
    AfxSetResourceHandle(m_bundle);
    auto* frame = new SampleFrame;
    if (!frame->LoadFrame(IDR_MDIFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) return FALSE;
    m_pMainWnd = frame;
    frame->ShowWindow(m_nCmdShow);
    // The second sheet is tried only if the first was made; either failure ends start-up.
    return NewSheet("Sheet 1") && NewSheet("Sheet 2");
}

int SampleApp::ExitInstance() {
    AfxSetResourceHandle(nullptr);
    m_bundle = nullptr;  // the bundle stays loaded for the process, as libraries do
    return CWinApp::ExitInstance();
}

Sheet* SampleApp::NewSheet(const char* title) {
    auto* sheet = new Sheet;
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(SheetView);
    if (!sheet->LoadFrame(IDR_SHEET, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, Frame(),
                          &context))
        return nullptr;
    sheet->SetTitle(title);
    sheet->OnUpdateFrameTitle(TRUE);
    // Counts sheets that were really made, so a failed load uses up no number.
    ++sheetsMade;
    return sheet;
}

void SampleApp::OnFileNew() {
    log.push_back("app new");
    // The count does not go down when a sheet closes, so names are not reused: after the two
    // starting sheets the next is "Sheet 3".
    NewSheet(("Sheet " + std::to_string(sheetsMade + 1)).c_str());
}

void SampleApp::OnAppExit() {
    log.push_back("app exit");
    // Posted, not sent, so this command finishes before the windows are torn down.
    if (CWnd* main = GetMainWnd()) main->PostMessage(WM_CLOSE);
}

}  // namespace sample
