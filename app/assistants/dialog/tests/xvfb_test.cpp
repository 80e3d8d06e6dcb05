// The program on a private Xvfb server with real X input: with a table open,
// Tools > SQL Assistant… (Alt+T, Q) opens the assistant; Escape leaves it
// with nothing done, and a statement typed into it and confirmed with OK
// opens its result as a new document.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/testing/test_paths.h"
#include "program_on_xvfb.h"

namespace {

using namespace platform::testing;

constexpr char kTitle[] = "Quarn Vellomar";
constexpr char kAssistant[] = "SQL Assistant";
constexpr char kWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'ID N(5,0); CUSTOMER C(20); AMOUNT N(8,2)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
for i in range(4):
    t.append((i + 1, 'Customer %d' % (i + 1), 10.5 * (i + 1)))
t.close()
)";

class SqlAssistantOnXvfb : public ProgramOnXvfb {
protected:
    SqlAssistantOnXvfb() : ProgramOnXvfb("sqlasst", 181, "dbf") {}

    void SetUp() override {
        ProgramOnXvfb::SetUp();
        if (SetUpStopped()) return;
        table = (home / "data" / "ORDERS.DBF").string();
        ASSERT_EQ(RunPython("writer.py", kWriter, table), 0);
    }
    // The program with the table open as a document, its frame in front.
    void StartOnTable(DrivenProgram& program) {
        ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", "-S", table}, Environment()));
        ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
        ASSERT_TRUE(program.WaitLine("document open")) << "the table did not open";
        ASSERT_TRUE(x.AwaitFocus(kTitle));
    }
    void OpenTheAssistant() {
        ASSERT_EQ(x.Key("alt+t"), 0);
        ASSERT_EQ(x.Key("q"), 0);
        ASSERT_TRUE(x.AwaitFocus(kAssistant)) << "Tools > SQL Assistant… did not open the assistant";
    }

    std::string table;
};

TEST_F(SqlAssistantOnXvfb, ToolsSqlAssistantOpensItAndEscapeLeavesItWithNothingDone) {
    DrivenProgram program;
    StartOnTable(program);
    if (HasFatalFailure()) return;
    OpenTheAssistant();
    if (HasFatalFailure()) return;
    ASSERT_EQ(x.Key("Escape"), 0);
    auto line = program.WaitLine("sql assistant");
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "sql assistant 2") << "cancelled";
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

TEST_F(SqlAssistantOnXvfb, AConfirmedStatementOpensItsResultAsANewDocument) {
    DrivenProgram program;
    StartOnTable(program);
    if (HasFatalFailure()) return;
    OpenTheAssistant();
    if (HasFatalFailure()) return;
    auto dialog = x.WindowRect(kAssistant);
    ASSERT_TRUE(dialog);
    // The tables panel comes first: Add Table… picks the file.
    ASSERT_EQ(x.Key("alt+a"), 0);
    ASSERT_TRUE(x.AwaitFocus("Open")) << "Add Table… did not open the file dialog";
    ASSERT_EQ(x.Tool({"type", table}), 0);
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_TRUE(x.AwaitFocus(kAssistant)) << "the file dialog did not give the assistant back";
    // Next past the columns and the sort order shows the statement panel; a click in its edit
    // and it takes what is typed.
    // Next lies at (80, 235) of the template.
    const long nextX = dialog->left + dialog->width() * 80 / 370;
    const long nextY = dialog->top + (dialog->height() - 20) * 235 / 250 + 20;
    for (int step = 0; step < 3; ++step) ASSERT_EQ(x.Click(nextX, nextY), 0);
    ASSERT_EQ(x.Click(dialog->left + dialog->width() * 185 / 370, dialog->top + (dialog->height() - 20) * 110 / 250 + 20), 0);
    ASSERT_EQ(x.Key("ctrl+a"), 0);
    ASSERT_EQ(x.Tool({"type", "SELECT ID, AMOUNT FROM \"" + table + "\" WHERE ID > 2"}), 0);
    // OK lies at (244, 235) of the 370 by 250 template.
    const long okX = dialog->left + dialog->width() * 244 / 370;
    const long okY = dialog->top + (dialog->height() - 20) * 235 / 250 + 20;
    ASSERT_EQ(x.Click(okX, okY), 0);
    // The new document's window comes before the assistant's end.
    auto window = program.WaitLine("document window");
    ASSERT_TRUE(window) << "no new document window";
    EXPECT_EQ(*window, "document window 1ORDERS.VLM:Form 1") << "named after its table, numbered beside the open one";
    auto line = program.WaitLine("sql assistant");
    ASSERT_TRUE(line) << "OK did not end the assistant";
    EXPECT_EQ(*line, "sql assistant 0");
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

}  // namespace
