// The script editor in the program on a private Xvfb server with real X
// input: Tools > Scripts > Script Editor opens it over a document without
// scripts; a procedure typed into it runs from it with F5 (its message box
// shows); Ctrl+S saves the document with it, and python3-olefile reads the
// saved script module back as typed. Screenshots go to VLMR_KEEP_SHOTS when
// it is set.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "document_on_xvfb.h"
#include "platform/testing/test_paths.h"
#include "program_on_xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

constexpr char kEditorTestOrders[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'ID N(5,0); CUSTOMER C(20)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
for i in range(3):
    t.append((i + 1, 'Customer %d' % (i + 1)))
t.close()
)";
// Prints the document's own script module as it was saved.
constexpr char kSavedModuleReader[] = R"(
import olefile, sys
with olefile.OleFileIO(sys.argv[1]) as f:
    sys.stdout.write(f.openstream('SCRIPT/A007VlmrGlobObj897.s').read().decode('cp1252'))
)";

class ScriptEditorOnXvfb : public views_xvfb::DocumentOnXvfb {
protected:
    ScriptEditorOnXvfb() : DocumentOnXvfb("scripteditor", 209, "dbf, olefile") {}

    void SetUp() override {
        DocumentOnXvfb::SetUp();
        if (SetUpStopped()) return;
        const fs::path table = home / "data" / "ORDERS.DBF";
        ASSERT_EQ(RunPython("writer.py", kEditorTestOrders, table.string()), 0);
        document = WriteDocument(table);
        ASSERT_TRUE(fs::exists(document));
    }
    void Shot(const std::string& name) {
        const ScreenRect all{0, 0, 1024, 768};
        if (const char* keep = std::getenv("VLMR_KEEP_SHOTS"))
            WritePpm(fs::path(keep) / ("script-editor-" + name + ".ppm"), x.Grab(all), all.width(), all.height());
    }
    // Types the text a key at a time, as a user would.
    void Type(const std::string& text) {
        for (char c : text) {
            std::string key(1, c);
            if (c == ' ') key = "space";
            if (c == '"') key = "quotedbl";
            if (c == '\n') key = "Return";
            ASSERT_EQ(x.Key(key), 0) << key;
        }
    }

    fs::path document;
};

TEST_F(ScriptEditorOnXvfb, AProcedureTypedInTheEditorRunsAndIsSaved) {
    DrivenProgram program;
    OpenDocument(program, document.string());
    if (HasFatalFailure()) return;
    const std::string editorTitle = "Script - " + document.filename().string();

    // Tools > Scripts > Script Editor.
    program.Drain();
    ASSERT_EQ(x.Key("alt+t"), 0);
    ASSERT_TRUE(program.WaitLine("menu popup")) << "the Tools menu did not drop";
    ASSERT_EQ(x.Key("c"), 0);
    ASSERT_EQ(x.Key("s"), 0);
    if (!x.AwaitFocus(editorTitle)) {
        program.Drain();
        Shot("0-no-editor");
        FAIL() << "no script editor; windows: " << ::testing::PrintToString(x.MappedTitles())
               << "; the program said: " << ::testing::PrintToString(program.seen());
    }
    Shot("1-editor");

    Type("Sub Hello\nMessageBox \"Hi\"\nEnd Sub");
    if (HasFatalFailure()) return;
    ASSERT_EQ(x.Key("Up"), 0);  // the caret in Hello
    Shot("2-typed");
    const std::vector<std::string> before = x.MappedTitles();
    ASSERT_EQ(x.Key("F5"), 0);
    ASSERT_TRUE(Await([&] { return x.MappedTitles().size() > before.size(); })) << "Hello showed no box";
    Shot("3-box");
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_TRUE(Await([&] { return x.MappedTitles().size() == before.size(); })) << "the box stayed";
    ASSERT_TRUE(x.AwaitFocus(editorTitle)) << "the editor did not come back";

    // Ctrl+S saves the document with the script; Ctrl+F4 closes the editor.
    ASSERT_EQ(x.Key("ctrl+s"), 0);
    ASSERT_EQ(x.Key("ctrl+F4"), 0);
    if (!x.AwaitFocus(kProgramTitle)) {
        program.Drain();
        Shot("4-not-closed");
        FAIL() << "the editor did not close; windows: " << ::testing::PrintToString(x.MappedTitles())
               << "; the program said: " << ::testing::PrintToString(program.seen());
    }
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0)) << "a question held the exit";

    std::ofstream(home / "reader.py") << kSavedModuleReader;
    const std::string saved =
        Run(std::string("/usr/bin/python3 ") + (home / "reader.py").string() + " " + document.string());
    EXPECT_EQ(saved, "Sub Hello\r\nMessageBox \"Hi\"\r\nEnd Sub\r\n");
}

}  // namespace
