// Find requests typed into a worksheet over python3-dbf's customers and
// orders (the finds' fixture, the real engine): in find mode the grid's rows
// are the view's requests, a condition typed into a cell goes to its
// column's field in its row's request (a condition the field refuses keeps
// the edit open), Enter runs the find and the grid then shows the orders
// that sqlite3 selects from the same rows (a find that finds nothing keeps
// the requests); Escape gives the requests up and the records come back.
// The find operator commands go into a request's cell as into a form's
// field in edit, and only there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "field_text_objects.h"
#include "found_set_cells.h"
#include "found_set_source.h"
#include "found_sets_fixture.h"
#include "grid_definition.h"
#include "grid_parts.h"
#include "grid_view.h"
#include "model/view_records.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "view_modes.h"

namespace {

// The view's mode word is its instance's; the find code's mode switch sets
// the instance's find bit, as the program's view binding does.
struct InstanceModes : app::ViewsServices {
    uint32_t ViewModeWord(const void* view) override {
        return view ? static_cast<const views::ViewInstance*>(view)->mode : 0;
    }
};
struct InstanceFindView : findtest::FindModeView {
    views::ViewInstance* instance = nullptr;
    void SetFindMode(bool on) override {
        findMode = on;
        if (on) instance->mode |= views::kViewModeFind;
        else instance->mode &= static_cast<uint16_t>(~views::kViewModeFind);
    }
};

// The fixture's view, made a view instance the views and the browse code
// read, with a found set of its own.
class WorksheetFindRequests : public findtest::FoundSets {
protected:
    void SetUp() override {
        FoundSets::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        app::Neighbours n = app::Neighbour();
        n.views = &modes_;
        app::InstallNeighbours(n);
        rows::InstallFieldTextObjects();
        app::CurrentView().view = &instance_;
        finder_.doc = doc_;
        finder_.layout = layout_;
        finder_.instance = &instance_;
        finds::InstallServices(&finder_);
        ASSERT_NE(foundsets::ViewDataStateCreate(&instance_, doc_, kOrdersTable, 0), nullptr);
        ASSERT_EQ(foundsets::FindRunForView(0, nullptr, 0, nullptr), 0);
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "FindRequestsParent";
        RegisterClassA(&wc);
        parent_ = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr,
                                  nullptr);
    }
    void TearDown() override {
        if (doc_) {
            if (parent_) DestroyWindow(parent_);
            cells_.reset();
            source_.reset();
            EXPECT_TRUE(foundsets::ViewDataStateRelease(&instance_));
            finds::InstallServices(&view_);
            app::CurrentView().view = &token_;
        }
        FoundSets::TearDown();
    }
    // A worksheet of the orders' ORDNO, AMOUNT and ITEM and their
    // customer's CITY over the view's found set; null when not made.
    gridview::GridView* MakeGrid() {
        source_ = std::make_unique<grid::FoundSetRecordSource>(row_, kOrdersTable);
        cells_ = std::make_unique<gridtable::FoundSetCells>(doc_, source_.get(), row_);
        const std::vector<std::pair<uint32_t, std::string>> columns{{Id(kOrdersTable, "ORDNO"), "ORDNO"},
                                                                     {Id(kOrdersTable, "AMOUNT"), "AMOUNT"},
                                                                     {Id(kOrdersTable, "ITEM"), "ITEM"},
                                                                     {Id(kCustomer, "CITY"), "CITY"}};
        grid::GridSpec definition(columns, grid::ColumnMeasure{}, source_.get());
        gridview::GridView* grid = gridview::GridHostCreate(parent_, definition);
        if (!grid) return nullptr;
        grid->SetCellTextSource(cells_.get());
        MoveWindow(grid->HostWindow(), 0, 0, 600, 400, TRUE);
        return grid;
    }
    // Find mode entered as the view's Find command enters it: the grid
    // follows the prepared view onto its one empty request.
    static void EnterFindMode(gridview::GridView* grid) {
        ASSERT_NE(finds::FindEnterFindMode(finds::kNoFind), finds::kNoFind);
        grid->RefreshAfterFoundSet();
        ASSERT_TRUE(grid->InFindRequests());
    }
    // The order numbers sqlite3 selects with the condition, as the grid's
    // first column shows them.
    std::vector<std::string> SqliteOrders(const std::string& where) {
        std::vector<std::string> numbers;
        for (int n : SqliteOrdered("SELECT o.ORDNO FROM orders o JOIN customer c ON o.CUSTNO = c.CUSTNO WHERE " +
                                   where + " ORDER BY o.ORDNO"))
            numbers.push_back(std::to_string(n));
        return numbers;
    }
    static std::string EditorText(gridview::GridView* grid) {
        char text[300] = {};
        if (grid->cellEditor) GetWindowTextA(grid->cellEditor, text, sizeof text);
        return text;
    }
    static void SetCurrent(gridview::GridView* grid, uint32_t column, uint32_t row) {
        EXPECT_TRUE(grid->SetCurrentCell(grid->CurrentBody(), *At(grid->ColumnAxis(), column),
                                         *At(grid->RowAxis(), row), 0, 0));
    }
    // Column `n` (0 the first) or row `n` of the grid's axis.
    static std::unique_ptr<grid::VPos> At(grid::GridPart* axis, uint32_t n) {
        std::unique_ptr<grid::VPos> at = axis->First()->Clone();
        if (n) at->SkipForward(n);
        return at;
    }
    // The texts of one column, row by row, until the rows end (at most `most`).
    static std::vector<std::string> Column(gridview::GridView* grid, uint32_t column, size_t most = 500) {
        std::vector<std::string> texts;
        std::unique_ptr<grid::VPos> at = At(grid->ColumnAxis(), column);
        std::unique_ptr<grid::VPos> row = grid->RowAxis()->First()->Clone();
        for (; !row->AtEnd() && texts.size() < most; row->Next()) {
            std::string text;
            grid->CellText(*at, *row, &text);
            texts.push_back(text);
            if (row->IsLast()) break;
        }
        return texts;
    }
    // The condition typed into the cell through its editor, stored as
    // Enter stores it; false when the field refused it (the edit open).
    static bool TypeInto(gridview::GridView* grid, uint32_t column, uint32_t row, const char* text) {
        EXPECT_TRUE(grid->SetCurrentCell(grid->CurrentBody(), *At(grid->ColumnAxis(), column),
                                         *At(grid->RowAxis(), row), 0, 0));
        if (!grid->BeginCellEdit(3, 0) || !grid->cellEditor) return false;
        SetWindowTextA(grid->cellEditor, text);
        SendMessageA(grid->cellEditor, EM_SETMODIFY, TRUE, 0);
        return grid->EndCellEdit(false);
    }
    static std::string Current(gridview::GridView* grid) {
        grid::GridBody* body = grid->GridBodyPart();
        if (!body->CurrentColumn() || !body->CurrentRow()) return "none";
        return std::to_string(body->CurrentColumn()->Index()) + " " + std::to_string(body->CurrentRow()->Index());
    }

    std::unique_ptr<grid::FoundSetRecordSource> source_;
    std::unique_ptr<gridtable::FoundSetCells> cells_;
    InstanceModes modes_;
    InstanceFindView finder_;
    views::ViewInstance instance_;
    HWND parent_ = nullptr;
};

TEST_F(WorksheetFindRequests, ConditionsTypedIntoCellsFindWhatSqliteSelects) {
    gridview::GridView* grid = MakeGrid();
    ASSERT_NE(grid, nullptr);
    const std::vector<std::string> first = Column(grid, 0, 3);
    ASSERT_EQ(first, (std::vector<std::string>{"1", "2", "3"})) << "the orders before find mode";

    // Find mode entered (as the view's Find command enters it, preparing
    // the view): one empty request row, its first cell current.
    ASSERT_NE(finds::FindEnterFindMode(finds::kNoFind), finds::kNoFind);
    grid->RefreshAfterFoundSet();
    ASSERT_TRUE(grid->InFindRequests());
    EXPECT_EQ(Column(grid, 1), std::vector<std::string>{""});
    EXPECT_EQ(Current(grid), "0 0");
    EXPECT_FALSE(grid->NewRecord(false)) << "no record is added to requests";
    EXPECT_FALSE(grid->CanSortByColumns());

    // Conditions into the first request; one the number field refuses keeps
    // its edit open until Escape drops it.
    EXPECT_TRUE(TypeInto(grid, 1, 0, ">500"));
    EXPECT_TRUE(TypeInto(grid, 3, 0, "paris"));
    EXPECT_FALSE(TypeInto(grid, 2, 0, "'open"));
    EXPECT_NE(grid->cellEditor, nullptr) << "the refused condition's edit stays open";
    EXPECT_TRUE(grid->EndCellEdit(true));
    // A second request (Find again in find mode): the new row is current.
    ASSERT_NE(finds::FindAddRequestRow(), finds::kNoFind);
    grid->RefreshAfterFoundSet();
    EXPECT_EQ(Current(grid), "0 1");
    EXPECT_TRUE(TypeInto(grid, 2, 1, "book"));
    EXPECT_EQ(Column(grid, 1), (std::vector<std::string>{">500", ""}));
    EXPECT_EQ(Column(grid, 2), (std::vector<std::string>{"", "book"}));
    EXPECT_EQ(Column(grid, 3), (std::vector<std::string>{"paris", ""}));

    // Enter runs the find: the grid shows the orders found, as sqlite3
    // selects them, and find mode is over.
    SendMessageA(grid->HostWindow(), WM_CHAR, '\r', 0);
    EXPECT_FALSE(grid->InFindRequests());
    EXPECT_FALSE(app::CurrentInFindMode());
    const std::vector<int> want =
        SqliteOrdered("SELECT o.ORDNO FROM orders o JOIN customer c ON o.CUSTNO = c.CUSTNO WHERE "
                                           "(o.AMOUNT > 500 AND lower(c.CITY) = 'paris') OR o.ITEM = 'book' "
                                           "ORDER BY o.ORDNO");
    ASSERT_FALSE(want.empty());
    std::vector<std::string> wanted;
    for (int n : want) wanted.push_back(std::to_string(n));
    EXPECT_EQ(Column(grid, 0), wanted);
    EXPECT_EQ(Current(grid), "0 0");

    // Again in find mode, a request typed and Escape: the requests go and
    // the found orders are back as they were.
    ASSERT_NE(finds::FindEnterFindMode(finds::kNoFind), finds::kNoFind);
    grid->RefreshAfterFoundSet();
    ASSERT_TRUE(grid->InFindRequests());
    EXPECT_TRUE(TypeInto(grid, 2, 0, "toy"));
    SendMessageA(grid->HostWindow(), WM_CHAR, 27, 0);
    EXPECT_FALSE(app::CurrentInFindMode());
    EXPECT_EQ(Column(grid, 0), wanted);
    EXPECT_EQ(reported_.size(), 1u) << "the refused condition alone was reported";

    // A request that finds nothing, and the user going back to it: find
    // mode stays and the grid shows the request again.
    ASSERT_NE(finds::FindEnterFindMode(finds::kNoFind), finds::kNoFind);
    grid->RefreshAfterFoundSet();
    EXPECT_TRUE(TypeInto(grid, 2, 0, "zzz"));
    finder_.messages.clear();
    SendMessageA(grid->HostWindow(), WM_CHAR, '\r', 0);
    EXPECT_EQ(finder_.messages.size(), 1u) << "nothing found is said";
    EXPECT_TRUE(grid->InFindRequests());
    EXPECT_EQ(Column(grid, 2), std::vector<std::string>{"zzz"});
    EXPECT_EQ(Current(grid), "0 0");
    SendMessageA(grid->HostWindow(), WM_CHAR, 27, 0);
    EXPECT_EQ(Column(grid, 0), wanted);
    DestroyWindow(grid->HostWindow());
}

// Each operator command puts its text into the current request's cell at
// the editor's selection (an editor opened on the cell selects its text,
// which the operator replaces); what is typed around it makes the
// condition, and the find it runs selects what sqlite3 selects.
TEST_F(WorksheetFindRequests, OperatorCommandsGoIntoTheCellsConditions) {
    gridview::GridView* grid = MakeGrid();
    ASSERT_NE(grid, nullptr);
    struct Step {
        int command;         // 0: `typed` is typed instead
        const char* typed;
    };
    const struct {
        uint32_t column;
        const char* stored;  // a condition in the cell before
        std::vector<Step> steps;
        const char* editor;
        const char* where;
    } cases[] = {
        {1, nullptr, {{3804, ""}, {0, "150.5"}}, "<=150.5", "o.AMOUNT <= 150.5"},
        {1, nullptr, {{0, "100"}, {3807, ""}, {0, "300"}}, "100...300", "o.AMOUNT BETWEEN 100 AND 300"},
        {2, nullptr, {{0, "t"}, {3800, ""}}, "t*", "o.ITEM LIKE 't%'"},
        {2, nullptr, {{0, "to"}, {3801, ""}}, "to?", "o.ITEM LIKE 'to_'"},
        {1, nullptr, {{3806, ""}, {0, "200 "}, {3813, ""}, {0, " "}, {3803, ""}, {0, "300"}}, ">200 & <300",
         "o.AMOUNT > 200 AND o.AMOUNT < 300"},
        {3, nullptr, {{3814, ""}, {0, "paris"}}, "<>paris", "lower(c.CITY) <> 'paris'"},
        {2, "zzz", {{3802, ""}, {0, "book"}}, "=book", "o.ITEM = 'book'"},
        {1, nullptr, {{3811, ""}, {3815, ""}}, "@ORDNO + 0.5", "o.AMOUNT = o.ORDNO + 0.5"},
    };
    finder_.formula = "ORDNO + 0.5";  // what the formula dialog builds
    for (const auto& c : cases) {
        SCOPED_TRACE(c.editor);
        EnterFindMode(grid);
        if (c.stored) EXPECT_TRUE(TypeInto(grid, c.column, 0, c.stored));
        SetCurrent(grid, c.column, 0);
        for (const Step& step : c.steps) {
            if (step.command) {
                EXPECT_TRUE(grid->CanInsertFindOperator()) << step.command;
                SendMessageA(grid->HostWindow(), WM_COMMAND, static_cast<WPARAM>(step.command), 0);
                EXPECT_NE(grid->cellEditor, nullptr) << step.command << " opens the cell's editor";
            }
            for (const char* k = step.typed; *k; ++k)
                SendMessageA(grid->cellEditor ? grid->cellEditor : grid->HostWindow(), WM_CHAR,
                             static_cast<WPARAM>(static_cast<unsigned char>(*k)), 0);
        }
        EXPECT_EQ(EditorText(grid), c.editor);
        SendMessageA(grid->HostWindow(), WM_CHAR, '\r', 0);
        EXPECT_FALSE(grid->InFindRequests()) << "the find ran";
        // The found set keeps the order the find read the records in.
        std::vector<std::string> want = SqliteOrders(c.where), found = Column(grid, 0);
        EXPECT_FALSE(want.empty());
        std::sort(want.begin(), want.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, want);
    }
    for (const auto& [id, text] : reported_) ADD_FAILURE() << "refused: message " << id << " " << text;
    DestroyWindow(grid->HostWindow());
}

// Outside find mode, and on a column that takes no condition (one shown as
// a picture), an operator puts nothing anywhere.
TEST_F(WorksheetFindRequests, OperatorsAreRefusedOutsideFindModeAndOnPictures) {
    gridview::GridView* grid = MakeGrid();
    ASSERT_NE(grid, nullptr);
    SetCurrent(grid, 2, 0);
    std::string before;
    ASSERT_TRUE(grid->CellText(*At(grid->ColumnAxis(), 2), *At(grid->RowAxis(), 0), &before));
    EXPECT_FALSE(grid->CanInsertFindOperator());
    SendMessageA(grid->HostWindow(), WM_COMMAND, 3806, 0);
    EXPECT_EQ(grid->cellEditor, nullptr) << "a record's cell takes no operator";
    std::string after;
    EXPECT_TRUE(grid->CellText(*At(grid->ColumnAxis(), 2), *At(grid->RowAxis(), 0), &after));
    EXPECT_EQ(after, before);

    EnterFindMode(grid);
    grid::GridItem* item = grid->ColumnAxis()->ItemAt(*At(grid->ColumnAxis(), 2));
    ASSERT_NE(item, nullptr);
    item->flags = static_cast<uint16_t>((item->flags & ~grid::kItemKindBits) | grid::kItemKindPicture);
    SetCurrent(grid, 2, 0);
    EXPECT_FALSE(grid->CanInsertFindOperator());
    SendMessageA(grid->HostWindow(), WM_COMMAND, 3806, 0);
    EXPECT_EQ(grid->cellEditor, nullptr) << "a picture takes no condition";
    EXPECT_EQ(Column(grid, 2), std::vector<std::string>{""});
    // The column beside it takes one.
    SetCurrent(grid, 1, 0);
    SendMessageA(grid->HostWindow(), WM_COMMAND, 3806, 0);
    EXPECT_EQ(EditorText(grid), ">");
    SendMessageA(grid->HostWindow(), WM_CHAR, 27, 0);
    EXPECT_FALSE(app::CurrentInFindMode());
    DestroyWindow(grid->HostWindow());
}

}  // namespace
