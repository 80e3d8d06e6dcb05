// Dialogs from templates: creation, navigation, the default button, item
// helpers and scripted answers.
#include "platform/testing/test_paths.h"
#include "platform/win_dialogs.h"
#include "platform/win_menus.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "user_test_support.h"

namespace {

using platform::DialogControl;
using platform::DialogStep;
using platform::DialogTemplate;
using platform::TemplateRef;

// Control ids of the sample dialog. They start at 100 and so stay clear of IDOK (1) and IDCANCEL
// (2), which the template gives to its two push buttons.
enum { kLabel = 100, kName = 101, kSorted = 102, kRadioA = 103, kRadioB = 104, kList = 105, kRadioC = 106 };

// Builds one template entry. Position and size are in dialog units, and WS_VISIBLE is added here
// because keyboard navigation passes over hidden controls.
DialogControl Control(const char* cls, const char* text, int id, DWORD style, short x, short y, short cx, short cy) {
    DialogControl c;
    c.className = TemplateRef::Name(cls);
    c.text = TemplateRef::Name(text);
    c.id = id;
    c.style = style | WS_VISIBLE;
    c.x = x, c.y = y, c.cx = cx, c.cy = cy;
    return c;
}

// The style has no WS_VISIBLE, so a modeless dialog made from this must be shown by its creator.
// The size 200 by 140 is that of the client area in dialog units; caption and frame come on top of
// it.
DialogTemplate SampleTemplate() {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.x = 10, t.y = 10, t.cx = 200, t.cy = 140;
    t.caption = "Sample";
    // The order of the entries is the Tab order and also decides groups and mnemonics. The label
    // stands right before the edit so that its N leads there. The first radio button opens a group
    // that ends where the list box sets WS_GROUP again, which leaves exactly the two radio buttons
    // in it. Only the first of them is a tab stop; the second is reached by arrow keys or its
    // mnemonic.
    t.controls = {
        Control("STATIC", "&Name:", kLabel, SS_LEFT, 7, 9, 30, 8),
        Control("EDIT", "", kName, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 40, 7, 150, 12),
        Control("BUTTON", "&Sorted", kSorted, BS_AUTOCHECKBOX | WS_TABSTOP, 7, 25, 60, 10),
        Control("BUTTON", "&First", kRadioA, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 7, 40, 60, 10),
        Control("BUTTON", "Se&cond", kRadioB, BS_AUTORADIOBUTTON, 7, 52, 60, 10),
        Control("LISTBOX", "", kList, LBS_NOTIFY | WS_BORDER | WS_TABSTOP | WS_GROUP, 80, 40, 100, 40),
        Control("BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 80, 110, 50, 14),
        Control("BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 140, 110, 50, 14),
    };
    return t;
}

// What SampleProc learned from the dialog, kept outside it so that a test can still look after the
// window is gone.
struct Seen {
    LPARAM initParam = 0;
    // Ids of the clicks in order of arrival, so a test can check both which buttons fired and how
    // often.
    std::vector<int> commands;
    std::string name;
    UINT sorted = 0;
    // LB_GETCURSEL answers -1 when nothing is selected, so -2 means the list was not read at all.
    LRESULT listChoice = -2;
    // When false, OK and Cancel are only recorded and the dialog stays open. Modeless dialogs need
    // this, since EndDialog is meant for modal ones, and it lets one test press several buttons in
    // a row.
    bool endOnCommand = true;
};
// A dialog procedure gets no pointer to the test, so the record is reached through this global. It
// is set only between SetUp and TearDown of DialogTest, and SampleProc must not get WM_INITDIALOG
// or WM_COMMAND outside that span.
Seen* seen = nullptr;

// Dialog procedure of the sample template. Messages it answers with FALSE go on to the dialog
// manager's default handling, which the close test relies on.
INT_PTR CALLBACK SampleProc(HWND d, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_INITDIALOG:
        seen->initParam = lp;
        // The list box has no sorting style, so the strings keep this order: index 0 is alpha, 1
        // is beta, 2 is gamma.
        for (const char* s : {"alpha", "beta", "gamma"}) SendDlgItemMessageA(d, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        // TRUE asks the dialog manager to put the focus on the first tab stop, here the name edit.
        return TRUE;
    case WM_COMMAND: {
        int id = LOWORD(wp);
        // BN_CLICKED is 0, which is also the high word of the commands that Enter, Esc and closing
        // produce, so those are recorded like mouse clicks. Notifications from the edit and the
        // list box carry other codes and are left out.
        if (HIWORD(wp) == BN_CLICKED) seen->commands.push_back(id);
        // The controls are read for Cancel as well as for OK, and before EndDialog, because the
        // caller cannot ask them once the modal call has returned.
        if ((id == IDOK || id == IDCANCEL) && HIWORD(wp) == BN_CLICKED) {
            char text[64];
            GetDlgItemTextA(d, kName, text, sizeof text);
            seen->name = text;
            seen->sorted = IsDlgButtonChecked(d, kSorted);
            seen->listChoice = SendDlgItemMessageA(d, kList, LB_GETCURSEL, 0, 0);
            // The id passed here becomes the return value of the modal call.
            if (seen->endOnCommand) EndDialog(d, id);
        }
        return TRUE;
    }
    default: return FALSE;
    }
}

// Fixture for two ways of driving a dialog. Modeless() opens the sample and Key() feeds it single
// keystrokes, while AnswerDialog() queues steps that a modal dialog carries out as it runs. With
// the sample template both end in SampleProc, which writes to record.
class DialogTest : public WindowTest {
protected:
    // The answers are cleared before and after each test because several tests use the same
    // number, 300, and steps left over from one would be played into the dialog of another.
    void SetUp() override {
        WindowTest::SetUp();
        seen = &record;
        platform::ClearDialogAnswers();
    }
    void TearDown() override {
        platform::ClearDialogAnswers();
        WindowTest::TearDown();
        // Cleared last, so that a message reaching SampleProc while the base class tears down
        // still finds the record.
        seen = nullptr;
    }
    // Opens the sample dialog without a modal loop. Recording without ending is switched on before
    // creation, and 77 is the parameter that must come back in record.initParam.
    HWND Modeless() {
        record.endOnCommand = false;
        HWND d = platform::CreateDialogFromTemplate(SampleTemplate(), nullptr, nullptr, SampleProc, 77);
        ShowWindow(d, SW_SHOW);
        return d;
    }
    // Plays one keystroke the way a message loop would: the message is addressed to whatever has
    // the focus now, and IsDialogMessageA must claim it. Pumping afterwards delivers anything that
    // was posted in response, so the caller can check the result at once. Mnemonics are sent with
    // WM_SYSCHAR instead of the default message.
    void Key(HWND d, int vk, UINT message = WM_KEYDOWN) {
        MSG msg{GetFocus(), message, static_cast<WPARAM>(vk), 1, 0, {}};
        EXPECT_TRUE(IsDialogMessageA(d, &msg));
        platform::PumpPendingMessages();
    }
    Seen record;
};

TEST_F(DialogTest, BuildsControlsInDialogUnitsAndFocusesFirstTabStop) {
    HWND d = Modeless();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(record.initParam, 77);
    // The label comes first in the template but is no tab stop, so the edit gets the focus.
    EXPECT_EQ(GetFocus(), GetDlgItem(d, kName));
    // The edit's template rectangle as corners: 40 + 150 = 190 and 7 + 12 = 19.
    RECT expected{40, 7, 190, 19};
    ASSERT_TRUE(MapDialogRect(d, &expected));
    RECT actual;
    GetWindowRect(GetDlgItem(d, kName), &actual);
    // GetWindowRect answers in screen coordinates, so both corners are moved into the dialog's
    // client area before comparing.
    MapWindowPoints(nullptr, d, reinterpret_cast<POINT*>(&actual), 2);
    EXPECT_EQ(actual.left, expected.left);
    EXPECT_EQ(actual.top, expected.top);
    EXPECT_EQ(actual.right, expected.right);
    EXPECT_EQ(actual.bottom, expected.bottom);
    RECT client;
    GetClientRect(d, &client);
    // The template size must match the client area, not the whole window with its caption and
    // frame.
    RECT size{0, 0, 200, 140};
    MapDialogRect(d, &size);
    EXPECT_EQ(client.right, size.right);
    EXPECT_EQ(client.bottom, size.bottom);
    // Dialog and control must report the same font handle, since dialog units are measured by that
    // font.
    EXPECT_EQ(SendMessageA(d, WM_GETFONT, 0, 0), SendDlgItemMessageA(d, kName, WM_GETFONT, 0, 0));
    // The low word of the answer is the default button's id and the high word says that there is
    // one.
    EXPECT_EQ(SendMessageA(d, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
    // Bordered controls get the sunken edge of the dialog's 3D look in place
    // of a flat line: two pixels on each side instead of one.
    for (int id : {kName, kList}) {
        HWND control = GetDlgItem(d, id);
        EXPECT_TRUE(GetWindowLongA(control, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) << id;
        EXPECT_FALSE(GetWindowLongA(control, GWL_STYLE) & WS_BORDER) << id;
        RECT outer, inner;
        GetWindowRect(control, &outer);
        GetClientRect(control, &inner);
        // Neither control asks for a scroll bar, so the edges, 2 + 2 pixels, are all that is taken
        // off the width.
        EXPECT_EQ(inner.right, outer.right - outer.left - 4) << id;
    }
    // The check box asked for no border, so it gets no edge either.
    EXPECT_FALSE(GetWindowLongA(GetDlgItem(d, kSorted), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
}

TEST_F(DialogTest, TabWalksTabStopsAndSkipsDisabledControls) {
    HWND d = Modeless();
    EnableWindow(GetDlgItem(d, kSorted), FALSE);
    std::vector<int> order;
    // Five tab stops are left once the check box is disabled, so the sixth press shows that the
    // walk goes round a second time.
    for (int i = 0; i < 6; ++i) {
        Key(d, VK_TAB);
        order.push_back(GetDlgCtrlID(GetFocus()));
    }
    // From the edit, Tab skips the disabled check box, then the second radio button, which is no
    // tab stop. After Cancel it wraps round to the edit.
    EXPECT_EQ(order, (std::vector<int>{kRadioA, kList, IDOK, IDCANCEL, kName, kRadioA}));
    // TRUE asks for the previous control, and going back from the first tab stop wraps to the
    // last.
    EXPECT_EQ(GetNextDlgTabItem(d, GetDlgItem(d, kName), TRUE), GetDlgItem(d, IDCANCEL));
    // With lParam 0 the message moves by direction, and a nonzero wParam means backwards. The
    // focus is on the first radio button, so the disabled check box is passed over again and the
    // edit is reached.
    SendMessageA(d, WM_NEXTDLGCTL, 1, 0);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, kName));
}

// Every press is recorded without closing the dialog, so one window serves for the whole sequence.
TEST_F(DialogTest, EnterPressesDefaultOrFocusedPushButtonAndEscCancels) {
    HWND d = Modeless();
    Key(d, VK_RETURN);
    Key(d, VK_ESCAPE);
    EXPECT_EQ(record.commands, (std::vector<int>{IDOK, IDCANCEL}));
    // Focus on Cancel makes it the default for Enter while it has the focus.
    SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(d, IDCANCEL)), TRUE);
    // Button types are values in the low bits rather than separate flags, so they are compared
    // after masking.
    EXPECT_EQ(GetWindowLongA(GetDlgItem(d, IDCANCEL), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(GetWindowLongA(GetDlgItem(d, IDOK), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    record.commands.clear();
    Key(d, VK_RETURN);
    EXPECT_EQ(record.commands, std::vector<int>{IDCANCEL});
    // Back on the edit, OK is the default again.
    SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(d, kName)), TRUE);
    EXPECT_EQ(GetWindowLongA(GetDlgItem(d, IDOK), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(GetWindowLongA(GetDlgItem(d, IDCANCEL), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    // A disabled default button does not fire.
    EnableWindow(GetDlgItem(d, IDOK), FALSE);
    record.commands.clear();
    // The focus is still on the edit, so Enter looks for the default button. Key() also checks
    // that the keystroke is claimed even though no click comes of it.
    Key(d, VK_RETURN);
    EXPECT_TRUE(record.commands.empty());
}

TEST_F(DialogTest, ArrowsMoveWithinTheGroupAndCheckRadioButtons) {
    HWND d = Modeless();
    // With lParam TRUE, wParam is the window to focus. Unlike a bare SetFocus, this message also
    // keeps the default button up to date.
    SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(d, kRadioA)), TRUE);
    Key(d, VK_DOWN);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, kRadioB));
    EXPECT_EQ(IsDlgButtonChecked(d, kRadioB), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(d, kRadioA), BST_UNCHECKED);
    Key(d, VK_DOWN);  // wraps inside the group, never into the list box
    EXPECT_EQ(GetFocus(), GetDlgItem(d, kRadioA));
    EXPECT_EQ(IsDlgButtonChecked(d, kRadioA), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(d, kRadioB), BST_UNCHECKED);
}

TEST_F(DialogTest, MnemonicsFocusTheLabelledControlOrPressTheButton) {
    HWND d = Modeless();
    // The edit has the focus when the dialog opens, so it is moved away first; otherwise the next
    // check would pass without the mnemonic doing anything.
    SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(d, IDCANCEL)), TRUE);
    // A static control cannot take the focus, so its mnemonic goes to the control after it.
    Key(d, 'n', WM_SYSCHAR);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, kName));
    // For a check box the mnemonic both focuses and clicks. The box starts unchecked, so one click
    // leaves it checked.
    Key(d, 's', WM_SYSCHAR);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, kSorted));
    EXPECT_EQ(IsDlgButtonChecked(d, kSorted), BST_CHECKED);
}

TEST_F(DialogTest, CloseBecomesCancel) {
    HWND d = Modeless();
    // SampleProc does not handle WM_CLOSE, so the cancel command has to come from the default
    // handling. The pump lets a posted command arrive before the record is read.
    SendMessageA(d, WM_CLOSE, 0, 0);
    platform::PumpPendingMessages();
    EXPECT_EQ(record.commands, std::vector<int>{IDCANCEL});
}

TEST_F(DialogTest, ScriptedAnswerDrivesTheRealDialog) {
    HWND owner = Top();
    // The number 300 matches the name "#300" given to the run below. Press comes last because it
    // makes SampleProc end the dialog.
    platform::AnswerDialog(300, {DialogStep::SetText(kName, "Alice"), DialogStep::Check(kSorted, BST_CHECKED),
                                 DialogStep::Select(kList, 1), DialogStep::Press(IDOK)});
    INT_PTR r = platform::RunDialogFromTemplate(SampleTemplate(), nullptr, owner, SampleProc, 5, "#300");
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(record.initParam, 5);
    EXPECT_EQ(record.name, "Alice");
    EXPECT_EQ(record.sorted, static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(record.listChoice, 1);
    // A modal dialog disables its owner while it is open, so this checks that the owner was given
    // back.
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(platform::DialogsShown(), std::vector<std::string>{"#300"});
    EXPECT_EQ(FindWindowA(DIALOG_CLASS_NAME, nullptr), nullptr);
}

TEST_F(DialogTest, ScriptedKeysGoThroughTheDialogManager) {
    // Esc is played as a key rather than a button press. SampleProc copies the text on Cancel too,
    // which is how the test sees that the first step ran before it.
    platform::AnswerDialog(300, {DialogStep::SetText(kName, "x"), DialogStep::Key(VK_ESCAPE)});
    EXPECT_EQ(platform::RunDialogFromTemplate(SampleTemplate(), nullptr, nullptr, SampleProc, 0, "#300"), IDCANCEL);
    EXPECT_EQ(record.name, "x");
}

TEST_F(DialogTest, UnfinishedAnswerAndRefusedDialogFail) {
    record.endOnCommand = false;
    // The script ends without closing the dialog. The run must then fail with -1 and
    // ERROR_CANCELLED instead of waiting for input that will not come.
    platform::AnswerDialog(300, {DialogStep::SetText(kName, "x")});
    // Cleared so that the error checked below must have been set by this run.
    SetLastError(0);
    EXPECT_EQ(platform::RunDialogFromTemplate(SampleTemplate(), nullptr, nullptr, SampleProc, 0, "#300"), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANCELLED));
    platform::RefuseDialog(301);
    // If the refused dialog got as far as WM_INITDIALOG, SampleProc would store 9 here. A refused
    // dialog is still listed among those shown.
    record.initParam = 0;
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(301), nullptr, SampleProc, 9), -1);
    EXPECT_EQ(record.initParam, 0);
    EXPECT_EQ(platform::DialogsShown(), (std::vector<std::string>{"#300", "#301"}));
}

TEST_F(DialogTest, ItemIntegersAndTexts) {
    HWND d = Modeless();
    // Blanks around a number are accepted, but a trailing letter spoils all of it. The long values
    // sit at the limits: 4294967295 is the largest unsigned value, 4294967296 is one too many, and
    // 2147483648 is one above the largest signed value. Failure gives 0, so only the flag tells it
    // from a real zero.
    struct Case {
        const char* text;
        BOOL isSigned;
        BOOL ok;
        UINT value;
    } cases[] = {
        {" 42 ", FALSE, TRUE, 42},       {"-5", TRUE, TRUE, static_cast<UINT>(-5)}, {"-5", FALSE, FALSE, 0},
        {"12a", TRUE, FALSE, 0},         {"", TRUE, FALSE, 0},                      {"4294967295", FALSE, TRUE, 4294967295u},
        {"4294967296", FALSE, FALSE, 0}, {"2147483648", TRUE, FALSE, 0},
    };
    for (const Case& c : cases) {
        SetDlgItemTextA(d, kName, c.text);
        // Neither TRUE nor FALSE, so the check below fails if the call leaves the flag untouched.
        BOOL ok = -1;
        EXPECT_EQ(GetDlgItemInt(d, kName, &ok, c.isSigned), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    // The value is passed as unsigned, and the last argument makes it be written with a minus
    // sign. The length of 3 does not count the terminator.
    SetDlgItemInt(d, kName, static_cast<UINT>(-12), TRUE);
    char text[16];
    EXPECT_EQ(GetDlgItemTextA(d, kName, text, sizeof text), 3u);
    EXPECT_STREQ(text, "-12");
    // There is no control 999. The buffer still holds "-12", so the next check shows that the call
    // empties it.
    EXPECT_EQ(GetDlgItemTextA(d, 999, text, sizeof text), 0u);
    EXPECT_STREQ(text, "");
    EXPECT_TRUE(CheckRadioButton(d, kRadioA, kRadioB, kRadioB));
    EXPECT_EQ(IsDlgButtonChecked(d, kRadioA), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(d, kRadioB), BST_CHECKED);
}

}  // namespace

namespace {

// Results of the dialog loaded from the bundle, filled in by BundledProc when OK is pressed.
struct Bundled {
    std::string name, password;
    UINT sorted = 0, first = 0, second = 0;
    // Distinct from the -1 that CB_GETCURSEL gives for no selection.
    int kind = -2;
};
Bundled* bundled = nullptr;

// The ids here belong to the bundle's template and have nothing to do with the enum above, where
// 106 names another control. Commands other than OK are declined and change nothing.
INT_PTR CALLBACK BundledProc(HWND d, UINT m, WPARAM wp, LPARAM) {
    if (m == WM_INITDIALOG) {
        // Allows four typed characters, which is why the test types "secret" and expects "secr".
        SendDlgItemMessageA(d, 106, EM_LIMITTEXT, 4, 0);
        for (const char* s : {"one", "two"}) SendDlgItemMessageA(d, 107, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        return TRUE;
    }
    if (m != WM_COMMAND || LOWORD(wp) != IDOK) return FALSE;
    char text[64];
    GetDlgItemTextA(d, 101, text, sizeof text);
    bundled->name = text;
    GetDlgItemTextA(d, 106, text, sizeof text);
    bundled->password = text;
    bundled->sorted = IsDlgButtonChecked(d, 102);
    bundled->first = IsDlgButtonChecked(d, 103);
    bundled->second = IsDlgButtonChecked(d, 104);
    bundled->kind = static_cast<int>(SendDlgItemMessageA(d, 107, CB_GETCURSEL, 0, 0));
    EndDialog(d, IDOK);
    return TRUE;
}

TEST_F(DialogTest, TemplateFromABundleRunsWithTypedAnswers) {
    HMODULE bundle = platform::LoadLanguageBundle(test_paths::Path("DIALOG_TESTDATA_DIR").c_str(), "DLGTEST", "EN");
    ASSERT_NE(bundle, nullptr);
    Bundled got;
    bundled = &got;
    HWND owner = Top();
    // Makes a step that types text into whatever has the focus when the step runs. The lambda
    // keeps only the pointer, so the text must outlive the script; string literals do.
    auto type = [](const char* text) {
        return DialogStep::Run([text](HWND d) {
            // The cast keeps a byte above 0x7F from becoming a negative character code.
            for (const char* p = text; *p; ++p) SendMessageA(GetFocus(), WM_CHAR, static_cast<unsigned char>(*p), 1);
            (void)d;
        });
    };
    // The script starts in the first edit. Tab moves to the check box, Space checks it, Tab enters
    // the radio group and Down moves to its second button, hence first unchecked and second
    // checked below.
    platform::AnswerDialog(400, {type("Bob"), DialogStep::Key(VK_TAB), DialogStep::Key(VK_SPACE), DialogStep::Key(VK_TAB),
                                 DialogStep::Key(VK_DOWN), DialogStep::Run([](HWND d) {
                                     // Typed text follows the focus, so the focus goes to this
                                     // edit before the next step types.
                                     SetFocus(GetDlgItem(d, 106));
                                 }),
                                 type("secret"), DialogStep::Select(107, 1), DialogStep::Key(VK_RETURN)});
    EXPECT_EQ(DialogBoxParamA(bundle, MAKEINTRESOURCE(400), owner, BundledProc, 0), IDOK);
    EXPECT_EQ(got.name, "Bob");
    EXPECT_EQ(got.password, "secr");
    EXPECT_EQ(got.sorted, static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(got.first, 0u);
    EXPECT_EQ(got.second, static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(got.kind, 1);
    EXPECT_EQ(DialogBoxParamA(bundle, MAKEINTRESOURCE(401), owner, BundledProc, 0), -1);
    // The pointer refers to a local of this test and must not outlive it.
    bundled = nullptr;
    FreeLibrary(bundle);
}

// An ICON control naming a system icon's number shows that system icon
// when the module has no icon of its own by that number; an unknown
// number leaves the control empty.
TEST_F(DialogTest, IconControlsFallBackToSystemIcons) {
    HMODULE bundle = platform::LoadLanguageBundle(test_paths::Path("DIALOG_TESTDATA_DIR").c_str(), "DLGTEST", "EN");
    ASSERT_NE(bundle, nullptr);
    HWND d = CreateDialogParamA(bundle, MAKEINTRESOURCE(403), Top(), nullptr, 0);
    ASSERT_NE(d, nullptr);
    // Reads the icon handle of a control. System icons are shared, so loading one again gives the
    // same handle and handles can be compared directly.
    auto iconOf = [&](int id) { return reinterpret_cast<HICON>(SendDlgItemMessageA(d, id, STM_GETICON, 0, 0)); };
    EXPECT_EQ(iconOf(301), LoadIconA(nullptr, IDI_EXCLAMATION));
    EXPECT_EQ(iconOf(302), LoadIconA(nullptr, IDI_APPLICATION));
    EXPECT_EQ(iconOf(303), nullptr);
    // The dialog goes before the module its template came from.
    DestroyWindow(d);
    FreeLibrary(bundle);
}

}  // namespace

namespace {

TEST_F(DialogTest, MessageBoxButtonSetsAndKeys) {
    // Each row is a set of box flags, the steps played into the box and the id it must return. Esc
    // works like OK when that is the only button and like Cancel where there is one. A Yes/No box
    // ignores it, so the following Press still finds the box open. With the third of three buttons
    // as default, Tab wraps to the first, Abort.
    struct Case {
        UINT type;
        std::vector<DialogStep> steps;
        int result;
    } cases[] = {
        {MB_OK | MB_ICONINFORMATION, {DialogStep::Key(VK_RETURN)}, IDOK},
        {MB_OK, {DialogStep::Key(VK_ESCAPE)}, IDOK},
        {MB_YESNO | MB_DEFBUTTON2, {DialogStep::Key(VK_RETURN)}, IDNO},
        {MB_YESNO, {DialogStep::Key(VK_ESCAPE), DialogStep::Press(IDYES)}, IDYES},
        {MB_YESNOCANCEL | MB_ICONQUESTION, {DialogStep::Key(VK_ESCAPE)}, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {DialogStep::Key(VK_TAB), DialogStep::Key(VK_RETURN)}, IDABORT},
        {MB_RETRYCANCEL, {DialogStep::Run([](HWND d) { SendMessageA(d, WM_CLOSE, 0, 0); })}, IDCANCEL},
        {MB_YESNO, {DialogStep::Key(VK_ESCAPE)}, 0},  // left open: the box cannot be answered
    };
    HWND owner = Top();
    for (Case& c : cases) {
        // All message boxes share one key, so each row queues its steps just before its own box.
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, c.steps);
        EXPECT_EQ(MessageBoxA(owner, "Replace the existing file?\nIt will be lost.", "Question", c.type), c.result) << c.type;
        // Holds for the last row too: a box that failed must also give its owner back.
        EXPECT_TRUE(IsWindowEnabled(owner));
    }
}

}  // namespace

namespace {

TEST_F(DialogTest, TemplateMenuIsLoadedAndKeepsTheClientSize) {
    HMODULE bundle = platform::LoadLanguageBundle(test_paths::Path("DIALOG_TESTDATA_DIR").c_str(), "DLGTEST", "EN");
    ASSERT_NE(bundle, nullptr);
    HWND d = CreateDialogParamA(bundle, MAKEINTRESOURCE(402), nullptr, nullptr, 0);
    ASSERT_NE(d, nullptr);
    // Fetched while the window lives, because the handle is needed again after the destruction.
    HMENU menu = GetMenu(d);
    EXPECT_EQ(GetMenuItemCount(menu), 2);
    // The menu bar takes height from the window, not from the client area, which must still
    // measure 100 by 50 dialog units.
    RECT client, size{0, 0, 100, 50};
    GetClientRect(d, &client);
    MapDialogRect(d, &size);
    EXPECT_EQ(client.right, size.right);
    EXPECT_EQ(client.bottom, size.bottom);
    DestroyWindow(d);
    // A menu attached to a window is destroyed along with it.
    EXPECT_FALSE(IsMenu(menu));
    FreeLibrary(bundle);
}

}  // namespace

namespace {

// A page dialog inside another dialog: the template's font is the page's
// own and goes with it; a font handed to it later with WM_SETFONT (as a
// shared font is given to every control of a dialog) stays its owner's.
TEST_F(DialogTest, AFontSetOnADialogIsNotDeletedWithIt) {
    HWND outer = Modeless();
    ASSERT_NE(outer, nullptr);
    DialogTemplate page = SampleTemplate();
    // Replaces the popup style of the sample, so the page is a child without a caption. DS_SETFONT
    // makes the point size and face name below count.
    page.style = WS_CHILD | DS_SETFONT;
    page.pointSize = 8;
    page.faceName = "MS Sans Serif";
    HWND inner = platform::CreateDialogFromTemplate(page, nullptr, outer, SampleProc, 0);
    ASSERT_NE(inner, nullptr);
    const auto own = reinterpret_cast<HFONT>(SendMessageA(inner, WM_GETFONT, 0, 0));
    LOGFONTA lf{};
    // GetObjectA returns 0 for a handle that is no longer an object, so it serves as the test for
    // whether a font is alive, here and after the destruction.
    ASSERT_NE(GetObjectA(own, sizeof lf, &lf), 0);
    HFONT shared = CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    SendMessageA(inner, WM_SETFONT, reinterpret_cast<WPARAM>(shared), FALSE);
    EXPECT_EQ(SendMessageA(inner, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(shared));
    EXPECT_EQ(SendDlgItemMessageA(inner, kName, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(own))
        << "the page's controls keep the template's font";
    DestroyWindow(inner);
    EXPECT_NE(GetObjectA(shared, sizeof lf, &lf), 0) << "the shared font was deleted with the page";
    EXPECT_EQ(GetObjectA(own, sizeof lf, &lf), 0) << "the page's own font outlived it";
    // Success shows the test still owned the font, and it frees it here.
    EXPECT_TRUE(DeleteObject(shared));
    DestroyWindow(outer);
}

}  // namespace

namespace {

// Leaves every message to the dialog manager. FALSE for WM_INITDIALOG also means that creating the
// panel does not pull the focus into it.
INT_PTR CALLBACK PageProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// A panel dialog made to sit inside another (DS_CONTROL, as the assistants'
// panels are): its controls are the outer dialog's for the keyboard, so Tab
// goes into its edit, its label's mnemonic finds the edit, and Enter there
// presses the outer dialog's default button.
TEST_F(DialogTest, AControlDialogsControlsTakeTheKeysOfTheDialogAroundIt) {
    HWND outer = Modeless();
    ASSERT_NE(outer, nullptr);
    DialogTemplate page;
    page.style = WS_CHILD | WS_VISIBLE | DS_CONTROL;
    page.cx = 120, page.cy = 30;
    // As in the sample, the label stands right before the edit so that its V leads there. The
    // panel has no push button of its own.
    page.controls = {
        Control("STATIC", "&Value:", 201, SS_LEFT, 2, 2, 30, 8),
        Control("EDIT", "", 202, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 34, 2, 80, 12),
    };
    // Created after the outer dialog's own controls, so the panel follows Cancel in the Tab order.
    HWND inner = platform::CreateDialogFromTemplate(page, nullptr, outer, PageProc, 0);
    ASSERT_NE(inner, nullptr);
    HWND value = GetDlgItem(inner, 202);
    // Cancel is the outer dialog's last own tab stop, so the next Tab has to choose between the
    // panel and wrapping round.
    SendMessageA(outer, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(outer, IDCANCEL)), TRUE);
    Key(outer, VK_TAB);
    EXPECT_EQ(GetFocus(), value) << "Tab after the outer dialog's last control";
    Key(outer, VK_TAB);
    EXPECT_EQ(GetFocus(), GetDlgItem(outer, kName)) << "Tab out of the panel";
    Key(outer, 'v', WM_SYSCHAR);
    EXPECT_EQ(GetFocus(), value) << "the panel label's mnemonic";
    // The focus is inside the panel, yet the key is given to the outer dialog. The command arrives
    // in SampleProc, because PageProc records nothing.
    Key(outer, VK_RETURN);
    EXPECT_EQ(record.commands, std::vector<int>{IDOK});
    // Hidden, the panel's controls are out of the order.
    ShowWindow(inner, SW_HIDE);
    SendMessageA(outer, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(outer, IDCANCEL)), TRUE);
    Key(outer, VK_TAB);
    EXPECT_EQ(GetFocus(), GetDlgItem(outer, kName));
    DestroyWindow(inner);
    DestroyWindow(outer);
}

}  // namespace
