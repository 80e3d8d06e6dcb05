// Frames and dialogs from a resource bundle: LoadFrame takes its title, menu
// and accelerators from one id; CDialog runs a template by id.
#include <string>
#include <vector>

#include "afx_test_support.h"
#include "platform/afx/afxdlg.h"
#include "platform/afx/afxmenu.h"
#include "platform/testing/test_paths.h"
#include "testdata/AFXTEST_ids.h"

namespace {
// Builds a frame and dialogs from the ids of a loaded bundle and checks what reaches the windows.
// The fixture makes the bundle the resource handle before each test and takes it away afterwards.
// Commands leave their trace in this vector, which outlives a single test and is therefore emptied
// in SetUp.
std::vector<std::string> g_resourceCommandsRan;

class SampleFrame : public CFrameWnd {
public:
    void OnNew() { g_resourceCommandsRan.push_back("new"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(SampleFrame, CFrameWnd)
    ON_COMMAND(ID_FILE_NEW, OnNew)
END_MESSAGE_MAP()

class ResourceTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        bundle = platform::LoadLanguageBundle(test_paths::Path("AFX_TESTDATA_DIR").c_str(), "AFXTEST", "EN");
        ASSERT_NE(bundle, nullptr);
        AfxSetResourceHandle(bundle);
        g_resourceCommandsRan.clear();
    }
    void TearDown() override {
        AfxSetResourceHandle(nullptr);
        // Scripted answers that were not used up would otherwise reach a dialog of a later test.
        platform::ClearDialogAnswers();
        HeadlessTest::TearDown();
    }
    HMODULE bundle = nullptr;
    CWinApp app{"AfxSample"};
};

TEST_F(ResourceTest, LoadFrameTakesTitleMenuAndAcceleratorsFromOneId) {
    // A frame window deletes its own object when it is destroyed, so it comes from new and has no
    // delete here.
    auto* frame = new SampleFrame;
    ASSERT_TRUE(frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
    app.m_pMainWnd = frame;
    CString title;
    frame->GetWindowText(title);
    EXPECT_STREQ(title, "Afx Sample");  // the text up to the first newline
    EXPECT_EQ(frame->GetStyle() & FWS_ADDTOTITLE, 0u);  // the flag never reaches the window
    CMenu* bar = CMenu::FromHandle(::GetMenu(frame->m_hWnd));
    ASSERT_NE(bar, nullptr);
    CMenu* file = bar->GetSubMenu(0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetMenuItemID(0), static_cast<UINT>(ID_FILE_NEW));
    frame->ShowWindow(SW_SHOW);
    // The idle call runs the update pass: SampleFrame's map handles ID_FILE_NEW, so that item
    // stays enabled, while ID_APP_EXIT finds no handler and is greyed.
    app.OnIdle(0);
    EXPECT_EQ(file->GetMenuState(ID_FILE_NEW, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_EQ(file->GetMenuState(ID_APP_EXIT, MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
    // F1 is an accelerator for ID_FILE_NEW in the bundle. A true result means the key was taken as
    // a command and needs no further dispatch.
    MSG key{frame->m_hWnd, WM_KEYDOWN, VK_F1, 0, 0, {0, 0}};
    EXPECT_TRUE(app.PreTranslateMessage(&key));
    platform::PumpPendingMessages();
    EXPECT_EQ(g_resourceCommandsRan, std::vector<std::string>{"new"});
    frame->DestroyWindow();
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}

class ResourceNameDialog : public CDialog {
public:
    ResourceNameDialog() : CDialog(IDD_NAME) {}
    BOOL OnInitDialog() override {
        SetDlgItemTextA(m_hWnd, IDC_NAME, "start");
        return TRUE;
    }
    // Reads the field before the base call ends the dialog. The buffer keeps at most 31
    // characters.
    void OnOK() override {
        char text[32] = {};
        GetDlgItemTextA(m_hWnd, IDC_NAME, text, sizeof text);
        name = text;
        CDialog::OnOK();
    }
    std::string name;
};

TEST_F(ResourceTest, DialogRunsItsTemplateById) {
    using platform::DialogStep;
    ResourceNameDialog dlg;
    // The answers must be queued first, because DoModal does not return until the dialog has
    // closed.
    platform::AnswerDialog(IDD_NAME, {DialogStep::SetText(IDC_NAME, "Dora"), DialogStep::Press(IDOK)});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.name, "Dora");
    // No template has this id, so DoModal reports -1, which differs from any button's result.
    CDialog missing(999u);
    EXPECT_EQ(missing.DoModal(), -1);
}
}  // namespace
