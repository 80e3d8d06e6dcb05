// The shared hook on the common dialog with the program's child templates:
// set-up finds and marks the record, the texts by template, the fixed type,
// help contexts, default names and tear-down.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>
#include <functional>
#include <string>
#include <thread>

#include "core_fixture.h"
#include "doc_info.h"
#include "document_records.h"
#include "error_report.h"
#include "file_create_table.h"
#include "file_dialog_classic_command.h"
#include "file_dialog_accept.h"
#include "file_dialog_hook.h"
#include "file_dialog_info.h"
#include "file_dialog_info_show.h"
#include "file_type_list.h"
#include "mirror_folders.h"
#include "mirror_names.h"
#include "net_library.h"
#include "platform/net_component.h"
#include "preferences.h"
#include "platform/win_dialogs.h"
#include "platform/win_commdlg.h"
#include "platform/win_user.h"
#include "prop_atoms.h"
#include "view_context.h"
#include "VLMRES_ids.h"

namespace {

using files::FileDlgRecord;

// Controls of the common dialog itself, not of the program's child template, so the tests look
// them up on the frame and not on the child.
constexpr int kTypeCombo = 1136, kTypeLabel = 1089, kLookInLabel = 1091;

// Shared by the tests and TestHook, because a hook callback has no place for a test's own state.
// While it is true the dialog is cancelled right after set-up. A test that plays steps in the
// dialog has to set it to false first, or the posted cancel would compete with its steps.
bool& CancelAtOnce() {
    static bool cancel = true;
    return cancel;
}

// Called by TestHook when it is not empty. The tests store lambdas that capture locals by
// reference, so the function must not be called once those locals are gone; TearDown empties it
// for that reason.
std::function<void(HWND child)>& Inspect() {
    static std::function<void(HWND)> inspect;
    return inspect;
}

// The shared hook; once the child is set up the test looks, then cancels.
UINT_PTR CALLBACK TestHook(HWND child, UINT message, WPARAM wParam, LPARAM lParam) {
    // The program's hook runs before the inspection, so on WM_INITDIALOG the record is already
    // attached and the texts are set when the test looks. Its result is handed on unchanged.
    const UINT_PTR result = files::FileDlgHookProc(child, message, wParam, lParam);
    if (message == WM_INITDIALOG) {
        if (Inspect()) Inspect()(child);
        // Posted and not sent: the cancel waits in the queue until WM_INITDIALOG has been handled,
        // so the dialog is not ended in the middle of its own set-up. It goes to the parent
        // because the hook receives the child dialog.
        if (CancelAtOnce()) PostMessageA(GetParent(child), WM_COMMAND, IDCANCEL, 0);
    }
    return result;
}

std::string Text(HWND window) {
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

class FileDialogHook : public CoreTest {
protected:
    // Puts the shared hook state back to its defaults, so a test that plays its own steps does not
    // leave the next one with a dialog that nothing cancels.
    void TearDown() override {
        Inspect() = nullptr;
        CancelAtOnce() = true;
        CoreTest::TearDown();
    }

    // Runs an open dialog with the program's hook and template `templateId`.
    BOOL Run(FileDlgRecord& record, int templateId, const char* filter = "Documents\0*.vlm\0Tables\0*.dbf\0") {
        // Run fills in the fields that its callers have in common. The flags, location, type list
        // and initial folder of the record are not touched here, so a test sets them before the
        // call.
        record.ofn.lStructSize = sizeof record.ofn;
        // Pairs of a shown name and a pattern, each ended by a NUL; the literal's own terminator
        // supplies the second NUL that ends the list. The default filter gives the type combo the
        // entries Documents at index 0 and Tables at index 1, the numbers used with
        // DialogStep::Select.
        record.ofn.lpstrFilter = filter;
        record.ofn.lpstrFile = file;
        record.ofn.nMaxFile = sizeof file;
        // With OFN_EXPLORER the hook belongs to a child dialog inside the common dialog, which is
        // why the tests reach the frame through GetParent(child). OFN_ENABLETEMPLATE makes the
        // dialog read hInstance and lpTemplateName, set below.
        record.ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_HIDEREADONLY;
        record.ofn.lpfnHook = TestHook;
        record.ofn.hInstance = app::App().resources;
        record.ofn.lpTemplateName = MAKEINTRESOURCE(templateId);
        // The common dialog passes the OPENFILENAME structure to the hook with WM_INITDIALOG, so
        // this field is the way from a new dialog back to its record. The record therefore has to
        // outlive the call.
        record.ofn.lCustData = reinterpret_cast<LPARAM>(&record);
        return GetOpenFileNameA(&record.ofn);
    }

    // Room for 260 characters and the terminator. The dialog reads it as the initial name and
    // writes the chosen one into it, so tests that run several dialogs empty its first character
    // before each run.
    char file[261] = {};
};

TEST_F(FileDialogHook, SetUpMarksTheRecordSetsTheTextsAndTearDownUndoesIt) {
    struct Case {
        int templateId;
        int caption, okText, lookIn;  // caption 0: left as the dialog has it
        DWORD help;
    };
    const Case cases[] = {
        {IDD_FDLG_SAVE_DOCUMENT, 8043, 8073, 8063, 32476},
        {IDD_FDLG_GENERAL, 0, 0, IDS_FDLG_LOOK_IN, 32478},
    };
    for (const Case& c : cases) {
        FileDlgRecord record;
        bool looked = false;
        Inspect() = [&](HWND child) {
            // The checks sit inside the lambda and would be skipped without a trace if the hook
            // were not called. This flag, tested after the run, rules that out.
            looked = true;
            HWND frame = GetParent(child);
            EXPECT_EQ(files::FileDlgRecordOf(frame), &record);
            EXPECT_EQ(record.dialog, frame);
            EXPECT_EQ(record.childDialog, child);
            EXPECT_NE(record.pendingPath, nullptr);
            // A caption of 0 stands for a template that leaves both the caption and the OK text
            // alone, so neither is compared for it. The Look-in label is checked for both
            // templates.
            if (c.caption) {
                EXPECT_EQ(Text(frame), app::UtilLoadText(c.caption));
                EXPECT_EQ(Text(GetDlgItem(frame, IDOK)), app::UtilLoadText(c.okText));
            }
            EXPECT_EQ(Text(GetDlgItem(frame, kLookInLabel)), app::UtilLoadText(c.lookIn));
            // Controls are found in whichever dialog holds them.
            EXPECT_EQ(files::FileDlgFindControl(frame, IDC_FDLG_HELP), GetDlgItem(child, IDC_FDLG_HELP));
            EXPECT_EQ(files::FileDlgFindControl(frame, kTypeCombo), GetDlgItem(frame, kTypeCombo));
            EXPECT_EQ(files::FileDlgFindControl(frame, 4711), nullptr);
            // A control that does not exist gives 3, a value apart from the button states 0
            // (unchecked), 1 (checked) and 2 (indeterminate), so a caller can tell a missing box
            // from a cleared one.
            EXPECT_EQ(files::FileDlgIsButtonChecked(frame, 4711), 3u);
            // The help context is the template.
            EXPECT_EQ(files::FileDlgHookProc(child, files::kMsgHelpContext, 0, 0), 1u);
            // A dialog procedure's return value says whether the message was handled, here 1. The
            // answer itself travels in the DWLP_MSGRESULT slot, so both have to be looked at.
            EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(child, DWLP_MSGRESULT)), c.help);
            EXPECT_NE(GetPropA(child, app::PropName(files::kPropLayoutPending)), nullptr);
            // The OK button takes only the program's texts.
            HWND ok = GetDlgItem(frame, IDOK);
            // The text is remembered first because what stands on the button depends on the
            // template: the general one keeps the dialog's own wording. The SetWindowTextA below
            // must leave it as it was.
            const std::string okBefore = Text(ok);
            SetWindowTextA(ok, "Renamed");
            EXPECT_EQ(Text(ok), okBefore) << "a text from elsewhere is dropped";
            // The program's own route to the button: FileDlgSetOkText gets its text past the guard
            // that has just dropped "Renamed".
            files::FileDlgSetOkText(child, "Pick ORDERS");
            EXPECT_EQ(Text(ok), "Pick ORDERS");
            files::FileDlgSetOkText(child, std::string(80, 'x').c_str());
            // The limit covers the marker as well, though it does not show in the button's text.
            // Of the 80 characters so many are kept that their count plus the marker's length is
            // exactly kOkTextChars.
            EXPECT_EQ(Text(ok).size() + app::UtilLoadText(IDS_FDLG_OK_MARKER).size(), files::kOkTextChars);
        };
        EXPECT_FALSE(Run(record, c.templateId)) << "cancelled";
        EXPECT_TRUE(looked) << c.templateId;
        EXPECT_EQ(record.pendingPath, nullptr) << "freed at tear-down";
        // The handle in the record is still the old value after the run, but the window is gone.
        // Neither the record nor the property that held the button's former procedure may be found
        // through it any more.
        EXPECT_EQ(files::FileDlgRecordOf(record.dialog), nullptr);
        EXPECT_EQ(GetPropA(record.dialog, app::PropName(files::kPropOkButtonProc)), nullptr) << "the guard went";
    }
}

TEST_F(FileDialogHook, AFixedTypeIsChosenAndLockedOnlyWhenItIsInTheList) {
    // The first name is an entry of Run's default filter, the second is not. The same flag and
    // location are used for both, so the difference in the outcome comes from the list alone.
    for (const char* type : {"Tables", "Paradox tables"}) {
        files::FileDlgLocation location{};
        std::snprintf(location.text, sizeof location.text, "%s", type);
        FileDlgRecord record;
        record.flags = 0x800;
        record.location = &location;
        const bool listed = std::strcmp(type, "Tables") == 0;
        Inspect() = [&](HWND child) {
            HWND frame = GetParent(child);
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(frame, kTypeCombo)) != 0, !listed) << type;
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(frame, kTypeLabel)) != 0, !listed) << type;
            // A type found in the list is selected, which is index 1 for Tables. A type that is
            // missing leaves the selection at the first entry and the combo and its label enabled,
            // so the user can still choose.
            EXPECT_EQ(SendDlgItemMessageA(frame, kTypeCombo, CB_GETCURSEL, 0, 0), listed ? 1 : 0) << type;
        };
        Run(record, IDD_FDLG_GENERAL);
    }
}

// The name typed and confirmed: completed to the chosen type's extension,
// or refused with the dialog left open when it is too long.
TEST_F(FileDialogHook, TheChosenNameIsCompletedOrRefused) {
    using platform::DialogStep;
    const std::string folder = root_;
    CancelAtOnce() = false;
    struct Case {
        const char* what;
        uint32_t flags;
        std::string typed;
        BOOL chosen;
        std::string wanted;  // the name handed back
        bool tooLong;
    };
    // The last case goes over the limit through the added extension. The name has 260 - folder - 4
    // characters; with the folder, the slash and ".dbf" that makes folder + 1 + (256 - folder) + 4
    // = 261, one more than `file` can hold beside its terminator. The case with 300 characters is
    // too long as typed.
    const Case cases[] = {
        {"the dBASE type's extension", 0, "orders", TRUE, folder + "/orders.dbf", false},
        {"a wrong extension replaced", 0, "orders.txt", TRUE, folder + "/orders.dbf", false},
        {"taken as typed", files::kDlgAcceptAnyExtension, "orders.csv", TRUE, folder + "/orders.csv", false},
        {"300 characters", 0, std::string(300, 'n'), FALSE, "", true},
        {"a folder and name of 261 characters", 0, std::string(260 - folder.size() - 4, 'm'), FALSE, "", true},
    };
    for (const Case& c : cases) {
        shown.clear();
        FileDlgRecord record;
        record.flags = c.flags;
        // Entry 1 of the combo is Tables, whose pattern *.dbf supplies the extension. Control 1152
        // takes the typed name.
        std::vector<DialogStep> steps = {DialogStep::Select(kTypeCombo, 1), DialogStep::SetText(1152, c.typed),
                                         DialogStep::Press(IDOK)};
        if (c.tooLong) {
            platform::ClearDialogAnswers();
            // The message can come up in a box with or without a Help button, so both templates
            // get an answer. Without one the box would wait for input.
            for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP}) platform::AnswerDialog(box, {DialogStep::Key(VK_RETURN)});
            // Played after OK was pressed and the message box answered, so reaching it shows that
            // the refusal did not end the dialog. The cancel that follows is needed to leave the
            // dialog's own message loop.
            steps.push_back(DialogStep::Run([&](HWND d) {
                EXPECT_TRUE(IsWindowVisible(d)) << c.what << ": the dialog stays";
            }));
            steps.push_back(DialogStep::Press(IDCANCEL));
        }
        platform::AnswerDialog(FILEOPENORD, steps);
        record.ofn.lpstrInitialDir = folder.c_str();
        file[0] = '\0';
        EXPECT_EQ(Run(record, IDD_FDLG_GENERAL), c.chosen) << c.what;
        if (c.chosen) {
            EXPECT_EQ(std::string(file), c.wanted) << c.what;
        }
        // The message list is read by index below, so a wrong count has to stop the test here.
        ASSERT_EQ(shown.size(), c.tooLong ? 1u : 0u) << c.what;
        if (c.tooLong) {
            EXPECT_EQ(shown[0].id, IDS_MSG_CHOSEN_NAME_TOO_LONG) << c.what;
            // The message shows at most 40 characters of the name and then three dots: the 300
            // letters appear as 40 and "...". The entry in `args` is the text with the prefix
            // "text:".
            const std::string named = c.typed.size() > 40 ? c.typed.substr(0, 40) + "..." : c.typed;
            EXPECT_EQ(shown[0].args, std::vector<std::string>{"text:" + named}) << c.what;
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1)
            << c.what << ": nothing but the settings folder";
    }
}

// Compares the end of the path, because the folder in front of the name belongs to the test run.
// The comparison minds case.
bool OrdersVlmIsOpen(const char* path) { return std::string(path).ends_with("/orders.vlm"); }

// A document open in the program is refused as the file of a dialog that
// offers documents, unless the dialog saves or keeps warnings.
TEST_F(FileDialogHook, ADocumentOpenInTheProgramIsRefused) {
    using platform::DialogStep;
    CancelAtOnce() = false;
    // FileDlgAcceptCalls returns a reference to one shared set of calls. The whole set is copied
    // here and put back at the end, otherwise later dialogs would go on asking OrdersVlmIsOpen.
    const files::AcceptCalls previous = files::FileDlgAcceptCalls();
    files::FileDlgAcceptCalls().documentOpen = OrdersVlmIsOpen;
    // The flag bits decide together. 0x20000000 alone gives the refusal, 0x28000000 adds
    // 0x08000000 and changes the message to the export one, and 0x30000000 adds 0x10000000, which
    // lets the open document through. Without 0x20000000 the question whether the document is open
    // does not lead to a refusal.
    const struct {
        const char* what;
        uint32_t flags;
        const char* typed;
        int message;  // 0: accepted
    } cases[] = {
        {"open", 0x20000000 | files::kDlgAcceptAnyExtension, "orders.vlm", IDS_MSG_DOCUMENT_IS_OPEN},
        {"exporting", 0x28000000 | files::kDlgAcceptAnyExtension, "orders.vlm", IDS_MSG_DOCUMENT_IS_OPEN_EXPORT},
        {"another file", 0x20000000 | files::kDlgAcceptAnyExtension, "other.vlm", 0},
        {"saving", 0x30000000 | files::kDlgAcceptAnyExtension, "orders.vlm", 0},
        {"documents not offered", files::kDlgAcceptAnyExtension, "orders.vlm", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        platform::ClearDialogAnswers();
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP}) platform::AnswerDialog(box, {DialogStep::Key(VK_RETURN)});
        FileDlgRecord record;
        record.flags = c.flags;
        std::vector<DialogStep> steps = {DialogStep::Select(kTypeCombo, 0), DialogStep::SetText(1152, c.typed),
                                         DialogStep::Press(IDOK)};
        if (c.message) {
            steps.push_back(DialogStep::Run([&](HWND d) { EXPECT_TRUE(IsWindowVisible(d)) << "the dialog stays"; }));
            steps.push_back(DialogStep::Press(IDCANCEL));
        }
        platform::AnswerDialog(FILEOPENORD, steps);
        const std::string folder = root_;
        record.ofn.lpstrInitialDir = folder.c_str();
        file[0] = '\0';
        EXPECT_EQ(Run(record, IDD_FDLG_GENERAL), c.message ? FALSE : TRUE);
        std::vector<int> ids;
        for (const ShownMessage& m : shown) ids.push_back(m.id);
        // Comparing the whole list of ids checks two things at once: the right message was shown,
        // and no further one came with it. An accepted name must leave the list empty.
        EXPECT_EQ(ids, c.message ? std::vector<int>{c.message} : std::vector<int>{});
    }
    files::FileDlgAcceptCalls() = previous;
}

// The save dialog of documents shows the current document's title and
// keeps what the user typed there once the name is accepted.
TEST_F(FileDialogHook, TheTitleEditShowsAndKeepsTheDocumentTitle) {
    using platform::DialogStep;
    CancelAtOnce() = false;
    DocumentRecord doc{};
    // Gives the empty document an information record to hold the title. It is released by
    // DocInfoFree at the end of the test.
    ASSERT_NE(files::DocInfoEnsure(&doc), nullptr);
    files::DocInfoGetSubject(&doc)->Assign("Orders of 1998");
    // The dialog finds the title through the current view, which now points to a local variable.
    // The pointer has to be cleared before the test returns.
    app::CurrentView().document = &doc;
    for (const char* typed : {"", "Orders of 1999"}) {
        SCOPED_TRACE(typed);
        std::string shownTitle;
        FileDlgRecord record;
        record.flags = files::kDlgAcceptAnyExtension;
        // The first step runs while the dialog is up and before OK: it reads the title the set-up
        // put into the edit, then replaces it with this round's text. The name and the OK follow
        // as steps of their own.
        platform::AnswerDialog(FILEOPENORD, {DialogStep::Run([&](HWND d) {
                                                 char text[256] = {};
                                                 GetWindowTextA(files::FileDlgFindControl(d, IDC_FDLG_TITLE), text, sizeof text);
                                                 shownTitle = text;
                                                 SetWindowTextA(files::FileDlgFindControl(d, IDC_FDLG_TITLE), typed);
                                             }),
                                             DialogStep::SetText(1152, "orders.vlm"), DialogStep::Press(IDOK)});
        const std::string folder = root_;
        record.ofn.lpstrInitialDir = folder.c_str();
        file[0] = '\0';
        EXPECT_TRUE(Run(record, IDD_FDLG_SAVE_DOCUMENT));
        EXPECT_EQ(shownTitle, "Orders of 1998");
        // An emptied edit keeps the title.
        EXPECT_STREQ(files::DocInfoGetSubject(&doc)->Text(), *typed ? typed : "Orders of 1998");
        // The second round expects the original title again, so whatever this round stored is
        // replaced.
        files::DocInfoGetSubject(&doc)->Assign("Orders of 1998");
    }
    // The view lets go of the document before its information is freed, so nothing reached through
    // the view points to freed data.
    app::CurrentView().document = nullptr;
    files::DocInfoFree(&doc);
}

// The INTERNET button of the document dialogs asks the Internet component;
// when the component is not there the dialog stays for another choice. The
// callers that leave it out hide it.
TEST_F(FileDialogHook, TheInternetButtonAsksTheComponentAndTheDialogStays) {
    using platform::DialogStep;
    CancelAtOnce() = false;
    // Static, so that the lambda below can count in it without a capture.
    static int asked = 0;
    files::NetLibraryReset();
    files::NetLibrarySource source;
    source.open = []() -> void* {
        ++asked;
        return nullptr;
    };
    files::NetInstallLibrarySource(source);
    struct Case {
        int templateId;
        uint32_t flags;
        bool shown;
    };
    // The last case uses the general template a second time, now with 0x400. The button must still
    // exist and still answer a click there; it just may not be visible.
    for (const Case c : {Case{IDD_FDLG_GENERAL, 0, true}, Case{IDD_FDLG_SAVE_DOCUMENT, 0, true},
                         Case{IDD_FDLG_SAVE_AS, 0, true}, Case{IDD_FDLG_GENERAL, 0x400, false}}) {
        SCOPED_TRACE(c.templateId);
        files::NetLibraryReset();
        // Reset, install and a zero count come before each dialog, so the one request checked
        // afterwards belongs to this round's click and not to an earlier round.
        files::NetInstallLibrarySource(source);
        asked = 0;
        bool visibleAfter = false, button = false, shown = false;
        FileDlgRecord record;
        record.flags = c.flags;
        platform::AnswerDialog(FILEOPENORD, {DialogStep::Run([&](HWND d) {
                                                 HWND internet = files::FileDlgFindControl(d, IDC_FDLG_INTERNET);
                                                 button = internet != nullptr;
                                                 if (!internet) return;
                                                 // Reads the button's own style bit. IsWindowVisible
                                                 // would also depend on the parent windows and could
                                                 // say no for a button that is not hidden itself.
                                                 shown = (GetWindowLongA(internet, GWL_STYLE) & WS_VISIBLE) != 0;
                                                 // The click is sent as the notification the button's
                                                 // parent would receive, which works for the hidden
                                                 // button too. SendMessageA returns after the hook
                                                 // has handled it, so the next line sees the dialog
                                                 // as the failed request left it.
                                                 SendMessageA(GetParent(internet), WM_COMMAND,
                                                              MAKEWPARAM(IDC_FDLG_INTERNET, BN_CLICKED),
                                                              reinterpret_cast<LPARAM>(internet));
                                                 visibleAfter = IsWindowVisible(d) != 0;
                                             }),
                                             DialogStep::Press(IDCANCEL)});
        file[0] = '\0';
        EXPECT_FALSE(Run(record, c.templateId));
        EXPECT_TRUE(button);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(asked, 1) << "the component is looked for once";
        EXPECT_TRUE(visibleAfter);
    }
    files::NetLibraryReset();
    files::NetInstallLibrarySource({});
}

// An Internet component whose open downloads a document at once.
std::string& FakeDownload() {
    // The file HookNetOpen writes and reports. It is held here because the component's entry
    // points have a fixed form with no room for test data; the test has to set it before the
    // button is clicked.
    static std::string path;
    return path;
}
extern "C" {
int HookNetReady(const char*, netcomp::HelpCallback) { return 0; }
int HookNetAvailable() { return 0; }
void HookNetClean() {}
int HookNetOpen(HWND, char* location, int locationSize, char* localFile, int localSize, char*, int, uint16_t*,
                netcomp::TypeCallback, int) {
    // The file really is written, so the code that takes over the download finds something on
    // disk. If it cannot be created, the function reports kFailed and leaves both output buffers
    // alone.
    std::FILE* out = std::fopen(FakeDownload().c_str(), "wb");
    if (!out) return netcomp::kFailed;
    std::fputs("downloaded", out);
    std::fclose(out);
    // Two names go back: the address the document came from, ending in Budget.VLM, and the local
    // file that holds its content. The test expects the document to be opened under the name from
    // the address, not as download.tmp.
    std::snprintf(location, static_cast<size_t>(locationSize), "%s", "http://example.org/Budget.VLM");
    std::snprintf(localFile, static_cast<size_t>(localSize), "%s", FakeDownload().c_str());
    return 0;
}
// Handed out for the entry points the test has no version of. A call to one of them reports
// failure.
int HookNetNotCalled() { return netcomp::kFailed; }
}
// Looks an entry point up by name and ignores the library handle. Names it does not know get
// HookNetNotCalled, so a lookup never comes back null and the library counts as complete.
void* HookNetSymbol(void*, const char* name) {
    const std::string n = name;
    if (n == "NETInit") return reinterpret_cast<void*>(&HookNetReady);
    if (n == "NETAvailable") return reinterpret_cast<void*>(&HookNetAvailable);
    if (n == "NETClean") return reinterpret_cast<void*>(&HookNetClean);
    if (n == "NETOpen") return reinterpret_cast<void*>(&HookNetOpen);
    return reinterpret_cast<void*>(&HookNetNotCalled);
}

// A successful Internet open from the document open dialog ends that
// dialog, in both styles; the classic style's button is made by its hook.
TEST_F(FileDialogHook, ASuccessfulInternetOpenEndsTheOpenDialog) {
    using platform::DialogStep;
    CancelAtOnce() = false;
    // Static because the lambdas below have no captures. Its address also serves as the library
    // handle, which has to be non-null for the load to count as successful.
    static std::vector<std::string> opened;
    opened.clear();
    FakeDownload() = root_ + "/download.tmp";
    // A folder of the test's own becomes the current one for the two rounds. Budget.VLM is removed
    // from it after each, so the second style starts without the first one's file.
    const std::filesystem::path work = std::filesystem::path(root_) / "work";
    std::filesystem::create_directories(work);
    // An earlier test may have left the process in a folder that is gone.
    std::error_code noFolder;
    std::filesystem::path before = std::filesystem::current_path(noFolder);
    // `before` has to name a folder that exists, because the last line of the test changes back to
    // it and that form of current_path throws when it fails.
    if (noFolder) before = std::filesystem::temp_directory_path();
    std::filesystem::current_path(work);
    files::NetLibrarySource source;
    source.open = []() -> void* { return &opened; };
    source.symbol = &HookNetSymbol;
    files::NetProgramCalls calls;
    calls.openDocument = [](const char* path) -> intptr_t {
        opened.emplace_back(path);
        return 1;
    };
    for (const bool classic : {false, true}) {
        SCOPED_TRACE(classic ? "classic" : "explorer");
        files::NetLibraryReset();
        files::NetInstallLibrarySource(source);
        files::NetInstallProgramCalls(calls);
        opened.clear();
        bool clicked = false, stayed = false;
        // The second step can run just in a dialog that outlived the click of the first. If the
        // successful open ends the dialog, the step is not reached and `stayed` remains false.
        platform::AnswerDialog(FILEOPENORD, {DialogStep::Run([&](HWND d) {
                                                 HWND internet = files::FileDlgFindControl(d, IDC_FDLG_INTERNET);
                                                 // Leaves `clicked` false when there is no button, so
                                                 // the missing control is reported by the check after
                                                 // the run and not by a message sent to a null
                                                 // window.
                                                 if (!internet) return;
                                                 clicked = true;
                                                 SendMessageA(GetParent(internet), WM_COMMAND,
                                                              MAKEWPARAM(IDC_FDLG_INTERNET, BN_CLICKED),
                                                              reinterpret_cast<LPARAM>(internet));
                                             }),
                                             DialogStep::Run([&](HWND) { stayed = true; })});
        FileDlgRecord record;
        file[0] = '\0';
        // The classic dialog is set up by hand, as Run always asks for the Explorer style. Without
        // OFN_EXPLORER the hook gets the dialog itself and not a child of it, so the program's
        // classic hook is used directly, without TestHook around it.
        if (classic) {
            record.ofn.lStructSize = sizeof record.ofn;
            record.ofn.lpstrFilter = "Documents\0*.vlm\0";
            record.ofn.lpstrFile = file;
            record.ofn.nMaxFile = sizeof file;
            record.ofn.Flags = OFN_ENABLEHOOK | OFN_HIDEREADONLY;
            record.ofn.lpfnHook = files::FileDlgClassicPickerHook;
            record.ofn.lpTemplateName = MAKEINTRESOURCE(files::FileDlgClassicPickerTemplate(IDD_FDLG_GENERAL));
            record.ofn.lCustData = reinterpret_cast<LPARAM>(&record);
            // FALSE although a document was opened: the dialog hands back no file name of its own,
            // so the caller must not open anything further.
            EXPECT_FALSE(GetOpenFileNameA(&record.ofn));
        } else {
            EXPECT_FALSE(Run(record, IDD_FDLG_GENERAL));
        }
        EXPECT_TRUE(clicked) << "the dialog has the INTERNET button";
        EXPECT_FALSE(stayed) << "the open ended the dialog";
        // One document per round, no more. The count is asserted because the next line reads the
        // first element.
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(std::filesystem::path(opened[0]).filename(), "Budget.VLM");
        std::filesystem::remove(work / "Budget.VLM");
    }

    // The classic hook leaves the button out under the flags that hide it.
    bool button = true;
    platform::AnswerDialog(FILEOPENORD, {DialogStep::Run([&](HWND d) {
                                             // `button` starts out true, so the final check can
                                             // pass just when this step ran and found no control.
                                             // Here the button is not made at all, whereas the
                                             // Explorer style keeps a hidden one.
                                             button = files::FileDlgFindControl(d, IDC_FDLG_INTERNET) != nullptr;
                                         }),
                                         DialogStep::Press(IDCANCEL)});
    FileDlgRecord record;
    // Takes the one bit from the mask. If 0x400 were dropped from kDlgNoInternet, the flags would
    // be 0, the button would appear and the check below would fail.
    record.flags = files::kDlgNoInternet & 0x400;
    record.ofn.lStructSize = sizeof record.ofn;
    record.ofn.lpstrFile = file;
    record.ofn.nMaxFile = sizeof file;
    record.ofn.Flags = OFN_ENABLEHOOK | OFN_HIDEREADONLY;
    record.ofn.lpfnHook = files::FileDlgClassicPickerHook;
    record.ofn.lCustData = reinterpret_cast<LPARAM>(&record);
    EXPECT_FALSE(GetOpenFileNameA(&record.ofn));
    EXPECT_FALSE(button);
    // Both save templates lead to the same classic template. A dialog without a classic picker of
    // this kind gets 0.
    EXPECT_EQ(files::FileDlgClassicPickerTemplate(IDD_FDLG_SAVE_AS), files::kTemplateClassicSaveAs);
    EXPECT_EQ(files::FileDlgClassicPickerTemplate(IDD_FDLG_SAVE_DOCUMENT), files::kTemplateClassicSaveAs);
    EXPECT_EQ(files::FileDlgClassicPickerTemplate(32474), 0) << "a table dialog has no INTERNET button";

    files::NetLibraryReset();
    files::NetInstallLibrarySource({});
    files::NetInstallProgramCalls({});
    std::filesystem::current_path(before);
}

TEST_F(FileDialogHook, DefaultNameIsACopyFreedOnClear) {
    HWND window = MakeMainWindow();
    char text[] = "ORDERS";
    EXPECT_EQ(files::FileDlgSetDefaultName(window, text, true), 1);
    // The caller's buffer is changed after the call. The property must still read "ORDERS", which
    // it can do just if the text was copied.
    text[0] = 'X';
    auto* kept = static_cast<const char*>(GetPropA(window, app::PropName(files::kPropDefaultName)));
    ASSERT_NE(kept, nullptr);
    EXPECT_STREQ(kept, "ORDERS");
    // A null name returns 0 with either value of the last argument, where a stored name returned
    // 1. After the two calls the property is gone from the window.
    EXPECT_EQ(files::FileDlgSetDefaultName(window, nullptr, true), 0);
    EXPECT_EQ(files::FileDlgSetDefaultName(window, nullptr, false), 0);
    EXPECT_EQ(GetPropA(window, app::PropName(files::kPropDefaultName)), nullptr);
}

// The context is found from the caption's text, so the captions are loaded from the resources
// instead of being written out here. Different captions may share a context, as the report and
// open titles do with 32692. A caption that is unknown or empty gives 0.
TEST_F(FileDialogHook, ClassicHelpContextsByCaption) {
    const std::pair<int, DWORD> cases[] = {
        {IDS_FDLG_OPEN_VIEW_TITLE, 333342}, {IDS_FDLG_SAVE_COPY_TITLE, 333333}, {IDS_LOCATE_DOCUMENT_TITLE, 333335},
        {IDS_LOCATE_REPORT_TITLE, 32692},   {IDS_OPEN_TITLE, 32692},            {IDS_HELP_TITLE_SPELL_OPTIONS, 32403},
    };
    for (const auto& [caption, context] : cases)
        EXPECT_EQ(files::FileDlgHelpContextForCaption(app::UtilLoadText(caption)), context) << caption;
    EXPECT_EQ(files::FileDlgHelpContextForCaption("Some other dialog"), 0u);
    EXPECT_EQ(files::FileDlgHelpContextForCaption(""), 0u);
}

// The engine's answers to the final open, one per call, and what it was asked.
struct FakePaths {
    // `results` is set by the test, one value per expected call; the other two lists are filled by
    // FakeMakePath. The number of selectors recorded so far is also the index of the next result.
    std::vector<int> results;
    std::vector<int> selectors;
    std::vector<SlotWord> firstWords;
};
// The connection each open was asked to go through.
std::vector<EngineConnectionRecord*>& PathConnections() {
    static std::vector<EngineConnectionRecord*> connections;
    return connections;
}
FakePaths& Paths() {
    static FakePaths paths;
    return paths;
}
int FakeMakePath(const char* name, int selector, EngineConnectionRecord** connection, OpenParameterBlock* params,
                 schema::ATableSpec* location, int) {
    FakePaths& paths = Paths();
    PathConnections().push_back(*connection);
    // Taken before the selector is added, so the first call reads results[0].
    const size_t call = paths.selectors.size();
    paths.selectors.push_back(selector);
    paths.firstWords.push_back(params->words[0]);
    // Written on calls that fail as well. A test that finds its location still empty after a
    // refusal thus shows that the dialog's code did not pass the failed result on.
    std::strncpy(location->name, name, sizeof location->name - 1);
    // Selectors count from 1 and rows of the type table from 0: selector 4 is row 3.
    location->typeIndex = selector - 1;
    // A call beyond the prepared results gets -1, and its selector is still recorded, so an
    // unexpected extra open shows up in the test's comparison.
    return call < paths.results.size() ? paths.results[call] : -1;
}

TEST_F(FileDialogHook, TheChosenTableIsOpenedBeforeTheDialogCloses) {
    using platform::DialogStep;
    const std::string folder = root_;
    const std::string wantedName = folder + "/orders.dbf";
    CancelAtOnce() = false;
    const files::AcceptCalls previous = files::FileDlgAcceptCalls();
    files::FileDlgAcceptCalls().makePath = FakeMakePath;
    struct Case {
        const char* what;
        uint32_t flags;
        std::vector<int> results;
        bool accepted;
        std::vector<int> messages;
        std::vector<SlotWord> firstWords;  // the open options of each call
    };
    // The first option word is 0 for a plain open, 48 when saving and 0x200 with
    // kDlgOpenOption200. After -5006 the program asks with -9991 and opens a second time with 8
    // added: 0x200 becomes 0x208, and 0 becomes 8. If that fails too, 33308 follows. A missing
    // table, 2 or -3003, is a valid target when saving, and -1 brings no message of its own.
    const Case cases[] = {
        {"opened", 0, {0}, true, {}, {0}},
        // The reporter words a sharing violation under -9995 as its own message.
        {"in use by another program", 0, {-5000}, false, {-9902}, {0}},
        {"in use, quietly", files::kDlgQuietSharing, {-5000}, false, {}, {0}},
        {"no field of a supported type", 0, {-1025}, false, {55651}, {0}},
        {"not found", 0, {2}, false, {-1001}, {0}},
        {"not found, saving", files::kDlgSaving, {2}, true, {}, {48}},
        {"no such table, saving", files::kDlgSaving, {-3003}, true, {}, {48}},
        {"no such table, opening", 0, {-3003}, false, {}, {0}},
        {"failed and reported", 0, {-1}, false, {}, {0}},
        {"opened by name after asking", files::kDlgOpenOption200, {-5006, 0}, true, {-9991}, {0x200, 0x208}},
        {"not even by name", 0, {-5006, -5006}, false, {-9991, 33308}, {0, 8}},
    };
    for (const Case& c : cases) {
        shown.clear();
        Paths() = FakePaths{c.results, {}, {}};
        files::FileDlgLocation location{};
        // A known text from before the run: a refusal must leave it standing, an accepted open
        // replaces it with the filter entry's name.
        std::strcpy(location.text, "dBASE");
        FileDlgRecord record;
        record.flags = c.flags;
        record.location = &location;
        // The rows of the type list stand for the entries of the type combo in the same order.
        // Selecting entry 1 therefore means the data source of row 3, which reaches FakeMakePath
        // as selector 4.
        record.typeList = {{files::kTypeByExtension, 0, 0}, {files::kTypeDataSource, 3, 0}};
        platform::ClearDialogAnswers();
        // Return presses the default button. For the question -9991 that is the answer that goes
        // on to the second open.
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP, IDD_MSGBOX_YESNO})
            platform::AnswerDialog(box, {DialogStep::Key(VK_RETURN)});
        std::vector<DialogStep> steps = {DialogStep::Select(kTypeCombo, 1), DialogStep::SetText(1152, "orders"),
                                         DialogStep::Press(IDOK)};
        if (!c.accepted) {
            steps.push_back(DialogStep::Run([&](HWND d) { EXPECT_TRUE(IsWindowVisible(d)) << c.what << ": the dialog stays"; }));
            steps.push_back(DialogStep::Press(IDCANCEL));
        }
        platform::AnswerDialog(FILEOPENORD, steps);
        record.ofn.lpstrInitialDir = folder.c_str();
        file[0] = '\0';
        EXPECT_EQ(Run(record, IDD_FDLG_GENERAL), c.accepted ? TRUE : FALSE) << c.what;
        // The expected list has one selector for each prepared result, so it checks the number of
        // opens along with the type.
        EXPECT_EQ(Paths().selectors, std::vector<int>(c.results.size(), 4)) << c.what << ": the dBASE row + 1";
        EXPECT_EQ(Paths().firstWords, c.firstWords) << c.what;
        std::vector<int> ids;
        for (const ShownMessage& m : shown) ids.push_back(m.id);
        EXPECT_EQ(ids, c.messages) << c.what;
        // Only an accepted open fills the location, and its texts: the type
        // chosen, then the Look-in box's folder.
        EXPECT_EQ(std::string(location.tableSpec.name), c.accepted ? wantedName : std::string()) << c.what;
        EXPECT_STREQ(location.text, c.accepted ? "Tables" : "dBASE") << c.what;
        if (c.accepted) {
            // `text` holds two strings in one buffer: the type from the start, the folder from
            // kChoiceTextChars on. Comparing `text` as a string sees the first of them alone, so
            // the second is checked through its first character.
            EXPECT_NE(location.text[files::kChoiceTextChars], '\0') << c.what;
        }
        if (c.accepted) {
            EXPECT_EQ(std::string(file), wantedName) << c.what;
        }
    }
    files::FileDlgAcceptCalls() = previous;
}

TEST_F(FileDialogHook, SavingOverAFileAsksOnce) {
    using platform::DialogStep;
    const std::string folder = root_;
    const std::string existing = folder + "/orders.dbf";
    // An empty file under the completed name. The user types "orders" and the Tables type adds
    // .dbf, so the question has to be based on the finished name and not on the typed one.
    std::FILE* f = std::fopen(existing.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    CancelAtOnce() = false;
    // After No the dialog is still open and needs a cancel to end; Yes ends it by itself. That is
    // why the extra steps below are added for IDNO alone.
    for (const int answer : {IDNO, IDYES}) {
        shown.clear();
        FileDlgRecord record;
        record.flags = files::kDlgSaving;
        platform::ClearDialogAnswers();
        platform::AnswerDialog(IDD_MSGBOX_YESNO, {DialogStep::Press(answer)});
        std::vector<DialogStep> steps = {DialogStep::Select(kTypeCombo, 1), DialogStep::SetText(1152, "orders"),
                                         DialogStep::Press(IDOK)};
        if (answer == IDNO) {
            steps.push_back(DialogStep::Run([&](HWND d) { EXPECT_TRUE(IsWindowVisible(d)) << "No keeps the dialog"; }));
            steps.push_back(DialogStep::Press(IDCANCEL));
        }
        platform::AnswerDialog(FILEOPENORD, steps);
        record.ofn.lpstrInitialDir = folder.c_str();
        file[0] = '\0';
        EXPECT_EQ(Run(record, IDD_FDLG_GENERAL), answer == IDYES ? TRUE : FALSE);
        ASSERT_EQ(shown.size(), 1u) << "one question, from the program";
        EXPECT_EQ(shown[0].id, files::kMsgReplaceFile);
        if (answer == IDYES) {
            EXPECT_EQ(std::string(file), existing);
        }
    }
}

// Inside a mirror folder: a document is never saved there (32746); the
// dialogs that save tables into it have it listed again; a name made valid
// there stands for its source name.
TEST_F(FileDialogHook, NamesChosenInAMirrorFolder) {
    using platform::DialogStep;
    const std::string mirror = root_ + "/mirror";
    std::filesystem::create_directories(mirror);
    // Registers the folder as a mirror. The dialogs are tested against this registration; creating
    // the directory alone does not make it one.
    files::MirrorAddFolder(mirror);
    // The name shown on disk comes first, then the source name it stands for, which holds a slash
    // and so could not be a single file name.
    files::MirrorAddShownName("x_y.vlm", "x/y.vlm", mirror);
    CancelAtOnce() = false;
    // The second and third cases have the same flags and name and differ in the template: 32474
    // sets the folder's time stamp to 0, the general dialog leaves it at 77. In the last case the
    // typed "X_Y.VLM" matches the shown name "x_y.vlm" without regard to case and comes back as
    // x/y.vlm below the mirror folder.
    const struct {
        const char* what;
        uint32_t flags;
        int templateId;
        const char* typed;
        int message;           // 0: accepted
        uintptr_t listedAt;    // the folder's time stamp afterwards (77 before)
        std::string chosen;    // the name handed back
    } cases[] = {
        {"saving a document", 0x30000000 | files::kDlgAcceptAnyExtension, IDD_FDLG_GENERAL, "letter.vlm", 32746, 77, ""},
        {"saving a table", 0x10000000 | files::kDlgAcceptAnyExtension, 32474, "letter.vlm", 0, 0, mirror + "/letter.vlm"},
        {"another dialog", 0x10000000 | files::kDlgAcceptAnyExtension, IDD_FDLG_GENERAL, "letter.vlm", 0, 77,
         mirror + "/letter.vlm"},
        {"a shown name", files::kDlgAcceptAnyExtension, IDD_FDLG_GENERAL, "X_Y.VLM", 0, 77, mirror + "/x/y.vlm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        // Set again for each case, since the table dialog changes it. Any other non-zero value
        // would serve as well.
        files::MirrorSetProp(mirror, files::kMirrorListedAt, 77);
        platform::ClearDialogAnswers();
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP}) platform::AnswerDialog(box, {DialogStep::Key(VK_RETURN)});
        FileDlgRecord record;
        record.flags = c.flags;
        std::vector<DialogStep> steps = {DialogStep::Select(kTypeCombo, 0), DialogStep::SetText(1152, c.typed),
                                         DialogStep::Press(IDOK)};
        if (c.message) {
            steps.push_back(DialogStep::Run([&](HWND d) { EXPECT_TRUE(IsWindowVisible(d)) << "the dialog stays"; }));
            steps.push_back(DialogStep::Press(IDCANCEL));
        }
        platform::AnswerDialog(FILEOPENORD, steps);
        record.ofn.lpstrInitialDir = mirror.c_str();
        file[0] = '\0';
        EXPECT_EQ(Run(record, c.templateId), c.message ? FALSE : TRUE);
        std::vector<int> ids;
        for (const ShownMessage& m : shown) ids.push_back(m.id);
        EXPECT_EQ(ids, c.message ? std::vector<int>{c.message} : std::vector<int>{});
        EXPECT_EQ(files::MirrorGetProp(mirror, files::kMirrorListedAt), c.listedAt);
        if (!c.message) {
            EXPECT_EQ(std::string(file), c.chosen);
        }
    }
    // The registrations are shared by the whole process and name folders of this test, so they are
    // dropped before the next one runs.
    files::MirrorForgetAll();
}

// A table chosen inside a mirror folder that stands for a connection is
// opened through that connection; elsewhere through the dialog's own.
TEST_F(FileDialogHook, ATableInAMirrorFolderOpensThroughItsConnection) {
    using platform::DialogStep;
    const std::string mirror = root_ + "/mirror";
    const std::string server = mirror + "/sales";
    std::filesystem::create_directories(server);
    files::MirrorAddFolder(mirror);
    files::MirrorAddFolder(server);
    EngineConnectionRecord sales{}, own{};
    files::MirrorEntry entry{&sales, 4};
    // The property stores the entry's address as a number, not a copy of it. `entry` and the
    // connection it points to must stay alive until MirrorForgetAll at the end of the test.
    files::MirrorSetProp(server, files::kMirrorEntry, reinterpret_cast<uintptr_t>(&entry));
    CancelAtOnce() = false;
    const files::AcceptCalls previous = files::FileDlgAcceptCalls();
    files::FileDlgAcceptCalls().makePath = FakeMakePath;
    // `mirror` is registered as a folder but has no kMirrorEntry property, so it falls back to the
    // dialog's own connection, just like a folder outside the mirrors. The lookup depends on the
    // entry and not on being a mirror folder.
    const struct {
        const char* what;
        std::string folder;
        EngineConnectionRecord* expected;
    } cases[] = {{"inside", server, &sales}, {"the type folder", mirror, &own}, {"elsewhere", root_, &own}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Paths() = FakePaths{{0}, {}, {}};
        PathConnections().clear();
        files::FileDlgLocation location{};
        FileDlgRecord record;
        record.location = &location;
        record.connection = &own;
        record.typeList = {{files::kTypeByExtension, 0, 0}, {files::kTypeDataSource, 3, 0}};
        platform::ClearDialogAnswers();
        platform::AnswerDialog(FILEOPENORD, {DialogStep::Select(kTypeCombo, 1), DialogStep::SetText(1152, "orders"),
                                             DialogStep::Press(IDOK)});
        record.ofn.lpstrInitialDir = c.folder.c_str();
        file[0] = '\0';
        EXPECT_EQ(Run(record, IDD_FDLG_GENERAL), TRUE);
        // Compares addresses: one open, through exactly this connection record. The two records
        // have the same content and could not be told apart by it.
        EXPECT_EQ(PathConnections(), std::vector<EngineConnectionRecord*>{c.expected});
    }
    files::FileDlgAcceptCalls() = previous;
    files::MirrorForgetAll();
}

// What creating a missing table was asked to do.
struct FakeCreation {
    int result = 0;          // of the definition and creation
    int countResult = 0;     // of the record count
    int32_t count = 0;
    std::vector<uint32_t> options;  // one per creation
    std::vector<int32_t> sequenceStarts;
    std::vector<std::string> names;
};
FakeCreation& Creation() {
    static FakeCreation creation;
    return creation;
}
// The address of a static variable serves as a handle that is non-null and the same on each call,
// so the test can recognize it in the location. Nothing in these functions reads through it.
TableHandle* FakeTable() {
    static int table;
    return reinterpret_cast<TableHandle*>(&table);
}
int FakeDefineAndCreate(int, EngineConnectionRecord*, const char* name, uint32_t options, TableHandle** handle) {
    // Recorded before the result is looked at, so an attempt that fails or is cancelled is counted
    // too.
    Creation().options.push_back(options);
    Creation().names.push_back(name);
    *handle = Creation().result == 0 ? FakeTable() : nullptr;
    return Creation().result;
}
int FakeRecordCount(TableHandle*, int32_t* count) {
    *count = Creation().count;
    // The count is handed out even when the result is an error. The case without a usable count
    // therefore checks that the caller goes by the result and does not start the serials at 8
    // regardless.
    return Creation().countResult;
}
int FakeStartSequence(TableHandle*, int32_t next) {
    Creation().sequenceStarts.push_back(next);
    return 0;
}

// Opening a table that does not exist (-3003) asks 62533 with the name and
// the type's name; on OK the user defines it, it is created with the
// dialog's options and its serials start after the records it holds. Any
// refusal leaves the location empty.
TEST_F(FileDialogHook, AMissingTableIsCreatedWhenTheUserAgrees) {
    using platform::DialogStep;
    // Four rows, so that row 3, the one the entry below refers to, exists and has the name the
    // question is expected to show.
    std::vector<DataSourceTypeRecord> types(4);
    std::strcpy(types[3].displayName, "dBASE IV");
    // The engine's type table is about to point into a local vector. The saved link has to be put
    // back before that vector goes.
    const app::EngineLink engineBefore = app::Engine();
    app::Engine().types = types.data();
    app::Engine().typeCount = static_cast<uint32_t>(types.size());
    const files::AcceptCalls acceptBefore = files::FileDlgAcceptCalls();
    const files::NewTableCalls createBefore = files::FileNewTableCalls();
    files::FileDlgAcceptCalls().makePath = FakeMakePath;
    const std::string name = root_ + "/invoices.dbf";
    struct Case {
        const char* what;
        bool definer;         // a field definition is installed
        int answer;           // to 62533
        int created;          // the definition and creation's result
        int countResult;
        uint32_t flags;
        bool accepted;
        std::vector<int> messages;
        std::vector<uint32_t> options;
        std::vector<int32_t> sequenceStarts;
    };
    // Without a definer nothing is asked. The creation options are 0x40, and kDlgOpenOption200
    // adds 0x200 to make 0x240. With 7 records the serials start at 8. When the count fails, the
    // table is still accepted and the start of its serials is left alone.
    const Case cases[] = {
        {"nothing can define a table", false, IDOK, 0, 0, 0, false, {}, {}, {}},
        {"the user does not want it", true, IDCANCEL, 0, 0, 0, false, {62533}, {}, {}},
        {"the field dialog cancelled", true, IDOK, -999, 0, 0, false, {62533}, {0x40}, {}},
        {"the creation failed", true, IDOK, -5008, 0, 0, false, {62533}, {0x40}, {}},
        {"created, serials after 7 records", true, IDOK, 0, 0, 0, true, {62533}, {0x40}, {8}},
        {"created, option 0x200", true, IDOK, 0, 0, files::kDlgOpenOption200, true, {62533}, {0x240}, {8}},
        {"created, no count to start after", true, IDOK, 0, -3001, 0, true, {62533}, {0x40}, {}},
    };
    for (const Case& c : cases) {
        shown.clear();
        Paths() = FakePaths{{-3003}, {}, {}};
        Creation() = FakeCreation{c.created, c.countResult, 7, {}, {}, {}};
        // Begins from the saved calls in each round, since the round before may have set a definer
        // that this one must not have.
        files::FileNewTableCalls() = createBefore;
        files::FileNewTableCalls().defineAndCreate = c.definer ? FakeDefineAndCreate : nullptr;
        files::FileNewTableCalls().recordCount = FakeRecordCount;
        files::FileNewTableCalls().startSequence = FakeStartSequence;
        platform::ClearDialogAnswers();
        platform::AnswerDialog(IDD_MSGBOX_OKCANCEL, {DialogStep::Press(c.answer)});
        files::FileDlgLocation location{};
        FileDlgRecord record;
        record.flags = c.flags;
        record.location = &location;
        const files::FileDlgTypeEntry entry{files::kTypeDataSource, 3, 0};
        // The open is called directly, with no dialog around it. It returns 0 when the choice is
        // accepted and 1 when the dialog should stay open.
        EXPECT_EQ(files::FileDlgExOpenChosen(record, name.c_str(), &entry), c.accepted ? 0 : 1) << c.what;
        std::vector<int> ids;
        for (const ShownMessage& m : shown) ids.push_back(m.id);
        EXPECT_EQ(ids, c.messages) << c.what;
        if (!shown.empty()) { EXPECT_EQ(shown[0].args, (std::vector<std::string>{"text:" + name, "text:dBASE IV"})) << c.what; }
        EXPECT_EQ(Creation().options, c.options) << c.what;
        EXPECT_EQ(Creation().sequenceStarts, c.sequenceStarts) << c.what;
        if (!Creation().names.empty()) { EXPECT_EQ(Creation().names[0], name) << c.what; }
        // The handle made by the creation ends up in the location, together with the name and type
        // row. After a refusal the three are as empty as they started.
        EXPECT_EQ(location.tableSpec.table, c.accepted ? FakeTable() : nullptr) << c.what;
        EXPECT_EQ(std::string(location.tableSpec.name), c.accepted ? name : std::string()) << c.what;
        EXPECT_EQ(location.tableSpec.typeIndex, c.accepted ? 3 : 0) << c.what;
    }
    platform::ClearDialogAnswers();
    files::FileNewTableCalls() = createBefore;
    files::FileDlgAcceptCalls() = acceptBefore;
    app::Engine() = engineBefore;
}

// Which entry a chosen name is opened with. By extension: the type the
// extension selects, a program document or a text file handed back as a
// name, an unknown or missing extension refused with its message unless
// names are taken as typed. A chosen type is kept (a text type hands the
// name back).
TEST_F(FileDialogHook, AChosenNameFindsItsTypeByItsExtension) {
    // Three rows to tell apart: 0 takes .dbf names, 1 is a text type and 2 has the extension DB.
    std::vector<DataSourceTypeRecord> types(3);
    types[0].typeCode = 7;  // dBASE IV, the type a ".dbf" name takes
    std::strcpy(types[0].inlineExtension, "DBF");
    types[1].typeCode = kTypeCodeDelimitedText;
    types[1].textFileKind = 2;
    std::strcpy(types[1].inlineExtension, "CSV");
    std::strcpy(types[2].inlineExtension, "DB");
    const app::EngineLink engineBefore = app::Engine();
    app::Engine().types = types.data();
    app::Engine().typeCount = static_cast<uint32_t>(types.size());
    using files::ChosenKind;
    const files::FileDlgTypeEntry byExtension{files::kTypeByExtension, 0, 0};
    const files::FileDlgTypeEntry paradox{files::kTypeDataSource, 2, 0};
    const files::FileDlgTypeEntry text{files::kTypeDataSource, 1, 0};
    struct Case {
        const char* name;
        const files::FileDlgTypeEntry* selected;
        uint32_t flags;
        ChosenKind kind;
        int typeIndex;              // of the entry opened with, -1 for none
        std::vector<int> messages;
        std::vector<std::string> args;
    };
    // "ORDERS.DB" has to find row 2 and not stop at DBF in row 0, so extensions are compared whole
    // and without regard to case. The message for an unknown extension names the extension without
    // its dot, "xyz"; the one for a missing extension names the whole path. With Paradox selected,
    // "orders.dbf" stays with row 2 although its extension belongs to row 0.
    const Case cases[] = {
        {"/d/orders.dbf", &byExtension, 0, ChosenKind::Table, 0, {}, {}},
        {"/d/ORDERS.DB", &byExtension, 0, ChosenKind::Table, 2, {}, {}},
        {"/d/Sales.VLM", &byExtension, 0, ChosenKind::NoTable, -1, {}, {}},
        {"/d/contacts.csv", &byExtension, 0, ChosenKind::NoTable, -1, {}, {}},
        {"/d/notes.xyz", &byExtension, 0, ChosenKind::Refused, -1, {32928}, {"text:xyz"}},
        {"/d/notes.xyz", &byExtension, files::kDlgAcceptAnyExtension, ChosenKind::NoTable, -1, {}, {}},
        {"/d/notes", &byExtension, 0, ChosenKind::Refused, -1, {32944}, {"text:/d/notes"}},
        {"/d/notes", &byExtension, files::kDlgAcceptAnyExtension, ChosenKind::NoTable, -1, {}, {}},
        {"/d/orders.dbf", &paradox, 0, ChosenKind::Table, 2, {}, {}},
        {"/d/orders.txt", &text, 0, ChosenKind::NoTable, -1, {}, {}},
    };
    platform::ClearDialogAnswers();
    for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
        platform::AnswerDialog(box, {platform::DialogStep::Key(VK_RETURN)});
    for (const Case& c : cases) {
        shown.clear();
        FileDlgRecord record;
        record.flags = c.flags;
        files::FileDlgTypeEntry matched{};
        // Goes in as the selected entry and has to come back as a data source entry for a table.
        // The selected by-extension entry is constant and of another kind, so the call must change
        // the pointer itself.
        const files::FileDlgTypeEntry* entry = c.selected;
        const std::string what = std::string(c.name) + " flags " + std::to_string(c.flags);
        EXPECT_EQ(files::FileDlgResolveEntry(record, c.name, matched, entry), c.kind) << what;
        // For the other kinds the entry is not examined; the -1 in the table just marks that there
        // is none.
        if (c.kind == ChosenKind::Table) {
            ASSERT_NE(entry, nullptr) << what;
            EXPECT_EQ(entry->kind, static_cast<uint32_t>(files::kTypeDataSource)) << what;
            EXPECT_EQ(entry->value, c.typeIndex) << what;
        }
        std::vector<int> ids;
        for (const ShownMessage& m : shown) ids.push_back(m.id);
        EXPECT_EQ(ids, c.messages) << what;
        if (!shown.empty()) { EXPECT_EQ(shown[0].args, c.args) << what; }
    }
    platform::ClearDialogAnswers();
    app::Engine() = engineBefore;
}

// Mirror folders an earlier run left go when the frame starts or closes:
// each remembered one is cleared, removed and forgotten, and so is anything
// else left in the user's private mirror base; "none", and a name that
// leads out of the base, touch nothing outside it.
TEST_F(FileDialogHook, RememberedMirrorFoldersAreRemovedAndForgotten) {
    namespace fs = std::filesystem;
    const std::string temp = root_ + "/temp", outside = root_ + "/outside";
    // Has to be the same path the program builds from the temporary folder and the user's id, or
    // the removal below would look elsewhere and the folders would stay.
    const std::string base = temp + "/" + files::kMirrorBaseName + std::to_string(getuid());
    fs::create_directories(base + "/vm1/sub");
    fs::create_directories(base + "/stale/ODBC");
    fs::create_directories(temp + "/kept");
    fs::create_directories(outside);
    for (const std::string& file : {base + "/vm1/a.txt", base + "/vm1/sub/b.txt", base + "/stale/ODBC/t", outside + "/c.txt"})
        std::fclose(std::fopen(file.c_str(), "w"));
    // A link inside the base that leads to a folder outside it. Removing what is left in the base
    // may delete the link but must not follow it, which the surviving c.txt shows.
    fs::create_directory_symlink(outside, base + "/out");
    const char* tmpBefore = std::getenv("TMPDIR");
    // Copied at once, because the setenv below may invalidate the text getenv returned. Afterwards
    // tmpBefore just tells whether the variable was set at all.
    const std::string savedTmp = tmpBefore ? tmpBefore : "";
    setenv("TMPDIR", temp.c_str(), 1);
    // A value name longer than a settings read gives back cannot be marked
    // as taken under its own name: the walk still ends.
    const std::string longName(300, 'T');
    // "../../outside" is a real path: from the base one step up is temp, two steps up is root_,
    // and there lies `outside`. If the name were simply appended and removed, c.txt would be lost.
    const std::pair<std::string, std::string> remembered[] = {
        {"dBASE", "vm1"}, {"Paradox", "none"}, {"Groupware", "../../outside"}, {longName, "vm1"}};
    for (const auto& [type, folder] : remembered)
        app::RegWriteStringById(files::kKeyMirrorFolders, type.c_str(), folder.c_str());
    // The second run finds the folders gone and the values already marked, and must end with the
    // same state.
    for (int run = 0; run < 2; ++run) {
        std::atomic<bool> done{false};
        // The removal runs in a thread of its own so that an endless walk fails the test instead
        // of hanging it. The wait lasts at most 200 times 50 ms, about 10 seconds.
        std::thread([&done] {
            files::FileDlgRemoveMirrorFolders();
            done = true;
        }).detach();
        for (int wait = 0; wait < 200 && !done; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!done) {
            ADD_FAILURE() << "removing the mirror folders does not end";
            // A thread that is still running refers to the local `done` and cannot be stopped from
            // here, so returning from the test would leave it with a dead variable. The process
            // ends without running destructors.
            std::_Exit(1);
        }
        EXPECT_FALSE(fs::exists(base + "/vm1")) << run;
        EXPECT_FALSE(fs::exists(base + "/stale")) << run;
        EXPECT_TRUE(fs::exists(base)) << run;
        EXPECT_TRUE(fs::exists(temp + "/kept")) << run;
        EXPECT_TRUE(fs::exists(outside + "/c.txt")) << run;
        for (const auto& [type, folder] : remembered) {
            // This value cannot be marked under its own name, so there is no "none" to expect.
            if (type == longName) continue;
            char now[64] = {};
            // The default is an empty text, so a value that was deleted instead of marked would
            // fail the comparison with "none".
            app::RegGetStringNamed(files::kKeyMirrorFolders, type.c_str(), "", now, sizeof now);
            EXPECT_STREQ(now, "none") << type;
        }
    }
    // Direct clearing: the base itself and what lies beside it stay.
    fs::create_directories(temp + "/vm2");
    std::fclose(std::fopen((temp + "/vm2/d.txt").c_str(), "w"));
    // The first argument is the base that clearing must stay inside. The base itself and the
    // folder above it are not below it: both calls return true and remove nothing, as vm2/d.txt
    // shows.
    EXPECT_TRUE(files::MirrorClearFolder(temp, temp, true));
    EXPECT_TRUE(files::MirrorClearFolder(temp, root_, true));
    EXPECT_TRUE(fs::exists(temp + "/vm2/d.txt"));
    // A folder below the base is emptied. With false as the last argument the folder itself
    // remains.
    EXPECT_TRUE(files::MirrorClearFolder(temp, temp + "/vm2", false));
    EXPECT_TRUE(fs::exists(temp + "/vm2"));
    EXPECT_TRUE(fs::is_empty(temp + "/vm2"));
    if (tmpBefore) setenv("TMPDIR", savedTmp.c_str(), 1);
    else unsetenv("TMPDIR");
}

// The information pane follows the selection: a file shows its date, time
// and size; a folder, or no name, shows the hint of the dialog's type.
TEST_F(FileDialogHook, TheInformationPaneDescribesTheSelection) {
    const std::string folder = root_ + "/pane";
    std::filesystem::create_directories(folder + "/sub");
    // This local hides the fixture's buffer of the same name. Run still uses the buffer, which is
    // empty, so the dialog starts without a name.
    std::FILE* file = std::fopen((folder + "/orders.dbf").c_str(), "w");
    ASSERT_NE(file, nullptr);
    // Five bytes, the size expected after the tab further down.
    std::fputs("12345", file);
    std::fclose(file);
    FileDlgRecord record;
    record.ofn.lpstrInitialDir = folder.c_str();
    std::string fileText, folderText, emptyText;
    Inspect() = [&](HWND child) {
        HWND frame = GetParent(child);
        // Puts a name into the dialog's name edit and asks for the pane directly, without waiting
        // for the dialog to report a change of selection. The texts are collected here and
        // compared after the run.
        const auto shown = [&](const char* name) {
            SetDlgItemTextA(frame, 1152, name);
            files::FileDlgInfoShow(record, child);
            return Text(GetDlgItem(child, files::kInfoPane));
        };
        fileText = shown("orders.dbf");
        folderText = shown("sub");
        emptyText = shown("");
    };
    // The result does not matter here: TestHook cancels the dialog once the three texts have been
    // read.
    Run(record, IDD_FDLG_GENERAL);
    // No type entry: the date, two blanks, the time, a tab and the size.
    const size_t tab = fileText.find('\t');
    // Without a tab the next line would start at npos + 1, which wraps round to 0, and would
    // compare the whole text.
    ASSERT_NE(tab, std::string::npos) << fileText;
    EXPECT_EQ(fileText.substr(tab + 1), "5");
    EXPECT_NE(fileText.find("  "), std::string::npos) << fileText;
    EXPECT_EQ(folderText, app::UtilLoadText(55660));
    EXPECT_EQ(emptyText, app::UtilLoadText(55660));
}

// Saving over a table of a server type asks 32848 (No first); No closes what
// was opened and keeps the dialog. Opening, a file type, and a Save As whose
// tables keep their place ask nothing.
TEST_F(FileDialogHook, SavingOverAServerTableAsksFirst) {
    using platform::DialogStep;
    std::vector<DataSourceTypeRecord> types(4);
    // Row 3 alone gets the flag. Row 2, used by the file type case, keeps 0 and so must not lead
    // to the question.
    types[3].kindFlags = 0x1;  // tables are named on a server
    const app::EngineLink engineBefore = app::Engine();
    app::Engine().types = types.data();
    app::Engine().typeCount = static_cast<uint32_t>(types.size());
    const files::AcceptCalls acceptBefore = files::FileDlgAcceptCalls();
    files::FileDlgAcceptCalls().makePath = FakeMakePath;
    struct Case {
        const char* what;
        uint32_t flags;
        int type;
        uint16_t saveKind;
        int answer;
        bool accepted;
        bool asked;
    };
    const Case cases[] = {
        {"saving on a server, No", files::kDlgSaving, 3, 0, IDNO, false, true},
        {"saving on a server, Yes", files::kDlgSaving, 3, 0, IDYES, true, true},
        {"tables keep their place", files::kDlgSaving, 3, files::kSaveKindKeepPlace, IDNO, true, false},
        {"opening", 0, 3, 0, IDNO, true, false},
        {"a file type", files::kDlgSaving, 2, 0, IDNO, true, false},
    };
    for (const Case& c : cases) {
        shown.clear();
        // The open succeeds in each case, so a refusal can come from the question alone.
        Paths() = FakePaths{{0}, {}, {}};
        platform::ClearDialogAnswers();
        // The cases that must not ask still have No prepared. A question shown by mistake would
        // then be refused and counted, and would fail both the result and the number of messages.
        platform::AnswerDialog(IDD_MSGBOX_YESNO, {DialogStep::Press(c.answer)});
        files::FileDlgLocation location{};
        FileDlgRecord record;
        record.flags = c.flags;
        record.saveKind = c.saveKind;
        record.location = &location;
        const files::FileDlgTypeEntry entry{files::kTypeDataSource, c.type, 0};
        EXPECT_EQ(files::FileDlgExOpenChosen(record, "SALES", &entry), c.accepted ? 0 : 1) << c.what;
        EXPECT_EQ(shown.size(), c.asked ? 1u : 0u) << c.what;
        if (!shown.empty()) {
            EXPECT_EQ(shown[0].id, 32848) << c.what;
            // Masks out the bits that select the default button. The second button of a Yes/No box
            // is No, so a hasty Return does not replace the table.
            EXPECT_EQ(shown[0].style & MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON2)) << c.what;
        }
        // After No the location is empty even though FakeMakePath had filled in a name: what the
        // open returned is not kept.
        EXPECT_EQ(std::string(location.tableSpec.name), c.accepted ? "SALES" : "") << c.what;
    }
    platform::ClearDialogAnswers();
    files::FileDlgAcceptCalls() = acceptBefore;
    // The type table points into the local vector, so the link is restored before the vector is
    // destroyed.
    app::Engine() = engineBefore;
}

}  // namespace
