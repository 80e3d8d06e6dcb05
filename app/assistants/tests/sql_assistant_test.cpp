// The SQL assistant's run: the table it edits, the statement as it runs,
// and what becomes of the result when the dialog ends.
#include "join_fixture.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "sql_assistant.h"

namespace {

using joins_test::JoinTest;

// With no statement anywhere the last table, id 4, is picked. An empty text on the first table
// does not count as a statement, so of the two tables that do have one, the earlier wins, id 3. A
// null document gives null.
TEST_F(JoinTest, TheAssistantEditsTheFirstTableWithAStatementElseTheLast) {
    EXPECT_EQ(AsstPickQueryTable(doc_)->tableId, 4);
    const uint16_t seg = doc_->segment;
    doc_->tables[0]->queryText = schema::DocHeapStrDup("", seg);
    doc_->tables[2]->queryText = schema::DocHeapStrDup("SELECT a FROM t", seg);
    doc_->tables[3]->queryText = schema::DocHeapStrDup("SELECT b FROM u", seg);
    EXPECT_EQ(AsstPickQueryTable(doc_)->tableId, 3);
    EXPECT_EQ(AsstPickQueryTable(nullptr), nullptr);
}

// Each break character becomes one blank, so "\r\n" leaves two and the text keeps its length,
// which lets the change happen in place. A null text is accepted. Of the statuses tried here, two
// are translated and -1000 passes through unchanged.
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
    // Returning null plays a failed allocation. Otherwise the base class makes the copy, so the
    // test exercises the real pairing with FreeStatement.
    char* CopyStatement(const char* text) override {
        return copyFails ? nullptr : SqlAsstResultUse::CopyStatement(text);
    }
    // The log keeps the statement's text as well as the call, so the result must already carry a
    // non-null statement when this runs.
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
    // No expected list holds "close-null", so closing a result that has no table fails the
    // comparison of calls.
    void CloseTable(TableHandle* h) override { calls.push_back(h ? "close" : "close-null"); }

    bool copyFails = false;
    int openStatus = 0, commitStatus = 0, replaceStatus = 0;
    std::vector<std::string> calls;
};

// A made-up address that serves only for identity checks. There is no table behind it, so it must
// never be dereferenced.
TableHandle* const kHandle = reinterpret_cast<TableHandle*>(uintptr_t{0x1234});

// One outcome of taking over a result. The copy flag and the three statuses steer FakeUse,
// `expected` is the value returned, and `calls` is the complete log in order, so an extra or
// misplaced call fails the case.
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

// The rows show the order of decisions. A failed copy closes the table, even when a table was
// passed in. Otherwise a passed-in table takes the result with no further call, and given text
// turns mode 560 from opening a document into replacing. Statuses are not all returned alike: a
// failed open of 7 becomes 1, a failed commit of 1 becomes -1, but a failed replace of -3 comes
// back as it is.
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
        // Ownership leaves the smart pointer here and travels with the result. What arrives in
        // `record` is freed at the end of the loop body.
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
        // A log ending in "close" means the result was dropped and the record must hold no table.
        // A failed open or replace does not count as dropped: the record still carries the handle
        // and statement in those cases.
        const bool dropped = !c.calls.empty() && c.calls.back() == "close";
        const bool handedOver = !dropped && (c.tablePassedIn || c.mode == 560 || c.mode == 537 || c.givenText);
        EXPECT_EQ(record.tableHandle, handedOver ? kHandle : nullptr);
        if (handedOver) {
            ASSERT_NE(record.statement, nullptr);
            // The record needs its own copy, because the run's statement is a buffer owned by the
            // caller. That copy is released through FreeStatement below.
            EXPECT_NE(record.statement, statement);
            EXPECT_STREQ(record.statement, statement);
        }
        if (record.statement) use.FreeStatement(record.statement);
        AsstQueryItemFree(record.storedQuery);
    }
}

// The engine as the run sees it: types 0 (code 1) and, when present, 3
// (code 206); index 2 is the query host (350).
class FakeEngine : public SqlAsstEngine {
public:
    uint32_t TypeCode(int typeIndex) override { return typeIndex == 2 ? 350 : typeIndex == 3 ? 206 : 1; }
    // Only code 206 can be found, and a miss leaves the index untouched, as a caller must not read
    // it then.
    bool FindTypeIndex(uint32_t code, uint32_t* index) override {
        if (code != 206 || !haveRunType) return false;
        *index = 3;
        return true;
    }
    EngineConnectionRecord* Connect(uint32_t) override { return connectFails ? nullptr : kRunConnection; }
    // The handle is set only on success, so a failed run can be checked for a null table. The 9
    // written to the block is a marker: finding it in the result proves that the block passed here
    // is the one the result keeps.
    int Open(EngineConnectionRecord* c, int typeIndex, const char* text, TableHandle** h,
             OpenParameterBlock* block) override {
        opened.push_back(text);
        openedOn = c;
        openedType = typeIndex;
        if (openStatus == 0) *h = kHandle;
        block->words[2] = 9;
        return openStatus;
    }
    // A null parsedName plays a statement from which no table name can be read, which makes the
    // run fall back to "sqlasst".
    bool FirstTableName(EngineConnectionRecord*, int, const char*, char name[261]) override {
        if (!parsedName) return false;
        std::strcpy(name, parsedName);
        return true;
    }
    void UseConnection(EngineConnectionRecord* c) override { used = c; }
    // Status and name are joined into one string so that a single comparison covers both the
    // translated code and the name shown with it.
    void Report(int status, const char* name, DocumentRecord*, int) override {
        reported.push_back(std::to_string(status) + " " + name);
    }

    inline static EngineConnectionRecord* const kRunConnection =
        reinterpret_cast<EngineConnectionRecord*>(uintptr_t{0x206});
    // These two flags are the separate ways a query host's statement can be kept from running: no
    // runnable type, or no connection to it.
    bool haveRunType = true, connectFails = false;
    int openStatus = 0;
    const char* parsedName = "orders";
    std::vector<std::string> opened, reported;
    EngineConnectionRecord* openedOn = nullptr;
    EngineConnectionRecord* used = nullptr;
    int openedType = -1;
};

TEST(SqlAssistantRun, AStatementThatRanFillsTheResult) {
    auto* given = reinterpret_cast<EngineConnectionRecord*>(uintptr_t{0x77});
    SqlQueryContext context;
    context.typeIndex = 0;
    context.connection = given;
    char text[] = "SELECT *\r\nFROM orders";
    SqlAsstRunInput input;
    input.firstTableName = "Customers";
    // This flag comes out as 1 in the first word of the open block. The second run, with a default
    // input, gives 0 there.
    input.choiceSecondWord = true;
    FakeEngine engine;
    ASSERT_EQ(AsstRunStatement(context, text, input, engine), 0);
    EXPECT_EQ(engine.opened, std::vector<std::string>{"SELECT *  FROM orders"});
    EXPECT_EQ(engine.used, given);
    const SqlAsstResult& r = context.result;
    EXPECT_STREQ(r.name, "Customers");
    EXPECT_EQ(r.tableHandle, kHandle);
    EXPECT_EQ(r.connection, given);
    // The pointers are compared, not the texts: the result refers to the caller's buffer, which
    // must outlive it. The separate copy is made only when the result is taken over.
    EXPECT_EQ(r.statement, text);
    EXPECT_EQ(r.openBlock.words[0], 1u);
    EXPECT_EQ(r.openBlock.words[2], 9u);
    // Without a chosen table the statement names the table, else "sqlasst".
    input = SqlAsstRunInput{};
    // The same context is used again, so these runs also show that name and open block are
    // overwritten rather than left from the run before.
    ASSERT_EQ(AsstRunStatement(context, text, input, engine), 0);
    EXPECT_STREQ(context.result.name, "orders");
    EXPECT_EQ(context.result.openBlock.words[0], 0u);
    engine.parsedName = nullptr;
    ASSERT_EQ(AsstRunStatement(context, text, input, engine), 0);
    EXPECT_STREQ(context.result.name, "sqlasst");
}

TEST(SqlAssistantRun, AFailedRunIsReportedAndKeepsTheDialogOpen) {
    struct Case {
        int status, expected;
        const char* parsed;
        const char* report;
    };
    // The translated status is both returned and reported: -2002 comes back as -9851 and is
    // reported as "-9851 orders". With no name to be read, the report uses "sqlasst".
    for (const Case& c : {Case{-2002, -9851, "orders", "-9851 orders"}, Case{-7016, -9823, nullptr, "-9823 sqlasst"},
                          Case{-1000, -1000, "t", "-1000 t"}}) {
        SqlQueryContext context;
        context.typeIndex = 0;
        char text[] = "SELECT x FROM orders";
        FakeEngine engine;
        engine.openStatus = c.status;
        engine.parsedName = c.parsed;
        EXPECT_EQ(AsstRunStatement(context, text, SqlAsstRunInput{}, engine), c.expected);
        EXPECT_EQ(engine.reported, std::vector<std::string>{c.report});
        // A failed open must not switch the connection in use, nor leave a table in the result.
        EXPECT_EQ(engine.used, nullptr);
        EXPECT_EQ(context.result.tableHandle, nullptr);
    }
}

TEST(SqlAssistantRun, AQueryHostStatementRunsOnTheHostsRunnableType) {
    char text[] = "SELECT a FROM q";
    {
        SqlQueryContext context;
        context.typeIndex = 2;
        FakeEngine engine;
        // Type index 2 has code 350, so the run looks up code 206, gets index 3 and connects to it
        // before opening. The context is updated to the type and connection that really ran.
        ASSERT_EQ(AsstRunStatement(context, text, SqlAsstRunInput{}, engine), 0);
        EXPECT_EQ(engine.openedType, 3);
        EXPECT_EQ(engine.openedOn, FakeEngine::kRunConnection);
        EXPECT_EQ(context.typeCode, 206u);
        EXPECT_EQ(context.givenConnection, FakeEngine::kRunConnection);
    }
    // The first pass has no runnable type; the second has one but cannot connect. Either way the
    // run returns 1 before anything is opened or reported, and the context keeps its original
    // type.
    for (bool noType : {true, false}) {
        SqlQueryContext context;
        context.typeIndex = 2;
        FakeEngine engine;
        engine.haveRunType = !noType;
        engine.connectFails = !noType;
        EXPECT_EQ(AsstRunStatement(context, text, SqlAsstRunInput{}, engine), 1);
        EXPECT_TRUE(engine.opened.empty());
        EXPECT_TRUE(engine.reported.empty());
        EXPECT_EQ(context.typeIndex, 2);
    }
}

// The dialog as the assistant runs it: records how it was started and ends
// as told.
class FakeDialog : public SqlAsstDialog {
public:
    // The start data and names are copied, because the context belongs to the caller and is not
    // kept for the checks. A non-zero answer returns before `end` is touched, as a cancelled
    // dialog leaves no result.
    int Run(HWND, SqlQueryContext& context, const SqlAsstDialogStart& s, SqlAsstRunEnd* end) override {
        start = s;
        scratchName = context.document ? context.document->name : "";
        givenText = context.givenSqlText ? context.givenSqlText : "";
        if (answer != 0) return answer;
        end->result.tableHandle = kHandle;
        end->result.statement = statement;
        end->chosenMode = mode;
        return 0;
    }
    int answer = 0, mode = 560;
    // The 15 characters and their terminator fill the array exactly, so a longer statement needs a
    // larger one. The result points into this member, so the dialog must outlive the takeover.
    char statement[16] = "SELECT a FROM t";
    SqlAsstDialogStart start;
    std::string scratchName, givenText;
};

TEST_F(JoinTest, TheAssistantOpensOnTheDocumentsQueryTableOrANewQuery) {
    FakeEngine engine;
    doc_->tables[1]->queryText = schema::DocHeapStrDup("SELECT b FROM u", doc_->segment);
    struct Case {
        const char* name;
        bool passTable, haveDocument, atoms;
        int templateId;
        bool forTable;
        const char* givenText;
    };
    // Template 31022 appears only when the atoms exist and there is neither a table nor a
    // document. With a document, the atoms make no difference and 31000 is used. The two document
    // cases both start from the statement stored on the second table.
    for (const Case& c : {Case{"command on a document", false, true, true, 31000, false, "SELECT b FROM u"},
                          Case{"failed open", true, true, true, 31000, true, "SELECT b FROM u"},
                          Case{"query link", false, false, true, 31022, false, ""},
                          Case{"command without a document", false, false, false, 31000, false, ""}}) {
        SCOPED_TRACE(c.name);
        FakeDialog dialog;
        dialog.mode = 0;
        FakeUse use;
        SqlAsstResult record{};
        EXPECT_EQ(AsstOpenSqlAssistant(nullptr, c.passTable ? doc_->tables[1] : nullptr, &record, 1,
                                       c.haveDocument ? doc_ : nullptr, c.atoms, dialog, use, engine),
                  0);
        EXPECT_EQ(dialog.start.templateId, c.templateId);
        EXPECT_EQ(dialog.start.openedForTable, c.forTable);
        // The dialog works on a document of this name in every case, including those where the
        // caller has none.
        EXPECT_EQ(dialog.scratchName, "SqlAssistant");
        EXPECT_EQ(dialog.givenText, c.givenText);
        // A table passed in gets the result; otherwise mode 0 leaves it unused and closed.
        EXPECT_EQ(use.calls, c.passTable ? std::vector<std::string>{} : std::vector<std::string>{"close"});
        EXPECT_EQ(record.tableHandle, c.passTable ? kHandle : nullptr);
        // The record owns a copy only when a table was passed in. In the other cases the pointer
        // is null, which free accepts.
        std::free(record.statement);
    }
    FakeDialog cancelled;
    cancelled.answer = IDCANCEL;
    FakeUse use;
    // Cancelling hands back the dialog's own answer. No table was opened, so nothing may be
    // closed, and a null record is allowed.
    EXPECT_EQ(AsstOpenSqlAssistant(nullptr, nullptr, nullptr, 0, doc_, false, cancelled, use, engine), IDCANCEL);
    EXPECT_TRUE(use.calls.empty());
}

// Each atom is tried alone, the second after the first is deleted, so neither is enough by itself.
// Global atoms are shared beyond this test, so both are removed again, and the first check needs
// them absent at the start.
TEST(SqlAssistantRun, TheSpreadsheetLinkNeedsBothAtoms) {
    EXPECT_FALSE(AsstLinkedAtomsExist());
    const ATOM query = GlobalAddAtomA("Tabra Query");
    EXPECT_FALSE(AsstLinkedAtomsExist());
    const ATOM shortcuts = GlobalAddAtomA("Tabra SHORTCUTS");
    EXPECT_TRUE(AsstLinkedAtomsExist());
    GlobalDeleteAtom(query);
    EXPECT_FALSE(AsstLinkedAtomsExist());
    GlobalDeleteAtom(shortcuts);
}

TEST(SqlAssistantRun, TheFrameFollowsItsPanels) {
    SqlAsstPanelsState s;
    s.tablesReady = s.fieldsReady = true;
    EXPECT_TRUE(AsstFrameState(s).okEnabled);
    EXPECT_TRUE(AsstFrameState(s).allTabs);
    // A source that speaks SQL brings the join panel, and OK waits for it.
    s.speaksSql = true;
    // The value is a change to make, not a state: 1 adds the join panel, 0 leaves things as they
    // are, and -1 takes away a panel that is shown but no longer wanted.
    EXPECT_EQ(AsstFrameState(s).joinPanel, 1);
    EXPECT_FALSE(AsstFrameState(s).okEnabled);
    s.joinReady = s.joinPanelShown = true;
    EXPECT_EQ(AsstFrameState(s).joinPanel, 0);
    EXPECT_TRUE(AsstFrameState(s).okEnabled);
    s.speaksSql = false;
    EXPECT_EQ(AsstFrameState(s).joinPanel, -1);
    // One condition panel cannot be removed; with two the current one can.
    s.currentIsCondition = true;
    EXPECT_FALSE(AsstFrameState(s).removeCondition);
    s.conditionPanels = 2;
    EXPECT_TRUE(AsstFrameState(s).removeCondition);
    // A statement edited by hand runs whatever the panels say; only its tab
    // (and the tables tab unless a new query is offered) stays open.
    SqlAsstPanelsState edited;
    // None of the panels is marked ready here, so OK being enabled comes from the hand edit alone.
    edited.editedByHand = edited.currentIsSqlText = true;
    SqlAsstFrameState f = AsstFrameState(edited);
    EXPECT_TRUE(f.okEnabled);
    EXPECT_TRUE(f.sqlTextTabOnly);
    EXPECT_TRUE(f.tablesTab);
    EXPECT_TRUE(f.regenerate);
    // Offering a new query closes the tables tab and withdraws regeneration, both of which were
    // available a moment before.
    edited.newQueryOffered = true;
    f = AsstFrameState(edited);
    EXPECT_FALSE(f.tablesTab);
    EXPECT_FALSE(f.regenerate);
    // Tables not ready: only the tables tab.
    SqlAsstPanelsState empty;
    f = AsstFrameState(empty);
    EXPECT_FALSE(f.okEnabled);
    EXPECT_FALSE(f.allTabs);
    EXPECT_TRUE(f.tablesTab);
}

}  // namespace
