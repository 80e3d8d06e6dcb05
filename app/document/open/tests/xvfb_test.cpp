// The program on a private Xvfb server with real X input: "vellomar
// ORDERS.DBF" (a table python3-dbf writes) opens the table through the
// engine as a new document in a document window, and Alt+F4 ends it with 0;
// a document written from that table opens from the command line, again
// after its folder moved, goes to the recent files and opens from the File
// menu's first recent entry; a table typed into File > Open's dialog opens
// the same way. With Q, a table another process holds locked, whose lock
// question is cancelled, leaves an empty frame and no start-up dialog. A
// table opened, given a second view and saved from the menus reopens with
// both views, each showing the table's records. A .CSV chosen in File >
// Open asks how its fields are divided, opens as a table whose records are
// counted and stepped through, refuses an edit, and is left as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/testing/test_paths.h"
#include "program_on_xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

constexpr char kTitle[] = "Quarn Vellomar";
// Holds a write lock on the table's header (bytes 0 to 31, an open file
// description lock) while the flag file exists; writes the flag when held.
constexpr char kHeaderLocker[] = R"(
import fcntl, os, struct, sys, time
fd = os.open(sys.argv[1], os.O_RDWR)
F_OFD_SETLK = 37
fcntl.fcntl(fd, F_OFD_SETLK, struct.pack('hhqqi4x', fcntl.F_WRLCK, 0, 0, 32, 0))
open(sys.argv[2], 'w').write('held')
while os.path.exists(sys.argv[2]):
    time.sleep(0.1)
)";
constexpr char kWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'ID N(5,0); CUSTOMER C(20); AMOUNT N(8,2)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
for i in range(4):
    t.append((i + 1, 'Customer %d' % (i + 1), 10.5 * (i + 1)))
t.close()
)";

// Contacts as Python's csv module writes them (a names line, a quoted
// comma, a doubled quote, an accent in 1252).
constexpr char kContactsWriter[] = R"(
import csv, sys
rows = [['Name', 'City', 'Phone'], ['Smith, Jo', 'Lisbon', '555 1234'],
        ['Ann "Nan" Lee', 'M\u00fcnchen', ''], ['Bo', 'Rome', '12']]
with open(sys.argv[1], 'w', newline='', encoding='cp1252') as f:
    csv.writer(f).writerows(rows)
)";
// The file read back by Python's csv module, one row a line, cells by '|'.
constexpr char kContactsReader[] = R"(
import csv, sys
with open(sys.argv[1], newline='', encoding='cp1252') as f:
    for row in csv.reader(f):
        print('|'.join(row))
)";

class OpenOnXvfb : public ProgramOnXvfb {
protected:
    OpenOnXvfb() : ProgramOnXvfb("opendoc", 173, "dbf") {}

    void SetUp() override {
        ProgramOnXvfb::SetUp();
        if (SetUpStopped()) return;
        table = (home / "data" / "ORDERS.DBF").string();
        ASSERT_EQ(RunPython("writer.py", kWriter, table), 0);
    }

    // Runs the program on `args` until Alt+F4 ends it; the "document open"
    // line it traced (empty when none).
    std::string OpenAndQuit(const std::vector<std::string>& args, const std::function<void(DrivenProgram&)>& steps) {
        DrivenProgram program;
        std::vector<std::string> all{test_paths::Path("VELLOMAR_PROGRAM"), "-S"};
        all.insert(all.end(), args.begin(), args.end());
        EXPECT_TRUE(program.Start(all, Environment()));
        EXPECT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
        if (args.empty()) {
            // Without a document the program greets with its start-up dialog.
            EXPECT_TRUE(x.AwaitFocus("Welcome to Vellomar")) << "no start-up dialog";
            EXPECT_EQ(x.Key("Escape"), 0);
        }
        EXPECT_TRUE(x.AwaitFocus(kTitle));
        if (steps) steps(program);
        auto opened = program.WaitLine("document open");
        EXPECT_TRUE(x.AwaitFocus(kTitle));
        EXPECT_EQ(x.Key("alt+F4"), 0);
        EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
        return opened ? *opened : std::string();
    }
    // The value line of a preference in the settings files under the
    // program's folder ("name"=sz:value).
    std::string SettingsLine(const std::string& name) {
        for (const auto& entry : fs::recursive_directory_iterator(home)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);)
                if (line.rfind("\"" + name + "\"=", 0) == 0) return line;
        }
        return "";
    }

    std::string table;
};

TEST_F(OpenOnXvfb, ATableOpensAsANewDocumentAndAltF4EndsTheProgram) {
    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", table}, Environment()));
    auto ready = program.WaitLine("frame ready");
    ASSERT_TRUE(ready) << "the frame did not come up";
    std::istringstream in(ready->substr(std::string("frame ready").size()));
    const ScreenRect frame = ParseRect(in);
    ASSERT_TRUE(x.AwaitFocus(kTitle));

    auto window = program.WaitLine("document window");
    ASSERT_TRUE(window) << "no document window";
    EXPECT_EQ(*window, "document window ORDERS.VLM:Form 1") << "the file and the view it shows";
    auto opened = program.WaitLine("document open");
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, "document open " + (home / "data" / "ORDERS.VLM").string() + " tables 1 first ORDERS records 4");

    // The document window shows inside the frame's client area.
    const ScreenRect client{frame.left + 10, frame.top + 60, frame.left + 300, frame.top + 200};
    bool drawn = Await([&] {
        auto pixels = x.Grab(client);
        for (size_t i = 1; i < pixels.size(); ++i)
            if (pixels[i] != pixels[0]) return true;
        return false;
    });
    EXPECT_TRUE(drawn) << "nothing drawn where the document window should be";

    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_TRUE(program.WaitLine("document closed"));
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

TEST_F(OpenOnXvfb, ADocumentOpensAfterItsFolderMovedAndFromTheRecentFiles) {
    ASSERT_EQ(std::system((test_paths::Path("WRITE_DOCUMENT") + " " + table + " >/dev/null").c_str()), 0);
    const fs::path document = home / "data" / "ORDERS.VLM";
    ASSERT_TRUE(fs::exists(document));
    const std::string opened = " tables 1 first ORDERS records 4";

    EXPECT_EQ(OpenAndQuit({document.string()}, nullptr), "document open " + document.string() + opened);
    EXPECT_EQ(SettingsLine("RecentFile1"), "\"RecentFile1\"=sz:" + document.string());

    fs::rename(home / "data", home / "moved");
    const fs::path moved = home / "moved" / "ORDERS.VLM";
    EXPECT_EQ(OpenAndQuit({moved.string()}, nullptr), "document open " + moved.string() + opened)
        << "the table is found beside the moved document";
    EXPECT_EQ(SettingsLine("RecentFile1"), "\"RecentFile1\"=sz:" + moved.string());
    EXPECT_EQ(SettingsLine("RecentFile2"), "\"RecentFile2\"=sz:" + document.string());

    // No file on the command line: the File menu's first recent entry.
    const std::string fromMenu = OpenAndQuit({}, [&](DrivenProgram& program) {
        EXPECT_EQ(x.Key("alt+f"), 0);
        EXPECT_TRUE(program.WaitLine("file menu")) << "the File menu did not open";
        EXPECT_EQ(x.Key("1"), 0);
    });
    EXPECT_EQ(fromMenu, "document open " + moved.string() + opened);
}

TEST_F(OpenOnXvfb, FileOpenOpensATableTypedIntoTheOpenDialog) {
    const std::string opened = OpenAndQuit({}, [&](DrivenProgram&) {
        EXPECT_EQ(x.Key("ctrl+o"), 0);
        ASSERT_TRUE(x.AwaitFocus("Open")) << "no open dialog";
        // Into the file name field (the dialog opens with the folder box
        // focused), at its place in the dialog template.
        auto dialog = x.WindowRect("Open");
        ASSERT_TRUE(dialog);
        EXPECT_EQ(x.Click(dialog->left + 204, dialog->top + 207), 0);
        EXPECT_EQ(x.Tool({"type", "--delay", "5", table}), 0);
        EXPECT_EQ(x.Key("Return"), 0);
    });
    EXPECT_EQ(opened, "document open " + (home / "data" / "ORDERS.VLM").string() + " tables 1 first ORDERS records 4");
}

TEST_F(OpenOnXvfb, WithQACancelledLockQuestionLeavesAnEmptyFrame) {
    const fs::path held = home / "held";
    ASSERT_EQ(RunPython("locker.py", kHeaderLocker, table + " " + held.string() + " &"), 0);
    ASSERT_TRUE(Await([&] { return fs::exists(held); })) << "the header lock was not taken";
    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", "-S", table}, Environment()));  // no splash
    auto ready = program.WaitLine("frame ready");
    ASSERT_TRUE(ready) << "the frame did not come up";
    std::istringstream in(ready->substr(std::string("frame ready").size()));
    const ScreenRect frame = ParseRect(in);
    // The question "in use by another user": a box smaller than the frame.
    auto question = [&] {
        for (const ScreenRect& r : x.Mapped())
            if (r.width() < frame.width() - 20 && r.height() < frame.height() - 20) return true;
        return false;
    };
    ASSERT_TRUE(Await(question)) << "no lock question";
    ASSERT_EQ(x.Key("Escape"), 0);  // Cancel
    ASSERT_TRUE(Await([&] { return !question(); })) << "the question stayed";
    // The File menu's trace comes after whatever the failed open posted.
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+f"), 0);
    EXPECT_TRUE(program.WaitLine("file menu")) << "the File menu did not drop";
    EXPECT_FALSE(x.WindowRect("Welcome to Vellomar")) << "the start-up dialog showed despite Q";
    EXPECT_FALSE(program.WaitLine("document window", std::chrono::milliseconds(1)));
    ASSERT_EQ(x.Key("Escape"), 0);  // the menu closes
    ASSERT_EQ(x.Key("Escape"), 0);  // and the menu bar is left
    fs::remove(held);
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

TEST_F(OpenOnXvfb, TheStartupDialogReopensARecentDocument) {
    ASSERT_EQ(std::system((test_paths::Path("WRITE_DOCUMENT") + " " + table + " >/dev/null").c_str()), 0);
    const fs::path document = home / "data" / "ORDERS.VLM";
    ASSERT_TRUE(fs::exists(document));
    const std::string opened = "document open " + document.string() + " tables 1 first ORDERS records 4";
    EXPECT_EQ(OpenAndQuit({document.string()}, nullptr), opened);  // now the first recent file

    // Started without a document: the greeting lists it first; Enter opens
    // it and the dialog goes with a document window there.
    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-S"}, Environment()));
    ASSERT_TRUE(program.WaitLine("frame ready"));
    ASSERT_TRUE(x.AwaitFocus("Welcome to Vellomar")) << "no start-up dialog";
    ASSERT_EQ(x.Key("Return"), 0);
    auto line = program.WaitLine("document open");
    ASSERT_TRUE(line) << "the recent document did not open";
    EXPECT_EQ(*line, opened);
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    EXPECT_TRUE(Await([&] { return !x.WindowRect("Welcome to Vellomar"); })) << "the dialog stayed";
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

// The main road with real keys: the table opens as a new document, View >
// New View in design mode adds a copy of its form, File > Save writes the
// document; reopened, its Views menu lists the form, the worksheet made
// beside it and the copy, and the form and the copy each browse all four
// records of the table. View > Delete View takes one away again.
TEST_F(OpenOnXvfb, ATableSavedWithASecondViewReopensWithBothViewsShowingTheRecords) {
    const fs::path document = home / "data" / "ORDERS.VLM";
    const auto lastRecordIsFour = [&](DrivenProgram& program) {
        EXPECT_TRUE(x.AwaitFocus(kTitle));
        program.WaitQuiet(std::chrono::milliseconds(500), std::chrono::seconds(5));
        const size_t before = program.seen().size();
        EXPECT_EQ(x.Key("ctrl+End"), 0);
        // A form moves through browse; a worksheet (the view a table opens
        // with) moves its grid's current cell to the fourth row.
        std::string moved = "<no move>";
        Await([&] {
            program.Drain();
            const auto& seen = program.seen();
            for (size_t i = before; i < seen.size(); ++i)
                if (seen[i].starts_with("browse command 4412 ") || seen[i].starts_with("grid current cell ")) {
                    moved = seen[i];
                    return true;
                }
            return false;
        });
        EXPECT_TRUE(moved == "browse command 4412 result 1 record 4" || moved.ends_with(" 3 command 4412")) << moved;
    };
    const auto menuKeys = [&](DrivenProgram& program, const char* menu, const char* key) {
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        program.Drain();
        ASSERT_EQ(x.Key(menu), 0);
        ASSERT_TRUE(program.WaitLine("menu popup")) << menu << " did not drop";
        ASSERT_EQ(x.Key(key), 0);
    };
    std::string copyName;
    {
        DrivenProgram program;
        ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", table}, Environment()));
        ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
        ASSERT_TRUE(program.WaitLine("document open"));
        lastRecordIsFour(program);
        menuKeys(program, "alt+v", "d");   // View > Design
        ASSERT_TRUE(program.WaitLine("icon bar context")) << "no design mode";
        menuKeys(program, "alt+v", "n");   // View > New View > New View...
        ASSERT_TRUE(program.WaitLine("menu popup")) << "the New View pop-up did not open";
        ASSERT_EQ(x.Key("n"), 0);
        const auto copied = program.WaitLine("view command 4208 shows ");
        if (!copied)
            for (const auto& l : program.seen()) std::fprintf(stderr, "traced: %s\n", l.c_str());
        ASSERT_TRUE(copied) << "New View showed no view";
        copyName = copied->substr(std::string("view command 4208 shows ").size());
        EXPECT_EQ(copyName.rfind("Copy of ", 0), 0u) << copyName;
        menuKeys(program, "alt+v", "b");   // View > Browse
        lastRecordIsFour(program);
        const auto before = fs::exists(document) ? fs::last_write_time(document) : fs::file_time_type{};
        menuKeys(program, "alt+f", "s");   // File > Save
        EXPECT_TRUE(Await([&] { return fs::exists(document) && fs::last_write_time(document) != before; }))
            << "File > Save wrote no document";
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        ASSERT_EQ(x.Key("alt+F4"), 0);
        EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0)) << "a question held the exit";
    }
    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", document.string()}, Environment()));
    ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
    const auto opened = program.WaitLine("document open");
    EXPECT_EQ(opened.value_or("<not opened>"), "document open " + document.string() + " tables 1 first ORDERS records 4");
    lastRecordIsFour(program);
    // The copy and the form in turn (the menu opens on its first entry, the
    // form, with the worksheet made beside it second and the copy third):
    // shown, then browsed to the last record.
    std::vector<std::string> shown;
    for (int entry : {2, 3}) {
        SCOPED_TRACE(entry);
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        program.Drain();
        ASSERT_EQ(x.Key("alt+w"), 0);
        const auto popup = program.WaitLine("menu popup");
        ASSERT_TRUE(popup);
        EXPECT_EQ(popup->rfind("menu popup 3 items", 0), 0u) << *popup;
        for (int down = 0; down < entry; ++down) ASSERT_EQ(x.Key("Down"), 0);
        ASSERT_EQ(x.Key("Return"), 0);
        const auto view = program.WaitLine("view command ");
        ASSERT_TRUE(view) << "the Views menu showed no view";
        shown.push_back(view->substr(view->find(" shows ") + 7));
        lastRecordIsFour(program);
    }
    EXPECT_NE(shown[0], shown[1]) << "the two entries showed one view";
    EXPECT_TRUE(shown[0] == copyName || shown[1] == copyName) << "the copy was not saved";

    // View > Delete View in design asks; Yes takes the view shown away and
    // the first remaining one shows. Saved, the document keeps two views.
    menuKeys(program, "alt+v", "d");
    ASSERT_TRUE(program.WaitLine("icon bar context")) << "no design mode";
    const auto before = fs::last_write_time(document);
    // The question box: wide and low, unlike the menu's tall pop-up.
    const auto question = [&] {
        for (const ScreenRect& r : x.Mapped())
            if (r.width() > 250 && r.height() < 160) return true;
        return false;
    };
    ASSERT_FALSE(question());
    menuKeys(program, "alt+v", "Up");   // the View menu's last entry: Delete Form
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_TRUE(Await(question)) << "Delete View asked nothing";
    ASSERT_EQ(x.Key("y"), 0);
    const auto left = program.WaitLine("view command 4209 shows ");
    if (!left)
        for (const auto& l : program.seen()) std::fprintf(stderr, "traced: %s\n", l.c_str());
    // The view first in the list takes the deleted one's place.
    EXPECT_EQ(left.value_or("<nothing deleted>"), "view command 4209 shows Worksheet 1");
    menuKeys(program, "alt+f", "s");
    EXPECT_TRUE(Await([&] { return fs::last_write_time(document) != before; })) << "File > Save wrote nothing";
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));

    DrivenProgram last;
    ASSERT_TRUE(last.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", document.string()}, Environment()));
    ASSERT_TRUE(last.WaitLine("document open"));
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+w"), 0);
    EXPECT_EQ(last.WaitLine("menu popup").value_or("<no pop-up>"), "menu popup 2 items checked 4701");
    ASSERT_EQ(x.Key("Escape"), 0);
    ASSERT_EQ(x.Key("Escape"), 0);
    lastRecordIsFour(last);
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(last.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

// The document saved over a table is what the table opens next time: a
// second view added and Ctrl+S writes ORDERS.VLM; "vellomar ORDERS.DBF"
// then opens that document (its form, worksheet and added view), not a
// new default one that would replace it at its first save. Another view
// and Ctrl+S write the same file again, and the document opened from it
// has all four. The
// table itself is left as python3-dbf wrote it.
TEST_F(OpenOnXvfb, ATableOpensItsSavedDocumentAndCtrlSSavesIntoIt) {
    const fs::path document = home / "data" / "ORDERS.VLM";
    const auto menuKeys = [&](DrivenProgram& program, const char* menu, const char* key) {
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        program.Drain();
        ASSERT_EQ(x.Key(menu), 0);
        ASSERT_TRUE(program.WaitLine("menu popup")) << menu << " did not drop";
        ASSERT_EQ(x.Key(key), 0);
    };
    // View > Design, View > New View > New View, View > Browse.
    const auto addView = [&](DrivenProgram& program) {
        menuKeys(program, "alt+v", "d");
        ASSERT_TRUE(program.WaitLine("icon bar context")) << "no design mode";
        menuKeys(program, "alt+v", "n");
        ASSERT_TRUE(program.WaitLine("menu popup")) << "the New View pop-up did not open";
        ASSERT_EQ(x.Key("n"), 0);
        ASSERT_TRUE(program.WaitLine("view command 4208 shows ")) << "New View showed no view";
        menuKeys(program, "alt+v", "b");
    };
    const auto viewsListed = [&](DrivenProgram& program) {
        EXPECT_TRUE(x.AwaitFocus(kTitle));
        program.Drain();
        EXPECT_EQ(x.Key("alt+w"), 0);
        const auto popup = program.WaitLine("menu popup");
        EXPECT_EQ(x.Key("Escape"), 0);
        EXPECT_EQ(x.Key("Escape"), 0);
        std::istringstream in(popup.value_or("menu popup -1 items").substr(std::string("menu popup ").size()));
        int items = -1;
        in >> items;
        return items;
    };
    const auto ctrlS = [&](DrivenProgram& program) {
        const auto before = fs::exists(document) ? fs::last_write_time(document) : fs::file_time_type{};
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        program.Drain();
        ASSERT_EQ(x.Key("ctrl+s"), 0);
        EXPECT_TRUE(Await([&] { return fs::exists(document) && fs::last_write_time(document) != before; }))
            << "Ctrl+S wrote no document";
    };
    const auto quit = [&](DrivenProgram& program) {
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        ASSERT_EQ(x.Key("alt+F4"), 0);
        EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0)) << "a question held the exit";
    };
    {
        DrivenProgram program;
        ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", table}, Environment()));
        ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
        ASSERT_TRUE(program.WaitLine("document open"));
        addView(program);
        ctrlS(program);
        quit(program);
    }
    {
        DrivenProgram program;
        ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", table}, Environment()));
        ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
        const auto opened = program.WaitLine("document open");
        EXPECT_EQ(opened.value_or("<not opened>"), "document open " + document.string() + " tables 1 first ORDERS records 4");
        // The form, the worksheet made beside it and the view added.
        EXPECT_EQ(viewsListed(program), 3) << "the table did not open its saved document";
        Run("DISPLAY=" + server.Display() + " timeout 10 import -window root opendoc-xvfb-reopened.png");
        addView(program);
        ctrlS(program);
        quit(program);
    }
    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", document.string()}, Environment()));
    ASSERT_TRUE(program.WaitLine("document open"));
    EXPECT_EQ(viewsListed(program), 4) << "the second save did not reach the document";
    quit(program);
    EXPECT_EQ(Run(std::string(debian_python::kPython) +
                  " -c \"import dbf,sys; t=dbf.Table(sys.argv[1]); t.open(dbf.READ_ONLY); "
                  "print(len(t), ' '.join(t.field_names)); t.close()\" " + table),
              "4 id customer amount\n");
}

TEST_F(OpenOnXvfb, FileOpenAsksAboutADelimitedFileThatThenReadsCountsAndStaysAsItWas) {
    const fs::path csv = home / "data" / "CONTACTS.CSV";
    ASSERT_EQ(RunPython("contacts.py", kContactsWriter, csv.string()), 0);
    std::ofstream(home / "reader.py") << kContactsReader;
    const std::string reader = std::string(debian_python::kPython) + " " + (home / "reader.py").string() + " " +
                               csv.string();
    const std::string before = Run(reader);
    ASSERT_EQ(before, "Name|City|Phone\nSmith, Jo|Lisbon|555 1234\nAnn \"Nan\" Lee|M\xC3\xBCnchen|\nBo|Rome|12\n");
    const auto shot = [&](const std::string& name) {
        Run("DISPLAY=" + server.Display() + " timeout 10 import -window root docopen-xvfb-" + name + ".png");
    };

    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-S"}, Environment()));
    ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
    ASSERT_TRUE(x.AwaitFocus("Welcome to Vellomar")) << "no start-up dialog";
    ASSERT_EQ(x.Key("Escape"), 0);
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("ctrl+o"), 0);
    ASSERT_TRUE(x.AwaitFocus("Open")) << "no open dialog";
    auto dialog = x.WindowRect("Open");
    ASSERT_TRUE(dialog);
    ASSERT_EQ(x.Click(dialog->left + 204, dialog->top + 207), 0);
    ASSERT_EQ(x.Tool({"type", "--delay", "5", csv.string()}), 0);
    ASSERT_EQ(x.Key("Return"), 0);

    // The question: comma and a names line proposed; Enter takes them.
    ASSERT_TRUE(x.AwaitFocus("Text Options")) << "no question about the delimiter";
    shot("1-delimiter-question");
    ASSERT_EQ(x.Key("Return"), 0);
    auto opened = program.WaitLine("document open");
    ASSERT_TRUE(opened) << "the file did not open";
    EXPECT_EQ(*opened, "document open " + (home / "data" / "CONTACTS.VLM").string() +
                           " tables 1 first CONTACTS records 3");
    auto painted = program.WaitLine("view pane painted");
    ASSERT_TRUE(painted) << "the records were not shown";
    while (auto again = program.WaitLine("view pane painted", std::chrono::seconds(2))) painted = again;
    std::istringstream paneLine(painted->substr(std::string("view pane painted").size()));
    const ScreenRect pane = ParseRect(paneLine);
    shot("2-first-record");

    // The records are stepped through: last, first.
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    for (const auto& [key, command] : {std::pair{"ctrl+End", 4412}, std::pair{"ctrl+Home", 4411}}) {
        ASSERT_EQ(x.Key(key), 0);
        EXPECT_TRUE(program.WaitLine("browse command " + std::to_string(command) + " result 1")) << key;
    }
    shot("3-stepped");

    // An edit of City is refused: the table is the file, which is only read.
    const auto box = [&] {
        for (const ScreenRect& r : x.Mapped())
            if (r.width() > 100 && r.width() < pane.width() && r.height() < pane.height()) return true;
        return false;
    };
    ASSERT_EQ(x.Click(pane.left + 150, pane.top + 32), 0);
    if (!Await(box, std::chrono::seconds(3))) {
        ASSERT_EQ(x.Tool({"type", "--delay", "5", "Porto"}), 0);
        ASSERT_EQ(x.Key("Return"), 0);
    }
    EXPECT_TRUE(Await(box)) << "the edit was not refused";
    shot("4-edit-refused");
    ASSERT_EQ(x.Key("Return"), 0);  // OK
    ASSERT_TRUE(Await([&] { return !box(); })) << "the refusal stayed";
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("Escape"), 0);  // the typed text is given up
    shot("5-edit-given-up");
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    EXPECT_EQ(Run(reader), before) << "Python's csv module reads the file as it was";
}

}  // namespace
