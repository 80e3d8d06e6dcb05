// The join options dialog through the answer hook: the statics name the two
// tables, the check boxes show and set bits 1 and 0 of each side's word and
// leave the other bits alone; Cancel changes nothing.
#include <algorithm>

#include "dialog_fixture.h"
#include "dialog_kit.h"
#include "join_options.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "VLMRES_ids.h"

namespace {

using platform::DialogStep;

// Runs the join options dialog without a user: each test hands AnswerDialog a list of steps, then
// calls DlgJoinOptionsRun, which opens the dialog and returns once a step has pressed a button.
// The steps must be queued first because the call blocks until then. The two option words go in by
// address, so the tests read the outcome from them and from the return value.
class JoinOptions : public DialogKitTest {
protected:
    void SetUp() override {
        DialogKitTest::SetUp();
        DlgInstallKit();
    }
};

TEST_F(JoinOptions, ChecksSetTheTwoLowBitsOfEachSide) {
    struct Case {
        std::vector<int> checked;
        uint16_t first, second;
    };
    // In each word 2 stands for the "all" box and 1 for the "only" box, while 0x10 and 0x20 are
    // bits the dialog does not own. In the first case the first word goes from 0x13 to 0x12 and
    // the second from 0x23 to 0x21.
    const Case cases[] = {
        {{IDC_JOIN_FIRST_ALL, IDC_JOIN_SECOND_ONLY}, 0x10 | 2, 0x20 | 1},
        {{IDC_JOIN_FIRST_ONLY, IDC_JOIN_SECOND_ALL}, 0x10 | 1, 0x20 | 2},
        {{}, 0x10, 0x20},
    };
    for (const Case& c : cases) {
        uint16_t first = 0x10 | 3, second = 0x20 | 3;  // every option on before
        std::vector<DialogStep> steps;
        // Each of the four boxes gets a step, checked or not, because a box left out would keep
        // the tick it opened with.
        for (int id : {IDC_JOIN_FIRST_ALL, IDC_JOIN_FIRST_ONLY, IDC_JOIN_SECOND_ALL, IDC_JOIN_SECOND_ONLY})
            steps.push_back(DialogStep::Check(
                id, std::find(c.checked.begin(), c.checked.end(), id) != c.checked.end() ? BST_CHECKED : BST_UNCHECKED));
        steps.push_back(DialogStep::Press(IDOK));
        platform::AnswerDialog(IDD_JOIN_OPTIONS, steps);
        EXPECT_EQ(DlgJoinOptionsRun("Orders", "Customers", &first, &second), IDOK);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
    }
}

TEST_F(JoinOptions, TheDialogShowsTheWordsAndNamesAndCancelKeepsThem) {
    // The two sides start with different options, so mixing up the sides or the bits would show in
    // the boxes.
    uint16_t first = 2, second = 1;
    std::string text;
    UINT shown[4] = {};
    // The reading step comes first, to catch the boxes as the dialog opened them. The check after
    // it would turn first into 3 if Cancel stored anything.
    platform::AnswerDialog(IDD_JOIN_OPTIONS, {DialogStep::Run([&](HWND d) {
                                                  char buffer[300] = {};
                                                  GetDlgItemTextA(d, IDC_JOIN_SECOND_ALL_TEXT, buffer, sizeof buffer);
                                                  text = buffer;
                                                  int i = 0;
                                                  for (int id : {IDC_JOIN_FIRST_ALL, IDC_JOIN_FIRST_ONLY,
                                                                 IDC_JOIN_SECOND_ALL, IDC_JOIN_SECOND_ONLY})
                                                      shown[i++] = IsDlgButtonChecked(d, id);
                                              }),
                                              DialogStep::Check(IDC_JOIN_FIRST_ONLY, BST_CHECKED),
                                              DialogStep::Press(IDCANCEL)});
    // Cancel comes back as 0, not as IDCANCEL.
    EXPECT_EQ(DlgJoinOptionsRun("Orders", "Customers", &first, &second), 0);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 1);
    // Both names must be found before their positions are compared: npos is the largest value, so
    // a missing "Customers" would pass the comparison alone.
    EXPECT_NE(text.find("Orders"), std::string::npos);
    EXPECT_NE(text.find("Customers"), std::string::npos);
    EXPECT_LT(text.find("Orders"), text.find("Customers")) << "the second side's texts name the first table first";
    EXPECT_EQ(shown[0], static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(shown[1], static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(shown[2], static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(shown[3], static_cast<UINT>(BST_CHECKED));
}

}  // namespace
