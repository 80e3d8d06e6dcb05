// The sort dialog as a user works it: the command that sorts through the
// dialog shows the real dialog (its template from the language bundle) on
// the view's table; the user clears the start order, moves two fields into
// it with their directions, takes a third out again and presses OK. The
// records then come in the order sqlite3's ORDER BY gives for the same
// python3-dbf rows, blank texts first.
#include "sort_fixture.h"

#include "VLMRES_ids.h"
#include "dialog_kit.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_listview.h"
#include "field_list_dialog.h"
#include "sort_view.h"
#include "view_context.h"
#include "vlmrexpr.h"

namespace {

using namespace sorttest;
using platform::DialogStep;

// The view's services with the program's own sort dialog.
class ViewWithSortDialog : public SortView {
public:
    bool SortDialog(uint16_t table, const ExpressionList* start, ExpressionList** sort) override {
        return sorts::SortServices::SortDialog(table, start, sort);
    }
};

class SortDialog : public Sorts {
protected:
    // Items with a blank one and two that differ only by case.
    static void SetUpTestSuite() {
        std::filesystem::remove(schema_test::EngineFolder() + "/data/rows.db");
        schema_test::PeerTables::Prepare(schema_test::kCustomerOrdersWriter, schema_test::kCustomerOrdersImport,
                                         "40 " + std::to_string(findtest::kOrders) + " 40 \"toy||food|Toy|book\"");
    }
    void SetUp() override {
        Sorts::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        saved_ = app::Neighbour();
        DlgInstallKit();
        DlgInstallFieldListRunner(&FldListRunForSort);
        savedDocument_ = app::CurrentView().document;
        app::CurrentView().document = doc_;
        view_.doc = doc_;
        view_.mainTable = kOrdersTable;
        sorts::InstallServices(&view_);
        app::SetMessageObserver([this](int id, UINT, const app::MsgArgs&) { messages_.push_back(id); });
    }
    void TearDown() override {
        app::SetMessageObserver(nullptr);
        app::CurrentView().document = savedDocument_;
        DlgInstallFieldListRunner(nullptr);
        app::InstallNeighbours(saved_);
        Sorts::TearDown();
    }

    // A step that selects the line of a list whose item data is the field,
    // as a click does (the list tells the dialog of the change). The chosen
    // fields are a list view, the offered ones a list box.
    DialogStep Pick(int list, uint16_t table, const char* field) {
        const uint32_t id = Id(table, field);
        return DialogStep::Run([list, id](HWND dialog) {
            const std::vector<uint32_t> fields = Fields(dialog, list);
            const auto found = std::find(fields.begin(), fields.end(), id);
            ASSERT_NE(found, fields.end()) << "field " << id << " is not in list " << list;
            const auto at = static_cast<WPARAM>(found - fields.begin());
            if (list == IDC_SORT_CHOSEN) {
                LVITEMA state{};
                state.stateMask = LVIS_SELECTED;
                SendDlgItemMessageA(dialog, list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(&state));
                state.state = LVIS_SELECTED;
                SendDlgItemMessageA(dialog, list, LVM_SETITEMSTATE, at, reinterpret_cast<LPARAM>(&state));
                return;
            }
            SendDlgItemMessageA(dialog, list, LB_SETCURSEL, at, 0);
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(list, LBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, list)));
        });
    }
    // The fields of a list, in order (the low half of the item data).
    static std::vector<uint32_t> Fields(HWND dialog, int list) {
        std::vector<uint32_t> fields;
        if (list == IDC_SORT_CHOSEN) {
            const LRESULT count = SendDlgItemMessageA(dialog, list, LVM_GETITEMCOUNT, 0, 0);
            for (LRESULT i = 0; i < count; ++i) {
                LVITEMA item{};
                item.mask = LVIF_PARAM;
                item.iItem = static_cast<int>(i);
                SendDlgItemMessageA(dialog, list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
                fields.push_back(static_cast<uint32_t>(item.lParam));
            }
            return fields;
        }
        const LRESULT count = SendDlgItemMessageA(dialog, list, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i)
            fields.push_back(static_cast<uint32_t>(SendDlgItemMessageA(dialog, list, LB_GETITEMDATA, i, 0)));
        return fields;
    }
    static bool Has(const std::vector<uint32_t>& fields, uint32_t field) {
        return std::find(fields.begin(), fields.end(), field) != fields.end();
    }

    ViewWithSortDialog view_;
    app::Neighbours saved_;
    DocumentRecord* savedDocument_ = nullptr;
    std::vector<int> messages_;
};

TEST_F(SortDialog, AUserSortsByTwoFieldsThroughTheDialog) {
    ExpressionList* start = SortOn({Id(kOrdersTable, "ORDNO")}, {sorts::kDescending});
    view_.foundSetSort = start;
    const uint32_t ordno = Id(kOrdersTable, "ORDNO"), item = Id(kOrdersTable, "ITEM");
    const uint32_t amount = Id(kOrdersTable, "AMOUNT"), custno = Id(kOrdersTable, "CUSTNO");
    std::vector<uint32_t> startChosen, startOffered, endChosen, endOffered;
    platform::AnswerDialog(
        IDD_SORT_FIELDS,
        {DialogStep::Run([&](HWND dialog) {
             startChosen = Fields(dialog, IDC_SORT_CHOSEN);
             startOffered = Fields(dialog, IDC_SORT_OFFERED);
         }),
         DialogStep::Press(IDC_SORT_CLEAR),
         Pick(IDC_SORT_OFFERED, kOrdersTable, "ITEM"), DialogStep::Press(IDC_SORT_ADD),
         Pick(IDC_SORT_OFFERED, kOrdersTable, "AMOUNT"), DialogStep::Select(IDC_SORT_DIRECTION, 1),
         DialogStep::Press(IDC_SORT_ADD),
         Pick(IDC_SORT_OFFERED, kOrdersTable, "CUSTNO"), DialogStep::Press(IDC_SORT_ADD),
         Pick(IDC_SORT_CHOSEN, kOrdersTable, "CUSTNO"), DialogStep::Press(IDC_SORT_REMOVE),
         DialogStep::Run([&](HWND dialog) {
             endChosen = Fields(dialog, IDC_SORT_CHOSEN);
             endOffered = Fields(dialog, IDC_SORT_OFFERED);
         }),
         DialogStep::Press(IDOK)});
    EXPECT_EQ(sorts::SortCurrentView(), 1) << "the dialog was shown and sorted";

    EXPECT_EQ(startChosen, std::vector<uint32_t>{ordno}) << "the found set's sort is the start order";
    EXPECT_FALSE(Has(startOffered, ordno)) << "a chosen field is not offered again";
    EXPECT_TRUE(Has(startOffered, item));
    EXPECT_EQ(endChosen, (std::vector<uint32_t>{item, amount})) << "cleared, two moved in, the third taken out";
    EXPECT_TRUE(Has(endOffered, ordno) && Has(endOffered, custno)) << "cleared and removed fields are offered again";
    EXPECT_FALSE(Has(endOffered, item) || Has(endOffered, amount));
    ASSERT_EQ(view_.runs.size(), 1u);
    EXPECT_EQ(view_.runs[0].second, sorts::kRunResortCurrent);
    EXPECT_EQ(view_.lastOrder,
              SqliteOrder("SELECT ORDNO FROM orders ORDER BY ITEM COLLATE NOCASE, AMOUNT DESC"));
    EXPECT_TRUE(messages_.empty());
    exprDelS(start);
}

TEST_F(SortDialog, CancelOrAnEmptyOrderLeavesTheRecordsAsTheyAre) {
    platform::AnswerDialog(IDD_SORT_FIELDS, {Pick(IDC_SORT_OFFERED, kOrdersTable, "ITEM"),
                                             DialogStep::Press(IDC_SORT_ADD), DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(sorts::SortCurrentView(), 0);
    platform::AnswerDialog(IDD_SORT_FIELDS, {DialogStep::Press(IDOK)});
    EXPECT_EQ(sorts::SortCurrentView(), 0) << "nothing chosen: no sort";
    EXPECT_TRUE(view_.runs.empty());
}

// The dialog's procedure leaves what it does not handle to the default
// dialog processing: its paint is taken (a pending one would be dispatched
// again and again, starving the screen) and Escape cancels.
TEST_F(SortDialog, TheDialogIsPaintedAndEscapeCancels) {
    BOOL paintLeft = TRUE;
    platform::AnswerDialog(IDD_SORT_FIELDS, {DialogStep::Run([&](HWND dialog) {
                                                 UpdateWindow(dialog);
                                                 paintLeft = GetUpdateRect(dialog, nullptr, FALSE);
                                             }),
                                             DialogStep::Key(VK_ESCAPE)});
    EXPECT_EQ(sorts::SortCurrentView(), 0);
    EXPECT_FALSE(paintLeft) << "the dialog's paint was never validated";
    EXPECT_TRUE(view_.runs.empty());
}

}  // namespace
