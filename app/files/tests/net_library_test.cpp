// Internet opens, saves and publishing against a recording fake of the
// Internet component's entry points.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "core_fixture.h"
#include "doc_info.h"
#include "document_records.h"
#include "downloaded_files.h"
#include "files_services.h"
#include "net_library.h"
#include "platform/net_component.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "preferences.h"

namespace net_library_test {

namespace fs = std::filesystem;
using platform::DialogStep;

struct Fake {
    std::vector<std::string> calls;
    int initStatus = 0;
    int openStatus = 0;
    int saveStatus = 0;
    // The entry point that FakeSymbol pretends not to find.
    std::string missing;
    // NETOpen: the location reported and the bytes downloaded.
    std::string location;
    std::string downloaded;
    std::string downloadPath;
    std::string typeList;
    // Starts at -1, so an entry of 0 shows that the type callback really set it.
    int defaultEntry = -1;
    // NETSaveAs: the chosen type and name, and what the save callback made.
    std::string defaultName;
    std::string typeDescription = "HTML file (*.htm;*.html)";
    std::string saveName;
    int saveFlags = 0;
    int saveCallbackResult = 0;
    std::string produced;
    std::string producedData;
    std::vector<std::string> extras;
    // Taken while the save runs, because the temporary folder is gone once the call under test
    // returns.
    bool extrasExisted = true;
    // NETStoreMultipleFiles.
    std::string storeFolder;
    std::vector<std::string> stored;
    std::string storeText1, storeText2;
    bool storeOptions = false;
};
// Set between SetUp and TearDown of a test. The entry points use it without a check, so none may
// be called outside that time.
Fake* fake = nullptr;

void Note(const char* name) { fake->calls.emplace_back(name); }

// A file that cannot be opened reads as empty text, so a test that must tell a missing file from
// an empty one checks existence separately.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

extern "C" {
int NetFakeInit(const char*, netcomp::HelpCallback) { return Note("NETInit"), fake->initStatus; }
void NetFakeClean() { Note("NETClean"); }
int NetFakeAvailable() { return 0; }
int NetFakeOpen(HWND, char* location, int locationSize, char* localFile, int localSize, char*, int, uint16_t*,
             netcomp::TypeCallback types, int) {
    Note("NETOpen");
    char list[netcomp::kTypeListSize] = {};
    // The type callback runs before the status is looked at, so the type list is recorded for a
    // failing open too.
    types(0, list, sizeof list, &fake->defaultEntry);
    fake->typeList = list;
    if (fake->openStatus != 0) return fake->openStatus;
    // The download has to exist before the call returns, since the code under test takes the file
    // from the path reported here.
    std::ofstream(fake->downloadPath, std::ios::binary) << fake->downloaded;
    std::snprintf(location, static_cast<size_t>(locationSize), "%s", fake->location.c_str());
    std::snprintf(localFile, static_cast<size_t>(localSize), "%s", fake->downloadPath.c_str());
    return 0;
}
int NetFakeSaveAs(HWND, char*, int, char* localFile, char*, netcomp::TypeCallback types, netcomp::SaveCallback save,
               int flags) {
    Note("NETSaveAs");
    // localFile works both ways: it comes in with the offered name, and the save callback replaces
    // it with the path of the produced file. The offered name must therefore be copied first.
    fake->defaultName = localFile;
    fake->saveFlags = flags;
    char list[netcomp::kTypeListSize] = {};
    types(0, list, sizeof list, &fake->defaultEntry);
    fake->typeList = list;
    // The request points into the buffer and into the Fake's own strings, which stay in place for
    // the length of the callback.
    netcomp::SaveRequest request{localFile, netcomp::kLocalFileSize, fake->typeDescription.c_str(), nullptr,
                                 fake->saveName.c_str()};
    fake->saveCallbackResult = save(&request);
    fake->produced = localFile;
    // Read here, because the produced file is deleted with its temporary folder before the test
    // can look.
    fake->producedData = ReadAll(localFile);
    // The extra files come as one block of texts, each ended by a zero, with an empty text closing
    // the list. A null pointer means there are none.
    for (const char* p = request.extraFiles; p && *p; p += std::strlen(p) + 1) {
        fake->extras.emplace_back(p);
        fake->extrasExisted = fake->extrasExisted && fs::exists(p);
    }
    // The status is given after the callback has run, so a test can let the file be produced and
    // still report a failure or a cancel.
    return fake->saveStatus;
}
void NetFakeOptions(HWND) { Note("NETOptions"); }
int NetFakeRetrieve(const char*, char*, int) { return Note("NETRetrieveFile"), 0; }
int NetFakeStore(HWND, const char* folder, const char* const* files, int count, int, const netcomp::StoreOptions* o) {
    Note("NETStoreMultipleFiles");
    fake->storeFolder = folder;
    // Keeps the bare file names, because the folder they come from is temporary.
    for (int i = 0; i < count; ++i) fake->stored.push_back(fs::path(files[i]).filename().string());
    fake->storeOptions = o != nullptr;
    if (o) {
        // Marks a null text, so that it can be told from one passed as empty.
        fake->storeText1 = o->text1 ? o->text1 : "(null)";
        fake->storeText2 = o->text2 ? o->text2 : "(null)";
    }
    return 0;
}
int NetFakeBrowse(HWND, char*, int) { return Note("NETBrowse"), 0; }
}

void* FakeSymbol(void*, const char* name) {
    // Withholding one name lets a test see how the binding copes with an incomplete component.
    if (fake->missing == name) return nullptr;
    static const std::map<std::string, void*> entries = {
        {"NETInit", reinterpret_cast<void*>(&NetFakeInit)},
        {"NETClean", reinterpret_cast<void*>(&NetFakeClean)},
        {"NETAvailable", reinterpret_cast<void*>(&NetFakeAvailable)},
        {"NETOpen", reinterpret_cast<void*>(&NetFakeOpen)},
        {"NETSaveAs", reinterpret_cast<void*>(&NetFakeSaveAs)},
        {"NETOptions", reinterpret_cast<void*>(&NetFakeOptions)},
        {"NETRetrieveFile", reinterpret_cast<void*>(&NetFakeRetrieve)},
        {"NETStoreMultipleFiles", reinterpret_cast<void*>(&NetFakeStore)},
        {"NETBrowse", reinterpret_cast<void*>(&NetFakeBrowse)},
    };
    const auto it = entries.find(name);
    // Names outside the table are not found either, as with a real library lookup.
    return it == entries.end() ? nullptr : it->second;
}

// What the program's side was asked to do.
struct Program {
    std::vector<std::string> opened;
    // Read at the moment of opening, so a test can compare the bytes the program would have seen.
    std::string openedData;
    int pages = 3;  // content pages + 1
    bool index = false;
    int saves = 0;
    uint32_t saveMode = 0;
};
// The replacement functions capture nothing, so they reach the test's Program through this
// pointer.
Program* program = nullptr;

// Counts how often the library source was opened, which shows whether a failed binding is tried
// again.
int opens = 0;

// Joins the fake component and the fake program to the code under test, and gives each test an
// empty work folder, an empty program folder and a current document named Sales.VLM.
class NetLibrary : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // Message boxes are answered in advance, so no test waits for a user.
        for (int t : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP}) platform::AnswerDialog(t, {DialogStep::Key(VK_RETURN)});
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {DialogStep::Key(VK_RETURN)});
        fake = &fake_;
        program = &program_;
        // Binding results are remembered, failures too, so the state of an earlier test has to go
        // before the new source is installed.
        files::NetLibraryReset();
        files::NetLibrarySource source;
        source.open = []() -> void* {
            ++opens;
            // Any non-null value serves as the library handle; FakeSymbol ignores it.
            return fake;
        };
        source.symbol = &FakeSymbol;
        // The handle is the fixture's own member, so there is nothing to release.
        source.close = [](void*) {};
        files::NetInstallLibrarySource(source);
        files::NetProgramCalls calls;
        calls.openDocument = [](const char* path) -> intptr_t {
            program->opened.emplace_back(path);
            program->openedData = ReadAll(path);
            return 1;
        };
        calls.publishHtml = [](HWND, const char* target, bool, bool* withIndex) {
            *withIndex = program->index;
            std::ofstream(target) << "first page";
            // Page 1 is the target itself and page 0 does not exist. -1 is the last page and -2
            // the index, so three pages with an index add -2, -1, 2 and 3.
            for (int page = program->index ? -2 : -1; page <= program->pages; ++page)
                if (page != 0 && page != 1) std::ofstream(std::string(target) + "#" + std::to_string(page)) << page;
            return program->pages;
        };
        // Must build the same names as publishHtml above, or the pages handed over would not be
        // found on disk.
        calls.pageName = [](const std::string& target, int page) { return target + "#" + std::to_string(page); };
        calls.saveDocument = [](DocumentRecord*, const char* target, uint32_t mode) {
            ++program->saves;
            program->saveMode = mode;
            std::ofstream(target) << "document bytes";
            return 0;
        };
        files::NetInstallProgramCalls(calls);
        work_ = fs::path(root_) / "work";
        programFolder_ = fs::path(root_) / "program";
        fs::create_directories(work_);
        fs::create_directories(programFolder_);
        // The copies made for names already in use go to this folder. The setting is written with
        // its closing slash.
        app::RegWriteAppString(IDS_APPKEY_PROGRAM_FOLDER, app::App().languageCode, (programFolder_.string() + "/").c_str());
        startFolder_ = fs::current_path();
        // Downloads under a new name go to the current folder, so the test moves into its own work
        // folder.
        ASSERT_EQ(chdir(work_.c_str()), 0);
        fake_.downloadPath = (fs::path(root_) / "download.tmp").string();
        std::snprintf(doc_.name, sizeof doc_.name, "%s", (work_ / "Sales.VLM").c_str());
        // The view borrows the fixture's record, and TearDown takes it away again before the
        // record's contents are freed.
        app::CurrentView().document = &doc_;
        opens = 0;
    }
    void TearDown() override {
        // Runs first, while the fake component and its functions are still in place.
        files::NetLibraryReset();
        files::NetInstallLibrarySource({});
        files::NetInstallProgramCalls({});
        app::CurrentView().document = nullptr;
        files::DocInfoFree(&doc_);
        // Leaves the work folder before the base class clears up, so the process is not left in a
        // folder that may be removed.
        fs::current_path(startFolder_);
        fake = nullptr;
        program = nullptr;
        CoreTest::TearDown();
    }

    // Shows what a test left behind in the program folder.
    std::vector<std::string> ProgramFolderFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(programFolder_)) names.push_back(e.path().filename().string());
        return names;
    }

    Fake fake_;
    Program program_;
    fs::path work_, programFolder_;
    DocumentRecord doc_{};
    fs::path startFolder_;
};

TEST_F(NetLibrary, ANewNameLandsInTheCurrentFolderAndOpensUntrusted) {
    // The file name ends at the question mark, so the document becomes Budget.vlm.
    fake_.location = "http://example.org/docs/Budget.vlm?version=2";
    fake_.downloaded = "budget bytes";
    EXPECT_EQ(files::NetOpenDocument(), 0);
    // Each type is a description and an extension, each ended by the character 1. The default
    // entry counts from 0, so 0 is the template.
    EXPECT_EQ(fake_.typeList, "Quarn Vellomar (*.VMT)\1.VMT\1Quarn Vellomar (*.VLM)\1.VLM\1");
    EXPECT_EQ(fake_.defaultEntry, 0) << "the open starts as a template";
    ASSERT_EQ(program_.opened.size(), 1u);
    EXPECT_EQ(fs::path(program_.opened[0]).filename(), "Budget.vlm");
    EXPECT_EQ(program_.openedData, "budget bytes");
    EXPECT_FALSE(fs::exists(fake_.downloadPath)) << "the download is deleted";
    EXPECT_TRUE(app::IsDownloadedFile(program_.opened[0]));
    // The mark is kept outside the fixture and would otherwise stay for later tests.
    app::ForgetDownloadedFile(program_.opened[0]);
    EXPECT_TRUE(shown.empty());
}

TEST_F(NetLibrary, AnExistingNameIsKeptAndACopyGoesToTheProgramFolder) {
    struct Case {
        const char* location;
        const char* extension;
    };
    // A name ending in the document extension stays a document; any other
    // becomes a template.
    const Case cases[] = {{"http://example.org/Sales.vlm", ".VLM"},
                          {"ftp://example.org/a/Sales.VLM", ".VLM"},
                          {"http://example.org/Sales.vmt", ".VMT"},
                          {"http://example.org/Sales.txt", ".VMT"}};
    for (const Case& c : cases) {
        const std::string name = fs::path(c.location).filename().string();
        // Puts a file of the same name into the current folder, which forces the open to choose
        // another place.
        std::ofstream(work_ / name) << "mine";
        fake_.location = c.location;
        fake_.downloaded = "theirs";
        program_.opened.clear();
        shown.clear();
        EXPECT_EQ(files::NetOpenDocument(), 0) << c.location;
        EXPECT_EQ(ReadAll((work_ / name).string()), "mine") << "never overwritten";
        ASSERT_EQ(program_.opened.size(), 1u) << c.location;
        const fs::path copy = program_.opened[0];
        EXPECT_EQ(copy.parent_path(), programFolder_) << c.location;
        EXPECT_EQ(copy.extension(), c.extension) << c.location;
        // Searching backwards from position 0 finds the text only at the very start, so this
        // checks for a prefix.
        EXPECT_EQ(copy.filename().string().rfind("INT", 0), 0u) << c.location;
        EXPECT_EQ(program_.openedData, "theirs");
        ASSERT_EQ(shown.size(), 1u) << c.location;
        EXPECT_EQ(shown[0].id, files::kMsgNetRenamed);
        EXPECT_EQ(shown[0].style, 64u);
        // The message names two paths: the location's file name placed in the program folder, and
        // the copy that was really made.
        EXPECT_EQ(shown[0].args, (std::vector<std::string>{"text:" + (programFolder_ / name).string(), "text:" + copy.string()}));
        // Each round starts with both folders empty, so the last check can tell whether a stray
        // file was left.
        fs::remove(copy);
        fs::remove(work_ / name);
        EXPECT_TRUE(ProgramFolderFiles().empty()) << "the generator's empty file is gone";
    }
}

TEST_F(NetLibrary, DownloadedNamesAreBareFileNames) {
    struct Case {
        const char* location;
        const char* name;
    };
    const Case cases[] = {
        {"http://h/a/Sales.vlm", "Sales.vlm"},
        {"http://h/a\\b\\Sales.vlm", "Sales.vlm"},
        {"http://h/a/Sales.vlm?x=/etc/passwd#y", "Sales.vlm"},
        {"http://h/a/..", ""},
        {"http://h/a/.", ""},
        {"http://h/a/", ""},
        {"http://h/a/b\tc.vlm", ""},
        {"http://h/a/C:evil.vlm", ""},
        {"", ""},
    };
    // The query and fragment are cut before the last separator is sought. Otherwise
    // Sales.vlm?x=/etc/passwd#y would give passwd. A backslash separates as well, and dot names,
    // control characters and colons yield no name.
    for (const Case& c : cases) EXPECT_EQ(files::NetBareFileName(c.location), c.name) << c.location;
    // A refused name opens nothing and leaves nothing behind.
    fake_.location = "http://example.org/docs/..";
    fake_.downloaded = "x";
    EXPECT_EQ(files::NetOpenDocument(), files::kNetUnavailable);
    EXPECT_TRUE(program_.opened.empty());
    // The download is deleted even when its name is refused.
    EXPECT_FALSE(fs::exists(fake_.downloadPath));
    EXPECT_TRUE(fs::is_empty(work_));
    EXPECT_TRUE(ProgramFolderFiles().empty());
}

TEST_F(NetLibrary, PublishedNamesAndPages) {
    struct Name {
        const char* view;
        const char* offered;
    };
    const Name names[] = {{"Sales Report", "Sales_Report.htm"},
                          {"index.html", "index.html"},
                          {"Report HTM", "Report_HTM"},
                          {"Totals.", "Totals.htm"},
                          {"", ".htm"}};
    // Blanks become underscores, and .htm is added unless the name already ends in htm or html. A
    // closing period is not doubled, so Totals. gives Totals.htm.
    for (const Name& n : names) EXPECT_EQ(files::NetDefaultName(n.view, true), n.offered) << n.view;
    // Without publishing, the name is offered as it is.
    EXPECT_EQ(files::NetDefaultName("Sales Report.VLM", false), "Sales Report.VLM");

    // With the index page: index, last and pages 2 to N + 1 besides the
    // first; without it the same less the index.
    auto pages = [](bool index) {
        std::vector<std::string> list;
        const std::string text = files::NetExtraPageList("t.htm", 4, index);
        // The list is one string with a zero after each name, so the walk steps over each name and
        // its zero until it meets an empty one.
        for (const char* p = text.c_str(); *p; p += std::strlen(p) + 1) list.emplace_back(p);
        return list;
    };
    EXPECT_EQ(pages(true), (std::vector<std::string>{"t.htm#-2", "t.htm#-1", "t.htm#2", "t.htm#3", "t.htm#4"}));
    EXPECT_EQ(pages(false), (std::vector<std::string>{"t.htm#-1", "t.htm#2", "t.htm#3", "t.htm#4"}));
}

TEST_F(NetLibrary, PublishingHandsOverEveryPageAndCleansUp) {
    program_.index = true;
    program_.pages = 3;
    fake_.saveName = "Sales_Report.htm";
    EXPECT_EQ(files::NetPublishView(), 0);
    EXPECT_EQ(fake_.saveFlags, netcomp::kSavePublish);
    EXPECT_EQ(fake_.typeList, "HTML file (*.htm;*.html)\1.htm\1");
    EXPECT_EQ(fake_.saveCallbackResult, 1);
    EXPECT_EQ(fs::path(fake_.produced).filename(), "Sales_Report.htm");
    EXPECT_EQ(fake_.producedData, "first page");
    // Three pages with an index give four files besides the first: -2, -1, 2 and 3.
    ASSERT_EQ(fake_.extras.size(), 4u);
    EXPECT_EQ(fs::path(fake_.extras[0]).filename(), "Sales_Report.htm#-2");
    EXPECT_EQ(fs::path(fake_.extras[3]).filename(), "Sales_Report.htm#3");
    EXPECT_TRUE(fake_.extrasExisted);
    // The folder is made for one publication and removed before the call returns.
    EXPECT_FALSE(fs::exists(fs::path(fake_.produced).parent_path())) << "the temporary folder is gone";

    // A name that would leave the temporary folder is not produced.
    fake_.saveName = "..";
    fake_.extras.clear();
    fake_.saveStatus = netcomp::kCancelled;
    EXPECT_EQ(files::NetPublishView(), files::kNetUnavailable);
    // The save callback reports 0 and hands over no file when the chosen name is not a plain file
    // name.
    EXPECT_EQ(fake_.saveCallbackResult, 0);
}

TEST_F(NetLibrary, SavingTheDocumentRunsTheOptionsAndSavesACopy) {
    // OK with the copy as a document and no type: type 5, a template offered.
    platform::AnswerDialog(files::kNetOptionsTemplate, {DialogStep::Check(420, BST_UNCHECKED), DialogStep::Press(IDOK)});
    fake_.saveName = "Sales.VLM";
    EXPECT_EQ(files::NetSaveDocument(), 0);
    EXPECT_EQ(fake_.saveFlags, netcomp::kSaveDocument);
    EXPECT_EQ(fake_.defaultName, "Sales.VLM");
    // The document is written once, into a temporary folder, and the component takes the copy from
    // there.
    EXPECT_EQ(program_.saves, 1);
    // The low digit carries type 5, which the options fall back to when no type is chosen.
    EXPECT_EQ(program_.saveMode, 0x4005u);
    EXPECT_EQ(fake_.defaultEntry, 1) << "type 5 saves a document";
    EXPECT_EQ(fs::path(fake_.produced).filename(), "Sales.VLM");
    EXPECT_EQ(fake_.producedData, "document bytes");
    EXPECT_FALSE(fs::exists(fs::path(fake_.produced).parent_path()));

    // Cancel in the options ends it before the component is asked.
    platform::AnswerDialog(files::kNetOptionsTemplate, {DialogStep::Press(IDCANCEL)});
    // Drops the calls of the first save, so an empty list proves that the cancel stopped before
    // NETSaveAs.
    fake_.calls.clear();
    EXPECT_EQ(files::NetSaveDocument(), files::kNetUnavailable);
    EXPECT_TRUE(fake_.calls.empty());

    // The component's failure is 1.
    platform::AnswerDialog(files::kNetOptionsTemplate, {DialogStep::Press(IDOK)});
    fake_.saveStatus = netcomp::kFailed;
    // A failure gives 1, while a cancel gives kNetUnavailable, so a caller can tell them apart.
    EXPECT_EQ(files::NetSaveDocument(), 1);
}

TEST_F(NetLibrary, SaveOptionsTable) {
    struct Mask {
        bool second, records, joined;
        uint32_t mask;
    };
    // Without records the mask drops by 8, from 223 to 215. With joined set, or without second, it
    // drops by 4 more to 211, whatever the records say.
    const Mask masks[] = {{true, true, false, 223},  {true, false, false, 215}, {true, true, true, 211},
                          {false, true, false, 211}, {false, false, true, 211}};
    for (const Mask& m : masks) EXPECT_EQ(files::NetSaveTypeMask(m.second, m.records, m.joined), m.mask);
    struct Result {
        uint32_t flags;
        bool second, checked;
        int type;
        uint32_t result;
    };
    // With flag 2 the type sits in the third byte: type 3 gives 0x40030006, and second adds the
    // top bit. An unchecked box or type 0 puts 5 there. Without the flag only 4 remains, and the
    // type is not passed on.
    const Result results[] = {
        {0x2, false, true, 3, 0x40030006u},
        {0x2, true, true, 2, 0xC0020006u},
        {0x2, false, false, 3, 0x40050006u},
        {0x2, false, true, 0, 0x40050006u},
        {0x0, false, true, 3, 0x00000004u},
    };
    for (const Result& r : results)
        EXPECT_EQ(files::NetSaveOptionsResult(r.flags, r.second, r.checked, r.type), r.result) << r.flags;
}

TEST_F(NetLibrary, BindingFailuresAreFinal) {
    fake_.missing = "NETBrowse";
    // A single absent entry point fails the whole binding, and the message names it.
    EXPECT_FALSE(files::NetBindLibrary());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, files::kMsgNetEntryMissing);
    EXPECT_EQ(shown[0].args, std::vector<std::string>{"text:NETBrowse"});
    EXPECT_FALSE(files::NetBindLibrary());
    EXPECT_EQ(files::NetOpenDocument(), files::kNetUnavailable);
    // Two binding attempts and an open have run by now. The library was opened once and one
    // message was shown, since the first failure is remembered.
    EXPECT_EQ(opens, 1) << "no second binding after a failure";
    EXPECT_EQ(shown.size(), 1u);

    // The reset clears the remembered failure and allows one new attempt.
    files::NetLibraryReset();
    fake_.missing.clear();
    fake_.initStatus = 5;
    EXPECT_FALSE(files::NetBindLibrary());
    EXPECT_FALSE(files::NetBindLibrary());
    // A failed NETInit is remembered as well: the second attempt adds one opening, and the repeat
    // adds none.
    EXPECT_EQ(opens, 2);

    // The optional entries may be missing; NETClean runs at shutdown.
    files::NetLibraryReset();
    fake_.initStatus = 0;
    fake_.calls.clear();
    EXPECT_TRUE(files::NetBindLibrary());
    files::NetShutdown();
    // The list was emptied before the binding, so it shows one start matched by one shutdown.
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"NETInit", "NETClean"}));
}

TEST_F(NetLibrary, StoringFilesSplitsTheLocationAndPassesTheTexts) {
    program_.pages = 2;
    EXPECT_EQ(files::NetStoreFiles("http://example.org/site/view.htm", "ann", ""), 0);
    // The location is split after its last slash, and the folder part keeps that slash.
    EXPECT_EQ(fake_.storeFolder, "http://example.org/site/");
    // Sorted because the test does not depend on the order in which the pages are handed over.
    std::sort(fake_.stored.begin(), fake_.stored.end());
    EXPECT_EQ(fake_.stored, (std::vector<std::string>{"view.htm", "view.htm#-1", "view.htm#2"}));
    EXPECT_TRUE(fake_.storeOptions);
    EXPECT_EQ(fake_.storeText1, "ann");
    // An empty text is passed on as null when the other text is present.
    EXPECT_EQ(fake_.storeText2, "(null)");
    fake_.stored.clear();
    EXPECT_EQ(files::NetStoreFiles("http://example.org/site/view.htm", "", nullptr), 0);
    // With neither text given, the component gets no options at all.
    EXPECT_FALSE(fake_.storeOptions);
    // Without a slash there is no folder to store into, so the call ends before the component is
    // asked.
    EXPECT_EQ(files::NetStoreFiles("view.htm", nullptr, nullptr), files::kNetUnavailable);
}

// A script's save goes through the files interface to the same store, for
// ftp:// and http:// locations only.
TEST_F(NetLibrary, AScriptSavesTheViewToWebLocationsOnly) {
    files::FilesSubsystem services;
    // The scheme is recognized in capitals too, and the location is handed on as it was written.
    EXPECT_EQ(services.InternetSaveView("FTP://127.0.0.1/pub/view.htm", "ann", "secret"), 0);
    EXPECT_EQ(fake_.storeFolder, "FTP://127.0.0.1/pub/");
    EXPECT_EQ(fake_.storeText1, "ann");
    EXPECT_EQ(fake_.storeText2, "secret");
    fake_.stored.clear();
    EXPECT_EQ(services.InternetSaveView("http://example.org/view.htm", "", ""), 0);
    EXPECT_FALSE(fake_.storeOptions);
    // Emptied here, so the check at the end proves that none of the refused locations reached the
    // component.
    fake_.stored.clear();
    // https and file are not accepted, and ftp needs both slashes after the colon.
    for (const char* refused : {"https://example.org/view.htm", "file:///tmp/view.htm", "/tmp/view.htm", "ftp:/x/view.htm", ""})
        EXPECT_EQ(services.InternetSaveView(refused, "ann", "secret"), files::kNetUnavailable) << refused;
    EXPECT_EQ(services.InternetSaveView(nullptr, nullptr, nullptr), files::kNetUnavailable);
    EXPECT_TRUE(fake_.stored.empty());
}

}  // namespace net_library_test
