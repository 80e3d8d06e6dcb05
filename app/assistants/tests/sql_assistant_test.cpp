// The SQL assistant's run: the table it edits, the statement as it runs,
// and what becomes of the result when the dialog ends.
#include "join_fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "sql_assistant.h"

namespace {

using joins_test::JoinTest;

TEST_F(JoinTest, TheAssistantEditsTheFirstTableWithAStatementElseTheLast) {
    EXPECT_EQ(AsstPickQueryTable(doc_)->tableId, 4);
    const uint16_t seg = doc_->segment;
    doc_->tables[0]->queryText = schema::DocHeapStrDup("", seg);
    doc_->tables[2]->queryText = schema::DocHeapStrDup("SELECT a FROM t", seg);
    doc_->tables[3]->queryText = schema::DocHeapStrDup("SELECT b FROM u", seg);
    EXPECT_EQ(AsstPickQueryTable(doc_)->tableId, 3);
    EXPECT_EQ(AsstPickQueryTable(nullptr), nullptr);
}

TEST(SqlAssistantRun, LineBreaksRunAsBlanksAndFailuresTakeTheirOwnMessages) {
    char text[] = "SELECT a,\r\nb\nFROM t\r";
    AsstSqlRunText(text);
    EXPECT_STREQ(text, "SELECT a,  b FROM t ");
    AsstSqlRunText(nullptr);
    EXPECT_EQ(AsstMapRunStatus(-2002), -9851);
    EXPECT_EQ(AsstMapRunStatus(-7016), -9823);
    EXPECT_EQ(AsstMapRunStatus(-1000), -1000);
}

// Records what the program is asked to do with the result.
class FakeUse : public SqlAsstResultUse {
public:
    char* CopyStatement(const char* text) override {
        return copyFails ? nullptr : SqlAsstResultUse::CopyStatement(text);
    }
    int OpenNewDocument(SqlAsstResult* r) override {
        calls.push_back(std::string("open:") + r->statement);
        return openStatus;
    }
    int CommitCurrentRecord() override {
        calls.push_back("commit");
        return commitStatus;
    }
    int ReplaceTable(TableRecord*, SqlAsstResult* r) override {
        calls.push_back(std::string("replace:") + r->statement);
        return replaceStatus;
    }
    void AfterReplace(TableRecord*, bool replaced) override { calls.push_back(replaced ? "reread" : "browse"); }
    void CloseTable(TableHandle* h) override { calls.push_back(h ? "close" : "close-null"); }

    bool copyFails = false;
    int openStatus = 0, commitStatus = 0, replaceStatus = 0;
    std::vector<std::string> calls;
};

TableHandle* const kHandle = reinterpret_cast<TableHandle*>(uintptr_t{0x1234});

struct Case {
    const char* name;
    int mode;
    bool givenText;      // opened on a statement without a stored query
    bool tablePassedIn;
    bool copyFails;
    int openStatus, commitStatus, replaceStatus;
    int expected;
    std::vector<std::string> calls;
};

TEST(SqlAssistantRun, TheResultIsUsedOnceOrItsTableIsClosed) {
    char statement[] = "SELECT a FROM t";
    TableRecord taken{};
    const std::vector<Case> cases = {
        {"given table", 537, false, true, false, 0, 0, 0, 0, {}},
        {"new document", 560, false, false, false, 0, 0, 0, 0, {"open:SELECT a FROM t"}},
        {"new document fails", 560, false, false, false, 7, 0, 0, 1, {"open:SELECT a FROM t"}},
        {"replace", 537, false, false, false, 0, 0, 0, 0, {"commit", "replace:SELECT a FROM t", "reread"}},
        {"replace fails", 537, false, false, false, 0, 0, -3, -3, {"commit", "replace:SELECT a FROM t", "browse"}},
        {"given text replaces", 560, true, false, false, 0, 0, 0, 0,
         {"commit", "replace:SELECT a FROM t", "reread"}},
        {"record not committed", 537, false, false, false, 0, 1, 0, -1, {"commit", "close"}},
        {"neither mode", 0, false, false, false, 0, 0, 0, 0, {"close"}},
        {"statement not copied", 560, false, false, true, 0, 0, 0, -1, {"close"}},
        {"statement not copied for a table", 537, false, true, true, 0, 0, 0, -1, {"close"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SqlAsstRunEnd end{};
        end.result.tableHandle = kHandle;
        end.result.statement = statement;
        end.result.storedQuery = AsstMakeItem(16).release();
        end.chosenMode = c.mode;
        end.givenTextWithoutQuery = c.givenText;
        FakeUse use;
        use.copyFails = c.copyFails;
        use.openStatus = c.openStatus;
        use.commitStatus = c.commitStatus;
        use.replaceStatus = c.replaceStatus;
        SqlAsstResult record{};
        EXPECT_EQ(AsstTakeOverResult(end, c.tablePassedIn, &taken, &record, use), c.expected);
        EXPECT_EQ(use.calls, c.calls);
        const bool dropped = !c.calls.empty() && c.calls.back() == "close";
        const bool handedOver = !dropped && (c.tablePassedIn || c.mode == 560 || c.mode == 537 || c.givenText);
        EXPECT_EQ(record.tableHandle, handedOver ? kHandle : nullptr);
        if (handedOver) {
            ASSERT_NE(record.statement, nullptr);
            EXPECT_NE(record.statement, statement);
            EXPECT_STREQ(record.statement, statement);
        }
        if (record.statement) use.FreeStatement(record.statement);
        AsstQueryItemFree(record.storedQuery);
    }
}

}  // namespace
