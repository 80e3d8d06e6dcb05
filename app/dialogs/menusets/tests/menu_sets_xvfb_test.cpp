// The menu sets dialog in the program on a private Xvfb server over a
// document written headless on python3-dbf's ORDERS: in design mode
// Layout > Selection > Named Items…, New, the editor's OK and the dialog's
// OK make a set; Ctrl+S saves it into the document's MENU section, which
// python3-olefile reads; the program opened again lists the set (its Edit
// button opens the editor, which a built-in set's does not).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "document_on_xvfb.h"
#include "platform/testing/test_paths.h"
#include "program_on_xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

constexpr char kTitle[] = "Quarn Vellomar";
constexpr char kSetsTitle[] = "Custom Menus";
constexpr char kEditorTitle[] = "Edit Custom Menus";
constexpr char kWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'ORDNO N(6,0); ITEM C(10)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
for row in ((731, 'Lamp'), (732, 'Desk')):
    t.append(row)
t.close()
)";
// The streams of the document's MENU storage, one line each: the stream's
// name and whether it holds the set's name.
constexpr char kMenuReader[] = R"(
import olefile, sys
ole = olefile.OleFileIO(sys.argv[1])
for entry in sorted(ole.listdir()):
    if len(entry) == 2 and entry[0] == 'MENU' and entry[1].isdigit():
        data = ole.openstream(entry).read()
        print(entry[1], b'Custom Menus 1' in data)
)";

class MenuSetsOnXvfb : public views_xvfb::DocumentOnXvfb {
protected:
    MenuSetsOnXvfb() : DocumentOnXvfb("menusets", 377, "dbf, olefile") {}

    void SetUp() override {
        DocumentOnXvfb::SetUp();
        if (SetUpStopped()) return;
        const fs::path table = home / "data" / "ORDERS.DBF";
        ASSERT_EQ(RunPython("writer.py", kWriter, table.string()), 0);
        document = WriteDocument(table);
        ASSERT_FALSE(HasFailure());
        std::ofstream(home / "menus.py") << kMenuReader;
    }
    std::string StoredMenus() {
        const fs::path out = home / "out.txt";
        const std::string run = std::string(debian_python::kPython) + " " + (home / "menus.py").string() + " " +
                                document.string() + " > " + out.string();
        return std::system(run.c_str()) == 0 ? ReadWholeFile(out) : "<failed>";
    }
    void Keys(std::initializer_list<const char*> keys) {
        for (const char* k : keys) ASSERT_EQ(x.Key(k), 0);
    }
    // Design mode, then Layout > Selection > Named Items….
    void OpenNamedItems() {
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        Keys({"alt+v", "d"});
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        Keys({"alt+l", "l", "i"});
        ASSERT_TRUE(x.AwaitFocus(kSetsTitle)) << "the menu sets dialog did not come";
    }
    void Quit(DrivenProgram& program) {
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        ASSERT_EQ(x.Key("alt+F4"), 0);
        EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    }

    fs::path document;
};

TEST_F(MenuSetsOnXvfb, ASetMadeInNamedItemsIsSavedInTheMenuSectionAndListedAfterReopening) {
    EXPECT_EQ(StoredMenus(), "") << "the document as written has no set";
    DrivenProgram program;
    ASSERT_GT(OpenDocument(program, document.string()).width(), 0) << "the program did not come up";
    OpenNamedItems();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(x.Key("alt+n"), 0);
    ASSERT_TRUE(x.AwaitFocus(kEditorTitle)) << "the editor did not come";
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_TRUE(x.AwaitFocus(kSetsTitle)) << "the editor did not close";
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_TRUE(x.AwaitFocus(kTitle)) << "the dialog did not close";
    const auto written = fs::last_write_time(document);
    ASSERT_EQ(x.Key("ctrl+s"), 0);
    EXPECT_TRUE(Await([&] { return fs::last_write_time(document) != written; })) << "nothing was saved";
    Quit(program);
    EXPECT_EQ(StoredMenus(), "1 True\n") << "read by python3-olefile";

    // Opened again: the last entry of the list is the document's set, whose
    // Edit button opens the editor.
    DrivenProgram again;
    ASSERT_GT(OpenDocument(again, document.string()).width(), 0) << "the program did not come up again";
    OpenNamedItems();
    ASSERT_FALSE(HasFatalFailure());
    Keys({"alt+m", "End", "alt+e"});
    EXPECT_TRUE(x.AwaitFocus(kEditorTitle)) << "the set is not listed";
    ASSERT_EQ(x.Key("Escape"), 0);
    ASSERT_TRUE(x.AwaitFocus(kSetsTitle));
    ASSERT_EQ(x.Key("Escape"), 0);
    Quit(again);
}

}  // namespace
