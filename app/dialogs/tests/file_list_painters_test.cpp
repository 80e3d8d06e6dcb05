// The file dialogs' list painters: which folder picture a row takes, its
// indent, and that the painters draw only for a real item and a drawing
// action, with the selection colours where they use them.
#include <vector>

#include "dialog_fixture.h"
#include "file_list_painters.h"
#include "platform/win_controls.h"
#include "platform/win_gdi.h"
#include "prop_atoms.h"

namespace {

// Adds a parent window and a string list box with id 103 to the dialog kit's fixture. Tests fill
// the list through Folders and then either ask for a row's geometry or have a painter draw one row
// into a bitmap.
class FileListPainters : public DialogKitTest {
protected:
    void SetUp() override {
        // The base class goes first because it installs the window system in which the two windows
        // are created.
        DialogKitTest::SetUp();
        dialog = CreateWindowExA(0, "STATIC", "files", WS_OVERLAPPEDWINDOW, 0, 0, 300, 300, nullptr, nullptr,
                                 nullptr, nullptr);
        list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | LBS_HASSTRINGS, 0, 0, 200, 200, dialog,
                               reinterpret_cast<HMENU>(static_cast<uintptr_t>(103)), nullptr, nullptr);
    }
    void TearDown() override {
        // Destroying the parent destroys the list with it. Both must go before the base class
        // resets the window manager.
        DestroyWindow(dialog);
        DialogKitTest::TearDown();
    }
    // Fills the list with one row per depth. The depth goes into the high word of the item data,
    // so depth 2 is stored as 0x20000. Without LBS_SORT the rows keep the order of the vector.
    void Folders(const std::vector<int>& depths) {
        SendMessageA(list, LB_RESETCONTENT, 0, 0);
        for (int depth : depths) {
            const LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("folder"));
            SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(depth) << 16);
        }
    }
    HWND dialog = nullptr, list = nullptr;
};

TEST_F(FileListPainters, AFolderRowFollowedByADeeperOneOrCurrentIsOpen) {
    Folders({0, 1, 2, 2, 1, 3});
    // Marks row 2 as the current one; the property holds a row index, not a depth.
    SetPropA(list, app::PropName(0), reinterpret_cast<HANDLE>(static_cast<intptr_t>(2)));
    // 16 is the open picture and 32 the closed one. Rows 0, 1 and 4 are followed by a deeper row.
    // Row 2 is followed by one of equal depth but is current. Row 3 is followed by a shallower
    // row, and row 5 is the last.
    const std::vector<int> cells = {16, 16, 16, 32, 16, 32};
    for (int row = 0; row < 6; ++row) EXPECT_EQ(DlgFolderCellX(list, row), cells[static_cast<size_t>(row)]) << row;
    RemovePropA(list, app::PropName(0));
    // Depths 0 and 1 both start at the left; from there each level adds 6, so depth 3 gives (3 -
    // 1) * 6 = 12.
    const std::vector<std::pair<int, int>> indents = {{0, 0}, {1, 0}, {2, 6}, {3, 12}};
    for (auto [depth, indent] : indents) EXPECT_EQ(DlgFolderIndent(depth), indent) << depth;
}

TEST_F(FileListPainters, PaintersDrawOnlyRealItemsWithTheirColours) {
    Folders({0, 1});
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen's context, because a new memory context holds a monochrome bitmap and a
    // bitmap compatible with it would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 20);
    HGDIOBJ old = SelectObject(dc, bitmap);
    using Painter = void (*)(HWND, const DRAWITEMSTRUCT*);
    struct Case {
        const char* name;
        Painter paint;
        UINT itemId, action, state;
        COLORREF expected;  // at the item's right end
    };
    // The background before each call; finding it afterwards means the painter drew nothing at the
    // probed pixel.
    const COLORREF untouched = RGB(1, 2, 3);
    // An item id of -1 is what an empty list box sends, and ODA_FOCUS alone asks for no redrawing,
    // so those rows expect no change. DlgDrawGrayItem keeps the window colour even for a selected
    // row, while FldDrawGrayListItem highlights it.
    const std::vector<Case> cases = {
        {"plain, selected", DlgDrawPlainItem, 0, ODA_DRAWENTIRE, ODS_SELECTED, GetSysColor(COLOR_HIGHLIGHT)},
        {"plain", DlgDrawPlainItem, 1, ODA_SELECT, 0, GetSysColor(COLOR_WINDOW)},
        {"plain, empty list", DlgDrawPlainItem, static_cast<UINT>(-1), ODA_DRAWENTIRE, 0, untouched},
        {"plain, focus only", DlgDrawPlainItem, 0, ODA_FOCUS, 0, untouched},
        {"folder, selected", DlgDrawFolderItem, 1, ODA_DRAWENTIRE, ODS_SELECTED, GetSysColor(COLOR_HIGHLIGHT)},
        {"folder, focus only", DlgDrawFolderItem, 1, ODA_FOCUS, 0, untouched},
        {"grey, selected", DlgDrawGrayItem, 0, ODA_DRAWENTIRE, ODS_SELECTED, GetSysColor(COLOR_WINDOW)},
        {"grey field, selected", [](HWND w, const DRAWITEMSTRUCT* i) { FldDrawGrayListItem(w, i, true); }, 0,
         ODA_DRAWENTIRE, ODS_SELECTED, GetSysColor(COLOR_HIGHLIGHT)},
        {"grey field", [](HWND w, const DRAWITEMSTRUCT* i) { FldDrawGrayListItem(w, i, false); }, 1, ODA_SELECT, 0,
         GetSysColor(COLOR_WINDOW)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled again for each case, so that one painter's output cannot satisfy the next check.
        HBRUSH brush = CreateSolidBrush(untouched);
        RECT all{0, 0, 200, 20};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_LISTBOX;
        item.CtlID = 103;
        item.itemID = c.itemId;
        item.itemAction = c.action;
        item.itemState = c.state;
        item.hwndItem = list;
        item.hDC = dc;
        item.rcItem = all;
        c.paint(dialog, &item);
        // The pixel is near the right end of the 200 by 20 row, well beyond the short text, so it
        // shows the row's background.
        EXPECT_EQ(GetPixel(dc, 195, 18), c.expected);
    }
    // A bitmap cannot be deleted while it is selected into a context, so the old one goes back
    // first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

}  // namespace
