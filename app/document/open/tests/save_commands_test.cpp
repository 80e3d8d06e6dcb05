// File > Save and File > Save As through the command path on a document
// opened from a dBASE table: the file written (read back through
// python3-olefile and by reopening it), the changed state, the recent
// files, and a save that cannot be written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "command_path.h"
#include "dispatcher.h"
#include "document_loader.h"
#include "engine_fixture.h"
#include "file_dialog_accept.h"
#include "file_pickers.h"
#include "layout/view_instance.h"
#include "layout/layouts.h"
#include "layout/views_services.h"
#include "model/view_records.h"
#include "pane/view_section.h"
#include "fields/view_form.h"
#include "neighbours.h"
#include "open_dialog.h"
#include "open_document.h"
#include "platform/win_commdlg.h"
#include "preferences.h"
#include "save_as.h"
#include "save_as_tables.h"
#include "copy_in.h"
#include "schema.h"
#include "table_helpers.h"
#include "table_open.h"
#include "VLMRES_ids.h"
#include "view_context.h"

namespace {

using namespace docopen;
using namespace docopen_test;

struct SaveDoubles : app::RecordsServices, app::MacroServices {
    bool recording = false;
    bool commitFails = false;
    std::vector<int> steps;
    bool MacRecorderIsRecording() override { return recording; }
    void MacRecorderAddStep(int kind, const void*, const char*) override { steps.push_back(kind); }
    int RowCommit(uint16_t*) override {
        Order().push_back("commit");
        return commitFails ? 0 : 1;
    }
    // What the save asked of the view and the records, in order.
    static std::vector<std::string>& Order() {
        static std::vector<std::string> order;
        return order;
    }
};

class SaveCommands : public OpenThroughEngine {
protected:
    void SetUp() override {
        OpenThroughEngine::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        InstallDocumentLoader();
        app::Neighbours n{};
        n.records = &doubles;
        n.macros = &doubles;
        app::InstallNeighbours(n);
        // The views give the document's window its default form, which
        // becomes the current layout.
        views::InstallViewsServices();
        views::InstallFieldObjectsInProgram();
        views::InstallViewSectionOwners();
        app::InstallCommandPath(&path);
        InstallOpenCommands();
        window = OpenDocumentFromFrame((data + "/a/ORDERS.DBF").c_str(), 0);
        ASSERT_NE(window, nullptr);
        doc = OpenDocuments()[0].document;
        doc->changedFlags |= 0x01;
    }
    void TearDown() override {
        for (const OpenDocument& d : std::vector<OpenDocument>(OpenDocuments())) SendMessageA(d.window, WM_CLOSE, 0, 0);
        platform::PumpPendingMessages();
        while (views::ViewInstanceCount()) views::ViewInstanceFree(views::ViewInstanceAt(0));
        views::UninstallViewSectionOwners();
        app::InstallCommandServices(nullptr);
        app::InstallNeighbours(app::Neighbours{});
        SetDocumentReader(nullptr);
        OpenThroughEngine::TearDown();
    }
    void SaveAsAnswering(const std::string& file) {
        platform::AnswerDialog(FILEOPENORD,
                               {platform::DialogStep::SetText(edt1, file), platform::DialogStep::Press(IDOK)});
        Command(app::kCmdSaveAs);
    }
    // The streams python3-olefile finds in the root of `file`, ' '-separated.
    static std::string Streams(const std::string& file) {
        const std::string command = std::string(kPython) +
                                    " -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
                                    "print(' '.join(sorted('/'.join(e) for e in o.listdir())))\" " +
                                    file + " 2>&1";
        std::string out;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buffer[512];
            while (fgets(buffer, sizeof buffer, p)) out += buffer;
            pclose(p);
        }
        return out;
    }
    std::string Recent() {
        char recent[300] = {};
        app::PrefGetString(IDS_PREF_RECENT_1, "", recent, sizeof recent);
        return recent;
    }

    SaveDoubles doubles;
    app::ProgramCommandPath path{&OpenDocumentFromFrame};
    HWND window = nullptr;
    DocumentRecord* doc = nullptr;
};

TEST_F(SaveCommands, SaveWritesTheDocumentFileAndClearsTheChange) {
    const std::string file = doc->name;
    ASSERT_EQ(file, data + "/a/ORDERS.VLM");
    auto* layout = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    ASSERT_NE(layout, nullptr);
    std::snprintf(layout->name, sizeof layout->name, "Renamed");
    EXPECT_TRUE(app::Commands().IsCommandAvailable(app::kCmdSave));
    doubles.recording = true;
    Command(app::kCmdSave);
    EXPECT_EQ(doubles.steps, std::vector<int>{17}) << "the save is recorded";
    EXPECT_TRUE(shown.empty()) << shown[0].first;
    ASSERT_EQ(access(file.c_str(), F_OK), 0);
    const std::string streams = Streams(file);
    EXPECT_NE(streams.find("DOCUMENT"), std::string::npos) << streams;
    EXPECT_EQ(doc->changedFlags, 0);
    EXPECT_EQ(Recent(), file) << "the saved document is not a recent file yet";
    EXPECT_FALSE(app::Commands().IsCommandAvailable(app::kCmdSave)) << "nothing left to save";

    // Reopened, the document has its table and its renamed layout back.
    SendMessageA(window, WM_CLOSE, 0, 0);
    platform::PumpPendingMessages();
    ASSERT_TRUE(OpenDocuments().empty());
    ASSERT_NE(OpenDocumentFromFrame(file.c_str(), 0), nullptr);
    ASSERT_EQ(OpenDocuments().size(), 1u);
    EXPECT_TRUE(OpenDocuments()[0].isFile);
    EXPECT_EQ(std::string(OpenDocuments()[0].document->tables[0]->fileName), data + "/a/ORDERS.DBF");
    DocumentRecord* reopened = OpenDocuments()[0].document;
    ASSERT_GE(views::DocLayoutCount(reopened), 1u);
    const auto* kept = static_cast<const views::LayoutRecord*>(GlobalLock(views::DocLayoutAt(reopened, 0)));
    EXPECT_STREQ(kept->name, "Renamed") << "the renamed layout was saved";
    GlobalUnlock(views::DocLayoutAt(reopened, 0));
}

TEST_F(SaveCommands, ARecordThatCannotBeCommittedIsNotSaved) {
    doubles.commitFails = true;
    Command(app::kCmdSave);
    EXPECT_NE(access(doc->name, F_OK), 0);
    EXPECT_NE(doc->changedFlags, 0);
}

// A field still in edit is ended (its value put into the record) before
// the record is committed; an edit that refuses to end stops the save.
TEST_F(SaveCommands, AFieldInEditEndsBeforeTheRecordIsCommitted) {
    static bool ends = true;
    views::BrowseViewHooks hooks;
    hooks.hasPendingEdit = [](const void*) { return true; };
    hooks.refreshRecord = [](void*) {
        SaveDoubles::Order().push_back("edit ended");
        return ends;
    };
    views::InstallBrowseViewHooks(hooks);
    ASSERT_NE(app::CurrentView().view, nullptr);
    for (const bool ending : {false, true}) {
        SCOPED_TRACE(ending ? "the edit ends" : "the edit refuses");
        ends = ending;
        SaveDoubles::Order().clear();
        Command(app::kCmdSave);
        const std::vector<std::string> expected =
            ending ? std::vector<std::string>{"edit ended", "commit"} : std::vector<std::string>{"edit ended"};
        EXPECT_EQ(SaveDoubles::Order(), expected);
        EXPECT_EQ(access(doc->name, F_OK) == 0, ending) << "saved only after the edit ended";
    }
    views::InstallBrowseViewHooks(views::BrowseViewHooks{});
}

TEST_F(SaveCommands, SaveAsWritesTheChosenPathAndRemembersIt) {
    platform::AnswerDialog(FILEOPENORD, {platform::DialogStep::Press(IDCANCEL)});
    Command(app::kCmdSaveAs);
    EXPECT_EQ(std::string(doc->name), data + "/a/ORDERS.VLM") << "cancelled";
    EXPECT_NE(access(doc->name, F_OK), 0);

    char caption[64] = {};
    GetWindowTextA(window, caption, sizeof caption);
    EXPECT_STREQ(caption, "ORDERS.VLM:Form 1") << "the file name and the view's name";
    const std::string chosen = data + "/b/COPY.VLM";
    SaveAsAnswering(chosen);
    EXPECT_TRUE(shown.empty()) << shown[0].first;
    EXPECT_EQ(std::string(doc->name), chosen);
    GetWindowTextA(window, caption, sizeof caption);
    EXPECT_STREQ(caption, "COPY.VLM:Form 1") << "the window takes the new name and keeps its view's";
    ASSERT_EQ(access(chosen.c_str(), F_OK), 0);
    EXPECT_NE(Streams(chosen).find("DOCUMENT"), std::string::npos);
    EXPECT_EQ(doc->changedFlags, 0);
    EXPECT_EQ(Recent(), chosen);
}

TEST_F(SaveCommands, ASaveThatCannotBeWrittenIsReportedAndChangesNothing) {
    // A folder no one may create files in (root may in a read-only one).
    std::string folder = data + "/locked";
    if (geteuid() == 0) {
        folder = "/proc";
    } else {
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    }
    const std::string before = Recent();
    const std::string chosen = folder + "/NOWHERE.VLM";
    SaveAsAnswering(chosen);
    EXPECT_FALSE(shown.empty()) << "the failure is reported";
    EXPECT_NE(access(chosen.c_str(), F_OK), 0);
    EXPECT_EQ(std::string(doc->name), data + "/a/ORDERS.VLM") << "the document keeps its path";
    EXPECT_NE(doc->changedFlags, 0) << "still changed";
    EXPECT_EQ(Recent(), before);
    EXPECT_TRUE(app::Commands().IsCommandAvailable(app::kCmdSave));
    if (geteuid() != 0) fs::permissions(folder, fs::perms::owner_all);
}

// Closing the last window of a changed document asks; Cancel keeps the
// window, Yes saves (an untitled document through the save-as dialog).
TEST_F(SaveCommands, ClosingAChangedDocumentSavesWhenTheUserSaysYes) {
    const std::string file = doc->name;
    platform::AnswerDialog(IDD_MSGBOX_YESNOCANCEL, {platform::DialogStep::Press(IDCANCEL)});
    SendMessageA(window, WM_CLOSE, 0, 0);
    platform::PumpPendingMessages();
    ASSERT_EQ(OpenDocuments().size(), 1u) << "Cancel keeps the window";
    EXPECT_NE(access(file.c_str(), F_OK), 0);

    platform::AnswerDialog(IDD_MSGBOX_YESNOCANCEL, {platform::DialogStep::Press(IDYES)});
    platform::AnswerDialog(FILEOPENORD, {platform::DialogStep::SetText(edt1, file), platform::DialogStep::Press(IDOK)});
    SendMessageA(window, WM_CLOSE, 0, 0);
    platform::PumpPendingMessages();
    EXPECT_TRUE(OpenDocuments().empty());
    ASSERT_EQ(access(file.c_str(), F_OK), 0) << "Yes saves";
    EXPECT_NE(Streams(file).find("DOCUMENT"), std::string::npos);
}

// The save question names the document as its window's caption does: the
// file name, not the folders before it. A document without a path is named
// by the caption itself.
TEST_F(SaveCommands, TheSaveQuestionNamesTheDocumentAsTheUserKnowsIt) {
    constexpr uint32_t kDocUntitled = 0x1000;
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* named;
    };
    const Case cases[] = {
        {"a document opened from a data file", [] {}, "text:ORDERS.VLM "},
        {"an untitled document without a path",
         [&] {
             doc->flags |= kDocUntitled;
             doc->name[0] = '\0';
             SetWindowTextA(window, "Untitled 1");
         },
         "text:Untitled 1 "},
        {"a document saved under a new name",
         [&] {
             SaveAsAnswering(data + "/b/RENAMED.VLM");
             doc->flags &= ~kDocUntitled;
             doc->changedFlags |= 0x01;
         },
         "text:RENAMED.VLM "},
    };
    for (const Case& c : cases) {
        c.make();
        shown.clear();
        platform::AnswerDialog(IDD_MSGBOX_YESNOCANCEL, {platform::DialogStep::Press(IDCANCEL)});
        SendMessageA(window, WM_CLOSE, 0, 0);
        platform::PumpPendingMessages();
        ASSERT_EQ(OpenDocuments().size(), 1u) << c.what << ": Cancel keeps the window";
        ASSERT_EQ(shown.size(), 1u) << c.what;
        EXPECT_EQ(shown[0].first, IDS_MSG_SAVE_CHANGES) << c.what;
        EXPECT_EQ(shown[0].second, c.named) << c.what;
    }
}

// Saving never replaces a file the document did not read or write. A file
// made at the document's path after it opened (another program's, or
// another window's save) stays as it was: Save says so and asks for a name
// through the save-as dialog, which asks before replacing.
TEST_F(SaveCommands, SaveNeverReplacesAFileTheDocumentDidNotReadOrWrite) {
    const std::string file = doc->name;
    const auto contents = [&] {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    std::ofstream(file, std::ios::binary) << "someone else's";
    platform::AnswerDialog(FILEOPENORD, {platform::DialogStep::Press(IDCANCEL)});
    Command(app::kCmdSave);
    EXPECT_EQ(contents(), "someone else's") << "Save replaced another file";
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].first, IDS_MSG_SAVE_WOULD_REPLACE);
    EXPECT_NE(doc->changedFlags, 0) << "still changed";

    // In the save-as dialog the same name asks before replacing: No keeps
    // the file, Yes replaces it, and from then on Save writes it unasked.
    // The program asks, once; the common dialog does not ask again.
    shown.clear();
    platform::AnswerDialog(IDD_MSGBOX_YESNO, {platform::DialogStep::Press(IDNO)});
    platform::AnswerDialog(FILEOPENORD, {platform::DialogStep::SetText(edt1, file), platform::DialogStep::Press(IDOK),
                                         platform::DialogStep::Press(IDCANCEL)});
    Command(app::kCmdSave);
    EXPECT_EQ(contents(), "someone else's") << "replaced without the user's Yes";
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const auto& m) { return m.first == files::kMsgReplaceFile; }), 1);
    platform::AnswerDialog(IDD_MSGBOX_YESNO, {platform::DialogStep::Press(IDYES)});
    platform::AnswerDialog(FILEOPENORD, {platform::DialogStep::SetText(edt1, file), platform::DialogStep::Press(IDOK)});
    Command(app::kCmdSave);
    EXPECT_NE(Streams(file).find("DOCUMENT"), std::string::npos) << "Yes replaces the file";
    EXPECT_EQ(doc->changedFlags, 0);
    shown.clear();
    platform::ClearDialogAnswers();
    doc->changedFlags |= 0x01;
    Command(app::kCmdSave);
    EXPECT_TRUE(shown.empty()) << "its own file is saved unasked";
    EXPECT_EQ(doc->changedFlags, 0);
}

// A table whose document lies beside it opens that document, with its
// views; opened again, the window already open comes forward. A document
// beside a table that is about another table is left alone: the table
// opens in a new document whose name is no existing file's.
TEST_F(SaveCommands, ATableOpensTheDocumentBesideItAndANewDocumentTakesNoFilesName) {
    const std::string file = doc->name;
    auto* layout = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    ASSERT_NE(layout, nullptr);
    std::snprintf(layout->name, sizeof layout->name, "Kept");
    Command(app::kCmdSave);
    ASSERT_EQ(access(file.c_str(), F_OK), 0);
    SendMessageA(window, WM_CLOSE, 0, 0);
    platform::PumpPendingMessages();
    ASSERT_TRUE(OpenDocuments().empty());

    const std::string table = data + "/a/ORDERS.DBF";
    HWND reopened = OpenDocumentFromFrame(table.c_str(), 0);
    ASSERT_NE(reopened, nullptr);
    ASSERT_EQ(OpenDocuments().size(), 1u);
    EXPECT_TRUE(OpenDocuments()[0].isFile);
    DocumentRecord* saved = OpenDocuments()[0].document;
    EXPECT_EQ(std::string(saved->name), file);
    ASSERT_GE(views::DocLayoutCount(saved), 1u);
    const auto* kept = static_cast<const views::LayoutRecord*>(GlobalLock(views::DocLayoutAt(saved, 0)));
    EXPECT_STREQ(kept->name, "Kept") << "the saved document's view";
    GlobalUnlock(views::DocLayoutAt(saved, 0));
    EXPECT_EQ(OpenDocumentFromFrame(table.c_str(), 0), reopened) << "the open document comes forward";
    EXPECT_EQ(OpenDocuments().size(), 1u);

    // b/ORDERS.VLM is the document of b/OTHER.DBF, saved under that name.
    fs::copy_file(data + "/b/ORDERS.DBF", data + "/b/OTHER.DBF");
    HWND other = OpenDocumentFromFrame((data + "/b/OTHER.DBF").c_str(), 0);
    ASSERT_NE(other, nullptr);
    SaveAsAnswering(data + "/b/ORDERS.VLM");
    ASSERT_EQ(access((data + "/b/ORDERS.VLM").c_str(), F_OK), 0);
    SendMessageA(other, WM_CLOSE, 0, 0);
    platform::PumpPendingMessages();
    ASSERT_EQ(OpenDocuments().size(), 1u);
    HWND third = OpenDocumentFromFrame((data + "/b/ORDERS.DBF").c_str(), 0);
    ASSERT_NE(third, nullptr);
    ASSERT_EQ(OpenDocuments().size(), 2u);
    EXPECT_FALSE(OpenDocuments()[1].isFile);
    EXPECT_EQ(std::string(OpenDocuments()[1].document->name), data + "/b/1ORDERS.VLM");
    EXPECT_EQ(std::string(OpenDocuments()[1].document->tables[0]->fileName), data + "/b/ORDERS.DBF");
}

// Two windows over one table (no document saved yet) get two names, and
// neither may be saved under the other's: each save would replace the
// other window's file.
TEST_F(SaveCommands, TwoWindowsOverOneTableDoNotSaveOverEachOther) {
    HWND second = OpenDocumentFromFrame((data + "/a/ORDERS.DBF").c_str(), 0);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, window);
    ASSERT_EQ(OpenDocuments().size(), 2u);
    DocumentRecord* other = OpenDocuments()[1].document;
    EXPECT_EQ(std::string(other->name), data + "/a/1ORDERS.VLM");
    other->changedFlags |= 0x01;
    Command(app::kCmdSave);  // the second window is current
    ASSERT_EQ(access(other->name, F_OK), 0);
    EXPECT_NE(access(doc->name, F_OK), 0) << "the first window's name was written";

    shown.clear();
    const std::string first = doc->name;
    SaveAsAnswering(first);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].first, IDS_MSG_SAVE_OPEN_ELSEWHERE);
    EXPECT_EQ(std::string(other->name), data + "/a/1ORDERS.VLM") << "the document keeps its name";
    EXPECT_NE(access(first.c_str(), F_OK), 0);
}

// Save As with copies of the document's tables: the second table is a copy
// of ORDERS named ITEMS in data/b, opened beside the first.
class SaveAsWithTableCopies : public SaveCommands {
protected:
    void SetUp() override {
        SaveCommands::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        fs::copy_file(data + "/b/ORDERS.DBF", data + "/b/ITEMS.DBF");
        AddTable(data + "/b/ITEMS.DBF", "ITEMS");
        fs::create_directories(data + "/new");
    }
    void AddTable(const std::string& path, const char* name) {
        TableRecord* t = schema::DocAppendTable(doc);
        ASSERT_NE(t, nullptr);
        std::snprintf(t->fileName, sizeof t->fileName, "%s", path.c_str());
        std::snprintf(t->displayName, sizeof t->displayName, "%s", name);
        t->dataSourceType = kTypeCodeDbase3;
        OpenContext context;
        uint32_t access = 0;
        int differs = 0;
        ASSERT_EQ(DocOpenDocTable(doc, doc->tableCount, &access, &differs, context, 0), 0);
    }
    std::string TablePath(int i) const { return doc->tables[i]->fileName; }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // How many of this process's open files are `path`.
    static int OpenHandlesOn(const std::string& path) {
        int n = 0;
        std::error_code error;
        for (const auto& e : fs::directory_iterator("/proc/self/fd", error)) {
            std::error_code unreadable;
            if (fs::read_symlink(e.path(), unreadable) == fs::path(path)) ++n;
        }
        return n;
    }
    // No temporary or kept copy is left in the folder.
    static void ExpectNoLeftovers(const std::string& folder) {
        for (const auto& e : fs::directory_iterator(folder)) {
            const std::string name = e.path().filename().string();
            EXPECT_EQ(name.find(".vlcopy"), std::string::npos) << name;
            EXPECT_EQ(name.find(".vlkeep"), std::string::npos) << name;
            EXPECT_NE(name.rfind("VLS", 0), 0u) << name << ": a found-records folder was left";
        }
    }
    static HWND ChildWith(HWND dialog, int id) {
        for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            if (GetDlgItem(c, id)) return c;
        return nullptr;
    }
    static std::string TextOf(HWND window) {
        char text[300] = {};
        GetWindowTextA(window, text, sizeof text);
        return text;
    }
    // One table dialog's answer: the name typed ("" keeps the proposal) and
    // the radio button chosen (0 cancels the dialog).
    struct TableAnswer {
        std::string file;
        int choice;
    };
    // What a table dialog showed.
    struct TableDialogSeen {
        std::string name, folder, title;
        std::vector<std::string> labels;
        bool passwordShown;
    };
    // File > Save As with the tables as `file`, each table dialog answered
    // from `answers` in turn (one left over is a test failure).
    void SaveAsAnsweringTables(const std::string& file, std::vector<TableAnswer> answers) {
        tableDialogs.clear();
        auto next = std::make_shared<size_t>(0);
        platform::AnswerDialog(FILEOPENORD, {platform::DialogStep::Run([this, file, answers, next](HWND d) {
            if (HWND main = ChildWith(d, IDC_SAVE_AS_WITH_TABLES)) {
                CheckRadioButton(main, IDC_SAVE_AS_WITH_TABLES, IDC_SAVE_AS_FILE_ONLY, IDC_SAVE_AS_WITH_TABLES);
                SetDlgItemTextA(d, edt1, file.c_str());
                platform::DialogStep::Press(IDOK).apply(d);
                return;
            }
            HWND child = ChildWith(d, IDC_FDLG_SCOPE_ALL);
            ASSERT_NE(child, nullptr) << "a table's dialog shows its choices";
            char folder[300] = {};
            SendMessageA(d, CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder));
            TableDialogSeen seen{TextOf(GetDlgItem(d, edt1)), folder, TextOf(d), {}, false};
            for (int id : {IDC_FDLG_SCOPE_ALL, IDC_FDLG_SCOPE_SHOWN, IDC_FDLG_SCOPE_CURRENT})
                seen.labels.push_back(TextOf(GetDlgItem(child, id)));
            seen.passwordShown = IsWindowVisible(GetDlgItem(child, IDC_FDLG_PASSWORD));
            tableDialogs.push_back(seen);
            ASSERT_LT(*next, answers.size()) << "a table dialog too many";
            const TableAnswer& a = answers[(*next)++];
            if (a.choice == 0) {
                platform::DialogStep::Press(IDCANCEL).apply(d);
                return;
            }
            CheckRadioButton(child, IDC_FDLG_SCOPE_ALL, IDC_FDLG_SCOPE_CURRENT, a.choice);
            if (!a.file.empty()) SetDlgItemTextA(d, edt1, a.file.c_str());
            platform::DialogStep::Press(IDOK).apply(d);
        })});
        // The dialog asks before an existing file is named; yes.
        platform::AnswerDialog(IDD_MSGBOX_YESNO, {platform::DialogStep::Press(IDYES)});
        Command(app::kCmdSaveAs);
        EXPECT_EQ(*next, answers.size()) << "every table was asked for";
        replaceAsked.clear();
        for (auto m = shown.begin(); m != shown.end();) {
            if (m->first != files::kMsgReplaceFile) {
                ++m;
                continue;
            }
            replaceAsked.push_back(m->second);
            m = shown.erase(m);
        }
    }
    std::vector<TableDialogSeen> tableDialogs;
    std::vector<std::string> replaceAsked;  // the files the replace question named
};

TEST_F(SaveAsWithTableCopies, TwoTablesMoveToTheNewFolderAndTheCopyReopensWithTheirPaths) {
    const std::string target = data + "/new/SHOP.VLM";
    ASSERT_GT(OpenHandlesOn(data + "/a/ORDERS.DBF"), 0) << "the engine keeps its tables' files open";
    ASSERT_EQ(SaveAsWithTables(doc, target, 0), 1);
    EXPECT_TRUE(shown.empty()) << shown[0].first;
    EXPECT_EQ(std::string(doc->name), target);
    EXPECT_EQ(TablePath(0), data + "/new/ORDERS.DBF");
    EXPECT_EQ(TablePath(1), data + "/new/ITEMS.DBF");
    EXPECT_EQ(Read(data + "/new/ORDERS.DBF"), Read(data + "/a/ORDERS.DBF"));
    ExpectNoLeftovers(data + "/new");
    // The live document reads its tables from the copies now.
    ASSERT_TRUE(TableIsOpen(doc->tables[0]));
    EXPECT_EQ(OpenHandlesOn(data + "/a/ORDERS.DBF"), 0);
    EXPECT_GT(OpenHandlesOn(data + "/new/ORDERS.DBF"), 0);

    SendMessageA(window, WM_CLOSE, 0, 0);
    platform::PumpPendingMessages();
    ASSERT_NE(OpenDocumentFromFrame(target.c_str(), 0), nullptr);
    DocumentRecord* reopened = OpenDocuments()[0].document;
    ASSERT_EQ(reopened->tableCount, 2);
    EXPECT_EQ(std::string(reopened->tables[0]->fileName), data + "/new/ORDERS.DBF");
    EXPECT_EQ(std::string(reopened->tables[1]->fileName), data + "/new/ITEMS.DBF");
    EXPECT_TRUE(TableIsOpen(reopened->tables[1]));
}

TEST_F(SaveAsWithTableCopies, ACopyKeepsTheDocumentsNameAndTables) {
    const std::string a = data + "/a/ORDERS.VLM";
    ASSERT_EQ(SaveAsWithTables(doc, data + "/new/SHOP.VLM", kSaveAsCopy), 1);
    EXPECT_EQ(std::string(doc->name), a);
    EXPECT_EQ(TablePath(1), data + "/b/ITEMS.DBF");
    EXPECT_TRUE(fs::exists(data + "/new/SHOP.VLM"));
    EXPECT_TRUE(fs::exists(data + "/new/ITEMS.DBF"));
}

TEST_F(SaveAsWithTableCopies, RefusedPlacesSaveNothing) {
    const std::string old = doc->name;
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::string target;
        int message;
    };
    const std::vector<Case> cases = {
        {"two tables onto one name", [&] { AddTable(data + "/b/ORDERS.DBF", "ORDERS2"); }, data + "/new/SHOP.VLM",
         IDS_MSG_SAVE_AS_SAME_TARGET},
        {"a table onto itself", [] {}, data + "/a/SHOP.VLM", IDS_MSG_SAVE_AS_ONTO_ITSELF},
        {"a shared document over its own file", [&] { doc->flags |= 0x200; }, old, IDS_MSG_SAVE_AS_SHARED},
    };
    for (const Case& c : cases) {
        c.prepare();
        shown.clear();
        EXPECT_EQ(SaveAsWithTables(doc, c.target, 0), 0) << c.what;
        ASSERT_EQ(shown.size(), 1u) << c.what;
        EXPECT_EQ(shown[0].first, c.message) << c.what;
        EXPECT_EQ(std::string(doc->name), old) << c.what;
        EXPECT_FALSE(fs::exists(c.target) && c.target != old) << c.what;
        EXPECT_FALSE(fs::exists(data + "/new/ITEMS.DBF")) << c.what;
    }
    // Saved document-only, a shared document is refused over itself too.
    shown.clear();
    EXPECT_NE(SaveAsDocumentOnly(doc, old, 0), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, IDS_MSG_SAVE_AS_SHARED);
}

TEST_F(SaveAsWithTableCopies, ATableAlreadyInTheTargetFolderStaysWhenAskedTo) {
    ASSERT_EQ(SaveAsWithTables(doc, data + "/a/SHOP.VLM", 0, true), 1);
    EXPECT_TRUE(shown.empty()) << shown[0].first;
    EXPECT_EQ(TablePath(0), data + "/a/ORDERS.DBF");
    EXPECT_EQ(TablePath(1), data + "/a/ITEMS.DBF");
    EXPECT_TRUE(fs::exists(data + "/a/ITEMS.DBF"));
}

TEST_F(SaveAsWithTableCopies, AFailureOnTheSecondTableKeepsTheOldTarget) {
    const std::string oldTarget = data + "/new/ORDERS.DBF";
    std::ofstream(oldTarget) << "old orders";
    fs::remove(data + "/b/ITEMS.DBF");  // the second table cannot be copied
    const std::string old = doc->name;
    EXPECT_EQ(SaveAsWithTables(doc, data + "/new/SHOP.VLM", 0), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, IDS_MSG_COPY_IN_FAILED);
    EXPECT_EQ(Read(oldTarget), "old orders");
    EXPECT_FALSE(fs::exists(data + "/new/SHOP.VLM"));
    EXPECT_EQ(std::string(doc->name), old);
    EXPECT_EQ(TablePath(0), data + "/a/ORDERS.DBF");
    ExpectNoLeftovers(data + "/new");
}

TEST_F(SaveAsWithTableCopies, ADocumentThatCannotBeWrittenPutsTheOldTablesBack) {
    const std::string oldTarget = data + "/new/ORDERS.DBF";
    std::ofstream(oldTarget) << "old orders";
    fs::create_directories(data + "/new/SHOP.VLM");  // a folder where the document file would go
    EXPECT_EQ(SaveAsWithTables(doc, data + "/new/SHOP.VLM", 0), 0);
    EXPECT_FALSE(shown.empty()) << "the failure is reported";
    EXPECT_EQ(Read(oldTarget), "old orders") << "the replaced table came back";
    EXPECT_FALSE(fs::exists(data + "/new/ITEMS.DBF")) << "a new copy goes again";
    EXPECT_EQ(TablePath(1), data + "/b/ITEMS.DBF");
    ExpectNoLeftovers(data + "/new");
}

TEST_F(SaveAsWithTableCopies, TablesForATemporaryCopyGoToAFolderThatIsRemovedAfter) {
    const std::string temporary = data + "/tmp";
    fs::create_directories(temporary);
    const char* before = getenv("TMPDIR");
    const std::string kept = before ? before : "";
    setenv("TMPDIR", temporary.c_str(), 1);
    const int saved = SaveAsWithTables(doc, data + "/new/MAILED.VLM", kSaveAsTempTables);
    if (before) setenv("TMPDIR", kept.c_str(), 1); else unsetenv("TMPDIR");
    EXPECT_EQ(saved, 1);
    EXPECT_TRUE(fs::exists(data + "/new/MAILED.VLM"));
    EXPECT_FALSE(fs::exists(data + "/new/ORDERS.DBF")) << "the tables do not go next to the document";
    EXPECT_TRUE(fs::is_empty(temporary)) << "the temporary folder is removed";
    EXPECT_EQ(TablePath(1), data + "/b/ITEMS.DBF") << "the document keeps its own tables";
}

// File > Save As: the document file alone unless the user asks for its
// tables too; then they move beside the new document and the window's
// document reads them there. The dialog offers the document's name.
TEST_F(SaveAsWithTableCopies, TheSaveAsDialogSavesTheTablesWhenAsked) {
    std::string proposed = "unread";
    auto choose = [&](bool withTables, const std::string& file) {
        platform::AnswerDialog(FILEOPENORD, {platform::DialogStep::Run([&, withTables](HWND d) {
                                                 // A table's own dialog: its proposal, copied whole.
                                                 if (ChildWith(d, IDC_FDLG_SCOPE_ALL)) {
                                                     platform::DialogStep::Press(IDOK).apply(d);
                                                     return;
                                                 }
                                                 char text[300] = {};
                                                 GetDlgItemTextA(d, edt1, text, sizeof text);
                                                 proposed = text;
                                                 HWND radio = nullptr;
                                                 for (HWND c = GetWindow(d, GW_CHILD); c && !radio;
                                                      c = GetWindow(c, GW_HWNDNEXT))
                                                     radio = GetDlgItem(c, IDC_SAVE_AS_WITH_TABLES);
                                                 ASSERT_NE(radio, nullptr) << "the Save As choice is shown";
                                                 if (withTables)
                                                     CheckRadioButton(GetParent(radio), IDC_SAVE_AS_WITH_TABLES,
                                                                      IDC_SAVE_AS_FILE_ONLY, IDC_SAVE_AS_WITH_TABLES);
                                             }),
                                             platform::DialogStep::Run([file](HWND d) {
                                                 if (ChildWith(d, IDC_FDLG_SCOPE_ALL)) return;
                                                 SetDlgItemTextA(d, edt1, file.c_str());
                                                 platform::DialogStep::Press(IDOK).apply(d);
                                             })});
        Command(app::kCmdSaveAs);
    };
    choose(false, data + "/new/ALONE.VLM");
    EXPECT_EQ(proposed, "ORDERS.VLM") << "the name made for a document over a table";
    EXPECT_EQ(std::string(doc->name), data + "/new/ALONE.VLM");
    EXPECT_FALSE(fs::exists(data + "/new/ITEMS.DBF")) << "the file alone by default";
    EXPECT_EQ(TablePath(1), data + "/b/ITEMS.DBF");

    choose(true, data + "/new/SHOP.VLM");
    EXPECT_EQ(proposed, "ALONE.VLM") << "a saved document proposes its name";
    EXPECT_TRUE(shown.empty()) << shown[0].first;
    EXPECT_EQ(std::string(doc->name), data + "/new/SHOP.VLM");
    EXPECT_EQ(TablePath(0), data + "/new/ORDERS.DBF");
    EXPECT_EQ(TablePath(1), data + "/new/ITEMS.DBF");
    EXPECT_EQ(Recent(), data + "/new/SHOP.VLM");
    char caption[64] = {};
    GetWindowTextA(window, caption, sizeof caption);
    EXPECT_STREQ(caption, "SHOP.VLM:Form 1");
}

// Save As with the tables asks each table where and how it goes: its own
// file name in the new document's folder is proposed; a name another table
// goes to is refused and asked again; "leave where it is" keeps the
// table's file; a table saved onto itself or a cancelled table dialog ends
// the Save As with nothing saved.
TEST_F(SaveAsWithTableCopies, EachTableIsAskedWhereAndHowItGoes) {
    const std::string old = doc->name;
    SaveAsAnsweringTables(data + "/new/SHOP.VLM", {{"", IDC_FDLG_SCOPE_ALL}, {"", 0}});
    EXPECT_EQ(std::string(doc->name), old) << "cancelled at the second table";
    EXPECT_FALSE(fs::exists(data + "/new/SHOP.VLM"));
    EXPECT_FALSE(fs::exists(data + "/new/ORDERS.DBF"));
    EXPECT_TRUE(shown.empty()) << shown[0].first;

    // Onto itself: the choice ends at once, whatever the other tables would say.
    int asked = 0;
    std::vector<SaveAsPlacement> placements;
    EXPECT_FALSE(SaveAsChooseTablePlaces(doc, data + "/new/SHOP.VLM",
                                         [&](uint16_t, const std::string&) {
                                             ++asked;
                                             return TablePlaceAnswer{true, data + "/a/orders.dbf", IDC_FDLG_SCOPE_ALL};
                                         },
                                         &placements));
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, IDS_MSG_SAVE_AS_ONTO_ITSELF);

    shown.clear();
    SaveAsAnsweringTables(data + "/new/SHOP.VLM", {{"", IDC_FDLG_SCOPE_ALL},
                                                   {data + "/new/ORDERS.DBF", IDC_FDLG_SCOPE_ALL},
                                                   {data + "/b/ELSEWHERE.DBF", IDC_FDLG_SCOPE_CURRENT}});
    ASSERT_EQ(tableDialogs.size(), 3u);
    EXPECT_EQ(tableDialogs[0].name, "ORDERS.DBF");
    EXPECT_EQ(tableDialogs[0].folder, data + "/new");
    EXPECT_EQ(tableDialogs[0].title, "Save the table ORDERS as");
    EXPECT_EQ(tableDialogs[0].labels, (std::vector<std::string>{"Copy &all records", "Copy only the &found records",
                                                                "&Leave the table where it is"}));
    EXPECT_FALSE(tableDialogs[0].passwordShown);
    EXPECT_EQ(tableDialogs[1].name, "ITEMS.DBF");
    EXPECT_EQ(tableDialogs[1].title, "Save the table ITEMS as");
    EXPECT_EQ(tableDialogs[2].name, "ORDERS.DBF") << "the refused name is offered again";
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, IDS_MSG_SAVE_AS_SAME_TARGET);
    EXPECT_EQ(std::string(doc->name), data + "/new/SHOP.VLM");
    EXPECT_EQ(TablePath(0), data + "/new/ORDERS.DBF");
    EXPECT_EQ(TablePath(1), data + "/b/ITEMS.DBF") << "left where it is";
    EXPECT_FALSE(fs::exists(data + "/b/ELSEWHERE.DBF")) << "the name typed beside that choice is not used";
    EXPECT_EQ(Read(data + "/new/ORDERS.DBF"), Read(data + "/a/ORDERS.DBF"));
    ExpectNoLeftovers(data + "/new");
}

// "Copy only the found records" writes a new file of the table's records
// through the installed record copy, in the table's folder beside the
// document; a copy that fails is reported once and nothing is saved.
TEST_F(SaveAsWithTableCopies, TheFoundRecordsOfATableGoAsANewFile) {
    static std::vector<std::pair<uint16_t, std::string>> asked;
    static bool fail = false;
    asked.clear();
    InstallSaveAsRecordsCopy([](DocumentRecord*, uint16_t tableId, const std::string& path, std::string* made) {
        asked.push_back({tableId, path});
        if (fail) {
            std::ofstream(path) << "half";
            return -9979;
        }
        std::ofstream(path) << "found records";
        std::ofstream(path.substr(0, path.size() - 4) + ".DBT") << "memo";
        *made = path;
        return 0;
    });
    const std::string old = doc->name;
    fail = true;
    SaveAsAnsweringTables(data + "/new/SHOP.VLM", {{"", IDC_FDLG_SCOPE_SHOWN}, {"", IDC_FDLG_SCOPE_ALL}});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, IDS_MSG_SAVE_AS_RECORDS_FAILED);
    EXPECT_EQ(std::string(doc->name), old);
    EXPECT_TRUE(fs::is_empty(data + "/new")) << "nothing of the failed copy is left";

    fail = false;
    shown.clear();
    SaveAsAnsweringTables(data + "/new/SHOP.VLM", {{"", IDC_FDLG_SCOPE_ALL}, {"", IDC_FDLG_SCOPE_SHOWN}});
    InstallSaveAsRecordsCopy(nullptr);
    EXPECT_TRUE(shown.empty()) << shown[0].first;
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].first, 2);
    EXPECT_EQ(TablePath(1), data + "/new/ITEMS.DBF");
    EXPECT_EQ(Read(data + "/new/ITEMS.DBF"), "found records");
    EXPECT_EQ(Read(data + "/new/ITEMS.DBT"), "memo") << "the files made beside the table go with it";
    EXPECT_EQ(Read(data + "/new/ORDERS.DBF"), Read(data + "/a/ORDERS.DBF"));
    ExpectNoLeftovers(data + "/new");
}

// A Save As dialog that cannot be shown is reported (-900, message 33104)
// and nothing is saved.
TEST_F(SaveCommands, ASaveAsDialogThatFailsIsReported) {
    const std::string old = doc->name;
    platform::RefuseDialog(FILEOPENORD);
    Command(app::kCmdSaveAs);
    platform::ClearDialogAnswers();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, 33104);
    EXPECT_EQ(std::string(doc->name), old);
}

// The Save As choices by the chosen type's text: a template goes with its
// tables only, a companion file has its own labels.
TEST(SaveAsChoices, FollowTheChosenType) {
    const struct {
        const char* type;
        int fileOnly, withTables;
        bool fileOnlyEnabled;
    } cases[] = {
        {"Vellomar documents (*.vlm)", IDS_SAVE_AS_FILE_ONLY, IDS_SAVE_AS_WITH_TABLES, true},
        {"Vellomar Transfer File (*.VMT)", IDS_SAVE_AS_FILE_ONLY, IDS_SAVE_AS_WITH_TABLES, false},
        {"Macros and menus (*.mlm)", IDS_SAVE_AS_COMPANION_ONLY, IDS_SAVE_AS_COMPANION_WITH_DOCUMENT, true},
        {"", IDS_SAVE_AS_FILE_ONLY, IDS_SAVE_AS_WITH_TABLES, true},
        {"vmt", IDS_SAVE_AS_FILE_ONLY, IDS_SAVE_AS_WITH_TABLES, true},
    };
    for (const auto& c : cases) {
        const docopen::SaveAsChoices choices = docopen::SaveAsChoicesFor(c.type);
        EXPECT_EQ(choices.fileOnlyLabel, c.fileOnly) << c.type;
        EXPECT_EQ(choices.withTablesLabel, c.withTables) << c.type;
        EXPECT_EQ(choices.fileOnlyEnabled, c.fileOnlyEnabled) << c.type;
    }
}

// A document of the work folder opens as a copy in the program folder: its
// table is copied beside it under the first free number when a table of
// that name is there already, and the copy names the copied table.
TEST_F(SaveCommands, ADocumentOfTheWorkFolderOpensAsACopyWithItsTables) {
    const std::string work = data + "/a", program = data + "/b";
    Command(app::kCmdSave);
    SendMessageA(window, WM_CLOSE, 0, 0);
    platform::PumpPendingMessages();
    ASSERT_TRUE(OpenDocuments().empty());

    // Missing, and outside the work folder (a longer folder name is another folder).
    fs::create_directories(data + "/ab");
    fs::copy_file(work + "/ORDERS.VLM", data + "/ab/ORDERS.VLM");
    static std::vector<std::string> asked;
    static int suffixOffered = 0;
    auto numbered = [](HWND, const std::vector<std::string>& existing, int suffix) {
        asked = existing;
        suffixOffered = suffix;
        return files::kCopyNumbered;
    };
    const struct { std::string path; int message; } refused[] = {
        {work + "/NONE.VLM", IDS_MSG_COPY_IN_MISSING}, {data + "/ab/ORDERS.VLM", IDS_MSG_COPY_IN_OUTSIDE}};
    for (const auto& r : refused) {
        shown.clear();
        EXPECT_EQ(FileOpenFromWorkFolder(r.path, work, program, nullptr, numbered), nullptr) << r.path;
        ASSERT_EQ(shown.size(), 1u) << r.path;
        EXPECT_EQ(shown[0].first, r.message) << r.path;
    }

    // The companion name stands for the document.
    HWND copy = FileOpenFromWorkFolder(work + "/ORDERS.MLM", work, program, nullptr, numbered);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(asked, std::vector<std::string>{program + "/ORDERS.DBF"});
    EXPECT_EQ(suffixOffered, 1);
    ASSERT_EQ(OpenDocuments().size(), 1u);
    const DocumentRecord* opened = OpenDocuments()[0].document;
    EXPECT_EQ(std::string(opened->name), program + "/ORDERS1.VLM");
    EXPECT_EQ(std::string(opened->tables[0]->fileName), program + "/ORDERS1.DBF");
    EXPECT_TRUE(TableIsOpen(opened->tables[0]));
    EXPECT_TRUE(fs::exists(work + "/ORDERS.DBF")) << "the original stays";

    // Cancelled, nothing is copied or opened.
    SendMessageA(copy, WM_CLOSE, 0, 0);
    platform::PumpPendingMessages();
    auto cancel = [](HWND, const std::vector<std::string>&, int) { return files::kCopyCancel; };
    EXPECT_EQ(FileOpenFromWorkFolder(work + "/ORDERS.VLM", work, program, nullptr, cancel), nullptr);
    platform::PumpPendingMessages();
    EXPECT_TRUE(OpenDocuments().empty());
    EXPECT_FALSE(fs::exists(program + "/ORDERS2.DBF"));
}

}  // namespace
