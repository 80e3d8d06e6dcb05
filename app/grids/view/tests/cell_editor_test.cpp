// In-cell editors: the layout rules of the text and drop-down rectangles,
// and a worksheet cell edited in place under the headless backend: typing
// starts the editor over the cell, Enter stores what was typed (with the
// grid's stored-value event), Escape gives it up, a refused value keeps
// the edit, long texts are stored whole and scrolling hides and shows the
// control without ending the edit.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cell_editor.h"
#include "grid_definition.h"
#include "grid_view.h"
#include "grid_view_fixture.h"
#include "platform/win_controls.h"

using namespace gridview;
using namespace gridview_test;

namespace {

struct Rects {
    RECT cell;
    int line, textHeight, style;
    RECT text;
    bool multiLine;
};

TEST(CellEditorLayout, TextRectanglesFollowAlignmentHeightAndTheOneLineRule) {
    const Rects cases[] = {
        // One line, left: inset, 3 + 2 pixels in, at the bottom of the free height.
        {{10, 20, 110, 38}, 14, 14, 0, {6, 3, 98, 20}, false},
        // Two lines of a memo text in a cell three lines high, right-aligned.
        {{0, 0, 100, 40}, 14, 28, 2, {4, 11, 97, 38}, true},
        // A text taller than its cell starts just above the top; centred is one wider.
        {{0, 0, 100, 18}, 14, 60, 1, {4, -1, 99, 16}, false},
        // A cell lower than a line: the top still leaves a line's room.
        {{0, 0, 100, 10}, 14, 14, 0, {6, -5, 98, 16}, false},
    };
    for (const Rects& c : cases) {
        const EditorRects r = LayoutEditorRects(c.cell, c.line, c.textHeight, c.style);
        EXPECT_EQ(r.text.left, c.text.left) << c.cell.bottom << " style " << c.style;
        EXPECT_EQ(r.text.top, c.text.top) << c.cell.bottom << " style " << c.style;
        EXPECT_EQ(r.text.right, c.text.right) << c.cell.bottom << " style " << c.style;
        EXPECT_EQ(r.text.bottom, c.text.bottom) << c.cell.bottom << " style " << c.style;
        EXPECT_EQ(r.multiLine, c.multiLine) << c.cell.bottom;
    }
}

TEST(CellEditorLayout, DropDownsStandOneLineHighAtTheCellsBottomRaisedByTheirKind) {
    const RECT cell{50, 100, 150, 140};  // 40 high, a line of 16: 24 extra
    const RECT list = DropDownEditorRect(cell, 16, kEditorDropList);
    EXPECT_EQ(list.left, 47);
    EXPECT_EQ(list.right, 153);
    EXPECT_EQ(list.top, 140 - 16 - 12);  // raised by half the extra height
    EXPECT_EQ(list.bottom - list.top, 16 * kDropDownLines);
    const RECT edit = DropDownEditorRect(cell, 16, kEditorDropEdit);
    EXPECT_EQ(edit.top, 140 - 16 - 6);  // by a quarter
    const RECT flat = DropDownEditorRect(RECT{0, 0, 80, 16}, 16, kEditorDropList);
    EXPECT_EQ(flat.top, 0);
}

// Values "f:r"; stores and events recorded; a store may be refused.
struct EditedCells : CellTextSource {
    std::vector<std::string> stored, events;
    bool refuse = false;
    bool CellText(uint32_t field, const grid::GridRow& record, std::string* text) override {
        *text = std::to_string(field) + ":" + std::to_string(record.record);
        return true;
    }
    bool PrepareChange(uint32_t, const grid::GridRow&, int) override { return true; }
    bool StoreText(uint32_t field, const grid::GridRow& record, const std::string& text) override {
        if (refuse) return false;
        stored.push_back(std::to_string(field) + "@" + std::to_string(record.record) + "=" + text);
        return true;
    }
    void RaiseCellEvent(int event, uint32_t field) override {
        events.push_back(std::to_string(event) + "/" + std::to_string(field));
    }
    bool LeaveRecord(const grid::GridRow& record) override {
        events.push_back("left " + std::to_string(record.record));
        return true;
    }
};

class CellEditorTest : public GridViewTest {
protected:
    GridView* Sheet() {
        definition_ = Worksheet(&source, {1500, 1500, 1500});
        GridView* view = Host(*definition_);
        if (view) view->SetCellTextSource(&cells);
        return view;
    }
    static std::string Text(HWND w) {
        char buffer[1024] = {};
        GetWindowTextA(w, buffer, sizeof buffer);
        return buffer;
    }
    void Type(HWND w, const std::string& text) {
        for (char c : text) SendMessageA(w, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 0);
    }
    static RECT InParent(HWND w) {
        RECT r{};
        GetWindowRect(w, &r);
        MapWindowPoints(nullptr, GetParent(w), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    EditedCells cells;
    std::unique_ptr<grid::GridSpec> definition_;
};

TEST_F(CellEditorTest, ATypedKeyOpensTheEditorOverTheCellAndEnterStoresWhatWasTyped) {
    GridView* view = Sheet();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(SendMessageA(window, WM_CHAR, 'L', 0), 1);
    ASSERT_NE(view->ActiveEditor(), nullptr);
    HWND edit = view->cellEditor;
    ASSERT_TRUE(edit && IsWindow(edit));
    EXPECT_EQ(GetDlgCtrlID(edit), kGridEditorControlId);
    EXPECT_EQ(GetParent(edit), window);
    EXPECT_EQ(GetFocus(), edit);
    // The control covers the cell: the first column (1500 twips = 100
    // pixels) of the first record, inside the body pane.
    const RECT at = InParent(edit);
    const RECT body = view->Body(kBodyTopLeft)->Rect();
    EXPECT_EQ(at.left, body.left);
    EXPECT_EQ(at.top, body.top);
    EXPECT_EQ(at.right - at.left, 100);
    EXPECT_EQ(Text(edit), "L") << "the typed key replaces the value";
    Type(edit, "yon");
    EXPECT_EQ(SendMessageA(window, WM_CHAR, '\r', 0), 1);
    EXPECT_EQ(view->ActiveEditor(), nullptr);
    EXPECT_EQ(view->cellEditor, nullptr);
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_EQ(cells.stored, std::vector<std::string>{"1@0=Lyon"});
    EXPECT_EQ(cells.events, (std::vector<std::string>{"33000/1", "left 0"})) << "Enter leaves the record";
}

TEST_F(CellEditorTest, EscapeGivesTheEditUpAndAnUnchangedCellStoresNothing) {
    GridView* view = Sheet();
    ASSERT_NE(view, nullptr);
    SendMessageA(window, WM_CHAR, 'x', 0);
    ASSERT_NE(view->ActiveEditor(), nullptr);
    EXPECT_EQ(SendMessageA(window, WM_CHAR, 27, 0), 1);
    EXPECT_EQ(view->ActiveEditor(), nullptr);
    cells.events.clear();
    // Space opens the cell with its value; Enter without a change stores nothing.
    EXPECT_EQ(SendMessageA(window, WM_CHAR, ' ', 0), 1);
    ASSERT_NE(view->ActiveEditor(), nullptr);
    EXPECT_EQ(Text(view->cellEditor), "1:0");
    SendMessageA(window, WM_CHAR, '\r', 0);
    EXPECT_EQ(view->ActiveEditor(), nullptr);
    EXPECT_TRUE(cells.stored.empty());
    EXPECT_EQ(cells.events, std::vector<std::string>{"left 0"}) << "no stored-value event";
}

TEST_F(CellEditorTest, ARefusedValueKeepsTheEditAndLongTextsAreStoredWhole) {
    GridView* view = Sheet();
    ASSERT_NE(view, nullptr);
    cells.refuse = true;
    SendMessageA(window, WM_CHAR, '7', 0);
    HWND edit = view->cellEditor;
    EXPECT_EQ(SendMessageA(window, WM_CHAR, '\r', 0), 0);
    EXPECT_EQ(view->ActiveEditor() != nullptr, true) << "a refused value keeps the edit";
    EXPECT_TRUE(IsWindow(edit));
    EXPECT_EQ(Text(edit), "7");
    cells.refuse = false;
    const std::string longText(300, 'w');
    Type(edit, longText);
    ASSERT_TRUE(view->EndCellEdit(false));
    ASSERT_EQ(cells.stored.size(), 1u);
    EXPECT_EQ(cells.stored[0], "1@0=7" + longText);
}

TEST_F(CellEditorTest, ScrollingTheCellAwayHidesTheControlWithoutEndingTheEditAndBackShowsIt) {
    GridView* view = Sheet();
    ASSERT_NE(view, nullptr);
    SendMessageA(window, WM_CHAR, 'a', 0);
    GridCellEditor* editor = view->ActiveEditor();
    ASSERT_NE(editor, nullptr);
    HWND edit = editor->Control();
    const RECT before = InParent(edit);
    editor->Scroll(0, 30);
    EXPECT_TRUE(editor->Placed());
    EXPECT_EQ(InParent(edit).top, before.top + 30);
    editor->Scroll(0, -2000);
    EXPECT_FALSE(editor->Placed());
    const RECT hidden = InParent(edit);
    EXPECT_LE(hidden.right, 0);
    EXPECT_LE(hidden.bottom, 0);
    EXPECT_EQ(view->ActiveEditor(), editor) << "the edit goes on";
    // Back in view: laid out at the cell again.
    editor->Scroll(0, 0);
    EXPECT_TRUE(editor->Placed());
    EXPECT_EQ(InParent(edit).top, before.top);
    Type(edit, "b");
    ASSERT_TRUE(view->EndCellEdit(false));
    EXPECT_EQ(cells.stored, std::vector<std::string>{"1@0=ab"});
}

// Typing beyond the bottom of a cell two lines high moves the text up one
// line at a time, never above the control's top less a pixel.
TEST_F(CellEditorTest, TypingBeyondTheBottomOfATwoLineCellScrollsTheTextUpALineAtATime) {
    GridView* view = Sheet();
    ASSERT_NE(view, nullptr);
    grid::GridItem* rowItem = view->RowAxis()->ItemAt(*view->GridBodyPart()->CurrentRow());
    ASSERT_NE(rowItem, nullptr);
    view->RowAxis()->SetExtent(*view->GridBodyPart()->CurrentRow(), static_cast<int32_t>(rowItem->GetExtent() * 3));
    SendMessageA(window, WM_CHAR, 'a', 0);
    GridCellEditor* editor = view->ActiveEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->flags & kEditorMultiLine) << "the cell is at least two lines high: line " << editor->lineHeight;
    const LONG first = editor->Rects().text.top;
    const int line = editor->lineHeight;
    std::vector<LONG> tops;
    for (int lines = 0; lines < 6; ++lines) {
        Type(editor->Control(), "\r\nx");
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(kGridEditorControlId, EN_UPDATE),
                     reinterpret_cast<LPARAM>(editor->Control()));
        tops.push_back(editor->Rects().text.top);
    }
    for (size_t i = 0; i < tops.size(); ++i) {
        const LONG before = i ? tops[i - 1] : first;
        EXPECT_TRUE(tops[i] == before || tops[i] == std::max<LONG>(-1, before - line)) << "step " << i;
        EXPECT_GE(tops[i], -1);
    }
    EXPECT_EQ(tops.back(), -1) << "seven lines outgrow three";
    ASSERT_TRUE(view->EndCellEdit(true));
}

}  // namespace
