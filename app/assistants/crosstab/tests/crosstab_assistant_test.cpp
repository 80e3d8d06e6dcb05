/*
 * Tests field grouping on its own, then the crosstab build, then a whole run through the dialog.
 * The fixture sets up the expression library once for the suite and installs the document, grid,
 * table and shape services for each test, undoing them afterwards. Grouping tests compare new
 * fields by name, type and compiled formula. The build tests read the field ids back out of the
 * grid's axes and out of the copy held by the layout's table object.
 */
#include "crosstab_assistant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "calc_fields.h"
#include "assistant_run.h"
#include "chart_parts.h"
#include "crosstab_dialog.h"
#include "dialog_kit.h"
#include "form_dialog.h"
#include "document_fields.h"
#include "field_grouping.h"
#include "fields/view_form.h"
#include "fields_fixture.h"
#include "formulas.h"
#include "grid_layouts.h"
#include "layout/layouts.h"
#include "platform/afx/afxwin.h"
#include "platform/win_controls.h"
#include "platform/win_memory.h"
#include "shapes/install.h"
#include "summary_pages.h"
#include "schema.h"
#include "message_box.h"
#include "platform/win_dialogs.h"
#include "table_object.h"
#include "vlmrexpr.h"
#include "VLMRES_ids.h"

namespace {

using namespace views;

// Any message shown during a test is recorded and makes TearDown fail, so each test also checks
// that its path stays silent.
class CrosstabAssistantTest : public fieldtest::FieldsTest {
protected:
    // Formulas are compiled by the expression library with the engine's words.
    static void SetUpTestSuite() {
        // Loaded once for the suite, since every test that groups a field compiles formulas;
        // TearDownTestSuite holds the matching exit.
        ExpressionSettingsRecord* settings = nullptr;
        ExpressionCallbackTable* callbacks = nullptr;
        ASSERT_EQ(ExprInit(LoadLibraryA("QENGRSEN.DLL"), &settings, &callbacks, 1, "EN"), 0);
    }
    static void TearDownTestSuite() { ExprExit(); }
    void SetUp() override {
        FieldsTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it is checked here
        // before doc_ is used.
        if (HasFatalFailure()) return;
        // Kept before the installs below, so that TearDown can put the former services back.
        saved_ = app::Neighbour();
        grid::GridRegisterArchiveClasses();
        grid::InstallDocumentFieldServices(doc_, nullptr);
        gridtable::InstallTableObject();
        InstallFieldObjectsInProgram();
        // A known table name makes qualified field names predictable, as in the boolean test's
        // "people"."ACTIVE".
        std::strcpy(schema::DocGetTable(doc_, 1)->displayName, "people");
        AfxSetResourceHandle(app::App().resources);
        ASSERT_TRUE(DlgRegisterClasses(nullptr));
        InstallShapeObjects();
        app::SetMessageObserver([this](int id, UINT, const app::MsgArgs&) { shown_.push_back(id); });
        // Both message boxes are answered with OK, so an unexpected message is reported by the
        // check in TearDown instead of waiting for a user.
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
            platform::AnswerDialog(box, {platform::DialogStep::Press(IDOK)});
    }
    void TearDown() override {
        // The first recorded id is printed, as it usually points at the step that failed.
        EXPECT_TRUE(shown_.empty()) << "first message shown: " << (shown_.empty() ? 0 : shown_[0]);
        app::SetMessageObserver(nullptr);
        CWnd::DeleteTempMap();
        AfxSetResourceHandle(nullptr);
        ObjRegisterProc(kObjTable, nullptr);
        grid::InstallDocumentFieldServices(nullptr, nullptr);
        app::InstallNeighbours(saved_);
        FieldsTest::TearDown();
    }
    // A document without a calculated-field table counts as having none.
    uint16_t CalcCount() const { return doc_->calcTable ? doc_->calcTable->fieldCount : 0; }
    const FieldRecord* Field(uint32_t id) const { return schema::FldGetById(doc_, id); }
    // Whether the field's formula computes the same as `text`.
    bool ComputesAs(uint32_t id, const char* text) const {
        // Both formulas are compared in compiled form, so spacing and the way a name is written do
        // not matter. The expected text is compiled against table 1, as the grouping code does,
        // and freed here; the field's own formula is left alone.
        uint8_t* expected = nullptr;
        if (schema::FormulaCompile(text, doc_, 1, 0, &expected) != 0) return false;
        const FieldRecord* f = Field(id);
        const bool same = f && schemaops::CalcFormulasSame(f->formula, expected);
        schema::FormulaFree(expected);
        return same;
    }
    app::Neighbours saved_;
    std::vector<int> shown_;
};

// Each field type and option gives the field its grouping formula and name;
// a grouping chosen twice makes a second field named apart.
TEST_F(CrosstabAssistantTest, GroupingMakesACalculatedFieldPerChoice) {
    // Table 1, field 6: the place of AT in the field list set below.
    constexpr uint32_t kAt = 0x00010006;
    // The cases run in order on one document and their fields pile up. The second case repeats the
    // first on purpose, to meet a name already taken and get the ending _2.
    struct Case {
        uint32_t field;
        int option;
        const char* formula;
        const char* name;
        uint32_t type;
    } cases[] = {
        {kAge, 3, "Truncate(AGE / 50, 0) * 50", "AGE by 50", schema::kTypeNumber},
        {kAge, 3, "Truncate(AGE / 50, 0) * 50", "AGE by 50_2", schema::kTypeNumber},
        {kAge, 5, "Truncate(AGE / 500, 0) * 500", "AGE by 500", schema::kTypeNumber},
        {kName, 2, "Left(NAME, 2)", "NAME first 2", schema::kTypeText},
        {kBorn, 1, "Year(BORN)", "Year of BORN", schema::kTypeNumber},
        {kBorn, 2, "Date(Month(BORN), 1, Year(BORN))", "Month of BORN", schema::kTypeDate},
        {kBorn, 3, "Date(Truncate((Month(BORN) - 1) / 3, 0) * 3 + 1, 1, Year(BORN))", "Quarter of BORN",
         schema::kTypeDate},
        {kBorn, 5, "BORN - Weekday(BORN) + 1", "Week of BORN", schema::kTypeDate},
        {kActive, 1, nullptr, "ACTIVE", schema::kTypeText},
        {kAt, 1, "Hour(AT)", "Hour of AT", schema::kTypeNumber},
        {kAt, 2, "Time(Hour(AT), Minute(AT), 0, 0)", "Minute of AT", schema::kTypeTime},
    };
    // The order of this list decides the field ids, so moving an entry would make the cases point
    // at other fields.
    SetFields(schema::DocGetTable(doc_, 1), {{"NAME", schema::kTypeText, 20}, {"AGE", schema::kTypeNumber, 3},
                                            {"BORN", schema::kTypeDate, 8}, {"ACTIVE", schema::kTypeBoolean, 1},
                                            {"NOTES", schema::kTypeMemo, 10}, {"AT", schema::kTypeTime, 8}});
    for (const Case& c : cases) {
        asst::GroupingText text;
        ASSERT_TRUE(asst::AsstGroupingText(doc_, c.field, c.option, &text)) << c.name;
        // The text is compiled separately first, so a bad language string fails with the formula
        // printed rather than as a field that was not made.
        uint8_t* compiled = nullptr;
        ASSERT_EQ(schema::FormulaCompile(text.formula.c_str(), doc_, 1, 0, &compiled), 0) << text.formula;
        schema::FormulaFree(compiled);
        const uint16_t before = CalcCount();
        // A copy, because AsstGroupField overwrites the id it is given.
        uint32_t field = c.field;
        const uint16_t format = asst::AsstGroupField(doc_, &field, c.option);
        // Year is left out because its result is a number, and the time groups because they are
        // not dates.
        const bool dated = c.field == kBorn && (c.option == 2 || c.option == 3 || c.option == 5);
        EXPECT_EQ(format != 0, dated) << c.name << ": only month, quarter and week groups have a format";
        ASSERT_EQ(CalcCount(), before + 1) << c.name;
        ASSERT_NE(field, c.field) << c.name;
        const FieldRecord* made = Field(field);
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->name, c.name);
        EXPECT_EQ(made->dataType, c.type) << c.name;
        // The boolean case has no formula in the table, as its length depends on the pattern and
        // name; it is worked out after the loop.
        if (c.formula) EXPECT_TRUE(ComputesAs(field, c.formula)) << c.name;
    }
    // The boolean's whole value as text: more leading characters than the
    // formula and the name together, plus three. The first grouping took
    // the name ACTIVE, so the table now tells the two apart.
    uint32_t active = kActive;
    // Option 4 instead of 1 shows that the option does not change how a boolean is grouped.
    asst::AsstGroupField(doc_, &active, 4);
    EXPECT_STREQ(Field(active)->name, "ACTIVE_2");
    asst::GroupingText text;
    ASSERT_TRUE(asst::AsstGroupingText(doc_, kActive, 4, &text));
    // The pattern has 12 characters and the quoted, qualified name 17, so the length is 12 + 17 +
    // 3 = 32.
    const int all = static_cast<int>(std::strlen("Left(%s, %d)") + std::strlen("\"people\".\"ACTIVE\"") + 3);
    EXPECT_EQ(text.formula, "Left(\"people\".\"ACTIVE\", " + std::to_string(all) + ")");
    EXPECT_TRUE(ComputesAs(active, text.formula.c_str()));
}

// The month, quarter and week groups show as dates of their own pattern,
// entered once in the document's format list.
TEST_F(CrosstabAssistantTest, DateGroupsShowInAFormatOfTheirOwn) {
    // Each grouping gets its own copy of the id, so all four start from BORN and not from the
    // field made before.
    uint32_t month = kBorn, again = kBorn, quarter = kBorn, year = kBorn;
    const uint16_t monthFormat = asst::AsstGroupField(doc_, &month, 2);
    EXPECT_NE(monthFormat, 0);
    EXPECT_EQ(asst::AsstGroupField(doc_, &again, 2), monthFormat) << "one format for both";
    EXPECT_NE(again, month) << "but two fields";
    const uint16_t quarterFormat = asst::AsstGroupField(doc_, &quarter, 3);
    EXPECT_NE(quarterFormat, 0);
    EXPECT_NE(quarterFormat, monthFormat);
    EXPECT_EQ(asst::AsstGroupField(doc_, &year, 1), 0) << "a year is a number";
}

// Options that make no grouping leave the field as it was and make nothing.
TEST_F(CrosstabAssistantTest, OptionsWithoutAGroupingLeaveTheField) {
    // Covers option 0, option 6 just past the five number ranges and the five date groups, a memo
    // field, whose type has no grouping, and an id with no field behind it.
    struct Case {
        uint32_t field;
        int option;
    } cases[] = {{kAge, 0}, {kName, 0}, {kAge, 6}, {kBorn, 6}, {kNotes, 1}, {0x00010099u, 1}};
    const uint16_t before = CalcCount();
    for (const Case& c : cases) {
        uint32_t field = c.field;
        EXPECT_EQ(asst::AsstGroupField(doc_, &field, c.option), 0);
        // An unchanged id is the sign that nothing was grouped; the returned 0 alone would not
        // show it, since a successful year group returns 0 too.
        EXPECT_EQ(field, c.field) << c.option;
    }
    EXPECT_EQ(CalcCount(), before);
}

// A name past 30 characters takes its counter from character 30 on and never
// passes 31 characters.
TEST_F(CrosstabAssistantTest, ALongFieldNameKeepsItsCounterWithin31Characters) {
    const std::string longName = "QUITE_A_LONG_NUMBER_FIELD_NAME";  // 30 characters
    std::strcpy(schema::FldGetById(doc_, kAge)->name, longName.c_str());
    std::vector<std::string> names;
    // Three groupings with the same option: the first takes the plain name, the next two need
    // counters.
    for (int i = 0; i < 3; ++i) {
        uint32_t field = kAge;
        asst::AsstGroupField(doc_, &field, 1);
        ASSERT_NE(field, kAge);
        names.push_back(Field(field)->name);
    }
    // 30 characters plus " by 10" make 36, cut to 32, so the base ends in " b". A counter then
    // replaces everything after the first 29 characters: 29 + 2 = 31.
    const std::string base = (longName + " by 10").substr(0, 32);
    EXPECT_EQ(names[0], base) << "cut to 32 characters";
    EXPECT_EQ(names[1], base.substr(0, 29) + "_2");
    EXPECT_EQ(names[2], base.substr(0, 29) + "_3");
    for (const std::string& n : names) EXPECT_LE(n.size(), 32u);
    EXPECT_EQ(names[1].size(), 31u);
}

// The fields read back from one axis. The entries of values and kinds belong together by position,
// one summary kind for each value field.
struct AxisFields {
    std::vector<uint32_t> groups, values;
    std::vector<int> kinds;
};
// A null part, or one that is not a crosstab axis, gives empty lists, so a wrong grid shows up as
// a failed comparison and not as a crash.
AxisFields FieldsOf(const grid::GridPart* part) {
    AxisFields out;
    const auto* axis = dynamic_cast<const grid::CrosstabAxis*>(part);
    if (!axis) return out;
    for (const auto& level : axis->levels)
        for (grid::GridItem* item : level->items) {
            // Items of other classes are passed over; only headings carry field ids.
            auto* heading = dynamic_cast<grid::CrosstabHeading*>(item);
            if (!heading) continue;
            if (heading->IsGroupHeading()) {
                out.groups.push_back(heading->GetFieldId());
            } else if (heading->Role() == grid::kItemSummaryValue) {
                // A summary heading is identified by the field it summarises, a group heading by
                // its own field id.
                out.values.push_back(heading->baseField);
                out.kinds.push_back(heading->summaryKind);
            }
        }
    // The levels run from the inside out: the first field chosen is outermost.
    std::reverse(out.groups.begin(), out.groups.end());
    return out;
}

std::unique_ptr<asst::AMultiSeriesPartAssistant> Part(int type, asst::AAssistant& owner,
                                                      std::vector<asst::BreakFieldData> fields) {
    return std::make_unique<asst::AMultiSeriesPartAssistant>(type, &owner, RECT{0, 0, 100, 100}, std::move(fields));
}

// The rows, columns and values chosen become the crosstab grid of a new
// crosstab layout: grouped fields stand in for the fields they group, and the
// layout's table object holds a copy of the grid.
TEST_F(CrosstabAssistantTest, BuildViewMakesTheCrosstabOfTheChoices) {
    // Installed by the two tests that build a layout; the grouping tests do without it.
    gridtable::InstallGridLayoutBuilder();
    struct Case {
        // The first case groups nothing and must make no field. The second groups the row by first
        // letter and the first column by year, which makes two.
        int rowOption, columnOption;
        int newFields;
    } cases[] = {{0, 0, 0}, {1, 1, 2}};
    for (const Case& c : cases) {
        asst::ACrosstabAssistant crosstab(doc_);
        crosstab.Parts().Add(Part(asst::kCrosstabRowsPart, crosstab, {{kName, c.rowOption}}));
        crosstab.Parts().Add(Part(asst::kCrosstabColumnsPart, crosstab, {{kBorn, c.columnOption}, {kActive, 0}}));
        crosstab.Parts().Add(Part(asst::kCrosstabValuesPart, crosstab, {{kAge, 3}}));
        const uint16_t calcBefore = CalcCount();
        // Building a view moves the crosstab counter on by one, checked after the build.
        const uint16_t counter = doc_->viewKindCounters[6];
        HGLOBAL handle = crosstab.BuildView();
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(CalcCount(), calcBefore + c.newFields) << "option 0 makes no field";
        EXPECT_EQ(doc_->viewKindCounters[6], counter + 1);
        // The assistant keeps ownership of this grid, so the pointer is good only while the
        // assistant lives.
        const grid::GridSpec* made = crosstab.GridDefinition();
        ASSERT_NE(made, nullptr);
        ASSERT_TRUE(made->IsCrosstab());
        // New fields are numbered on from the existing ones, and rows are grouped before columns.
        // With no calculated fields beforehand, the row field is number 1 and the column field
        // number 2; swapping the order in the build would swap these ids.
        const uint32_t row = c.rowOption ? MakeFieldId(kTableCalculated, static_cast<uint16_t>(calcBefore + 1)) : kName;
        const uint32_t column = c.columnOption ? MakeFieldId(kTableCalculated, static_cast<uint16_t>(calcBefore + 2)) : kBorn;
        if (c.rowOption) {
            EXPECT_STREQ(Field(row)->name, "NAME first 1");
            EXPECT_STREQ(Field(column)->name, "Year of BORN");
        }
        // The grid's first part holds the columns and its second the rows.
        const AxisFields columns = FieldsOf(made->first), rows = FieldsOf(made->second);
        // ACTIVE was chosen with option 0, so it stays itself even when BORN beside it is replaced
        // by its year.
        EXPECT_EQ(columns.groups, (std::vector<uint32_t>{column, kActive}));
        EXPECT_EQ(columns.values, std::vector<uint32_t>{kAge});
        EXPECT_EQ(columns.kinds, std::vector<int>{3}) << "the value's summary choice";
        EXPECT_EQ(rows.groups, std::vector<uint32_t>{row});
        EXPECT_TRUE(rows.values.empty()) << "no values on the rows";

        // The layout is a global memory handle: the record may be read only between this lock and
        // the unlock below.
        auto* l = static_cast<LayoutRecord*>(GlobalLock(handle));
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->kind, kKindCrosstab);
        EXPECT_EQ(std::string(l->name), crosstab.m_name);
        EXPECT_EQ(l->root->code, 1);
        EXPECT_EQ(l->root->styleRef.index, asst::kCrosstabBodyStyle);
        EXPECT_EQ(l->root->styleRef.kind, 0);
        std::vector<ObjSlot*> objects;
        // The objects are chained by index, and index 0 ends the chain. The capacity test keeps a
        // wrong index from reading beyond the array.
        for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
            objects.push_back(&l->current.objects[i]);
        ASSERT_EQ(objects.size(), 1u) << "one table object";
        const grid::GridSpec* stored = gridtable::TableStoredSpec(objects[0]);
        ASSERT_NE(stored, nullptr);
        // Different addresses but equal fields show that the table object has its own grid,
        // independent of the assistant's.
        EXPECT_NE(stored, made) << "a copy";
        EXPECT_EQ(FieldsOf(stored->first).groups, columns.groups);
        EXPECT_EQ(FieldsOf(stored->first).values, columns.values);
        EXPECT_EQ(FieldsOf(stored->second).groups, rows.groups);
        // The lock is given back before the layout is deleted, and l and objects must not be used
        // after that.
        GlobalUnlock(handle);
        LayoutDelete(doc_, handle);
    }
}

// A host whose only effect is to note the layout it is asked to activate. The field stays null
// when the run ends without one, which the test checks before using it.
class NotingHost : public asst::AssistantRunHost {
public:
    HWND OwnerWindow() override { return nullptr; }
    void BeginWait() override {}
    void EndWait() override {}
    int ModeWord() override { return 2; }
    void SetModeWord(int) override {}
    bool OptionBit() override { return false; }
    void SetOptionBit(bool) override {}
    void LeaveFindMode() override {}
    void LeaveRecord() override {}
    void ZoomToActualSize() override {}
    void ActivateLayout(HGLOBAL layout) override { activated = layout; }
    void SwitchMode(int) override {}
    void RebuildPanes() override {}
    void MarkLayoutAndDocumentChanged() override {}
    void MarkCancelled() override {}
    bool DesignAfterReportFromData() override { return true; }
    HGLOBAL activated = nullptr;
};

// Finds a step's page window by part type rather than by position. Null when the window is not an
// assistant dialog or has no page of that type.
HWND StepPage(HWND dialog, int type) {
    auto* d = dynamic_cast<asst::AAssistantDlg*>(CWnd::FromHandlePermanent(dialog));
    if (!d) return nullptr;
    const int at = asst::AsstPageIndexByType(d->Steps().Pages(), type, 0);
    return at < 0 ? nullptr : d->Steps().Pages()[static_cast<size_t>(at)]->PageWindow();
}

// Chooses `field` in the step's field list.
platform::DialogStep Choose(int step, uint32_t field) {
    // The step runs later, when the dialog is open, so step and field are captured by value.
    return platform::DialogStep::Run([step, field](HWND d) {
        HWND list = ::GetDlgItem(StepPage(d, step), asst::kIdFieldList);
        const int count = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
        // Single or multiple selection lists alike.
        ::SendMessageA(list, LB_SETSEL, FALSE, -1);
        // Fields are found by the id stored with each row, not by text. A single-selection list
        // obeys LB_SETCURSEL and a multiple-selection list LB_SETSEL, so both are sent. The click
        // that follows adds the selected field to the step.
        for (int i = 0; i < count; ++i)
            if (static_cast<uint32_t>(::SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == field) {
                ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
                ::SendMessageA(list, LB_SETSEL, TRUE, i);
            }
        ::SendMessageA(::GetDlgItem(StepPage(d, step), asst::kIdAddField), BM_CLICK, 0, 0);
    });
}

// The dialog offers the crosstab layouts; its steps choose the rows, the
// columns and the values of the crosstab the run builds.
TEST_F(CrosstabAssistantTest, TheRunBuildsTheCrosstabOfItsSteps) {
    gridtable::InstallGridLayoutBuilder();
    asst::AsstRegisterCrosstabAssistant();
    std::vector<std::string> layouts;
    using platform::DialogStep;
    // The answers have to be queued before the run, which does not return until the dialog closes.
    // Their order follows the dialog: note the layouts offered, then move on and choose a row, a
    // column and a value field, then press OK.
    platform::AnswerDialog(asst::kCrosstabDialogTemplate,
                           {DialogStep::Run([&](HWND d) {
                                auto* dialog = dynamic_cast<asst::AAssistantDlg*>(CWnd::FromHandlePermanent(d));
                                if (dialog)
                                    for (const asst::LayoutTemplate& t : dialog->Templates()) layouts.push_back(t.name);
                            }),
                            DialogStep::Press(asst::kIdNext), Choose(asst::kCrosstabRowsPart, kName),
                            DialogStep::Press(asst::kIdNext), Choose(asst::kCrosstabColumnsPart, kBorn),
                            DialogStep::Press(asst::kIdNext), Choose(asst::kCrosstabValuesPart, kAge),
                            DialogStep::Press(IDOK)});
    NotingHost host;
    ASSERT_EQ(asst::AsstRunForViewKind(doc_, asst::kKindCrosstab, host), 1);
    // Takes the crosstab registration back, so that it does not reach into other tests.
    asst::RegisterViewAssistant(asst::kKindCrosstab, nullptr, nullptr);
    EXPECT_EQ(layouts, std::vector<std::string>{"Rows by columns"});
    ASSERT_NE(host.activated, nullptr);
    auto* l = static_cast<LayoutRecord*>(GlobalLock(host.activated));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->kind, kKindCrosstab);
    // Index 0 means the layout has no object, so it must be ruled out before the object is read.
    const uint16_t first = l->current.firstObject;
    ASSERT_NE(first, 0);
    const grid::GridSpec* stored = gridtable::TableStoredSpec(&l->current.objects[first]);
    ASSERT_NE(stored, nullptr);
    // Fields added keep their type's first icon: no grouping, no new field.
    EXPECT_EQ(CalcCount(), 0);
    // The ids are those of the source fields themselves, which confirms that the axis pages turned
    // the first icon into option 0.
    EXPECT_EQ(FieldsOf(stored->first).groups, std::vector<uint32_t>{kBorn});
    EXPECT_EQ(FieldsOf(stored->first).values, std::vector<uint32_t>{kAge});
    EXPECT_EQ(FieldsOf(stored->second).groups, std::vector<uint32_t>{kName});
    GlobalUnlock(host.activated);
}

}  // namespace
