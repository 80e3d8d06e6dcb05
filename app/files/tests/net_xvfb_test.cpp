// The program on a private Xvfb server with real X input: File > Internet >
// Open from Internet (with a local document open) opens the document
// Python's http.server serves on 127.0.0.1, and File > Internet > Save to
// Internet stores a copy there that python3-olefile reads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/net_test_server.h"
#include "platform/testing/test_paths.h"
#include "program_on_xvfb.h"

namespace net_xvfb_test {

namespace fs = std::filesystem;
using namespace platform::testing;

constexpr char kTitle[] = "Quarn Vellomar";
// Writes a dBase III table of three records, with ID 1 to 3 and names "Customer 1" to "Customer
// 3". The record count checked after the download depends on this loop.
constexpr char kWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'ID N(5,0); CUSTOMER C(20)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
for i in range(3):
    t.append((i + 1, 'Customer %d' % (i + 1)))
t.close()
)";

class NetOnXvfb : public ProgramOnXvfb {
protected:
    NetOnXvfb() : ProgramOnXvfb("internet", 297, "dbf, olefile") {}

    // Sends the keys of one menu path. For "alt+f", "i", "o" it waits for the reported popup after
    // the first, lets the program fall quiet after the second, and returns right after the last,
    // leaving the caller to await the window. A failed assertion here ends only this helper, not
    // the test that called it.
    void MenuKeys(DrivenProgram& program, std::vector<const char*> keys) {
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        program.Drain();
        for (size_t i = 0; i < keys.size(); ++i) {
            ASSERT_EQ(x.Key(keys[i]), 0);
            if (i == 0) ASSERT_TRUE(program.WaitLine("menu popup")) << keys[i] << " did not drop";
            else if (i + 1 < keys.size()) program.WaitQuiet(std::chrono::milliseconds(400), std::chrono::seconds(5));
        }
    }
};

TEST_F(NetOnXvfb, OpensTheServedDocumentAndSavesACopyBack) {
    const fs::path data = home / "data", served = home / "served";
    fs::create_directories(served / "saved");
    const std::string table = (data / "ORDERS.DBF").string();
    ASSERT_EQ(RunPython("writer.py", kWriter, table), 0);
    ASSERT_EQ(std::system((test_paths::Path("WRITE_DOCUMENT") + " " + table + " >/dev/null").c_str()), 0);
    // The copy gets another name, so the downloaded document can be told from the local one that
    // is already open.
    fs::copy_file(data / "ORDERS.VLM", served / "BUDGET.VLM");
    net_test::Server server;
    const std::string base = server.Start(served.string());
    ASSERT_FALSE(base.empty());

    DrivenProgram program;
    const bool started =
        program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", (data / "ORDERS.VLM").string()}, Environment());
    ASSERT_TRUE(started);
    ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
    // With a document open the File menu offers the Internet commands.
    ASSERT_TRUE(program.WaitLine("document open " + (data / "ORDERS.VLM").string()));

    MenuKeys(program, {"alt+f", "i", "o"});
    if (!x.AwaitFocus("Open from Internet")) {
        program.Drain();
        std::string tail;
        const auto& lines = program.seen();
        // Keeps the last 15 lines: with 40 it starts at 25. Shorter output starts at 0, since the
        // unsigned subtraction would otherwise wrap.
        for (size_t i = lines.size() > 15 ? lines.size() - 15 : 0; i < lines.size(); ++i) tail += lines[i] + "\n";
        FAIL() << "the component's open dialog did not come; windows: "
               << ::testing::PrintToString(x.MappedTitles()) << "\n" << tail;
    }
    ASSERT_EQ(x.Tool({"type", "--delay", "20", base + "/BUDGET.VLM"}), 0);
    ASSERT_EQ(x.Key("Return"), 0);
    // The download lands in the program's current folder (its program
    // folder); the test takes it away again whatever happens.
    const auto opened = program.WaitLine("document open", std::chrono::seconds(30));
    ASSERT_TRUE(opened.has_value()) << "the served document did not open";
    // The line reads "document open", the path, then " tables 1 first ORDERS records 3". The
    // prefix is cut here, and the path ends where " tables" begins.
    const std::string line = opened->substr(std::string("document open ").size());
    const fs::path landed = line.substr(0, line.find(" tables"));
    // A destructor does the removal because a failed assertion returns from the test early. The
    // error code overload keeps a file that can't be removed from throwing there.
    struct Remove {
        fs::path path;
        ~Remove() {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    } removed{landed};
    EXPECT_EQ(landed.filename(), "BUDGET.VLM");
    // The table inside is still ORDERS, as only the document file was renamed.
    EXPECT_NE(line.find("tables 1 first ORDERS records 3"), std::string::npos) << line;
    // cmp prints nothing for equal files, so "same" appears only when it succeeds.
    EXPECT_EQ(Run("cmp " + landed.string() + " " + (served / "BUDGET.VLM").string() + " && echo same"), "same\n");

    MenuKeys(program, {"alt+f", "i", "s"});
    ASSERT_TRUE(x.AwaitFocus("Internet Save Options")) << "the save options did not come";
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_TRUE(x.AwaitFocus("Save to Internet")) << "the component's save dialog did not come";
    // Only the folder is typed. The stored file is expected under the open document's name,
    // BUDGET.VLM.
    ASSERT_EQ(x.Tool({"type", "--delay", "20", base + "/saved/"}), 0);
    ASSERT_EQ(x.Key("Return"), 0);
    const fs::path copy = served / "saved" / "BUDGET.VLM";
    // The program stores the copy in its own time, so the test polls, and a file that exists but
    // is still empty doesn't count.
    ASSERT_TRUE(Await([&] { return fs::exists(copy) && fs::file_size(copy) > 0; })) << "nothing was stored";
    EXPECT_EQ(Run("/usr/bin/python3 -c \"import olefile,sys; print(olefile.isOleFile(sys.argv[1]))\" " +
                  copy.string()),
              "True\n");
    // The main window must have the focus back before the closing key is sent, or the key could go
    // to another window.
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

}  // namespace net_xvfb_test
