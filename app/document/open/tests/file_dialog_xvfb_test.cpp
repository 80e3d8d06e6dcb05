// File > Open and File > Save As through the program's own file dialog on a
// private Xvfb server with real X input: the dialog comes with its type
// list and the program's child controls; a folder typed with Enter moves
// the dialog there; a table python3-dbf wrote and a file Python's csv wrote
// open as documents with the records those modules count; a document saved
// under a name typed into the save dialog is a compound file python3-olefile
// reads. A file that is no table is reported before the dialog closes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/test_paths.h"
#include "program_on_xvfb.h"

namespace file_dialog_xvfb {

namespace fs = std::filesystem;
using namespace platform::testing;

constexpr char kTitle[] = "Quarn Vellomar";
constexpr char kOrdersWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'ID N(5,0); CUSTOMER C(20); AMOUNT N(8,2)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
for i in range(7):
    t.append((i + 1, 'Customer %d' % (i + 1), 12.5 * (i + 1)))
t.close()
)";
constexpr char kContactsWriter[] = R"(
import csv, sys
rows = [['Name', 'City'], ['Smith, Jo', 'Lisbon'], ['Ann', 'Rome'], ['Bo', 'Oslo'], ['Cy', 'Turku'], ['Di', 'Bern']]
with open(sys.argv[1], 'w', newline='', encoding='cp1252') as f:
    csv.writer(f).writerows(rows)
)";

class FileDialogOnXvfb : public ProgramOnXvfb {
protected:
    FileDialogOnXvfb() : ProgramOnXvfb("filedialog", 175, "dbf, olefile") {}

    void SetUp() override {
        ProgramOnXvfb::SetUp();
        if (SetUpStopped()) return;
        data = home / "data";
        ASSERT_EQ(RunPython("orders.py", kOrdersWriter, (data / "orders.dbf").string()), 0);
        ASSERT_EQ(RunPython("contacts.py", kContactsWriter, (data / "contacts.csv").string()), 0);
    }

    // What python3-dbf and Python's csv count in the test's files.
    std::string DbfCount() const {
        return Run(std::string(debian_python::kPython) +
                   " -c \"import dbf,sys; t=dbf.Table(sys.argv[1]); t.open(dbf.READ_ONLY); print(len(t)); t.close()\" " +
                   (data / "orders.dbf").string());
    }
    std::string CsvCount() const {
        return Run(std::string(debian_python::kPython) +
                   " -c \"import csv,sys; print(len(list(csv.reader(open(sys.argv[1], newline='')))) - 1)\" " +
                   (data / "contacts.csv").string());
    }

    void Shot(const std::string& name) {
        if (const char* folder = std::getenv("FILE_DIALOG_SHOTS"))
            Run("DISPLAY=" + server.Display() + " timeout 10 import -window root " + folder + "/" + name + ".png");
    }

    // Starts the program without a document and leaves its frame focused.
    void StartEmpty(DrivenProgram& program) {
        ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-S"}, Environment()));
        ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
        ASSERT_TRUE(x.AwaitFocus("Welcome to Vellomar")) << "no start-up dialog";
        ASSERT_EQ(x.Key("Escape"), 0);
        ASSERT_TRUE(x.AwaitFocus(kTitle));
    }

    // File > Open's dialog, up with its types and child controls.
    void OpenDialog(DrivenProgram& program) {
        ASSERT_EQ(x.Key("ctrl+o"), 0);
        const auto shown = program.WaitLine("file dialog 32478");
        ASSERT_TRUE(shown) << "no file dialog with the program's child template";
        int types = 0, controls = 0;
        ASSERT_EQ(std::sscanf(shown->c_str(), "file dialog 32478 types %d child controls %d", &types, &controls), 2);
        EXPECT_GE(types, 3) << "documents and at least the dBASE and text types";
        EXPECT_EQ(controls, 7) << "the information pane, its frame, Help, Connect, Options, Disconnect and Internet";
        ASSERT_TRUE(x.AwaitFocus("Open")) << "the dialog does not take the keys";
    }

    void Type(const std::string& text) { ASSERT_EQ(x.Tool({"type", "--delay", "5", text}), 0); }

    void Quit(DrivenProgram& program) {
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        ASSERT_EQ(x.Key("alt+F4"), 0);
        EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    }

    fs::path data;
};

TEST_F(FileDialogOnXvfb, ATypedFolderThenATableNameOpensTheTable) {
    ASSERT_EQ(DbfCount(), "7\n");
    DrivenProgram program;
    StartEmpty(program);
    OpenDialog(program);
    Shot("1-open-dialog");
    Type(data.string());
    ASSERT_EQ(x.Key("Return"), 0);
    const auto moved = program.WaitLine("file dialog folder");
    ASSERT_TRUE(moved) << "Enter on a folder did not move the dialog";
    EXPECT_EQ(*moved, "file dialog folder " + data.string());
    Shot("2-moved");
    // ".." goes up a folder, a name beside it down again.
    for (const auto& [typed, folder] : {std::pair{std::string(".."), home}, std::pair{std::string("data"), data}}) {
        Type(typed);
        ASSERT_EQ(x.Key("Return"), 0);
        const auto line = program.WaitLine("file dialog folder");
        ASSERT_TRUE(line) << typed;
        EXPECT_EQ(*line, "file dialog folder " + folder.string()) << typed;
    }
    Type("orders.dbf");
    ASSERT_EQ(x.Key("Return"), 0);
    const auto opened = program.WaitLine("document open");
    ASSERT_TRUE(opened) << "the table did not open";
    EXPECT_EQ(*opened, "document open " + (data / "orders.VLM").string() + " tables 1 first orders records 7");
    Quit(program);
}

// A file named like a table that is no table is reported while the dialog
// is still up: after the message the dialog has the keys again, and the
// table beside it opens from there.
TEST_F(FileDialogOnXvfb, AFileThatIsNoTableIsReportedInsideTheDialog) {
    std::ofstream(data / "letter.dbf") << "Dear reader, this is no table.";
    DrivenProgram program;
    StartEmpty(program);
    OpenDialog(program);
    Type((data / "letter.dbf").string());
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_TRUE(Await([&] { return !x.FocusOn("Open"); })) << "no message about the file";
    Shot("5-no-table");
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_TRUE(x.AwaitFocus("Open")) << "the dialog closed before the file was checked";
    ASSERT_EQ(x.Key("ctrl+a"), 0);
    Type((data / "orders.dbf").string());
    ASSERT_EQ(x.Key("Return"), 0);
    const auto opened = program.WaitLine("document open");
    ASSERT_TRUE(opened) << "the table did not open";
    EXPECT_EQ(*opened, "document open " + (data / "orders.VLM").string() + " tables 1 first orders records 7");
    Quit(program);
}

TEST_F(FileDialogOnXvfb, ACsvNamedInTheDialogOpensWithItsRecords) {
    ASSERT_EQ(CsvCount(), "5\n");
    DrivenProgram program;
    StartEmpty(program);
    OpenDialog(program);
    Type((data / "contacts.csv").string());
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_TRUE(x.AwaitFocus("Text Options")) << "no question about the delimiter";
    ASSERT_EQ(x.Key("Return"), 0);
    const auto opened = program.WaitLine("document open");
    ASSERT_TRUE(opened) << "the file did not open";
    EXPECT_EQ(*opened, "document open " + (data / "contacts.VLM").string() + " tables 1 first contacts records 5");
    Quit(program);
}

TEST_F(FileDialogOnXvfb, SaveAsWritesTheDocumentUnderTheTypedName) {
    fs::create_directories(data / "saved");
    const fs::path saved = data / "saved" / "Copy of orders.vlm";
    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-S", (data / "orders.dbf").string()}, Environment()));
    ASSERT_TRUE(program.WaitLine("document open")) << "the table did not open";
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+f"), 0);
    ASSERT_TRUE(program.WaitLine("file menu")) << "the File menu did not open";
    ASSERT_EQ(x.Key("a"), 0);  // Save As...
    ASSERT_TRUE(program.WaitLine("file dialog 32477")) << "no save dialog with the program's child template";
    ASSERT_TRUE(x.AwaitFocus("Save Document")) << "the dialog is not titled by its template";
    Shot("3-save-as");
    // A name too long for a path: the message, then the dialog again with
    // nothing written.
    Type((data / "saved").string() + "/" + std::string(300, 'n'));
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_TRUE(Await([&] { return !x.FocusOn("Save Document"); })) << "no message about the long name";
    Shot("4-too-long");
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_TRUE(x.AwaitFocus("Save Document")) << "the dialog did not stay open";
    EXPECT_TRUE(fs::is_empty(data / "saved"));
    ASSERT_EQ(x.Key("ctrl+a"), 0);
    // The typed name replaces the selected text; the document extension
    // is added.
    Type((data / "saved" / "Copy of orders").string());
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_TRUE(Await([&] { return fs::exists(saved); }, std::chrono::seconds(20))) << "nothing saved as " << saved;
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    const std::string streams = Run(std::string(debian_python::kPython) +
                                    " -c \"import olefile,sys; f=olefile.OleFileIO(sys.argv[1]); "
                                    "print(len(f.listdir()) > 0)\" '" + saved.string() + "'");
    EXPECT_EQ(streams, "True\n") << "python3-olefile reads the saved document";
}

}  // namespace file_dialog_xvfb
