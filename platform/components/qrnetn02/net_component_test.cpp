// The Internet component loaded as the program loads it, against Python's
// http.server on 127.0.0.1 (net_test_server.py): a file downloaded and
// files uploaded byte for byte, and servers that fail, loop, hang, lie
// about sizes or answer garbage refused in time without leaving files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/net_component.h"
#include "platform/testing/debian_python.h"
#include "platform/testing/net_test_server.h"
#include "platform/win_module.h"
#include "platform/win_profile.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so comparing a missing file with expected
// content fails like any other difference.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream is closed at the end of the statement, so the content is written out before
// the next call reads the file. The folder must already exist.
void WriteAll(const fs::path& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// Gives each test its own folder tree, server and freshly initialised module. The served folder is
// what the server shows, tmp is where downloads should land and config is for the settings, so a
// test can check files on both sides of a transfer.
class NetComponent : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "netcomp-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // mkdtemp replaces the X characters in the string itself, so the path is taken after the
        // call.
        root_ = pattern;
        fs::create_directories(root_ / "served");
        fs::create_directories(root_ / "tmp");
        fs::create_directories(root_ / "config");
        setenv("VELLOMAR_CONFIG_DIR", (root_ / "config").c_str(), 1);
        // Set after the root folder was chosen, because temp_directory_path() reads this variable
        // too. The tests expect downloads in this folder, and TmpEmpty looks here for leftovers.
        setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
        // Short waits so that the stalled server is given up quickly.
        WritePrivateProfileStringA("Internet", "StallTimeout", "2", "VELLOMAR.INI");
        WritePrivateProfileStringA("Internet", "ConnectTimeout", "3", "VELLOMAR.INI");
        // Makes the size limit 1048576 bytes, which the oversized upload in the last test passes
        // by one byte.
        WritePrivateProfileStringA("Internet", "MaxMegabytes", "1", "VELLOMAR.INI");
        StartServer();
        module_ = LoadLibraryA("qrnetn02.dll");
        ASSERT_NE(module_, nullptr);
        auto bind = [this](const char* name) { return reinterpret_cast<void*>(GetProcAddress(module_, name)); };
        init_ = reinterpret_cast<netcomp::InitFn>(bind("NETInit"));
        clean_ = reinterpret_cast<netcomp::CleanFn>(bind("NETClean"));
        retrieve_ = reinterpret_cast<netcomp::RetrieveFileFn>(bind("NETRetrieveFile"));
        store_ = reinterpret_cast<netcomp::StoreMultipleFilesFn>(bind("NETStoreMultipleFiles"));
        browseDirectory_ = reinterpret_cast<netcomp::BrowseDirectoryFn>(bind("NETBrowseDirectory"));
        // These exports are looked up but not called by the tests here, so a missing or renamed
        // one would otherwise go unnoticed.
        for (const char* name : {"NETAvailable", "NETOpen", "NETSaveAs", "NETOptions", "NETBrowse",
                                 "NETCloseBrowseDirectory"})
            EXPECT_NE(bind(name), nullptr) << name;
        ASSERT_TRUE(init_ && clean_ && retrieve_ && store_ && browseDirectory_);
        ASSERT_EQ(init_("EN", nullptr), 0);
    }
    // Runs even when an assertion ended SetUp early, hence the tests for null. NETClean has to
    // come before FreeLibrary, since the pointer leads into the module.
    void TearDown() override {
        if (clean_) clean_();
        if (module_) FreeLibrary(module_);
        StopServer();
        // Without this the next test's temp_directory_path() would be sent to a folder that the
        // following line deletes.
        unsetenv("TMPDIR");
        fs::remove_all(root_);
    }

    void StartServer() {
        ASSERT_TRUE(debian_python::PythonModuleAvailable("http.server"));
        base_ = server_.Start((root_ / "served").string());
        ASSERT_FALSE(base_.empty());
    }
    void StopServer() { server_.Stop(); }

    // A test must delete the files it downloaded successfully before asking this, or they count as
    // leftovers.
    bool TmpEmpty() const { return fs::is_empty(root_ / "tmp"); }

    fs::path root_;
    std::string base_;
    net_test::Server server_;
    HMODULE module_ = nullptr;
    netcomp::InitFn init_ = nullptr;
    netcomp::CleanFn clean_ = nullptr;
    netcomp::RetrieveFileFn retrieve_ = nullptr;
    netcomp::StoreMultipleFilesFn store_ = nullptr;
    netcomp::BrowseDirectoryFn browseDirectory_ = nullptr;
};

TEST_F(NetComponent, DownloadsAndUploadsByteForByte) {
    std::string data;
    // Since 7 and 256 have no common factor, the pattern runs through all 256 byte values before
    // it repeats, zero, carriage return and line feed among them. A transfer that treats the data
    // as text would change it.
    for (int i = 0; i < 70000; ++i) data += static_cast<char>(i * 7 % 256);
    WriteAll(root_ / "served" / "Sales.vlm", data);
    char local[netcomp::kLocalFileSize] = {};
    ASSERT_EQ(retrieve_((base_ + "/Sales.vlm").c_str(), local, sizeof local), 0);
    EXPECT_EQ(ReadAll(local), data);
    EXPECT_EQ(fs::path(local).parent_path(), root_ / "tmp");
    fs::remove(local);

    // The space in the name has to survive the way into a location and back to a file name on the
    // server.
    WriteAll(root_ / "page 1.htm", "<p>one</p>");
    WriteAll(root_ / "page_2.htm", data);
    const std::string one = (root_ / "page 1.htm").string(), two = (root_ / "page_2.htm").string();
    const char* files[] = {one.c_str(), two.c_str()};
    // The test does not create the folder "up", so this upload also needs it to be made on the
    // way.
    ASSERT_EQ(store_(nullptr, (base_ + "/up").c_str(), files, 2, 0, nullptr), 0);
    EXPECT_EQ(ReadAll(root_ / "served" / "up" / "page 1.htm"), "<p>one</p>");
    EXPECT_EQ(ReadAll(root_ / "served" / "up" / "page_2.htm"), data);

    // A folder listing comes back as the server's page.
    char listing[4096] = {};
    ASSERT_EQ(browseDirectory_((base_ + "/up").c_str(), listing, sizeof listing), 0);
    EXPECT_NE(std::strstr(listing, "page_2.htm"), nullptr);
}

// The same download and upload over FTP (pyftpdlib on 127.0.0.1): anyone
// reads, only "ann" writes, and a refused upload leaves nothing.
TEST_F(NetComponent, FtpTakesTheSameDownloadAndUpload) {
    ASSERT_TRUE(debian_python::PythonModuleAvailable("pyftpdlib")) << "python3-pyftpdlib (scripts/packages.txt)";
    fs::create_directories(root_ / "ftp");
    net_test::Server ftp;
    const std::string base = ftp.Start((root_ / "ftp").string(), "NET_FTP_SERVER", "ftp");
    ASSERT_FALSE(base.empty());
    std::string data;
    for (int i = 0; i < 70000; ++i) data += static_cast<char>(i * 7 % 256);
    WriteAll(root_ / "ftp" / "Sales.vlm", data);
    char local[netcomp::kLocalFileSize] = {};
    ASSERT_EQ(retrieve_((base + "/Sales.vlm").c_str(), local, sizeof local), 0);
    EXPECT_EQ(ReadAll(local), data);
    EXPECT_EQ(fs::path(local).parent_path(), root_ / "tmp");
    fs::remove(local);
    // The good download was removed just above, so an empty folder afterwards shows that the
    // failed one left no partial file.
    EXPECT_NE(retrieve_((base + "/Missing.vlm").c_str(), local, sizeof local), 0);
    EXPECT_TRUE(TmpEmpty());

    WriteAll(root_ / "page 1.htm", "<p>one</p>");
    WriteAll(root_ / "page_2.htm", data);
    const std::string one = (root_ / "page 1.htm").string(), two = (root_ / "page_2.htm").string();
    const char* files[] = {one.c_str(), two.c_str()};
    // The same upload is tried without a login first. Its refusal, with no "up" folder left
    // behind, shows that the success below comes from the login.
    EXPECT_NE(store_(nullptr, (base + "/up/").c_str(), files, 2, 0, nullptr), 0);
    EXPECT_FALSE(fs::exists(root_ / "ftp" / "up"));
    const netcomp::StoreOptions login{"ann", "secret", 1};
    ASSERT_EQ(store_(nullptr, (base + "/up/").c_str(), files, 2, 0, &login), 0);
    EXPECT_EQ(ReadAll(root_ / "ftp" / "up" / "page 1.htm"), "<p>one</p>");
    EXPECT_EQ(ReadAll(root_ / "ftp" / "up" / "page_2.htm"), data);
}

TEST_F(NetComponent, CredentialsGoToTheLoopbackAndAreRemembered) {
    WriteAll(root_ / "served" / "Secret.vlm", "inside");
    char local[netcomp::kLocalFileSize] = {};
    // Has to fail first: if the server gave the file to anyone, the later success would say
    // nothing about remembered credentials.
    EXPECT_NE(retrieve_((base_ + "/private/Secret.vlm").c_str(), local, sizeof local), 0);
    // A store with the user's texts makes the component remember them for the host.
    WriteAll(root_ / "note.txt", "n");
    const std::string note = (root_ / "note.txt").string();
    const char* files[] = {note.c_str()};
    const netcomp::StoreOptions login{"ann", "secret", 1};
    ASSERT_EQ(store_(nullptr, (base_ + "/").c_str(), files, 1, 0, &login), 0);
    // This function takes no login, so the one given to the store call for another path on the
    // same host must have been reused.
    ASSERT_EQ(retrieve_((base_ + "/private/Secret.vlm").c_str(), local, sizeof local), 0);
    EXPECT_EQ(ReadAll(local), "inside");
    fs::remove(local);
    // Off the loopback a password goes only over an encrypted connection:
    // refused before any connection is tried.
    EXPECT_EQ(store_(nullptr, "http://192.0.2.1/folder/", files, 1, 0, &login), netcomp::kFailed);
    EXPECT_EQ(store_(nullptr, "ftp://192.0.2.1/folder/", files, 1, 0, &login), netcomp::kFailed);
}

TEST_F(NetComponent, BadLocationsAndBadServersAreRefusedInTime) {
    struct Case {
        const char* what;
        std::string location;
    };
    const Case cases[] = {
        {"server error", base_ + "/fail"},
        {"missing file", base_ + "/nothing.vlm"},
        {"redirect loop", base_ + "/loop"},
        {"announced 10 GB", base_ + "/huge"},
        {"stalled server", base_ + "/hang"},
        {"garbage answer", base_ + "/garbage"},
        {"line feed", base_ + "/a.vlm\nHost: elsewhere"},
        {"carriage return", base_ + "/a.vlm\r"},
        {"local file", "file:///etc/passwd"},
        {"other scheme", "gopher://127.0.0.1/"},
        {"no host", "http://"},
        {"empty", ""},
        {"refused connection", "http://127.0.0.1:1/a.vlm"},
    };
    // Every case must fail, within the time limit, without writing a name into the caller's buffer
    // and without leaving a temporary file.
    for (const Case& c : cases) {
        // Cleared anew for each case, so that an empty first character means this call wrote no
        // path.
        char local[netcomp::kLocalFileSize] = {};
        const auto start = std::chrono::steady_clock::now();
        EXPECT_NE(retrieve_(c.location.c_str(), local, sizeof local), 0) << c.what;
        // Leaves ample room over the stall and connect timeouts of 2 and 3 seconds from SetUp,
        // while a wait without them would go past it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15)) << c.what;
        EXPECT_EQ(local[0], '\0') << c.what;
        EXPECT_TRUE(TmpEmpty()) << c.what;
    }
    // Uploads the server refuses, and a file over the size limit.
    WriteAll(root_ / "big.bin", std::string((1 << 20) + 1, 'b'));
    WriteAll(root_ / "fail.txt", "f");
    const std::string big = (root_ / "big.bin").string(), fail = (root_ / "fail.txt").string();
    // big.bin holds 1048577 bytes, one more than the limit allows. fail.txt holds a single byte,
    // so its failure cannot come from the size.
    for (const std::string& file : {big, fail}) {
        const char* files[] = {file.c_str()};
        EXPECT_EQ(store_(nullptr, (base_ + "/").c_str(), files, 1, 0, nullptr), netcomp::kFailed) << file;
    }
    // The refused file must not appear on the server, not even in part.
    EXPECT_FALSE(fs::exists(root_ / "served" / "big.bin"));
    const char* files[] = {big.c_str()};
    EXPECT_EQ(store_(nullptr, (base_ + "/a\r\nb/").c_str(), files, 1, 0, nullptr), netcomp::kFailed);
}

}  // namespace
