// Internet opens, publishing and saves through the real Internet component
// against Python's http.server on 127.0.0.1: the component's dialogs
// answered as a user would, the served document opened byte for byte, the
// published pages and the saved compound file arriving intact (the saved
// copy read by python3-olefile), and a script's save of its window's view.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "core_fixture.h"
#include "doc_info.h"
#include "document_records.h"
#include "files_services.h"
#include "net_library.h"
#include "platform/storage.h"
#include "platform/testing/command_output.h"
#include "platform/testing/net_test_server.h"
#include "platform/win_dialogs.h"
#include "platform/win_module.h"
#include "platform/win_user.h"
#include "preferences.h"
#include "script_doc_window.h"
#include "script_members.h"

namespace net_peer_test {

namespace fs = std::filesystem;
using platform::DialogStep;

// The component's dialogs (help ids) and their controls.
constexpr int kOpenDialog = 22001, kSaveDialog = 22002;
constexpr int kLocation = 100, kName = 101;

// Bytes are read in binary mode so nothing is translated. A file that can't be opened gives an
// empty string, so a missing file fails a comparison with non-empty text instead of stopping the
// test.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What the program calls received during one test: filled by the lambdas in SetUp, read by the
// test bodies through seen_.
struct Seen {
    std::string openedPath, openedData;
    std::vector<std::pair<std::string, std::string>> published;  // name, bytes
};
// The lambdas installed in SetUp capture nothing, so they reach the running test's record through
// this pointer. It is valid only between SetUp and TearDown.
Seen* seen = nullptr;

// A compound file with one stream, as a saved document is.
int WriteCompoundFile(const char* target) {
    IStorage* root = nullptr;
    if (FAILED(StgCreateDocfile(target, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root)))
        return 1;
    IStream* stream = nullptr;
    HRESULT hr = root->CreateStream("INFO", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream);
    if (SUCCEEDED(hr)) {
        const char text[] = "saved through the Internet";
        ULONG written = 0;
        // The terminating zero stays out: 26 of the array's 27 bytes are written. A stored zero
        // would show up in the text that olefile prints.
        hr = stream->Write(text, sizeof text - 1, &written);
        stream->Release();
    }
    // The stream is released before this commit, and a failed create or write skips it. The root
    // is released on either path, and the result becomes 0 for success or 1 for failure.
    if (SUCCEEDED(hr)) hr = root->Commit(STGC_DEFAULT);
    root->Release();
    return SUCCEEDED(hr) ? 0 : 1;
}

// Runs the Internet commands with the real component and a real local server, while the program's
// own part (opening, exporting, saving) is played by lambdas that record or write known bytes.
// Each test scripts its dialogs first, then calls the command and looks at the served folder.
class NetPeer : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // Message boxes get their Return in advance, so one raised in the middle of a command is
        // answered without a user.
        for (int t : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP}) platform::AnswerDialog(t, {DialogStep::Key(VK_RETURN)});
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {DialogStep::Key(VK_RETURN)});
        seen = &seen_;
        served_ = fs::path(root_) / "served";
        work_ = fs::path(root_) / "work";
        fs::create_directories(served_);
        fs::create_directories(work_);
        fs::create_directories(fs::path(root_) / "tmp");
        // Temporary files go to a folder of the test's own, which lets TmpEmpty show that a
        // command left nothing behind.
        setenv("TMPDIR", (fs::path(root_) / "tmp").c_str(), 1);
        base_ = server_.Start(served_.string());
        ASSERT_FALSE(base_.empty());
        // Kept before the folder changes, because TearDown goes back to it. The work folder
        // becomes the current one, and that is where a download is expected to land.
        startFolder_ = fs::current_path();
        ASSERT_EQ(chdir(work_.c_str()), 0);
        files::NetLibraryReset();
        // Only index 22 yields a module; any other index gets null.
        files::NetInstallComponentLoader([](int index) -> HMODULE {
            return index == 22 ? LoadLibraryA(files::kNetComponentFile) : nullptr;
        });
        files::NetProgramCalls calls;
        calls.openDocument = [](const char* path) -> intptr_t {
            seen->openedPath = path;
            // The contents are read during the call, so the test compares what the file held at
            // the moment the program was asked to open it.
            seen->openedData = ReadAll(path);
            return 1;
        };
        // Stands in for the HTML export: writes four small pages beside the target and reports 3,
        // the numbered pages, with the "_last" page on top of them.
        calls.publishHtml = [](HWND, const char* target, bool, bool* withIndex) {
            *withIndex = false;
            const std::string t = target;
            // Cuts the four characters of ".htm": "Sales_Report.htm" gives "Sales_Report", from
            // which come "Sales_Report_2.htm", "Sales_Report_3.htm" and "Sales_Report_last.htm".
            const std::string stem = t.substr(0, t.size() - 4);
            const std::vector<std::pair<std::string, std::string>> pages = {
                {t, "<!DOCTYPE html>\n<html><head><title>Sales</title></head><body><p>1</p></body></html>\n"},
                {stem + "_2.htm", "<!DOCTYPE html>\n<html><head><title>Sales</title></head><body><p>2</p></body></html>\n"},
                {stem + "_3.htm", "<!DOCTYPE html>\n<html><head><title>Sales</title></head><body><p>end</p></body></html>\n"},
                {stem + "_last.htm", "<!DOCTYPE html>\n<html><head><title>Sales</title></head><body><p>end</p></body></html>\n"}};
            for (const auto& [path, text] : pages) {
                // The temporary stream closes at the end of this statement, so each page is
                // complete on disk before the export returns.
                std::ofstream(path, std::ios::binary) << text;
                seen->published.emplace_back(fs::path(path).filename().string(), text);
            }
            return 3;
        };
        // Must name the pages just as publishHtml writes them: for "Sales.htm", page 2 gives
        // "Sales_2.htm" and page -1 gives "Sales_last.htm". The first page is the target itself.
        calls.pageName = [](const std::string& target, int page) {
            const std::string stem = target.substr(0, target.size() - 4);
            return stem + (page == -1 ? "_last" : "_" + std::to_string(page)) + ".htm";
        };
        calls.saveDocument = [](DocumentRecord*, const char* target, uint32_t) { return WriteCompoundFile(target); };
        files::NetInstallProgramCalls(calls);
        std::snprintf(doc_.name, sizeof doc_.name, "%s", (work_ / "Sales.VLM").c_str());
        app::CurrentView().document = &doc_;
    }
    void TearDown() override {
        files::NetLibraryReset();
        files::NetInstallLibrarySource({});
        files::NetInstallProgramCalls({});
        // The view lets go of the document before its info is freed, since doc_ belongs to the
        // fixture and ends with it.
        app::CurrentView().document = nullptr;
        files::DocInfoFree(&doc_);
        // Leaves the work folder, which lies under root_, before the base class tears down.
        fs::current_path(startFolder_);
        server_.Stop();
        unsetenv("TMPDIR");
        seen = nullptr;
        CoreTest::TearDown();
    }

    bool TmpEmpty() const { return fs::is_empty(fs::path(root_) / "tmp"); }

    Seen seen_;
    net_test::Server server_;
    std::string base_;
    fs::path served_, work_;
    DocumentRecord doc_{};
    fs::path startFolder_;
};

TEST_F(NetPeer, OpensTheServedDocument) {
    std::string data;
    // The bytes run from 0 to 250 and start over, so zeros, carriage returns and line feeds are
    // all among them. As 251 shares no factor with block sizes such as 256 or 4096, a lost or
    // swapped block would change the data.
    for (int i = 0; i < 5000; ++i) data += static_cast<char>(i % 251);
    std::ofstream(served_ / "Budget.VLM", std::ios::binary) << data;
    platform::AnswerDialog(kOpenDialog, {DialogStep::SetText(kLocation, base_ + "/Budget.VLM"), DialogStep::Press(IDOK)});
    ASSERT_EQ(files::NetOpenDocument(), 0);
    EXPECT_EQ(fs::path(seen_.openedPath), work_ / "Budget.VLM");
    EXPECT_EQ(seen_.openedData, data);
    EXPECT_TRUE(TmpEmpty());

    // A server error opens nothing: the component tells why, the program
    // stays silent.
    seen_.openedPath.clear();
    platform::AnswerDialog(kOpenDialog, {DialogStep::SetText(kLocation, base_ + "/fail"), DialogStep::Press(IDOK)});
    EXPECT_EQ(files::NetOpenDocument(), files::kNetUnavailable);
    // The path was cleared after the first open, so any text here would mean openDocument had been
    // called again.
    EXPECT_TRUE(seen_.openedPath.empty());
    EXPECT_TRUE(TmpEmpty());
}

TEST_F(NetPeer, PublishedPagesArriveByteForByte) {
    platform::AnswerDialog(kSaveDialog, {DialogStep::SetText(kLocation, base_ + "/site"),
                                         DialogStep::SetText(kName, "Sales_Report.htm"), DialogStep::Press(IDOK)});
    ASSERT_EQ(files::NetPublishView(), 0);
    // The count is checked first because the loop below would pass without checking anything if no
    // page had been recorded.
    ASSERT_EQ(seen_.published.size(), 4u);
    for (const auto& [name, text] : seen_.published) {
        EXPECT_EQ(ReadAll(served_ / "site" / name), text) << name;
        // tidy ends with 0 only when it has neither warnings nor errors. Its messages are joined
        // to the output and the exit status is added as text, so a failure shows both.
        const std::string tidy = test_pictures::CommandOutput("tidy -q -e " + (served_ / "site" / name).string() +
                                                              " 2>&1; echo rc=$?");
        EXPECT_NE(tidy.find("rc=0"), std::string::npos) << name << ": " << tidy;
    }
    EXPECT_TRUE(TmpEmpty());
}

TEST_F(NetPeer, ASavedDocumentOpensInOlefile) {
    // Saving a document brings up the program's options as well as the component's save dialog, so
    // both need an answer before the call.
    platform::AnswerDialog(files::kNetOptionsTemplate, {DialogStep::Press(IDOK)});
    // The name contains spaces, and the stored file must carry them as they are. The quotes around
    // the path in the python command below keep it one argument.
    platform::AnswerDialog(kSaveDialog, {DialogStep::SetText(kLocation, base_ + "/docs/"),
                                         DialogStep::SetText(kName, "Copy of Sales.VLM"), DialogStep::Press(IDOK)});
    ASSERT_EQ(files::NetSaveDocument(), 0);
    const fs::path saved = served_ / "docs" / "Copy of Sales.VLM";
    ASSERT_TRUE(fs::exists(saved));
    const std::string out = test_pictures::CommandOutput(
        "/usr/bin/python3 -c \"import olefile,sys; f=olefile.OleFileIO(sys.argv[1]); "
        "print(f.openstream('INFO').read().decode())\" '" + saved.string() + "'");
    // The line feed comes from Python's print, not from the stream.
    EXPECT_EQ(out, "saved through the Internet\n");
    EXPECT_TRUE(TmpEmpty());
}

// A script's SaveViewAsJavaDocument on a document window: its view
// published to an "http://" location with the script's user name and
// password (the folder takes no upload without them).
TEST_F(NetPeer, AScriptStoresItsWindowsViewAtAWebLocation) {
    files::FilesSubsystem files;
    app::Neighbours n{};
    n.files = &files;
    app::InstallNeighbours(n);
    HWND window = CreateWindowExA(0, "STATIC", "Sales", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    app::script::AScriptDocWindow wrapper(window, &doc_);
    // Calls the method as a script would, with three string arguments: path, user and password.
    // The result is 0 in every case below, refused or stored, so the checks rest on the exported
    // pages and the served files.
    const auto save = [&wrapper](const std::string& path, const char* user, const char* password) {
        std::vector<std::string> texts = {path, user, password};
        scriptengine::ScrValueRecord records[3];
        for (int i = 0; i < 3; ++i) {
            // The records point into texts rather than holding copies, so texts has to outlive the
            // Dispatch call.
            records[i].payload.string = texts[static_cast<size_t>(i)].data();
            records[i].tag = scriptengine::kRecString;
        }
        scriptengine::ScrMethodBlock call{records, 3, app::script::kMethodMark | 55533};
        return wrapper.Dispatch(nullptr, scriptengine::kMsgCallMethod, nullptr, &call);
    };

    // Without the password the folder refuses; other kinds of location and
    // an empty path are not published at all.
    EXPECT_EQ(save(base_ + "/private/Sales.htm", "", ""), 0u);
    // The export comes before the upload, so all four pages exist although the server then refuses
    // them.
    EXPECT_EQ(seen_.published.size(), 4u) << "the view was exported";
    EXPECT_FALSE(fs::exists(served_ / "private" / "Sales.htm"));
    seen_.published.clear();
    // Dropping the four letters "http" from the base leaves "://" and the rest, which "https" then
    // precedes. The second location is a plain local path.
    for (const std::string& other : {"https" + base_.substr(4) + "/Sales.htm", (work_ / "Sales.htm").string(),
                                     std::string()}) {
        // These are the same name and password that succeed below, so it is the location alone
        // that keeps the view from being exported.
        EXPECT_EQ(save(other, "ann", "secret"), 0u) << other;
        EXPECT_TRUE(seen_.published.empty()) << other;
    }

    EXPECT_EQ(save(base_ + "/private/Sales.htm", "ann", "secret"), 0u);
    ASSERT_EQ(seen_.published.size(), 4u);
    for (const auto& [name, text] : seen_.published) EXPECT_EQ(ReadAll(served_ / "private" / name), text) << name;
    EXPECT_TRUE(TmpEmpty());
    DestroyWindow(window);
}

}  // namespace net_peer_test
