// The program on a private Xvfb server over a document whose middle table
// was deleted before it was saved: three python3-dbf tables ORDERS, NOTES
// and CLIENTS, joined on the client number, with a stored find on CLIENTS'
// city sorted by name, a form over CLIENTS and a start-up macro that shows
// each found client's name in a box and moves on. NOTES goes through the
// table operations and the rebuild, so CLIENTS becomes table 2 of the saved
// document. Opened, the document runs its find and its macro: the boxes
// name the clients sqlite3's WHERE and ORDER BY give, in that order, and
// the form then shows the last of them (tesseract reads it). Screenshots
// are kept beside the test's output.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "document_on_xvfb.h"
#include "platform/testing/test_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

constexpr char kWriter[] = R"(
import dbf, sys
folder = sys.argv[1]
orders = dbf.Table(folder + '/ORDERS.DBF', 'ORDERNO N(4,0); CLIENTNO N(4,0)', dbf_type='db3', codepage='cp437')
orders.open(dbf.READ_WRITE)
for n, client in enumerate([2, 5, 1, 3, 2]):
    orders.append((100 + n, client))
orders.close()
notes = dbf.Table(folder + '/NOTES.DBF', 'CLIENTNO N(4,0); NOTE C(20)', dbf_type='db3', codepage='cp437')
notes.open(dbf.READ_WRITE)
notes.append((2, 'Call first'))
notes.close()
clients = dbf.Table(folder + '/CLIENTS.DBF', 'CLIENTNO N(4,0); NAME C(20); CITY C(12)', dbf_type='db3', codepage='cp437')
clients.open(dbf.READ_WRITE)
for row in [(1, 'Maren Dahl', 'Bergen'), (2, 'Olav Berg', 'Oslo'), (3, 'Ingrid Holm', 'Oslo'),
            (4, 'Knut Lie', 'Tromso'), (5, 'Astrid Vik', 'Oslo'), (6, 'Erik Moe', 'Bergen')]:
    clients.append(row)
clients.close()
)";
// The names of the clients in Oslo by name, as sqlite3 selects them from
// the rows python3-dbfread reads; one a line.
constexpr char kSelect[] = R"(
import dbfread, sqlite3, sys
db = sqlite3.connect(':memory:')
db.execute('create table clients (clientno integer, name text, city text)')
for r in dbfread.DBF(sys.argv[1]):
    db.execute('insert into clients values (?, ?, ?)', (r['CLIENTNO'], r['NAME'], r['CITY']))
for (name,) in db.execute("select name from clients where city = 'Oslo' order by name"):
    print(name)
)";

class RebuiltOnXvfb : public views_xvfb::DocumentOnXvfb {
protected:
    RebuiltOnXvfb() : DocumentOnXvfb("rebuilt", 221, "dbf, dbfread") {}

    void SetUp() override {
        DocumentOnXvfb::SetUp();
        if (SetUpStopped()) return;
        ASSERT_EQ(access("/usr/bin/tesseract", X_OK), 0) << "tesseract is missing (scripts/packages.txt)";
        const fs::path data = home / "data";
        ASSERT_EQ(RunPython("writer.py", kWriter, data.string()), 0);
        const std::string write = test_paths::Path("WRITE_REBUILT") + " " + (data / "ORDERS.DBF").string() + " " +
                                  (data / "NOTES.DBF").string() + " " + (data / "CLIENTS.DBF").string();
        ASSERT_EQ(Run(write), (data / "ORDERS.VLM").string() + "\n") << "the document was not written";
        document = data / "ORDERS.VLM";
        ASSERT_FALSE(fs::exists(data / "NOTES.DBF")) << "the deleted table's file is still there";
        ASSERT_EQ(RunPython("select.py", kSelect, (data / "CLIENTS.DBF").string() + " > " + (home / "wanted.txt").string()),
                  0);
        std::istringstream lines(ReadWholeFile(home / "wanted.txt"));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) wanted.push_back(line);
        ASSERT_EQ(wanted.size(), 3u) << "sqlite3 selected " << wanted.size() << " clients";
    }
    void Shot(const std::string& name) {
        Run("DISPLAY=" + server.Display() + " timeout 10 import -window root rebuilt-xvfb-" + name + ".png");
    }
    // The text tesseract reads from a screenshot of `area`, in gray and
    // scaled up (black and white loses a letter of the values' font).
    std::string Read(const ScreenRect& area) { return ReadScreen(area, "pane", ShotReading{"200%", "", 11}); }

    fs::path document;
    std::vector<std::string> wanted;
};

// Opened from the command line: the stored find on the renumbered table
// runs, the start-up macro's boxes name the found clients in sqlite3's
// order, one box each and no more; the form shows the last one's values.
TEST_F(RebuiltOnXvfb, TheFindAndTheFormFollowTheirTableAfterADeletion) {
    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", document.string()}, Environment()));
    ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
    const auto opened = program.WaitLine("document open");
    ASSERT_EQ(opened.value_or("<not opened>"), "document open " + document.string() + " tables 2 first ORDERS records 5");
    for (size_t i = 0; i < wanted.size(); ++i) {
        ASSERT_TRUE(x.AwaitFocus(wanted[i].c_str())) << "no box titled " << wanted[i] << " (found client " << i + 1 << ")";
        if (i == 0) Shot("1-first-client");
        ASSERT_EQ(x.Key("Return"), 0);
    }
    const auto ended = program.WaitLine("macro run ended");
    EXPECT_TRUE(ended.has_value()) << "the walk through the found clients did not end";
    ASSERT_TRUE(x.AwaitFocus(kProgramTitle)) << "a box beyond the found clients";
    const ScreenRect pane = SettledPane(program);
    Shot("2-last-client");
    const std::string last = wanted.back();
    std::string ocr;
    EXPECT_TRUE(Await([&] { return (ocr = Read(pane)).find(last) != std::string::npos && ocr.find("Oslo") != std::string::npos; },
                      std::chrono::seconds(20)))
        << "the form does not show " << last << " of Oslo; tesseract read:\n" << ocr;
    EXPECT_NE(ocr.find("NAME"), std::string::npos) << "the form's labels:\n" << ocr;
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0)) << "a question held the exit";
}

}  // namespace
