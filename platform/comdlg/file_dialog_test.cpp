// The open and save dialogs, answered through their controls.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/testing/test_paths.h"
#include "platform/win_commdlg.h"
#include "platform/win_commctrl.h"
#include "platform/win_error.h"
#include "platform/win_listview.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "platform/win_shell.h"
#include "text_fit_test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::DialogStep;

// Plays scripted steps into the open and save dialogs on a headless display and checks what they
// list, return and report. The fixture builds a small folder tree and an OPENFILENAMEA that points
// into its own buffers. A dialog test queues its steps with AnswerDialog first and then makes the
// call that opens the dialog, because the steps run inside that call. Hooks find their test's log
// through lCustData, which they take at WM_INITDIALOG and keep in a static pointer for later
// messages. The last test needs no dialog and covers GetFileTitleA alone.
constexpr int kList = 1121, kName = 1152, kType = 1136, kReadOnly = 1040;

class FileDialogTest : public ::testing::Test {
protected:
    // Builds the tree the expected lists rely on: with the first filter the dialog shows [..],
    // [Sub], Alpha.TXT and beta.txt, at indexes 0 to 3. Tests that pick by index break if a file
    // is added here or its name sorts differently.
    void SetUp() override {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
        char pattern[] = "/tmp/comdlg_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        for (const char* name : {"Alpha.TXT", "beta.txt", "gamma.dat", "Sub/inner.txt"}) {
            // For the first three names the parent is the folder itself and nothing is created;
            // for Sub/inner.txt this makes Sub, without which the stream could not create the
            // file.
            fs::create_directories(fs::path(folder + "/" + name).parent_path());
            std::ofstream(folder + "/" + name) << "x";
        }
        // The structure only borrows these pointers. `folder` must not change after this point,
        // since lpstrInitialDir points into its characters.
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFilter = filters;
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.lpstrFileTitle = title;
        ofn.nMaxFileTitle = sizeof title;
        ofn.lpstrInitialDir = folder.c_str();
    }
    // Steps a test left unused are dropped and the windows reset before the folder goes, so that
    // nothing carries over into the next test.
    void TearDown() override {
        platform::ClearDialogAnswers();
        platform::ResetWindowManager();
        fs::remove_all(folder);
    }
    // The list's items as shown.
    static std::vector<std::string> Items(HWND dialog) {
        std::vector<std::string> out;
        HWND list = GetDlgItem(dialog, kList);
        // Control 1121 is the shell view around the list, not the list itself; it answers list
        // view messages such as this one for its child, as TheListIsTheFirstChildOfTheShellView
        // checks for the count.
        LRESULT n = SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            char text[MAX_PATH] = "";
            LVITEMA item{};
            item.pszText = text;
            item.cchTextMax = sizeof text;
            SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
            out.push_back(text);
        }
        return out;
    }
    // A click on an item of the file list; a double click when `twice`.
    static DialogStep Pick(int index, bool twice = false) {
        // Index and flag are captured by value because the step runs later, inside the dialog
        // call, when Pick has long returned.
        return DialogStep::Run([index, twice](HWND d) {
            HWND list = GetDlgItem(d, kList);
            // Scrolling comes first: the rectangle asked for below is relative to the window, and
            // an item out of view would give a point outside it.
            SendMessageA(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
            RECT r{};
            // LVM_GETITEMRECT reads the wanted part from `left` on entry and then overwrites the
            // rectangle with the result, so this must be set right before the call.
            r.left = LVIR_LABEL;
            SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
            // Two pixels into the label and halfway down the row, so the click lands on the item's
            // text and not on its icon or a neighbour.
            LPARAM at = MAKELPARAM(r.left + 2, (r.top + r.bottom) / 2);
            SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
            SendMessageA(list, WM_LBUTTONUP, 0, at);
            // A real double click arrives as down, up, double click, up; the first pair has
            // already been sent and selects the item.
            if (twice) {
                SendMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
                SendMessageA(list, WM_LBUTTONUP, 0, at);
            }
        });
    }
    // The step keeps a reference, so the vector must outlive the dialog call that runs it. It is
    // filled at the step's place in the queue, which lets one script capture the list before and
    // after a change.
    static DialogStep Capture(std::vector<std::string>& into) {
        return DialogStep::Run([&into](HWND d) { into = Items(d); });
    }

    std::string folder;
    // Pairs of label and pattern, each ended by a zero; the literal's own final zero supplies the
    // empty string that ends the list. Semicolons separate patterns within a pair.
    const char* filters = "Text files\0*.txt\0Data and text\0*.dat;*.TXT\0All files\0*.*\0";
    char file[MAX_PATH] = "";
    char title[MAX_PATH] = "";
    // Tests that loop over cases reuse this structure, so fields one call wrote, such as the
    // offsets, are still there at the next unless set again.
    OPENFILENAMEA ofn{};
};

// Each case optionally changes the type, optionally types a name and presses OK, captures the list
// and cancels. Cancelling is what ends the dialog, so neither a typed pattern nor a folder name
// may close it.
TEST_F(FileDialogTest, ListsFoldersThenFilesMatchingTheChosenFilterWithoutRegardToCase) {
    struct Case {
        int filter;  // -1: the initial one
        std::string typed;
        std::vector<std::string> expected;
    };
    // Type indexes count from 0 here: 1 is "Data and text", whose *.TXT also matches beta.txt.
    // Typing G* replaces the filter, leaving gamma.dat, while folders stay listed whatever the
    // pattern. Typing Sub enters that folder, where inner.txt is the one file.
    const std::vector<Case> cases = {
        {-1, "", {"[..]", "[Sub]", "Alpha.TXT", "beta.txt"}},
        {1, "", {"[..]", "[Sub]", "Alpha.TXT", "beta.txt", "gamma.dat"}},
        {2, "", {"[..]", "[Sub]", "Alpha.TXT", "beta.txt", "gamma.dat"}},
        {-1, "G*", {"[..]", "[Sub]", "gamma.dat"}},
        {-1, "Sub", {"[..]", "inner.txt"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> seen;
        std::vector<DialogStep> steps;
        if (c.filter >= 0) steps.push_back(DialogStep::Select(kType, c.filter));
        if (!c.typed.empty()) {
            steps.push_back(DialogStep::SetText(kName, c.typed));
            steps.push_back(DialogStep::Press(IDOK));
        }
        steps.push_back(Capture(seen));
        steps.push_back(DialogStep::Press(IDCANCEL));
        platform::AnswerDialog(FILEOPENORD, steps);
        EXPECT_FALSE(GetOpenFileNameA(&ofn)) << c.typed;
        // The call returns FALSE both for a cancel and for a failure; an extended error of 0 is
        // what marks the cancel.
        EXPECT_EQ(CommDlgExtendedError(), 0u);
        EXPECT_EQ(seen, c.expected) << "filter " << c.filter << " typed " << c.typed;
    }
}

// "Look in", "File name", "Files of type" and the chosen filter show whole.
TEST_F(FileDialogTest, LabelsAndChosenEntriesFitTheirControls) {
    // The placeholder makes the test fail if the step never runs; an empty start value would look
    // like a dialog with no cut texts.
    std::vector<std::string> cut{"(not shown)"};
    platform::AnswerDialog(FILEOPENORD, {DialogStep::Run([&](HWND d) { cut = comdlg_testing::CutTexts(d); }),
                                         DialogStep::Press(IDCANCEL)});
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(cut, std::vector<std::string>{});
}

// Types one name per case, presses OK once and compares the result, the alert and the parts of the
// path. A refused name is expected to raise a message box and to give FALSE without an extended
// error.
TEST_F(FileDialogTest, OpenChecksTheNameAgainstTheFlags) {
    struct Case {
        std::string typed;
        DWORD flags;
        const char* defExt;
        bool opened;
        std::string path;  // relative to the folder
        bool alerted;
    };
    // A name comes back as typed, so ALPHA.TXT keeps its capitals although the file is Alpha.TXT.
    // The default extension turns beta into beta.txt before the file is looked for. missing.txt
    // passes when OFN_FILEMUSTEXIST is absent, and Sub/../gamma.dat is returned with the detour
    // removed.
    const std::vector<Case> cases = {
        {"beta.txt", OFN_FILEMUSTEXIST, nullptr, true, "beta.txt", false},
        {"ALPHA.TXT", 0, nullptr, true, "ALPHA.TXT", false},
        {"beta", OFN_FILEMUSTEXIST, "txt", true, "beta.txt", false},
        {"missing.txt", OFN_FILEMUSTEXIST, nullptr, false, "", true},
        {"missing.txt", 0, nullptr, true, "missing.txt", false},
        {"nowhere/x.txt", OFN_PATHMUSTEXIST, nullptr, false, "", true},
        {"Sub/inner.txt", OFN_FILEMUSTEXIST, nullptr, true, "Sub/inner.txt", false},
        {"Sub/../gamma.dat", OFN_FILEMUSTEXIST, nullptr, true, "gamma.dat", false},
    };
    for (const Case& c : cases) {
        bool alerted = false;
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {DialogStep::Run([&](HWND) { alerted = true; }), DialogStep::Press(IDOK)});
        platform::AnswerDialog(FILEOPENORD, {DialogStep::SetText(kName, c.typed), DialogStep::Press(IDOK)});
        // The buffer is input as well as output: what it holds on entry becomes the proposed name,
        // so the previous case's path is cleared.
        file[0] = '\0';
        ofn.Flags = c.flags;
        ofn.lpstrDefExt = c.defExt;
        EXPECT_EQ(GetOpenFileNameA(&ofn) != FALSE, c.opened) << c.typed;
        EXPECT_EQ(alerted, c.alerted) << c.typed;
        EXPECT_EQ(CommDlgExtendedError(), 0u) << c.typed;
        if (c.opened) {
            std::string expected = folder + "/" + c.path;
            EXPECT_EQ(std::string(file), expected);
            // Both offsets index into `file`. nFileExtension points past the dot, while the path's
            // extension() includes it, hence the substr(1): for beta.txt both sides give "txt".
            EXPECT_EQ(std::string(file + ofn.nFileOffset), fs::path(expected).filename().string());
            EXPECT_EQ(std::string(file + ofn.nFileExtension), fs::path(expected).extension().string().substr(1));
            EXPECT_EQ(std::string(title), fs::path(expected).filename().string());
        }
    }
}

TEST_F(FileDialogTest, ChoosingInTheListFillsTheNameAndReportsFilterAndReadOnly) {
    // The type must be chosen before the item. Under the text filter the list ends at index 3;
    // only with "All files" does index 4 exist, and it is gamma.dat.
    platform::AnswerDialog(FILEOPENORD, {DialogStep::Select(kType, 2), DialogStep::Select(kList, 4),
                                         DialogStep::Check(kReadOnly, BST_CHECKED), DialogStep::Press(IDOK)});
    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(std::string(file), folder + "/gamma.dat");
    // Type index 2 in the control is reported as 3, because nFilterIndex counts from 1.
    EXPECT_EQ(ofn.nFilterIndex, 3u);
    EXPECT_TRUE(ofn.Flags & OFN_READONLY);
}

// The dialog opens with the name edit taking the keys, its proposed name
// selected (typed at once, a path or name replaces it; in "Look in" it
// chose a folder). A new type chosen with the keyboard lists its files.
TEST_F(FileDialogTest, TheNameTakesTheFirstKeysAndTheTypeChosenByKeysListsItsFiles) {
    std::strcpy(file, "proposed.txt");
    bool nameFocused = false;
    DWORD selection = 0;
    std::vector<std::string> before, after;
    // Focus and selection are read in the first step, before another step can move them. Later the
    // focus goes to the type control and two Down keys move it from entry 0 to entry 2, "All
    // files".
    platform::AnswerDialog(FILEOPENORD, {DialogStep::Run([&](HWND d) {
                                             nameFocused = GetFocus() == GetDlgItem(d, kName);
                                             selection = static_cast<DWORD>(SendDlgItemMessageA(d, kName, EM_GETSEL, 0, 0));
                                         }),
                                         Capture(before),
                                         DialogStep::Run([](HWND d) { SetFocus(GetDlgItem(d, kType)); }),
                                         DialogStep::Key(VK_DOWN), DialogStep::Key(VK_DOWN), Capture(after),
                                         DialogStep::Press(IDCANCEL)});
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_TRUE(nameFocused) << "the dialog opened with another control focused";
    // EM_GETSEL packs the start into the low word and the end into the high word; a fully selected
    // "proposed.txt" gives 0 and 12.
    EXPECT_EQ(LOWORD(selection), 0);
    EXPECT_EQ(HIWORD(selection), std::strlen("proposed.txt")) << "the proposed name is not selected";
    EXPECT_EQ(before, (std::vector<std::string>{"[..]", "[Sub]", "Alpha.TXT", "beta.txt"}));
    EXPECT_EQ(after, (std::vector<std::string>{"[..]", "[Sub]", "Alpha.TXT", "beta.txt", "gamma.dat"}))
        << "All files were chosen";
}

TEST_F(FileDialogTest, TheListOpensFoldersAndChoosesFilesByMouseAndKeys) {
    // Items: [..], [Sub], Alpha.TXT, beta.txt (the text filter).
    struct Case {
        const char* name;
        std::vector<DialogStep> steps;
        std::string chosen;  // relative to the folder
    };
    std::vector<Case> cases;
    // A double click must end the dialog by itself, as no press of OK follows in this case.
    cases.push_back({"double click on a file", {Pick(3, true)}, "beta.txt"});
    // The second index counts in the new folder: Sub lists [..] and inner.txt, so index 1 is now
    // the file.
    cases.push_back({"double click on a folder, then a file in it", {Pick(1, true), Pick(1, true)}, "Sub/inner.txt"});
    // The letters go through the list's own search, which selects the first item beginning with
    // "al" in either case; OK then takes that selection. The focus is set first so that the list
    // is the control in use.
    cases.push_back({"typed letters find the file", {DialogStep::Run([](HWND d) {
                                                         HWND list = GetDlgItem(d, kList);
                                                         SetFocus(list);
                                                         for (char c : std::string("al")) SendMessageA(list, WM_CHAR, static_cast<WPARAM>(c), 0);
                                                     }),
                                                     DialogStep::Press(IDOK)},
                     "Alpha.TXT"});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        file[0] = '\0';
        ofn.Flags = OFN_FILEMUSTEXIST;
        platform::AnswerDialog(FILEOPENORD, c.steps);
        ASSERT_TRUE(GetOpenFileNameA(&ofn));
        EXPECT_EQ(std::string(file), folder + "/" + c.chosen);
        // Drops what a case did not use, so that a script that ended early cannot feed the next
        // dialog.
        platform::ClearDialogAnswers();
    }

    // Several files picked with Ctrl go into the name edit in quotes.
    ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST;
    std::string typed;
    // With OFN_ALLOWMULTISELECT the answers are queued under MULTIFILEOPENORD, not FILEOPENORD.
    // Pick(2) selects Alpha.TXT alone; the second press carries MK_CONTROL, which adds beta.txt at
    // index 3 where a plain click would replace the selection.
    platform::AnswerDialog(MULTIFILEOPENORD, {Pick(2), DialogStep::Run([](HWND d) {
                                                  HWND list = GetDlgItem(d, kList);
                                                  RECT r{};
                                                  r.left = LVIR_LABEL;
                                                  SendMessageA(list, LVM_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&r));
                                                  SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(r.left + 2, r.top + 2));
                                              }),
                                              DialogStep::Run([&typed](HWND d) {
                                                  char text[MAX_PATH] = "";
                                                  GetDlgItemTextA(d, kName, text, sizeof text);
                                                  typed = text;
                                              }),
                                              DialogStep::Press(IDOK)});
    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(typed, "\"Alpha.TXT\" \"beta.txt\"");
    // With several files the buffer's first string is the folder alone, and nFileOffset leads to
    // the first name after it.
    EXPECT_EQ(std::string(file), folder);
    EXPECT_EQ(std::string(file + ofn.nFileOffset), "Alpha.TXT");
}

// Checks the buffer's layout for names typed in quotes: folder, zero, "beta.txt", zero,
// "Alpha.TXT", zero, zero. The names keep the order in which they were typed.
TEST_F(FileDialogTest, MultipleSelectionGivesTheFolderThenEachName) {
    ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST;
    platform::AnswerDialog(MULTIFILEOPENORD, {DialogStep::SetText(kName, "\"beta.txt\" \"Alpha.TXT\""), DialogStep::Press(IDOK)});
    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(std::string(file), folder);
    // The first name starts one past the folder's closing zero.
    EXPECT_EQ(ofn.nFileOffset, folder.size() + 1);
    EXPECT_EQ(std::string(file + ofn.nFileOffset), "beta.txt");
    // "beta.txt" takes 8 characters and its zero, so the next name is 9 further on. "Alpha.TXT"
    // takes 9 and its zero, so 10 beyond that stands the extra zero that ends the list.
    EXPECT_EQ(std::string(file + ofn.nFileOffset + 9), "Alpha.TXT");
    EXPECT_EQ(file[ofn.nFileOffset + 9 + 10], '\0');
}

// Typing beta with the default extension txt names the existing beta.txt, so the question is asked
// once in both cases. Yes lets the save through; No makes the call return FALSE.
TEST_F(FileDialogTest, SaveAsksBeforeReplacing) {
    struct Case {
        int answer;
        bool saved;
    };
    for (const Case& c : std::vector<Case>{{IDYES, true}, {IDNO, false}}) {
        int asked = 0;
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {DialogStep::Run([&](HWND) { ++asked; }), DialogStep::Press(c.answer)});
        platform::AnswerDialog(FILEOPENORD, {DialogStep::SetText(kName, "beta"), DialogStep::Press(IDOK)});
        ofn.Flags = OFN_OVERWRITEPROMPT;
        ofn.lpstrDefExt = "txt";
        EXPECT_EQ(GetSaveFileNameA(&ofn) != FALSE, c.saved);
        EXPECT_EQ(asked, 1);
    }
}

// Old style hook that logs what it hears and turns beta.txt down. WM_INITDIALOG has to come first,
// since it sets the log pointer that the later branch uses. The pointer is static and leads to a
// local of the test, so each dialog sets it anew.
UINT_PTR CALLBACK RefusingHook(HWND, UINT message, WPARAM, LPARAM lp) {
    static std::vector<std::string>* log = nullptr;
    if (message == WM_INITDIALOG) {
        auto* ofn = reinterpret_cast<OPENFILENAMEA*>(lp);
        log = reinterpret_cast<std::vector<std::string>*>(ofn->lCustData);
        log->push_back("init");
        return TRUE;
    }
    if (message == RegisterWindowMessageA(FILEOKSTRINGA)) {
        auto* ofn = reinterpret_cast<OPENFILENAMEA*>(lp);
        // By the time this message arrives the path and nFileOffset are already filled in, so the
        // hook can judge the full result.
        log->push_back(std::string("ok ") + (ofn->lpstrFile + ofn->nFileOffset));
        // A nonzero return keeps the dialog open, which gives the test's second name its turn.
        return std::string(ofn->lpstrFile).ends_with("beta.txt");  // refuses beta.txt
    }
    return 0;
}

TEST_F(FileDialogTest, HookSeesInitialisationAndMayRefuseTheName) {
    std::vector<std::string> log;
    ofn.Flags = OFN_ENABLEHOOK;
    ofn.lpfnHook = RefusingHook;
    ofn.lCustData = reinterpret_cast<LPARAM>(&log);
    // The first OK is refused by the hook and the dialog goes on with the remaining two steps; had
    // it closed there, beta.txt would have been returned.
    platform::AnswerDialog(FILEOPENORD, {DialogStep::SetText(kName, "beta.txt"), DialogStep::Press(IDOK),
                                         DialogStep::SetText(kName, "Alpha.TXT"), DialogStep::Press(IDOK)});
    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(std::string(file), folder + "/Alpha.TXT");
    EXPECT_EQ(log, (std::vector<std::string>{"init", "ok beta.txt", "ok Alpha.TXT"}));
}

// What ExplorerHook writes and the test compares. refuseFirst holds for one CDN_FILEOK and is then
// cleared, so a single script can show both a refusal and an acceptance.
struct ExplorerLog {
    std::vector<std::string> events;
    bool refuseFirst = true;
};

// Explorer style hook: it gets a child window of its own and hears of the dialog's events through
// WM_NOTIFY. It records them in order, so the tests can compare the whole sequence and notice an
// event that is missing, doubled or early.
UINT_PTR CALLBACK ExplorerHook(HWND child, UINT message, WPARAM, LPARAM lp) {
    static ExplorerLog* log = nullptr;
    if (message == WM_INITDIALOG) {
        log = reinterpret_cast<ExplorerLog*>(reinterpret_cast<OPENFILENAMEA*>(lp)->lCustData);
        log->events.push_back(GetParent(child) ? "init in dialog" : "init alone");
        return TRUE;
    }
    if (message != WM_NOTIFY) return 0;
    auto* note = reinterpret_cast<OFNOTIFYA*>(lp);
    char folder[MAX_PATH];
    switch (note->hdr.code) {
    case CDN_INITDONE:
        // The folder is asked of the parent, because `child` is the hook's own window and the
        // dialog that answers CDM_ messages is the one above it.
        SendMessageA(GetParent(child), CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder));
        log->events.push_back(std::string("initdone ") + folder);
        break;
    case CDN_FOLDERCHANGE: log->events.push_back("folderchange"); break;
    case CDN_TYPECHANGE: log->events.push_back("typechange"); break;
    case CDN_SELCHANGE: log->events.push_back("selchange"); break;
    case CDN_HELP: log->events.push_back("help"); break;
    case CDN_FILEOK:
        log->events.push_back(std::string("fileok ") + (note->lpOFN->lpstrFile + note->lpOFN->nFileOffset));
        // The refusal travels in DWLP_MSGRESULT, not in the return value. Writing 0 matters as
        // much as writing 1: the value stays in the window, and a 1 left from the first OK would
        // still be there at the second.
        SetWindowLongPtrA(child, DWLP_MSGRESULT, log->refuseFirst ? 1 : 0);
        log->refuseFirst = false;
        break;
    default: break;
    }
    return 0;
}

TEST_F(FileDialogTest, ExplorerHookRunsInAChildAndGetsNotifications) {
    ExplorerLog log;
    ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK;
    ofn.lpfnHook = ExplorerHook;
    ofn.lCustData = reinterpret_cast<LPARAM>(&log);
    // gamma.dat at index 4 is refused by the hook's first CDN_FILEOK. Typing Sub then only changes
    // the folder, so it gives folderchange and no fileok; inner.txt is looked up in Sub and
    // accepted.
    platform::AnswerDialog(FILEOPENORD, {DialogStep::Select(kType, 2), DialogStep::Select(kList, 4), DialogStep::Press(IDOK),
                                         DialogStep::SetText(kName, "Sub"), DialogStep::Press(IDOK),
                                         DialogStep::SetText(kName, "inner.txt"), DialogStep::Press(IDOK)});
    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(std::string(file), folder + "/Sub/inner.txt");
    EXPECT_EQ(log.events, (std::vector<std::string>{"init in dialog", "initdone " + folder, "typechange", "selchange",
                                                    "fileok gamma.dat", "folderchange", "fileok inner.txt"}));
}

TEST_F(FileDialogTest, ExplorerHookHearsHelpAndEndsTheDialogWithCommandThree) {
    struct Case {
        LPARAM how;
        BOOL result;
    };
    // The lParam of command 3 becomes the result of the call: 1 gives TRUE, 0 gives FALSE.
    for (const Case& c : {Case{1, TRUE}, Case{0, FALSE}}) {
        ExplorerLog log;
        ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_SHOWHELP;
        ofn.lpfnHook = ExplorerHook;
        ofn.lCustData = reinterpret_cast<LPARAM>(&log);
        std::strcpy(file, "beta.txt");
        // Control 1038 is the help button, which OFN_SHOWHELP asks for. Command 3 ends the dialog
        // without going through OK, so the expected events hold no fileok even when the result is
        // TRUE.
        platform::AnswerDialog(FILEOPENORD, {DialogStep::Press(1038), DialogStep::Run([&](HWND d) {
                                                 SendMessageA(d, WM_COMMAND, 3, c.how);
                                             })});
        EXPECT_EQ(GetOpenFileNameA(&ofn), c.result) << c.how;
        EXPECT_EQ(CommDlgExtendedError(), 0u);
        EXPECT_EQ(log.events, (std::vector<std::string>{"init in dialog", "initdone " + folder, "help"}));
    }
}

// The list lives in a shell view, control 1121 of the dialog, as its first
// child; the first item has the focus.
TEST_F(FileDialogTest, TheListIsTheFirstChildOfTheShellView) {
    // The expectations sit inside the step, so a dialog that never ran it would pass unnoticed;
    // this flag is checked at the end to rule that out.
    bool looked = false;
    platform::AnswerDialog(FILEOPENORD, {DialogStep::Run([&](HWND d) {
                                             looked = true;
                                             HWND view = GetDlgItem(d, kList);
                                             char name[64] = {};
                                             GetClassNameA(view, name, sizeof name);
                                             EXPECT_STREQ(name, "SHELLDLL_DefView");
                                             HWND list = GetWindow(view, GW_CHILD);
                                             GetClassNameA(list, name, sizeof name);
                                             EXPECT_STREQ(name, "SysListView32");
                                             // Focus and selection are separate: item 0 has the
                                             // focus, but nothing is selected when the dialog
                                             // opens, hence -1.
                                             EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 0);
                                             EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), -1);
                                             // The view must answer for its child, since code that
                                             // reaches control 1121 with GetDlgItem gets the view
                                             // and sends list messages to it.
                                             EXPECT_EQ(SendMessageA(view, LVM_GETITEMCOUNT, 0, 0), SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
                                         }),
                                         DialogStep::Press(IDCANCEL)});
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_TRUE(looked);
}

// The tool bar's buttons 2, 4, 6 and 7: up one level, a new folder, list
// and details.
TEST_F(FileDialogTest, TheToolBarGoesUpMakesFoldersAndChangesTheView) {
    const std::string sub = folder + "/Sub";
    // Starts one level down so that the button for going up has somewhere to go. `sub` has to live
    // until the call returns, as the structure keeps just the pointer.
    ofn.lpstrInitialDir = sub.c_str();
    std::vector<std::string> seen;
    std::vector<LONG> viewStyles;
    // The bar is found by its class among the dialog's direct children. The ASSERT lines leave
    // this step alone, not the test; the Cancel step still follows, and the checks after the call
    // then fail on the empty vectors.
    platform::AnswerDialog(FILEOPENORD, {DialogStep::Run([&](HWND d) {
                                             HWND bar = nullptr;
                                             for (HWND c = GetWindow(d, GW_CHILD); c && !bar; c = GetWindow(c, GW_HWNDNEXT)) {
                                                 char name[64] = {};
                                                 GetClassNameA(c, name, sizeof name);
                                                 if (std::string(name) == "ToolbarWindow32") bar = c;
                                             }
                                             ASSERT_NE(bar, nullptr);
                                             ASSERT_EQ(SendMessageA(bar, TB_BUTTONCOUNT, 0, 0), 7);
                                             // Takes the button's place counted from 1, looks up
                                             // its command and sends the dialog what a click on
                                             // the bar would send. This spares the test from
                                             // fixing command numbers or button positions in
                                             // pixels.
                                             const auto press = [&](int index) {
                                                 TBBUTTON b{};
                                                 SendMessageA(bar, TB_GETBUTTON, index - 1, reinterpret_cast<LPARAM>(&b));
                                                 SendMessageA(d, WM_COMMAND, MAKEWPARAM(b.idCommand, BN_CLICKED), reinterpret_cast<LPARAM>(bar));
                                             };
                                             char where[MAX_PATH] = {};
                                             const auto folderNow = [&] {
                                                 SendMessageA(d, CDM_GETFOLDERPATH, sizeof where, reinterpret_cast<LPARAM>(where));
                                                 return std::string(where);
                                             };
                                             seen.push_back(folderNow());
                                             press(2);
                                             seen.push_back(folderNow());
                                             // Pressed twice on purpose of the name clash: the
                                             // first press makes "New Folder", the second finds it
                                             // taken and makes "New Folder (2)".
                                             press(4);
                                             press(4);
                                             HWND list = GetWindow(GetDlgItem(d, kList), GW_CHILD);
                                             // Details before list, so that each press really
                                             // changes the view; the type bits read after each
                                             // give LVS_REPORT and then LVS_LIST.
                                             press(7);
                                             viewStyles.push_back(GetWindowLongA(list, GWL_STYLE) & LVS_TYPEMASK);
                                             press(6);
                                             viewStyles.push_back(GetWindowLongA(list, GWL_STYLE) & LVS_TYPEMASK);
                                             const std::vector<std::string> items = Items(d);
                                             for (const char* made : {"[New Folder]", "[New Folder (2)]"})
                                                 EXPECT_EQ(std::count(items.begin(), items.end(), made), 1) << made;
                                         }),
                                         DialogStep::Press(IDCANCEL)});
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(seen, (std::vector<std::string>{folder + "/Sub", folder}));
    EXPECT_EQ(viewStyles, (std::vector<LONG>{LVS_REPORT, LVS_LIST}));
    EXPECT_TRUE(fs::is_directory(folder + "/New Folder"));
    EXPECT_TRUE(fs::is_directory(folder + "/New Folder (2)"));
}

// The file is created before any notice is sent, so a list that still equals `before` shows that
// the dialog did not look again. Only the third notice, a path inside the shown folder, may bring
// delta.txt in.
TEST_F(FileDialogTest, AChangeNoticeListsTheFolderAgain) {
    std::vector<std::string> before, after;
    const std::string made = folder + "/delta.txt", elsewhere = "/tmp";
    platform::AnswerDialog(FILEOPENORD, {DialogStep::Run([&](HWND d) {
                                             before = Items(d);
                                             std::ofstream(made) << "x";
                                             SHChangeNotify(SHCNE_CREATE, SHCNF_PATH, (elsewhere + "/delta.txt").c_str(), nullptr);
                                             EXPECT_EQ(Items(d), before) << "another folder's notice";
                                             // The path is right but the flag declares it an item
                                             // list, so the dialog must not read it as text.
                                             SHChangeNotify(SHCNE_CREATE, SHCNF_IDLIST, made.c_str(), nullptr);
                                             EXPECT_EQ(Items(d), before) << "an item list names nothing here";
                                             SHChangeNotify(SHCNE_CREATE, SHCNF_PATH, made.c_str(), nullptr);
                                             after = Items(d);
                                         }),
                                         DialogStep::Press(IDCANCEL)});
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(std::count(before.begin(), before.end(), "delta.txt"), 0);
    EXPECT_EQ(std::count(after.begin(), after.end(), "delta.txt"), 1);
    // Exactly one more item: listing again must replace the old items, not append to them.
    EXPECT_EQ(after.size(), before.size() + 1);
}

// Filled by ChildTemplateHook for the test. 99 is no button state, so a check box that was never
// read cannot pass for an unchecked or a checked one.
struct ChildSeen {
    HWND child = nullptr;
    UINT extraChecked = 99;
};

// Hands the child window to the test at WM_INITDIALOG, so the steps can measure and click it. The
// check box is read at CDN_FILEOK because the child still exists then; after the call returns its
// controls are gone. Returning 0 leaves the name accepted.
UINT_PTR CALLBACK ChildTemplateHook(HWND child, UINT message, WPARAM, LPARAM lp) {
    static ChildSeen* seen = nullptr;
    if (message == WM_INITDIALOG) {
        seen = reinterpret_cast<ChildSeen*>(reinterpret_cast<OPENFILENAMEA*>(lp)->lCustData);
        seen->child = child;
        return TRUE;
    }
    if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == CDN_FILEOK)
        seen->extraChecked = IsDlgButtonChecked(child, 2000);
    return 0;
}

TEST_F(FileDialogTest, TheProgramsChildTemplateSitsBelowTheDialogsControls) {
    HMODULE bundle = platform::LoadLanguageBundle(test_paths::Path("COMDLG_TESTDATA_DIR").c_str(), "FDTEST", "EN");
    ASSERT_NE(bundle, nullptr);
    ChildSeen seen;
    // OFN_ENABLETEMPLATE makes the dialog take template 700 from hInstance, here the loaded
    // bundle, and create the hook's child window from it.
    ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE;
    ofn.hInstance = bundle;
    ofn.lpTemplateName = MAKEINTRESOURCE(700);
    ofn.lpfnHook = ChildTemplateHook;
    ofn.lCustData = reinterpret_cast<LPARAM>(&seen);
    bool below = false, inside = false;
    platform::AnswerDialog(FILEOPENORD, {DialogStep::Run([&](HWND d) {
                                             RECT child, name, client;
                                             GetWindowRect(seen.child, &child);
                                             GetWindowRect(GetDlgItem(d, kName), &name);
                                             GetClientRect(d, &client);
                                             // The client rectangle is relative to the dialog
                                             // while the other two are in screen coordinates, so
                                             // its bottom edge is converted before the comparison.
                                             POINT bottom{0, client.bottom};
                                             ClientToScreen(d, &bottom);
                                             below = child.top >= name.bottom;
                                             inside = child.bottom <= bottom.y;
                                             // Clicked before the name is confirmed, so that the
                                             // hook finds the box checked when CDN_FILEOK arrives.
                                             SendMessageA(GetDlgItem(seen.child, 2000), BM_CLICK, 0, 0);
                                         }),
                                         DialogStep::SetText(kName, "beta.txt"), DialogStep::Press(IDOK)});
    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    ASSERT_NE(seen.child, nullptr);
    EXPECT_TRUE(below);
    EXPECT_TRUE(inside);
    EXPECT_EQ(seen.extraChecked, static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(std::string(file), folder + "/beta.txt");
    // Freed only after the dialog has closed, since its template comes from this module.
    FreeLibrary(bundle);
}

TEST_F(FileDialogTest, Errors) {
    struct Case {
        const char* what;
        DWORD structSize;
        DWORD maxFile;
        DWORD flags;
        DWORD error;
    };
    // The small buffer case has to stay last, because the check after the loop reads what that
    // call left in `file`. It also passes the shorter structure size, which must be accepted for
    // the call to get as far as the buffer.
    const std::vector<Case> cases = {
        {"structure size", 12, MAX_PATH, 0, CDERR_STRUCTSIZE},
        {"no buffer", sizeof(OPENFILENAMEA), 0, 0, CDERR_INITIALIZATION},
        {"hook flag without hook", sizeof(OPENFILENAMEA), MAX_PATH, OFN_ENABLEHOOK, CDERR_NOHOOK},
        {"buffer too small", OPENFILENAME_SIZE_VERSION_400, 8, 0, FNERR_BUFFERTOOSMALL},
    };
    for (const Case& c : cases) {
        platform::AnswerDialog(FILEOPENORD, {DialogStep::SetText(kName, "beta.txt"), DialogStep::Press(IDOK)});
        ofn.lStructSize = c.structSize;
        ofn.nMaxFile = c.maxFile;
        ofn.Flags = c.flags;
        ofn.lpfnHook = nullptr;
        EXPECT_FALSE(GetOpenFileNameA(&ofn)) << c.what;
        EXPECT_EQ(CommDlgExtendedError(), c.error) << c.what;
    }
    // When the buffer is too small its first two bytes receive the size needed instead of a path.
    // They are copied out because `file` is a char array. The size is the folder plus 10: one
    // separator, the 8 characters of beta.txt and the closing zero.
    WORD needed;
    std::memcpy(&needed, file, sizeof needed);
    EXPECT_EQ(needed, folder.size() + 10);
}

// Covers the three kinds of result: 0 when the name was copied, a positive size when the buffer is
// too short, and a negative value when the path holds no usable name.
TEST(FileTitle, NamePartOrSizeNeeded) {
    char title[8];
    // "name.txt" has 8 characters and needs 9 with its zero, one more than the buffer offers; the
    // return value is that needed size.
    EXPECT_EQ(GetFileTitleA("/a/b/name.txt", title, sizeof title), 9);
    char big[32];
    EXPECT_EQ(GetFileTitleA("/a/b/name.txt", big, sizeof big), 0);
    EXPECT_STREQ(big, "name.txt");
    // A path that ends in a separator has no name part, and a wildcard is not a file name; both
    // give a negative value.
    EXPECT_LT(GetFileTitleA("/a/b/", big, sizeof big), 0);
    EXPECT_LT(GetFileTitleA("/a/*.txt", big, sizeof big), 0);
    // Backslashes separate as slashes do, and the name keeps its capitals.
    EXPECT_EQ(GetFileTitleA("\\a\\b\\NAME.TXT", big, sizeof big), 0);
    EXPECT_STREQ(big, "NAME.TXT");
    EXPECT_LT(GetFileTitleA("a\\b\\", big, sizeof big), 0);
}

}  // namespace
