// The field list as a user works it, through the dialog answer hook: summary
// fields chosen by their placements on the current layout, Clear, one set
// per table in the per-table mode, a field that comes twice; and the
// window-less building of a sort from field ids.
#include <algorithm>

#include "field_list_dialog.h"
#include "formulas.h"
#include "fielddef_fixture.h"
#include "platform/win_controls.h"
#include "platform/win_listview.h"
#include "sort_keys.h"
#include "sort_list.h"
#include "test_documents.h"
#include "view_context.h"

namespace {

using fdtest::F;
using platform::DialogStep;

// The current layout as the field list asks for it: where each field is
// placed (reference index, field id).
class PlacedFields : public app::ViewsServices {
public:
    std::vector<std::pair<uint32_t, uint32_t>> refs;
    void LayoutVisitFieldRefs(const void*, FieldRefVisitor visit, void* user) override {
        for (auto [index, field] : refs) visit(index, field, user);
    }
};

constexpr uint32_t kTotal = MakeFieldId(kTableCalculated, 1);

class FieldListTest : public fdtest::FieldDefTest {
protected:
    void SetUp() override {
        FieldDefTest::SetUp();
        if (HasFatalFailure()) return;
        TableRecord* calc = schema::DocGetTable(doc, kTableCalculated);
        fdtest::SetFields(calc, {{"Total", 0, 0, -1}});
        ASSERT_EQ(schema::FormulaCompile("Sum(Age)", doc, 1, 0, &calc->fields[0].formula), 0);
        // Marked a summary as the calculation order marks it: without a
        // summary part of its own it is no sort key by itself.
        calc->fields[0].formula[2] |= static_cast<uint8_t>(sorts::kFormulaSummary);
        app::Neighbours n = app::Neighbour();
        n.views = &layout;
        app::InstallNeighbours(n);
        app::CurrentView().document = doc;
        app::CurrentView().layout = &layout;
        app::CurrentView().layoutHandle = reinterpret_cast<HGLOBAL>(&layout);
    }
    void TearDown() override {
        for (ExpressionList* set : sets)
            if (set) exprDelS(set);
        app::CurrentView() = app::CurrentViewContext{};
        FieldDefTest::TearDown();
    }

    // Runs the dialog on the request with the steps; its result.
    int Run(std::vector<DialogStep> steps, uint16_t mode = 1) {
        request.mode = mode;
        request.setCount = static_cast<int16_t>(sets.size());
        request.sets = sets.data();
        platform::AnswerDialog(IDD_SORT_FIELDS, std::move(steps));
        return FldListDialogRun(&request);
    }
    static std::vector<uint32_t> Items(HWND dialog, int list) {
        std::vector<uint32_t> ids;
        if (list == IDC_SORT_CHOSEN) {
            for (LRESULT i = 0, n = SendDlgItemMessageA(dialog, list, LVM_GETITEMCOUNT, 0, 0); i < n; ++i) {
                LVITEMA item{};
                item.mask = LVIF_PARAM;
                item.iItem = static_cast<int>(i);
                SendDlgItemMessageA(dialog, list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
                ids.push_back(static_cast<uint32_t>(item.lParam));
            }
            return ids;
        }
        for (LRESULT i = 0, n = SendDlgItemMessageA(dialog, list, LB_GETCOUNT, 0, 0); i < n; ++i)
            ids.push_back(static_cast<uint32_t>(SendDlgItemMessageA(dialog, list, LB_GETITEMDATA, i, 0)));
        return ids;
    }
    static bool Has(const std::vector<uint32_t>& ids, uint32_t id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }
    // Selects the field's line of an offered list as a click does.
    static DialogStep Pick(int list, uint32_t id) {
        return DialogStep::Run([list, id](HWND dialog) {
            const std::vector<uint32_t> ids = Items(dialog, list);
            const auto at = std::find(ids.begin(), ids.end(), id);
            ASSERT_NE(at, ids.end()) << "field " << std::hex << id << " is not in list " << std::dec << list;
            SendDlgItemMessageA(dialog, list, LB_SETCURSEL, static_cast<WPARAM>(at - ids.begin()), 0);
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(list, LBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, list)));
        });
    }
    static DialogStep Note(std::vector<uint32_t>* seen, int list) {
        return DialogStep::Run([seen, list](HWND dialog) { *seen = Items(dialog, list); });
    }
    // The fields each part of a set refers to first.
    static std::vector<uint32_t> Keys(const ExpressionList* set) {
        std::vector<uint32_t> keys;
        for (uint32_t k = 0; k < sorts::SortListKeyCount(set); ++k) keys.push_back(sorts::SortListKeyField(set, k));
        return keys;
    }

    PlacedFields layout;
    FieldListRequest request;
    std::vector<ExpressionList*> sets{nullptr};
};

// A summary placed twice stays offered until both placements are chosen;
// each placement is chosen as its own placed instance. Clear brings every
// field back.
TEST_F(FieldListTest, ASummaryPlacedTwiceIsOfferedUntilBothPlacementsAreChosenAndClearBringsAllBack) {
    layout.refs = {{3, kTotal}, {7, F(1, 1)}, {9, kTotal}};
    std::vector<uint32_t> summariesAfterOne, summariesAfterTwo, chosen, offeredCleared, summariesCleared;
    LRESULT placementsFirst = 0, placementsSecond = 0;
    const int result = Run({
        Pick(IDC_SORT_SUMMARIES, kTotal),
        DialogStep::Run([&](HWND d) { placementsFirst = SendDlgItemMessageA(d, IDC_SORT_PLACEMENT, CB_GETCOUNT, 0, 0); }),
        DialogStep::Press(IDC_SORT_ADD),
        Note(&summariesAfterOne, IDC_SORT_SUMMARIES),
        Pick(IDC_SORT_SUMMARIES, kTotal),
        DialogStep::Run([&](HWND d) { placementsSecond = SendDlgItemMessageA(d, IDC_SORT_PLACEMENT, CB_GETCOUNT, 0, 0); }),
        DialogStep::Press(IDC_SORT_ADD),
        Note(&summariesAfterTwo, IDC_SORT_SUMMARIES),
        Note(&chosen, IDC_SORT_CHOSEN),
        Pick(IDC_SORT_OFFERED, F(1, 2)),
        DialogStep::Press(IDC_SORT_ADD),
        DialogStep::Press(IDC_SORT_CLEAR),
        Note(&offeredCleared, IDC_SORT_OFFERED),
        Note(&summariesCleared, IDC_SORT_SUMMARIES),
        DialogStep::Press(IDCANCEL),
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(placementsFirst, 2);
    EXPECT_EQ(placementsSecond, 1) << "the chosen placement is not offered again";
    EXPECT_TRUE(Has(summariesAfterOne, kTotal)) << "one of two placements chosen";
    EXPECT_FALSE(Has(summariesAfterTwo, kTotal)) << "both placements chosen";
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(FieldIdTable(chosen[0]), kTablePlacedCalc);
    EXPECT_EQ(FieldIdTable(chosen[1]), kTablePlacedCalc);
    EXPECT_NE(chosen[0], chosen[1]) << "each placement its own instance";
    EXPECT_EQ(offeredCleared, (std::vector<uint32_t>{F(1, 1), F(1, 2), F(1, 3)}));
    EXPECT_EQ(summariesCleared, std::vector<uint32_t>{kTotal});
    EXPECT_EQ(sets[0], nullptr) << "Cancel stores nothing";
}

// The per-table mode keeps one set per table: switching tables stores the
// set of the table left, and Cancel does not undo that store.
TEST_F(FieldListTest, PerTableModeKeepsASetPerTableAndCancelKeepsEarlierStores) {
    const uint16_t towns = fieldtest::AddTable(doc, "Towns");
    fdtest::SetFields(schema::DocGetTable(doc, towns), {{"Place", 1, 20}, {"Size", 0, 5, 0}});
    sets = {nullptr, nullptr};
    std::vector<uint32_t> offeredTowns, summaries;
    bool sectionShown = true;
    const int result = Run(
        {Pick(IDC_SORT_OFFERED, F(1, 3)), DialogStep::Press(IDC_SORT_ADD),
         DialogStep::Run([&](HWND d) {
             sectionShown = IsWindowVisible(GetDlgItem(d, IDC_SORT_SUMMARY_SECTION));
             summaries = Items(d, IDC_SORT_SUMMARIES);
         }),
         DialogStep::Select(IDC_SORT_TABLE, 1), Note(&offeredTowns, IDC_SORT_OFFERED),
         Pick(IDC_SORT_OFFERED, F(towns, 2)), DialogStep::Press(IDC_SORT_ADD), DialogStep::Press(IDCANCEL)},
        kFieldListPerTable);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Keys(sets[0]), std::vector<uint32_t>{F(1, 3)}) << "stored when the table changed";
    EXPECT_EQ(sets[1], nullptr) << "the second table's set went with Cancel";
    EXPECT_EQ(offeredTowns, (std::vector<uint32_t>{F(towns, 1), F(towns, 2)}));
    EXPECT_FALSE(sectionShown);
    EXPECT_TRUE(summaries.empty()) << "data fields only";
}

// A start set naming a field twice shows it twice; OK keeps it once, with
// the direction of its first line.
TEST_F(FieldListTest, AFieldTwiceInTheStartSetIsShownTwiceAndKeptOnce) {
    const uint32_t fields[] = {F(1, 1), F(1, 2), F(1, 1)};
    const uint32_t ways[] = {sorts::kDescending, sorts::kAscending, sorts::kAscending};
    sets[0] = sorts::SortListFromFields(doc, fields, 3, ways, 3);
    std::vector<uint32_t> chosen, offered;
    EXPECT_EQ(Run({Note(&chosen, IDC_SORT_CHOSEN), Note(&offered, IDC_SORT_OFFERED), DialogStep::Press(IDOK)}), 1);
    EXPECT_EQ(chosen, (std::vector<uint32_t>{F(1, 1), F(1, 2), F(1, 1)}));
    EXPECT_EQ(offered, std::vector<uint32_t>{F(1, 3)}) << "chosen fields are not offered";
    ASSERT_EQ(Keys(sets[0]), (std::vector<uint32_t>{F(1, 1), F(1, 2)}));
    EXPECT_EQ(sorts::SortListKeyDirection(sets[0], 0), sorts::kDescending);
    EXPECT_EQ(sorts::SortListKeyDirection(sets[0], 1), sorts::kAscending);
}

// Without a window the sort is built from the given ids: each field once,
// a field that cannot be a key named to the user and left out, nothing
// usable gives no set.
TEST_F(FieldListTest, BuildingFromIdsKeepsEachFieldOnceAndLeavesOutWhatCannotBeAKey) {
    fdtest::SetFields(schema::DocGetTable(doc, 1), {{"Name", 1, 30}, {"Age", 0, 3, 0}, {"Photo", 6, 0}});
    struct Case {
        std::vector<uint32_t> ids;
        std::vector<uint32_t> wantKeys;
        size_t messages;
    };
    const Case cases[] = {
        {{F(1, 2), F(1, 1), F(1, 2)}, {F(1, 2), F(1, 1)}, 0},
        {{F(1, 3), F(1, 1)}, {F(1, 1)}, 1},
        {{F(1, 3)}, {}, 1},
    };
    for (const Case& c : cases) {
        shown.clear();
        ExpressionList* set = FldListBuildExprSet(nullptr, 0, c.ids.data(), static_cast<uint32_t>(c.ids.size()),
                                                  nullptr, nullptr, nullptr);
        EXPECT_EQ(Keys(set), c.wantKeys);
        EXPECT_EQ(c.wantKeys.empty(), set == nullptr);
        EXPECT_EQ(shown.size(), c.messages);
        if (c.messages) {
            EXPECT_EQ(shown[0], IDS_MSG_SORT_FIELD_UNSORTABLE);
        }
        if (set) exprDelS(set);
    }
}

}  // namespace
