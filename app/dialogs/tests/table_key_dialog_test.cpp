// The key question of a new table through the answer hook and through the
// kit's interface: the automatic key is offered first, choosing fields in
// the list answers with exactly those fields, OK waits for a field while
// the chosen-fields answer is on, and Cancel leaves the marks alone.
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "dialog_kit.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "table_key_dialog.h"
#include "VLMRES_ids.h"

namespace {

using platform::DialogStep;

const char* const kFields[] = {"Name", "Code", "Born"};

class TableKey : public DialogKitTest {
protected:
    void SetUp() override {
        DialogKitTest::SetUp();
        DlgInstallKit();
    }
    // Selects list lines as a click would, with the list's notification.
    static DialogStep ChooseLines(std::vector<int> lines) {
        return DialogStep::Run([lines](HWND d) {
            for (int line : lines) SendDlgItemMessageA(d, IDC_TABLE_KEY_FIELDS, LB_SETSEL, TRUE, line);
            SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_TABLE_KEY_FIELDS, LBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(GetDlgItem(d, IDC_TABLE_KEY_FIELDS)));
        });
    }
};

TEST_F(TableKey, AnswersWithTheChosenFieldsOrTheAutomaticKey) {
    struct Case {
        const char* what;
        std::vector<DialogStep> steps;
        int answer;
        std::vector<uint8_t> chosen;  // after the dialog (7 before)
    };
    const Case cases[] = {
        {"OK at once", {DialogStep::Press(IDOK)}, 2, {7, 7, 7}},
        {"two fields", {ChooseLines({0, 2}), DialogStep::Press(IDOK)}, 1, {1, 0, 1}},
        {"fields, then the automatic key again",
         {ChooseLines({1}), DialogStep::Check(IDC_TABLE_KEY_AUTOMATIC, BST_CHECKED), DialogStep::Press(IDOK)},
         2,
         {7, 7, 7}},
        {"cancelled after a choice", {ChooseLines({1}), DialogStep::Press(IDCANCEL)}, 0, {7, 7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> chosen(3, 7);
        platform::AnswerDialog(IDD_TABLE_KEY, c.steps);
        EXPECT_EQ(app::Neighbour().dialogs->TableKeyDialog("Orders", kFields, 3, chosen.data()), c.answer);
        EXPECT_EQ(chosen, c.chosen);
    }
}

TEST_F(TableKey, ShowsTheTableAndItsFieldsAndWaitsForAChosenField) {
    std::string text;
    std::vector<std::string> lines;
    bool okWithoutField = true, listWhileAutomatic = true;
    std::vector<uint8_t> chosen(3, 7);
    platform::AnswerDialog(
        IDD_TABLE_KEY,
        {DialogStep::Run([&](HWND d) {
             char buffer[512] = {};
             GetDlgItemTextA(d, IDC_TABLE_KEY_TEXT, buffer, sizeof buffer);
             text = buffer;
             const int n = static_cast<int>(SendDlgItemMessageA(d, IDC_TABLE_KEY_FIELDS, LB_GETCOUNT, 0, 0));
             for (int i = 0; i < n; ++i) {
                 char line[64] = {};
                 SendDlgItemMessageA(d, IDC_TABLE_KEY_FIELDS, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line));
                 lines.push_back(line);
             }
             listWhileAutomatic = IsWindowEnabled(GetDlgItem(d, IDC_TABLE_KEY_FIELDS));
         }),
         DialogStep::Check(IDC_TABLE_KEY_CHOSEN, BST_CHECKED),
         DialogStep::Run([&](HWND d) { okWithoutField = IsWindowEnabled(GetDlgItem(d, IDOK)); }),
         // OK without a field keeps the dialog open.
         DialogStep::Press(IDOK), ChooseLines({1}), DialogStep::Press(IDOK)});
    EXPECT_EQ(DlgTableKeyRun("Orders", kFields, 3, chosen.data()), 1);
    EXPECT_EQ(chosen, (std::vector<uint8_t>{0, 1, 0}));
    EXPECT_NE(text.find("Orders"), std::string::npos) << text;
    EXPECT_EQ(lines, (std::vector<std::string>{"Name", "Code", "Born"}));
    EXPECT_FALSE(listWhileAutomatic);
    EXPECT_FALSE(okWithoutField);
}

}  // namespace
