// Filling list boxes, combo boxes and the tab strip alike, finding items by
// their data, the field-id arrays and the table chooser.
#include <map>

#include "app_services.h"
#include "choose_table_dialog.h"
#include "display_order.h"
#include "formulas.h"
#include "field_id_arrays.h"
#include "fielddef_fixture.h"
#include "list_controls.h"
#include "list_fill.h"
#include "platform/win_commctrl.h"
#include "platform/win_controls.h"
#include "platform/win_gdi.h"
#include "platform/win_listview.h"
#include "schema_fields.h"

using namespace fdtest;
using platform::DialogStep;

namespace {

// Counts the item-data reads a control answers.
std::map<HWND, WNDPROC> originals;
int dataReads = 0;
// Hands every message on to the window's original procedure, which has to be stored in originals
// under the same handle, so the control behaves as before while its reads are counted.
LRESULT CALLBACK CountingProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == LB_GETITEMDATA || message == CB_GETITEMDATA) ++dataReads;
    return CallWindowProcA(originals[w], w, message, wParam, lParam);
}

// One entry as a control holds it. The defaulted comparison covers text and data, so whole lists
// from different controls can be compared at once.
struct Item {
    std::string text;
    LPARAM data;
    bool operator==(const Item&) const = default;
};

// Gives each test a list box, a combo box and a tab strip under one parent, with ids 10, 11 and
// 12, by which ListFillFields is told which control to fill.
class ListsTest : public FieldDefTest {
protected:
    void SetUp() override {
        FieldDefTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the controls would be made on a half-built fixture.
        if (HasFatalFailure()) return;
        parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
        list = Make("LISTBOX", 10, LBS_NOTIFY);
        combo = Make("COMBOBOX", 11, CBS_DROPDOWNLIST);
        tabs = Make(TABBOX_CLASS_NAME, 12, LBS_NOTIFY);
    }
    // For a child window the menu argument carries the control id, hence the cast of id to HMENU.
    HWND Make(const char* cls, int id, DWORD style) {
        return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, 0, 0, 200, 120, parent,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    }
    // Reads back any of the three controls through the message numbers that UtilListFamilyMessages
    // supplies, because list boxes and combo boxes use different numbers for the same request.
    // Each text has to fit the 300-byte buffer, as the read message is given no size.
    static std::vector<Item> Items(HWND control) {
        app::ListFamilyMessages m;
        app::UtilListFamilyMessages(control, &m);
        std::vector<Item> items;
        const int n = static_cast<int>(SendMessageA(control, m.count, 0, 0));
        for (int i = 0; i < n; ++i) {
            char text[300] = {};
            SendMessageA(control, m.getText, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            items.push_back({text, SendMessageA(control, m.getData, static_cast<WPARAM>(i), 0)});
        }
        return items;
    }
    // Adds the calculated field Double and the variable field Rate. The compile check returns from
    // this helper alone, so after a failure there the calling test goes on without Rate.
    void AddSpecialFields() {
        TableRecord* calc = schema::DocGetTable(doc, kTableCalculated);
        SetFields(calc, {{"Double", 1, 0, -1}});
        uint8_t* formula = nullptr;
        ASSERT_EQ(schema::FormulaCompile("Age * 2", doc, 1, 0, &formula), 0);
        calc->fields[0].formula = formula;
        SetFields(schema::DocGetTable(doc, kTableVariable), {{"Rate", 0, 0, -1}});
    }
    HWND parent = nullptr, list = nullptr, combo = nullptr, tabs = nullptr;
};

}  // namespace

TEST_F(ListsTest, FindingDataInAnEmptyListReadsNoItem) {
    originals[list] = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingProc)));
    dataReads = 0;
    // The two failure codes differ: -3 means the data was not found, -2 below that the window is
    // not a list control. The read count shows that an empty list is answered without asking for
    // item 0.
    EXPECT_EQ(ListFindItemData(list, 5), -3);
    EXPECT_EQ(dataReads, 0);
    HWND edit = Make("EDIT", 13, 0);
    EXPECT_EQ(ListFindItemData(edit, 5), -2);
    // The list box has no sort style, so the entries keep the order 7, 5, 9 and the data 5 sits at
    // index 1.
    for (LPARAM data : {7, 5, 9}) {
        const LRESULT i = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x"));
        SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(i), data);
    }
    EXPECT_EQ(ListFindItemData(list, 5), 1);
    EXPECT_EQ(ListFindItemData(list, 4), -3);
}

TEST_F(ListsTest, CombosListsAndTabStripsAreFilledAlike) {
    AddSpecialFields();
    struct Case {
        const char* what;
        uint32_t flags;
        std::vector<std::string> texts;
    };
    // The expected order is the table's own fields, then variable fields, then calculated ones.
    // Without numbers Rate goes, being of type 0, while Double stays, being of type 1. The prefix
    // is put on the table's fields only.
    const Case cases[] = {
        {"everything", 0, {"Name", "Age", "Town", "Rate", "Double"}},
        {"no calculated, no variables", kListNoCalculated | kListNoVariables, {"Name", "Age", "Town"}},
        {"no numbers (type bit 0)", 0x01, {"Name", "Town", "Double"}},
        {"first entry and prefix", kListFirstNone | kListTablePrefix, {"(none)", "People.Name", "People.Age", "People.Town", "Rate", "Double"}},
    };
    for (const Case& c : cases) {
        // The same controls are filled again in each round, so the exact comparison also shows
        // that a fill replaces the earlier entries.
        ASSERT_EQ(ListFillFields(doc, 1, parent, 10, c.flags), 0);
        ASSERT_EQ(ListFillFields(doc, 1, parent, 11, c.flags), 0);
        ASSERT_EQ(ListFillFields(doc, 1, parent, 12, c.flags), 0);
        const std::vector<Item> inList = Items(list);
        EXPECT_EQ(Items(combo), inList) << c.what;
        EXPECT_EQ(Items(tabs), inList) << c.what;
        std::vector<std::string> texts;
        for (const Item& item : inList) texts.push_back(item.text);
        EXPECT_EQ(texts, c.texts) << c.what;
        // The count knows nothing of the "(none)" entry, so its flag is masked off and one is
        // taken from the expected number: the last case lists six texts and counts five fields.
        EXPECT_EQ(DocCountFields(doc, 1, c.flags & ~kListFirstNone), static_cast<int>(c.texts.size()) - ((c.flags & kListFirstNone) ? 1 : 0))
            << c.what;
    }
    ASSERT_EQ(ListFillFields(doc, 1, parent, 10, 0), 0);
    // Each entry's data is the field id, not its position: entry 1 is field 2 of table 1, and
    // entry 4 is the first calculated field.
    EXPECT_EQ(Items(list)[1].data, static_cast<LPARAM>(F(1, 2)));
    EXPECT_EQ(Items(list)[4].data, static_cast<LPARAM>(F(kTableCalculated, 1)));
    ASSERT_EQ(ListFillTables(doc, combo, kTablesFirstAll), 0);
    // A table entry holds its table id in the high word of its data, so table 1 gives 65536, while
    // "All tables" holds 0.
    EXPECT_EQ(Items(combo), (std::vector<Item>{{"All tables", 0}, {"People", 1 << 16}}));
    HWND edit = Make("EDIT", 13, 0);
    EXPECT_EQ(ListFillTables(doc, edit, 0), -2);
}

// A field added after the user's own order was built is listed after the
// fields of that order, whether the add fitted the order (a field defined
// through the schema) or left it as it was (a table grown by hand).
TEST_F(ListsTest, AFieldAddedAfterACustomOrderIsListedAfterIt) {
    for (bool byHand : {false, true}) {
        // Sets the table back to three fields, so that the second round does not start with the
        // Zip field of the first.
        SetFields(schema::DocGetTable(doc, 1), {{"Name", 1, 30}, {"Age", 0, 3, 0}, {"Town", 1, 20}});
        fields::DocSetFieldOrder(doc, fields::kOrderCustom);
        // The order lists Town, Name, Age, which differs from the order of creation; otherwise the
        // final comparison could not tell whether the custom order was used.
        const uint32_t rows[] = {F(1, 3), F(1, 1), F(1, 2)};
        const fields::GridRows grid{rows, 3};
        ASSERT_EQ(fields::FieldDefOrderBuild(&grid, doc, 1, fields::kOrderReadGrid), 0);
        TableRecord* t = schema::DocGetTable(doc, 1);
        if (byHand) {
            // The block may move when it grows, so the table takes its field pointer back from the
            // local before the new record is written.
            void* grown = t->fields;
            ASSERT_EQ(dreallocGFixed(&grown, sizeof(FieldRecord) * 4), 0);
            t->fields = static_cast<FieldRecord*>(grown);
            std::strcpy(t->fields[3].name, "Zip");
            t->fields[3].dataType = 1;
            t->fieldCount = 4;
        } else {
            FieldRecord added{};
            std::strcpy(added.name, "Zip");
            added.dataType = 1;
            added.width = 10;
            added.decimals = -1;
            // The id returned for the new field is the fourth of table 1, behind the three set
            // above.
            ASSERT_EQ(schemaops::FldAddToDoc(&added, doc, 1), F(1, 4));
        }
        ASSERT_EQ(ListFillFields(doc, 1, parent, 10, kListNoCalculated | kListNoVariables), 0);
        std::vector<std::string> texts;
        for (const Item& item : Items(list)) texts.push_back(item.text);
        EXPECT_EQ(texts, (std::vector<std::string>{"Town", "Name", "Age", "Zip"})) << (byHand ? "by hand" : "defined");
    }
    fields::DocSetFieldOrder(doc, fields::kOrderCreation);
}

// A table combo read back and chosen by table, past its "All tables" entry
// (data 0) and with a table id using the data word's top bit.
TEST_F(ListsTest, ATableComboIsReadAndChosenByTable) {
    ASSERT_EQ(ListFillTables(doc, combo, kTablesFirstAll), 0);
    const LRESULT last = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Orders"));
    // The shift is done unsigned because 0x8001 << 16 is 0x80010000, which does not fit a signed
    // 32-bit int.
    SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(last), static_cast<LPARAM>(0x8001u << 16));
    EXPECT_EQ(ListChosenTable(combo), 0) << "nothing chosen";
    struct At {
        LRESULT index;
        uint16_t table;
    };
    // Table 0 stands for no table: it is the answer for the "All tables" entry, for index -1 and
    // for an index one past the end.
    for (const At a : {At{-1, 0}, At{0, 0}, At{1, 1}, At{last, 0x8001}, At{last + 1, 0}})
        EXPECT_EQ(ListTableAt(combo, a.index), a.table) << a.index;
    EXPECT_TRUE(ListChooseTable(combo, 0x8001));
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), last);
    EXPECT_EQ(ListChosenTable(combo), 0x8001);
    EXPECT_TRUE(ListChooseTable(combo, 1));
    EXPECT_EQ(ListChosenTable(combo), 1);
    // An absent table, or none, leaves the choice as it was.
    EXPECT_FALSE(ListChooseTable(combo, 9));
    // The "All tables" entry does have data 0, yet asking for table 0 must not select it.
    EXPECT_FALSE(ListChooseTable(combo, 0));
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
}

TEST_F(ListsTest, StringRangesAndFlagStrings) {
    // Both ends of the range are included, and each entry keeps its string number as data, so 144
    // to 148 gives five entries.
    ASSERT_EQ(ListFillStringRange(list, 144, 148), 0);
    EXPECT_EQ(Items(list), (std::vector<Item>{{"Number", 144}, {"Text", 145}, {"Date", 146}, {"Time", 147}, {"Boolean", 148}}));
    // A missing string ends the filling with its code.
    EXPECT_EQ(ListFillStringRange(combo, 146, 148), 0);
    EXPECT_EQ(ListFillStringRange(combo, 40990, 40991), -1);
    SendMessageA(tabs, LB_RESETCONTENT, 0, 0);
    // 0x22 has two bits set, and each yields one entry. The checks below also fix the order, 713
    // before 709.
    ASSERT_EQ(ListFillFlagStrings(tabs, 0x22), 0);
    const std::vector<Item> flags = Items(tabs);
    ASSERT_EQ(flags.size(), 2u);
    EXPECT_EQ(flags[0].data, 713);
    EXPECT_EQ(flags[1].data, 709);
}

TEST_F(ListsTest, FieldIdArraysFindLoadAndMask) {
    AddSpecialFields();
    AFieldIDArray ids;
    // The repeated id is kept as an entry of its own, which gives the searches below a second
    // match at index 2.
    for (uint32_t id : {F(1, 1), F(1, 3), F(1, 1)}) ids.Add(id);
    struct Find {
        uint32_t id;
        int start, want;
    };
    // The search includes the start position: from 1 it passes over Town and finds the second copy
    // at 2. A start equal to the size finds nothing.
    for (const Find& f : {Find{F(1, 1), 0, 0}, Find{F(1, 1), 1, 2}, Find{F(1, 3), 2, -1}, Find{F(1, 1), 3, -1},
                          Find{F(1, 2), 0, -1}})
        EXPECT_EQ(ids.Find(f.id, f.start), f.want) << f.id << " from " << f.start;
    AFieldIDArray copy(ids);
    EXPECT_EQ(copy.GetSize(), 3);
    EXPECT_EQ(copy.GetAt(1), F(1, 3));
    // Assigning an array to itself must not empty it before its entries are read.
    copy.Assign(copy);
    EXPECT_EQ(copy.GetSize(), 3);

    // Selections: none in a single-selection box empties the array.
    ids.FillListBox(list, doc, 0);
    AFieldIDArray selected;
    // This entry would survive if loading added to the array rather than replacing its contents.
    selected.Add(99);
    selected.LoadFromSelection(list);
    EXPECT_EQ(selected.GetSize(), 0);
    SendMessageA(list, LB_SETCURSEL, 1, 0);
    selected.LoadFromSelection(list);
    ASSERT_EQ(selected.GetSize(), 1);
    EXPECT_EQ(selected.GetAt(0), F(1, 3));
    AFieldIDArray all;
    // Loading the whole list takes all three entries, duplicate included, whatever is selected.
    all.LoadFromListBox(list);
    EXPECT_EQ(all.GetSize(), 3);
    EXPECT_EQ(Items(list)[1].text, "Town");

    // The type mask: a text field and a calculated text field.
    AFieldIDArray mixed;
    mixed.Add(F(1, 1));
    mixed.Add(F(kTableCalculated, 1));
    EXPECT_EQ(mixed.GetTypeMask(doc), 0x4002u);
    schema::DocGetTable(doc, 1)->tableFlags |= schema::kTableReadOnly;
    // Marking the table read-only adds 0x8000 to the mask, taking it from 0x4002 to 0xC002.
    EXPECT_EQ(mixed.GetTypeMask(doc), 0xC002u);

    // Marked fields, tables first, then calculated, then variable fields.
    schema::DocGetTable(doc, kTableVariable)->fields[0].flags |= 0x04;
    schema::DocGetTable(doc, kTableCalculated)->fields[0].flags |= 0x04;
    schema::DocGetTable(doc, 1)->fields[2].flags |= 0x04;
    AFieldIDArray marked;
    marked.AddMarkedFields(doc);
    ASSERT_EQ(marked.GetSize(), 3);
    EXPECT_EQ(marked.GetAt(0), F(1, 3));
    EXPECT_EQ(marked.GetAt(1), F(kTableCalculated, 1));
    EXPECT_EQ(marked.GetAt(2), F(kTableVariable, 1));
}

TEST_F(ListsTest, TableIdArraysCopySearchAndFillCombos) {
    ATableIDArray ids;
    for (uint16_t id : {1, 0x7FFF, 1, 9}) ids.Add(id);
    struct Find {
        uint16_t id;
        int start, want;
    };
    // A start equal to the size, 4, and one beyond it, 5, both give -1 even though id 9 is in the
    // array.
    for (const Find& f : {Find{1, 0, 0}, Find{1, 1, 2}, Find{0x7FFF, 2, -1}, Find{9, 4, -1}, Find{9, 5, -1},
                          Find{2, 0, -1}})
        EXPECT_EQ(ids.IndexOf(f.id, f.start), f.want) << f.id << " from " << f.start;

    ATableIDArray copy(ids);
    ASSERT_EQ(copy.GetSize(), 4);
    EXPECT_EQ(copy.GetAt(3), 9);
    const ATableIDArray& same = copy;
    // Assignment through a reference to the array itself has to leave the four ids in place.
    copy = same;
    EXPECT_EQ(copy.GetSize(), 4);
    ATableIDArray empty, fromEmpty(empty);
    EXPECT_EQ(fromEmpty.GetSize(), 0);
    copy = empty;
    EXPECT_EQ(copy.GetSize(), 0);

    // The combo starts over; table 9 does not exist and shows no name.
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("left over"));
    ATableIDArray shown;
    for (uint16_t id : {1, 9}) shown.Add(id);
    shown.FillComboBox(combo, doc);
    // The unknown table still gets an entry with its id as data, so combo positions keep matching
    // the array's indexes.
    EXPECT_EQ(Items(combo), (std::vector<Item>{{"People", LPARAM{1} << 16}, {"", LPARAM{9} << 16}}));
}

TEST_F(ListsTest, FieldDataArraysKeepPairsThroughAListControl) {
    AFieldDataArray pairs;
    // Add answers with the index of the new pair, here 0 and then 1.
    EXPECT_EQ(pairs.Add(F(1, 2), 120), 0);
    EXPECT_EQ(pairs.Add(F(1, 1), 0xFFFFFFFF), 1);
    AFieldDataArray copy(pairs);
    EXPECT_EQ(copy.GetData(1), 0xFFFFFFFFu);
    AFieldDataArray assigned;
    // The pair already there must be gone after the assignment, which leaves exactly the two pairs
    // copied.
    assigned.Add(1, 1);
    assigned = pairs;
    EXPECT_EQ(assigned.GetSize(), 2);
    EXPECT_EQ(assigned.GetData(0), 120u);
    INITCOMMONCONTROLSEX init{sizeof init, ICC_LISTVIEW_CLASSES};
    // The list view window class has to be registered before Make can create such a control.
    InitCommonControlsEx(&init);
    HWND view = Make(WC_LISTVIEWA, 14, LVS_REPORT);
    ASSERT_NE(view, nullptr);
    pairs.FillListCtrl(view, doc, 0);
    AFieldDataArray loaded;
    // Ids and data both have to come back from the control, including a data value with all 32
    // bits set.
    loaded.LoadFromListCtrl(view);
    ASSERT_EQ(loaded.GetSize(), 2);
    EXPECT_EQ(loaded.GetAt(0), F(1, 2));
    EXPECT_EQ(loaded.GetData(0), 120u);
    EXPECT_EQ(loaded.GetData(1), 0xFFFFFFFFu);
    AFieldIDArray ids;
    // The plain id array reads the same control and takes only the field ids.
    ids.LoadFromListCtrl(view);
    EXPECT_EQ(ids.GetAt(1), F(1, 1));
    loaded.RemoveAll();
    EXPECT_EQ(loaded.GetSize(), 0);
}

TEST_F(ListsTest, AWideTextFieldWithFewSampleRowsGetsThirtyAverageCharacters) {
    SetFields(schema::DocGetTable(doc, 1), {{"Comment", 1, 50}, {"Id", 0, 4, 0}});
    AFieldIDArray ids;
    ids.Add(F(1, 1));
    ids.Add(F(1, 2));
    // The average character width comes from a fresh memory DC, so the expected widths follow the
    // font metrics of the machine that runs the test.
    HDC dc = CreateCompatibleDC(nullptr);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    DeleteDC(dc);
    const int margin = 6;
    const std::vector<std::string> comments = {"short", "a little longer", "x"};
    // Answers false from row 3 on, so only three sample rows are available. The longest comment
    // among them has 15 characters, well below the field's width of 50.
    auto sampler = [&](int row, uint32_t id, std::string* text) {
        if (row >= static_cast<int>(comments.size())) return false;
        *text = id == F(1, 1) ? comments[static_cast<size_t>(row)] : "12";
        return true;
    };
    CWordArray widths;
    ids.MeasureColumns(&widths, nullptr, nullptr, doc, margin, sampler, 0, 100);
    ASSERT_EQ(widths.GetSize(), 2);
    // The width is neither the declared 50 nor the 15 of the longest sample. With an average
    // character of 8 the columns come to 30 * 8 + 6 = 246 and 4 * 8 + 6 = 38.
    EXPECT_EQ(widths.GetAt(0), 30 * metrics.tmAveCharWidth + margin);
    EXPECT_EQ(widths.GetAt(1), 4 * metrics.tmAveCharWidth + margin);
}

TEST_F(ListsTest, TheTableChooserGivesTheChoiceOrKeepsThePreselectedTable) {
    for (const char* name : {"Orders", "Items"}) std::strcpy(schema::DocAppendTable(doc)->displayName, name);
    CWordArray candidates;
    // The new tables get ids 2 and 3 after People, and only 1 and 3 are offered. The chooser's
    // second entry is therefore table 3, which tells the id apart from the list position.
    for (WORD id : {1, 3}) candidates.Add(id);
    struct Case {
        const char* what;
        std::vector<DialogStep> steps;
        uint32_t want;
    };
    std::vector<Case> cases;
    cases.push_back({"OK with the second table", {DialogStep::Select(100, 1), DialogStep::Press(IDOK)}, 3});
    cases.push_back({"Cancel", {DialogStep::Select(100, 1), DialogStep::Press(IDCANCEL)}, 1});
    for (Case& c : cases) {
        // The prepared steps serve both dialogs of the round, the one opened directly and the one
        // opened by ChooseTableForAssistant. Cancel comes after a selection, so a result of 1
        // shows that the selection was dropped.
        platform::AnswerDialog(kChooseTableTemplate, c.steps);
        AChooseDatabaseDlg dialog(1, candidates, doc);
        dialog.DoModal();
        EXPECT_EQ(dialog.m_chosenTable, c.want) << c.what;
        EXPECT_EQ(ChooseTableForAssistant(doc, candidates, true), c.want) << c.what;
    }
    // One candidate in a document of several tables: no question.
    platform::ClearDialogAnswers();
    // No answer is prepared for this call, and the list of shown dialogs must stay empty: the only
    // candidate, table 2, is returned directly.
    CWordArray one;
    one.Add(2);
    EXPECT_EQ(ChooseTableForAssistant(doc, one, true), 2);
    EXPECT_TRUE(platform::DialogsShown().empty());
    // A document of one table: the one candidate is still asked about.
    DocumentRecord* single = schema::DocCreate("single", 0);
    ASSERT_NE(single, nullptr);
    CWordArray onlyTable;
    onlyTable.Add(1);
    platform::AnswerDialog(kChooseTableTemplate, {DialogStep::Press(IDOK)});
    EXPECT_EQ(ChooseTableForAssistant(single, onlyTable, true), 1);
    // The result would be 1 with or without a question, so the count of shown dialogs is what
    // proves that it was asked.
    EXPECT_EQ(platform::DialogsShown().size(), 1u);
    // This document was created by the test itself, apart from the fixture's doc, so it is
    // destroyed here.
    schema::DocDestroy(single, 1);
}
