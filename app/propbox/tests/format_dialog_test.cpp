// The display-format dialog run through the dialog kit, as the named-format
// list and the field commands run it: the template from the language
// bundle, answered step by step on a headless display.
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "byte_order.h"
#include "dialog_kit.h"
#include "fmt_controls.h"
#include "fmt_dialog.h"
#include "format_fixture.h"
#include "format_list.h"
#include "locale_settings.h"
#include "pbx_format_options.h"
#include "neighbours.h"
#include "platform/display.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"

using namespace pbx;
using platform::DialogStep;

namespace {

// Answers queued with platform::AnswerDialog drive the format dialog: a test queues its steps for
// a template id, then calls the dialog, which runs through them before it returns. Steps read the
// live controls into locals of the test, so the checks follow after the call. The result comes
// back as a button id, together with the format bytes and kind mask passed by pointer.
// FormatOptions adds a second layer: it keeps a modeless panel of the same dialog open and runs
// the options window over it, so its steps can look at both windows. Setup replaces process-wide
// state (display backend, neighbour table, queued answers), which teardown has to put back for the
// next test.
class FormatDialog : public formattest::FormatFixture {
protected:
    void SetUp() override {
        FormatFixture::SetUp();
        // The last argument makes setenv overwrite a value already in the environment, so a
        // display chosen by the caller cannot turn this into an on-screen run.
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1024, 768));
        ASSERT_TRUE(DlgRegisterClasses(nullptr));
        // Must come before the two install calls below: TearDown reinstalls this copy, and one
        // taken later would hold the table they leave.
        saved_ = app::Neighbour();
        DlgInstallKit();
        FmtInstallFormatDialog();
        platform::ClearDialogAnswers();
    }
    // Undoes SetUp with the fixture's own parts first and the base class last. Leftover answers
    // are dropped here as well as in SetUp, so a test that stops at a failed ASSERT leaves none
    // queued.
    void TearDown() override {
        platform::ClearDialogAnswers();
        DlgInstallFormatRunner(nullptr);
        app::InstallNeighbours(saved_);
        platform::ResetWindowManager();
        FormatFixture::TearDown();
    }
    // Text typed into an editable combo or an edit, with the notification
    // typing sends.
    static DialogStep Typed(int id, std::string text, int code) {
        // Both steps are needed for a combo: Win32 sends no CBN_EDITCHANGE for text set by code,
        // so the dialog would not hear of it. The text is captured by value because the step runs
        // after this function has returned.
        return DialogStep::Run([id, text, code](HWND d) {
            SetDlgItemTextA(d, id, text.c_str());
            SendMessageA(d, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(d, id)));
        });
    }
    // Gives at most 255 characters; longer text is cut by the buffer.
    static std::string Text(HWND d, int id) {
        char text[256] = {};
        GetDlgItemTextA(d, id, text, sizeof text);
        return text;
    }
    // Formats a date straight from the format bytes, without the dialog, so a test can judge a
    // stored format by what it prints. The value goes in by address as the 32-bit number toDate
    // gives.
    static std::string ShownDate(const std::vector<uint8_t>& format, int year, int month, int day) {
        const uint32_t date = toDate(year, month, day);
        char text[128] = {};
        int length = 0;
        records::FmtEvalFormulaText(kValueDate, format.data(), &date, &length, text, sizeof text);
        return text;
    }
    // Goes from pattern to date parts to format bytes, giving a test a stored format to open the
    // dialog on. The buffer has the full kFormatBlobMax size, since the dialog writes its result
    // back into the same bytes. A failed build is reported with EXPECT because gtest's ASSERT
    // macros cannot be used in a function that returns a value.
    static std::vector<uint8_t> DateFormat(const char* pattern) {
        FmtControls controls;
        controls.kind = kFormatKindDate;
        FmtSetDateParts(controls.date, pattern, true);
        std::vector<uint8_t> format(records::kFormatBlobMax, 0);
        EXPECT_TRUE(FmtBuildFromControls(controls, format.data()));
        return format;
    }
    app::Neighbours saved_;
};

// Opens on a stored day, month and year format and changes two of the three part lists. List 127
// goes from entry 2 to 1, which turns "05" into "5"; list 128 goes from 2 to 1, which turns "1967"
// into "67". The month list stays at entry 4, the full name.
TEST_F(FormatDialog, OpensOnTheStoredDateAndBuildsTheChangedParts) {
    std::vector<uint8_t> format = DateFormat("DD MMMM YYYY");
    uint16_t mask = kKindMaskDate;
    std::vector<int> shown;
    std::vector<bool> enabled;
    platform::AnswerDialog(IDD_FORMAT_DIALOG, {DialogStep::Run([&](HWND d) {
                                                  // 102 and 120 are buttons and give their check
                                                  // state; 127, 126 and 128 are combos and give the
                                                  // selected index. The expected values below follow
                                                  // this order, not the numeric one.
                                                  for (int id : {102, 120, 127, 126, 128})
                                                      shown.push_back(id < 120 || id == 120
                                                                          ? IsDlgButtonChecked(d, id)
                                                                          : static_cast<int>(SendDlgItemMessageA(
                                                                                d, id, CB_GETCURSEL, 0, 0)));
                                                  // With a date mask, the first two of the six kind
                                                  // buttons are enabled and the other four are not.
                                                  for (int kind = 101; kind <= 106; ++kind)
                                                      enabled.push_back(IsWindowEnabled(GetDlgItem(d, kind)) != 0);
                                              }),
                                              DialogStep::Select(127, 1), DialogStep::Select(128, 1),
                                              DialogStep::Press(IDOK)});
    ASSERT_EQ(app::Neighbour().dialogs->FmtFormatDialog(format.data(), &mask), IDOK);
    EXPECT_EQ(shown, (std::vector<int>{BST_CHECKED, BST_CHECKED, 2, 4, 2}));
    EXPECT_EQ(enabled, (std::vector<bool>{true, true, false, false, false, false}));
    EXPECT_EQ(ShownDate(format, 1967, 2, 5), "5 February 67");
    // The mask is read and written: it went in with the date bit alone and comes back with the
    // text bit added.
    EXPECT_EQ(mask, kKindMaskText | kKindMaskDate);
}

// No step checks a kind button, yet the stored kind is number. Three patterns pass through combo
// 108 (typed, picked from the list, typed again) and the last one, "0.000", is stored. Sample and
// description are read in between, while their pattern is current.
TEST_F(FormatDialog, ANumberPatternTypedShowsItsSampleAndIsStored) {
    std::vector<uint8_t> format(records::kFormatBlobMax, 0);
    uint16_t mask = kKindMaskNumber;
    std::string sample, description;
    platform::AnswerDialog(IDD_FORMAT_DIALOG,
                           {Typed(108, "###0.00", CBN_EDITCHANGE), DialogStep::Run([&](HWND d) { sample = Text(d, 116); }),
                            DialogStep::Select(108, 5), DialogStep::Run([&](HWND d) { description = Text(d, 153); }),
                            Typed(108, "0.000", CBN_EDITCHANGE), DialogStep::Press(IDOK)});
    ASSERT_EQ(app::Neighbour().dialogs->FmtFormatDialog(format.data(), &mask), IDOK);
    EXPECT_EQ(sample, "1234.56");
    EXPECT_EQ(description, "Thousands separated, two decimals");
    FmtControls read;
    FmtReadBack(format.data(), kKindMaskNumber, read);
    EXPECT_EQ(read.kind, kFormatKindNumber);
    EXPECT_EQ(read.numberPattern, "0.000");
    EXPECT_EQ(mask, kKindMaskNumber | kKindMaskText);
}

// The text kind is chosen and button 149 pressed before Cancel. The whole buffer is compared with
// a copy taken beforehand, so a single byte written early would fail the test.
TEST_F(FormatDialog, CancelAfterApplyKeepsTheFormat) {
    std::vector<uint8_t> format = DateFormat("D/M/YY");
    const std::vector<uint8_t> before = format;
    uint16_t mask = kKindMaskText;
    platform::AnswerDialog(IDD_FORMAT_DIALOG, {DialogStep::Check(106, BST_CHECKED), DialogStep::Press(149),
                                              DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(app::Neighbour().dialogs->FmtFormatDialog(format.data(), &mask), IDCANCEL);
    EXPECT_EQ(format, before);
    EXPECT_EQ(mask, kKindMaskText);
}

// Choosing the 24-hour clock fills both suffix edits and disables the second. The flag starts as
// true, so a step that never ran would fail the check.
TEST_F(FormatDialog, TheTwentyFourHourClockTakesItsSuffixes) {
    std::vector<uint8_t> format(records::kFormatBlobMax, 0);
    uint16_t mask = kKindMaskTime;
    std::string first, second;
    bool secondEnabled = true;
    platform::AnswerDialog(IDD_FORMAT_DIALOG, {DialogStep::Check(110, BST_CHECKED), DialogStep::Run([&](HWND d) {
                                                  first = Text(d, 112);
                                                  second = Text(d, 113);
                                                  secondEnabled = IsWindowEnabled(GetDlgItem(d, 113)) != 0;
                                              }),
                                              DialogStep::Select(107, 2), DialogStep::Press(IDOK)});
    ASSERT_EQ(app::Neighbour().dialogs->FmtFormatDialog(format.data(), &mask), IDOK);
    EXPECT_EQ(first, " h");
    EXPECT_EQ(second, " ");
    EXPECT_FALSE(secondEnabled);
    FmtControls read;
    FmtReadBack(format.data(), kKindMaskTime, read);
    EXPECT_EQ(read.kind, kFormatKindTime);
    EXPECT_TRUE(read.clock24);
    // The stored style counts from 1: list entry 2 is read back as 3.
    EXPECT_EQ(read.timeStyle, 3);
    EXPECT_EQ(read.suffix1, " h");
    // Times count hundredths of a second: 14:05 is 50,700 seconds, so 5,070,000. The " h" suffix
    // brings its own space, which gives "14:05 h".
    const uint32_t afternoon = (14 * 3600 + 5 * 60) * 100;
    char text[64] = {};
    int length = 0;
    records::FmtEvalFormulaText(kValueTime, format.data(), &afternoon, &length, text, sizeof text);
    EXPECT_STREQ(text, "14:05 h");
}

// Each step adds two numbers, the return value and the kind written through the pointer: 1 and 1
// for the locale's short date, 2 and 2 for its long date, 0 and 0 for another pattern.
TEST_F(FormatDialog, TheLocaleDateFormatsAreOfferedAndRecognised) {
    std::vector<uint8_t> format(records::kFormatBlobMax, 0);
    uint16_t mask = kKindMaskDate;
    char shortDate[64] = {}, longDate[64] = {};
    // An empty locale pattern would make the combo search below meaningless, so both lengths are
    // checked first.
    ASSERT_GT(app::LocaleShortDateFormat(shortDate, sizeof shortDate, true), 0);
    ASSERT_GT(app::LocaleLongDateFormat(longDate, sizeof longDate, true), 0);
    std::vector<int> kinds;
    const auto kindOf = [&](const char* pattern) {
        // The pattern pointer is copied into the step because the parameter of kindOf is gone when
        // the step runs; the text it points to lives in the test until the dialog has ended.
        return DialogStep::Run([&kinds, pattern](HWND d) {
            // Searching from -1 starts at the top of the list. When nothing matches, the answer is
            // CB_ERR, also -1, and CB_SETCURSEL with -1 clears the selection.
            const LRESULT at = SendDlgItemMessageA(d, 133, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                   reinterpret_cast<LPARAM>(pattern));
            SendDlgItemMessageA(d, 133, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
            // Starts at a value that is not expected, so the 0 for the last pattern proves that
            // the call wrote it.
            uint16_t kind = 9;
            kinds.push_back(FmtLocaleFormatKind(&kind, GetDlgItem(d, 133)));
            kinds.push_back(kind);
        });
    };
    platform::AnswerDialog(IDD_FORMAT_DIALOG, {kindOf(shortDate), kindOf(longDate), kindOf("D/M/YY"),
                                              DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(app::Neighbour().dialogs->FmtFormatDialog(format.data(), &mask), IDCANCEL);
    EXPECT_EQ(kinds, (std::vector<int>{1, 1, 2, 2, 0, 0}));
}

// Typing into edit 152 swaps the part lists for pattern combo 133, which takes over the text. The
// quoted Q is printed as it stands and the bare one is the quarter: August gives 3, hence
// "1967Q3".
TEST_F(FormatDialog, APatternTypedIntoThePatternEditIsTheFreeDatePattern) {
    std::vector<uint8_t> format = DateFormat("D/M/YY");
    uint16_t mask = kKindMaskDate;
    bool partsShown = true, patternShown = false;
    std::string inCombo;
    platform::AnswerDialog(IDD_FORMAT_DIALOG, {Typed(152, "YYYY\"Q\"Q", EN_CHANGE), DialogStep::Run([&](HWND d) {
                                                  partsShown = IsWindowVisible(GetDlgItem(d, 127)) != 0;
                                                  patternShown = IsWindowVisible(GetDlgItem(d, 133)) != 0;
                                                  inCombo = Text(d, 133);
                                              }),
                                              DialogStep::Press(IDOK)});
    ASSERT_EQ(app::Neighbour().dialogs->FmtFormatDialog(format.data(), &mask), IDOK);
    EXPECT_FALSE(partsShown);
    EXPECT_TRUE(patternShown);
    EXPECT_EQ(inCombo, "YYYY\"Q\"Q");
    EXPECT_EQ(ShownDate(format, 1967, 8, 5), "1967Q3");
}

TEST_F(FormatDialog, AFieldFormatChosenInTheDialogIsAddedToTheDocument) {
    // Day-month-year with the full month name, chosen in the part lists.
    platform::AnswerDialog(IDD_FORMAT_DIALOG, {DialogStep::Check(102, BST_CHECKED), DialogStep::Check(120, BST_CHECKED),
                                              DialogStep::Select(127, 2), DialogStep::Select(126, 4),
                                              DialogStep::Select(128, 2), Typed(130, " ", EN_CHANGE),
                                              Typed(131, " ", EN_CHANGE), DialogStep::Press(IDOK)});
    // The format passed in is kFormatNone, so the dialog starts without one; on OK the call
    // returns 1 and puts the new format's number in result.
    uint16_t result = 0, mask = kKindMaskDate;
    ASSERT_EQ(records::FmtEditFieldFormat(doc_, &result, records::kFormatNone, &mask), 1);
    EXPECT_NE(result, records::kFormatNone);
    char text[64] = {};
    records::FmtFormatDate(text, sizeof text, toDate(1967, 2, 5), result);
    EXPECT_STREQ(text, "05 February 1967");
    // Cancel changes nothing.
    platform::AnswerDialog(IDD_FORMAT_DIALOG, {DialogStep::Check(101, BST_CHECKED), DialogStep::Press(IDCANCEL)});
    uint16_t again = 0;
    // Starts from the format just added. Cancel returns 0, and the output keeps the 0 it was
    // given.
    EXPECT_EQ(records::FmtEditFieldFormat(doc_, &again, result, &mask), 0);
    EXPECT_EQ(again, 0);
}

// The format-options window over a panel made of the same dialog, modeless.
class FormatOptions : public FormatDialog {
protected:
    // The state must be complete before CreateDialogParamA, which sends WM_INITDIALOG with its
    // address before returning.
    void SetUp() override {
        FormatDialog::SetUp();
        // Sized before data() is taken below; resizing format_ later could leave the panel's
        // pointer dangling.
        format_.assign(records::kFormatBlobMax, 0);
        panelState_.format = format_.data();
        panelState_.kindMask = kKindMaskNumber | kKindMaskTime;
        panelState_.modal = false;
        panel_ = CreateDialogParamA(app::App().resources, MAKEINTRESOURCE(IDD_FORMAT_DIALOG), nullptr, FmtDialogProc,
                                    reinterpret_cast<LPARAM>(&panelState_));
        ASSERT_NE(panel_, nullptr);
        ShowWindow(panel_, SW_SHOW);
    }
    // The panel goes first, while the window manager that the base teardown resets still knows it.
    void TearDown() override {
        DestroyWindow(panel_);
        FormatDialog::TearDown();
    }
    // Sends the notification alone, without clicking the control, so a changed button state is the
    // dialog procedure's work.
    void Command(int id, int code) {
        SendMessageA(panel_, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(panel_, id)));
    }
    // The kind constants double as the ids of their buttons, so the id found is the kind itself; 0
    // means none is checked.
    int PanelKind() {
        for (int id = kFormatKindNone; id <= kFormatKindText; ++id)
            if (IsDlgButtonChecked(panel_, id) == BST_CHECKED) return id;
        return 0;
    }
    std::vector<uint8_t> format_;
    FormatDialogState panelState_;
    HWND panel_ = nullptr;
};

// A separator typed in the options window shows up in the panel at once, and both samples agree.
// Cancel must therefore write the old separator back, not merely close. It also undoes the switch
// to the 24-hour clock in between, at least as far as the panel's kind and separator show.
TEST_F(FormatOptions, TimeTextsGoToThePanelAndCancelPutsThemBack) {
    Command(111, BN_CLICKED);  // the 12-hour clock: the time kind with its suffixes
    ASSERT_EQ(PanelKind(), kFormatKindTime);
    // Read before the options window opens, to serve both as its expected first contents and as
    // what Cancel must restore.
    const std::string separator = Text(panel_, 118), suffix = Text(panel_, 112);
    std::vector<std::string> seen;
    intptr_t kindAnswer = 0;
    bool patternShown = true, secondEnabled24 = true;
    platform::AnswerDialog(
        IDD_FORMAT_OPTIONS,
        {DialogStep::Run([&](HWND d) {
             seen = {Text(d, 159), Text(d, 160), Text(d, 112), Text(d, 118)};
             patternShown = IsWindowVisible(GetDlgItem(d, 152)) != 0;
             kindAnswer = SendMessageA(d, kMsgFormatOptionsKind, 0, 0);
         }),
         Typed(118, ".", EN_CHANGE),
         DialogStep::Run([&](HWND d) {
             seen.push_back(Text(panel_, 118));
             seen.push_back(Text(d, 116) == Text(panel_, 116) ? "same sample" : "other sample");
         }),
         DialogStep::Press(110),
         DialogStep::Run([&](HWND d) {
             seen.push_back(Text(d, 159));
             secondEnabled24 = IsWindowEnabled(GetDlgItem(d, 113)) != 0;
         }),
         DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(PbxRunFormatOptions(panel_), IDCANCEL);
    EXPECT_EQ(seen, (std::vector<std::string>{"AM Suffix", "PM Suffix", suffix, separator, ".", "same sample",
                                              "24H Suffix"}));
    EXPECT_FALSE(patternShown);
    EXPECT_FALSE(secondEnabled24);
    // The window answers the kind message with 1000 added to the panel's kind.
    EXPECT_EQ(kindAnswer, 1000 + kFormatKindTime);
    EXPECT_EQ(Text(panel_, 118), separator);
    EXPECT_EQ(PanelKind(), kFormatKindTime);
    EXPECT_TRUE(IsWindowVisible(panel_));
    EXPECT_EQ(PbxRunFormatOptions(nullptr), -1);
}

// With a number kind the time controls are hidden and the pattern edit is in use. The text passes
// through an unclosed quote, as it would when typed by hand, and the panel is still on the number
// kind once the quote is closed. OK leaves the pattern in the panel and hides it.
TEST_F(FormatOptions, APatternTypedShowsThePanelsSampleAndOkHidesThePanel) {
    SetDlgItemTextA(panel_, 108, "0.000");
    Command(108, CBN_EDITCHANGE);
    ASSERT_EQ(PanelKind(), kFormatKindNumber);
    std::string sample, quotedKind;
    bool timeShown = true;
    platform::AnswerDialog(IDD_FORMAT_OPTIONS,
                           {DialogStep::Run([&](HWND d) { timeShown = IsWindowVisible(GetDlgItem(d, 118)) != 0; }),
                            Typed(152, "###0.00", EN_CHANGE), DialogStep::Run([&](HWND d) { sample = Text(d, 116); }),
                            Typed(152, "###0.00 \"", EN_CHANGE), Typed(152, "###0.00 \"kg\"", EN_CHANGE),
                            DialogStep::Run([&](HWND) { quotedKind = std::to_string(PanelKind()); }),
                            DialogStep::Press(IDOK)});
    EXPECT_EQ(PbxRunFormatOptions(panel_), IDOK);
    EXPECT_FALSE(timeShown);
    EXPECT_EQ(sample, "1234.56");
    EXPECT_EQ(quotedKind, std::to_string(kFormatKindNumber));
    EXPECT_EQ(Text(panel_, 152), "###0.00 \"kg\"");
    EXPECT_FALSE(IsWindowVisible(panel_));

    // Cancel puts the pattern the panel had back.
    ShowWindow(panel_, SW_SHOW);
    platform::AnswerDialog(IDD_FORMAT_OPTIONS, {Typed(152, "0", EN_CHANGE), DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(PbxRunFormatOptions(panel_), IDCANCEL);
    EXPECT_EQ(Text(panel_, 152), "###0.00 \"kg\"");
    EXPECT_TRUE(IsWindowVisible(panel_));
}

}  // namespace
