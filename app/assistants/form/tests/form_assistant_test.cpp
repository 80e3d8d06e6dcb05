/*
 * Tests the form assistant, from the placing of a single body part up to whole dialog runs. The
 * dialog tests queue their answers with AnswerDialog before AsstRunForViewKind opens the modal
 * dialog, and the queued steps then work the real controls through window messages. NotingHost
 * takes the program's place and notes the activated layout, the mode and the cancellations. After
 * a run the tests lock the activated layout and compare its parts and objects with what the steps
 * chose.
 */
#include "form_assistant.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "assistant_run.h"
#include "dialog_kit.h"
#include "fields/field_objects.h"
#include "fields_fixture.h"
#include "choose_table_dialog.h"
#include "table_helpers.h"
#include "form_dialog.h"
#include "layout/layouts.h"
#include "platform/afx/afxwin.h"
#include "platform/win_controls.h"
#include "platform/win_memory.h"
#include "preferences.h"
#include "shapes/install.h"
#include "text_object_ops.h"

namespace {

using namespace views;
using platform::DialogStep;

// The field objects of the layout's current page, in list order.
std::vector<ObjSlot*> FieldObjects(LayoutRecord* l) {
    std::vector<ObjSlot*> out;
    // The same index-linked list that the placing code walks, with 0 as its end. Field objects are
    // told apart from their labels by their procedure.
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
        if (l->current.objects[i].proc == FieldObjProc) out.push_back(&l->current.objects[i]);
    return out;
}

// A run host that only notes what the run asked of it.
class NotingHost : public asst::AssistantRunHost {
public:
    HWND OwnerWindow() override { return nullptr; }
    void BeginWait() override {}
    void EndWait() override {}
    int ModeWord() override { return mode; }
    void SetModeWord(int m) override { mode = m; }
    bool OptionBit() override { return false; }
    void SetOptionBit(bool) override {}
    void LeaveFindMode() override {}
    void LeaveRecord() override {}
    void ZoomToActualSize() override {}
    void ActivateLayout(HGLOBAL layout) override { activated = layout; }
    void SwitchMode(int) override {}
    void RebuildPanes() override {}
    void MarkLayoutAndDocumentChanged() override {}
    void MarkCancelled() override { ++cancelled; }
    bool DesignAfterReportFromData() override { return true; }
    // Starts at 2 so that the Cancel tests can see whether a run left the mode as it found it.
    int mode = 2;
    HGLOBAL activated = nullptr;
    int cancelled = 0;
};

class FormAssistantTest : public fieldtest::FieldsTest {
protected:
    void SetUp() override {
        FieldsTest::SetUp();
        // MFC loads dialog templates through this handle, so it has to be set before a test opens
        // a dialog.
        AfxSetResourceHandle(app::App().resources);
        ASSERT_TRUE(DlgRegisterClasses(nullptr));
        InstallShapeObjects();
        // Without the registration AsstRunForViewKind would have no form assistant to run.
        asst::AsstRegisterFormAssistant();
    }
    void TearDown() override {
        // Null functions replace the form's pair, so the registration does not last beyond the
        // test.
        asst::RegisterViewAssistant(asst::kKindForm, nullptr, nullptr);
        // Drops the temporary CWnd objects that FromHandle makes for windows without an object of
        // their own.
        CWnd::DeleteTempMap();
        AfxSetResourceHandle(nullptr);
        FieldsTest::TearDown();
    }
    // The page window of the dialog's step `step`.
    static HWND StepPage(HWND dialog, int type) {
        // The permanent map holds windows that have a lasting C++ object. For an unknown window,
        // or one of another class, the cast gives null and so does the helper.
        auto* d = dynamic_cast<asst::AAssistantDlg*>(CWnd::FromHandlePermanent(dialog));
        if (!d) return nullptr;
        const int at = asst::AsstPageIndexByType(d->Steps().Pages(), type, 0);
        return at < 0 ? nullptr : d->Steps().Pages()[static_cast<size_t>(at)]->PageWindow();
    }
    // Selects the field at the zero-based `index` on the page of part type `step` and clicks Add.
    // LB_SETCURSEL raises no notification, but AddChosen reads the selection at the click. Add is
    // already enabled, because the page selects its first field when it opens.
    static DialogStep AddField(int index, int step = 1) {
        // Both numbers are captured by value, since the step runs later, inside the dialog's modal
        // loop.
        return DialogStep::Run([index, step](HWND d) {
            HWND page = StepPage(d, step);
            ::SendDlgItemMessageA(page, asst::kIdFieldList, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
            ::SendMessageA(::GetDlgItem(page, asst::kIdAddField), BM_CLICK, 0, 0);
        });
    }
};

TEST_F(FormAssistantTest, BuildViewPlacesTheChosenFieldsInsideTheScaledBodyRectangle) {
    asst::AFormAssistant form(doc_);
    EXPECT_FALSE(form.m_name.empty()) << "a default form name";
    form.m_name = "People form";
    form.SetRect(RECT{0, 0, 10000, 7500});
    // The body starts at 5000 in a rectangle 10000 wide, so fields placed at the layout's origin
    // would fail the checks below.
    const RECT body{5000, 1000, 9500, 7000};
    // The part is added by hand, so this test reaches BuildView without any dialog. All its fields
    // are of table 1, which leaves nothing to ask about the main table.
    form.Parts().Add(std::make_unique<asst::ABodyPartAssistant>(1, form, body, std::vector<uint32_t>{kName, kAge}, 1));
    const uint16_t formsBefore = doc_->viewKindCounters[0];
    HGLOBAL handle = form.BuildView();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(doc_->viewKindCounters[0], formsBefore + 1) << "the form counter numbers the next default name";
    // The built form raised the counter by one, and a new default name takes the number after the
    // counter: from 0 forms the counter goes to 1 and the next name is "Form 2".
    EXPECT_EQ(asst::AFormAssistant(doc_).m_name, "Form " + std::to_string(formsBefore + 2));
    auto* l = static_cast<LayoutRecord*>(GlobalLock(handle));
    ASSERT_NE(l, nullptr);
    EXPECT_STREQ(l->name, "People form");
    EXPECT_EQ(l->kind & kKindForm, kKindForm);
    ASSERT_NE(l->root, nullptr);
    EXPECT_EQ(l->root->code, 1) << "a one-table document's main table";
    // Layout units for one unit of the assistant's rectangle. The integer division drops the
    // remainder: a page 25600 wide gives a scale of 2.
    const int32_t xScale = (l->page.right - l->page.left) / 10000, yScale = (l->page.bottom - l->page.top) / 7500;
    ASSERT_GT(xScale, 0);
    const std::vector<ObjSlot*> objects = FieldObjects(l);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(FldData(objects[0])->field, kName);
    EXPECT_EQ(FldData(objects[1])->field, kAge);
    // Right and bottom edges are scaled like left and top, so the body's own numbers times the
    // scales are the bounds for each field object.
    for (ObjSlot* s : objects) {
        EXPECT_GE(s->rect.left, body.left * xScale);
        EXPECT_GE(s->rect.top, body.top * yScale);
        EXPECT_LE(s->rect.right, body.right * xScale);
    }
    // The first field's label starts at the body's left edge: the fields
    // are not at the layout's origin.
    EXPECT_GT(objects[0]->rect.left, l->page.left + (l->page.right - l->page.left) / 2 - 1);
    GlobalUnlock(handle);
}

TEST_F(FormAssistantTest, TheFormRunBuildsWhatTheFieldStepChose) {
    // The dialog opens with the layout stored in the preferences, so this picks the template
    // without touching the layout list.
    app::PrefSetInt(asst::kPrefFormLayout, 0);
    // Next leads from the layout step to the field step. List positions 0 and 2 are the fields
    // kName and kBorn that the checks below expect, in the order of adding.
    platform::AnswerDialog(asst::kFormDialogTemplate,
                           {DialogStep::Press(asst::kIdNext), AddField(0), AddField(2), DialogStep::Press(IDOK)});
    NotingHost host;
    ASSERT_EQ(asst::AsstRunForViewKind(doc_, asst::kKindForm, host), 1);
    ASSERT_NE(host.activated, nullptr);
    auto* l = static_cast<LayoutRecord*>(GlobalLock(host.activated));
    ASSERT_NE(l, nullptr);
    const std::vector<ObjSlot*> objects = FieldObjects(l);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(FldData(objects[0])->field, kName);
    EXPECT_EQ(FldData(objects[1])->field, kBorn);
    // "Fields in a column": the second field below the first.
    EXPECT_GT(objects[1]->rect.top, objects[0]->rect.top);
    EXPECT_EQ(objects[1]->rect.left, objects[0]->rect.left);
    GlobalUnlock(host.activated);
    EXPECT_EQ(app::GetPreference(asst::kPrefFormLayout, 9), 0u) << "OK remembers the layout";
}

TEST_F(FormAssistantTest, OkStaysGreyUntilAFieldIsChosenAndCancelBuildsNothing) {
    // Each flag starts at the opposite of what is expected, so a step that did not run makes the
    // test fail.
    bool okBefore = true, okAfter = false, removeEnabled = true;
    platform::AnswerDialog(asst::kFormDialogTemplate,
                           {DialogStep::Press(asst::kIdNext),
                            DialogStep::Run([&](HWND d) {
                                okBefore = ::IsWindowEnabled(::GetDlgItem(d, IDOK)) != FALSE;
                                // Nothing has been chosen yet, so the chosen list has no selection
                                // and UpdatePageButtons has disabled Remove.
                                removeEnabled = ::IsWindowEnabled(::GetDlgItem(StepPage(d, 1), asst::kIdRemoveField)) != FALSE;
                            }),
                            AddField(1), DialogStep::Run([&](HWND d) { okAfter = ::IsWindowEnabled(::GetDlgItem(d, IDOK)) != FALSE; }),
                            DialogStep::Press(IDCANCEL)});
    NotingHost host;
    EXPECT_EQ(asst::AsstRunForViewKind(doc_, asst::kKindForm, host), 0);
    EXPECT_FALSE(okBefore);
    EXPECT_FALSE(removeEnabled);
    EXPECT_TRUE(okAfter);
    EXPECT_EQ(host.activated, nullptr);
    // A cancelled run is reported to the host once, and no layout is activated.
    EXPECT_EQ(host.cancelled, 1);
    EXPECT_EQ(host.mode, 2) << "Cancel keeps the view's mode";
    // 9 is the fallback passed in, so getting it back shows that nothing is stored for the layout.
    EXPECT_EQ(app::GetPreference(asst::kPrefFormLayout, 9), 9u) << "Cancel writes no preference";
}

TEST_F(FormAssistantTest, AddWalksTheFieldListAndWrapsRemoveTakesTheChosenField) {
    std::vector<std::string> chosen;
    // -1 is no valid list position, so the check for 0 also fails when the step does not run.
    int selectedAfterWrap = -1;
    platform::AnswerDialog(asst::kFormDialogTemplate,
                           {DialogStep::Press(asst::kIdNext), AddField(4), DialogStep::Run([&](HWND d) {
                                HWND page = StepPage(d, 1);
                                // AddField(4) chose NOTES, the last of the five fields, so the
                                // selection should have wrapped to 0. The next click on Add
                                // therefore chooses NAME.
                                selectedAfterWrap = static_cast<int>(::SendDlgItemMessageA(page, asst::kIdFieldList, LB_GETCURSEL, 0, 0));
                                ::SendMessageA(::GetDlgItem(page, asst::kIdAddField), BM_CLICK, 0, 0);
                                // LB_SETCURSEL sends no LBN_SELCHANGE, so the notification is sent
                                // by hand below. Without it the page would not enable Remove.
                                // Index 0 is NOTES, the field added first.
                                HWND chosenList = ::GetDlgItem(page, asst::kIdChosenFields);
                                ::SendMessageA(chosenList, LB_SETCURSEL, 0, 0);
                                ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(asst::kIdChosenFields, LBN_SELCHANGE),
                                               reinterpret_cast<LPARAM>(chosenList));
                                ::SendMessageA(::GetDlgItem(page, asst::kIdRemoveField), BM_CLICK, 0, 0);
                                // The texts are collected while the dialog is still open, because
                                // the list box is destroyed with it.
                                const int n = static_cast<int>(::SendDlgItemMessageA(page, asst::kIdChosenFields, LB_GETCOUNT, 0, 0));
                                for (int i = 0; i < n; ++i) {
                                    char text[64] = {};
                                    ::SendDlgItemMessageA(page, asst::kIdChosenFields, LB_GETTEXT, static_cast<WPARAM>(i),
                                                          reinterpret_cast<LPARAM>(text));
                                    chosen.emplace_back(text);
                                }
                            }),
                            DialogStep::Press(IDCANCEL)});
    NotingHost host;
    asst::AsstRunForViewKind(doc_, asst::kKindForm, host);
    EXPECT_EQ(selectedAfterWrap, 0) << "Add on the last field goes back to the first";
    EXPECT_EQ(chosen, std::vector<std::string>{"NAME"}) << "NOTES removed, NAME added after the wrap";
}

// The text objects of the layout's current page, in list order.
std::vector<ObjSlot*> TextObjects(LayoutRecord* l) {
    std::vector<ObjSlot*> out;
    // Text objects are found by asking each object for its type, where FieldObjects compares the
    // procedure.
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
        if (ObjSend(&l->current.objects[i], OM_GETTYPE) == kObjText) out.push_back(&l->current.objects[i]);
    return out;
}

// The template with a title, a date and a page number: they get no step of
// their own, and the run places them above the chosen field in the body.
TEST_F(FormAssistantTest, TheTitledTemplatePlacesTitleDateAndPageNumberAroundTheFields) {
    // Selects the template by its position in the list; its name is checked after the run, so a
    // reordered template list is noticed.
    app::PrefSetInt(asst::kPrefFormLayout, 3);
    size_t tabs = 0;
    std::string templateName;
    platform::AnswerDialog(asst::kFormDialogTemplate,
                           {DialogStep::Run([&](HWND d) {
                                auto* dialog = dynamic_cast<asst::AAssistantDlg*>(CWnd::FromHandlePermanent(d));
                                // Leaving early keeps `tabs` at 0 and the name empty, and the
                                // checks after the run then fail.
                                if (!dialog || !dialog->CurrentTemplate()) return;
                                tabs = dialog->Steps().Tabs().size();
                                templateName = dialog->CurrentTemplate()->name;
                            }),
                            DialogStep::Press(asst::kIdNext), AddField(0), DialogStep::Press(IDOK)});
    NotingHost host;
    // The probe gets the default name from the same counter before the run changes it, so it holds
    // the name the run's own form will take.
    asst::AFormAssistant probe(doc_);
    const std::string name = probe.m_name;
    ASSERT_EQ(asst::AsstRunForViewKind(doc_, asst::kKindForm, host), 1);
    EXPECT_EQ(templateName, "With title, date and page");
    // The two tabs are the layout step and the body's field step.
    EXPECT_EQ(tabs, 2u) << "the title, date and page number have no tab";
    ASSERT_NE(host.activated, nullptr);
    auto* l = static_cast<LayoutRecord*>(GlobalLock(host.activated));
    ASSERT_NE(l, nullptr);
    const std::vector<ObjSlot*> fields = FieldObjects(l), texts = TextObjects(l);
    ASSERT_EQ(fields.size(), 1u);
    ASSERT_EQ(texts.size(), 3u);
    // The list order is the order of placing, so the three text objects can be told apart by
    // position.
    ObjSlot *title = texts[0], *date = texts[1], *page = texts[2];
    EXPECT_EQ(objects::TextBlockText(title->typeData), name) << "the title is the view's name";
    // rfind with position 0 tests for a prefix, so whatever follows these characters is left open.
    EXPECT_EQ(objects::TextBlockText(date->typeData).rfind("<<7eee0000\t1\t", 0), 0u);
    EXPECT_EQ(objects::TextBlockText(page->typeData), "Page <<#>>");
    for (ObjSlot* s : texts) EXPECT_EQ(s->part.code, kPartPanel) << "a form puts them all into its body";
    const int32_t xScale = (l->page.right - l->page.left) / 10000;
    EXPECT_LE(title->rect.bottom, date->rect.top) << "the date under the title";
    EXPECT_EQ(date->rect.top, page->rect.top) << "the page number beside the date";
    EXPECT_LE(date->rect.bottom, fields[0]->rect.top) << "the fields below them";
    // The part ends at 6000 of the 10000 units across the page, hence 6000 times the scale.
    EXPECT_EQ(page->rect.right, 6000 * xScale) << "the page number ends at its part's right edge";
    const int32_t bodyMiddle = (l->root->rect.left + l->root->rect.right) / 2;
    // One unit of the assistant's rectangle, xScale layout units, is allowed for what the integer
    // divisions lose.
    EXPECT_LE(std::abs((title->rect.left + title->rect.right) / 2 - bodyMiddle), xScale) << "the title centred";
    GlobalUnlock(host.activated);
}

// Fields of two tables: the form asks which is its main table when it is
// built; Cancel there cancels the run and leaves no layout behind.
TEST_F(FormAssistantTest, FieldsOfTwoTablesAskForTheMainTableAndCancelBuildsNothing) {
    // The appended table becomes the document's second, so its id is 2 and its fields have 2 in
    // their upper 16 bits.
    TableRecord* orders = schema::DocAppendTable(doc_);
    ASSERT_NE(orders, nullptr);
    std::strcpy(orders->displayName, "Orders");
    SetFields(orders, {{"ORDERNO", schema::kTypeNumber, 6}});
    // Switches the field step to the last table. CB_SETCURSEL raises no notification, so
    // CBN_SELCHANGE is sent by hand; it makes the page refill its field list, and the next
    // AddField(0) takes ORDERNO.
    const DialogStep secondTable = DialogStep::Run([](HWND d) {
        HWND page = StepPage(d, 1);
        HWND combo = ::GetDlgItem(page, asst::kIdTableList);
        const int count = static_cast<int>(::SendMessageA(combo, CB_GETCOUNT, 0, 0));
        ::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(count - 1), 0);
        ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(asst::kIdTableList, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    });
    // Each case names the button pressed in the table question, the expected result of the run and
    // the expected main table, which is not looked at after a Cancel.
    const struct {
        const char* what;
        int button;
        int result;
        uint16_t mainTable;
    } cases[] = {{"the second table chosen", IDOK, 1, 2}, {"the question cancelled", IDCANCEL, 0, 0}};
    for (const auto& c : cases) {
        // Counted again for each case, because the first one leaves its layout in the document.
        const uint32_t layoutsBefore = DocLayoutCount(doc_);
        platform::AnswerDialog(asst::kFormDialogTemplate, {DialogStep::Press(asst::kIdNext), AddField(0), secondTable,
                                                           AddField(0), DialogStep::Press(IDOK)});
        // Queued before the run, although this dialog opens later: BuildView asks its question
        // after OK in the form dialog. Row 1 of the list is the second table.
        platform::AnswerDialog(kChooseTableTemplate, {DialogStep::Select(100, 1), DialogStep::Press(c.button)});
        NotingHost host;
        EXPECT_EQ(asst::AsstRunForViewKind(doc_, asst::kKindForm, host), c.result) << c.what;
        EXPECT_EQ(host.cancelled, c.result ? 0 : 1) << c.what;
        // The question comes before the layout is created, so a Cancel there has nothing to undo
        // and the layout count must be the same as before.
        if (!c.result) {
            EXPECT_EQ(host.mode, 2) << c.what << ": the view keeps its mode";
            EXPECT_EQ(host.activated, nullptr) << c.what;
            EXPECT_EQ(DocLayoutCount(doc_), layoutsBefore) << c.what << ": no layout left behind";
            continue;
        }
        ASSERT_NE(host.activated, nullptr) << c.what;
        auto* l = static_cast<LayoutRecord*>(GlobalLock(host.activated));
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->root->code, c.mainTable) << c.what;
        // The answer decides the main table alone; the fields of both tables are still placed.
        EXPECT_EQ(FieldObjects(l).size(), 2u) << c.what;
        GlobalUnlock(host.activated);
    }
}

// The panel layout over two tables: the panel's step moves off the body's
// table, and the form gets a repeating panel of the related table's rows
// beside a body whose one table is asked about by nobody.
TEST_F(FormAssistantTest, ThePanelLayoutRepeatsTheOtherTablesRowsInAPanel) {
    TableRecord* orders = schema::DocAppendTable(doc_);
    ASSERT_NE(orders, nullptr);
    std::strcpy(orders->displayName, "Orders");
    // These fields get the ids 0x00020001 and 0x00020002, which the last check looks for in the
    // panel.
    SetFields(orders, {{"ORDERNO", schema::kTypeNumber, 6}, {"ITEM", schema::kTypeText, 12}});
    app::PrefSetInt(asst::kPrefFormLayout, 2);
    std::string templateName;
    uint32_t panelTable = 0;
    platform::AnswerDialog(asst::kFormDialogTemplate,
                           {DialogStep::Run([&](HWND d) {
                                auto* dialog = dynamic_cast<asst::AAssistantDlg*>(CWnd::FromHandlePermanent(d));
                                if (dialog && dialog->CurrentTemplate()) templateName = dialog->CurrentTemplate()->name;
                            }),
                            DialogStep::Press(asst::kIdNext), AddField(0), DialogStep::Press(asst::kIdNext),
                            DialogStep::Run([&](HWND d) {
                                // Read before the panel's fields are added, so this is the table
                                // the page chose by itself when shown. The body is on table 1 of
                                // two, and 1 + 1 gives 2.
                                HWND combo = ::GetDlgItem(StepPage(d, 3), asst::kIdTableList);
                                const LRESULT at = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
                                // The table id is the upper half of the item data: 0x00020000
                                // gives 2.
                                panelTable = static_cast<uint32_t>(::SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0)) >> 16;
                            }),
                            AddField(0, 3), AddField(1, 3), DialogStep::Press(IDOK)});
    NotingHost host;
    ASSERT_EQ(asst::AsstRunForViewKind(doc_, asst::kKindForm, host), 1);
    EXPECT_EQ(templateName, "With a repeating panel");
    EXPECT_EQ(panelTable, 2u) << "the panel step offers the other table first";
    ASSERT_NE(host.activated, nullptr);
    auto* l = static_cast<LayoutRecord*>(GlobalLock(host.activated));
    ASSERT_NE(l, nullptr);
    // No answer is queued for a table question. The panel's step reports no tables to the
    // assistant, so the body's table 1 stays the one candidate.
    EXPECT_EQ(l->root->code, 1) << "the body's table is the main table, unasked";
    ASSERT_EQ(l->root->childCount, 1);
    // The panel hangs below the root part as its single child, with the detail table as its code.
    PartRecord* panel = l->root->children[0];
    EXPECT_EQ(panel->code, 2) << "the panel repeats the related table's rows";
    EXPECT_TRUE(panel->kind & kPartKindRepeated);
    EXPECT_GE(panel->kind & 0xFF, 1u);
    std::vector<uint32_t> inPanel, inBody;
    // The part that owns a field object decides its list, so a field placed in the wrong part
    // shows up in the wrong list.
    for (ObjSlot* s : FieldObjects(l)) (s->part.part == panel ? inPanel : inBody).push_back(FldData(s)->field);
    EXPECT_EQ(inBody, std::vector<uint32_t>{kName});
    // Both panel fields are of table 2 and keep the order in which the steps added them.
    EXPECT_EQ(inPanel, (std::vector<uint32_t>{0x00020001, 0x00020002}));
    GlobalUnlock(host.activated);
}

}  // namespace
