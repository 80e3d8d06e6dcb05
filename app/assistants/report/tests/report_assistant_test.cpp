/*
 * Tests the report assistant on its own, through BuildView and through its dialog. The dialog
 * tests queue scripted steps for the dialog template and then start the run, which plays them
 * while the dialog is modal. Results are read from the finished layout's objects, the assistant's
 * settings and the stored preferences. The fixture registers the report kind before each test and
 * restores the document's table and join counts afterwards, since the tests change those counts
 * directly.
 */
#include "report_assistant.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assistant_fixture.h"
#include "assistant_run.h"
#include "dialog_kit.h"
#include "fields/field_objects.h"
#include "fields_fixture.h"
#include "form_assistant.h"
#include "form_dialog.h"
#include "group_part.h"
#include "design/parts.h"
#include "layout/layouts.h"
#include "platform/afx/afxwin.h"
#include "platform/win_controls.h"
#include "platform/win_memory.h"
#include "preferences.h"
#include "report_dialog.h"
#include "resource_tables.h"
#include "step_page_dialog.h"
#include "shapes/install.h"

namespace {

using namespace views;
using platform::DialogStep;
using assttest::NotingHost;
using assttest::StepPage;

// How many field objects of the layout's current page show `field`.
int ObjectsOf(LayoutRecord* l, uint32_t field) {
    // Objects form a chain of indexes in which 0 is the end; the capacity check stops the walk at
    // an index outside the array.
    int n = 0;
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
        if (l->current.objects[i].proc == FieldObjProc && FldData(&l->current.objects[i])->field == field) ++n;
    return n;
}

class ReportAssistantTest : public assttest::AssistantDialogTest {
protected:
    void SetUp() override {
        AssistantDialogTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before going on.
        if (HasFatalFailure()) return;
        asst::AsstRegisterReportAssistant();
    }
    void TearDown() override {
        // Puts back the counts the tests overwrite and empties the registration, before the base
        // class takes its own setup down.
        doc_->tableCount = 1;
        doc_->joinCount = 0;
        asst::RegisterViewAssistant(asst::kKindReport, nullptr, nullptr);
        AssistantDialogTest::TearDown();
    }
    static std::vector<std::string> LayoutNames(HWND dialog) {
        std::vector<std::string> out;
        // The permanent lookup finds only windows that already have a C++ object, so the cast sees
        // the real dialog. Any other window gives an empty list.
        auto* d = dynamic_cast<asst::AAssistantDlg*>(CWnd::FromHandlePermanent(dialog));
        if (d)
            for (const asst::LayoutTemplate& t : d->Templates()) out.push_back(t.name);
        return out;
    }
};

// Steps through the sources of the detail table in turn, changing one at a time on the same
// report, so each expectation builds on the state left by the one before.
TEST_F(ReportAssistantTest, TheDetailTableFollowsTheListTheHintOrTheOnlyTable) {
    asst::AReportAssistant report(doc_);
    EXPECT_EQ(report.GetDetailTable(), 1) << "a document of one table";
    // Only the count is raised and no tables are added; that is enough because GetDetailTable
    // looks at nothing but the count.
    doc_->tableCount = 3;
    EXPECT_EQ(report.GetDetailTable(), -1) << "nothing chosen: the fallback";
    report.SetDetailTable(2);
    EXPECT_EQ(report.GetDetailTable(), 2) << "the hint";
    report.SetDetailTable(0);
    EXPECT_EQ(report.GetDetailTable(), -1) << "no valid hint";
    CDWordArray fields;
    // The ids name tables 3, 2, 3 again, 0 and 256. The repeat and the two out of range drop out,
    // which leaves the list {3, 2}.
    for (DWORD id : {0x00030001u, 0x00020004u, 0x00030002u, 0x0000FFFFu, 0x01000001u}) fields.Add(id);
    report.AddAlternateTablesOf(fields);
    ASSERT_EQ(report.DetailTables().GetSize(), 2) << "each real table once, in order";
    EXPECT_EQ(report.DetailTables().GetAt(0), 3);
    EXPECT_EQ(report.GetDetailTable(), 2) << "the last table of the list";
    // A copy carries the list and the settings.
    report.SetColumnCount(3);
    report.SetKindOption(0);
    // The values checked on the copy differ from a new report's defaults (an empty list, 1 column,
    // switch 1), so a setting that was not copied would show.
    asst::AReportAssistant copy(report);
    EXPECT_EQ(copy.DetailTables().GetSize(), 2);
    EXPECT_EQ(copy.GetColumnCount(), 3);
    EXPECT_EQ(copy.GetKindOption(), 0);
    doc_->tableCount = 1;
    EXPECT_EQ(copy.GetDetailTable(), 1) << "one table again: whatever the list holds";
}

// A field chosen both for the body and as a break field is placed once,
// by the grouping; the body takes the settings and the columns.
TEST_F(ReportAssistantTest, BuildViewLeavesGroupFieldsToTheGroupingAndSplitsTheColumns) {
    // The first case keeps the defaults for columns and flags; the second changes all three
    // settings at once. Switch 0 brings 0x400 and the columnar option 0x4000, so both bits are
    // expected.
    struct Case {
        int columns, bodySwitch, columnar;
        uint32_t bodyFlags;
    } cases[] = {{1, 1, 0, 0}, {3, 0, 1, 0x400 | 0x4000}};
    for (const Case& c : cases) {
        asst::AReportAssistant report(doc_);
        report.SetRect(RECT{0, 0, 10000, 7500});
        report.SetColumnCount(c.columns);
        report.SetKindOption(c.bodySwitch);
        report.SetColumnar(c.columnar);
        report.SetFieldArrangement(1);
        // kAge is listed twice in the body, so both entries must go: one left behind would raise
        // its object count below to 2.
        report.Parts().Add(std::make_unique<asst::ABodyPartAssistant>(1, report, RECT{500, 2000, 6000, 7000},
                                                                      std::vector<uint32_t>{kName, kAge, kBorn, kAge}, 1));
        report.Parts().Add(std::make_unique<asst::AGroupPartAssistant>(
            9, std::vector<asst::BreakFieldData>{{kAge, 0}}, &report, RECT{500, 1000, 9500, 1800}, -1, -1, 0, -1));
        // Counter 1 numbers the default names of new reports, and one build must raise it by
        // exactly one.
        const uint16_t before = doc_->viewKindCounters[1];
        HGLOBAL handle = report.BuildView();
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(doc_->viewKindCounters[1], before + 1);
        auto* l = static_cast<LayoutRecord*>(GlobalLock(handle));
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->kind & 0x20, 0x20);
        // With a single table the second table is allowed to equal the main table.
        EXPECT_EQ(l->secondTable, 1);
        // The mask limits the comparison to the two flags under test, whatever other bits the body
        // has.
        EXPECT_EQ(l->root->kind & (0x400 | 0x4000), c.bodyFlags) << c.columns;
        EXPECT_EQ(l->repeatColumns, c.columns - 1);
        if (c.columns == 3) {
            // The step runs from the start of one column to the start of the next, so any gap
            // between columns is part of it.
            const int32_t step = l->columnStarts[1] - l->columnStarts[0];
            EXPECT_GT(step, 0);
            EXPECT_EQ(l->columnStarts[2] - l->columnStarts[1], step) << "three equal columns";
        }
        EXPECT_EQ(ObjectsOf(l, kName), 1);
        EXPECT_EQ(ObjectsOf(l, kBorn), 1);
        EXPECT_EQ(ObjectsOf(l, kAge), 1) << "placed by the grouping alone";
        GlobalUnlock(handle);
        LayoutDelete(doc_, handle);
    }
}

// Layouts for joined tables are offered once the document has a join; the
// run builds the fields of the field step and remembers the layout.
TEST_F(ReportAssistantTest, TheRunOffersLayoutsByJoinsAndRemembersTheLayoutUsed) {
    // Sets the starting layout, so the run does not depend on a preference left by an earlier
    // test.
    app::PrefSetInt(asst::kPrefReportLayout, 1);
    std::vector<std::string> withoutJoins, withJoins;
    // The answers are queued before the run because the modal dialog does not return until it is
    // closed.
    platform::AnswerDialog(asst::kReportDialogTemplate,
                           {DialogStep::Run([&](HWND d) { withoutJoins = LayoutNames(d); }), DialogStep::Press(IDCANCEL)});
    NotingHost host;
    // A cancelled run returns 0; the confirmed one further down returns 1.
    EXPECT_EQ(asst::AsstRunForViewKind(doc_, asst::kKindReport, host), 0);
    doc_->joinCount = 1;
    platform::AnswerDialog(asst::kReportDialogTemplate,
                           {DialogStep::Run([&](HWND d) { withJoins = LayoutNames(d); }), DialogStep::Press(IDCANCEL)});
    asst::AsstRunForViewKind(doc_, asst::kKindReport, host);
    doc_->joinCount = 0;
    EXPECT_EQ(withoutJoins.size(), 3u);
    ASSERT_EQ(withJoins.size(), 4u);
    // The layout for joined tables comes last, so the indexes 0 to 2 mean the same layouts with
    // and without joins, and a remembered index stays right.
    EXPECT_EQ(withJoins[3], "Related records by group");

    // "Fields one under another" (1): NAME and BORN chosen.
    platform::AnswerDialog(asst::kReportDialogTemplate,
                           {DialogStep::Press(asst::kIdNext), DialogStep::Press(asst::kIdNext),
                            DialogStep::Run([](HWND d) {
                                HWND page = StepPage(d, 1);
                                // The expectations below need index 0 to be NAME and index 2 to be
                                // BORN, the latter also after NAME has been added. AGE is left out
                                // to show that only chosen fields are placed.
                                for (int index : {0, 2}) {
                                    ::SendDlgItemMessageA(page, asst::kIdFieldList, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
                                    ::SendMessageA(::GetDlgItem(page, asst::kIdAddField), BM_CLICK, 0, 0);
                                }
                            }),
                            DialogStep::Press(IDOK)});
    ASSERT_EQ(asst::AsstRunForViewKind(doc_, asst::kKindReport, host), 1);
    ASSERT_NE(host.activated, nullptr);
    auto* l = static_cast<LayoutRecord*>(GlobalLock(host.activated));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->kind & 0x20, 0x20);
    EXPECT_EQ(ObjectsOf(l, kName), 1);
    EXPECT_EQ(ObjectsOf(l, kBorn), 1);
    EXPECT_EQ(ObjectsOf(l, kAge), 0);
    // The body holds the fields it shows.
    const LRect body = LayoutGetPartRefRect(l, PartRef{kPartPanel, l->root});
    // Follows the same object chain as ObjectsOf, but looks at every field object whatever its
    // field; other objects, such as a title, may lie outside the body.
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next) {
        const LRect& r = l->current.objects[i].rect;
        if (l->current.objects[i].proc != FieldObjProc) continue;
        EXPECT_GE(r.top, body.top);
        EXPECT_LE(r.bottom, body.bottom) << "body " << body.top << ".." << body.bottom;
    }
    GlobalUnlock(host.activated);
    // The fallback 9 differs from the expected 1, so a preference that was not stored cannot pass.
    EXPECT_EQ(app::GetPreference(asst::kPrefReportLayout, 9), 1u) << "the next run starts on this layout";
}

// The report's styles: the layout step lists them and starts on the one used
// last (a remembered index past the last style is the last); the chosen
// style names the styles of the parts, and the next run starts on it. The
// column count and body switch outlast a change of layout.
TEST_F(ReportAssistantTest, TheChosenStyleStylesThePartsAndIsRemembered) {
    // The order matters: the positions in this list are the indexes the style preference and the
    // combo box use, so index 2 is "Shaded" below.
    const asst::StyleTemplateList styles = asst::AsstReadStyleTemplates(app::kReportStylesId);
    std::vector<std::string> names;
    for (const asst::StyleTemplate& style : styles) names.push_back(style.name);
    ASSERT_EQ(names, (std::vector<std::string>{"Plain", "Boxed", "Shaded", "Classic"}));
    // Each record has a preview pair per report layout, none with a bitmap;
    // the walk past them finds the next record whole.
    app::AStyleTableRes table(app::kReportStylesId);
    // SeekRecord moves on by one record from the current one, so a wrongly measured record would
    // spoil the checks of those after it.
    for (size_t i = 0; i < names.size(); ++i, table.SeekRecord(1)) {
        EXPECT_EQ(table.PictureCount(), 4) << names[i];
        EXPECT_EQ(table.GetPictureId(0), 0) << names[i];
        EXPECT_EQ(table.GetStyleWord(2), -1) << names[i] << ": 0xFFFF is no style";
    }
    EXPECT_TRUE(table.IsEnd());
    // There are four styles, so 9 lies past the end and the dialog is expected to start on index
    // 3.
    app::PrefSetInt(asst::kPrefReportStyle, 9);
    app::PrefSetInt(asst::kPrefReportLayout, 0);
    std::vector<std::string> listed;
    // Starts at a value other than the expected 3, so a step that never ran is noticed.
    LRESULT startedOn = -1;
    platform::AnswerDialog(
        asst::kReportDialogTemplate,
        {DialogStep::Run([&](HWND d) {
             HWND page = StepPage(d, asst::kLayoutStepType);
             const int count = static_cast<int>(::SendDlgItemMessageA(page, asst::kIdStyleList, CB_GETCOUNT, 0, 0));
             for (int i = 0; i < count; ++i) {
                 char text[64] = {};
                 ::SendDlgItemMessageA(page, asst::kIdStyleList, CB_GETLBTEXT, static_cast<WPARAM>(i),
                                       reinterpret_cast<LPARAM>(text));
                 listed.push_back(text);
             }
             // Read before the selection changes. Selecting by message sends the parent no
             // notification, so the WM_COMMAND that a user's choice would cause is sent by hand,
             // for the style here and for each layout after it.
             startedOn = ::SendDlgItemMessageA(page, asst::kIdStyleList, CB_GETCURSEL, 0, 0);
             ::SendDlgItemMessageA(page, asst::kIdStyleList, CB_SETCURSEL, 2, 0);
             ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(asst::kIdStyleList, CBN_SELCHANGE),
                            reinterpret_cast<LPARAM>(::GetDlgItem(page, asst::kIdStyleList)));
             // Another layout and back again.
             for (WPARAM layout : {1, 0}) {
                 ::SendDlgItemMessageA(page, asst::kIdLayoutList, LB_SETCURSEL, layout, 0);
                 ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(asst::kIdLayoutList, LBN_SELCHANGE),
                                reinterpret_cast<LPARAM>(::GetDlgItem(page, asst::kIdLayoutList)));
             }
         }),
         DialogStep::Press(asst::kIdNext),
         DialogStep::Run([](HWND d) {
             // One field is enough for the run; it also gives the field step a table, which is
             // checked as the table choice below.
             HWND page = StepPage(d, 1);
             ::SendDlgItemMessageA(page, asst::kIdFieldList, LB_SETCURSEL, 0, 0);
             ::SendMessageA(::GetDlgItem(page, asst::kIdAddField), BM_CLICK, 0, 0);
         }),
         DialogStep::Press(IDOK)});
    // The report is made here and not by the run function, so its settings and parts can still be
    // read after the dialog has closed.
    asst::AReportAssistant report(doc_);
    report.SetMainTableQueries(nullptr);
    // 3 and 0 differ from the defaults 1 and 1, so values reset by the change of layout would be
    // noticed.
    report.SetColumnCount(3);
    report.SetKindOption(0);
    EXPECT_EQ(report.TableChoice(), -1);
    {
        // The block destroys the dialog before the checks, while the report it worked on lives on.
        asst::AReportAssistantDlg dialog(report, doc_, nullptr);
        ASSERT_EQ(dialog.DoModal(), IDOK);
    }
    EXPECT_EQ(listed, names);
    EXPECT_EQ(startedOn, 3) << "the last style";
    EXPECT_EQ(report.StyleIndex(), 2);
    EXPECT_EQ(report.TableChoice(), 1) << "the field step's table";
    EXPECT_EQ(report.GetColumnCount(), 3) << "kept across the layouts";
    EXPECT_EQ(report.GetKindOption(), 0);
    // "Columns with headings": its title and its page number in the shaded
    // theme's title and page number styles.
    const asst::StyleWords& shaded = styles[2].words;
    const asst::APartAssistant* title = asst::AsstFindPartById(report.Parts(), 2, 0);
    const asst::APartAssistant* page = asst::AsstFindPartById(report.Parts(), 4, 0);
    ASSERT_NE(title, nullptr);
    ASSERT_NE(page, nullptr);
    // Style word 1 belongs to the title and word 3 to the page number, as the two comparisons
    // show.
    EXPECT_EQ(title->Style(), shaded.At(1));
    EXPECT_EQ(page->Style(), shaded.At(3));
    // Makes sure that "Shaded" and "Plain" have different title styles; otherwise the comparison
    // above could pass with the wrong style in use.
    EXPECT_NE(title->Style(), styles[0].words.At(1));
    EXPECT_EQ(app::GetPreference(asst::kPrefReportStyle, 9), 2u) << "the next run starts on this style";
}

}  // namespace
