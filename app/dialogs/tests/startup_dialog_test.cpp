// The start-up dialog's pieces on the language bundle's templates 32747
// and 32745: construction in the caller's memory, the shared dialog
// library's vetoes, the recent-files page's preview frame by window look,
// an empty recent list and the page's commands.
#include <memory>
#include <vector>

#include "dialog_fixture.h"
#include "dlgkit_ids.h"
#include "startup_dialog.h"

namespace {

// What the page and the dialog library report back during one test. The hooks and CountingDialogs
// append to it, and the tests compare the order and number of entries.
struct Seen {
    std::vector<int> selections;  // LB_GETCURSEL at each selection change
    std::vector<UINT> commands;
    int captionHelpCleared = 0;
};
// The lambdas in SetUp capture nothing, so they reach the fixture's record through this pointer.
// They use it without a null check, so it must be set for as long as they are installed.
Seen* seen = nullptr;

struct CountingDialogs : app::DialogKitServices {
    int StatusCaptionHelpClear() override {
        ++seen->captionHelpCleared;
        return 1;
    }
};

class StartupDialogTest : public DialogKitTest {
protected:
    // The hooks and services go in before Open creates a window, because the page already reports
    // a selection change while it is being opened.
    void SetUp() override {
        DialogKitTest::SetUp();
        seen = &record;
        StartupHooks().onSelChange = [](AStartupRecentPage* page) {
            // -2 marks a page without a list object, so it can't be mistaken for -1, which
            // LB_GETCURSEL gives when nothing is selected.
            seen->selections.push_back(page->m_pList ? static_cast<int>(page->m_pList->SendMessage(LB_GETCURSEL)) : -2);
        };
        StartupHooks().runFrameCommand = [](AStartupDlg*, UINT command) { seen->commands.push_back(command); };
        // Starts from a copy of the current services, so that only the dialogs entry is replaced.
        app::Neighbours n = app::Neighbour();
        n.dialogs = &dialogs;
        app::InstallNeighbours(n);
    }
    // The page goes first, while the dialog it was created in still exists. The hooks are then
    // reset before the pointer they write through becomes null.
    void TearDown() override {
        page.reset();
        if (dialog && dialog->m_hWnd) dialog->DestroyWindow();
        dialog.reset();
        StartupHooks() = StartupDialogHooks{};
        seen = nullptr;
        DialogKitTest::TearDown();
    }
    // The start-up dialog from the language bundle with its recent page
    // (from `pageTemplate` in the test bundle, or the language bundle's).
    void Open(UINT pageTemplate = IDD_STARTUP_RECENT) {
        // Set on each call, since an earlier Open with a test template leaves the handle on the
        // test bundle. The dialog's own template comes from the language bundle, so the switch
        // below waits until the dialog is created.
        AfxSetResourceHandle(app::App().resources);
        dialog = std::make_unique<AStartupDlg>(nullptr);
        ASSERT_TRUE(dialog->Create(IDD_STARTUP, nullptr));
        if (pageTemplate != IDD_STARTUP_RECENT) AfxSetResourceHandle(tests);
        page = std::make_unique<AStartupRecentPage>(dialog.get(), pageTemplate);
        ASSERT_TRUE(page->Create(pageTemplate, dialog.get()));
        dialog->AddPanel(page.get());
    }
    // The control travels in wParam and the address of the flag in lParam, so a handler can answer
    // both through the return value and by writing the flag.
    static int32_t Ask(CWnd* window, UINT message, HWND control, int32_t& flag) {
        return static_cast<int32_t>(
            window->SendMessage(message, reinterpret_cast<WPARAM>(control), reinterpret_cast<LPARAM>(&flag)));
    }

    Seen record;
    CountingDialogs dialogs;
    // Declared before the page, so that default destruction also deletes the page first.
    std::unique_ptr<AStartupDlg> dialog;
    std::unique_ptr<AStartupRecentPage> page;
};

TEST_F(StartupDialogTest, ConstructedInTheCallersMemoryWithItsFieldsEmpty) {
    // Raw storage has no alignment of its own beyond a byte's, so the class's alignment is
    // requested explicitly.
    alignas(AStartupDlg) unsigned char memory[sizeof(AStartupDlg)];
    AStartupDlg* made = StartupDlgConstruct(memory, nullptr);
    ASSERT_EQ(static_cast<void*>(made), static_cast<void*>(memory));
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(ASqlAssPanelFrame)));
    EXPECT_EQ(made->GetPanelCount(), 0);
    EXPECT_EQ(made->GetCapacity(), 8);
    EXPECT_EQ(made->m_pFirstPage, nullptr);
    EXPECT_EQ(made->m_pRecentPage, nullptr);
    EXPECT_EQ(made->m_hStaticBrush, nullptr);
    EXPECT_EQ(made->m_nObjects, 0);
    EXPECT_TRUE(made->m_objects.empty());
    EXPECT_EQ(made->m_pPathBuffer, nullptr);
    EXPECT_EQ(made->m_bKeepSize, 0);
    // The object lives in the stack buffer, so its destructor is called by hand and nothing is
    // deleted.
    made->~AStartupDlg();
    EXPECT_EQ(StartupDlgConstruct(nullptr, nullptr), nullptr);
}

TEST_F(StartupDialogTest, TheLibraryKeepsItsHandsOffTheVetoedControls) {
    Open();
    struct Case {
        bool onPage;
        int id;
        // Expected in both the return value and the flag: 0 is a veto, 7 means the flag kept its
        // starting value.
        int32_t answer;
    } cases[] = {
        {false, IDC_STARTUP_HEADLINE, 0}, {false, IDC_STARTUP_SUBHEADLINE, 0}, {false, IDC_PANEL_CAPTION, 0},
        {false, IDOK, 7},                 {false, IDC_PANEL_STRIP, 7},         {false, IDC_STARTUP_STATUS, 7},
        {true, IDC_STARTUP_PREVIEW, 0},   {true, IDC_STARTUP_LIST, 7},         {true, IDC_STARTUP_NEW, 7},
    };
    for (UINT message : {DlgLibSetFontMessage(), DlgLibSubclassMessage()}) {
        for (const Case& c : cases) {
            CWnd* window = c.onPage ? static_cast<CWnd*>(page.get()) : dialog.get();
            HWND control = ::GetDlgItem(window->m_hWnd, c.id);
            ASSERT_NE(control, nullptr) << c.id;
            // Any nonzero start would do; 7 shows that an unvetoed control's flag is left as it
            // was, not merely set to 1.
            int32_t flag = 7;
            EXPECT_EQ(Ask(window, message, control, flag), c.answer) << c.id;
            EXPECT_EQ(flag, c.answer) << c.id;
        }
    }
}

TEST_F(StartupDialogTest, TheRecentPageWithNoRecentDocuments) {
    Open();
    EXPECT_EQ(page->m_title, "Open a recent document");
    ASSERT_NE(page->m_pList, nullptr);
    EXPECT_EQ(page->m_pList->SendMessage(LB_GETCOUNT), 0);
    EXPECT_EQ(record.selections, std::vector<int>{-1}) << "the selection handling ran once, without a selection";
    EXPECT_EQ(page->m_pPreview->m_hWnd, ::GetDlgItem(page->m_hWnd, IDC_STARTUP_PREVIEW));
    // The newer look keeps 110 and destroys 111.
    EXPECT_NE(::GetDlgItem(page->m_hWnd, IDC_STARTUP_PREVIEW_FRAME), nullptr);
    EXPECT_EQ(::GetDlgItem(page->m_hWnd, IDC_STARTUP_PREVIEW_FRAME_OLD), nullptr);
    EXPECT_EQ(page->m_pPreviewFrame->m_hWnd, ::GetDlgItem(page->m_hWnd, IDC_STARTUP_PREVIEW_FRAME));
    for (int i = 0; i < kStartupPreviewSlots; ++i) {
        EXPECT_EQ(page->m_hThreads[i], nullptr);
        EXPECT_EQ(page->m_nPictures[i], 0u);
    }
}

TEST_F(StartupDialogTest, APageLackingOneFrameDestroysNeither) {
    Open(IDD_RECENT_ONLY_NEW);
    EXPECT_NE(page->m_pPreviewFrame, nullptr);
    EXPECT_NE(::GetDlgItem(page->m_hWnd, IDC_STARTUP_PREVIEW_FRAME), nullptr);
    // Open assigns over both pointers, so the first pair is taken down here in the same order as
    // in TearDown.
    page.reset();
    dialog->DestroyWindow();
    Open(IDD_RECENT_ONLY_OLD);
    EXPECT_EQ(page->m_pPreviewFrame, nullptr) << "the newer look's frame is missing";
    EXPECT_NE(::GetDlgItem(page->m_hWnd, IDC_STARTUP_PREVIEW_FRAME_OLD), nullptr) << "not destroyed";
}

TEST_F(StartupDialogTest, ThePagesCommands) {
    Open();
    // Builds the message as a real control does: id in the low word of wParam, notification code
    // in the high word, control handle in lParam.
    auto notify = [&](int id, UINT code) {
        page->SendMessage(WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(::GetDlgItem(page->m_hWnd, id)));
    };
    notify(IDC_STARTUP_NEW, BN_CLICKED);
    notify(IDC_STARTUP_OPEN_SQL, BN_CLICKED);
    ASSERT_NE(::GetDlgItem(page->m_hWnd, IDC_STARTUP_OPEN), nullptr) << "no Open button";
    notify(IDC_STARTUP_OPEN, BN_CLICKED);
    EXPECT_EQ(record.commands, (std::vector<UINT>{1002, 2010, 1005}));
    notify(IDC_STARTUP_LIST, LBN_SELCHANGE);
    // The first entry dates from Open, the second from this notification.
    EXPECT_EQ(record.selections.size(), 2u);
    notify(IDC_STARTUP_LIST, LBN_KILLFOCUS);
    EXPECT_EQ(record.captionHelpCleared, 1);
    notify(IDC_STARTUP_LIST, LBN_DBLCLK);
    // The double click is answered with a posted message, so it is taken from the dialog's queue.
    // BN_CLICKED is 0, which leaves wParam equal to plain IDOK.
    MSG m{};
    ASSERT_TRUE(PeekMessageA(&m, dialog->m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(m.wParam, static_cast<WPARAM>(IDOK));
    EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(::GetDlgItem(dialog->m_hWnd, IDOK)));
    // While the size is kept, the dialog refuses every size change.
    RECT before{}, after{};
    dialog->GetWindowRect(&before);
    // With the flag set, the request for 50 x 50 below must leave the width as measured before.
    dialog->m_bKeepSize = 1;
    ::SetWindowPos(dialog->m_hWnd, nullptr, 0, 0, 50, 50, SWP_NOMOVE | SWP_NOZORDER);
    dialog->GetWindowRect(&after);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
}

}  // namespace
