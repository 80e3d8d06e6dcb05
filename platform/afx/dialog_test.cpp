// CDialog: a modal run answered like a user would, and a modeless dialog.
#include <string>

#include "afx_test_support.h"
#include "platform/afx/afxdlg.h"

namespace {
// Runs a small name dialog from a template built in memory, once modally with scripted steps and
// once modelessly with a hand-sent command. PromptNameDialog records what happened to it, and the
// tests check those records along with the window handle before and after the dialog ends.
constexpr int kName = 10;
constexpr UINT kTemplateId = 300;

platform::DialogTemplate NameTemplate() {
    platform::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.cx = 160;
    t.cy = 60;
    t.caption = "Name";
    // Holds the size and styles the three controls share; callers pass only what differs.
    auto control = [](const char* cls, const char* text, int id, int16_t x, int16_t y, uint32_t style) {
        platform::DialogControl c;
        c.className = platform::TemplateRef::Name(cls);
        c.text = platform::TemplateRef::Name(text);
        c.id = id;
        c.x = x;
        c.y = y;
        c.cx = 50;
        c.cy = 14;
        c.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | style;
        return c;
    };
    t.controls = {control("EDIT", "", kName, 5, 5, ES_AUTOHSCROLL),
                  control("BUTTON", "OK", IDOK, 5, 40, BS_DEFPUSHBUTTON),
                  control("BUTTON", "Cancel", IDCANCEL, 60, 40, BS_PUSHBUTTON)};
    return t;
}

class PromptNameDialog : public CDialog {
public:
    BOOL OnInitDialog() override {
        ++initCalls;
        SetDlgItemTextA(m_hWnd, kName, "initial");
        // Checked inside OnInitDialog to prove that the binding is in place before initialisation
        // runs.
        bound = CWnd::FromHandlePermanent(m_hWnd) == this;
        return TRUE;
    }
    void OnOK() override {
        char text[64] = {};
        // The text is read before the base call, which ends the dialog.
        GetDlgItemTextA(m_hWnd, kName, text, sizeof text);
        name = text;
        CDialog::OnOK();
    }
    int initCalls = 0;
    bool bound = false;
    std::string name;
};

class DialogTest : public HeadlessTest {
protected:
    void TearDown() override {
        // Drops leftover answers so they cannot reach the next test.
        platform::ClearDialogAnswers();
        HeadlessTest::TearDown();
    }
    // Dialogs keep only a pointer to the template, so it lives in the fixture and outlasts them.
    platform::DialogTemplate dialogTemplate = NameTemplate();
};

TEST_F(DialogTest, ModalRunBindsTheObjectAndReturnsTheButtonsResult) {
    using platform::DialogStep;
    PromptNameDialog dlg;
    // InitModalIndirect sets no id, so it is given here to match the number the answer is
    // registered under.
    dlg.m_nIDHelp = kTemplateId;
    dlg.InitModalIndirect(&dialogTemplate);
    platform::AnswerDialog(kTemplateId, {DialogStep::SetText(kName, "Alice"), DialogStep::Press(IDOK)});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.initCalls, 1);
    EXPECT_TRUE(dlg.bound);
    EXPECT_EQ(dlg.name, "Alice");
    // DoModal detaches the object once the window is gone.
    EXPECT_EQ(dlg.m_hWnd, nullptr);

    PromptNameDialog cancelled;
    cancelled.m_nIDHelp = kTemplateId;
    cancelled.InitModalIndirect(&dialogTemplate);
    platform::AnswerDialog(kTemplateId, {DialogStep::SetText(kName, "Bob"), DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_EQ(cancelled.name, "");  // OnOK never ran
}

TEST_F(DialogTest, ModelessDialogLivesUntilDestroyed) {
    PromptNameDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(&dialogTemplate));
    EXPECT_EQ(dlg.initCalls, 1);
    EXPECT_TRUE(dlg.bound);
    // Saved because m_hWnd is null after DestroyWindow, and the last check needs the old handle.
    HWND window = dlg.m_hWnd;
    SetDlgItemTextA(window, kName, "Carol");
    // Imitates a click on OK: the id in the low word, the notification code in the high word and
    // the button's handle in lParam.
    dlg.SendMessage(WM_COMMAND, MAKELONG(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, IDOK)));
    EXPECT_EQ(dlg.name, "Carol");
    EXPECT_TRUE(IsWindow(window));  // ended, not destroyed
    EXPECT_TRUE(dlg.DestroyWindow());
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_FALSE(IsWindow(window));
}
}  // namespace
