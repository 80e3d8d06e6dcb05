/*
 * Tests the chart assistant from its parts up to a complete dialog run. The fixture starts the
 * expression library once for the suite and gives each test a document, a registry without a
 * default chart type and an observer that collects messages; a message shown makes the test fail
 * at its end. Tests that need a finished chart install NotingChartBuilder, which accepts the chart
 * data and notes it. Registry and preference values outlive a test, so they are cleared or put
 * back.
 */
#include "chart_assistant.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assistant_fixture.h"
#include "chart_dialog.h"
#include "chart_pages.h"
#include "chart_parts.h"
#include "chart_types.h"
#include "crosstab_axes.h"
#include "document_fields.h"
#include "form_dialog.h"
#include "fields/layout_from_fields.h"
#include "layout/layouts.h"
#include "message_box.h"
#include "neighbour_objects.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_memory.h"
#include "platform/win_registry.h"
#include "preferences.h"
#include "schema.h"
#include "summary_rules.h"
#include "vlmrexpr.h"
#include "VLMRES_ids.h"

namespace {

using namespace views;
using assttest::FieldsOf;
using assttest::NotingHost;
using assttest::StepPage;
using platform::DialogStep;

// The same value as the assistant's own constant, which its unnamed namespace hides from the
// tests.
constexpr uint32_t kNoField = 0xFFFFFFFFu;
// The parts need a rectangle, but no test here looks at it.
const RECT kRect{0, 0, 100, 100};

// The chart builder the program will have: answers every chart layout and
// notes the chart data it was given (the data lives as long as its
// assistant, so its lists are copied).
class NotingChartBuilder : public app::ForwardingObjectsServices {
public:
    // Succeeds only when the definition carries chart data. `built` is noted even on failure,
    // while `lists` and `chartType` then keep their earlier values.
    bool LayoutBuildChart(HGLOBAL layout, const void* definition) override {
        const auto* d = static_cast<const ViewDefinition*>(definition);
        given = d ? d->chart : nullptr;
        built = layout;
        if (!given) return false;
        lists = given->Lists();
        chartType = given->ChartType();
        return true;
    }
    const grid::ChartDataSpec* given = nullptr;
    grid::ChartLists lists;
    int chartType = -1;
    HGLOBAL built = nullptr;
};

class ChartAssistantTest : public assttest::AssistantDialogTest {
protected:
    // Groupings are compiled by the expression library with the engine's words.
    static void SetUpTestSuite() {
        ExpressionSettingsRecord* settings = nullptr;
        ExpressionCallbackTable* callbacks = nullptr;
        ASSERT_EQ(ExprInit(LoadLibraryA("QENGRSEN.DLL"), &settings, &callbacks, 1, "EN"), 0);
    }
    // Ends what ExprInit started, once after the last test of the suite rather than after each
    // test.
    static void TearDownTestSuite() { ExprExit(); }
    void SetUp() override {
        AssistantDialogTest::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so it must be asked for
        // here before doc_ is used.
        if (HasFatalFailure()) return;
        // Kept before a test can install its builder, so that TearDown can put back the original
        // services.
        saved_ = app::Neighbour();
        grid::InstallDocumentFieldServices(doc_, nullptr);
        std::strcpy(schema::DocGetTable(doc_, 1)->displayName, "people");
        app::SetMessageObserver([this](int id, UINT, const app::MsgArgs&) { shown_.push_back(id); });
        // A default type left over in the registry would change the layout and style the dialog
        // starts on.
        ClearDefaultType();
    }
    // The observer captures this fixture and builder_ is a member of it, so both are taken out of
    // the program's global state before the fixture is destroyed.
    void TearDown() override {
        EXPECT_TRUE(shown_.empty()) << "first message shown: " << (shown_.empty() ? 0 : shown_[0]);
        ClearDefaultType();
        app::SetMessageObserver(nullptr);
        grid::InstallDocumentFieldServices(nullptr, nullptr);
        app::InstallNeighbours(saved_);
        AssistantDialogTest::TearDown();
    }
    // Puts the builder in front of the present object services, which still receive the calls it
    // does not handle itself. Call it once in a test: a second call would make the builder its own
    // `next`.
    void InstallChartBuilder() {
        app::Neighbours n = app::Neighbour();
        builder_.next = n.objects;
        n.objects = &builder_;
        app::InstallNeighbours(n);
    }
    static void SetDefaultType(const char* name) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, asst::kChartRegKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // The size includes the closing zero, as the registry expects for a REG_SZ value.
        RegSetValueExA(key, asst::kChartRegDefaultType, 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                       static_cast<DWORD>(std::strlen(name) + 1));
        RegCloseKey(key);
    }
    static void ClearDefaultType() {
        HKEY key = nullptr;
        // Without the key there is no value to remove. Otherwise only the value goes and the key
        // stays.
        if (RegOpenKeyExA(HKEY_CURRENT_USER, asst::kChartRegKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS) return;
        RegDeleteValueA(key, asst::kChartRegDefaultType);
        RegCloseKey(key);
    }
    // A document gets its table of calculated fields only when needed, so a missing table counts
    // as 0 fields.
    uint16_t CalcCount() const { return doc_->calcTable ? doc_->calcTable->fieldCount : 0; }
    // The number 16 is also the one by which ChooseXAxis finds the page of this step, as the run
    // test does with 17 for the values.
    void AddXAxis(asst::AAssistant& a, uint32_t field, int option) {
        a.Parts().Add(std::make_unique<asst::AXAxisPartAssistant>(16, &a, kRect, field, asst::kSeriesKindField, option));
    }
    void AddSeries(asst::AAssistant& a, uint32_t field, int option) {
        a.Parts().Add(std::make_unique<asst::ASeriesPartAssistant>(19, &a, kRect, field, asst::kSeriesKindField, option));
    }
    void AddValues(asst::AAssistant& a, std::vector<asst::BreakFieldData> fields) {
        a.Parts().Add(std::make_unique<asst::AMultiSeriesPartAssistant>(17, &a, kRect, std::move(fields)));
    }
    // The summarised field comes before the field to group by. The part reports them the other way
    // round, so `by` ends up on the x axis and `summarised` as the value.
    void AddPie(asst::AAssistant& a, uint32_t summarised, uint32_t by, int function) {
        a.Parts().Add(std::make_unique<asst::ASummaryPartAssistant>(18, &a, kRect, summarised, by, function, 0, -1, -1,
                                                                    -1, -1));
    }
    app::Neighbours saved_;
    std::vector<int> shown_;
    NotingChartBuilder builder_;
};

// For a value field `grouping` carries the summary function: Value(kAge, 2) comes out of the chart
// data as field kAge with code 2.
asst::BreakFieldData Value(uint32_t field, int function) {
    asst::BreakFieldData d{};
    d.field = field;
    d.grouping = function;
    return d;
}

// The chart data of the parts: the x axis on the rows, the series over the
// values on the columns, a pie's two fields as its x axis and its one value;
// the style chooses between the layout's two chart types.
TEST_F(ChartAssistantTest, TheChartDataFollowsTheParts) {
    // The two types differ, so the result shows which one the style chose: style 0 must give 10,
    // styles 1 and 3 must both give 15.
    const int types[2] = {10, 15};
    struct Case {
        const char* name;
        int style;
        std::function<void(asst::AAssistant&)> parts;
        std::vector<uint32_t> rows, columns, values;
        std::vector<int> codes;
        int chartType;
        // Expected from CollectFields: the x axis, then the series, then the values.
        // AsstChartFieldsOf, in contrast, puts the series last.
        std::vector<uint32_t> collected;
    } cases[] = {
        {"x axis, two values, a series", 0,
         [&](asst::AAssistant& a) {
             // Option 0 leaves a field ungrouped, so the original ids are expected back in the
             // lists.
             AddXAxis(a, kName, 0);
             AddValues(a, {Value(kAge, 2), Value(kBorn, 4)});
             AddSeries(a, kActive, 0);
         },
         {kName}, {kActive}, {kAge, kBorn}, {2, 4}, 10, {kName, kActive, kAge, kBorn}},
        {"no series field", 1,
         [&](asst::AAssistant& a) {
             AddXAxis(a, kBorn, 0);
             AddValues(a, {Value(kAge, 1)});
             // A series part that names no field must add no column group.
             AddSeries(a, kNoField, 0);
         },
         {kBorn}, {}, {kAge}, {1}, 15, {kBorn, kAge}},
        {"a pie of two fields", 3,
         [&](asst::AAssistant& a) {
             AddPie(a, kAge, kName, 5);
             // This part comes after the pie and must be ignored, so kBorn does not appear among
             // the expected values.
             AddValues(a, {Value(kBorn, 1)});
         },
         {kName}, {}, {kAge}, {5}, 15, {kName, kAge}},
        {"a pie without a summarised field", 0, [&](asst::AAssistant& a) { AddPie(a, kNoField, kName, 5); },
         {kName}, {}, {}, {}, 10, {kName}},
    };
    for (const Case& c : cases) {
        // A new assistant for each case, because the parts of the previous one would otherwise
        // remain in the list.
        asst::AChartAssistant chart(doc_);
        c.parts(chart);
        asst::ChartBuild build = asst::AsstMakeChartData(doc_, chart.Parts(), c.style, types);
        ASSERT_NE(build.chartData, nullptr) << c.name;
        const grid::ChartLists& lists = build.chartData->Lists();
        EXPECT_EQ(lists.rowGroups, c.rows) << c.name;
        EXPECT_EQ(lists.columnGroups, c.columns) << c.name;
        EXPECT_EQ(lists.dataFields, c.values) << c.name;
        EXPECT_EQ(build.chartData->SummaryCodes(), c.codes) << c.name;
        EXPECT_EQ(build.chartData->ChartType(), c.chartType) << c.name;
        EXPECT_EQ(build.chartData->CollectFields(), c.collected) << c.name;
        // The grid is the crosstab of the same choice.
        EXPECT_EQ(FieldsOf(build.chartData->Grid().second).groups, c.rows) << c.name;
        // The second grid definition holds the row groups; the first holds the column groups
        // together with the values and their summary codes.
        EXPECT_EQ(FieldsOf(build.chartData->Grid().first).groups, c.columns) << c.name;
        EXPECT_EQ(FieldsOf(build.chartData->Grid().first).values, c.values) << c.name;
        EXPECT_EQ(FieldsOf(build.chartData->Grid().first).kinds, c.codes) << c.name;
    }
    // All the cases use option 0, so none of them may have added a calculated field to the
    // document.
    EXPECT_EQ(CalcCount(), 0) << "nothing grouped";
}

// The x axis and the series group as crosstab rows do: new calculated
// fields take their place, a month group showing in its own format.
TEST_F(ChartAssistantTest, TheXAxisAndTheSeriesAreGrouped) {
    const int types[2] = {11, 16};
    asst::AChartAssistant chart(doc_);
    // Option 2 on the date field groups by month, and option 3 on the age field below groups by
    // ranges of 50. Each must add one calculated field.
    AddXAxis(chart, kBorn, 2);
    AddValues(chart, {Value(kAge, 2)});
    // kAge is used twice, as a value and as the series. Grouping must replace it only in the
    // series.
    AddSeries(chart, kAge, 3);
    asst::ChartBuild build = asst::AsstMakeChartData(doc_, chart.Parts(), 0, types);
    ASSERT_NE(build.chartData, nullptr);
    // Stops the test here when a field is missing, since the checks below follow the pointers that
    // FldGetById returns.
    ASSERT_EQ(CalcCount(), 2);
    EXPECT_STREQ(schema::FldGetById(doc_, build.xField)->name, "Month of BORN");
    EXPECT_STREQ(schema::FldGetById(doc_, build.seriesField)->name, "AGE by 50");
    // The month group brings a display format of its own, while the number ranges need none and
    // leave it at 0.
    EXPECT_NE(build.xFormat, 0);
    EXPECT_EQ(build.seriesFormat, 0);
    EXPECT_EQ(build.chartData->Lists().rowGroups, std::vector<uint32_t>{build.xField});
    EXPECT_EQ(build.chartData->Lists().columnGroups, std::vector<uint32_t>{build.seriesField});
    EXPECT_EQ(build.chartData->Lists().dataFields, std::vector<uint32_t>{kAge}) << "values are never grouped";
}

// The build makes a chart layout whose body, field list and chart data come
// from the parts; a program without a chart builder keeps no empty view.
TEST_F(ChartAssistantTest, BuildViewMakesTheChartLayout) {
    // Counted before the first build, so that the layout made and deleted again by the failed
    // build would show up if it stayed.
    const uint16_t layoutsBefore = DocLayoutCount(doc_);
    {
        asst::AChartAssistant chart(doc_);
        AddXAxis(chart, kName, 0);
        AddValues(chart, {Value(kAge, 2)});
        // The chart data can be made here; it is the missing builder that makes the layout build
        // fail.
        EXPECT_EQ(chart.BuildView(), nullptr) << "no chart builder";
        EXPECT_EQ(DocLayoutCount(doc_), layoutsBefore);
    }
    InstallChartBuilder();
    asst::AChartAssistant chart(doc_);
    chart.m_name = "Ages";
    // No style is chosen in this test, so the first of the two types, 11, is the one expected
    // below.
    chart.SetChartTypes(11, 16);
    AddXAxis(chart, kName, 0);
    AddValues(chart, {Value(kAge, 2), Value(kBorn, 1)});
    // Read only after the failed build, so the check covers the successful one alone.
    const uint8_t counter = doc_->viewKindCounters[4];
    HGLOBAL handle = chart.BuildView();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(builder_.built, handle);
    ASSERT_NE(chart.ChartData(), nullptr);
    // The same object, not an equal one: the assistant must keep the very data it handed to the
    // builder.
    EXPECT_EQ(builder_.given, chart.ChartData());
    EXPECT_EQ(chart.ChartData()->ChartType(), 11);
    EXPECT_EQ(doc_->viewKindCounters[4], counter + 1);
    auto* l = static_cast<LayoutRecord*>(GlobalLock(handle));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->kind, kKindChart);
    EXPECT_STREQ(l->name, "Ages");
    ASSERT_NE(l->fieldList, nullptr);
    // With no series part the list is just the x axis and then the two values in the order they
    // were added.
    EXPECT_EQ(*l->fieldList, (LayoutFieldList{kName, kAge, kBorn}));
    ASSERT_NE(l->root, nullptr);
    // The body's code is the main table's id, here table 1.
    EXPECT_EQ(l->root->code, 1);
    EXPECT_EQ(l->root->styleRef.index, static_cast<int16_t>(asst::kChartBodyStyle));
    EXPECT_EQ(l->root->styleRef.kind, 0);
    GlobalUnlock(handle);
    // The finished layout belongs to the document and does not go away with the assistant, so the
    // test deletes it.
    LayoutDelete(doc_, handle);
}

// The engine's default type names the layout and style the chart dialog
// starts on; without it, or with a name the table lacks, the last ones
// used.
TEST_F(ChartAssistantTest, TheDialogStartsOnTheDefaultTypeElseTheLastChoice) {
    // The preferences are shared with other tests; the old values are put back at the end.
    const DWORD layoutBefore = app::GetPreference(asst::kPrefChartLayout, 0);
    const DWORD styleBefore = app::GetPreference(asst::kPrefChartStyle, 0);
    // No table entry tested below gives the pair 2 and 4, so a fallback cannot be mistaken for a
    // successful lookup.
    app::PrefSetInt(asst::kPrefChartLayout, 2);
    app::PrefSetInt(asst::kPrefChartStyle, 4);
    struct Case {
        const char* setting;  // null: none
        // A type of -1 marks the cases that must fall back. "Pies" shows that a longer name does
        // not match "Pie", "line" that upper and lower case differ, and the empty string that it
        // matches nothing.
        int type, layout, style;
    } cases[] = {
        {nullptr, -1, 2, 4}, {"Line", 2, 1, 0}, {"Pie", 3, 2, 1}, {"Bar", 1, 0, 0},
        {"Pies", -1, 2, 4},  {"line", -1, 2, 4}, {"", -1, 2, 4},
    };
    for (const Case& c : cases) {
        // Removes the previous case's setting, which the case without a setting would otherwise
        // still find.
        ClearDefaultType();
        if (c.setting) SetDefaultType(c.setting);
        const std::string name = c.setting ? c.setting : "(none)";
        EXPECT_EQ(asst::AsstDefaultChartType(), c.type) << name;
        const asst::ChartDialogStart start = asst::AsstChartDialogStart();
        EXPECT_EQ(start.layout, c.layout) << name;
        EXPECT_EQ(start.style, c.style) << name;
    }
    // The loop's own checks are all EXPECTs, so these lines are reached even when one of them
    // fails.
    app::PrefSetInt(asst::kPrefChartLayout, layoutBefore);
    app::PrefSetInt(asst::kPrefChartStyle, styleBefore);
}

TEST_F(ChartAssistantTest, AChartsTypeChoosesTheDataDialogsLayout) {
    const struct {
        // The last six types belong to no group and must give layout 0; 12, 20, 40 and 45 lie
        // right beside types that do.
        int type, layout;
    } cases[] = {{10, 1}, {15, 1}, {21, 1}, {11, 2}, {16, 2}, {22, 2}, {13, 3}, {14, 3}, {18, 3}, {19, 3},
                 {41, 3}, {42, 3}, {44, 3}, {0, 0},  {12, 0}, {20, 0}, {40, 0}, {45, 0}, {-1, 0}};
    for (const auto& c : cases) EXPECT_EQ(asst::AsstChartDataLayoutOf(c.type), c.layout) << c.type;

    // A chart of type 42 opens the data dialog on its pies and areas.
    std::string shown;
    std::string caption;
    // The answers are set up before DoModal, which does not return until the dialog has ended. The
    // first step reads the state, the second closes the dialog.
    platform::AnswerDialog(asst::kChartDialogTemplate, {DialogStep::Run([&](HWND d) {
                                                            // FromHandlePermanent returns the dialog object
                                                            // itself or null and makes no temporary wrapper, so
                                                            // the cast can find the real class.
                                                            auto* dialog = dynamic_cast<asst::AAssistantDlg*>(
                                                                CWnd::FromHandlePermanent(d));
                                                            if (dialog && dialog->CurrentTemplate())
                                                                shown = dialog->CurrentTemplate()->name;
                                                            char text[64] = {};
                                                            ::GetWindowTextA(d, text, sizeof text);
                                                            caption = text;
                                                        }),
                                                        DialogStep::Press(IDCANCEL)});
    asst::AChartAssistant chart(doc_);
    // Type 42 leads to layout 3, counted from 0, whose name is expected below.
    asst::AChartDataAssistantDlg dialog(chart, doc_, nullptr, 42);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(shown, "Pies and areas");
    // The caption must be the one set in OnInitDialog, as both chart dialogs share one dialog
    // template.
    EXPECT_EQ(caption, "Chart Data");
}

// Chooses `field` in the x-axis step's list.
DialogStep ChooseXAxis(uint32_t field) {
    // The step runs later, inside DoModal, when this function has returned; `field` is therefore
    // captured by value.
    return DialogStep::Run([field](HWND d) {
        HWND page = StepPage(d, 16);
        HWND list = ::GetDlgItem(page, asst::kIdPageFields);
        const int count = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
        // The items carry the field ids as their data. LB_SETCURSEL sends no notification to the
        // parent, so the page is told of the new selection by the message after the loop.
        for (int i = 0; i < count; ++i)
            if (static_cast<uint32_t>(::SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == field)
                ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
        ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(asst::kIdPageFields, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    });
}

// Chooses and adds `field` on a step of several fields.
DialogStep AddValue(int step, uint32_t field) {
    // Both arguments are captured by value, since the step runs long after this call.
    return DialogStep::Run([step, field](HWND d) {
        HWND list = ::GetDlgItem(StepPage(d, step), asst::kIdFieldList);
        const int count = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
        ::SendMessageA(list, LB_SETSEL, FALSE, -1);
        // LB_SETCURSEL works on single-selection lists and LB_SETSEL on multiple-selection ones.
        // Sending both chooses the field in either kind before the Add button is clicked.
        for (int i = 0; i < count; ++i)
            if (static_cast<uint32_t>(::SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == field) {
                ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
                ::SendMessageA(list, LB_SETSEL, TRUE, i);
            }
        ::SendMessageA(::GetDlgItem(StepPage(d, step), asst::kIdAddField), BM_CLICK, 0, 0);
    });
}

// A run on the engine's default type: the dialog starts on the lines, the
// steps choose the x axis and a value, and the chart built is a line chart
// of them; the layout and style used are remembered.
TEST_F(ChartAssistantTest, TheRunBuildsTheChartOfItsSteps) {
    // The builder and the registration must both be in place before the run starts: the first lets
    // the layout be built, the second lets the chart kind find its dialog.
    InstallChartBuilder();
    asst::AsstRegisterChartAssistant();
    // "Line" leads to layout 1 and style 0, so the run reaches a line chart without choosing a
    // layout in the dialog.
    SetDefaultType("Line");
    const DWORD layoutBefore = app::GetPreference(asst::kPrefChartLayout, 0);
    const DWORD styleBefore = app::GetPreference(asst::kPrefChartStyle, 0);
    std::vector<std::string> layouts;
    // Notes the layout names, then goes to the x-axis step, chooses the name, goes on to the
    // values, adds the age and accepts. The series step is never opened.
    platform::AnswerDialog(asst::kChartDialogTemplate,
                           {DialogStep::Run([&](HWND d) {
                                auto* dialog = dynamic_cast<asst::AAssistantDlg*>(CWnd::FromHandlePermanent(d));
                                if (dialog)
                                    for (const asst::LayoutTemplate& t : dialog->Templates()) layouts.push_back(t.name);
                            }),
                            DialogStep::Press(asst::kIdNext), ChooseXAxis(kName), DialogStep::Press(asst::kIdNext),
                            AddValue(17, kAge), DialogStep::Press(IDOK)});
    NotingHost host;
    ASSERT_EQ(asst::AsstRunForViewKind(doc_, asst::kKindChart, host), 1);
    // The registration is global, so it is emptied here and later tests do not find this
    // assistant.
    asst::RegisterViewAssistant(asst::kKindChart, nullptr, nullptr);
    EXPECT_EQ(layouts, (std::vector<std::string>{"Bars by category", "Lines by category", "Pie of a summary"}));
    ASSERT_NE(host.activated, nullptr);
    // Only compared with null. The assistant that owned the data belonged to the run, so the
    // checks below use the builder's copies.
    ASSERT_NE(builder_.given, nullptr);
    EXPECT_EQ(builder_.chartType, 11) << "the lines of the first style";
    EXPECT_EQ(builder_.lists.rowGroups, std::vector<uint32_t>{kName});
    EXPECT_EQ(builder_.lists.dataFields, std::vector<uint32_t>{kAge});
    // The run ended with OK on the value step, so no series was chosen and there are no column
    // groups.
    EXPECT_EQ(builder_.lists.columnGroups, std::vector<uint32_t>{});
    // The fallback 99 differs from the expected 1 and 0, so a preference that was never stored
    // makes the check fail.
    EXPECT_EQ(app::GetPreference(asst::kPrefChartLayout, 99), 1u);
    EXPECT_EQ(app::GetPreference(asst::kPrefChartStyle, 99), 0u);
    app::PrefSetInt(asst::kPrefChartLayout, layoutBefore);
    app::PrefSetInt(asst::kPrefChartStyle, styleBefore);
}

}  // namespace
