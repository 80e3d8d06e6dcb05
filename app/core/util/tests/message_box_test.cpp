// The program's message box driven through the platform's scripted dialog
// answers: Esc per button set, default button, literal ampersands, wrapping,
// help queries, beeps, the three-button box and the low-memory fallback.
#include <cstring>
#include <string>

#include "core_fixture.h"
#include "platform/win_hooks.h"
#include "platform/win_user.h"
#include "VLMRES_ids.h"

using namespace app;
using platform::DialogStep;

namespace {

class MessageBoxTest : public CoreTest {};

// The buffer starts zeroed, so an item without text gives an empty string. Text longer than 511
// characters is cut to fit.
std::string ItemText(HWND d, int id) {
    char text[512] = {};
    GetDlgItemTextA(d, id, text, sizeof text);
    return text;
}

// Picks the dialog resource under which a test has to queue its answers. Icon and default-button
// bits are masked off first, so MB_YESNO | MB_DEFBUTTON2 still gives IDD_MSGBOX_YESNO. The help
// flag matters for the OK box alone, which has one template with a Help button and one without.
int TemplateOf(UINT style, bool help) {
    switch (style & MB_TYPEMASK) {
        case MB_OKCANCEL: return IDD_MSGBOX_OKCANCEL;
        case MB_ABORTRETRYIGNORE: return IDD_MSGBOX_ABORTRETRYIGNORE;
        case MB_YESNOCANCEL: return IDD_MSGBOX_YESNOCANCEL;
        case MB_YESNO: return IDD_MSGBOX_YESNO;
        case MB_RETRYCANCEL: return IDD_MSGBOX_RETRYCANCEL;
        default: return help ? IDD_MSGBOX_OK_HELP : IDD_MSGBOX_OK;
    }
}

TEST_F(MessageBoxTest, EscapeAnswersPerButtonSet) {
    // MB_YESNO has two rows because the second caption changes what Esc means: with the stock
    // buttons it answers IDNO, but with the second button renamed to "Keep" it answers IDCANCEL.
    struct Case {
        UINT style;
        const char* secondCaption;
        INT_PTR result;
    } cases[] = {
        {MB_OK, nullptr, IDOK},           {MB_OKCANCEL, nullptr, IDCANCEL}, {MB_ABORTRETRYIGNORE, nullptr, IDABORT},
        {MB_YESNOCANCEL, nullptr, IDCANCEL}, {MB_YESNO, nullptr, IDNO},     {MB_YESNO, "Keep", IDCANCEL},
        {MB_RETRYCANCEL, nullptr, IDCANCEL},
    };
    for (const Case& c : cases) {
        // The script must be queued before the call, because the box is modal and the call returns
        // only after a step has closed it.
        platform::AnswerDialog(TemplateOf(c.style, true), {DialogStep::Key(VK_ESCAPE)});
        EXPECT_EQ(DlgMessageBoxEx(nullptr, "Question?", "Title", c.style, 1, nullptr, c.secondCaption, true), c.result)
            << "style " << c.style << (c.secondCaption ? " with a second caption" : "");
    }
}

TEST_F(MessageBoxTest, DefaultButtonHasTheFocusAndAnswersReturn) {
    struct Case {
        UINT style;
        // One value serves both checks: Return presses the button that has the focus, so the
        // focused id is also the expected answer.
        int focused;
    } cases[] = {
        {MB_YESNO | MB_DEFBUTTON2, IDNO},     {MB_OK | MB_DEFBUTTON2, IDOK},  // OK and Help: two buttons only
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL}, {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
        {MB_OKCANCEL, IDOK},                  {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
    };
    for (const Case& c : cases) {
        // Reset for each row, so that a focus value left from the previous box cannot satisfy the
        // check.
        int focused = 0;
        // The focus is read in a step of its own ahead of Return, since the box and its focus are
        // gone once the key has been handled. The lambda may capture the local by reference
        // because the box closes before this scope ends.
        platform::AnswerDialog(TemplateOf(c.style, true),
                               {DialogStep::Run([&](HWND) { focused = GetDlgCtrlID(GetFocus()); }),
                                DialogStep::Key(VK_RETURN)});
        EXPECT_EQ(DlgMessageBox(nullptr, "Text", "Title", c.style, 1), c.focused) << "style " << c.style;
        EXPECT_EQ(focused, c.focused) << "style " << c.style;
    }
}

TEST_F(MessageBoxTest, AmpersandsStayLiteralAndCaptionsReplaceButtons) {
    std::string text, yes, no;
    // The three texts are copied while the box is still up; the Press step after it closes the box
    // and destroys the controls.
    platform::AnswerDialog(IDD_MSGBOX_YESNO, {DialogStep::Run([&](HWND d) {
                                                   text = ItemText(d, IDC_MSGBOX_TEXT);
                                                   yes = ItemText(d, IDYES);
                                                   no = ItemText(d, IDNO);
                                               }),
                                               DialogStep::Press(IDYES)});
    EXPECT_EQ(DlgMessageBoxEx(nullptr, "Save & close", "T", MB_YESNO, 1, "&Save", "&Discard", true), IDYES);
    EXPECT_EQ(text, "Save && close");  // the static text shows one "&"
    // Captions reach the buttons unchanged, so their "&" still marks the access key, unlike the
    // message text, where it is doubled to stay literal.
    EXPECT_EQ(yes, "&Save");
    EXPECT_EQ(no, "&Discard");
}

TEST_F(MessageBoxTest, TextWrapsAtHalfTheScreenLess48) {
    std::string longText;
    // Forty sentences of 45 characters make 1800 characters, far more than one line can hold, so
    // the width limit has to take effect.
    for (int i = 0; i < 40; ++i) longText += "The quick brown fox jumps over the lazy dog. ";
    RECT text{}, box{};
    platform::AnswerDialog(IDD_MSGBOX_OK_HELP, {DialogStep::Run([&](HWND d) {
                                                    // Both rectangles are in screen coordinates, which
                                                    // lets the checks below subtract one from the other
                                                    // directly.
                                                    GetWindowRect(GetDlgItem(d, IDC_MSGBOX_TEXT), &text);
                                                    GetWindowRect(d, &box);
                                                }),
                                                DialogStep::Press(IDOK)});
    EXPECT_EQ(DlgMessageBox(nullptr, longText.c_str(), "T", MB_OK | MB_ICONASTERISK, 1), IDOK);
    const int width = text.right - text.left;
    // 752 is 800 - 48, so the expectation relies on a screen 1600 pixels wide.
    EXPECT_LE(width, 752);
    // Breaking at words leaves lines somewhat short of the limit. The lower bound shows that the
    // box really uses the available width and does not wrap early.
    EXPECT_GT(width, 650);
    EXPECT_GT(text.bottom - text.top, 60);  // many lines
    EXPECT_GE(box.right - box.left, width + 64);
    // The style asks for an icon, so the text has to start well to the right of the box's edge to
    // leave room for it.
    EXPECT_GE(text.left - box.left, 52);
}

// A larger font the way the dialog library gives one to every control of a
// dialog as it is activated, after the box has measured its text.
HFONT largerFont = nullptr;
// A hook procedure receives no user data, so the font comes in through the variable above. That
// variable must be set before the hook is installed.
LRESULT CALLBACK LargerFontOnActivation(int code, WPARAM wParam, LPARAM lParam) {
    // For this code wParam is the window about to be activated. Its direct children get the font
    // without a redraw, and the activation itself is not blocked.
    if (code == HCBT_ACTIVATE)
        for (HWND c = GetWindow(reinterpret_cast<HWND>(wParam), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(largerFont), FALSE);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(MessageBoxTest, TheTextFitsTheFontItIsShownIn) {
    LOGFONTA lf{};
    // A negative height asks for characters 20 units high, not for a line cell of that height.
    lf.lfHeight = -20;
    lf.lfWeight = FW_BOLD;
    largerFont = CreateFontIndirectA(&lf);
    HHOOK hook = SetWindowsHookExA(WH_CBT, &LargerFontOnActivation, nullptr, 0);
    ASSERT_NE(hook, nullptr);
    RECT shown{}, needed{};
    HFONT font = nullptr;
    platform::AnswerDialog(IDD_MSGBOX_YESNOCANCEL, {DialogStep::Run([&](HWND d) {
                                                        HWND text = GetDlgItem(d, IDC_MSGBOX_TEXT);
                                                        GetClientRect(text, &shown);
                                                        font = reinterpret_cast<HFONT>(
                                                            SendMessageA(text, WM_GETFONT, 0, 0));
                                                        // DT_CALCRECT together with DT_WORDBREAK takes the
                                                        // width of the rectangle it is given and extends the
                                                        // bottom, so the measurement has to start from the
                                                        // size of the control.
                                                        needed = shown;
                                                        HDC dc = GetDC(text);
                                                        // A device context from GetDC does not carry the
                                                        // control's font. Without this selection the text
                                                        // would be measured in the default font and the
                                                        // comparison would mean nothing.
                                                        HGDIOBJ old = SelectObject(dc, font);
                                                        DrawTextA(dc, ItemText(d, IDC_MSGBOX_TEXT).c_str(), -1,
                                                                  &needed, DT_CALCRECT | DT_WORDBREAK);
                                                        SelectObject(dc, old);
                                                        ReleaseDC(text, dc);
                                                    }),
                                                    DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(DlgMessageBox(nullptr, "Save the changes to PEOPLE.VLM?", "T", MB_YESNOCANCEL | MB_ICONQUESTION, 1),
              IDCANCEL);
    // The hook goes before the checks, so boxes opened by later tests keep their own fonts.
    UnhookWindowsHookEx(hook);
    // Checked ahead of the sizes, because they prove nothing about a changed font if the control
    // never received it.
    EXPECT_EQ(font, largerFont) << "the hook did not reach the box";
    EXPECT_LE(needed.bottom - needed.top, shown.bottom - shown.top) << "a line is cut off";
    EXPECT_LE(needed.right - needed.left, shown.right - shown.left);
    // Controls do not own a font set by WM_SETFONT. It can be deleted here because the box is
    // closed and the hook can no longer hand it out.
    DeleteObject(largerFont);
}

TEST_F(MessageBoxTest, HelpQueryAndTheNoHelpId) {
    // The three rows separate the template from the answer: 32952 comes back as itself, 32769
    // still gets the Help template but answers 0xFFFF, and kNoHelpId gets the plain OK template as
    // well as 0xFFFF.
    struct Case {
        int helpId;
        int template_;
        LRESULT answer;
    } cases[] = {{32952, IDD_MSGBOX_OK_HELP, 32952}, {32769, IDD_MSGBOX_OK_HELP, 0xFFFF},
                 {kNoHelpId, IDD_MSGBOX_OK, 0xFFFF}};
    for (const Case& c : cases) {
        // Each round expects exactly one dialog in the list at its end, so the record of the
        // previous round has to be emptied first.
        platform::ClearDialogAnswers();
        LRESULT answer = 0;
        platform::AnswerDialog(c.template_, {DialogStep::Run([&](HWND d) {
                                                 SendMessageA(d, kMsgHelpQuery, 0, 0);
                                                 // A dialog procedure hands back a message result
                                                 // through DWLP_MSGRESULT, so the answer is read from
                                                 // there after the query has been sent.
                                                 answer = GetWindowLongPtrA(d, DWLP_MSGRESULT);
                                             }),
                                             DialogStep::Press(IDOK)});
        EXPECT_EQ(DlgMessageBox(nullptr, "x", "T", MB_OK, c.helpId), IDOK);
        EXPECT_EQ(answer, c.answer) << c.helpId;
        EXPECT_EQ(platform::DialogsShown(), std::vector<std::string>{"#" + std::to_string(c.template_)});
    }
}

TEST_F(MessageBoxTest, ShowMessageIdFormatsTheBundleTextAndSuspendsTheWaitCursor) {
    // Two levels are begun so that the test can tell a full suspension from a single step down:
    // the level must be 0 while the box is up and 2 again afterwards.
    BeginWaitCursor();
    BeginWaitCursor();
    // Starts at a value that is not expected, so the check fails if the step never runs.
    unsigned levelWhileUp = 99;
    std::string text, caption;
    platform::AnswerDialog(IDD_MSGBOX_OK_HELP, {DialogStep::Run([&](HWND d) {
                                                    levelWhileUp = WaitCursorLevel();
                                                    text = ItemText(d, IDC_MSGBOX_TEXT);
                                                    char c[80];
                                                    GetWindowTextA(d, c, sizeof c);
                                                    caption = c;
                                                }),
                                                DialogStep::Press(IDOK)});
    const unsigned beeps = BeepCount();
    // The number in the braces fills the placeholder of the bundle text, giving "(error -17)"
    // below.
    EXPECT_EQ(ShowMessageId(IDS_MSG_GENERIC_ERROR, MB_ICONHAND, {-17}), IDOK);
    EXPECT_EQ(levelWhileUp, 0u);
    EXPECT_EQ(WaitCursorLevel(), 2u);
    EXPECT_EQ(text, "An unexpected error occurred (error -17).");
    EXPECT_EQ(caption, "Quarn Vellomar");
    EXPECT_EQ(BeepCount(), beeps + 1);
}

TEST_F(MessageBoxTest, MissingStringShowsTheInternalErrorBox) {
    std::string text;
    platform::AnswerDialog(IDD_MSGBOX_OK_HELP,
                           {DialogStep::Run([&](HWND d) { text = ItemText(d, IDC_MSGBOX_TEXT); }), DialogStep::Press(IDOK)});
    char buffer[32] = "unchanged";
    // The loader itself puts up the internal-error box, which is why an answer is queued for a
    // call that only loads a string. It then reports a length of 0.
    EXPECT_EQ(UtilLoadString(12345, buffer, sizeof buffer), 0);
    EXPECT_EQ(text, "Internal error: couldn't load string 12345.");
    // A message whose string is missing: the internal-error box, then 2.
    platform::AnswerDialog(IDD_MSGBOX_OK_HELP, {DialogStep::Press(IDOK)});
    EXPECT_EQ(ShowMessageId(0, MB_OK, {}), IDCANCEL);
}

TEST_F(MessageBoxTest, BeepThenShowMessageCountsPerWindow) {
    HWND w = MakeMainWindow();
    const unsigned beeps = BeepCount();
    // No answer is queued for the first two calls, as they only beep and return 0. The third call
    // is the first to open the box, and from then on the return value is the button pressed.
    EXPECT_EQ(BeepThenShowMessage(w, IDS_MSG_GENERIC_ERROR, MB_ICONHAND, {1}), 0);
    EXPECT_EQ(BeepThenShowMessage(w, IDS_MSG_GENERIC_ERROR, MB_ICONHAND, {1}), 0);
    EXPECT_EQ(BeepCount(), beeps + 2);
    EXPECT_TRUE(shown.empty());
    platform::AnswerDialog(IDD_MSGBOX_OK_HELP, {DialogStep::Press(IDOK)});
    EXPECT_EQ(BeepThenShowMessage(w, IDS_MSG_GENERIC_ERROR, MB_ICONHAND, {1}), IDOK);
    // The list was still empty after the two beeps, so this one entry comes from the third call.
    ASSERT_EQ(shown.size(), 1u);
    platform::AnswerDialog(IDD_MSGBOX_OK_HELP, {DialogStep::Press(IDOK)});
    EXPECT_EQ(BeepThenShowMessage(w, IDS_MSG_GENERIC_ERROR, MB_ICONHAND, {1}), IDOK);  // every time from then on
}

TEST_F(MessageBoxTest, LowMemoryTextGoesThroughTheSystemBoxWhenTheDialogFails) {
    // Refusing the template forces the fallback. The system box has its own answer key, so the
    // script below is queued under that key and not under the template.
    platform::RefuseDialog(IDD_MSGBOX_OK_HELP);
    std::string systemText;
    platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {DialogStep::Run([&](HWND d) {
                                                        char t[200] = {};
                                                        GetWindowTextA(d, t, sizeof t);
                                                        systemText = t;
                                                    }),
                                                    DialogStep::Key(VK_RETURN)});
    EXPECT_EQ(ShowMessageId(IDS_MSG_GENERIC_ERROR, MB_ICONHAND, {5}), IDOK);
    // The refused dialog is listed too, so the record proves the order: the program's own box is
    // tried first and the system box follows.
    EXPECT_EQ(platform::DialogsShown(), (std::vector<std::string>{"#32611", MESSAGE_BOX_ANSWER_KEY}));
    // GetWindowTextA on the box itself reads its title, so this compares the caption and not the
    // message.
    EXPECT_EQ(systemText, "Quarn Vellomar");
    // Message 32800 itself never needs the program's dialog.
    platform::ClearDialogAnswers();
    platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {DialogStep::Key(VK_RETURN)});
    EXPECT_EQ(ShowMessageId(IDS_MSG_LOW_MEMORY_2, MB_OK, {}), IDOK);
    EXPECT_EQ(platform::DialogsShown(), std::vector<std::string>{MESSAGE_BOX_ANSWER_KEY});
}

TEST_F(MessageBoxTest, ThreeButtonBox) {
    // Esc and WM_CLOSE lead to different results: -99 for the key and 3 for closing the window.
    // The two named buttons give their own position, 1 or 2.
    struct Case {
        std::vector<DialogStep> steps;
        int result;
    } cases[] = {
        {{DialogStep::Press(IDC_THREE_SECOND)}, 2},
        {{DialogStep::Press(IDC_THREE_FIRST)}, 1},
        {{DialogStep::Key(VK_ESCAPE)}, -99},
        {{DialogStep::Run([](HWND d) { SendMessageA(d, WM_CLOSE, 0, 0); })}, 3},
    };
    for (Case& c : cases) {
        std::string text, second;
        std::vector<DialogStep> steps = {DialogStep::Run([&](HWND d) {
            text = ItemText(d, IDC_MSGBOX_TEXT);
            second = ItemText(d, IDC_THREE_SECOND);
        })};
        // The reading step must stay in front, because the steps of the case close the box.
        steps.insert(steps.end(), c.steps.begin(), c.steps.end());
        platform::AnswerDialog(IDD_MSGBOX_THREE_BUTTONS, steps);
        EXPECT_EQ(ShowThreeButtonMessage(IDS_MSG_COMPANION_NOT_FOUND, IDS_KIND_WORD_150, IDS_KIND_WORD_152,
                                         IDS_PREFS_KEY, {"Tabra"}),
                  c.result);
        // The string in the braces replaces the placeholder of the message, here the name at its
        // start.
        EXPECT_EQ(text, "Tabra could not be started. Check that it is installed.");
        EXPECT_EQ(second, "Global");
    }
}

}  // namespace
