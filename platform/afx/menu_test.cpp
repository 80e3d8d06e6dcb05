// Menu state from update handlers (at idle and when a pop-up opens), menu
// text and radio marks, and accelerators turned into commands.
#include <string>
#include <vector>

#include "afx_test_support.h"
#include "platform/afx/afxmenu.h"

namespace {
// Checks that update handlers change real menu items, both at idle and when a pop-up opens, and
// that accelerators respect the same state. The fixture hangs one pop-up under a frame's menu bar,
// and the frame's bold and mode fields drive its update handlers. Tests change those fields
// directly or through commands, trigger an update, then read the state back from the menu; g_ran
// records which commands ran.
enum : UINT { ID_BOLD = 700, ID_ITALIC = 701, ID_ORPHAN = 702, ID_LABEL = 703, ID_MODE_A = 710, ID_MODE_B = 711 };
std::vector<std::string> g_ran;

class MenuFrame : public CFrameWnd {
public:
    void OnBold() { bold = !bold; g_ran.push_back("bold"); }
    void OnItalic() { g_ran.push_back("italic"); }
    void OnMode(UINT id) { mode = id; }
    void OnUpdateBold(CCmdUI* ui) { ui->SetCheck(bold); }
    void OnUpdateItalic(CCmdUI* ui) { ui->Enable(!bold); }
    void OnUpdateLabel(CCmdUI* ui) { ui->SetText(bold ? "Plain" : "Fancy"); ui->Enable(bold); }
    // Runs once for each of the two ids, so the mark moves when mode changes: the matching item is
    // set and the other cleared.
    void OnUpdateMode(CCmdUI* ui) { ui->SetRadio(ui->m_nID == mode); }
    BOOL bold = FALSE;
    UINT mode = ID_MODE_A;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(MenuFrame, CFrameWnd)
    ON_COMMAND(ID_BOLD, OnBold)
    ON_COMMAND(ID_ITALIC, OnItalic)
    ON_COMMAND_RANGE(ID_MODE_A, ID_MODE_B, OnMode)
    ON_UPDATE_COMMAND_UI(ID_BOLD, OnUpdateBold)
    ON_UPDATE_COMMAND_UI(ID_ITALIC, OnUpdateItalic)
    ON_UPDATE_COMMAND_UI(ID_LABEL, OnUpdateLabel)
    ON_UPDATE_COMMAND_UI_RANGE(ID_MODE_A, ID_MODE_B, OnUpdateMode)
END_MESSAGE_MAP()

class MenuTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        frame = new MenuFrame;
        ASSERT_TRUE(frame->Create(nullptr, "Menus", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 400, 300)));
        // Idle processing finds the frame through the application's main window.
        app.m_pMainWnd = frame;
        popup.CreatePopupMenu();
        popup.AppendMenu(MF_STRING, ID_BOLD, "&Bold");
        popup.AppendMenu(MF_STRING, ID_ITALIC, "&Italic");
        popup.AppendMenu(MF_SEPARATOR);
        popup.AppendMenu(MF_STRING, ID_ORPHAN, "&Orphan");
        popup.AppendMenu(MF_STRING, ID_LABEL, "Label");
        popup.AppendMenu(MF_STRING, ID_MODE_A, "Mode A");
        popup.AppendMenu(MF_STRING, ID_MODE_B, "Mode B");
        CMenu bar;
        bar.CreateMenu();
        bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(popup.m_hMenu), "&Format");
        ::SetMenu(frame->m_hWnd, bar.Detach());  // the window owns the bar and its pop-up now
        g_ran.clear();
    }
    void TearDown() override {
        // The menu bar owns the pop-up, so the wrapper must let go of the handle before the window
        // destroys it.
        popup.Detach();
        if (frame->m_hWnd) frame->DestroyWindow();
        HeadlessTest::TearDown();
    }
    // Keeps just the two bits that the handlers control; 0 means enabled and unchecked.
    UINT State(UINT id) { return popup.GetMenuState(id, MF_BYCOMMAND) & (MF_GRAYED | MF_CHECKED); }
    CWinApp app;
    MenuFrame* frame = nullptr;
    CMenu popup;
};

TEST_F(MenuTest, IdleUpdateAppliesHandlerStateToTheMenuBarsPopups) {
    app.OnIdle(0);
    struct Case { UINT id; UINT state; };
    // Bold starts off, so OnUpdateLabel disables its item, while the orphan is grey because it has
    // neither a command nor an update handler.
    const Case before[] = {{ID_BOLD, 0}, {ID_ITALIC, 0}, {ID_ORPHAN, MF_GRAYED}, {ID_LABEL, MF_GRAYED},
                           {ID_MODE_A, MF_CHECKED}, {ID_MODE_B, 0}};
    for (const Case& c : before) EXPECT_EQ(State(c.id), c.state) << c.id;
    CString text;
    popup.GetMenuString(ID_LABEL, text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Fancy");

    // Bold on flips three items at the next idle pass: bold gains its check, italic turns grey and
    // the label becomes enabled.
    frame->SendMessage(WM_COMMAND, ID_BOLD, 0);
    frame->SendMessage(WM_COMMAND, ID_MODE_B, 0);
    app.OnIdle(0);
    const Case after[] = {{ID_BOLD, MF_CHECKED}, {ID_ITALIC, MF_GRAYED}, {ID_LABEL, 0}, {ID_MODE_A, 0},
                          {ID_MODE_B, MF_CHECKED}};
    for (const Case& c : after) EXPECT_EQ(State(c.id), c.state) << c.id;
    popup.GetMenuString(ID_LABEL, text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Plain");
    EXPECT_EQ(popup.GetMenuItemCount(), 7u);  // text changes keep the item in place
    // The separator takes a position too: bold 0, italic 1, separator 2, orphan 3, label 4.
    EXPECT_EQ(popup.GetMenuItemID(4), static_cast<UINT>(ID_LABEL));
}

TEST_F(MenuTest, OpeningAPopupUpdatesItToo) {
    // Set directly and without an idle pass, so the check can only come from the pop-up message.
    frame->bold = TRUE;
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup.m_hMenu), 0);
    EXPECT_EQ(State(ID_BOLD), static_cast<UINT>(MF_CHECKED));
    EXPECT_EQ(State(ID_ITALIC), static_cast<UINT>(MF_GRAYED));
    frame->m_bAutoMenuEnable = FALSE;  // unhandled items keep their state
    // The first message greyed the orphan, so it is enabled by hand to show that the second one
    // leaves it alone.
    popup.EnableMenuItem(ID_ORPHAN, MF_BYCOMMAND | MF_ENABLED);
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup.m_hMenu), 0);
    EXPECT_EQ(State(ID_ORPHAN), 0u);
}

TEST_F(MenuTest, AcceleratorsBecomeCommandsAndDisabledOnesAreRefused) {
    ACCEL table[] = {{FVIRTKEY, VK_F10, ID_BOLD}, {FVIRTKEY, VK_F12, ID_ITALIC}};
    frame->m_hAccelTable = CreateAcceleratorTableA(table, 2);
    MSG boldKey{frame->m_hWnd, WM_KEYDOWN, VK_F10, 0, 0, {0, 0}};
    MSG italicKey{frame->m_hWnd, WM_KEYDOWN, VK_F12, 0, 0, {0, 0}};
    MSG other{frame->m_hWnd, WM_KEYDOWN, 'Q', 0, 0, {0, 0}};
    // TRUE means that the key was consumed, not that its command ran: italic's key matches the
    // table but leaves no entry in g_ran. Q is not in the table and passes through.
    EXPECT_TRUE(app.PreTranslateMessage(&boldKey));
    EXPECT_TRUE(app.PreTranslateMessage(&italicKey));  // italic is disabled now that bold is on
    EXPECT_FALSE(app.PreTranslateMessage(&other));
    platform::PumpPendingMessages();
    EXPECT_EQ(g_ran, std::vector<std::string>{"bold"});
    DestroyAcceleratorTable(frame->m_hAccelTable);
    frame->m_hAccelTable = nullptr;
}
}  // namespace
