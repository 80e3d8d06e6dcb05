// Replace Field Contents' dialog through the dialog answer hook: values and
// formulas checked against the field's type, the empty value confirmed, and
// only the fields placed on the layout offered.
#include "fielddef_fixture.h"
#include "fill_dialog.h"
#include "formulas.h"
#include "platform/win_controls.h"
#include "platform/win_memory.h"
#include "replace_field.h"
#include "view_context.h"

namespace {

using fdtest::F;
using platform::DialogStep;

// The current layout: its main table and the fields placed on it.
class Layout : public app::ViewsServices {
public:
    // Ids in the order they are visited; a test's expectations follow from this list.
    std::vector<uint32_t> placed;
    uint16_t LayoutMainTable(HGLOBAL) override { return 1; }
    // The layout pointer is ignored: references come from placed and are numbered from 1, so the
    // first id is visited as reference 1.
    void LayoutVisitFieldRefs(const void*, FieldRefVisitor visit, void* user) override {
        for (size_t i = 0; i < placed.size(); ++i) visit(static_cast<uint32_t>(i + 1), placed[i], user);
    }
};

class FillTest : public fdtest::FieldDefTest {
protected:
    void SetUp() override {
        FieldDefTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone. Without this check
        // the code below would go on with a document that may be null.
        if (HasFatalFailure()) return;
        // Replaces the base fields to add Born, a date, as the fourth. Town, F(1, 3), is the one
        // left off the layout in the next statement.
        fdtest::SetFields(schema::DocGetTable(doc, 1),
                          {{"Name", 1, 30}, {"Age", 0, 3, 0}, {"Town", 1, 20}, {"Born", 2, 0}});
        layout.placed = {F(1, 1), F(1, 2), F(1, 4)};
        // Copying the installed set keeps the records service of the base fixture while the layout
        // service is added.
        app::Neighbours n = app::Neighbour();
        n.views = &layout;
        app::InstallNeighbours(n);
        app::CurrentView().document = doc;
        app::CurrentView().layout = &layout;
        DlgInstallReplaceFieldRunner(&FillDialogRun);
    }
    void TearDown() override {
        DlgInstallReplaceFieldRunner(nullptr);
        // The view points at the document and the layout, so it is emptied before the base
        // TearDown destroys the document.
        app::CurrentView() = app::CurrentViewContext{};
        FieldDefTest::TearDown();
    }
    // Runs the command's dialog on a field with the typed text; the text it
    // hands back ("<cancelled>" for none) and the formula flag.
    std::pair<std::string, int> Fill(uint32_t field, const char* text, bool formula, std::vector<DialogStep> after = {}) {
        // The closing Cancel is for a dialog that OK left open: a refused value then comes back as
        // a null handle instead of leaving the dialog waiting.
        std::vector<DialogStep> steps{DialogStep::SetText(IDC_FILL_TEXT, text)};
        if (formula) steps.push_back(DialogStep::Check(IDC_FILL_IS_FORMULA, BST_CHECKED));
        steps.push_back(DialogStep::Press(IDOK));
        for (DialogStep& s : after) steps.push_back(std::move(s));
        steps.push_back(DialogStep::Press(IDCANCEL));
        platform::AnswerDialog(IDD_FILL_FIELD, std::move(steps));
        uint32_t id = field;
        // Starts at a value the dialog is not expected to give. The refused cases want 0, which
        // shows that the flag is written on that path too.
        int isFormula = -1;
        HGLOBAL chosen = DlgReplaceField(doc, &id, nullptr, &isFormula);
        if (!chosen) return {"<cancelled>", isFormula};
        // The text is copied out while the block is locked; the caller owns the handle and frees
        // it afterwards.
        std::string got = static_cast<const char*>(GlobalLock(chosen));
        GlobalUnlock(chosen);
        GlobalFree(chosen);
        EXPECT_EQ(id, field);
        return {got, isFormula};
    }

    Layout layout;
};

TEST_F(FillTest, ValuesAndFormulasAreCheckedAgainstTheFieldsType) {
    struct Case {
        const char* what;
        uint32_t field;
        const char* text;
        bool formula;
        std::string wantText;
        int wantFormula;
        bool refused;  // message 33454 shown
    };
    // The formula's type decides, not its syntax: Born and Age both compile, yet a date is refused
    // for a number field and a number for a date field. Text into number and number into text
    // pass.
    const Case cases[] = {
        {"a value", F(1, 2), "42", false, "42", 0, false},
        {"a plain number in formula mode passes uncompiled", F(1, 2), "42", true, "42", 1, false},
        {"a date formula for a number field", F(1, 2), "Born", true, "<cancelled>", 0, true},
        {"a text formula for a number field", F(1, 2), "Name", true, "Name", 1, false},
        {"a number formula for a text field", F(1, 1), "Age * 2", true, "Age * 2", 1, false},
        {"a number formula for a date field", F(1, 4), "Age", true, "<cancelled>", 0, true},
        {"text in a text field", F(1, 1), "Ann", false, "Ann", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Messages pile up in the fixture, so an earlier refusal would otherwise count for this
        // case.
        shown.clear();
        const auto [text, formula] = Fill(c.field, c.text, c.formula);
        EXPECT_EQ(text, c.wantText);
        EXPECT_EQ(formula, c.wantFormula);
        // Compared both ways: a refused case must show the message and an accepted one must not.
        EXPECT_EQ(Shown(IDS_MSG_FILL_FORMULA_UNSUITED), c.refused);
    }
}

TEST_F(FillTest, AnEmptyValueIsConfirmedFirst) {
    // With No the dialog stays open after OK, and the Cancel that Fill queued at the end closes
    // it.
    platform::AnswerDialog(IDD_MSGBOX_YESNO, {DialogStep::Press(IDNO)});
    EXPECT_EQ(Fill(F(1, 1), "", false).first, "<cancelled>") << "No: the dialog stays";
    EXPECT_TRUE(Shown(IDS_MSG_FILL_EMPTY));
    platform::AnswerDialog(IDD_MSGBOX_YESNO, {DialogStep::Press(IDYES)});
    // An accepted empty value is a real handle holding an empty string, which Fill reports as ""
    // and not as "<cancelled>".
    EXPECT_EQ(Fill(F(1, 1), "", false).first, "");
}

TEST_F(FillTest, OnlyFieldsPlacedOnTheLayoutAreOffered) {
    EXPECT_EQ(FldMarkUsedOnLayout(), 3);
    std::vector<uint32_t> offered;
    // The list is read from inside the open dialog, since its controls are gone once
    // DlgReplaceField returns. Each item's data is a field id.
    platform::AnswerDialog(IDD_FILL_FIELD, {DialogStep::Run([&](HWND d) {
                                                for (LRESULT i = 0, n = SendDlgItemMessageA(d, IDC_FILL_FIELDS, LB_GETCOUNT, 0, 0); i < n; ++i)
                                                    offered.push_back(static_cast<uint32_t>(
                                                        SendDlgItemMessageA(d, IDC_FILL_FIELDS, LB_GETITEMDATA, i, 0)));
                                            }),
                                            DialogStep::Press(IDOK)});
    uint32_t id = F(1, 3);  // not placed: OK stays disabled
    int formula = 0;
    EXPECT_EQ(DlgReplaceField(doc, &id, nullptr, &formula), nullptr);
    // Town is missing although it belongs to the table, and the others keep the order of the
    // fields.
    EXPECT_EQ(offered, (std::vector<uint32_t>{F(1, 1), F(1, 2), F(1, 4)}));
    // The layout service stays installed and still lists three fields; clearing the view's layout
    // alone must bring the count to 0.
    app::CurrentView().layout = nullptr;
    EXPECT_EQ(FldMarkUsedOnLayout(), 0) << "no layout, nothing to fill";
}

}  // namespace
