// The find assistant's finds over field values (repeated values, one of
// each value, the highest and lowest records), run for the view through the
// real found sets over python3-dbf tables: the records sqlite3 selects the
// same way; stored under a name, the choices come back into the panel.
#include <algorithm>
#include <string>
#include <vector>

#include "dialog_kit.h"
#include "find_assistant.h"
#include "found_sets_fixture.h"
#include "platform/win_commctrl.h"
#include "platform/win_listview.h"
#include "query_items.h"
#include "sort_list.h"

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
    // Passes the find's index on unchanged. The result goes straight back to the assistant, so a
    // find that fails here fails in the tests too.
    int RunFind(uint16_t index) override { return foundsets::FindRunForView(index, nullptr, 0, nullptr); }
    void PrepareView() override {}
};

// Each test queues the dialog steps with AnswerDialog, then calls Run, which opens the assistant
// and plays them. The records left in the view are then compared with a query on the same orders.
class FindValues : public FoundSets {
protected:
    void SetUp() override {
        FoundSets::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone, so it has to
        // be checked here before the dialog classes and resources are touched.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(DlgRegisterClasses(nullptr));
        // The assistant's templates come from the program's resources. TearDown clears this handle
        // before the base fixture takes down its own state.
        AfxSetResourceHandle(app::App().resources);
    }
    void TearDown() override {
        AfxSetResourceHandle(nullptr);
        FoundSets::TearDown();
    }
    // Dereferences the running dialog without a check, so call it from inside a dialog step, while
    // the assistant is open.
    static AFindAssistantDlg& Dialog() { return *AFindAssistantDlg::Running(); }
    // Finds the entry by its item data rather than its text or position, so the order and wording
    // of the list may change without breaking the tests.
    static void ChooseKind(int type) {
        HWND panel = Dialog().TypePanel()->m_hWnd;
        HWND kinds = GetDlgItem(panel, asst::kFindTypeList);
        const LRESULT count = SendMessageA(kinds, LB_GETCOUNT, 0, 0);
        LRESULT row = 0;
        while (row < count && SendMessageA(kinds, LB_GETITEMDATA, static_cast<WPARAM>(row), 0) != type) ++row;
        // When no entry matches, row ends equal to count. The assertion leaves this helper but not
        // the calling step, which goes on with the kind unchanged.
        ASSERT_LT(row, count) << "kind " << type << " is not offered";
        SendMessageA(kinds, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
        // LB_SETCURSEL sends no notification to the parent, so the selection change is sent by
        // hand; without it the assistant would not learn of the new kind.
        SendMessageA(panel, WM_COMMAND, MAKEWPARAM(asst::kFindTypeList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(kinds));
    }
    // With run false the tests store a find without looking at its records; with run true they go
    // on to check the view. A name opens the find stored under it. Returns the button that ended
    // the dialog.
    int Run(bool run, const std::string& name = {}) {
        asst::FindAssistantStart start;
        start.run = run;
        start.name = name;
        return asst::AsstRunFindAssistant(nullptr, start, host_);
    }
    // A fresh view of every record: the finds over values work on the
    // records found.
    void AllRecords() {
        // The old state is released before the same token receives the new one. A failed assertion
        // here returns to the caller, which would carry on with whatever state is left.
        ASSERT_TRUE(foundsets::ViewDataStateRelease(&token_));
        state_ = foundsets::ViewDataStateCreate(&token_, doc_, kOrdersTable, 0);
        ASSERT_NE(state_, nullptr);
    }
    // For tests where membership matters and order does not: sorting matches the ORDER BY of the
    // queries. A test of the order itself must use Walk.
    std::vector<int> Sorted() {
        std::vector<int> found = Walk();
        std::sort(found.begin(), found.end());
        return found;
    }

    ViewHost host_;
};

TEST_F(FindValues, HighestAndLowestRecordsAreTheOnesSqliteRanks) {
    struct Case {
        int row;
        // A count of records for rows 0 and 2, a percentage for row 3.
        uint32_t amount;
        const char* field;
        std::string query;
    };
    // For the 3 highest, OFFSET 2 picks the third largest amount as a threshold, and >= lets ties
    // with it in: 90, 80, 70, 70 gives four records. For the lowest 10 percent the division is
    // whole: 25 orders give 250 / 100 = 2, while 5 orders give 0, which MAX raises to 1.
    const std::vector<Case> cases = {
        {0, 3, "AMOUNT",
         "SELECT ORDNO FROM orders WHERE AMOUNT >= (SELECT AMOUNT FROM orders ORDER BY AMOUNT DESC LIMIT 1 OFFSET 2) "
         "ORDER BY ORDNO"},
        {3, 10, "AMOUNT",
         "SELECT ORDNO FROM (SELECT ORDNO FROM orders ORDER BY AMOUNT LIMIT (SELECT MAX(1, COUNT(*) * 10 / 100) FROM "
         "orders)) ORDER BY ORDNO"},
        {2, 2, "ORDNO", "SELECT ORDNO FROM orders ORDER BY ORDNO LIMIT 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // Starts every case from all records; otherwise the second case would rank just the
        // records the first one left.
        AllRecords();
        // Both start at the opposite of what is expected, so a step that never runs or stops early
        // at an assertion fails the checks below.
        bool okBefore = true, okAfter = false;
        // Must come before Run, which does not return until the dialog is closed. The step
        // captures locals by reference, so both calls belong in the same scope.
        platform::AnswerDialog(asst::kTemplateFindAssistant,
                               {DialogStep::Run([&](HWND dialog) {
                                    ChooseKind(asst::kFindTypeRange);
                                    AsstFindRangePanel* panel = Dialog().RangePanel();
                                    ASSERT_NE(panel, nullptr);
                                    okBefore = IsWindowEnabled(GetDlgItem(dialog, IDOK));
                                    panel->ChooseRow(c.row);
                                    panel->SetAmount(c.amount);
                                    ASSERT_TRUE(panel->ChooseField(Id(kOrdersTable, c.field)));
                                    okAfter = IsWindowEnabled(GetDlgItem(dialog, IDOK));
                                }),
                                DialogStep::Press(IDOK)});
        ASSERT_EQ(Run(true), IDOK);
        EXPECT_FALSE(okBefore) << "no field chosen keeps OK off";
        EXPECT_TRUE(okAfter);
        const std::vector<int> want = SqliteOrdered(c.query);
        // Two empty lists would compare equal and prove nothing, so the query has to select
        // something first.
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(Sorted(), want);
    }
}

TEST_F(FindValues, RepeatedValuesAndOneOfEachAreTheRecordsSqliteGroups) {
    // Values are grouped without regard to case: "Pen" and "pen" count as one repeated value, and
    // both records are wanted.
    const std::string repeated =
        "SELECT ORDNO FROM orders WHERE lower(ITEM) IN (SELECT lower(ITEM) FROM orders GROUP BY lower(ITEM) HAVING "
        "COUNT(*) > 1)";
    struct Case {
        int type;
        // Leaves out the first record of each group. If orders 4, 7 and 9 share an item, the plain
        // find gives 4, 7, 9, this option gives 7, 9, and the distinct find gives 4.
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
                                    // CheckDlgButton sets the mark without sending a click, so the
                                    // case passes only if the option is taken from the button's
                                    // state.
                                    if (c.butFirst) CheckDlgButton(panel->m_hWnd, asst::kFieldsButFirst, BST_CHECKED);
                                    okAfter = IsWindowEnabled(GetDlgItem(dialog, IDOK));
                                    // Read while the dialog is open, since Dialog() has nothing to
                                    // return once Run is over.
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
    // Two fields are chosen so that the reopened panel can be checked for their order as well as
    // their presence.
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
    // Again the opposite of the expected values, so a reopened dialog whose step did not run
    // cannot pass.
    bool butFirst = false, okAfterRemoving = true;
    platform::AnswerDialog(asst::kTemplateFindAssistant,
                           {DialogStep::Run([&](HWND dialog) {
                                AsstFindFieldPanel* panel = Dialog().FieldPanel();
                                ASSERT_NE(panel, nullptr);
                                chosen = panel->Chosen();
                                butFirst = panel->ButFirst();
                                // A bare control id has 0 in its high word, which is BN_CLICKED,
                                // so the panel sees a click on the button.
                                SendMessageA(panel->m_hWnd, WM_COMMAND, asst::kFieldsRemoveAll, 0);
                                okAfterRemoving = IsWindowEnabled(GetDlgItem(dialog, IDOK));
                            }),
                            DialogStep::Press(IDCANCEL)});
    // Ends with Cancel because the step has emptied the field list; the comparison is with what
    // was read before that.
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
    // The item data of each offered row is its field id; the cast brings the message result to the
    // same width before comparing.
    while (row < count && static_cast<uint32_t>(SendMessageA(offered, LB_GETITEMDATA, static_cast<WPARAM>(row), 0)) != field)
        ++row;
    ASSERT_LT(row, count) << "field " << field << " is not offered";
    SendMessageA(offered, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    SendMessageA(pane, WM_COMMAND, MAKEWPARAM(102, LBN_SELCHANGE), reinterpret_cast<LPARAM>(offered));
    SendMessageA(pane, WM_COMMAND, MAKEWPARAM(111, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(pane, 111)));
    // A field just moved into the order is ascending already, so there is nothing more to do; the
    // reopened order in the test below confirms it for ORDNO.
    if (!descending) return;
    // The field just moved is the one selected in the order (only it).
    HWND order = GetDlgItem(pane, 105);
    const LRESULT items = SendMessageA(order, LVM_GETITEMCOUNT, 0, 0);
    // The moved field is the last item. With two items, item 0 loses its selection and item 1
    // gains it, so the direction chosen next is meant for the new key and not the earlier one.
    for (LRESULT i = 0; i < items; ++i) {
        LVITEMA state{};
        // Limits the change to the selection bit, leaving the item's other states as they are.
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
    // CB_SETCURSEL is silent like its list box counterpart, so the panel needs this notification
    // to apply the direction.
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
                                // The order of these two calls is the order of the keys: ITEM
                                // first, then ORDNO among records with the same item.
                                SortBy(pane, Id(kOrdersTable, "ITEM"), true);
                                SortBy(pane, Id(kOrdersTable, "ORDNO"), false);
                                SetDlgItemTextA(Dialog().NamePanel()->m_hWnd, asst::kFindNameText, "Big by item");
                                described = Dialog().Description();
                            }),
                            DialogStep::Press(IDOK)});
    ASSERT_EQ(Run(true), IDOK);
    const std::vector<int> want = SqliteOrdered("SELECT ORDNO FROM orders WHERE AMOUNT > 200 ORDER BY lower(ITEM) DESC, ORDNO");
    ASSERT_FALSE(want.empty());
    // Compared as walked, not sorted, because the order is what is being tested. The second key
    // makes it definite where items repeat.
    EXPECT_EQ(Walk(), want);
    EXPECT_NE(described.find("ITEM"), std::string::npos) << described;
    EXPECT_NE(described.find("descending"), std::string::npos) << described;

    // Reopened by name, the order is back in the panel.
    std::vector<uint32_t> fields, directions;
    platform::AnswerDialog(asst::kTemplateFindAssistant,
                           {DialogStep::Run([&](HWND) {
                                ASSERT_NE(Dialog().SortPanel(), nullptr);
                                const ExpressionList* sort = Dialog().SortPanel()->Sort();
                                // A missing sort gives no keys, so the test fails on the
                                // comparison below instead of reading through a null pointer.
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
    // Keeps the slot of the stored find, to show at the end that running it again under its name
    // changed that find and did not add another.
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
                                // Starting from 2, the steps -1, -1, +1 should give 1, 1, 2: the
                                // second is held at 1, and the third counts up from there.
                                panel->SetAmount(2);
                                HWND spin = GetDlgItem(panel->m_hWnd, asst::kRangeSpin);
                                for (int delta : {-1, -1, +1}) {
                                    // Stands in for the notice an up-down control sends its parent
                                    // before it moves. The position is left at 0, so the expected
                                    // 2 at the end can come only from the panel's own amount plus
                                    // the delta.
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
    // The 150 typed earlier was held to 100 before it was stored.
    EXPECT_EQ(amount, 100u);
    EXPECT_EQ(field, Id(kOrdersTable, "AMOUNT"));
    EXPECT_EQ(counts, (std::vector<uint32_t>{1, 1, 2}));
    EXPECT_EQ(FindLookupByName(doc_, "Dearest"), named);
    // The step left the panel at the 2 highest, so those are the records expected, not the stored
    // 100 percent. OFFSET 1 takes the second largest amount as the threshold.
    EXPECT_EQ(Sorted(), SqliteOrdered("SELECT ORDNO FROM orders WHERE AMOUNT >= (SELECT AMOUNT FROM orders ORDER BY "
                                      "AMOUNT DESC LIMIT 1 OFFSET 1) ORDER BY ORDNO"));
}

// A named find of conditions changed into a highest-records find keeps its
// conditions: it ranks the records they select.
TEST_F(FindValues, AFindOfConditionsChangedToHighestKeepsItsConditions) {
    constexpr int kTextEquals = 8;
    platform::AnswerDialog(asst::kTemplateFindAssistant,
                           {DialogStep::Run([&](HWND) {
                                // No kind is chosen first: a new find opens with its condition
                                // panels ready.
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
                                // Changes just the kind, amount and field of the reopened find.
                                // The condition is not entered again, so it has to come from what
                                // was stored.
                                ChooseKind(asst::kFindTypeRange);
                                AsstFindRangePanel* panel = Dialog().RangePanel();
                                ASSERT_NE(panel, nullptr);
                                panel->ChooseRow(0);
                                panel->SetAmount(2);
                                ASSERT_TRUE(panel->ChooseField(Id(kOrdersTable, "AMOUNT")));
                            }),
                            DialogStep::Press(IDOK)});
    ASSERT_EQ(Run(true, "Books"), IDOK);
    // Used for both the threshold and the rows. With books at 50, 40, 40 and 10, the second
    // largest is 40 and three records are wanted; had the condition been lost, dearer orders of
    // other items could take their place.
    const std::string books = "(SELECT * FROM orders WHERE ITEM = 'book')";
    const std::vector<int> want = SqliteOrdered("SELECT ORDNO FROM " + books + " WHERE AMOUNT >= (SELECT AMOUNT FROM " +
                                                books + " ORDER BY AMOUNT DESC LIMIT 1 OFFSET 1) ORDER BY ORDNO");
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(Sorted(), want);
}

}  // namespace
