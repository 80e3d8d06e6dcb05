// The join type dialog on the headless window manager over two joined
// tables: the button of the join's kind is checked, OK writes the chosen
// kind (and the FROM list then writes an outer join), Cancel keeps it, and
// lines go only to rows in view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chosen_tables.h"
#include "join_canvas_fixture.h"
#include "join_type_dialog.h"
#include "query_clauses.h"

namespace {

using platform::DialogStep;

class JoinTypeTest : public jctest::JoinCanvasTest {
protected:
    void SetUp() override {
        JoinCanvasTest::SetUp();
        if (HasFatalFailure()) return;
        Tables({"ORDERS", "CLIENTS"});
        join = Join(1, 3, 2, 1);
    }
    uint16_t join = 0;
};

// Each row: the kind before, what the user does, the button checked when
// the dialog opened, and the kind after.
TEST_F(JoinTypeTest, OkWritesTheChosenKindAndCancelKeepsIt) {
    struct Case {
        uint16_t before;
        int choose;  // a kind button, 0 none
        int button;  // IDOK or IDCANCEL
        int checkedAtOpen;
        uint16_t after;
    };
    const Case cases[] = {
        {1, 567, IDCANCEL, 566, 1},  // Cancel keeps the kind
        {1, 567, IDOK, 566, 2},
        {2, 568, IDOK, 567, 3},
        {3, 566, IDOK, 568, 1},
        {0, 0, IDOK, 0, 0},          // no kind: nothing checked, OK keeps none
        {0, 567, IDCANCEL, 0, 0},
    };
    for (const Case& c : cases) {
        joins::JoinSetKind(doc, join, c.before);
        int checked = -1;
        std::vector<DialogStep> steps{DialogStep::Run([&](HWND d) {
            checked = 0;
            for (int id : {kAsstJoinInnerButton, kAsstJoinOuterFirstButton, kAsstJoinOuterSecondButton})
                if (IsDlgButtonChecked(d, id) == BST_CHECKED) checked = id;
        })};
        if (c.choose)
            steps.push_back(DialogStep::Run([&](HWND d) {
                for (int id : {kAsstJoinInnerButton, kAsstJoinOuterFirstButton, kAsstJoinOuterSecondButton})
                    CheckDlgButton(d, id, id == c.choose ? BST_CHECKED : BST_UNCHECKED);
            }));
        steps.push_back(DialogStep::Press(c.button));
        platform::AnswerDialog(kAsstTemplateJoinType, steps);
        EXPECT_EQ(AsstRunJoinTypeDialog(nullptr, doc, join, MakeFieldId(1, 3), MakeFieldId(2, 1)), 0);
        EXPECT_EQ(checked, c.checkedAtOpen) << "kind " << c.before;
        EXPECT_EQ(joins::JoinGetKind(doc, join), c.after) << "kind " << c.before << " then " << c.choose;
    }
}

// The lists show the join's tables, the given fields chosen, disabled; a
// join made outer by the dialog is written inside the FROM list's outer
// join and no longer as an inner-join condition.
TEST_F(JoinTypeTest, TheListsShowTheJoinedFieldsAndAnOuterJoinMovesIntoTheFromList) {
    std::vector<std::string> titles;
    std::vector<int> chosen;
    bool anyEnabled = false;
    platform::AnswerDialog(kAsstTemplateJoinType,
                           {DialogStep::Run([&](HWND d) {
                                for (const auto& pair : kAsstJoinTypeLists)
                                    for (int id : pair) {
                                        HWND list = GetDlgItem(d, id);
                                        char text[64] = {};
                                        GetWindowTextA(list, text, sizeof text);
                                        titles.push_back(text);
                                        chosen.push_back(static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0)));
                                        anyEnabled = anyEnabled || IsWindowEnabled(list);
                                    }
                                CheckDlgButton(d, kAsstJoinInnerButton, BST_UNCHECKED);
                                CheckDlgButton(d, kAsstJoinOuterFirstButton, BST_CHECKED);
                            }),
                            DialogStep::Press(IDOK)});
    AsstChosenTableList chosenTables(doc);
    ASSERT_TRUE(chosenTables.Add(1));
    ASSERT_TRUE(chosenTables.Add(2));
    ASSERT_TRUE(AsstInnerJoinText(doc, nullptr).has_value());
    AsstRunJoinTypeDialog(nullptr, doc, join, MakeFieldId(1, 3), MakeFieldId(2, 1));
    EXPECT_EQ(titles, (std::vector<std::string>{"ORDERS", "CLIENTS", "ORDERS", "CLIENTS", "ORDERS", "CLIENTS"}));
    EXPECT_EQ(chosen, (std::vector<int>{2, 0, 2, 0, 2, 0})) << "CODE of ORDERS and ID of CLIENTS";
    EXPECT_FALSE(anyEnabled);
    EXPECT_EQ(joins::JoinGetKind(doc, join), joins::kJoinOuterA);
    const std::optional<std::string> from = AsstChosenFromList(chosenTables, nullptr);
    ASSERT_TRUE(from);
    EXPECT_EQ(from->find(" {oj "), 0u) << *from;
    EXPECT_NE(from->find(" LEFT OUTER JOIN "), std::string::npos) << *from;
    EXPECT_FALSE(AsstInnerJoinText(doc, nullptr).has_value()) << "an outer join is no WHERE condition";
}

// Rows in view of a list of six visible rows, and where a list starts so
// that a row stands in its middle.
TEST(JoinTypeRows, ALineGoesOnlyToARowInView) {
    struct Case {
        int index, top;
        bool shown;
    };
    for (const Case& c : {Case{0, 0, true}, Case{5, 0, true}, Case{6, 0, false}, Case{2, 3, false},
                          Case{3, 3, true}, Case{8, 3, true}, Case{9, 3, false}})
        EXPECT_EQ(AsstJoinTypeRowShown(c.index, c.top, 6), c.shown) << c.index << " from " << c.top;
    EXPECT_EQ(AsstJoinTypeTopIndex(1, 6), 0);
    EXPECT_EQ(AsstJoinTypeTopIndex(3, 6), 0);
    EXPECT_EQ(AsstJoinTypeTopIndex(10, 6), 7);
    EXPECT_EQ(AsstJoinTypeTopIndex(10, 1), 10);
}

}  // namespace
