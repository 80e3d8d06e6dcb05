// The dialog class tree over the test bundle's three-page super dialog:
// run-time records, the super dialog's own loop under scripted answers,
// the keyboard rules, help contexts, the plain modal run, the font page,
// the runners and the plain dialog procedure convention.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dialog_classes.h"
#include "dialog_fixture.h"
#include "dialog_runners.h"
#include "app_services.h"
#include "three_pages.h"

using platform::DialogStep;

namespace {

// A stand-in main window: notes the commands it receives.
struct MainWindow {
    // wParam and lParam of each WM_COMMAND, in order of arrival.
    std::vector<std::pair<WPARAM, LPARAM>> commands;
};
// Points at the running test's record and is null between tests, so a late command cannot be
// written into a fixture that is gone.
MainWindow* mainRecord = nullptr;

LRESULT CALLBACK MainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_COMMAND && mainRecord) mainRecord->commands.push_back({wp, lp});
    return DefWindowProcA(w, m, wp, lp);
}

// Gives each test a visible main window, entered in the application state, whose commands land in
// record. The dialogs find it there as the window to disable and as the receiver of help commands.
class ClassesTest : public DialogKitTest {
protected:
    void SetUp() override {
        DialogKitTest::SetUp();
        WNDCLASSA wc{};
        wc.lpfnWndProc = MainProc;
        wc.lpszClassName = "KitTestMain";
        RegisterClassA(&wc);
        main = CreateWindowExA(0, "KitTestMain", "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400, nullptr,
                               nullptr, nullptr, nullptr);
        app::App().mainWindow = main;
        // Set once the window stands, so commands sent during its creation would not be counted.
        mainRecord = &record;
    }
    void TearDown() override {
        // Cleared before the base tears down, since messages may still reach the window while that
        // goes on.
        mainRecord = nullptr;
        DialogKitTest::TearDown();
    }
    HWND main = nullptr;
    MainWindow record;
};

// Finds a control of a page, or of the super dialog itself for page -1. A page is a window of its
// own, so GetDlgItem on the super dialog would not find the page's controls. The cast is
// unchecked: dialog must be the open window of a ThreePages object.
HWND PageItem(HWND dialog, int page, int id) {
    if (page < 0) return GetDlgItem(dialog, id);
    auto* d = static_cast<ThreePages*>(CWnd::FromHandlePermanent(dialog));
    return GetDlgItem(d->pages[static_cast<size_t>(page)]->m_hWnd, id);
}

// Names a place for the focus by page and control id. The default page -2 means no known place, so
// a step that did not run cannot pass for a real position.
struct Where {
    int page = -2;  // -1 the super dialog itself, 0..2 a page
    int id = 0;
};

// Tells whose direct child has the focus: an edit on the first page gives {0, IDC_ONE_EDIT}, a
// button of the super dialog {-1, its id}. A window nested deeper inside a control gives the
// default. It has to run inside a step, while the dialog is open and on its thread.
Where FocusOf(HWND dialog) {
    HWND focus = GetFocus();
    auto* d = static_cast<ThreePages*>(CWnd::FromHandlePermanent(dialog));
    if (!focus || !d) return {};
    if (GetParent(focus) == dialog) return {-1, GetDlgCtrlID(focus)};
    for (size_t i = 0; i < d->pages.size(); ++i)
        if (GetParent(focus) == d->pages[i]->m_hWnd) return {static_cast<int>(i), GetDlgCtrlID(focus)};
    return {};
}

// Checks each class's name, its direct base and the lookup by name, then two relations across the
// tree.
TEST_F(ClassesTest, RunTimeRecordsCarryTheClassNamesAndTheTree) {
    struct Row {
        CRuntimeClass* cls;
        const char* name;
        CRuntimeClass* base;
    } rows[] = {
        {RUNTIME_CLASS(ADialog), "ADialog", RUNTIME_CLASS(CDialog)},
        {RUNTIME_CLASS(AModelessModalDialog), "AModelessModalDialog", RUNTIME_CLASS(ADialog)},
        {RUNTIME_CLASS(ASuperDialog), "ASuperDialog", RUNTIME_CLASS(AModelessModalDialog)},
        {RUNTIME_CLASS(ASubDialog), "ASubDialog", RUNTIME_CLASS(AModelessModalDialog)},
        {RUNTIME_CLASS(AModalDialog), "AModalDialog", RUNTIME_CLASS(ADialog)},
        {RUNTIME_CLASS(ANMFontDialog), "ANMFontDialog", RUNTIME_CLASS(ASubDialog)},
    };
    for (const Row& r : rows) {
        EXPECT_STREQ(r.cls->m_lpszClassName, r.name);
        EXPECT_EQ(r.cls->m_pBaseClass, r.base) << r.name;
        EXPECT_EQ(CRuntimeClass::FromName(r.name), r.cls) << r.name;
    }
    // The two modal classes are siblings under ADialog, so neither derives from the other, while
    // the font dialog reaches AModelessModalDialog through ASubDialog.
    EXPECT_FALSE(RUNTIME_CLASS(AModalDialog)->IsDerivedFrom(RUNTIME_CLASS(AModelessModalDialog)));
    EXPECT_TRUE(RUNTIME_CLASS(ANMFontDialog)->IsDerivedFrom(RUNTIME_CLASS(AModelessModalDialog)));
}

// The first step looks at the dialog from inside its loop and stores what it sees; the checks
// follow once DoModal has returned. The second dialog is left without a closing step.
TEST_F(ClassesTest, SuperDialogRunsItsOwnLoopUnderScriptedAnswers) {
    ThreePages dialog;
    // -1 is no valid count or page, so a step that did not run shows up as a failure.
    int tabs = -1, shownAtStart = -1;
    bool mainDisabled = false;
    RECT frame{}, tabRect{};
    platform::AnswerDialog(IDD_SUPER, {DialogStep::Run([&](HWND d) {
                                           tabs = static_cast<int>(SendDlgItemMessageA(d, IDC_TABS, LB_GETCOUNT, 0, 0));
                                           shownAtStart = dialog.shown;
                                           // The main window has to be disabled while the loop
                                           // runs and enabled again after it; both halves are
                                           // checked, as a window left disabled would lock the
                                           // program.
                                           mainDisabled = !IsWindowEnabled(main);
                                           GetWindowRect(GetDlgItem(d, IDC_PAGEFRAME), &frame);
                                           GetWindowRect(GetDlgItem(d, IDC_TABS), &tabRect);
                                       }),
                                       DialogStep::Press(IDOK)});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(tabs, 3);
    EXPECT_EQ(shownAtStart, 0);
    EXPECT_TRUE(mainDisabled);
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    // The bracket counts entries and exits around a dialog run; the two must stay equal, or the
    // program would stay in its dialog state.
    EXPECT_EQ(bracket.entered, 1);
    EXPECT_EQ(bracket.left, 1);
    // The page frame lies under the tab row, one pixel wider on each side
    // (two with the newer look).
    EXPECT_EQ(frame.left, tabRect.left - 2);
    EXPECT_EQ(frame.right, tabRect.right + 2);
    EXPECT_GT(frame.top, tabRect.top);
    // Left open by its steps: -1, and the loop does not hang.
    ThreePages open;
    // Setting a text does not close the dialog, so the steps run out with it still open.
    platform::AnswerDialog(IDD_SUPER, {DialogStep::SetText(IDC_ONE_EDIT, "x")});
    EXPECT_EQ(open.DoModal(), -1);
    // The run that ended without a button has left its bracket too.
    EXPECT_EQ(bracket.left, 2);
}

// A super dialog that answers every control-colour message with its own
// brush and notes what it was asked.
class ColouredPages : public ThreePages {
public:
    struct Asked {
        UINT message;
        WPARAM dc;
        LPARAM control;
        bool operator==(const Asked&) const = default;
    };
    // The control-colour messages are numbered in one unbroken row from WM_CTLCOLORMSGBOX to
    // WM_CTLCOLORSTATIC, so a range test catches all seven. Each gets the brush, but only those
    // carrying the watched device context are noted, which keeps the dialog's own painting out of
    // the list.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
            if (wParam == watched) asked.push_back({message, wParam, lParam});
            return reinterpret_cast<LRESULT>(brush);
        }
        return ThreePages::WindowProc(message, wParam, lParam);
    }
    // The class does not free the brush; the test deletes it after the dialog has closed.
    HBRUSH brush = CreateSolidBrush(RGB(200, 10, 10));
    WPARAM watched = 0;  // the test's device context (the dialog paints with others)
    std::vector<Asked> asked;
};

// Sends colour messages straight to the first page and sees who answers. What decides is the owner
// of the control, not the message: WM_CTLCOLORSTATIC for the page's label stays with the page,
// while the same message for the super dialog's OK button must go up to the parent.
TEST_F(ClassesTest, PagesAnswerColoursForTheirOwnControlsAndForwardTheRest) {
    ColouredPages dialog;
    struct Case {
        const char* what;
        UINT message;
        int control;  // -1 the page itself, 0 the super dialog's OK button, else a page control
        bool forwarded;
    } cases[] = {
        {"page's label", WM_CTLCOLORSTATIC, IDC_ONE_LABEL, false},
        {"page's edit", WM_CTLCOLOREDIT, IDC_ONE_EDIT, false},
        {"the page itself", WM_CTLCOLORDLG, -1, false},
        {"super dialog's button", WM_CTLCOLORBTN, 0, true},
        {"super dialog's button as static", WM_CTLCOLORSTATIC, 0, true},
    };
    std::vector<LRESULT> answers;
    std::vector<ColouredPages::Asked> expected;
    HDC dc = CreateCompatibleDC(nullptr);
    // Set before the dialog opens, so the override can tell the test's messages from real painting
    // from the start.
    dialog.watched = reinterpret_cast<WPARAM>(dc);
    platform::AnswerDialog(IDD_SUPER, {DialogStep::Run([&](HWND d) {
                                           HWND page = dialog.pages[0]->m_hWnd;
                                           for (const Case& c : cases) {
                                               HWND control = c.control < 0   ? page
                                                              : c.control == 0 ? GetDlgItem(d, IDOK)
                                                                               : GetDlgItem(page, c.control);
                                               const WPARAM w = reinterpret_cast<WPARAM>(dc);
                                               const LPARAM l = reinterpret_cast<LPARAM>(control);
                                               answers.push_back(SendMessageA(page, c.message, w, l));
                                               // Recorded here because the window handles exist
                                               // only while the dialog is open; the order matches
                                               // that in which the override notes them.
                                               if (c.forwarded) expected.push_back({c.message, w, l});
                                           }
                                       }),
                                       DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_EQ(answers.size(), std::size(cases));
    const LRESULT ours = reinterpret_cast<LRESULT>(dialog.brush);
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The page's own answer must be a brush, hence not 0, and a different one from the
        // parent's, or the message was forwarded after all.
        if (cases[i].forwarded) EXPECT_EQ(answers[i], ours) << cases[i].what;
        else EXPECT_TRUE(answers[i] != 0 && answers[i] != ours) << cases[i].what << ": the page's own default";
    }
    EXPECT_EQ(dialog.asked, expected) << "forwarded unchanged to the page's parent, and only those";
    DeleteDC(dc);
    DeleteObject(dialog.brush);
}

// Goes through template ids that do not exist, for a super dialog, a plain modal one and a
// modeless page, and then a template that exists but lacks the usual controls.
TEST_F(ClassesTest, MissingTemplatesFailWithoutAWindow) {
    ThreePages missing(nullptr, 31999);
    EXPECT_EQ(missing.DoModal(), -1);  // the result it starts with
    // Compares the two counters with each other, so it holds whether or not a failed run enters
    // the bracket at all.
    EXPECT_EQ(bracket.entered, bracket.left);
    AModalDialog modal(31998, nullptr, nullptr);
    EXPECT_EQ(modal.DoModal(), -1);
    ADialog page;
    EXPECT_FALSE(page.Create(31997, nullptr));
    EXPECT_EQ(page.m_hWnd, nullptr);
    // A template without the tab box and frame: each step skipped.
    ASuperDialog bare(IDD_BARE, nullptr);
    // A non-null marker that is not dereferenced: finding null afterwards proves that the step ran
    // and that GetTabBox answered null.
    CWnd* tabBox = reinterpret_cast<CWnd*>(1);
    platform::AnswerDialog(IDD_BARE, {DialogStep::Run([&](HWND) { tabBox = bare.GetTabBox(); }),
                                      DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(bare.DoModal(), IDCANCEL);
    EXPECT_EQ(tabBox, nullptr);
}

// A tabbed dialog owned by a window inside a frame (a document window)
// disables the frame while it runs, so that neither the frame's menus nor
// its other windows can be reached past it; the frame comes back enabled.
TEST_F(ClassesTest, ATabbedDialogOwnedByAChildWindowDisablesItsFrame) {
    HWND frame = CreateWindowExA(0, "STATIC", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                 nullptr, nullptr, nullptr);
    // The dialog is given this child as its owner. Disabling the child alone would leave the frame
    // open to input, so the dialog has to find the top-level window above it.
    HWND child = CreateWindowExA(0, "STATIC", "child", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, frame, nullptr, nullptr,
                                 nullptr);
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(IsWindowEnabled(frame));
    ASuperDialog bare(IDD_BARE, CWnd::FromHandle(child));
    // Starts as true, the wrong answer, so the check fails if the step does not run.
    bool frameEnabled = true;
    platform::AnswerDialog(IDD_BARE, {DialogStep::Run([&](HWND) { frameEnabled = IsWindowEnabled(frame) != FALSE; }),
                                      DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(bare.DoModal(), IDCANCEL);
    EXPECT_FALSE(frameEnabled) << "the frame took input while the dialog ran";
    EXPECT_TRUE(IsWindowEnabled(frame)) << "the frame stayed disabled";
    // Takes the child with it.
    DestroyWindow(frame);
}

// One key press in a fresh dialog: where the focus stands, the key with its modifiers, and what
// must hold afterwards.
struct KeyCase {
    const char* name;
    Where from;
    int key;
    bool shift, ctrl, alt;
    // Disables the tab with index 1 before the key is pressed.
    bool disableSecondTab;
    Where focus;    // expected focus afterwards (page -2: not checked)
    int shown;      // expected visible page
    int clicked;    // a button id that must have been clicked, or 0
    int result;     // the dialog's result
};

// Each case runs a new dialog in up to four steps: set the focus and hold the modifiers, press the
// key, release and look, then Cancel. A key that ends the dialog itself cuts the later steps off,
// and the result shows it.
TEST_F(ClassesTest, KeyboardRulesAcrossPages) {
    // Turning starts from page 0 of three. Ctrl+Tab gives 1, or 2 when tab 1 is disabled, and
    // Ctrl+Shift+Tab wraps from 0 to 2; in each of these the focus moves to the tab box. The Tab
    // rows leave page 0 showing and move the focus through the super dialog's and the visible
    // page's controls as one ring.
    const KeyCase cases[] = {
        {"Tab wraps to the first stop", {0, IDC_ONE_APPLY}, VK_TAB, false, false, false, false, {-1, IDC_TABS}, 0, 0, IDCANCEL},
        {"Shift+Tab wraps to the last", {-1, IDC_TABS}, VK_TAB, true, false, false, false, {0, IDC_ONE_APPLY}, 0, 0, IDCANCEL},
        {"Tab enters the visible page", {-1, IDC_HELP_BUTTON}, VK_TAB, false, false, false, false, {0, IDC_ONE_EDIT}, 0, 0, IDCANCEL},
        {"Ctrl+Tab selects the next tab", {0, IDC_ONE_EDIT}, VK_TAB, false, true, false, false, {-1, IDC_TABS}, 1, 0, IDCANCEL},
        {"Ctrl+Tab skips a disabled tab", {0, IDC_ONE_EDIT}, VK_TAB, false, true, false, true, {-1, IDC_TABS}, 2, 0, IDCANCEL},
        {"Ctrl+Shift+Tab wraps back", {0, IDC_ONE_EDIT}, VK_TAB, true, true, false, false, {-1, IDC_TABS}, 2, 0, IDCANCEL},
        {"Right on the tab box", {-1, IDC_TABS}, VK_RIGHT, false, false, false, false, {-1, IDC_TABS}, 1, 0, IDCANCEL},
        {"Alt+C finds the label after &&S", {0, IDC_ONE_APPLY}, 'C', false, false, true, false, {0, IDC_ONE_EDIT}, 0, 0, IDCANCEL},
        {"Alt+S matches nothing", {0, IDC_ONE_APPLY}, 'S', false, false, true, false, {0, IDC_ONE_APPLY}, 0, 0, IDCANCEL},
        {"Alt+A clicks the page's button", {0, IDC_ONE_EDIT}, 'A', false, false, true, false, {-2, 0}, 0, IDC_ONE_APPLY, IDCANCEL},
        {"Enter on a focused button clicks it", {0, IDC_ONE_APPLY}, VK_RETURN, false, false, false, false, {-2, 0}, 0, IDC_ONE_APPLY, IDCANCEL},
        {"Enter in a page without a default", {0, IDC_ONE_EDIT}, VK_RETURN, false, false, false, false, {-2, 0}, 0, 0, IDOK},
        // Ended by the key itself: the steps after it do not run.
        {"Escape in a page", {0, IDC_ONE_EDIT}, VK_ESCAPE, false, false, false, false, {-2, 0}, -1, 0, IDCANCEL},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ThreePages dialog;
        Where after;
        // Stays -1 if the reading step does not run. The Escape row expects just that: its result
        // is IDCANCEL like the closing step's, so shown == -1 is what proves that the key itself
        // ended the dialog.
        int shown = -1;
        // Presses or releases Shift and Ctrl. Alt is left out because it travels inside the key
        // message, below.
        auto hold = [this, &c](HWND d, bool down) {
            if (c.shift) Modifier(VK_LSHIFT, down, d);
            if (c.ctrl) Modifier(VK_LCONTROL, down, d);
        };
        std::vector<DialogStep> steps;
        steps.push_back(DialogStep::Run([&](HWND d) {
            // wParam 1 is the tab's index and lParam 0 switches it off.
            if (c.disableSecondTab) SendDlgItemMessageA(d, IDC_TABS, TBXM_ENABLETAB, 1, 0);
            SetFocus(PageItem(d, c.from.page, c.from.id));
            hold(d, true);
        }));
        if (c.alt) {
            steps.push_back(DialogStep::Run([&](HWND) {
                // Posted, not sent, so that it passes through the dialog's message loop, where the
                // keyboard rules sit; a sent message would go straight to the control. In
                // 0x20000001 bit 29 says that Alt is down, and the low word is a repeat count of
                // 1.
                PostMessageA(GetFocus(), WM_SYSKEYDOWN, static_cast<WPARAM>(c.key), 0x20000001);
            }));
        } else {
            steps.push_back(DialogStep::Key(c.key));
        }
        steps.push_back(DialogStep::Run([&](HWND d) {
            // Released before anything else, so that a held Shift or Ctrl does not colour the
            // closing step or the next case.
            hold(d, false);
            after = FocusOf(d);
            shown = dialog.shown;
        }));
        steps.push_back(DialogStep::Press(IDCANCEL));
        platform::AnswerDialog(IDD_SUPER, steps);
        EXPECT_EQ(dialog.DoModal(), c.result);
        if (c.result != IDCANCEL) continue;  // ended by the key itself
        if (c.focus.page != -2) {
            EXPECT_EQ(after.page, c.focus.page);
            EXPECT_EQ(after.id, c.focus.id);
        }
        EXPECT_EQ(shown, c.shown);
        // Searched for, not compared as a whole list, because the closing Cancel is recorded among
        // the clicks as well.
        if (c.clicked) {
            EXPECT_NE(std::find(dialog.clicked.begin(), dialog.clicked.end(), c.clicked), dialog.clicked.end());
        }
    }
}

// A page edit that asks for keys through its dialog code.
WNDPROC wantingPrevious = nullptr;
// Extra dialog code bits for the running case; 0 leaves the edit as it is.
LRESULT wantingCode = 0;
// The keys that got as far as the edit.
std::vector<WPARAM> wantingKeys;
// Replaces the edit's window procedure. The extra bits are added to the edit's own answer, so what
// it asks for by itself still holds, and all messages go on to the previous procedure.
LRESULT CALLBACK WantingEdit(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_GETDLGCODE) return wantingCode | CallWindowProcA(wantingPrevious, w, m, wp, lp);
    // A key the dialog's loop uses up does not arrive here, so the list tells a kept key from one
    // that was taken.
    if (m == WM_KEYDOWN) wantingKeys.push_back(wp);
    return CallWindowProcA(wantingPrevious, w, m, wp, lp);
}

// Compares an edit that asks for nothing with edits that want Tab or all keys. The result is
// IDCANCEL in each row, since the closing step gives it too; the received key and the place of the
// focus are what tell the cases apart.
TEST_F(ClassesTest, ControlsThatWantTabOrEveryKeyKeepThem) {
    struct Case {
        const char* what;
        LRESULT code;
        int key;
        bool kept;      // the control received the key and kept the focus
        int result;
    } cases[] = {
        {"Tab to a control without the want", 0, VK_TAB, false, IDCANCEL},
        {"DLGC_WANTTAB keeps Tab", DLGC_WANTTAB, VK_TAB, true, IDCANCEL},
        {"DLGC_WANTALLKEYS keeps Tab", DLGC_WANTALLKEYS, VK_TAB, true, IDCANCEL},
        {"DLGC_WANTALLKEYS keeps Escape", DLGC_WANTALLKEYS, VK_ESCAPE, true, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThreePages dialog;
        Where after;
        wantingCode = c.code;
        // The list is global and would otherwise still hold the keys of the case before.
        wantingKeys.clear();
        platform::AnswerDialog(IDD_SUPER, {DialogStep::Run([&](HWND d) {
                                               HWND edit = PageItem(d, 0, IDC_ONE_EDIT);
                                               // The old procedure is kept for forwarding. It is
                                               // not put back, as each case opens a new dialog with
                                               // a new edit.
                                               wantingPrevious = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
                                                   edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WantingEdit)));
                                               SetFocus(edit);
                                           }),
                                           DialogStep::Key(c.key), DialogStep::Run([&](HWND d) { after = FocusOf(d); }),
                                           DialogStep::Press(IDCANCEL)});
        EXPECT_EQ(dialog.DoModal(), c.result);
        const bool received = std::find(wantingKeys.begin(), wantingKeys.end(), static_cast<WPARAM>(c.key)) !=
                              wantingKeys.end();
        EXPECT_EQ(received, c.kept);
        // Checked both ways: a kept key leaves the focus in the edit, and a Tab that was not
        // wanted must have moved it.
        EXPECT_EQ(after.page == 0 && after.id == IDC_ONE_EDIT, c.kept);
    }
}

// The second page has a default button of its own. Enter in its edit must click that one and leave
// the dialog open, so that the Cancel step still runs.
TEST_F(ClassesTest, EnterInAPageClicksThePagesOwnDefault) {
    ThreePages dialog;
    platform::AnswerDialog(IDD_SUPER, {DialogStep::Run([&](HWND) { dialog.Show(1); }),
                                       DialogStep::Run([&](HWND d) { SetFocus(PageItem(d, 1, IDC_TWO_EDIT)); }),
                                       DialogStep::Key(VK_RETURN), DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The exact list shows that Enter made one click and that nothing came between it and Cancel.
    EXPECT_EQ(dialog.clicked, (std::vector<int>{IDC_TWO_DEFAULT, IDCANCEL}));  // not the dialog's OK
}

// Covers two dialogs in which the keyboard rules have nothing to move to or no tabs to turn.
TEST_F(ClassesTest, SingleTabStopAndCtrlTabWithoutATabBox) {
    // One stop: Tab finds no target and the default handling keeps the focus.
    ASuperDialog single(IDD_SINGLE, nullptr);
    int focus = 0;
    platform::AnswerDialog(IDD_SINGLE, {DialogStep::Run([](HWND d) { SetFocus(GetDlgItem(d, IDC_SINGLE_EDIT)); }),
                                        DialogStep::Key(VK_TAB),
                                        DialogStep::Run([&](HWND) { focus = GetDlgCtrlID(GetFocus()); }),
                                        DialogStep::Key(VK_ESCAPE)});
    EXPECT_EQ(single.DoModal(), IDCANCEL);
    EXPECT_EQ(focus, IDC_SINGLE_EDIT);
    // No tab box: Ctrl+Tab moves like Tab.
    ASuperDialog plain(IDD_NO_TABS, nullptr);
    platform::AnswerDialog(IDD_NO_TABS, {DialogStep::Run([&](HWND d) {
                                             SetFocus(GetDlgItem(d, IDC_SINGLE_EDIT));
                                             // Held across the key step and released in the next,
                                             // so the loop sees Ctrl down when Tab arrives.
                                             Modifier(VK_LCONTROL, true, d);
                                         }),
                                         DialogStep::Key(VK_TAB), DialogStep::Run([&](HWND d) {
                                             Modifier(VK_LCONTROL, false, d);
                                             focus = GetDlgCtrlID(GetFocus());
                                         }),
                                         DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(plain.DoModal(), IDCANCEL);
    // The focus has moved from the edit to the next stop, as plain Tab would move it.
    EXPECT_EQ(focus, IDC_NO_TABS_GO);
}

// Asks the dialog for its help context before and after turning pages, then presses its Help
// button, which must send the main window one command and leave the dialog open for Cancel.
TEST_F(ClassesTest, ShownPagesSetTheHelpContextAndHelpReachesTheFrame) {
    ThreePages dialog;
    std::vector<LRESULT> contexts;
    platform::AnswerDialog(IDD_SUPER, {DialogStep::Run([&](HWND d) {
                                           contexts.push_back(SendMessageA(d, DLGM_GETHELPCONTEXT, 0, 0));
                                           dialog.Show(1);
                                           contexts.push_back(SendMessageA(d, DLGM_GETHELPCONTEXT, 0, 0));
                                           dialog.Show(2);
                                           contexts.push_back(SendMessageA(d, DLGM_GETHELPCONTEXT, 0, 0));
                                       }),
                                       DialogStep::Press(IDC_HELP_BUTTON), DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_EQ(contexts.size(), 3u);
    // The low word stays 32000 while the high word follows the page shown: 32101 and 32000 are
    // 0x7D65 and 0x7D00, which pack to 0x7D657D00. The cast drops the upper half of a 64-bit
    // LRESULT.
    EXPECT_EQ(static_cast<uint32_t>(contexts[1]), 32000u + (32101u << 16));
    EXPECT_EQ(static_cast<uint32_t>(contexts[2]), 32000u + (32102u << 16));
    // Exactly one: the Cancel press is the dialog's own affair and is not passed on.
    ASSERT_EQ(record.commands.size(), 1u);
    EXPECT_EQ(record.commands[0].first, static_cast<WPARAM>(CMD_DIALOG_HELP));
    EXPECT_EQ(record.commands[0].second, 0);  // the frame has no child 2007
}

// Raises the wait level to 2 and runs a plain modal dialog. Inside, the level must read 0, so that
// the user gets a normal cursor, and afterwards it must be 2 again.
TEST_F(ClassesTest, PlainModalRunKeepsTheBracketAndTheWaitLevel) {
    app::BeginWaitCursor();
    app::BeginWaitCursor();
    AModalDialog dialog(IDD_SINGLE, nullptr, nullptr);
    // A template given by number serves as the help context as well.
    EXPECT_EQ(dialog.m_nHelpContext, static_cast<uint32_t>(IDD_SINGLE));
    // 99 is neither of the expected levels, so a step that did not run is noticed.
    unsigned levelInside = 99;
    platform::AnswerDialog(IDD_SINGLE, {DialogStep::Run([&](HWND) { levelInside = app::WaitCursorLevel(); }),
                                        DialogStep::Press(IDOK)});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(levelInside, 0u);
    EXPECT_EQ(app::WaitCursorLevel(), 2u);
    EXPECT_EQ(bracket.entered, 1);
    EXPECT_EQ(bracket.left, 1);
    EXPECT_EQ(bracket.lastTemplate, IDD_SINGLE);
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    // Balances the two calls at the top; the level is shared by the whole program and would carry
    // over into later tests.
    app::EndWaitCursor();
    app::EndWaitCursor();
    // A template given by name has no number to take over, so the context is 0. This dialog is
    // constructed but not run.
    AModalDialog named(0, nullptr, nullptr, "NOSUCH");
    EXPECT_EQ(named.m_nHelpContext, 0u);
}

// Asks whether cycling through the document windows is allowed: without a document, with one,
// inside a super dialog and inside a plain modal one. Each time after the first, the direct
// function and the installed interface must agree.
TEST_F(ClassesTest, MdiCyclingWaitsForSuperDialogsOnly) {
    // A stand-in MDI client whose active child is `child`.
    static HWND child = nullptr;
    WNDCLASSA wc{};
    // A lambda converts to a window procedure only without captures, which is why child is a
    // static and not a plain local.
    wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_MDIGETACTIVE) return reinterpret_cast<LRESULT>(child);
        return DefWindowProcA(w, m, wp, lp);
    };
    wc.lpszClassName = "KitTestClient";
    RegisterClassA(&wc);
    app::App().mdiClient = CreateWindowExA(0, "KitTestClient", "", WS_CHILD | WS_VISIBLE, 0, 0, 500, 300, main,
                                           nullptr, nullptr, nullptr);
    child = nullptr;
    SetActiveWindow(main);
    EXPECT_FALSE(DlgAllowMdiNext());  // no document window
    child = CreateWindowExA(0, "KitTestClient", "doc", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, app::App().mdiClient,
                            nullptr, nullptr, nullptr);
    EXPECT_TRUE(DlgAllowMdiNext());  // the owner is the document window itself

    // The core's MDI client asks the installed kit, which answers the same.
    DlgInstallKit();
    // The copy is taken after the kit is installed, so putting it back keeps the kit's dialogs and
    // changes just the script entry.
    app::Neighbours n = app::Neighbour();
    n.script = &bracket;
    app::InstallNeighbours(n);
    // Fetches the interface anew on each call, so it asks whatever is installed at that moment.
    auto clientAsks = [] { return app::Neighbour().dialogs->AllowMdiNext(app::App().mdiClient); };
    EXPECT_TRUE(clientAsks());

    // All four start as the opposite of what is expected, so a step that did not run fails its
    // check.
    BOOL inSuper = TRUE, inModal = FALSE;
    bool clientInSuper = true, clientInModal = false;
    ThreePages dialog;
    platform::AnswerDialog(IDD_SUPER, {DialogStep::Run([&](HWND) {
                                           inSuper = DlgAllowMdiNext();
                                           clientInSuper = clientAsks();
                                       }),
                                       DialogStep::Press(IDCANCEL)});
    dialog.DoModal();
    // Owned by the main window, unlike the super dialog above.
    AModalDialog modal(IDD_SINGLE, main, nullptr);
    platform::AnswerDialog(IDD_SINGLE, {DialogStep::Run([&](HWND) {
                                            inModal = DlgAllowMdiNext();
                                            clientInModal = clientAsks();
                                        }),
                                        DialogStep::Press(IDOK)});
    modal.DoModal();
    EXPECT_FALSE(inSuper);
    EXPECT_TRUE(inModal);
    EXPECT_FALSE(clientInSuper);
    EXPECT_TRUE(clientInModal) << "a plain modal dialog disables the frame, yet cycling may proceed";
    // The static outlives the test and would keep the handle of a window that is about to go.
    child = nullptr;
}

// Covers the font page's three states: built from a caller's font, built without one for a printer
// and then created as a window, and built on a template that does not exist.
TEST_F(ClassesTest, FontPageKeepsItsOwnFontAndFillsItsCombos) {
    LOGFONTA initial{};
    initial.lfHeight = -13;
    std::strcpy(initial.lfFaceName, "Arial");
    ANMFontDialog withFont(&initial, CF_SCREENFONTS, nullptr, nullptr);
    EXPECT_TRUE(withFont.m_cf.Flags & CF_INITTOLOGFONTSTRUCT);
    EXPECT_TRUE(withFont.m_cf.Flags & CF_ENABLEHOOK);
    // The structure points at the caller's font, while m_lf holds a separate copy of it, as the
    // address check below shows.
    EXPECT_EQ(withFont.m_cf.lpLogFont, &initial);
    EXPECT_STREQ(withFont.m_lf.lfFaceName, "Arial");
    EXPECT_NE(static_cast<void*>(&withFont.m_lf), static_cast<void*>(&initial));
    EXPECT_EQ(withFont.m_cf.lpszStyle, withFont.m_szStyleName);

    // A memory device context is enough, since the page is only asked to note it and set the
    // printer flag.
    HDC printer = CreateCompatibleDC(nullptr);
    CWnd frame;
    // Lends main's handle to a CWnd, because the page wants its parent as an object.
    frame.Attach(main);
    ANMFontDialog page(nullptr, 0, printer, &frame);
    // Without a caller's font the structure points at the page's own m_lf, and the flag that would
    // read start values from it stays off.
    EXPECT_EQ(page.m_cf.lpLogFont, &page.m_lf);
    EXPECT_FALSE(page.m_cf.Flags & CF_INITTOLOGFONTSTRUCT);
    // The flags were passed as 0, so this one comes from the printer device context.
    EXPECT_TRUE(page.m_cf.Flags & CF_PRINTERFONTS);
    EXPECT_EQ(page.m_cf.hDC, printer);

    // A fixed list of faces, so that the counts below do not depend on the fonts installed on the
    // machine.
    DlgSetFontFaceSource([] { return std::vector<std::string>{"Arial", "Courier New", "Times New Roman"}; });
    page.m_cf.lpTemplateName = MAKEINTRESOURCE(IDD_FONT_PAGE);
    ASSERT_TRUE(page.CreatePage());
    EXPECT_EQ(page.m_nHelpContext, static_cast<uint32_t>(IDD_FONT_PAGE));
    // The window property leads from the page's handle back to its font structure.
    EXPECT_EQ(GetPropA(page.m_hWnd, "ChooseFont"), reinterpret_cast<HANDLE>(&page.m_cf));
    struct {
        int id;
        int count;
        const char* first;
    } combos[] = {{IDC_FONT_FACE, 3, "Arial"}, {IDC_FONT_STYLE, 4, "Regular"}, {IDC_FONT_SIZE, 16, "8"}};
    // Each combo must be filled, start with the given entry and have it selected. The three faces
    // are those of the list set above.
    for (const auto& c : combos) {
        HWND combo = GetDlgItem(page.m_hWnd, c.id);
        EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), c.count) << c.id;
        char text[64] = {};
        SendMessageA(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
        EXPECT_STREQ(text, c.first) << c.id;
        EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0) << c.id;
    }
    // Item data holds the face's index: the third entry carries 2.
    EXPECT_EQ(SendDlgItemMessageA(page.m_hWnd, IDC_FONT_FACE, CB_GETITEMDATA, 2, 0), 2);
    char last[8] = {};
    // Index 15 is the last of the 16 sizes, which run from 8 to 72.
    SendDlgItemMessageA(page.m_hWnd, IDC_FONT_SIZE, CB_GETLBTEXT, 15, reinterpret_cast<LPARAM>(last));
    EXPECT_STREQ(last, "72");
    // The source is shared by all font pages, so it is taken out again.
    DlgSetFontFaceSource(nullptr);
    page.DestroyWindow();
    // Given back before frame goes out of scope, as CWnd's destructor destroys a window that is
    // still attached.
    frame.Detach();
    DeleteDC(printer);

    ANMFontDialog missing(nullptr, 0, nullptr, nullptr);
    missing.m_cf.lpTemplateName = MAKEINTRESOURCE(31996);
    EXPECT_FALSE(missing.CreatePage());
}

// ---- runners

OPENFILENAMEA* lastOpen = nullptr;
// The file name the next FakeOpen call will write; set it before each call.
const char* openAnswer = nullptr;
// Plays the system's file dialog and reports success whatever it writes, so a FALSE from the
// runner can come only from the runner's own look at the name. The caller's buffer must have room
// for openAnswer.
BOOL FakeOpen(OPENFILENAMEA* ofn) {
    lastOpen = ofn;
    std::strcpy(ofn->lpstrFile, openAnswer);
    return TRUE;
}

// Puts FakeOpen in place of both system dialogs and checks which names count as a file, then
// empties the binding to see how the runners fare without any library.
TEST_F(ClassesTest, FileDialogsTreatTheErrorSentinelAsCancel) {
    // A copy, put back at the end, since the binding is shared by the whole program.
    const CommonDialogBinding saved = DlgCommonDialogs();
    DlgCommonDialogs().getOpenFileName = &FakeOpen;
    DlgCommonDialogs().getSaveFileName = &FakeOpen;
    struct {
        const char* answer;
        // The third answer reads like an error but is not the sentinel, so it must pass as a file
        // name.
        BOOL expected;
    } cases[] = {{"C:\\data\\orders.dbf", TRUE}, {DLG_FILE_ERROR_SENTINEL, FALSE}, {"!error opening file!", TRUE}};
    for (const auto& c : cases) {
        char file[260] = {};
        OPENFILENAMEA ofn{};
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.hwndOwner = main;
        openAnswer = c.answer;
        EXPECT_EQ(DlgGetOpenFileName(&ofn), c.expected) << c.answer;
        EXPECT_EQ(DlgGetSaveFileName(&ofn), c.expected) << c.answer;
    }
    // Three cases with two runners each make 6, the refused ones included.
    EXPECT_EQ(bracket.entered, 6);
    EXPECT_EQ(bracket.left, 6);
    // Unbound library: cancelled, and the bracket is still left.
    DlgCommonDialogs() = CommonDialogBinding{};
    char file[16] = {};
    OPENFILENAMEA ofn{};
    ofn.lpstrFile = file;
    PRINTDLGA pd{};
    EXPECT_FALSE(DlgGetOpenFileName(&ofn));
    EXPECT_FALSE(DlgPrintDlg(&pd));
    // The two calls without a library add 2 to the 6 before.
    EXPECT_EQ(bracket.left, 8);
    DlgCommonDialogs() = saved;
}

// Ends a modal dialog while it is still being set up, with 7, which is neither a usual button
// answer here nor the -1 of a failure. In a modeless dialog EndDialog does not destroy the window,
// so the tests that create one destroy it themselves.
INT_PTR CALLBACK EndAtOnce(HWND d, UINT m, WPARAM, LPARAM) {
    if (m == WM_INITDIALOG) {
        EndDialog(d, 7);
        return TRUE;
    }
    return FALSE;
}

// Runs each modal runner once, one with success and two with templates that cannot be found, then
// the modeless one, and last the interface the core uses.
TEST_F(ClassesTest, RunnersBracketEveryPath) {
    EXPECT_EQ(DlgBoxParam(tests, MAKEINTRESOURCE(IDD_SINGLE), main, EndAtOnce, 0), 7);
    EXPECT_EQ(bracket.lastTemplate, IDD_SINGLE);
    EXPECT_EQ(DlgBoxResource(tests, MAKEINTRESOURCE(31995), main, EndAtOnce), -1);
    EXPECT_EQ(DlgBoxIndirect(tests, nullptr, main, EndAtOnce), -1);
    // Three modal calls, three brackets: the two that failed entered and left as well.
    EXPECT_EQ(bracket.entered, 3);
    EXPECT_EQ(bracket.left, 3);
    HWND made = DlgCreateFromResource(nullptr, MAKEINTRESOURCE(IDD_SINGLE), main, EndAtOnce, 0);
    EXPECT_NE(made, nullptr);
    EXPECT_EQ(bracket.entered, 3);  // modeless: no bracket
    DestroyWindow(made);
    EXPECT_EQ(DlgCreateFromResource(nullptr, MAKEINTRESOURCE(31995), main, EndAtOnce, 0), nullptr);
    // The core's interface runs through the kit.
    DlgInstallKit();
    app::Neighbours n = app::Neighbour();
    n.script = &bracket;
    app::InstallNeighbours(n);
    // Here the template goes in as a plain number, not as a resource name.
    EXPECT_EQ(app::Neighbour().dialogs->DlgBoxParam(tests, IDD_SINGLE, main, EndAtOnce, 0), 7);
    // The fourth entry shows that the interface takes the bracketed path too.
    EXPECT_EQ(bracket.entered, 4);
}

// ---- the plain dialog procedure convention

std::vector<UINT> handled;
// Notes each message and answers 42 to all but one of them. 42 differs both from the 1 that says
// "handled" and from the -1 used as a marker, so a test can tell where each value came from.
LRESULT Handler(HWND d, UINT m, WPARAM w, LPARAM l) {
    handled.push_back(m);
    if (m == WM_USER + 5) return app::DlgDefDialogProc(d, m, w, l);
    return 42;
}

// Windows reads the answer to a few messages, such as WM_INITDIALOG and the control colours,
// straight from the procedure's return value; for the rest it wants TRUE, with the answer in
// DWLP_MSGRESULT. DlgRunHandler has to sort a handler's plain result into the right one of the
// two.
TEST_F(ClassesTest, PlainProceduresFollowTheConvention) {
    HWND d = DlgCreateFromResource(nullptr, MAKEINTRESOURCE(IDD_SINGLE), main, EndAtOnce, 0);
    ASSERT_NE(d, nullptr);
    // WM_CTLCOLOREDIT must return 42 and store nothing, while WM_TIMER must return 1 and store 42.
    struct {
        UINT message;
        INT_PTR returned;
        LRESULT stored;  // -1: not stored
    } cases[] = {
        {WM_INITDIALOG, 42, -1},   {WM_VKEYTOITEM, 42, -1},       {WM_CHARTOITEM, 42, -1},
        {WM_COMPAREITEM, 42, -1},  {WM_CTLCOLOREDIT, 42, -1},     {WM_CTLCOLORSTATIC, 42, -1},
        {WM_COMMAND, 1, 42},       {DLGM_GETHELPCONTEXT, 1, 42},  {WM_TIMER, 1, 42},
    };
    for (const auto& c : cases) {
        // Reset for each case, so that a slot left alone still reads -1 and an answer from the
        // case before cannot pass for a new one.
        SetWindowLongPtrA(d, DWLP_MSGRESULT, -1);
        EXPECT_EQ(DlgRunHandler(&Handler, d, c.message, 0, 0), c.returned) << c.message;
        EXPECT_EQ(GetWindowLongPtrA(d, DWLP_MSGRESULT), c.stored) << c.message;
    }
    // The help button never reaches the handler.
    handled.clear();
    // Both ways of asking for help, the button's command and the registered message, are answered
    // with 1 before the handler is called.
    EXPECT_EQ(DlgRunHandler(&Handler, d, WM_COMMAND, IDC_DIALOG_HELP, 0), 1);
    EXPECT_EQ(DlgRunHandler(&Handler, d, RegisterWindowMessageA("QRNDLG_HELP"), 0, 0), 1);
    EXPECT_TRUE(handled.empty());
    // One command to the main window for each of the two help requests.
    EXPECT_EQ(record.commands.size(), 2u);
    // The re-entry of the default processing answers 0 without the handler.
    app::Neighbour().dialogs->defaultProcessing = true;
    // The flag serves for one call: it yields 0, which hands the message to the default
    // processing, and is cleared. If it stayed set, the next message would be kept from the
    // handler as well.
    EXPECT_EQ(DlgRunHandler(&Handler, d, WM_TIMER, 0, 0), 0);
    EXPECT_FALSE(app::Neighbour().dialogs->defaultProcessing);
    EXPECT_TRUE(handled.empty());
    DestroyWindow(d);
}

}  // namespace
