// The program on a private Xvfb server with real X input, over a document
// whose start-up macro "Open" runs the script procedure Greet (macro 8001):
// a message box, then the macro "Next" (Records next). The document lies in
// no trusted folder and RunDocumentCode is Ask: opening asks whether its
// scripts may run; No opens it with no box and no second question; reopened, Yes shows Greet's box
// and Enter runs "Next". The macro "Spin" runs a procedure that loops for
// ever: one Ctrl+Break ends it with the run-error box. A document whose
// start-up procedure adds a table, gives it a field, joins it, saves, opens
// a second document hidden and lists the documents in a box: python3-dbf
// reads the field, python3-olefile the saved join. Screenshots go to
// VLMR_KEEP_SHOTS when it is set.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "document_on_xvfb.h"
#include "platform/testing/test_paths.h"
#include "program_on_xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

constexpr char kFrameTitle[] = "Quarn Vellomar";
constexpr char kGreetTitle[] = "Greet";
constexpr char kRunErrorTitle[] = "Script error 18";  // user interrupt
constexpr char kOrdersWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'ID N(5,0); CUSTOMER C(20)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
for i in range(4):
    t.append((i + 1, 'Customer %d' % (i + 1)))
t.close()
)";

class ScriptDocumentsOnXvfb : public views_xvfb::DocumentOnXvfb {
protected:
    ScriptDocumentsOnXvfb() : DocumentOnXvfb("scriptdocs", 205, "dbf") {}

    void SetUp() override {
        DocumentOnXvfb::SetUp();
        if (SetUpStopped()) return;
        const fs::path table = home / "data" / "ORDERS.DBF";
        ASSERT_EQ(RunPython("writer.py", kOrdersWriter, table.string()), 0);
        document = WriteDocument(table);
        ASSERT_TRUE(fs::exists(document));
    }
    // With VLMR_KEEP_SHOTS set, the screen is kept there as <name>.ppm.
    void Shot(const std::string& name) {
        const ScreenRect all{0, 0, 1024, 768};
        if (const char* keep = std::getenv("VLMR_KEEP_SHOTS"))
            WritePpm(fs::path(keep) / ("script-documents-" + name + ".ppm"), x.Grab(all), all.width(), all.height());
    }
    // Starts the program on the document; true when its frame is up (the
    // document asks its question before it counts as open).
    bool Open(DrivenProgram& program) {
        if (!program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", document.string()}, Environment()))
            return false;
        return program.WaitLine("frame ready").has_value();
    }
    // The question as the document opens, answered; the document is then open.
    void Answer(DrivenProgram& program, const char* key, const char* shot) {
        const auto asked = program.WaitLine("script trust question ");
        ASSERT_EQ(asked.value_or("<not asked>"), "script trust question as the document opens");
        // The question box: wide and low, unlike the frame.
        ASSERT_TRUE(Await([&] {
            for (const ScreenRect& r : x.Mapped())
                if (r.width() > 250 && r.height() < 200) return true;
            return false;
        })) << "no question box";
        Shot(shot);
        ASSERT_EQ(x.Key(key), 0);
        const auto answer = program.WaitLine("script trust answer ");
        ASSERT_EQ(answer.value_or("<no answer>"), std::string("script trust answer ") + (key[0] == 'y' ? "yes" : "no"));
        ASSERT_TRUE(program.WaitLine("document open")) << "the document did not open";
    }
    void Quit(DrivenProgram& program) {
        ASSERT_TRUE(x.AwaitFocus(kFrameTitle));
        ASSERT_EQ(x.Key("alt+F4"), 0);
        EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0)) << "a question held the exit";
    }
    // Alt+F4 on a document changed since it was saved: the question whether
    // to save it is answered No.
    void QuitWithoutSaving(DrivenProgram& program) {
        ASSERT_TRUE(x.AwaitFocus(kFrameTitle));
        ASSERT_EQ(x.Key("alt+F4"), 0);
        if (!program.Exit(std::chrono::seconds(5))) {
            x.Key("n");
            EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0)) << "the program did not end";
        }
    }

    fs::path document;
};

constexpr char kItemsWriter[] = R"(
import dbf, sys
for path, rows in ((sys.argv[1], 3), (sys.argv[2], 1)):
    t = dbf.Table(path, 'ORDERID N(5,0); ITEM C(20)', dbf_type='db3', codepage='cp437')
    t.open(dbf.READ_WRITE)
    for i in range(rows):
        t.append((i + 1, 'Item %d' % (i + 1)))
    t.close()
)";
constexpr char kItemsReader[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1]); t.open()
print('; '.join(t.structure()), len(t))
)";
constexpr char kBuildScript[] =
    "Sub Build\r\n"
    "  Set d = CurrentApplication.ActiveDocument\r\n"
    "  d.AddTable \"ITEMS.DBF\", \"dBASE III+\", \"\", \"\", \"\"\r\n"
    "  made = d.GetTableByName(\"ITEMS\").CreateField(\"NOTE\", VlmText, 24)\r\n"
    "  d.AddJoin \"ORDERS.ID\", \"ITEMS.ORDERID\", 0\r\n"
    "  CurrentApplication.ApplicationWindow.DoMenuCommand 1003\r\n"
    "  w = d.AllViews\r\n"
    "  d.SwitchView w(1)\r\n"
    "  Set other = CurrentApplication.OpenDocument(\"OTHER.DBF\", d.Path, , , , 0)\r\n"
    "  s = \"\"\r\n"
    "  For Each x In CurrentApplication.Documents\r\n"
    "    s = s & x.Name & \" \"\r\n"
    "  Next\r\n"
    "  v = d.AllViews\r\n"
    "  s = s & made & \" \" & d.NumJoins & \" \" & d.GetTableByName(\"ITEMS\").NumRecords & \" \" & d.NumViews & \" \" & v(0)\r\n"
    "  Set vl = d.Views\r\n"
    "  vl(1).Name = \"Sheet\"\r\n"
    "  For Each vw In d.Views\r\n"
    "    s = s & \" \" & TypeName(vw) & \":\" & vw.Name\r\n"
    "  Next\r\n"
    "  MessageBox s, 0, \"Documents: \" & s\r\n"
    "End Sub\r\n";

TEST_F(ScriptDocumentsOnXvfb, AStartUpScriptAddsATableAFieldAndAJoinAndListsTheDocuments) {
    const fs::path data = home / "data";
    ASSERT_EQ(RunPython("items.py", kItemsWriter, (data / "ITEMS.DBF").string() + " " + (data / "OTHER.DBF").string()), 0);
    std::ofstream(home / "build.vls") << kBuildScript;
    fs::remove(document);
    const std::string write = test_paths::Path("WRITE_DOCUMENT") + " " + (data / "ORDERS.DBF").string() + " " +
                              (home / "build.vls").string() + " > /dev/null";
    ASSERT_EQ(std::system(write.c_str()), 0) << "the document was not written";

    DrivenProgram program;
    ASSERT_TRUE(Open(program)) << "the document did not open";
    Answer(program, "y", "7-question");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(program.WaitLine("script procedure Build started")) << "the start-up procedure did not run";
    // The box's title lists the documents, the field made, the joins, the
    // added table's records and the views, then each view's class and name
    // (the second renamed by the script).
    const bool listed = x.AwaitFocus("Documents: ORDERS OTHER -1 1 3 2 Form 1 Form:Form 1 Worksheet:Sheet");
    program.WaitLine("no such line", std::chrono::milliseconds(700));  // the box paints
    Shot("8-documents");
    ASSERT_TRUE(listed) << "no box listing the documents";
    ASSERT_EQ(x.Key("Return"), 0);
    const auto ended = program.WaitLine("script procedure Build ended");
    EXPECT_EQ(ended.value_or("<not ended>"), "script procedure Build ended 0");

    // The new field is in the file; the saved document holds the join.
    std::ofstream(home / "read_items.py") << kItemsReader;
    EXPECT_EQ(Run(std::string(debian_python::kPython) + " " + (home / "read_items.py").string() + " " +
                  (data / "ITEMS.DBF").string()),
              "orderid N(5,0); item C(20); note C(24) 3\n");
    const char* source = std::getenv("VLMR_SOURCE_DIR");
    const std::string sections = Run(std::string(debian_python::kPython) + " " + (source ? source : "..") +
                                     "/app/document/records/tests/peer/schema_sections.py " + document.string());
    EXPECT_NE(sections.find("JOIN 1: 1(0) 2(0) 10001=20001"), std::string::npos) << sections;
    // The view was renamed after the save: the document has changed again.
    QuitWithoutSaving(program);
}

TEST_F(ScriptDocumentsOnXvfb, TheDocumentsScriptRunsByItselfOnlyWhenTheUserAgrees) {
    {
        // No: the document opens, Greet does not run, no box shows.
        DrivenProgram program;
        ASSERT_TRUE(Open(program)) << "the document did not open";
        Answer(program, "n", "1-question");
        if (HasFatalFailure()) return;
        ASSERT_TRUE(x.AwaitFocus(kFrameTitle));
        EXPECT_FALSE(program.WaitLine("script trust question", std::chrono::milliseconds(1500))) << "asked twice";
        EXPECT_FALSE(program.WaitLine("script procedure Greet started", std::chrono::milliseconds(10)));
        EXPECT_FALSE(x.WindowRect(kGreetTitle)) << "Greet ran after No";
        Shot("2-no-box");
        Quit(program);
    }
    // Reopened, Yes: Greet's box; Enter closes it and Greet runs "Next".
    DrivenProgram program;
    ASSERT_TRUE(Open(program)) << "the document did not open again";
    Answer(program, "y", "3-question-again");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(x.AwaitFocus(kGreetTitle)) << "no box from Greet";
    Shot("4-greet-box");
    program.Drain();
    ASSERT_EQ(x.Key("Return"), 0);
    const auto moved = program.WaitLine("browse command 4409 ");
    EXPECT_EQ(moved.value_or("<no move>"), "browse command 4409 result 1 record 2");
    const auto ended = program.WaitLine("script procedure Greet ended");
    EXPECT_EQ(ended.value_or("<not ended>"), "script procedure Greet ended 0");

    // Tools > Define Macros: End chooses "Spin", Run runs its procedure,
    // which loops until Ctrl+Break.
    ASSERT_TRUE(x.AwaitFocus(kFrameTitle));
    program.Drain();
    ASSERT_EQ(x.Key("alt+t"), 0);
    ASSERT_TRUE(program.WaitLine("menu popup")) << "the Tools menu did not drop";
    ASSERT_EQ(x.Key("d"), 0);
    ASSERT_TRUE(x.AwaitFocus("Macros")) << "no Macros dialog";
    ASSERT_EQ(x.Key("End"), 0);
    ASSERT_EQ(x.Key("alt+r"), 0);
    ASSERT_TRUE(program.WaitLine("script procedure Spin started")) << "Spin did not start";
    Shot("5-spinning");
    ASSERT_EQ(x.Key("ctrl+Pause"), 0);
    ASSERT_TRUE(x.AwaitFocus(kRunErrorTitle)) << "no run-error box after Ctrl+Break";
    Shot("6-run-error");
    ASSERT_EQ(x.Key("Return"), 0);
    const auto stopped = program.WaitLine("script procedure Spin ended");
    EXPECT_EQ(stopped.value_or("<not ended>"), "script procedure Spin ended 18");
    Quit(program);
}

}  // namespace
