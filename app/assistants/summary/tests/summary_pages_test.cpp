/*
 * Drives the summarising and chart pages inside a running assistant dialog, sending the messages a
 * user's actions would cause, and checks the controls and the parts built from them. OnPage queues
 * its work before opening the modal dialog, finds the page by part type, runs the test's lambda on
 * it and then cancels. The lambdas pass results out through captured locals, because the page and
 * its window are gone once OnPage returns; the parts are owned by the test and examined
 * afterwards. Around each test the fixture connects the icon list's field-type lookup to the test
 * document.
 */
#include "summary_pages.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "assistant_dialog.h"
#include "chart_pages.h"
#include "chart_parts.h"
#include "dialog_kit.h"
#include "fields_fixture.h"
#include "platform/afx/afxwin.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "schema.h"
#include "table_helpers.h"

namespace {

using platform::DialogStep;

// Names both the dialog to create and the dialog to answer, so the two uses must stay the same.
constexpr UINT kStepsTemplate = 32673;

// A report's summarising steps after the layout step.
class ReportStepsDlg : public asst::AAssistantDlg {
public:
    // Templates is static because it is called while the base is being built, before this object
    // is complete.
    ReportStepsDlg(asst::AAssistant& assistant, DocumentRecord* doc, bool chart)
        : AAssistantDlg(assistant, kStepsTemplate, nullptr, doc, Templates(chart), 0, 0) {}

protected:
    // The two factories give null for part types they do not serve, so types such as 36 and 1 fall
    // through to the base dialog.
    std::unique_ptr<asst::AStepPage> CreatePage(int partType) override {
        if (auto page = asst::AsstMakeSummaryPage(*this, partType)) return page;
        if (auto page = asst::AsstMakeChartPage(*this, partType)) return page;
        return AAssistantDlg::CreatePage(partType);
    }

private:
    // A report's summarising steps, or a chart's.
    static asst::LayoutTemplateList Templates(bool chart) {
        // The entries decide which steps the dialog offers. A part type given to OnPage must be
        // listed here, or its page is not found and the test stops there.
        asst::LayoutTemplate layout;
        layout.name = chart ? "Chart" : "Report";
        layout.rect = RECT{0, 0, 1000, 1000};
        if (chart)
            layout.entries = {{36, RECT{}}, {16, RECT{0, 0, 1000, 100}}, {17, RECT{0, 100, 1000, 200}},
                              {18, RECT{0, 200, 1000, 300}}, {19, RECT{0, 300, 1000, 400}}, {20, RECT{0, 400, 1000, 500}}};
        else
            layout.entries = {{36, RECT{}},
                              {1, RECT{0, 0, 1000, 300}},
                              {9, RECT{0, 400, 1000, 500}},
                              {10, RECT{0, 600, 1000, 700}},
                              {29, RECT{0, 800, 1000, 900}}};
        return {layout};
    }
};

// An assistant that answers as a crosstab's.
class CrosstabAssistant : public asst::AAssistant {
public:
    using AAssistant::AAssistant;
    // AddChosen asks just whether this is null, so returning the object itself is enough to bring
    // in the crosstab limit.
    AAssistant* GetCrosstab() override { return this; }
};

// Prepares what the pages need before a window can open: the resource handle, the window classes
// and the field-type lookup. The document, the field ids and the list of messages shown come from
// the base fixture.
class SummaryPagesTest : public fieldtest::FieldsTest {
protected:
    void SetUp() override {
        FieldsTest::SetUp();
        AfxSetResourceHandle(app::App().resources);
        ASSERT_TRUE(DlgRegisterClasses(nullptr));
        DocumentRecord* doc = doc_;
        AIconCtrl::s_fieldType = nullptr;
        fieldTypeDoc() = doc;
        // The lambda captures nothing and reaches the document through fieldTypeDoc(), so it would
        // also fit a plain function pointer.
        AIconCtrl::s_fieldType = [](uint32_t field) { return schema::FldGetType(fieldTypeDoc(), field); };
    }
    void TearDown() override {
        // Cleared ahead of the base fixture's teardown, so that no icon lookup uses the document
        // during or after it.
        AIconCtrl::s_fieldType = nullptr;
        CWnd::DeleteTempMap();
        AfxSetResourceHandle(nullptr);
        FieldsTest::TearDown();
    }
    // Returns a reference so that SetUp can assign through it. The static outlives a test and is
    // overwritten at the start of the next.
    static DocumentRecord*& fieldTypeDoc() {
        static DocumentRecord* doc = nullptr;
        return doc;
    }

    // Runs the dialog; `work` gets the page of `partType` and the dialog,
    // then the dialog is cancelled.
    template <class Page>
    void OnPage(asst::AAssistant& assistant, int partType, const std::function<void(Page&, asst::AAssistantDlg&)>& work) {
        // An ASSERT inside the lambda leaves just the lambda, and the dialog might close without
        // reaching the step at all; this flag makes both cases fail the test.
        bool ran = false;
        // Queued before DoModal, which blocks until the dialog closes. Capturing by reference
        // works because the step runs while this function is still active.
        platform::AnswerDialog(kStepsTemplate, {DialogStep::Run([&](HWND d) {
                                                    // FromHandlePermanent finds the object attached to
                                                    // the window and makes no temporary wrapper, which
                                                    // the cast to the dialog class would reject.
                                                    auto* dialog = dynamic_cast<asst::AAssistantDlg*>(
                                                        CWnd::FromHandlePermanent(d));
                                                    ASSERT_NE(dialog, nullptr);
                                                    const int at = asst::AsstPageIndexByType(dialog->Steps().Pages(),
                                                                                              partType, 0);
                                                    ASSERT_GE(at, 0);
                                                    auto* page = dynamic_cast<Page*>(
                                                        dialog->Steps().Pages()[static_cast<size_t>(at)].get());
                                                    ASSERT_NE(page, nullptr);
                                                    work(*page, *dialog);
                                                    ran = true;
                                                }),
                                                DialogStep::Press(IDCANCEL)});
        assistant.m_name = "Report";
        // Part types 16 to 20 are the chart's steps and need the chart layout; the others come
        // from the report layout.
        ReportStepsDlg dialog(assistant, doc_, partType >= 16 && partType <= 20);
        dialog.DoModal();
        EXPECT_TRUE(ran);
    }

    // Selects item `index` of list `id` as the user would (-1 none).
    static void Choose(HWND page, int id, int index) {
        HWND list = ::GetDlgItem(page, id);
        // In an extended list, index -1 with FALSE deselects all items before the new one is
        // selected. Neither message notifies the page, so the LBN_SELCHANGE is sent by hand below;
        // it carries the list's handle because the page ignores a command whose lParam is 0.
        if (::GetWindowLongA(list, GWL_STYLE) & LBS_EXTENDEDSEL) {
            ::SendMessageA(list, LB_SETSEL, FALSE, -1);
            if (index >= 0) ::SendMessageA(list, LB_SETSEL, TRUE, index);
        } else {
            ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        }
        ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    }
    // Gives -1 for a field that is not listed. Choose takes that as no selection, so a wrong id
    // shows up in a later check and not here.
    static int IndexOf(HWND page, int id, uint32_t field) {
        const int count = static_cast<int>(::SendDlgItemMessageA(page, id, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i)
            if (static_cast<uint32_t>(::SendDlgItemMessageA(page, id, LB_GETITEMDATA, i, 0)) == field) return i;
        return -1;
    }
    // BM_CLICK acts as a press by the user: a check box changes its state and the page gets
    // BN_CLICKED, so the handler runs before this returns.
    static void Click(HWND page, int id) { ::SendMessageA(::GetDlgItem(page, id), BM_CLICK, 0, 0); }
    static bool Enabled(HWND page, int id) { return ::IsWindowEnabled(::GetDlgItem(page, id)) != FALSE; }
    // Gives the chosen entry's item data, not its position; -1 means that nothing is chosen.
    static int ComboData(HWND page, int id) {
        const LRESULT at = ::SendDlgItemMessageA(page, id, CB_GETCURSEL, 0, 0);
        return at < 0 ? -1 : static_cast<int>(::SendDlgItemMessageA(page, id, CB_GETITEMDATA, at, 0));
    }
};

}  // namespace

// Add walks down the field list and wraps; the group step takes 15 break
// fields and keeps Add disabled after that; a crosstab's takes 4 and says so.
TEST_F(SummaryPagesTest, TheGroupStepTakesFifteenBreakFieldsAndACrosstabFour) {
    asst::AAssistant report(doc_);
    std::vector<asst::BreakFieldData> chosen;
    bool addAfterFifteen = true;
    std::vector<uint32_t> firstThree;
    OnPage<asst::AGroupPartAssistantDlg>(report, 9, [&](asst::AGroupPartAssistantDlg& page, asst::AAssistantDlg&) {
        HWND w = page.PageWindow();
        const int listed = static_cast<int>(::SendDlgItemMessageA(w, asst::kIdPageFields, LB_GETCOUNT, 0, 0));
        // The comparison at the end needs three fields in the list before the walk wraps.
        ASSERT_GE(listed, 3);
        for (int i = 0; i < 15; ++i) {
            // Checked before each click, so the fifteenth field must still be allowed with
            // fourteen chosen.
            ASSERT_TRUE(Enabled(w, asst::kIdPageAdd)) << i;
            Click(w, asst::kIdPageAdd);
        }
        // The last Add has selected the next field, so a disabled button here comes from the count
        // of chosen fields and not from an empty selection.
        addAfterFifteen = Enabled(w, asst::kIdPageAdd);
        chosen = page.ChosenFieldData();
        for (int i = 0; i < 3; ++i)
            firstThree.push_back(static_cast<uint32_t>(::SendDlgItemMessageA(w, asst::kIdPageFields, LB_GETITEMDATA, i, 0)));
    });
    // Stops the test before the indexing below if fewer fields arrived.
    ASSERT_EQ(chosen.size(), 15u);
    EXPECT_FALSE(addAfterFifteen) << "a sixteenth break field is refused";
    // In a list shorter than fifteen the walk wraps and fields repeat, so just the first three are
    // compared.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(chosen[i].field, firstThree[i]) << "Add walks down the list";
    // The report's limit shows as a disabled button, without a message.
    EXPECT_TRUE(shown.empty());

    CrosstabAssistant crosstab(doc_);
    // Both message box templates get an answer, so the test does not depend on which of them the
    // message uses; an unanswered box would hold up the dialog.
    platform::AnswerDialog(IDD_MSGBOX_OK, {DialogStep::Press(IDOK)});
    platform::AnswerDialog(IDD_MSGBOX_OK_HELP, {DialogStep::Press(IDOK)});
    OnPage<asst::AGroupPartAssistantDlg>(crosstab, 9, [&](asst::AGroupPartAssistantDlg& page, asst::AAssistantDlg&) {
        HWND w = page.PageWindow();
        // Four clicks are taken. The fifth finds 4 + 1 over the limit of 4, so AddChosen shows its
        // message and adds nothing; the button itself is still enabled, as CanAdd does not apply
        // the crosstab limit.
        for (int i = 0; i < 5; ++i) Click(w, asst::kIdPageAdd);
        chosen = page.ChosenFieldData();
    });
    EXPECT_EQ(chosen.size(), 4u);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, asst::kMsgTooManyChosen);
    // The message's argument is the limit, not the number of fields asked for.
    EXPECT_EQ(shown[0].args, (std::vector<std::string>{"number:4"}));
}

// The calculation step's function follows the field list's field (Total for
// a number, Count otherwise) until the user picks one; a chosen field takes
// the function shown when it is added, or the one picked while it is
// selected, and the part gets them.
TEST_F(SummaryPagesTest, TheCalculationFunctionFollowsTheFieldUntilTouched) {
    asst::AAssistant report(doc_);
    std::vector<int> shownFunctions;
    std::unique_ptr<asst::APartAssistant> part;
    OnPage<asst::ACalcPartAssistantDlg>(report, 10, [&](asst::ACalcPartAssistantDlg& page, asst::AAssistantDlg&) {
        HWND w = page.PageWindow();
        Choose(w, asst::kIdPageFields, IndexOf(w, asst::kIdPageFields, kAge));
        shownFunctions.push_back(ComboData(w, asst::kIdChosenCombo));
        Click(w, asst::kIdPageAdd);
        Choose(w, asst::kIdPageFields, IndexOf(w, asst::kIdPageFields, kName));
        shownFunctions.push_back(ComboData(w, asst::kIdChosenCombo));
        Click(w, asst::kIdPageAdd);
        // Removing the selection must clear the function, since there is no field left for it to
        // follow.
        Choose(w, asst::kIdPageFields, -1);
        shownFunctions.push_back(ComboData(w, asst::kIdChosenCombo));
        // The user picks Maximum (menu entry 5): the list no longer follows.
        HWND combo = ::GetDlgItem(w, asst::kIdChosenCombo);
        ::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(4), 0);
        ::SendMessageA(w, WM_COMMAND, MAKEWPARAM(asst::kIdChosenCombo, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        EXPECT_TRUE(page.FunctionTouched());
        // Remembered so that the next check can tell whether choosing AGE, a number, puts Total
        // back in place of the pick.
        const int picked = ComboData(w, asst::kIdChosenCombo);
        Choose(w, asst::kIdPageFields, IndexOf(w, asst::kIdPageFields, kAge));
        // 99 stands for unchanged; another value would show which function replaced the pick.
        shownFunctions.push_back(ComboData(w, asst::kIdChosenCombo) == picked ? 99 : ComboData(w, asst::kIdChosenCombo));
        Click(w, asst::kIdPageAdd);
        part = page.BuildPart(report, RECT{0, 600, 1000, 700});
    });
    // These are item data, one more than the image indexes: 3 for the number, 2 for the text
    // field, -1 for no field, then the mark for the pick that held.
    EXPECT_EQ(shownFunctions, (std::vector<int>{3, 2, -1, 99}));
    auto* calc = dynamic_cast<asst::ACalcPartAssistant*>(part.get());
    ASSERT_NE(calc, nullptr);
    // Adding AGE a second time makes a third entry, as the chosen list takes a field more than
    // once.
    ASSERT_EQ(calc->Fields().size(), 3u);
    EXPECT_EQ(calc->Fields()[0].field, kAge);
    // Item data 3 in the combo became image 2, and the part takes the image as its grouping.
    EXPECT_EQ(calc->Fields()[0].grouping, 2) << "Total";
    EXPECT_EQ(calc->Fields()[1].field, kName);
    EXPECT_EQ(calc->Fields()[1].grouping, 4) << "added as Count, then still selected when Maximum was picked";
    EXPECT_EQ(calc->Fields()[2].grouping, 4) << "Maximum, as picked";
    EXPECT_EQ(calc->PartType(), 10);
}

// The summary line: unchecking 251 clears the field and checking it brings
// it back; the part has the summarised field, the break field and the
// function chosen in 204 (Total first).
TEST_F(SummaryPagesTest, TheSummaryLineBuildsItsPartFromTheFieldsInUse) {
    asst::AAssistant report(doc_);
    std::unique_ptr<asst::APartAssistant> part, withoutBreak;
    OnPage<asst::ASummaryPartAssistantDlg>(report, 29, [&](asst::ASummaryPartAssistantDlg& page, asst::AAssistantDlg&) {
        HWND w = page.PageWindow();
        EXPECT_EQ(ComboData(w, asst::kIdSummaryFunction), asst::kDefaultFunctionString);
        Choose(w, asst::kIdPageFields, IndexOf(w, asst::kIdPageFields, kAge));
        Choose(w, asst::kIdBreakFields, IndexOf(w, asst::kIdBreakFields, kName));
        // Nothing has clicked the boxes yet: selecting the fields has checked them.
        EXPECT_EQ(::IsDlgButtonChecked(w, asst::kIdUseSummarised), BST_CHECKED);
        EXPECT_EQ(::IsDlgButtonChecked(w, asst::kIdUseBreak), BST_CHECKED);
        EXPECT_TRUE(page.IsComplete());
        // The second round shows that the field is remembered again after it has been brought
        // back, not just the first time.
        for (int round = 0; round < 2; ++round) {
            Click(w, asst::kIdUseSummarised);
            EXPECT_EQ(page.CurrentField(asst::kIdPageFields), 0xFFFFFFFFu) << round;
            Click(w, asst::kIdUseSummarised);
            EXPECT_EQ(page.CurrentField(asst::kIdPageFields), kAge) << round;
        }
        // Built while both fields are in use; the part made below without the break field is
        // compared with it.
        part = page.BuildPart(report, RECT{0, 800, 1000, 900});
        // Without the break field the line still has what it needs.
        Click(w, asst::kIdUseBreak);
        EXPECT_TRUE(page.IsComplete());
        withoutBreak = page.BuildPart(report, RECT{0, 800, 1000, 900});
        // The break box is off already, so this click leaves neither field in use.
        Click(w, asst::kIdUseSummarised);
        EXPECT_FALSE(page.IsComplete()) << "nothing in use";
    });
    // The cast gives null for a null part as well as for one of another class, so the check below
    // covers both.
    auto* summary = dynamic_cast<asst::ASummaryPartAssistant*>(part.get());
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->SummarisedField(), kAge);
    EXPECT_EQ(summary->GetKeyField(), kName);
    EXPECT_EQ(summary->GetKind(), asst::kDefaultFunctionString);
    EXPECT_FALSE(summary->IsGrand());
    auto* alone = dynamic_cast<asst::ASummaryPartAssistant*>(withoutBreak.get());
    ASSERT_NE(alone, nullptr);
    // The box alone drops the break field from the part; the summarised field must not change with
    // it.
    EXPECT_EQ(alone->GetKeyField(), 0xFFFFFFFFu);
    EXPECT_EQ(alone->SummarisedField(), kAge);
}

// The chart steps: the x axis needs its field and groups it as 127 says (a
// boolean field offers no grouping); a series with its box unchecked has no
// field but keeps its grouping; the y axis lists its fields last chosen
// first; the pie needs both fields.
TEST_F(SummaryPagesTest, TheChartStepsBuildTheirPartsFromTheirLists) {
    asst::AAssistant chart(doc_);
    std::unique_ptr<asst::APartAssistant> axis;
    OnPage<asst::AXAxisPartAssistantDlg>(chart, 16, [&](asst::AXAxisPartAssistantDlg& page, asst::AAssistantDlg&) {
        HWND w = page.PageWindow();
        Choose(w, asst::kIdPageFields, IndexOf(w, asst::kIdPageFields, kBorn));
        EXPECT_TRUE(page.IsComplete());
        EXPECT_EQ(::SendDlgItemMessageA(w, asst::kIdFieldOptions, CB_GETCOUNT, 0, 0), 6) << "a date's groupings";
        ::SendDlgItemMessageA(w, asst::kIdFieldOptions, CB_SETCURSEL, 3, 0);
        // Built before another field is chosen, because that refills 127 and loses position 3.
        axis = page.BuildPart(chart, RECT{0, 0, 1000, 100});
        const int active = IndexOf(w, asst::kIdPageFields, kActive);
        // With -1 the next Choose would select nothing, and an empty combo would then prove
        // nothing about booleans.
        ASSERT_GE(active, 0);
        Choose(w, asst::kIdPageFields, active);
        EXPECT_EQ(::SendDlgItemMessageA(w, asst::kIdFieldOptions, CB_GETCOUNT, 0, 0), 0) << "none for a boolean";
        Choose(w, asst::kIdPageFields, -1);
        EXPECT_FALSE(page.IsComplete());
    });
    ASSERT_NE(dynamic_cast<asst::AXAxisPartAssistant*>(axis.get()), nullptr);
    // The two buffers are used again for the later parts, so old entries stay in them; the count a
    // call returns tells how many are new.
    uint32_t ids[4] = {};
    int32_t values[4] = {};
    EXPECT_EQ(axis->GetFieldIds(ids, 4), 1);
    EXPECT_EQ(ids[0], kBorn);
    axis->GetFieldValues(values, 4);
    EXPECT_EQ(values[0], 3) << "By quarter";

    std::unique_ptr<asst::APartAssistant> series;
    bool checkedAtStart = true;
    OnPage<asst::ASeriesPartAssistantDlg>(chart, 19, [&](asst::ASeriesPartAssistantDlg& page, asst::AAssistantDlg&) {
        HWND w = page.PageWindow();
        // Read before the first choice, because choosing a field checks the box.
        checkedAtStart = ::IsDlgButtonChecked(w, asst::kIdUseSummarised) == BST_CHECKED;
        Choose(w, asst::kIdPageFields, IndexOf(w, asst::kIdPageFields, kName));
        EXPECT_EQ(::IsDlgButtonChecked(w, asst::kIdUseSummarised), BST_CHECKED);
        ::SendDlgItemMessageA(w, asst::kIdFieldOptions, CB_SETCURSEL, 1, 0);
        // Clears the field but does not refill 127, so position 1 is still there when the part is
        // built.
        Click(w, asst::kIdUseSummarised);
        EXPECT_EQ(page.CurrentField(asst::kIdPageFields), 0xFFFFFFFFu);
        series = page.BuildPart(chart, RECT{0, 300, 1000, 400});
    });
    EXPECT_FALSE(checkedAtStart) << "a new chart's series starts without a field";
    ASSERT_NE(series, nullptr);
    // A count of 0 is the proof here, since ids[0] still holds the x axis field. The one value
    // that follows is the grouping, kept without its field.
    EXPECT_EQ(series->GetFieldIds(ids, 4), 0);
    EXPECT_EQ(series->GetFieldValues(values, 4), 1);
    EXPECT_EQ(series->GetKind(), asst::kSeriesKindField);

    std::unique_ptr<asst::APartAssistant> yAxis;
    OnPage<asst::AYAxisPartAssistantDlg>(chart, 17, [&](asst::AYAxisPartAssistantDlg& page, asst::AAssistantDlg&) {
        HWND w = page.PageWindow();
        EXPECT_FALSE(page.IsComplete());
        // AGE goes in before NAME, so a part that kept the order of choosing would fail the
        // comparison below.
        Choose(w, asst::kIdPageFields, IndexOf(w, asst::kIdPageFields, kAge));
        Click(w, asst::kIdPageAdd);
        Choose(w, asst::kIdPageFields, IndexOf(w, asst::kIdPageFields, kName));
        Click(w, asst::kIdPageAdd);
        EXPECT_TRUE(page.IsComplete());
        yAxis = page.BuildPart(chart, RECT{0, 100, 1000, 200});
    });
    ASSERT_NE(yAxis, nullptr);
    EXPECT_EQ(yAxis->GetFieldIds(ids, 4), 2);
    EXPECT_EQ(std::vector<uint32_t>(ids, ids + 2), (std::vector<uint32_t>{kName, kAge})) << "last chosen first";
    yAxis->GetFieldValues(values, 4);
    // The values run in the same order as the ids: NAME was added with item data 2, image 1, and
    // AGE with 3, image 2.
    EXPECT_EQ(std::vector<int32_t>(values, values + 2), (std::vector<int32_t>{1, 2})) << "Count of NAME, Total of AGE";

    std::unique_ptr<asst::APartAssistant> pie;
    OnPage<asst::APiePartAssistantDlg>(chart, 18, [&](asst::APiePartAssistantDlg& page, asst::AAssistantDlg&) {
        HWND w = page.PageWindow();
        Choose(w, asst::kIdPageFields, IndexOf(w, asst::kIdPageFields, kAge));
        // Cleared by hand so that the check does not depend on how the break list starts out.
        Choose(w, asst::kIdBreakFields, -1);
        // One field is enough for the summary line, but not for the pie, although its page derives
        // from that one.
        EXPECT_FALSE(page.IsComplete()) << "no field to slice by";
        Choose(w, asst::kIdBreakFields, IndexOf(w, asst::kIdBreakFields, kName));
        EXPECT_TRUE(page.IsComplete());
        pie = page.BuildPart(chart, RECT{0, 200, 1000, 300});
    });
    ASSERT_NE(pie, nullptr);
    EXPECT_EQ(pie->GetFieldIds(ids, 4), 2);
    EXPECT_EQ(ids[0], kName) << "the slices' field, then the summarised one";
    EXPECT_EQ(ids[1], kAge);
    // The string ids in 204 start at 8701, so the default 8703 is at position 2. The pie's part
    // reports that position, while the summary line's part reports the id itself.
    EXPECT_EQ(pie->GetKind(), 2) << "Total, the position chosen in 204";
}
