// List lines saved into a string table and filled back: the round trip, the
// empty line and notification after filling, and tables whose stride or
// count do not fit their block.
#include <cstring>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "list_string_table.h"
#include "platform/win_controls.h"
#include "platform/win_memory.h"

namespace {

// Runs a real list box under a popup parent and checks DlgListToTable, DlgFillListFromTable and
// ListTableLines against one another and against hand-built blocks. A table is a movable global
// block: a 16-bit line count and a 16-bit stride, low byte first, then one slot of stride bytes
// per line. The parent's window procedure stores the wParam of its WM_COMMAND messages in this
// vector, and SetUp empties it, so a test can tell which notifications a fill sent.
std::vector<WPARAM> listTableCommands;

LRESULT CALLBACK ListTableParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) listTableCommands.push_back(wParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

class ListTableTest : public DialogKitTest {
protected:
    void SetUp() override {
        DialogKitTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // asked for here before windows are made.
        if (HasFatalFailure()) return;
        WNDCLASSA wc{};
        wc.lpfnWndProc = ListTableParentProc;
        wc.lpszClassName = "ListTableParent";
        RegisterClassA(&wc);
        listTableCommands.clear();
        parent = CreateWindowExA(0, "ListTableParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                                 nullptr, nullptr);
        // Without LBS_NOTIFY the list box sends no LBN_SELCHANGE of its own, so one that reaches
        // the parent comes from the fill. Without LBS_SORT the lines keep the order they were
        // added in.
        list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | LBS_HASSTRINGS, 0, 0, 200, 150, parent,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(kListTableNotifyId)), nullptr, nullptr);
    }
    void TearDown() override {
        DestroyWindow(parent);
        DialogKitTest::TearDown();
    }
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            // LB_GETTEXT takes no buffer size, so test lines must stay under 256 characters with
            // their end.
            char text[256] = {};
            SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            lines.push_back(text);
        }
        return lines;
    }
    // The caller owns the block and frees it.
    static HGLOBAL Block(const std::vector<uint8_t>& bytes) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
        GlobalUnlock(block);
        return block;
    }
    HWND parent = nullptr, list = nullptr;
};

TEST_F(ListTableTest, LinesRoundTripThroughATable) {
    for (const char* line : {"Red", "", "Light green", "Blue"})
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
    HGLOBAL table = DlgListToTable(nullptr, list);
    ASSERT_NE(table, nullptr);
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(table));
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 4);
    EXPECT_EQ(bytes[2] | bytes[3] << 8, 12);  // "Light green" and its end
    EXPECT_EQ(GlobalSize(table), 4u + 4 * 12);
    GlobalUnlock(table);

    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    DlgFillListFromTable(list, table);
    // The fill adds one empty line after the four, so index 4 is the line it selects.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Red", "", "Light green", "Blue", ""}));
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 4);
    ASSERT_EQ(listTableCommands.size(), 1u);
    EXPECT_EQ(listTableCommands[0], MAKEWPARAM(kListTableNotifyId, LBN_SELCHANGE));

    // The given block is reused and resized for a shorter list.
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("A"));
    // The old handle is given up here; from now on the returned one alone is used and freed.
    HGLOBAL again = DlgListToTable(table, list);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(ListTableLines(again), std::vector<std::string>{"A"});
    // "A" and its end make a stride of 2, so the block shrinks from 52 bytes to 6.
    EXPECT_EQ(GlobalSize(again), 4u + 2);
    GlobalFree(again);

    // An empty list makes an empty table; a null table fills the empty line only.
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    HGLOBAL empty = DlgListToTable(nullptr, list);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(ListTableLines(empty).empty());
    GlobalFree(empty);
    DlgFillListFromTable(list, nullptr);
    EXPECT_EQ(Lines(), std::vector<std::string>{""});
}

TEST_F(ListTableTest, TablesThatDoNotFitTheirBlockGiveWhatFits) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<std::string> wanted;
    } cases[] = {
        {"stride 0", {3, 0, 0, 0, 'a', 0, 'b', 0}, {}},
        {"count past the block", {5, 0, 3, 0, 'a', 'b', 0, 'c', 'd', 0, 'e'}, {"ab", "cd"}},
        {"a slot without its end", {2, 0, 2, 0, 'x', 'y', 'z', 0}, {"xy", "z"}},
        {"shorter than its header", {1, 0, 4}, {}},
        {"no lines", {0, 0, 9, 0}, {}},
    };
    for (const Case& c : cases) {
        HGLOBAL table = Block(c.bytes);
        // Slots count while they lie wholly inside the block. In "count past the block" 7 bytes
        // follow the header; at stride 3 that is two slots, and the lone 'e' is dropped. A slot
        // filled to its stride, as "xy" at stride 2, ends there.
        EXPECT_EQ(ListTableLines(table), c.wanted) << c.what;
        SendMessageA(list, LB_RESETCONTENT, 0, 0);
        DlgFillListFromTable(list, table);
        std::vector<std::string> shown = c.wanted;
        shown.push_back("");
        EXPECT_EQ(Lines(), shown) << c.what;
        GlobalFree(table);
    }
}

}  // namespace
