// The dBASE and Paradox option dialogs through the answer hook: locking
// governs the other two dBASE options (their last clicked state comes
// back with it), before start-up has completed they cannot be chosen; the
// Paradox dialog shows and takes the user, the path and the format.
#include <cstring>
#include <string>

#include "dialog_fixture.h"
#include "dialog_kit.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "copy_view_options.h"
#include "save_options.h"
#include "view_context.h"
#include "VLMRES_ids.h"

namespace {

using platform::DialogStep;

// Supplies a plain STATIC window as the main frame. The dialog code takes start-up as completed
// when mainWindow is not null, so an ordinary window is enough to make the dependent options
// available.
class SaveOptions : public DialogKitTest {
protected:
    void SetUp() override {
        DialogKitTest::SetUp();
        DlgInstallKit();
        frame = CreateWindowExA(0, "STATIC", "frame", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                                nullptr);
        app::App().mainWindow = frame;
    }
    void TearDown() override {
        // The pointer is cleared before the window is destroyed, so the application state does not
        // keep a dead handle.
        app::App().mainWindow = nullptr;
        DestroyWindow(frame);
        DialogKitTest::TearDown();
    }
    HWND frame = nullptr;
};

// The state of the two dependent boxes at one moment. It has to be taken by a step inside the
// dialog, because the controls are gone once the modal call returns.
struct Seen {
    UINT exclusive, share;
    bool exclusiveEnabled, shareEnabled;
};
Seen Look(HWND d) {
    return {IsDlgButtonChecked(d, 104), IsDlgButtonChecked(d, 105), IsWindowEnabled(GetDlgItem(d, 104)) != FALSE,
            IsWindowEnabled(GetDlgItem(d, 105)) != FALSE};
}

// Starts with exclusive and locking on and the shared login off. Unticking 104 writes exclusive =
// 0 to the record, unticking 103 clears and disables both boxes, and ticking 103 again takes
// exclusive from the record (0) but ticks the shared login regardless. The steps depend on
// DialogStep::Check also raising the control's click notification, as FollowLocking runs only from
// there.
TEST_F(SaveOptions, LockingGovernsTheOtherTwoDbaseOptions) {
    DbaseOptionsRecord r{1, 1, 0};
    Seen first{}, unlocked{}, relocked{};
    // The answer is prepared before the dialog is opened, since the call below is modal and
    // returns only after the last step has closed it.
    platform::AnswerDialog(IDD_DBASE_OPTIONS, {DialogStep::Run([&](HWND d) { first = Look(d); }),
                                               DialogStep::Check(104, BST_UNCHECKED),
                                               DialogStep::Check(103, BST_UNCHECKED),
                                               DialogStep::Run([&](HWND d) { unlocked = Look(d); }),
                                               DialogStep::Check(103, BST_CHECKED),
                                               DialogStep::Run([&](HWND d) { relocked = Look(d); }),
                                               DialogStep::Press(IDOK)});
    ASSERT_EQ(DlgDbaseOptionsAsk(&r), 1);
    EXPECT_EQ(first.exclusive, static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(first.share, static_cast<UINT>(BST_UNCHECKED));
    EXPECT_TRUE(first.exclusiveEnabled && first.shareEnabled);
    EXPECT_EQ(unlocked.exclusive, static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(unlocked.share, static_cast<UINT>(BST_UNCHECKED));
    EXPECT_FALSE(unlocked.exclusiveEnabled || unlocked.shareEnabled);
    EXPECT_EQ(relocked.exclusive, static_cast<UINT>(BST_UNCHECKED)) << "the state last clicked";
    EXPECT_EQ(relocked.share, static_cast<UINT>(BST_CHECKED));
    EXPECT_TRUE(relocked.exclusiveEnabled && relocked.shareEnabled);
    EXPECT_EQ(r.locking, 1);
    EXPECT_EQ(r.exclusive, 0);
    // The shared login began as 0 and was never clicked; it is 1 because locking was ticked again.
    EXPECT_EQ(r.shareLogin, 1);
}

TEST_F(SaveOptions, DbaseOkAndCancel) {
    struct Case {
        const char* name;
        bool started;
        DbaseOptionsRecord before;
        std::vector<DialogStep> steps;
        int answer;
        DbaseOptionsRecord after;
    };
    // The records list exclusive, locking, shareLogin in that order, so {0, 1, 0} means that only
    // locking is left. That is the outcome before start-up has completed: the two dependent boxes
    // open clear although the record holds 1 for both, and OK reads them back as 0.
    const std::vector<Case> cases = {
        {"unlocked on OK", true, {1, 1, 1}, {DialogStep::Check(103, BST_UNCHECKED), DialogStep::Press(IDOK)}, 1,
         {0, 0, 0}},
        {"cancel keeps the record", true, {1, 1, 1}, {DialogStep::Check(103, BST_UNCHECKED), DialogStep::Press(IDCANCEL)},
         0, {1, 1, 1}},
        {"before start-up has completed", false, {1, 1, 1}, {DialogStep::Press(IDOK)}, 1, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null main window is what the dialog code sees before start-up has completed. It is set
        // for each case so that no case inherits the state of the one before.
        app::App().mainWindow = c.started ? frame : nullptr;
        // The dialog edits the record it is given, so it works on a copy and the table stays as
        // written.
        DbaseOptionsRecord r = c.before;
        platform::AnswerDialog(IDD_DBASE_OPTIONS, c.steps);
        EXPECT_EQ(DlgDbaseOptionsAsk(&r), c.answer);
        EXPECT_EQ(r.exclusive, c.after.exclusive);
        EXPECT_EQ(r.locking, c.after.locking);
        EXPECT_EQ(r.shareLogin, c.after.shareLogin);
    }
}

// Goes through the dialog twice with one record: OK must replace all three fields, and a later
// Cancel must leave the accepted path alone.
TEST_F(SaveOptions, ParadoxShowsAndTakesUserPathAndFormat) {
    ParadoxOptionsRecord r{};
    std::strcpy(r.user, "ada");
    std::strcpy(r.path, "/srv/pdox");
    r.version = 1;
    std::string user, path;
    UINT version3 = 0;
    // Eight characters more than the user field takes, so that the cut to 32 can be seen.
    const std::string longName(40, 'n');
    // The first step reads the controls before any other step changes them, which checks that the
    // record was shown. Afterwards 105 is unticked explicitly: OK looks at 105 first, so if it
    // were still checked the version would stay 1 even with 106 checked.
    platform::AnswerDialog(IDD_PARADOX_OPTIONS, {DialogStep::Run([&](HWND d) {
                                                     char text[300] = {};
                                                     GetDlgItemTextA(d, 104, text, sizeof text);
                                                     user = text;
                                                     GetDlgItemTextA(d, 108, text, sizeof text);
                                                     path = text;
                                                     version3 = IsDlgButtonChecked(d, 105);
                                                 }),
                                                 DialogStep::SetText(104, longName),
                                                 DialogStep::SetText(108, "/srv/other"),
                                                 DialogStep::Check(105, BST_UNCHECKED),
                                                 DialogStep::Check(106, BST_CHECKED), DialogStep::Press(IDOK)});
    ASSERT_EQ(DlgParadoxOptionsAsk(&r), 1);
    EXPECT_EQ(user, "ada");
    EXPECT_EQ(path, "/srv/pdox");
    EXPECT_EQ(version3, static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(std::string(r.user), longName.substr(0, 32)) << "at most 32 characters";
    EXPECT_STREQ(r.path, "/srv/other");
    EXPECT_EQ(r.version, 2);
    // The new path reaches only the edit control, because the record is written in the OK branch
    // alone.
    platform::AnswerDialog(IDD_PARADOX_OPTIONS, {DialogStep::SetText(108, "/x"), DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(DlgParadoxOptionsAsk(&r), 0);
    EXPECT_STREQ(r.path, "/srv/other");
}

// Adds a current layout and document, without which DlgCopyViewOptions returns 0 before it opens a
// dialog. That function only tests the two pointers for null, so the addresses of two ints will
// do.
class CopyViewOptions : public SaveOptions {
protected:
    void SetUp() override {
        SaveOptions::SetUp();
        app::CurrentView().layout = &layout;
        app::CurrentView().document = reinterpret_cast<DocumentRecord*>(&document);
    }
    void TearDown() override {
        app::CurrentView() = app::CurrentViewContext{};
        // Empty facts bring back the default answers, so the function pointers installed by one
        // test do not reach the next.
        DlgInstallCopyViewFacts({});
        SaveOptions::TearDown();
    }
    int layout = 0, document = 0;
};

TEST_F(CopyViewOptions, OkGivesTheOptionsInTheHighWord) {
    struct Case {
        const char* name;
        std::vector<DialogStep> steps;
        int result;
    };
    // Entry 1 of the combo is string 712 whether or not the third kind is offered, giving kind 714
    // - 712 = 2, and entry 0 is 713, giving kind 1. The whole view is preselected, hence 0x8000 in
    // each accepted case but the second. There no option bit is set and the result is just 1,
    // which still differs from the 0 of a cancelled dialog.
    const std::vector<Case> cases = {
        {"whole view", {DialogStep::Press(IDOK)}, static_cast<int>((0x8000u << 16) + 1)},
        {"current record: the combo's choice is ignored", {DialogStep::Check(451, BST_CHECKED),
            DialogStep::Check(450, BST_UNCHECKED), DialogStep::Select(400, 1), DialogStep::Press(IDOK)}, 1},
        {"with the second kind", {DialogStep::Check(420, BST_CHECKED), DialogStep::Select(400, 1),
            DialogStep::Press(IDOK)}, static_cast<int>(((0x8000u | 0x4000u | 2u) << 16) + 1)},
        {"with the first kind", {DialogStep::Check(420, BST_CHECKED), DialogStep::Press(IDOK)},
         static_cast<int>(((0x8000u | 0x4000u | 1u) << 16) + 1)},
        {"cancelled", {DialogStep::Check(420, BST_CHECKED), DialogStep::Press(IDCANCEL)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::AnswerDialog(IDD_COPY_VIEW_OPTIONS, c.steps);
        EXPECT_EQ(DlgCopyViewOptions(IDD_COPY_VIEW_OPTIONS, nullptr), c.result);
    }
    // No answer is prepared here, because the call must return before any dialog opens.
    app::CurrentView().layout = nullptr;
    EXPECT_EQ(DlgCopyViewOptions(IDD_COPY_VIEW_OPTIONS, nullptr), 0) << "no current layout";
}

// The kinds offered follow the view: all four with a record state and no
// field off the join path, the third left out otherwise, the second too
// when a field lies off the path; the combo follows check 420.
TEST_F(CopyViewOptions, TheKindsFollowTheView) {
    struct Case {
        bool records, offPath;
        std::vector<LRESULT> kinds;
    };
    // The facts are plain function pointers, so the lambdas cannot capture anything and the values
    // they return need static storage.
    static bool records = false, offPath = false;
    DlgInstallCopyViewFacts({[] { return records; }, [] { return offPath; }});
    // The three cases lead to the masks 0xDF, 0xD7 and 0xD3 in turn. The last one has a record
    // state as well, which shows that an off-path field takes precedence over it.
    const std::vector<Case> cases = {
        {true, false, {713, 712, 711, 710}}, {false, false, {713, 712, 710}}, {true, true, {713, 710}}};
    for (const Case& c : cases) {
        records = c.records;
        offPath = c.offPath;
        std::vector<LRESULT> kinds;
        // Both start as the opposite of what is expected, so the test also fails if a step never
        // runs.
        bool enabledAtFirst = true, enabledChecked = false;
        // Reads the item data rather than the texts, since the data is what the dialog turns into
        // the kind number. The combo is looked at again after 420 is ticked, when it must have
        // become enabled.
        platform::AnswerDialog(IDD_COPY_VIEW_OPTIONS, {DialogStep::Run([&](HWND d) {
                                                           HWND combo = GetDlgItem(d, 400);
                                                           for (LRESULT k = 0; k < SendMessageA(combo, CB_GETCOUNT, 0, 0); ++k)
                                                               kinds.push_back(SendMessageA(combo, CB_GETITEMDATA,
                                                                                            static_cast<WPARAM>(k), 0));
                                                           enabledAtFirst = IsWindowEnabled(combo) != FALSE;
                                                       }),
                                                       DialogStep::Check(420, BST_CHECKED),
                                                       DialogStep::Run([&](HWND d) {
                                                           enabledChecked = IsWindowEnabled(GetDlgItem(d, 400)) != FALSE;
                                                       }),
                                                       DialogStep::Press(IDCANCEL)});
        DlgCopyViewOptions(IDD_COPY_VIEW_OPTIONS, nullptr);
        EXPECT_EQ(kinds, c.kinds) << c.records << c.offPath;
        EXPECT_FALSE(enabledAtFirst);
        EXPECT_TRUE(enabledChecked);
    }
}

}  // namespace
