// The SQL assistant's tables panel and its join panel in the assistant's
// window on the headless window manager, over a scratch document whose
// tables come from a recording source: which buttons a chosen table
// allows, how a new table is listed, the panels' saved items read back on
// a fresh document, and OK held back until the tables are joined.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "join_canvas_fixture.h"
#include "fields_panel.h"
#include "join_dialog.h"
#include "join_type_dialog.h"
#include "platform/win_memory.h"
#include "query_items.h"
#include "sort_panel.h"
#include "sql_assistant_dialog.h"
#include "tables_panel.h"

namespace {

using platform::DialogStep;

// A table a data source offers: its stored name, the name the document
// shows, whether its source speaks SQL (type index 1) and whether it is a
// second instance.
struct Offered {
    std::string stored, display;
    bool sql = true;
    bool alias = false;
};

class RecordingSource : public AsstTableSource {
public:
    int Choose(HWND, const SqlQueryContext&, bool sameConnection, AsstTableChoice* choice) override {
        sameConnectionAsked.push_back(sameConnection);
        if (offers.empty()) return 0;
        pending = offers.front();
        offers.pop_front();
        choice->name = pending.stored;
        choice->typeIndex = pending.sql ? 1 : 0;
        return 1;
    }
    bool Attach(DocumentRecord* scratch, uint16_t id, AsstTableChoice& choice) override {
        TableRecord* t = schema::DocGetTable(scratch, id);
        std::snprintf(t->fileName, sizeof t->fileName, "%s", choice.name.c_str());
        std::snprintf(t->displayName, sizeof t->displayName, "%s", pending.display.c_str());
        t->typeIndex = static_cast<uint32_t>(choice.typeIndex);
        t->tableFlags = pending.alias ? 0x0100 : 0;
        Fields(t);
        return true;
    }
    bool Reopen(DocumentRecord* scratch, uint16_t id) override {
        TableRecord* t = schema::DocGetTable(scratch, id);
        if (!t || gone.count(t->fileName)) return false;
        t->typeIndex = 1;
        Fields(t);
        return true;
    }
    bool SpeaksSql(const TableRecord* t) override { return t && t->typeIndex == 1; }

    static void Fields(TableRecord* t) {
        fieldtest::SetFields(t, {{"ID", 0, 8}, {"NAME", 1, 20}, {"CODE", 1, 6}});
    }

    std::deque<Offered> offers;
    Offered pending;
    std::set<std::string> gone;  // stored names that can no longer be opened
    std::vector<bool> sameConnectionAsked;
};

// The engine is not reached before OK.
class NoEngine : public SqlAsstEngine {
public:
    uint32_t TypeCode(int) override { return 0; }
    bool FindTypeIndex(uint32_t, uint32_t*) override { return false; }
    EngineConnectionRecord* Connect(uint32_t) override { return nullptr; }
    int Open(EngineConnectionRecord*, int, const char*, TableHandle**, OpenParameterBlock*) override { return -1; }
    bool FirstTableName(EngineConnectionRecord*, int, const char*, char*) override { return false; }
    void UseConnection(EngineConnectionRecord*) override {}
    void Report(int, const char*, DocumentRecord*, int) override {}
};

class TablesPanelTest : public jctest::JoinCanvasTest {
protected:
    void SetUp() override {
        JoinCanvasTest::SetUp();
        if (HasFatalFailure()) return;
        context.document = doc;
        context.chosen.SetDocument(doc);
        AfxSetResourceHandle(app::App().resources);
        dialog = std::make_unique<ASqlAssistantDlg>(nullptr, context, SqlAsstDialogStart{}, engine, &source);
        ASSERT_TRUE(dialog->Create(kAsstTemplateSql, nullptr));
        Pump();
        ASSERT_NE(dialog->TablesPanel(), nullptr);
    }
    void TearDown() override {
        JoinSetAssistantContext({});
        if (dialog && dialog->m_hWnd) dialog->DestroyWindow();
        dialog.reset();
        AfxSetResourceHandle(nullptr);
        JoinCanvasTest::TearDown();
    }

    HWND Tables() { return dialog->TablesPanel()->m_hWnd; }
    void Press(HWND panel, int id) {
        SendMessageA(panel, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(panel, id)));
        Pump();
    }
    void Add(const Offered& table) {
        source.offers.push_back(table);
        Press(Tables(), kAsstAddTableButton);
    }
    bool On(HWND panel, int id) { return IsWindowEnabled(GetDlgItem(panel, id)) != FALSE; }
    std::vector<std::string> Listed() {
        std::vector<std::string> names;
        HWND list = GetDlgItem(Tables(), kAsstTableList);
        for (LRESULT i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
            char text[300] = {};
            SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            names.push_back(text);
        }
        return names;
    }
    void SelectListed(int row) {
        HWND list = GetDlgItem(Tables(), kAsstTableList);
        SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
        SendMessageA(Tables(), WM_COMMAND, MAKEWPARAM(kAsstTableList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    }
    // The user picks row `row` of a table's box on the join panel's canvas.
    void Choose(uint16_t table, int row) {
        HWND canvas = dialog->JoinPanel()->Canvas();
        HWND box = GetDlgItem(canvas, table);
        SendMessageA(box, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
        SendMessageA(canvas, WM_COMMAND, MAKEWPARAM(table, LBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
    }
    bool OkOn() { return IsWindowEnabled(GetDlgItem(dialog->m_hWnd, IDOK)) != FALSE; }

    SqlQueryContext context;
    RecordingSource source;
    NoEngine engine;
    std::unique_ptr<ASqlAssistantDlg> dialog;
};

// A table of a source without SQL of its own is the only one the query can
// have: 508 goes off until it is removed; 509 follows the selection. The
// join panel never joins the frame for such a table.
TEST_F(TablesPanelTest, ASourceWithoutSqlTakesOneTableOnly) {
    EXPECT_TRUE(On(Tables(), kAsstAddTableButton));
    EXPECT_FALSE(On(Tables(), kAsstRemoveTableButton)) << "nothing to remove";
    Add({"/data/people.dbf", "PEOPLE", false});
    EXPECT_FALSE(On(Tables(), kAsstAddTableButton));
    EXPECT_TRUE(On(Tables(), kAsstRemoveTableButton));
    EXPECT_EQ(dialog->JoinPanel(), nullptr);
    EXPECT_EQ(context.chosen.Ids(), (std::vector<uint16_t>{1}));
    Press(Tables(), kAsstRemoveTableButton);
    EXPECT_TRUE(On(Tables(), kAsstAddTableButton));
    EXPECT_FALSE(On(Tables(), kAsstRemoveTableButton));
    EXPECT_TRUE(Listed().empty());
    EXPECT_TRUE(context.chosen.Empty());
    // A cancelled choice changes nothing.
    const uint32_t stamp = context.tablesStamp;
    Press(Tables(), kAsstAddTableButton);
    EXPECT_TRUE(Listed().empty());
    EXPECT_EQ(context.tablesStamp, stamp);
    EXPECT_EQ(source.sameConnectionAsked, (std::vector<bool>{false, false}));
}

// A new table is listed under its stored name until the panel is shown
// again; a second instance under its own name at once. The second table
// comes from the first one's connection.
TEST_F(TablesPanelTest, ANewTableIsListedByItsStoredNameUntilShownAgain) {
    Add({"/data/orders.dbf", "ORDERS"});
    EXPECT_EQ(Listed(), (std::vector<std::string>{"/data/orders.dbf"}));
    dialog->SelectPanel(dialog->GetPanelCount() - 1);
    dialog->SelectPanel(0);
    Pump();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"ORDERS"}));
    Add({"/data/orders.dbf", "ORDERS 2", true, true});
    EXPECT_EQ(Listed(), (std::vector<std::string>{"ORDERS", "ORDERS 2"}));
    EXPECT_EQ(source.sameConnectionAsked, (std::vector<bool>{false, true}));
}

// Two tables of an SQL source bring the join panel in as the second step;
// unjoined they keep OK off; joined on the canvas they allow it, and the
// statement joins them in its WHERE clause. Removing them both takes the
// assistant back to nothing ready.
TEST_F(TablesPanelTest, TwoUnjoinedTablesKeepOkOffUntilJoined) {
    Add({"ORDERS", "ORDERS"});
    Add({"CLIENTS", "CLIENTS"});
    ASSERT_NE(dialog->JoinPanel(), nullptr);
    EXPECT_EQ(dialog->IndexOfPanel(dialog->JoinPanel()), 1);
    EXPECT_FALSE(OkOn());
    dialog->SelectPanel(1);
    Pump();
    ASSERT_NE(dialog->JoinPanel()->Canvas(), nullptr);
    Choose(1, 0);
    Choose(2, 0);
    Press(dialog->JoinPanel()->m_hWnd, kJoinDlgJoinFields);
    dialog->UpdateState();
    EXPECT_FALSE(OkOn()) << "no column chosen yet";
    dialog->SelectPanel(dialog->IndexOfPanel(dialog->FieldsPanel()));
    Pump();
    HWND fields = dialog->FieldsPanel()->m_hWnd;
    SendMessageA(GetDlgItem(fields, kAsstOfferedList), LB_SETSEL, TRUE, 1);
    Press(fields, kAsstAddButton);
    EXPECT_TRUE(OkOn());
    const std::string sql = dialog->GeneratedSqlText();
    EXPECT_EQ(sql.find("SELECT ORDERS.ID,ORDERS.NAME\r\n"), 0u) << "the first field comes selected" << sql;
    EXPECT_NE(sql.find("FROM "), std::string::npos) << sql;
    EXPECT_NE(sql.find("WHERE (ORDERS.ID = CLIENTS.ID)"), std::string::npos) << sql;

    // Options… on the selected join makes it outer: it leaves the WHERE
    // clause for the FROM list.
    SendMessageA(dialog->JoinPanel()->Canvas(), kJcSelectJoin, 0, 1);
    platform::AnswerDialog(kAsstTemplateJoinType, {DialogStep::Check(kAsstJoinInnerButton, BST_UNCHECKED),
                                                   DialogStep::Check(kAsstJoinOuterFirstButton, BST_CHECKED),
                                                   DialogStep::Press(IDOK)});
    Press(dialog->JoinPanel()->m_hWnd, kJoinDlgOptions);
    EXPECT_EQ(joins::JoinGetKind(doc, 1), joins::kJoinOuterA);
    const std::string outer = dialog->GeneratedSqlText();
    EXPECT_EQ(outer.find("WHERE"), std::string::npos) << outer;
    EXPECT_NE(outer.find("FROM  {oj ORDERS LEFT OUTER JOIN CLIENTS ON (ORDERS.ID = CLIENTS.ID) }"), std::string::npos)
        << outer;

    dialog->SelectPanel(0);
    Pump();
    for (int k = 0; k < 2; ++k) {
        SelectListed(0);
        Press(Tables(), kAsstRemoveTableButton);
    }
    EXPECT_TRUE(context.chosen.Empty());
    EXPECT_FALSE(OkOn());
    EXPECT_EQ(doc->joinCount, 0) << "the emptied join went with its tables";
}

// The fields panel: fields added at once keep their order and the last is
// selected; a chosen field is not offered again when its table is chosen
// again in 506; the SELECT list has no blanks; a column removed is offered
// again; a stored column whose field went is skipped.
TEST_F(TablesPanelTest, FieldsMoveInOrderAndComeBackWithoutWhatWent) {
    Add({"ORDERS", "ORDERS"});
    Add({"CLIENTS", "CLIENTS"});
    AsstFieldsPanel* panel = dialog->FieldsPanel();
    ASSERT_NE(panel, nullptr);
    dialog->SelectPanel(dialog->IndexOfPanel(panel));
    Pump();
    HWND offered = GetDlgItem(panel->m_hWnd, kAsstOfferedList);
    HWND chosen = GetDlgItem(panel->m_hWnd, kAsstChosenList);
    const auto texts = [](HWND list) {
        std::vector<std::string> out;
        for (LRESULT i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
            char text[100] = {};
            SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            out.push_back(text);
        }
        return out;
    };
    for (int row : {0, 1, 2}) SendMessageA(offered, LB_SETSEL, TRUE, row);
    Press(panel->m_hWnd, kAsstAddButton);
    EXPECT_EQ(texts(chosen), (std::vector<std::string>{"ORDERS.ID", "ORDERS.NAME", "ORDERS.CODE"}));
    EXPECT_TRUE(texts(offered).empty());
    EXPECT_EQ(SendMessageA(chosen, LB_GETSEL, 2, 0), 1) << "the third is selected";
    EXPECT_EQ(SendMessageA(chosen, LB_GETSELCOUNT, 0, 0), 1);

    // Another table and back: the chosen fields stay out of 1000.
    HWND combo = GetDlgItem(panel->m_hWnd, kAsstTableCombo);
    for (int row : {1, 0}) {
        SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
        SendMessageA(panel->m_hWnd, WM_COMMAND, MAKEWPARAM(kAsstTableCombo, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
    }
    EXPECT_TRUE(texts(offered).empty());
    auto clause = static_cast<HGLOBAL>(panel->GetPanelData(0));
    ASSERT_NE(clause, nullptr);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(clause)), "ORDERS.ID,ORDERS.NAME,ORDERS.CODE");
    GlobalUnlock(clause);
    panel->FreeClauseText(clause);

    // NAME goes back to the offered fields.
    SendMessageA(chosen, LB_SETSEL, FALSE, -1);
    SendMessageA(chosen, LB_SETSEL, TRUE, 1);
    Press(panel->m_hWnd, kAsstRemoveButton);
    EXPECT_EQ(texts(chosen), (std::vector<std::string>{"ORDERS.ID", "ORDERS.CODE"}));
    EXPECT_EQ(texts(offered), (std::vector<std::string>{"NAME"}));

    // Kept as an item, read back after CODE was renamed: CODE is skipped.
    std::unique_ptr<AsstQueryItem> item(static_cast<AsstQueryItem*>(panel->GetPanelData(2)));
    ASSERT_NE(item, nullptr);
    Press(panel->m_hWnd, kAsstRemoveAllButton);
    EXPECT_TRUE(texts(chosen).empty());
    std::strcpy(schema::DocGetTable(doc, 1)->fields[2].name, "KEY");
    panel->LoadItem(item.get());
    EXPECT_EQ(texts(chosen), (std::vector<std::string>{"ORDERS.ID"}));
}

// The tables and joins kept as items come back on a fresh assistant: a
// table that can no longer be opened is left out, and so is every pair
// that names it; the kinds of the joins stay.
TEST_F(TablesPanelTest, SavedTablesAndJoinsComeBackWithoutWhatWent) {
    Add({"ORDERS", "ORDERS"});
    Add({"CLIENTS", "CLIENTS"});
    Add({"NOTES", "NOTES"});
    ASSERT_NE(dialog->JoinPanel(), nullptr);
    Join(1, 1, 2, 1);
    joins::JoinSetKind(doc, Join(1, 3, 3, 3), joins::kJoinOuterA);
    std::unique_ptr<AsstQueryItem> tables(static_cast<AsstQueryItem*>(dialog->TablesPanel()->GetPanelData(2)));
    std::unique_ptr<AsstQueryItem> joined(static_cast<AsstQueryItem*>(dialog->JoinPanel()->GetPanelData(2)));
    ASSERT_TRUE(tables && joined);
    const auto& rows = static_cast<AsstJoinListItem*>(joined.get())->rows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], (AsstJoinRow{"ORDERS", "CODE", "NOTES", "CODE", joins::kJoinOuterA}));

    // The FROM list writes the outer join's tables only inside it.
    auto from = static_cast<HGLOBAL>(dialog->TablesPanel()->GetPanelData(0));
    ASSERT_NE(from, nullptr);
    const std::string fromText = static_cast<const char*>(GlobalLock(from));
    GlobalUnlock(from);
    dialog->TablesPanel()->FreeClauseText(from);
    const size_t outer = fromText.find("{oj ");
    ASSERT_NE(outer, std::string::npos) << fromText;
    EXPECT_LT(fromText.find("CLIENTS"), outer) << fromText;
    EXPECT_GT(fromText.find("NOTES"), outer) << fromText;
    EXPECT_GT(fromText.find("ORDERS"), outer) << fromText;
    EXPECT_NE(fromText.find(" LEFT OUTER JOIN "), std::string::npos) << fromText;

    // A second assistant over a new scratch document.
    dialog->DestroyWindow();
    dialog.reset();
    schema::DocDestroy(doc, 1);
    doc = schema::DocCreate("again", 0);
    ASSERT_NE(doc, nullptr);
    context = SqlQueryContext{};
    context.document = doc;
    context.chosen.SetDocument(doc);
    source.gone = {"NOTES"};
    dialog = std::make_unique<ASqlAssistantDlg>(nullptr, context, SqlAsstDialogStart{}, engine, &source);
    ASSERT_TRUE(dialog->Create(kAsstTemplateSql, nullptr));
    dialog->TablesPanel()->LoadItem(tables.get());
    dialog->UpdateState();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"ORDERS", "CLIENTS"}));
    ASSERT_NE(dialog->JoinPanel(), nullptr);
    dialog->JoinPanel()->LoadItem(joined.get());
    ASSERT_EQ(doc->joinCount, 1) << "the pair naming NOTES was skipped";
    EXPECT_EQ(joins::JoinGetKind(doc, 1), joins::kJoinInner);
    uint32_t a = 0, b = 0;
    ASSERT_EQ(joins::JoinGetFieldPair(doc, 1, 1, &a, &b), 0);
    EXPECT_EQ(a, MakeFieldId(1, 1));
    EXPECT_EQ(b, MakeFieldId(2, 1));
}

}  // namespace

namespace {

// A stored query whose table can no longer be opened: the table is left
// out, and the statement it kept is what the SQL text panel shows, also
// once that panel is shown again; nothing ran.
TEST_F(TablesPanelTest, AStoredQueryWhoseTablesWentKeepsItsStatement) {
    dialog->DestroyWindow();
    dialog.reset();
    AsstSqlQueryItem stored;
    stored.tables.rows.push_back({"GONE", "GONE", 0, {0, 0}});
    stored.joins.rows.push_back({"GONE", "ID", "OTHER", "ID", 1});
    stored.fields.rows.push_back({"GONE", "ID"});
    stored.text.text = "SELECT ID\r\nFROM GONE\r\n";
    source.gone = {"GONE"};
    context.givenQuery = &stored;
    dialog = std::make_unique<ASqlAssistantDlg>(nullptr, context, SqlAsstDialogStart{}, engine, &source);
    ASSERT_TRUE(dialog->Create(kAsstTemplateSql, nullptr));
    Pump();
    EXPECT_TRUE(Listed().empty());
    EXPECT_TRUE(context.chosen.Empty());
    EXPECT_EQ(doc->joinCount, 0);
    dialog->SelectPanel(dialog->IndexOfPanel(dialog->SqlTextPanel()));
    Pump();
    EXPECT_EQ(dialog->SqlTextPanel()->Text(), "SELECT ID\r\nFROM GONE\r\n");
    context.givenQuery = nullptr;
}

// The sort panel writes the ORDER BY list: columns in the order chosen,
// memos not offered,
// joined by "," with " DESC" after a descending one. A column shown by the
// fields panel is still offered for sorting, a sort column is not offered
// twice, and without sort columns the clause is left out while the panel
// stays ready. Kept as an item, it comes back without a column that went.
TEST_F(TablesPanelTest, SortColumnsWriteTheOrderByList) {
    Add({"ORDERS", "ORDERS"});
    // A memo cannot be sorted on.
    fieldtest::SetFields(schema::DocGetTable(doc, 1), {{"ID", 0, 8}, {"NAME", 1, 20}, {"CODE", 1, 6}, {"NOTES", 4, 10}});
    AsstFieldsPanel* fields = dialog->FieldsPanel();
    AsstSortPanel* sort = dialog->SortPanel();
    ASSERT_NE(fields, nullptr);
    ASSERT_NE(sort, nullptr);
    EXPECT_GT(dialog->IndexOfPanel(sort), dialog->IndexOfPanel(fields));
    EXPECT_LT(dialog->IndexOfPanel(sort), dialog->IndexOfPanel(dialog->SqlTextPanel()));
    const auto texts = [](HWND list) {
        std::vector<std::string> out;
        for (LRESULT i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
            char text[100] = {};
            SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            out.push_back(text);
        }
        return out;
    };
    // ID is shown.
    dialog->SelectPanel(dialog->IndexOfPanel(fields));
    Pump();
    SendMessageA(GetDlgItem(fields->m_hWnd, kAsstOfferedList), LB_SETSEL, TRUE, 0);
    Press(fields->m_hWnd, kAsstAddButton);

    dialog->SelectPanel(dialog->IndexOfPanel(sort));
    Pump();
    HWND offered = GetDlgItem(sort->m_hWnd, kAsstOfferedList);
    HWND chosen = GetDlgItem(sort->m_hWnd, kAsstChosenList);
    HWND combo = GetDlgItem(sort->m_hWnd, kAsstTableCombo);
    SendMessageA(sort->m_hWnd, WM_COMMAND, MAKEWPARAM(kAsstTableCombo, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    EXPECT_EQ(texts(offered), (std::vector<std::string>{"ID", "NAME", "CODE"})) << "a shown column can be sorted on";
    EXPECT_TRUE(sort->IsReady());
    EXPECT_EQ(sort->GetPanelData(0), nullptr);
    EXPECT_EQ(dialog->GeneratedSqlText().find("ORDER BY"), std::string::npos);
    EXPECT_FALSE(On(sort->m_hWnd, kAsstDescendingButton));

    // CODE, then NAME; NAME descending.
    SendMessageA(offered, LB_SETSEL, FALSE, -1);
    SendMessageA(offered, LB_SETSEL, TRUE, 2);
    Press(sort->m_hWnd, kAsstAddButton);
    SendMessageA(offered, LB_SETSEL, FALSE, -1);
    SendMessageA(offered, LB_SETSEL, TRUE, 1);
    Press(sort->m_hWnd, kAsstAddButton);
    EXPECT_EQ(texts(chosen), (std::vector<std::string>{"ORDERS.CODE", "ORDERS.NAME"}));
    EXPECT_EQ(texts(offered), (std::vector<std::string>{"ID"})) << "a sort column is not offered twice";
    ASSERT_TRUE(On(sort->m_hWnd, kAsstDescendingButton)) << "NAME, the one just added, is selected";
    const uint32_t before = context.sortStamp;
    Press(sort->m_hWnd, kAsstDescendingButton);
    EXPECT_GT(context.sortStamp, before);
    EXPECT_EQ(dialog->GeneratedSqlText(), "SELECT ORDERS.ID\r\nFROM ORDERS\r\nORDER BY ORDERS.CODE,ORDERS.NAME DESC\r\n");
    // The fields panel still offers what is sorted on, and not ID.
    EXPECT_EQ(texts(GetDlgItem(fields->m_hWnd, kAsstOfferedList)), (std::vector<std::string>{"NAME", "CODE"}));

    // Back to ascending, then the item without CODE once CODE was renamed.
    Press(sort->m_hWnd, kAsstAscendingButton);
    std::unique_ptr<AsstQueryItem> item(static_cast<AsstQueryItem*>(sort->GetPanelData(2)));
    ASSERT_NE(item, nullptr);
    const auto& rows = static_cast<AsstSortListItem*>(item.get())->rows;
    EXPECT_EQ(rows, (std::vector<AsstSortRow>{{"ORDERS", "CODE", 0}, {"ORDERS", "NAME", 0}}));
    static_cast<AsstSortListItem*>(item.get())->rows[1].descending = 1;
    Press(sort->m_hWnd, kAsstRemoveAllButton);
    EXPECT_TRUE(texts(chosen).empty());
    EXPECT_EQ(dialog->GeneratedSqlText().find("ORDER BY"), std::string::npos);
    std::strcpy(schema::DocGetTable(doc, 1)->fields[2].name, "KEY");
    sort->LoadItem(item.get());
    EXPECT_EQ(texts(chosen), (std::vector<std::string>{"ORDERS.NAME"}));
    auto clause = static_cast<HGLOBAL>(sort->GetPanelData(0));
    ASSERT_NE(clause, nullptr);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(clause)), "ORDERS.NAME DESC");
    GlobalUnlock(clause);
    sort->FreeClauseText(clause);
}

}  // namespace
