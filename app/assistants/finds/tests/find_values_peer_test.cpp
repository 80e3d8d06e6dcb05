// The find assistant's finds over field values (repeated values, one of
// each value, the highest and lowest records), run for the view through the
// real found sets over python3-dbf tables: the records sqlite3 selects the
// same way; stored under a name, the choices come back into the panel.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "byte_order.h"
#include "calc_order.h"
#include "byte_order.h"
#include "calc_order.h"
#include "dialog_kit.h"
#include "field_list_state.h"
#include "find_assistant.h"
#include "found_sets_fixture.h"
#include "message_box.h"
#include "platform/win_commctrl.h"
#include "platform/win_listview.h"
#include "query_items.h"
#include "schema.h"
#include "schema.h"
#include "sort_list.h"
#include "vlmrexpr.h"
#include "vlmrexpr.h"

namespace {

using namespace finds;
using namespace findtest;
using asst::AFindAssistantDlg;
using asst::AsstFindFieldPanel;
using asst::AsstFindRangePanel;
using platform::DialogStep;

// Runs finds for the view as the program does.
class ViewHost : public asst::FindAssistantHost {
public:
    int RunFind(uint16_t index) override { return foundsets::FindRunForView(index, nullptr, 0, nullptr); }
    void PrepareView() override {}
};

class FindValues : public FoundSets {
protected:
    void SetUp() override {
        FoundSets::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(DlgRegisterClasses(nullptr));
        AfxSetResourceHandle(app::App().resources);
    }
    void TearDown() override {
        if (doc_ && doc_->calcTable)
            for (uint16_t i = 0; i < doc_->calcTable->fieldCount; ++i) {
                schema::FormulaFree(doc_->calcTable->fields[i].formula);
                doc_->calcTable->fields[i].formula = nullptr;
            }
        AfxSetResourceHandle(nullptr);
        FoundSets::TearDown();
    }
    // The document's one calculated field, over the orders, defined anew.
    uint32_t DefineCalculated(const char* name, const char* formula) {
        TableRecord* t = doc_->calcTable;
        if (!t) return 0;
        if (t->fieldCount != 1) {
            dfreeGFixed(t->fields);
            t->fields = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord)));
            if (!t->fields) return 0;
            std::memset(t->fields, 0, sizeof(FieldRecord));
            t->fieldCount = 1;
        }
        FieldRecord& f = t->fields[0];
        schema::FormulaFree(f.formula);
        f.formula = nullptr;
        std::snprintf(f.name, sizeof f.name, "%s", name);
        if (schema::FormulaCompile(formula, doc_, kOrdersTable, 0, &f.formula) != 0 || !f.formula) return 0;
        f.dataType = bytes::Get32(f.formula + kFormulaResultTypeAt);
        f.storageSize = 8;
        return fields::DocRebuildFieldInfo(doc_) == 1 ? MakeFieldId(kTableCalculated, 1) : 0;
    }
    static AFindAssistantDlg& Dialog() { return *AFindAssistantDlg::Running(); }
    static void ChooseKind(int type) {
        HWND panel = Dialog().TypePanel()->m_hWnd;
        HWND kinds = GetDlgItem(panel, asst::kFindTypeList);
        const LRESULT count = SendMessageA(kinds, LB_GETCOUNT, 0, 0);
        LRESULT row = 0;
        while (row < count && SendMessageA(kinds, LB_GETITEMDATA, static_cast<WPARAM>(row), 0) != type) ++row;
        ASSERT_LT(row, count) << "kind " << type << " is not offered";
        SendMessageA(kinds, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
        SendMessageA(panel, WM_COMMAND, MAKEWPARAM(asst::kFindTypeList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(kinds));
    }
    int Run(bool run, const std::string& name = {}) {
        asst::FindAssistantStart start;
        start.run = run;
        start.name = name;
        return asst::AsstRunFindAssistant(nullptr, start, host_);
    }
    // A fresh view of every record: the finds over values work on the
    // records found.
    void AllRecords() {
        ASSERT_TRUE(foundsets::ViewDataStateRelease(&token_));
        state_ = foundsets::ViewDataStateCreate(&token_, doc_, kOrdersTable, 0);
        ASSERT_NE(state_, nullptr);
    }
    std::vector<int> Sorted() {
        std::vector<int> found = Walk();
        std::sort(found.begin(), found.end());
        return found;
    }

    ViewHost host_;
};

TEST_F(FindValues, HighestAndLowestRecordsAreTheOnesSqliteRanks) {
    // A calculation of each record's fields ranks as its formula does.
    const uint32_t less = DefineCalculated("LESS", "1000 - AMOUNT * 2");
    ASSERT_NE(less, 0u);
    struct Case {
        int row;
        uint32_t amount;
        uint32_t field;
        std::string query;
    };
    const std::vector<Case> cases = {
        {0, 3, Id(kOrdersTable, "AMOUNT"),
         "SELECT ORDNO FROM orders WHERE AMOUNT >= (SELECT AMOUNT FROM orders ORDER BY AMOUNT DESC LIMIT 1 OFFSET 2) "
         "ORDER BY ORDNO"},
        {3, 10, Id(kOrdersTable, "AMOUNT"),
         "SELECT ORDNO FROM (SELECT ORDNO FROM orders ORDER BY AMOUNT LIMIT (SELECT MAX(1, COUNT(*) * 10 / 100) FROM "
         "orders)) ORDER BY ORDNO"},
        {2, 2, Id(kOrdersTable, "ORDNO"), "SELECT ORDNO FROM orders ORDER BY ORDNO LIMIT 2"},
        {0, 4, less,
         "SELECT ORDNO FROM orders WHERE 1000 - AMOUNT * 2 >= (SELECT 1000 - AMOUNT * 2 FROM orders ORDER BY AMOUNT "
         "LIMIT 1 OFFSET 3) ORDER BY ORDNO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        AllRecords();
        bool okBefore = true, okAfter = false;
        platform::AnswerDialog(asst::kTemplateFindAssistant,
                               {DialogStep::Run([&](HWND dialog) {
                                    ChooseKind(asst::kFindTypeRange);
                                    AsstFindRangePanel* panel = Dialog().RangePanel();
                                    ASSERT_NE(panel, nullptr);
                                    okBefore = IsWindowEnabled(GetDlgItem(dialog, IDOK));
                                    panel->ChooseRow(c.row);
                                    panel->SetAmount(c.amount);
                                    ASSERT_TRUE(panel->ChooseField(c.field));
                                    okAfter = IsWindowEnabled(GetDlgItem(dialog, IDOK));
                                }),
                                DialogStep::Press(IDOK)});
        ASSERT_EQ(Run(true), IDOK);
        EXPECT_FALSE(okBefore) << "no field chosen keeps OK off";
        EXPECT_TRUE(okAfter);
        const std::vector<int> want = SqliteOrdered(c.query);
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(Sorted(), want);
    }
}

TEST_F(FindValues, RepeatedValuesAndOneOfEachAreTheRecordsSqliteGroups) {
    const std::string repeated =
        "SELECT ORDNO FROM orders WHERE lower(ITEM) IN (SELECT lower(ITEM) FROM orders GROUP BY lower(ITEM) HAVING "
        "COUNT(*) > 1)";
    struct Case {
        int type;
        bool butFirst;
        std::string query;
    };
    const std::vector<Case> cases = {
        {asst::kFindTypeDuplicates, false, repeated + " ORDER BY ORDNO"},
        {asst::kFindTypeDuplicates, true,
         repeated + " AND ORDNO NOT IN (SELECT MIN(ORDNO) FROM orders GROUP BY lower(ITEM)) ORDER BY ORDNO"},
        {asst::kFindTypeDistinct, false, "SELECT MIN(ORDNO) FROM orders GROUP BY lower(ITEM) ORDER BY 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        AllRecords();
        bool okBefore = true, okAfter = false;
        std::string described;
        platform::AnswerDialog(asst::kTemplateFindAssistant,
                               {DialogStep::Run([&](HWND dialog) {
                                    ChooseKind(c.type);
                                    AsstFindFieldPanel* panel = Dialog().FieldPanel();
                                    ASSERT_NE(panel, nullptr);
                                    okBefore = IsWindowEnabled(GetDlgItem(dialog, IDOK));
                                    ASSERT_TRUE(panel->Choose(Id(kOrdersTable, "ITEM")));
                                    if (c.butFirst) CheckDlgButton(panel->m_hWnd, asst::kFieldsButFirst, BST_CHECKED);
                                    okAfter = IsWindowEnabled(GetDlgItem(dialog, IDOK));
                                    described = Dialog().Description();
                                }),
                                DialogStep::Press(IDOK)});
        ASSERT_EQ(Run(true), IDOK);
        EXPECT_FALSE(okBefore) << "no field chosen keeps OK off";
        EXPECT_TRUE(okAfter);
        EXPECT_NE(described.find("ITEM"), std::string::npos) << described;
        const std::vector<int> want = SqliteOrdered(c.query);
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(Sorted(), want);
    }

    // Stored under a name, the fields and the option come back; removing
    // the last field turns OK off.
    AllRecords();
    platform::AnswerDialog(asst::kTemplateFindAssistant,
                           {DialogStep::Run([&](HWND) {
                                ChooseKind(asst::kFindTypeDuplicates);
                                Dialog().FieldPanel()->Choose(Id(kOrdersTable, "ITEM"));
                                Dialog().FieldPanel()->Choose(Id(kOrdersTable, "AMOUNT"));
                                CheckDlgButton(Dialog().FieldPanel()->m_hWnd, asst::kFieldsButFirst, BST_CHECKED);
                                SetDlgItemTextA(Dialog().NamePanel()->m_hWnd, asst::kFindNameText, "Repeats");
                            }),
                            DialogStep::Press(IDOK)});
    ASSERT_EQ(Run(false), IDOK);
    std::vector<uint32_t> chosen;
    bool butFirst = false, okAfterRemoving = true;
    platform::AnswerDialog(asst::kTemplateFindAssistant,
                           {DialogStep::Run([&](HWND dialog) {
                                AsstFindFieldPanel* panel = Dialog().FieldPanel();
                                ASSERT_NE(panel, nullptr);
                                chosen = panel->Chosen();
                                butFirst = panel->ButFirst();
                                SendMessageA(panel->m_hWnd, WM_COMMAND, asst::kFieldsRemoveAll, 0);
                                okAfterRemoving = IsWindowEnabled(GetDlgItem(dialog, IDOK));
                            }),
                            DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(Run(false, "Repeats"), IDCANCEL);
    EXPECT_EQ(chosen, (std::vector<uint32_t>{Id(kOrdersTable, "ITEM"), Id(kOrdersTable, "AMOUNT")}));
    EXPECT_TRUE(butFirst);
    EXPECT_FALSE(okAfterRemoving);
}

// The sort panel as the user works it: a field of the offered list moved
// into the order, then given a direction in the direction combo.
void SortBy(HWND pane, uint32_t field, bool descending) {
    HWND offered = GetDlgItem(pane, 102);
    const LRESULT count = SendMessageA(offered, LB_GETCOUNT, 0, 0);
    LRESULT row = 0;
    while (row < count && static_cast<uint32_t>(SendMessageA(offered, LB_GETITEMDATA, static_cast<WPARAM>(row), 0)) != field)
        ++row;
    ASSERT_LT(row, count) << "field " << field << " is not offered";
    SendMessageA(offered, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    SendMessageA(pane, WM_COMMAND, MAKEWPARAM(102, LBN_SELCHANGE), reinterpret_cast<LPARAM>(offered));
    SendMessageA(pane, WM_COMMAND, MAKEWPARAM(111, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(pane, 111)));
    if (!descending) return;
    // The field just moved is the one selected in the order (only it).
    HWND order = GetDlgItem(pane, 105);
    const LRESULT items = SendMessageA(order, LVM_GETITEMCOUNT, 0, 0);
    for (LRESULT i = 0; i < items; ++i) {
        LVITEMA state{};
        state.stateMask = LVIS_SELECTED;
        state.state = i == items - 1 ? LVIS_SELECTED : 0;
        SendMessageA(order, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&state));
    }
    // The direction entries carry their image + 1: 2 is descending.
    HWND directions = GetDlgItem(pane, 106);
    const LRESULT entries = SendMessageA(directions, CB_GETCOUNT, 0, 0);
    LRESULT entry = 0;
    while (entry < entries && SendMessageA(directions, CB_GETITEMDATA, static_cast<WPARAM>(entry), 0) != 2) ++entry;
    ASSERT_LT(entry, entries) << "no descending entry";
    SendMessageA(directions, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    SendMessageA(pane, WM_COMMAND, MAKEWPARAM(106, CBN_SELCHANGE), reinterpret_cast<LPARAM>(directions));
}

TEST_F(FindValues, TheOrderChosenSortsTheRecordsFoundAsSqliteOrdersThem) {
    AllRecords();
    std::string described;
    platform::AnswerDialog(asst::kTemplateFindAssistant,
                           {DialogStep::Run([&](HWND) {
                                ChooseKind(asst::kFindTypeFormula);
                                ASSERT_NE(Dialog().FormulaPanel(), nullptr);
                                Dialog().FormulaPanel()->SetText("AMOUNT > 200");
                                ASSERT_NE(Dialog().SortPanel(), nullptr);
                                EXPECT_FALSE(Dialog().SortPanel()->IsReady()) << "no order chosen yet";
                                HWND pane = Dialog().SortPanel()->m_hWnd;
                                SortBy(pane, Id(kOrdersTable, "ITEM"), true);
                                SortBy(pane, Id(kOrdersTable, "ORDNO"), false);
                                SetDlgItemTextA(Dialog().NamePanel()->m_hWnd, asst::kFindNameText, "Big by item");
                                described = Dialog().Description();
                            }),
                            DialogStep::Press(IDOK)});
    ASSERT_EQ(Run(true), IDOK);
    const std::vector<int> want = SqliteOrdered("SELECT ORDNO FROM orders WHERE AMOUNT > 200 ORDER BY lower(ITEM) DESC, ORDNO");
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(Walk(), want);
    EXPECT_NE(described.find("ITEM"), std::string::npos) << described;
    EXPECT_NE(described.find("descending"), std::string::npos) << described;

    // Reopened by name, the order is back in the panel.
    std::vector<uint32_t> fields, directions;
    platform::AnswerDialog(asst::kTemplateFindAssistant,
                           {DialogStep::Run([&](HWND) {
                                ASSERT_NE(Dialog().SortPanel(), nullptr);
                                const ExpressionList* sort = Dialog().SortPanel()->Sort();
                                for (uint32_t key = 0; sort && key < sorts::SortListKeyCount(sort); ++key) {
                                    fields.push_back(sorts::SortListKeyField(sort, key));
                                    directions.push_back(sorts::SortListKeyDirection(sort, key));
                                }
                            }),
                            DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(Run(false, "Big by item"), IDCANCEL);
    EXPECT_EQ(fields, (std::vector<uint32_t>{Id(kOrdersTable, "ITEM"), Id(kOrdersTable, "ORDNO")}));
    EXPECT_EQ(directions, (std::vector<uint32_t>{sorts::kDescending, sorts::kAscending}));
}

// A statement, written from the conditions or typed by hand, with an order:
// the order goes into the find, never into the statement (the statement
// of a find takes no ORDER BY), and the records come as sqlite3 orders them.
TEST_F(FindValues, AStatementsOrderSortsTheRecordsAndStaysOutOfTheStatement) {
    constexpr int kNumberGreater = 4;
    // The view keeps a statement typed by hand when asked.
    class KeepsEdits : public AnswerNo {
    public:
        int ShowMessage(int id, UINT style, const char* text) override {
            return id == asst::kMsgEditGeneratedText ? IDYES : AnswerNo::ShowMessage(id, style, text);
        }
    } keeps;
    static_cast<FindModeView&>(keeps) = view_;
    InstallServices(&keeps);
    struct Restore {
        FindModeView* view;
        ~Restore() { InstallServices(view); }
    } restore{&view_};
    struct Case {
        const char* typed;  // null: the statement the conditions make
        const char* where;
    };
    const Case cases[] = {{nullptr, "AMOUNT > 200"}, {"SELECT * FROM orders WHERE AMOUNT < 300", "AMOUNT < 300"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        AllRecords();
        std::string statement;
        bool byHand = false;
        platform::AnswerDialog(
            asst::kTemplateFindAssistant,
            {DialogStep::Run([&](HWND) {
                 ChooseKind(asst::kFindTypeSql);
                 asst::AsstFindConditionPanel* first = Dialog().Conditions()[0];
                 ASSERT_TRUE(first->ChooseField(Id(kOrdersTable, "AMOUNT")));
                 ASSERT_TRUE(first->ChooseOperator(kNumberGreater));
                 first->SetValues("200");
                 SortBy(Dialog().SortPanel()->m_hWnd, Id(kOrdersTable, "ITEM"), true);
                 SortBy(Dialog().SortPanel()->m_hWnd, Id(kOrdersTable, "ORDNO"), false);
                 Dialog().SelectPanel(Dialog().IndexOfPanel(Dialog().SqlPanel()));
                 if (c.typed) {
                     HWND edit = GetDlgItem(Dialog().SqlPanel()->m_hWnd, asst::kFindSqlText);
                     SendMessageA(edit, EM_SETSEL, 0, -1);
                     SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(c.typed));
                 }
                 statement = Dialog().SqlPanel()->Text();
                 byHand = Dialog().SqlPanel()->Edited();
             }),
             DialogStep::Press(IDOK)});
        ASSERT_EQ(Run(true), IDOK);
        EXPECT_EQ(byHand, c.typed != nullptr);
        EXPECT_EQ(statement.find("ORDER BY"), std::string::npos) << statement;
        const std::vector<int> want = SqliteOrdered(std::string("SELECT ORDNO FROM orders WHERE ") + c.where +
                                                    " ORDER BY lower(ITEM) DESC, ORDNO");
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(Walk(), want) << statement;
    }
}

// Summary fields in the range panel: one placed as a summary of its table
// is ranked by that summary's instance, chosen in 143; one placed nowhere
// has no summary to rank by; a calculation of each record is its own key.
// Named and reopened, the summary field and its summary come back.
TEST_F(FindValues, ASummaryFieldIsRankedByTheSummaryChosenForIt) {
    struct Calculated {
        const char* name;
        const char* formula;
        bool placedForTable;
    };
    const Calculated calculated[] = {
        {"TOTAL", "Sum(AMOUNT)", true}, {"LOOSE", "Sum(AMOUNT)", false}, {"TWICE", "AMOUNT * 2", false}};
    constexpr uint16_t kCount = 3;
    uint8_t definition[64] = {};  // a summary of the table, as read from a file
    TableRecord* t = doc_->calcTable;
    ASSERT_NE(t, nullptr);
    dfreeGFixed(t->fields);
    t->fields = static_cast<FieldRecord*>(dallocGFixed(static_cast<uint32_t>(sizeof(FieldRecord) * kCount)));
    ASSERT_NE(t->fields, nullptr);
    std::memset(t->fields, 0, sizeof(FieldRecord) * kCount);
    t->fieldCount = kCount;
    struct Release {
        TableRecord* table;
        ~Release() {
            for (uint16_t i = 0; i < table->fieldCount; ++i) {
                schema::FormulaFree(table->fields[i].formula);
                table->fields[i].formula = nullptr;
                table->fields[i].summaryDefinition = nullptr;
            }
        }
    } release{t};
    for (uint16_t i = 0; i < kCount; ++i) {
        std::snprintf(t->fields[i].name, sizeof t->fields[i].name, "%s", calculated[i].name);
        uint8_t* block = nullptr;
        ASSERT_EQ(schema::FormulaCompile(calculated[i].formula, doc_, kOrdersTable, 0, &block), 0);
        t->fields[i].formula = block;
        t->fields[i].dataType = bytes::Get32(block + kFormulaResultTypeAt);
        t->fields[i].storageSize = 8;
        if (calculated[i].placedForTable) t->fields[i].summaryDefinition = definition;
    }
    ASSERT_EQ(fields::DocRebuildFieldInfo(doc_), 1) << "the formulas' summary flags";
    const uint32_t total = MakeFieldId(kTableCalculated, 1), loose = MakeFieldId(kTableCalculated, 2),
                   twice = MakeFieldId(kTableCalculated, 3);

    struct Seen {
        bool offered = false, summaryShown = false, ready = false;
        uint32_t key = 0;
    };
    std::vector<Seen> seen;
    std::vector<std::string> summaries;
    size_t sharedBefore = 0, sharedAfter = 0;
    uint16_t instancesWhileChoosing = 0;
    platform::AnswerDialog(
        asst::kTemplateFindAssistant,
        {DialogStep::Run([&](HWND) {
             ChooseKind(asst::kFindTypeRange);
             AsstFindRangePanel* panel = Dialog().RangePanel();
             HWND combo = GetDlgItem(panel->m_hWnd, asst::kRangeSummary);
             sharedBefore = fieldlist::State().placements.size();
             for (uint32_t field : {twice, loose, total}) {
                 Seen s;
                 s.offered = panel->ChooseField(field);
                 s.summaryShown = (GetWindowLongA(combo, GWL_STYLE) & WS_VISIBLE) != 0;
                 s.ready = panel->IsReady() != FALSE;
                 instancesWhileChoosing = doc_->calcInstances ? doc_->calcInstances->count : 0;
                 s.key = panel->KeyField();
                 seen.push_back(s);
             }
             sharedAfter = fieldlist::State().placements.size();
             for (LRESULT row = 0; row < SendMessageA(combo, CB_GETCOUNT, 0, 0); ++row) {
                 char text[200] = {};
                 SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text));
                 summaries.push_back(text);
             }
             panel->ChooseRow(0);
             panel->SetAmount(3);
             SetDlgItemTextA(Dialog().NamePanel()->m_hWnd, asst::kFindNameText, "Top totals");
         }),
         DialogStep::Press(IDOK)});
    ASSERT_EQ(Run(false), IDOK);
    ASSERT_EQ(seen.size(), 3u);
    // Each record's calculation: offered, no summary asked, its own key.
    EXPECT_TRUE(seen[0].offered);
    EXPECT_FALSE(seen[0].summaryShown);
    EXPECT_TRUE(seen[0].ready);
    EXPECT_EQ(seen[0].key, twice);
    // A summary placed nowhere: nothing to rank by.
    EXPECT_TRUE(seen[1].offered);
    EXPECT_FALSE(seen[1].summaryShown);
    EXPECT_FALSE(seen[1].ready);
    EXPECT_EQ(seen[1].key, 0u);
    // The summary of the table: its instance is the key.
    EXPECT_TRUE(seen[2].offered);
    EXPECT_TRUE(seen[2].summaryShown);
    EXPECT_TRUE(seen[2].ready);
    ASSERT_EQ(FieldIdTable(seen[2].key), kTablePlacedCalc);
    ASSERT_NE(doc_->calcInstances, nullptr);
    const CalcInstance instance = doc_->calcInstances->entries[(seen[2].key & 0xFFFF) - 1];
    EXPECT_EQ(instance.calculatedField, total);
    EXPECT_EQ(instance.view, 0u) << "the summary of the whole table";
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_NE(summaries[0], "");
    EXPECT_EQ(sharedAfter, sharedBefore) << "the sort pane's summaries are its own";
    EXPECT_EQ(instancesWhileChoosing, 0) << "choosing makes no instance; the find does";

    const uint16_t named = FindLookupByName(doc_, "Top totals");
    ASSERT_NE(named, kNoFind);
    const auto* item = static_cast<const AsstRankingItem*>(FindAt(doc_, named)->assistantItem);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->fieldId, seen[2].key);
    EXPECT_NE(FindAt(doc_, named)->topKey, nullptr);

    // Reopened: the summary field with its summary, the same instance.
    uint32_t field = 0, key = 0;
    LRESULT summaryRow = -1;
    platform::AnswerDialog(asst::kTemplateFindAssistant,
                           {DialogStep::Run([&](HWND) {
                                AsstFindRangePanel* panel = Dialog().RangePanel();
                                ASSERT_NE(panel, nullptr);
                                field = panel->FieldId();
                                key = panel->KeyField();
                                summaryRow =
                                    SendDlgItemMessageA(panel->m_hWnd, asst::kRangeSummary, CB_GETCURSEL, 0, 0);
                            }),
                            DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(Run(false, "Top totals"), IDCANCEL);
    EXPECT_EQ(field, total);
    EXPECT_EQ(summaryRow, 0);
    EXPECT_EQ(key, seen[2].key);

    // Run for the view: the table's summary is one figure for every record,
    // so every record ties with the third and stays.
    AllRecords();
    ASSERT_EQ(foundsets::FindRunForView(named, nullptr, 0, nullptr), 0);
    EXPECT_EQ(Sorted(), SqliteOrdered("SELECT ORDNO FROM orders ORDER BY ORDNO"));
}

// A stored order naming a field that is no longer a key (its formula now
// summarises records): the user is told once, not at each visit of the name
// panel nor again at OK.
TEST_F(FindValues, AnOrderFieldThatIsNoLongerAKeyIsNamedOnce) {
    const uint32_t less = DefineCalculated("LESS", "1000 - AMOUNT * 2");
    ASSERT_NE(less, 0u);
    platform::AnswerDialog(asst::kTemplateFindAssistant,
                           {DialogStep::Run([&](HWND) {
                                ChooseKind(asst::kFindTypeFormula);
                                Dialog().FormulaPanel()->SetText("AMOUNT > 200");
                                SortBy(Dialog().SortPanel()->m_hWnd, less, false);
                                SetDlgItemTextA(Dialog().NamePanel()->m_hWnd, asst::kFindNameText, "By less");
                            }),
                            DialogStep::Press(IDOK)});
    ASSERT_EQ(Run(false), IDOK);
    const uint16_t named = FindLookupByName(doc_, "By less");
    ASSERT_NE(named, kNoFind);
    ASSERT_NE(FindAt(doc_, named)->sort, nullptr);
    ASSERT_EQ(DefineCalculated("LESS", "Sum(AMOUNT)"), less);

    // Message boxes taken as read, counted by the message they show.
    class Boxes : public Progress {
    public:
        INT_PTR DlgBoxParam(HINSTANCE, int, HWND, DLGPROC, LPARAM) override { return IDOK; }
    } boxes;
    app::Neighbours n = app::Neighbour();
    struct Restore {
        app::DialogKitServices* dialogs;
        ~Restore() {
            app::Neighbours back = app::Neighbour();
            back.dialogs = dialogs;
            app::InstallNeighbours(back);
            app::SetMessageObserver(nullptr);
        }
    } restore{n.dialogs};
    n.dialogs = &boxes;
    app::InstallNeighbours(n);
    int told = 0;
    app::SetMessageObserver([&](int id, UINT, const app::MsgArgs&) { told += id == IDS_MSG_SORT_FIELD_UNSORTABLE; });
    int visits = 0;
    platform::AnswerDialog(asst::kTemplateFindAssistant,
                           {DialogStep::Run([&](HWND dialog) {
                                const int name = Dialog().IndexOfPanel(Dialog().NamePanel());
                                for (int i = 0; i < 2; ++i) {
                                    while (Dialog().GetCurrentIndex() < name)
                                        SendMessageA(dialog, WM_COMMAND, IDC_PANEL_NEXT, 0);
                                    visits += Dialog().GetCurrentIndex() == name;
                                    SendMessageA(dialog, WM_COMMAND, IDC_PANEL_BACK, 0);
                                }
                            }),
                            DialogStep::Press(IDOK)});
    EXPECT_EQ(Run(false, "By less"), IDOK);
    EXPECT_EQ(visits, 2);
    EXPECT_EQ(told, 1);
}

TEST_F(FindValues, ANamedRangeComesBackIntoThePanelAndTheSpinButtonKeepsACount) {
    platform::AnswerDialog(asst::kTemplateFindAssistant,
                           {DialogStep::Run([&](HWND) {
                                ChooseKind(asst::kFindTypeRange);
                                AsstFindRangePanel* panel = Dialog().RangePanel();
                                panel->ChooseRow(1);
                                panel->SetAmount(150);  // more than all: held to 100 percent
                                panel->ChooseField(Id(kOrdersTable, "AMOUNT"));
                                SetDlgItemTextA(Dialog().NamePanel()->m_hWnd, asst::kFindNameText, "Dearest");
                            }),
                            DialogStep::Press(IDOK)});
    ASSERT_EQ(Run(false), IDOK);
    const uint16_t named = FindLookupByName(doc_, "Dearest");
    ASSERT_NE(named, kNoFind);

    int row = -1, kind = -1;
    uint32_t amount = 0, field = 0;
    std::vector<uint32_t> counts;
    platform::AnswerDialog(asst::kTemplateFindAssistant,
                           {DialogStep::Run([&](HWND) {
                                AsstFindRangePanel* panel = Dialog().RangePanel();
                                ASSERT_NE(panel, nullptr);
                                kind = Dialog().TypePanel()->ChosenType();
                                row = panel->Choice();
                                amount = panel->Amount();
                                field = panel->FieldId();
                                // A count: the spin button goes down to 1 and no further.
                                panel->ChooseRow(0);
                                panel->SetAmount(2);
                                HWND spin = GetDlgItem(panel->m_hWnd, asst::kRangeSpin);
                                for (int delta : {-1, -1, +1}) {
                                    NMUPDOWN change{};
                                    change.hdr.hwndFrom = spin;
                                    change.hdr.idFrom = asst::kRangeSpin;
                                    change.hdr.code = UDN_DELTAPOS;
                                    change.iDelta = delta;
                                    SendMessageA(panel->m_hWnd, WM_NOTIFY, asst::kRangeSpin,
                                                 reinterpret_cast<LPARAM>(&change));
                                    counts.push_back(panel->Amount());
                                }
                            }),
                            DialogStep::Press(IDOK)});
    ASSERT_EQ(Run(true, "Dearest"), IDOK);
    EXPECT_EQ(kind, asst::kFindTypeRange);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(amount, 100u);
    EXPECT_EQ(field, Id(kOrdersTable, "AMOUNT"));
    EXPECT_EQ(counts, (std::vector<uint32_t>{1, 1, 2}));
    EXPECT_EQ(FindLookupByName(doc_, "Dearest"), named);
    EXPECT_EQ(Sorted(), SqliteOrdered("SELECT ORDNO FROM orders WHERE AMOUNT >= (SELECT AMOUNT FROM orders ORDER BY "
                                      "AMOUNT DESC LIMIT 1 OFFSET 1) ORDER BY ORDNO"));
}

// A named find of conditions changed into a highest-records find keeps its
// conditions: it ranks the records they select.
TEST_F(FindValues, AFindOfConditionsChangedToHighestKeepsItsConditions) {
    constexpr int kTextEquals = 8;
    platform::AnswerDialog(asst::kTemplateFindAssistant,
                           {DialogStep::Run([&](HWND) {
                                asst::AsstFindConditionPanel* first = Dialog().Conditions()[0];
                                ASSERT_TRUE(first->ChooseField(Id(kOrdersTable, "ITEM")));
                                ASSERT_TRUE(first->ChooseOperator(kTextEquals));
                                first->SetValues("book");
                                SetDlgItemTextA(Dialog().NamePanel()->m_hWnd, asst::kFindNameText, "Books");
                            }),
                            DialogStep::Press(IDOK)});
    ASSERT_EQ(Run(false), IDOK);
    AllRecords();
    platform::AnswerDialog(asst::kTemplateFindAssistant,
                           {DialogStep::Run([&](HWND) {
                                ChooseKind(asst::kFindTypeRange);
                                AsstFindRangePanel* panel = Dialog().RangePanel();
                                ASSERT_NE(panel, nullptr);
                                panel->ChooseRow(0);
                                panel->SetAmount(2);
                                ASSERT_TRUE(panel->ChooseField(Id(kOrdersTable, "AMOUNT")));
                            }),
                            DialogStep::Press(IDOK)});
    ASSERT_EQ(Run(true, "Books"), IDOK);
    const std::string books = "(SELECT * FROM orders WHERE ITEM = 'book')";
    const std::vector<int> want = SqliteOrdered("SELECT ORDNO FROM " + books + " WHERE AMOUNT >= (SELECT AMOUNT FROM " +
                                                books + " ORDER BY AMOUNT DESC LIMIT 1 OFFSET 1) ORDER BY ORDNO");
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(Sorted(), want);
}

}  // namespace
