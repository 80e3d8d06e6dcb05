// Choosing the fields of a new table through the dialog answer hook: the
// added field's made-up name, removing it again, and OK with nothing chosen.
#include <cstring>

#include "field_select_dialog.h"
#include "fielddef_fixture.h"
#include "platform/win_controls.h"

namespace {

using platform::DialogStep;

// Runs the field selection dialog on four named entries and one spare, with the user's steps
// queued beforehand. The entries and the count go in by pointer and are changed by the run, so
// each test checks three things afterwards: the return value, the count and the states left in the
// entries.
class FieldSelectTest : public fdtest::FieldDefTest {
protected:
    void SetUp() override {
        FieldDefTest::SetUp();
        for (const char* name : {"Name", "Key_name", "Key_name0", "Town"}) {
            FieldSelectEntry e;
            std::strcpy(e.name, name);
            entries.push_back(e);
        }
        entries[3].state = kFieldPreselected;
        // The dialog gets a raw pointer and cannot grow the vector, so the fifth entry must exist
        // before the run. The count stays at 4 and so does not cover it.
        entries.emplace_back();  // room for the added field
    }
    int Run(std::vector<DialogStep> steps, FieldSelectOptions options) {
        platform::AnswerDialog(IDD_FIELD_SELECT, std::move(steps));
        return FieldSelectDialogRun(doc, 1, entries.data(), &count, options);
    }
    std::vector<FieldSelectEntry> entries;
    uint32_t count = 4;
};

TEST_F(FieldSelectTest, TheAddedFieldGetsTheFirstFreeNameAndIsKeptOnOk) {
    std::string firstLine;
    const int result = Run({DialogStep::Press(IDC_FIELD_SELECT_ADD), DialogStep::Run([&](HWND d) {
                                char text[64] = {};
                                SendDlgItemMessageA(d, IDC_FIELD_SELECT_LIST, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
                                firstLine = text;
                            }),
                            DialogStep::Press(IDOK)},
                           {true, false, 7});
    EXPECT_EQ(result, 2);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(firstLine, "Key_name1") << "Key_name and Key_name0 are taken";
    EXPECT_STREQ(entries[4].name, "Key_name1");
    EXPECT_EQ(entries[4].state, kFieldAdded);
    EXPECT_EQ(entries[4].type, 7u);
    // Adding made the new field the only selected line.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(entries[i].state, kFieldNotSelected) << entries[i].name;
}

TEST_F(FieldSelectTest, RemovingTheAddedFieldLeavesTheCountAndAnswersOne) {
    EXPECT_EQ(Run({DialogStep::Press(IDC_FIELD_SELECT_ADD), DialogStep::Press(IDC_FIELD_SELECT_REMOVE),
                   DialogStep::Run([](HWND d) {
                       // Adding had moved the selection to the new field, so Town is selected
                       // again by hand. LB_SETSEL sends no notification itself, hence the
                       // LBN_SELCHANGE after it.
                       SendDlgItemMessageA(d, IDC_FIELD_SELECT_LIST, LB_SETSEL, TRUE, 3);
                       SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_FIELD_SELECT_LIST, LBN_SELCHANGE), 0);
                   }),
                   DialogStep::Press(IDOK)},
                  {true, false, 0}),
              1);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(entries[3].state, kFieldSelected);
    EXPECT_EQ(entries[0].state, kFieldNotSelected);
}

TEST_F(FieldSelectTest, OkWithNothingChosenOnlyWhenTheSourceAllowsIt) {
    const auto clear = DialogStep::Run([](HWND d) {
        // Index -1 deselects every line of a multiple-selection list.
        SendDlgItemMessageA(d, IDC_FIELD_SELECT_LIST, LB_SETSEL, FALSE, -1);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_FIELD_SELECT_LIST, LBN_SELCHANGE), 0);
    });
    // OK is refused here and the dialog stays open, so a Cancel step has to end the run. This run
    // goes first because it leaves Town preselected for the next one.
    EXPECT_EQ(Run({clear, DialogStep::Press(IDOK), DialogStep::Press(IDCANCEL)}, {false, false, 0}), 0);
    EXPECT_EQ(entries[3].state, kFieldPreselected) << "Cancel marks nothing";
    EXPECT_EQ(Run({clear, DialogStep::Press(IDOK)}, {false, true, 0}), 1);
    EXPECT_EQ(entries[3].state, kFieldNotSelected);
}

}  // namespace
