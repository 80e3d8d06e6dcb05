// The runner family: what each hands the common dialog (template, flags,
// title, hook, type list) through a recording binding, the ".dbf" and
// companion-type rules, the abort mark of a cancelled view-file pick, the
// save hook's re-entry state, and the child templates on the real dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "dialog_runners.h"
#include "error_report.h"
#include "file_dialog_hook.h"
#include "file_nested_save.h"
#include "file_runners.h"
#include "platform/resource_templates.h"
#include "platform/win_commdlg.h"
#include "platform/win_dialog_indirect.h"
#include "platform/win_user.h"
#include "prop_atoms.h"
#include "VLMRES_ids.h"

namespace {

using files::FileDlgRecord;
using files::FileRunRequest;

// What the common dialog was handed, copied while the runner's record lives.
struct Seen {
    int calls = 0;
    bool save = false;
    DWORD flags = 0;
    // The number packed into lpTemplateName, or -1 when it is a real string pointer.
    int templateId = 0;
    std::string title;
    std::vector<std::string> filter;  // the NUL-separated texts
    DWORD filterIndex = 0;
    std::string name;
    LPOFNHOOKPROC hook = nullptr;
    uint32_t recordFlags = 0;
    std::vector<files::FileDlgTypeEntry> typeList;
};

// The fakes below are plain function pointers without a context argument, so what they record and
// what they answer sits in function statics that the fixture resets for each test.
Seen& Recorded() {
    static Seen seen;
    return seen;
}
BOOL& Answer() {
    static BOOL answer = FALSE;
    return answer;
}
// When set, this runs in place of the fixed answer. It gets the live OPENFILENAMEA, so a test can
// write a name, a filter index or record fields as a user's choice would.
std::function<BOOL(OPENFILENAMEA*)>& Real() {
    static std::function<BOOL(OPENFILENAMEA*)> real;
    return real;
}

// Copies first and answers second: the snapshot shows what the runner handed over, before Real can
// change the structure, and Real can itself read Recorded().
BOOL Record(OPENFILENAMEA* ofn, bool save) {
    Seen& s = Recorded();
    ++s.calls;
    s.save = save;
    s.flags = ofn->Flags;
    s.templateId = IS_INTRESOURCE(ofn->lpTemplateName) ? static_cast<int>(reinterpret_cast<uintptr_t>(ofn->lpTemplateName)) : -1;
    s.title = ofn->lpstrTitle ? ofn->lpstrTitle : "";
    s.filter.clear();
    // The filter is a run of NUL-terminated texts closed by an empty one. "dBASE (*.dbf)", "*.dbf"
    // and the closing empty text give two entries, a label and its patterns.
    for (const char* p = ofn->lpstrFilter; p && *p; p += std::strlen(p) + 1) s.filter.push_back(p);
    s.filterIndex = ofn->nFilterIndex;
    s.name = ofn->lpstrFile ? ofn->lpstrFile : "";
    s.hook = ofn->lpfnHook;
    // The record is a local of FileRunDialog and is gone once the runner returns, so its flags and
    // type list are copied here and not kept by pointer.
    const auto* record = reinterpret_cast<const FileDlgRecord*>(ofn->lCustData);
    s.recordFlags = record ? record->flags : 0;
    s.typeList = record ? record->typeList : std::vector<files::FileDlgTypeEntry>{};
    if (Real()) return Real()(ofn);
    return Answer();
}
BOOL FakeOpen(OPENFILENAMEA* ofn) { return Record(ofn, false); }
BOOL FakeSave(OPENFILENAMEA* ofn) { return Record(ofn, true); }

class FileRunners : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // The binding is shared by the whole program, so the one found here is put back in
        // TearDown.
        saved_ = DlgCommonDialogs();
        DlgCommonDialogs().getOpenFileName = &FakeOpen;
        DlgCommonDialogs().getSaveFileName = &FakeSave;
        Recorded() = Seen{};
        Answer() = FALSE;
        // dBASE keeps memos; delimited text does not.
        types_.resize(2);
        // The same code as the default of the preferred-type preference in the runners.
        types_[0].typeCode = 7;
        std::strcpy(types_[0].displayName, "dBASE");
        std::strcpy(types_[0].openFilter, "dBASE (*.dbf)|*.dbf|");
        // Index 4 is the memo entry that the type facts read; one nonzero storable mark is enough
        // to count as support.
        types_[0].capabilities[4].storable = 1;
        types_[1].typeCode = 4;
        std::strcpy(types_[1].displayName, "Text");
        std::strcpy(types_[1].openFilter, "Text (*.txt)|*.txt|");
        // The engine link points into types_, so the vector must not be resized from here until
        // TearDown clears the link.
        app::Engine().types = types_.data();
        app::Engine().typeCount = static_cast<uint32_t>(types_.size());
        // A real window is needed because the abort mark is a window property; it is never shown.
        main_ = CreateWindowExA(0, "STATIC", "main", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
        app::App().mainWindow = main_;
    }
    void TearDown() override {
        // Dropped first, so that no closure of a finished test is left behind for the next one.
        Real() = nullptr;
        DlgCommonDialogs() = saved_;
        app::Engine() = app::EngineLink{};
        if (main_) DestroyWindow(main_);
        app::App().mainWindow = nullptr;
        CoreTest::TearDown();
    }
    CommonDialogBinding saved_;
    std::vector<DataSourceTypeRecord> types_;
    HWND main_ = nullptr;
    // As long as the request's default nameSize of 261, which the runners pass on as the buffer's
    // size.
    char name[261] = {};
};

// A substring match over labels and patterns alike, so "*.dbf" is found in "dBASE (*.dbf)" as well
// as in the bare pattern.
bool Has(const std::vector<std::string>& filter, const std::string& text) {
    for (const std::string& f : filter)
        if (f.find(text) != std::string::npos) return true;
    return false;
}

TEST_F(FileRunners, EachRunnerHandsTheDialogItsTemplateFlagsTitleHookAndTypes) {
    using Runner = BOOL (*)(FileRunRequest&);
    const struct Case {
        const char* what;
        Runner run;
        bool save;
        int templateId;
        // The shape's two parts joined: for the save copy 0x864 | 0x80010 = 0x80874, for the view
        // file 0x1864 | 0x80000 = 0x81864. The hook and template bits are already in them.
        DWORD flags;  // the Explorer style's
        int title;
        bool saveHook;
        uint32_t listFlags;
        bool textListed;  // memo-less types stay out of save dialogs
    } cases[] = {
        {"save table", &files::FileSaveTableDialog, true, IDD_FDLG_SAVE_TABLE, 0x80864, IDS_STARTUP_NEW_CAPTION, true, 0x10000001, false},
        {"open view file", &files::FileOpenViewFileDialog, false, IDD_FDLG_OPEN_VIEW_FILE, 0x81864, IDS_FDLG_OPEN_VIEW_TITLE, false, 0x80400000, true},
        {"save picture", &files::FileSaveObjectDialog, true, IDD_FDLG_SAVE_PICTURE, 0x80864, IDS_FDLG_SAVE_PICTURE_TITLE, true, 0x10000000, false},
        {"save copy", &files::FileSaveCopyDialog, true, IDD_FDLG_SAVE_COPY, 0x80874, IDS_FDLG_SAVE_COPY_TITLE, true, 0x14800001, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorded() = Seen{};
        FileRunRequest request;
        // A caller's flag that no shape holds, so that the check on recordFlags proves the two
        // sets are joined: 0x10000001 becomes 0x10000003 for the save table.
        request.flags = 0x2;
        request.name = name;
        // The fake answers FALSE, as after a cancel; what counts here is what it recorded on the
        // way.
        EXPECT_FALSE(c.run(request));
        const Seen& s = Recorded();
        ASSERT_EQ(s.calls, 1);
        EXPECT_EQ(s.save, c.save);
        EXPECT_EQ(s.templateId, c.templateId);
        EXPECT_EQ(s.flags, c.flags);
        EXPECT_EQ(s.title, app::UtilLoadText(c.title));
        EXPECT_EQ(s.hook, c.saveHook ? &files::FileSaveHookProc : &files::FileDlgHookProc);
        EXPECT_EQ(s.recordFlags, c.listFlags | 0x2);
        EXPECT_TRUE(Has(s.filter, "*.dbf"));
        EXPECT_EQ(Has(s.filter, "*.txt"), c.textListed);
        ASSERT_EQ(s.filter.size() % 2, 0u) << "label and patterns pairs";
        // FileRunDialog turns the chosen filter index into a position in typeList, which works
        // only while both run in step.
        EXPECT_EQ(s.typeList.size(), s.filter.size() / 2) << "one type-list entry per filter";
        // Windows counts filters from 1; 0 would stand for the custom filter, which the runners do
        // not set.
        EXPECT_GE(s.filterIndex, 1u);
    }
    // The view-file dialog's all-types filter leads.
    FileRunRequest request;
    request.name = name;
    files::FileOpenViewFileDialog(request);
    ASSERT_FALSE(Recorded().typeList.empty());
    EXPECT_EQ(Recorded().typeList.front().kind, files::kTypeByExtension);
}

TEST_F(FileRunners, SavingATableNamesItsDbfAndCompanionTypesAsTheCallerAsks) {
    const struct {
        const char* start;
        uint32_t flags;
        const char* shown;
        int title;
        bool companion;
    } cases[] = {
        {"ORDERS", 0x40000, "ORDERS.dbf", IDS_FDLG_NEW_TABLE_TITLE, false},
        {"ORDERS.txt", 0x40000, "ORDERS.txt", IDS_FDLG_NEW_TABLE_TITLE, false},
        {"ORDERS", 0, "ORDERS", IDS_STARTUP_NEW_CAPTION, false},
        {"ORDERS", 0x8000, "ORDERS", IDS_STARTUP_NEW_CAPTION, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + std::to_string(c.flags));
        // Written anew for each case, because the runner extends the name in this very buffer and
        // the first case leaves "ORDERS.dbf" in it.
        std::snprintf(name, sizeof name, "%s", c.start);
        // A fresh request as well: the companion entry is appended to extraTypes and would carry
        // over into later cases.
        FileRunRequest request;
        request.flags = c.flags;
        request.name = name;
        files::FileSaveTableDialog(request);
        // This is the name as the dialog received it, so it also shows that the extension was
        // added before the call.
        EXPECT_EQ(Recorded().name, c.shown);
        EXPECT_EQ(Recorded().title, app::UtilLoadText(c.title));
        // The entry's extension is "MLM"; the lower case comes from the description built for the
        // filter.
        EXPECT_EQ(Has(Recorded().filter, "*.mlm"), c.companion);
    }
}

TEST_F(FileRunners, AChosenDataSourceTypeAndConnectionComeBack) {
    Answer() = TRUE;
    Real() = [](OPENFILENAMEA* ofn) {
        // The fake writes through the same record the runner reads after the call, which is how a
        // real hook's choices travel back.
        auto* record = reinterpret_cast<FileDlgRecord*>(ofn->lCustData);
        // The dBASE filter, wherever the list put it.
        for (size_t i = 0; i < record->typeList.size(); ++i)
            if (record->typeList[i].kind == files::kTypeDataSource && record->typeList[i].value == 0)
                ofn->nFilterIndex = static_cast<DWORD>(i + 1);
        // A made-up address: it is only carried to the request and compared, never followed.
        record->connection = reinterpret_cast<EngineConnectionRecord*>(0x1234);
        std::strcpy(ofn->lpstrFile, "/tmp/COPY.DBF");
        return TRUE;
    };
    FileRunRequest request;
    request.name = name;
    ASSERT_TRUE(files::FileSaveCopyDialog(request));
    // The filter index was set to the entry's position plus 1; the runner takes the 1 off and
    // returns that entry's value, the index in the type table.
    EXPECT_EQ(request.typeIndex, 0);
    EXPECT_EQ(request.connection, reinterpret_cast<EngineConnectionRecord*>(0x1234));
    EXPECT_STREQ(name, "/tmp/COPY.DBF");
}

TEST_F(FileRunners, AChosenTypeOfTheCallersOwnComesBackByItsPlace) {
    Answer() = TRUE;
    Real() = [](OPENFILENAMEA* ofn) {
        // The second filter: position 1 in the list, which holds the caller's "WMF" entry.
        ofn->nFilterIndex = 2;
        std::strcpy(ofn->lpstrFile, "/tmp/picture.wmf");
        return TRUE;
    };
    FileRunRequest request;
    request.name = name;
    for (const char* tag : {"BMP", "WMF"}) {
        files::FileTypeItem item;
        item.extensions = tag;
        item.description = std::string(tag) + " (*.x)|*.x|";
        request.extraTypes.push_back(item);
    }
    ASSERT_TRUE(files::FileSaveObjectDialog(request));
    EXPECT_EQ(request.extraTypeIndex, 1);
    // Only the index that fits the entry's kind is written; the other keeps its starting -1.
    EXPECT_EQ(request.typeIndex, -1);
    // Two entries of a label and a pattern text each, so four texts in all.
    EXPECT_EQ(Recorded().filter.size(), 4u) << "no data-source type is offered beside them";
}

TEST_F(FileRunners, ACancelledViewFilePickMarksTheAbortOnlyWhileTheShortcutsAtomExists) {
    FileRunRequest request;
    request.name = name;
    files::FileOpenViewFileDialog(request);
    EXPECT_EQ(GetPropA(main_, app::PropName(files::kPropAbortAutomation)), nullptr);
    // A global atom is visible to the whole session, so each one is deleted right after the run it
    // serves.
    const ATOM atom = GlobalAddAtomA(files::kShortcutsAtom);
    files::FileOpenViewFileDialog(request);
    GlobalDeleteAtom(atom);
    EXPECT_EQ(GetPropA(main_, app::PropName(files::kPropAbortAutomation)), app::PropValue(1));
    // Cleared by hand, so that the last check sees only what the run with a chosen name does.
    RemovePropA(main_, app::PropName(files::kPropAbortAutomation));
    // A chosen name leaves the mark alone.
    Answer() = TRUE;
    const ATOM again = GlobalAddAtomA(files::kShortcutsAtom);
    files::FileOpenViewFileDialog(request);
    GlobalDeleteAtom(again);
    EXPECT_EQ(GetPropA(main_, app::PropName(files::kPropAbortAutomation)), nullptr);
}

TEST_F(FileRunners, TheSaveHookPassesOverTheAcceptOfANestedSaveOnce) {
    // A frame dialog and the program's child dialog inside it.
    platform::DialogTemplate shape;
    shape.style = WS_POPUP | WS_CAPTION;
    shape.cx = 100;
    shape.cy = 60;
    // One template structure serves both windows: it is encoded here as the frame and, after its
    // style is changed, again as the child.
    const std::vector<uint8_t> frameBytes = platform::EncodeDialogTemplate(shape);
    shape.style = WS_CHILD | DS_CONTROL;
    const std::vector<uint8_t> childBytes = platform::EncodeDialogTemplate(shape);
    const DLGPROC none = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return 0; };
    HWND frame = CreateDialogIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATEA>(frameBytes.data()), nullptr, none, 0);
    // Created with the frame as parent, because the hook looks for the record on the parent of the
    // window it is called for.
    HWND child = CreateDialogIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATEA>(childBytes.data()), frame, none, 0);
    ASSERT_NE(child, nullptr);
    FileDlgRecord record;
    record.dialog = frame;
    record.childDialog = child;
    // Property 0 of the frame leads the hook to the record. The record is a local, so the property
    // is removed before the test ends.
    SetPropA(frame, app::PropName(0), &record);
    NMHDR fileOk{child, 0, static_cast<UINT>(CDN_FILEOK)};
    const auto notify = [&] {
        // Cleared before every call, so that a refusal left by an earlier one cannot be taken for
        // this one's. After CDN_FILEOK a nonzero value here keeps the dialog open, and 0 lets it
        // close.
        SetWindowLongPtrA(child, DWLP_MSGRESULT, 0);
        files::FileSaveHookProc(child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&fileOk));
        return GetWindowLongPtrA(child, DWLP_MSGRESULT);
    };
    record.acceptState = 2;
    EXPECT_EQ(notify(), 0) << "passed over";
    EXPECT_EQ(record.acceptState, 1u);
    // State 1 is not used up: it stays until someone sets another value, as the next line does.
    EXPECT_EQ(notify(), 0) << "state 1: the nested dialog accepts, this one does not";
    record.acceptState = 0;
    // Here the accept runs: the frame gives no chosen path, so it refuses.
    EXPECT_EQ(notify(), 1);
    RemovePropA(frame, app::PropName(0));
    // Destroying the frame destroys its child too.
    DestroyWindow(frame);

    EXPECT_EQ(files::FileSaveHelpContextForCaption(app::UtilLoadText(IDS_FDLG_SAVE_COPY_TITLE)), 333333u);
    EXPECT_EQ(files::FileSaveHelpContextForCaption(app::UtilLoadText(IDS_STARTUP_NEW_CAPTION)), 333333u);
    EXPECT_EQ(files::FileSaveHelpContextForCaption("Save Table"), 32739u);
}

// What the table list procedure under the nested save dialog was given.
struct TableListCall {
    HWND window;
    UINT message;
    WPARAM wParam;
    intptr_t nestedMark;  // property 28 of the window at the time
};
// Global because a dialog procedure has no place for a test's own data; each round clears it
// before the nested dialog opens.
std::vector<TableListCall> tableListCalls;

// Stands in for the table list dialog's procedure. It can be called for the nested dialog and for
// the frame under it, so the window is recorded with each message. Only the two messages the test
// asks about are kept.
INT_PTR CALLBACK RecordingTableList(HWND window, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG || message == WM_COMMAND)
        tableListCalls.push_back({window, message, wParam,
                                  reinterpret_cast<intptr_t>(GetPropA(window, app::PropName(files::kPropNestedDialog)))});
    // The user presses OK as soon as the dialog is up.
    if (message == WM_INITDIALOG) PostMessageA(window, WM_COMMAND, IDOK, 0);
    return message == WM_INITDIALOG;
}

TEST_F(FileRunners, TheNestedSaveDialogEndsTheSaveDialogUnderIt) {
    platform::DialogTemplate shape;
    shape.style = WS_POPUP | WS_CAPTION;
    shape.cx = 100;
    shape.cy = 60;
    const std::vector<uint8_t> frameBytes = platform::EncodeDialogTemplate(shape);
    // The nested dialog needs no controls of its own here, so it reuses the frame's template.
    const std::vector<uint8_t> nestedBytes = frameBytes;
    shape.style = WS_CHILD | DS_CONTROL;
    platform::DialogControl box;
    box.className = platform::TemplateRef::Name("BUTTON");
    box.text = platform::TemplateRef::Name("Keep");
    // The nested procedure looks for the box by this id in the save dialog's child.
    box.id = files::kNestedKeepsFrameOk;
    box.cx = 40;
    box.cy = 10;
    box.style = WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX;
    shape.controls = {box};
    const std::vector<uint8_t> childBytes = platform::EncodeDialogTemplate(shape);
    const DLGPROC none = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return 0; };
    // The installed procedure is kept and put back at the end, as the reference is shared with the
    // rest of the program.
    const files::FileTableListProcedure installed = files::FileTableListProc();
    files::FileTableListProc() = &RecordingTableList;
    for (bool keepFrameOk : {false, true}) {
        SCOPED_TRACE(keepFrameOk);
        HWND frame = CreateDialogIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATEA>(frameBytes.data()), nullptr, none, 0);
        HWND child = CreateDialogIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATEA>(childBytes.data()), frame, none, 0);
        ASSERT_NE(child, nullptr);
        CheckDlgButton(child, files::kNestedKeepsFrameOk, keepFrameOk ? BST_CHECKED : BST_UNCHECKED);
        FileDlgRecord record;
        record.dialog = frame;
        record.childDialog = child;
        tableListCalls.clear();
        // Modal: the call comes back only when the nested dialog has ended, which the posted OK
        // brings about. The record goes in as the WM_INITDIALOG parameter, so no property has to
        // be set on the frame.
        const INT_PTR result = DialogBoxIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATEA>(nestedBytes.data()),
                                                       main_, &files::FileNestedSaveProc, reinterpret_cast<LPARAM>(&record));
        EXPECT_EQ(result, 0);
        // This is the value FileSaveHookProc turns into 1 when it lets the frame's accept pass.
        EXPECT_EQ(record.acceptState, 2u) << "the save dialog's own accept is passed over once";
        ASSERT_FALSE(tableListCalls.empty());
        EXPECT_EQ(tableListCalls[0].message, static_cast<UINT>(WM_INITDIALOG));
        EXPECT_EQ(tableListCalls[0].nestedMark, 2) << "the nested dialog is marked while it is up";
        HWND nested = tableListCalls[0].window;
        EXPECT_FALSE(IsWindow(nested));
        // OK went to the save dialog first unless the box keeps it back.
        const bool frameGotOk = std::any_of(tableListCalls.begin(), tableListCalls.end(), [&](const TableListCall& c) {
            return c.window == frame && c.message == WM_COMMAND && LOWORD(c.wParam) == IDOK;
        });
        EXPECT_EQ(frameGotOk, !keepFrameOk);
        MSG ended{};
        // The end of the frame is only posted, and no loop runs for it here, so it still waits in
        // the queue. The filter admits WM_COMMAND for the frame alone, and PM_REMOVE takes it out.
        ASSERT_TRUE(PeekMessageA(&ended, frame, WM_COMMAND, WM_COMMAND, PM_REMOVE));
        EXPECT_EQ(ended.wParam, 3u);
        EXPECT_EQ(ended.lParam, 1) << "the save dialog ends with success";
        DestroyWindow(frame);
    }
    files::FileTableListProc() = installed;
}

TEST_F(FileRunners, ACheckBoxRemembersWhetherItWasEverTicked) {
    HWND box = CreateWindowExA(0, "BUTTON", "Keep", WS_CHILD | BS_AUTOCHECKBOX, 0, 0, 60, 12, main_, nullptr, nullptr, nullptr);
    ASSERT_NE(box, nullptr);
    files::FileCheckSubclassInstall(box);
    EXPECT_EQ(GetPropA(box, app::PropName(files::kPropCheckState)), nullptr) << "never ticked";
    SendMessageA(box, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(GetPropA(box, app::PropName(files::kPropCheckState)), app::PropValue(1));
    // Shows that the subclass passes messages on: the state is read from the button, not from the
    // property.
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_CHECKED) << "the box itself still answers";
    SendMessageA(box, BM_SETCHECK, BST_UNCHECKED, 0);
    EXPECT_EQ(GetPropA(box, app::PropName(files::kPropCheckState)), app::PropValue(0));
    // A message the subclass does nothing special with has to reach the button as well.
    SetWindowTextA(box, "Other");
    char text[16] = {};
    GetWindowTextA(box, text, sizeof text);
    EXPECT_STREQ(text, "Other");
    files::FileCheckSubclassRemove(box);
    EXPECT_NE(GetWindowLongPtrA(box, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&files::FileCheckSubclassProc));
    // With property 27 gone, the box could take a new install.
    EXPECT_EQ(GetPropA(box, app::PropName(files::kPropPreviousProc)), nullptr);
    DestroyWindow(box);
}

// The real common dialog with each runner's child template: the caption,
// labels and OK text of the template, its controls inside the frame.
TEST_F(FileRunners, EachTemplateSetsItsTextsOnTheRealDialog) {
    // Static because the lambdas below become plain function pointers and so may not capture;
    // statics can be used without capture.
    static std::vector<int> looked;
    static LPOFNHOOKPROC runnerHook = nullptr;
    static std::function<void(HWND)> inspect;
    // A static outlives the test, so a repeated run would otherwise start with the old entries.
    looked.clear();
    Real() = [](OPENFILENAMEA* ofn) {
        // The runner's own hook is set aside and called from the replacement, so the dialog still
        // gets its real set-up.
        runnerHook = ofn->lpfnHook;
        ofn->lpfnHook = [](HWND child, UINT message, WPARAM wParam, LPARAM lParam) -> UINT_PTR {
            // The runner's hook goes first: the texts it sets at WM_INITDIALOG have to be in place
            // before inspect reads them.
            const UINT_PTR result = runnerHook(child, message, wParam, lParam);
            if (message == WM_INITDIALOG) {
                inspect(child);
                // A posted Cancel ends the modal dialog without a user, once its initialisation is
                // over; the runner then returns FALSE.
                PostMessageA(GetParent(child), WM_COMMAND, IDCANCEL, 0);
            }
            return result;
        };
        // Record has filled Recorded() before it calls Real, so save already tells which of the
        // two dialogs this run asked for.
        return Recorded().save ? GetSaveFileNameA(ofn) : GetOpenFileNameA(ofn);
    };
    const struct {
        BOOL (*run)(FileRunRequest&);
        int templateId, caption, okText, typeLabel;
        std::vector<int> controls;
    } cases[] = {
        {&files::FileSaveTableDialog, IDD_FDLG_SAVE_TABLE, 8040, 8070, 8050, {IDC_FDLG_INFO, IDC_FDLG_HELP}},
        {&files::FileOpenViewFileDialog, IDD_FDLG_OPEN_VIEW_FILE, 8041, 8071, 8051, {IDC_FDLG_INFO, IDC_FDLG_HELP}},
        {&files::FileSaveObjectDialog, IDD_FDLG_SAVE_PICTURE, 8080, 8083, 8081, {IDC_FDLG_HELP}},
        {&files::FileSaveCopyDialog, IDD_FDLG_SAVE_COPY, 8044, 8074, 8054,
         {IDC_FDLG_SCOPE_ALL, IDC_FDLG_SCOPE_SHOWN, IDC_FDLG_SCOPE_CURRENT, IDC_FDLG_PASSWORD_CHECK, IDC_FDLG_PASSWORD}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.templateId);
        // Captures the loop's case by reference, which holds because it is called only during
        // c.run below.
        inspect = [&](HWND child) {
            HWND frame = GetParent(child);
            looked.push_back(c.templateId);
            char text[256] = {};
            GetWindowTextA(frame, text, sizeof text);
            EXPECT_EQ(std::string(text), app::UtilLoadText(c.caption));
            GetDlgItemTextA(frame, IDOK, text, sizeof text);
            EXPECT_EQ(std::string(text), app::UtilLoadText(c.okText));
            GetDlgItemTextA(frame, 1089, text, sizeof text);
            EXPECT_EQ(std::string(text), app::UtilLoadText(c.typeLabel));
            // Searched from the frame, although the template's controls sit in the child dialog
            // inside it.
            for (int id : c.controls) EXPECT_NE(files::FileDlgFindControl(frame, id), nullptr) << id;
            // The password edit takes 16 characters at most.
            if (HWND password = GetDlgItem(child, IDC_FDLG_PASSWORD)) {
                EXPECT_EQ(SendMessageA(password, EM_GETLIMITTEXT, 0, 0), 16);
            }
        };
        FileRunRequest request;
        request.name = name;
        EXPECT_FALSE(c.run(request));
    }
    // The checks inside inspect run only if the hook is reached, so the count proves that all four
    // dialogs really came up.
    EXPECT_EQ(looked.size(), 4u);
    // The closure still refers to a loop variable that is gone, and the static would keep it.
    inspect = nullptr;
}

}  // namespace
