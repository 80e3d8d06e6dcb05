// Tables pasted into a worksheet at its current cell, under the headless
// backend: the clipboard text read as rows and cells, values stored row by
// row with each record written as it is left, and the refusals (too wide, a
// calculated or picture column, a locked record) that store nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "grid_definition.h"
#include "grid_parts.h"
#include "grid_view.h"
#include "grid_view_fixture.h"
#include "message_box.h"
#include "platform/win_clipboard.h"
#include "platform/win_dialogs.h"
#include "platform/win_memory.h"
#include "VLMRES_ids.h"

using namespace gridview;
using namespace gridview_test;

namespace {

// Records what is stored and left; field 3 is calculated, field 4 a
// picture, and record `locked` may not change.
struct PastedCells : TableCells {
    std::vector<std::string> log;
    uint64_t locked = 1000;
    bool PrepareChange(uint32_t, const grid::GridRow& record, int) override { return record.record != locked; }
    bool StoreText(uint32_t field, const grid::GridRow& record, const std::string& text) override {
        log.push_back(std::to_string(field) + "@" + std::to_string(record.record) + "=" + text);
        return true;
    }
    bool LeaveRecord(const grid::GridRow& record) override {
        log.push_back("left " + std::to_string(record.record));
        return true;
    }
    bool FormulaText(uint32_t field, std::string* text) override {
        if (field != 3) return false;
        *text = "F1 + 1";
        return true;
    }
    bool IsPictureField(uint32_t field) override { return field == 4; }
    // Record 3's first field holds a tab and a line break.
    bool CellText(uint32_t field, const grid::GridRow& record, std::string* text) override {
        if (field == 1 && record.record == 3) {
            *text = "two\tlines\r\nhere";
            return true;
        }
        return TableCells::CellText(field, record, text);
    }
    bool SortRecords(const std::vector<uint32_t>&, bool) override { return true; }
};

class GridPasteTest : public GridViewTest {
protected:
    void SetUp() override {
        GridViewTest::SetUp();
        app::SetMessageObserver([this](int id, UINT, const app::MsgArgs&) { shown.push_back(id); });
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
            platform::AnswerDialog(box, {platform::DialogStep::Press(IDOK)});
    }
    void TearDown() override {
        app::SetMessageObserver(nullptr);
        platform::ClearDialogAnswers();
        platform::ResetClipboard();
        GridViewTest::TearDown();
    }
    // A worksheet of fields 1..columns with the current cell at (c, r).
    GridView* Sheet(int columns, uint32_t c, uint32_t r) {
        definition_ = Worksheet(&source, std::vector<uint32_t>(static_cast<size_t>(columns), 1500));
        GridView* view = Host(*definition_);
        if (!view) return nullptr;
        view->SetCellTextSource(&cells);
        auto column = view->ColumnAxis()->First()->Clone();
        auto row = view->RowAxis()->First()->Clone();
        for (uint32_t i = 0; i < c; ++i) column->Next();
        for (uint32_t i = 0; i < r; ++i) row->Next();
        if (!view->SetCurrentCell(view->CurrentBody(), *column, *row, 0, 0)) return nullptr;
        cells.log.clear();
        return view;
    }
    void PutOnClipboard(const std::string& text) {
        ASSERT_TRUE(OpenClipboard(window));
        EmptyClipboard();
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
        GlobalUnlock(block);
        SetClipboardData(CF_TEXT, block);
        CloseClipboard();
    }

    PastedCells cells;
    std::vector<int> shown;
    std::unique_ptr<grid::GridSpec> definition_;
};

TEST(GridPasteText, ClipboardTextIsReadAsRowsOfTabSeparatedCells) {
    using Rows = TextTable;
    const std::pair<std::string, Rows> cases[] = {
        {"a\tb\r\nc\td\r\n", Rows{{"a", "b"}, {"c", "d"}}},
        {"a\tb", Rows{{"a", "b"}}},
        {"x\n\ny", Rows{{"x"}, {""}, {"y"}}},          // an empty line is an empty row
        {"a\t\tc\t", Rows{{"a", "", "c", ""}}},         // stray tabs give empty cells
        {"one\rtwo", Rows{{"one"}, {"two"}}},
        {std::string("a\tb\0c\td", 7), Rows{{"a", "b"}}},  // the text ends at a NUL
        {"", Rows{}},
    };
    for (const auto& [text, rows] : cases) EXPECT_EQ(ParseTextTable(text), rows) << text;
}

TEST_F(GridPasteTest, ATableIsStoredRowByRowFromTheCurrentCell) {
    GridView* view = Sheet(3, 0, 2);
    ASSERT_NE(view, nullptr);
    PutOnClipboard("Lyon\t7\r\nParis\t8\r\n");
    EXPECT_TRUE(view->Paste(true));
    EXPECT_TRUE(cells.log.empty()) << "a test stores nothing";
    SendMessageA(window, WM_COMMAND, kCommandPaste, 0);
    EXPECT_EQ(cells.log, (std::vector<std::string>{"1@2=Lyon", "2@2=7", "left 2", "1@3=Paris", "2@3=8", "left 3"}));
    EXPECT_TRUE(shown.empty());
}

TEST_F(GridPasteTest, RowsPastTheLastRecordAreLeftOut) {
    source.n = 4;
    GridView* view = Sheet(2, 1, 2);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->PasteTable(TextTable{{"a"}, {"b"}, {"c"}}));
    EXPECT_EQ(cells.log, (std::vector<std::string>{"2@2=a", "left 2", "2@3=b", "left 3"}));
}

TEST_F(GridPasteTest, RefusedPastesStoreNothingAndSayWhy) {
    struct Case {
        const char* what;
        int columns;
        uint32_t c;
        TextTable table;
        uint64_t locked;
        int message;
    };
    const Case cases[] = {
        {"three columns at the second-to-last", 4, 2, TextTable{{"a", "b", "c"}}, 1000, kMessagePasteTooWide},
        {"a ragged row wider than the rest", 2, 0, TextTable{{"a"}, {"b", "c", "d"}}, 1000, kMessagePasteTooWide},
        {"a calculated column", 4, 1, TextTable{{"a", "b"}}, 1000, kMessagePasteFieldKind},
        {"a picture column", 4, 3, TextTable{{"a"}}, 1000, kMessagePasteFieldKind},
        {"a locked record", 2, 0, TextTable{{"a", "b"}}, 1, kMessagePasteLocked},
    };
    for (const Case& c : cases) {
        GridView* view = Sheet(c.columns, c.c, 1);
        ASSERT_NE(view, nullptr);
        cells.locked = c.locked;
        shown.clear();
        EXPECT_TRUE(view->PasteTable(c.table)) << c.what;
        EXPECT_EQ(shown, std::vector<int>{c.message}) << c.what;
        EXPECT_TRUE(cells.log.empty()) << c.what << ": " << (cells.log.empty() ? "" : cells.log.front());
        DestroyWindow(window);
    }
}

// Undo writes back what the pasted cells held (a value holding a tab and a
// line break whole), once; a paste that stored nothing, or rows that start
// again in a new order, leave nothing to take back.
TEST_F(GridPasteTest, APasteIsTakenBackOnceWithTheValuesItReplaced) {
    GridView* view = Sheet(3, 0, 2);
    ASSERT_NE(view, nullptr);
    PutOnClipboard("Lyon\t7\r\nParis\t8\r\n");
    SendMessageA(window, WM_COMMAND, kCommandPaste, 0);
    ASSERT_EQ(cells.log.size(), 6u);
    ASSERT_TRUE(view->CanUndo());
    cells.log.clear();
    EXPECT_EQ(SendMessageA(window, WM_COMMAND, kCommandUndo, 0), 1);
    EXPECT_EQ(cells.log, (std::vector<std::string>{"1@2=1:2", "2@2=2:2", "left 2", "1@3=two\tlines\r\nhere", "2@3=2:3",
                                                   "left 3"}));
    EXPECT_FALSE(view->CanUndo()) << "taken back once";
    DestroyWindow(window);

    view = Sheet(2, 0, 1);
    ASSERT_NE(view, nullptr);
    cells.locked = 1;
    EXPECT_TRUE(view->PasteTable(TextTable{{"a", "b"}}));
    EXPECT_FALSE(view->CanUndo()) << "a refused paste stored nothing";
    cells.locked = 1000;
    EXPECT_TRUE(view->PasteTable(TextTable{{"a", "b"}}));
    ASSERT_TRUE(view->CanUndo());
    EXPECT_TRUE(view->SortByColumns(kCommandSortAscending));
    EXPECT_FALSE(view->CanUndo()) << "the sorted rows are no longer where the paste put its values";
    DestroyWindow(window);
}

TEST(GridPasteText, TheProgramsOwnTextSplitsAtItsControlBytes) {
    using Rows = TextTable;
    const std::pair<std::string, Rows> cases[] = {
        {"a\x03" "b\x0B" "c\x03" "d\x0B", Rows{{"a", "b"}, {"c", "d"}}},
        {"tab\there\x03line\r\nbreak\x0B", Rows{{"tab\there", "line\r\nbreak"}}},  // kept whole
        {"x\x0C" "y", Rows{{"x"}, {"y"}}},                                              // a block ends a row
        {std::string("a\x03" "b\0c", 5), Rows{{"a", "b"}}},
        {"", Rows{}},
    };
    for (const auto& [text, rows] : cases) EXPECT_EQ(ParsePrivateTextTable(text), rows) << text;
}

// Copy puts the selected cells on the clipboard both as CF_TEXT and as the
// program's own text, which a paste prefers: a value holding a tab and a
// line break arrives whole.
TEST_F(GridPasteTest, CopiedCellsArePastedBackWholeFromTheProgramsOwnText) {
    GridView* view = Sheet(3, 0, 2);
    ASSERT_NE(view, nullptr);
    auto at = [&](grid::GridPart* part, uint32_t index) {
        auto p = part->First()->Clone();
        for (uint32_t i = 0; i < index; ++i) p->Next();
        return p;
    };
    view->GridBodyPart()->SetSelection(at(view->ColumnAxis(), 0).get(), at(view->RowAxis(), 2).get(),
                                       at(view->ColumnAxis(), 1).get(), at(view->RowAxis(), 3).get());
    EXPECT_EQ(SendMessageA(window, WM_COMMAND, kCommandCopy, 0), 1);
    EXPECT_EQ(platform::ClipboardText(window), "1:2\t2:2\r\ntwo\tlines\r\nhere\t2:3\r\n");
    ASSERT_TRUE(IsClipboardFormatAvailable(PrivateTextFormat()));
    ASSERT_TRUE(OpenClipboard(window));
    auto* own = static_cast<HGLOBAL>(GetClipboardData(PrivateTextFormat()));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(own))), "1:2\x03" "2:2\x0Btwo\tlines\r\nhere\x03" "2:3\x0B");
    GlobalUnlock(own);
    CloseClipboard();

    ASSERT_TRUE(view->SetCurrentCell(view->CurrentBody(), *at(view->ColumnAxis(), 0), *at(view->RowAxis(), 5), 0, 0));
    cells.log.clear();
    SendMessageA(window, WM_COMMAND, kCommandPaste, 0);
    EXPECT_EQ(cells.log, (std::vector<std::string>{"1@5=1:2", "2@5=2:2", "left 5", "1@6=two\tlines\r\nhere", "2@6=2:3",
                                                   "left 6"}));
    EXPECT_TRUE(shown.empty());
}

}  // namespace
