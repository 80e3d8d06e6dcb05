// Saving a view and a document under new names on a private Xvfb server
// with real X input: the default form of a dBASE table exported as HTML
// (w3m shows its record, tidy finds no error) and as rich text (unrtf reads
// it), then File > Save As with copies of the tables into a new folder;
// the saved document opens again from there with the original table gone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/testing/test_paths.h"
#include "program_on_xvfb.h"

namespace save_as_xvfb {

namespace fs = std::filesystem;
using namespace platform::testing;

constexpr char kTitle[] = "Quarn Vellomar";
constexpr char kOrdersWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'ID N(5,0); CUSTOMER C(20); AMOUNT N(8,2)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
for i in range(7):
    t.append((i + 1, 'Customer <%d>' % (i + 1), 12.5 * (i + 1)))
t.close()
)";

class SaveAsOnXvfb : public ProgramOnXvfb {
protected:
    SaveAsOnXvfb() : ProgramOnXvfb("saveas", 176, "dbf") {}

    void SetUp() override {
        ProgramOnXvfb::SetUp();
        if (SetUpStopped()) return;
        for (const char* tool : {"/usr/bin/tidy", "/usr/bin/w3m", "/usr/bin/unrtf"})
            if (!fs::exists(tool)) GTEST_SKIP() << tool << " is not installed (tidy, w3m, unrtf)";
        data = home / "data";
        ASSERT_EQ(RunPython("orders.py", kOrdersWriter, (data / "orders.dbf").string()), 0);
        fs::create_directories(data / "web");
        fs::create_directories(data / "moved");
    }

    void Type(const std::string& text) { ASSERT_EQ(x.Tool({"type", "--delay", "5", text}), 0); }

    // File > Import and Export > Export View, a name typed into its dialog.
    // With `indexPage` the HTML options ask for an index page on the way.
    void ExportView(DrivenProgram& program, const fs::path& typed, const fs::path& written, bool indexPage = false) {
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        ASSERT_EQ(x.Key("alt+f"), 0);
        ASSERT_TRUE(program.WaitLine("file menu")) << "the File menu did not open";
        ASSERT_EQ(x.Key("m"), 0);
        ASSERT_EQ(x.Key("v"), 0);
        ASSERT_TRUE(Await([&] { return !x.FocusOn(kTitle); })) << "no save dialog for the view";
        Type(typed.string());
        if (indexPage) {
            ASSERT_EQ(x.Key("alt+o"), 0);
            ASSERT_TRUE(x.AwaitFocus("HTML Options")) << "no HTML options from the view's Save As";
            ASSERT_EQ(x.Key("alt+i"), 0);
            ASSERT_EQ(x.Key("Return"), 0);
            ASSERT_TRUE(Await([&] { return !x.FocusOn("HTML Options"); }));
            ASSERT_EQ(x.Key("alt+n"), 0);  // back to the file name
        }
        ASSERT_EQ(x.Key("Return"), 0);
        const auto saved = program.WaitLine("view saved as");
        ASSERT_TRUE(saved) << "the view was not saved";
        EXPECT_EQ(*saved, "view saved as " + written.string());
    }

    void Shot(const std::string& name) {
        if (const char* folder = std::getenv("SAVE_AS_SHOTS"))
            Run("DISPLAY=" + server.Display() + " timeout 10 import -window root " + folder + "/" + name + ".png");
    }

    fs::path data;
};

TEST_F(SaveAsOnXvfb, AFormIsPublishedAndTheDocumentMovesWithItsTable) {
    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-S", (data / "orders.dbf").string()}, Environment()));
    ASSERT_TRUE(program.WaitLine("document open")) << "the table did not open";

    // HTML: the typed name without extension takes the first type's; the
    // options add an index page.
    ExportView(program, data / "web" / "orders", data / "web" / "orders.htm", true);
    EXPECT_TRUE(fs::exists(data / "web" / "orders_index.htm")) << "the options' index page was not written";
    const std::string page = (data / "web" / "orders.htm").string();
    const std::string shown = Run("w3m -dump -T text/html '" + page + "'");
    EXPECT_NE(shown.find("Customer <1>"), std::string::npos) << "the record's text, shown as typed\n" << shown;
    const std::string errors = Run("tidy -e -q --new-empty-tags vlm '" + page + "' 2>&1");
    EXPECT_EQ(errors.find("Error"), std::string::npos) << errors;

    // Rich text by its extension.
    ExportView(program, data / "web" / "orders.rtf", data / "web" / "orders.rtf");
    const std::string read = Run("unrtf --text '" + (data / "web" / "orders.rtf").string() + "' 2>/dev/null");
    EXPECT_NE(read.find("Customer <1>"), std::string::npos) << read;

    // File > Save As with copies of the tables into another folder.
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+f"), 0);
    ASSERT_TRUE(program.WaitLine("file menu")) << "the File menu did not open";
    ASSERT_EQ(x.Key("a"), 0);
    ASSERT_TRUE(program.WaitLine("file dialog 32477")) << "no Save As dialog with its template";
    ASSERT_TRUE(Await([&] { return !x.FocusOn(kTitle); }));
    const fs::path saved = data / "moved" / "shop.vlm";
    Type((data / "moved" / "shop").string());
    ASSERT_EQ(x.Key("alt+w"), 0);  // with copies of its tables
    Shot("save-as-with-tables");
    ASSERT_EQ(x.Key("Return"), 0);
    const auto kind = program.WaitLine("file dialog save kind");
    ASSERT_TRUE(kind) << "the dialog did not accept the name";
    EXPECT_EQ(*kind, "file dialog save kind 0") << "the tables were not chosen";
    // The table's own save dialog proposes its name beside the document;
    // accepted as it stands, the table is copied whole.
    ASSERT_TRUE(program.WaitLine("file dialog 32475")) << "no save dialog for the table";
    ASSERT_TRUE(Await([&] { return !x.FocusOn(kTitle); }));
    Shot("save-as-table");
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_TRUE(Await([&] { return fs::exists(saved); }, std::chrono::seconds(20))) << "nothing saved as " << saved;
    EXPECT_TRUE(fs::exists(data / "moved" / "orders.dbf")) << "the table did not move with the document";
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));

    // The copy reads its table from the new folder.
    fs::remove(data / "orders.dbf");
    DrivenProgram again;
    ASSERT_TRUE(again.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-S", saved.string()}, Environment()));
    const auto opened = again.WaitLine("document open");
    ASSERT_TRUE(opened) << "the saved document did not open";
    EXPECT_EQ(*opened, "document open " + saved.string() + " tables 1 first orders records 7");
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(again.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

}  // namespace save_as_xvfb
