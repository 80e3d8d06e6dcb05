// Owner-drawn list boxes and combo boxes tell their owner about every item
// when they are destroyed, so that per-item data is freed.
#include <algorithm>
#include <vector>

#include "platform/win_controls.h"
#include "user_test_support.h"

namespace {

// Destroys list and combo controls through their parent window and compares the item data that
// came back in WM_DELETEITEM. OwnerProc gathers the values in this shared vector, which the test
// empties before each case and reads once the owner is gone.
std::vector<ULONG_PTR> deleted;

LRESULT CALLBACK OwnerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_DELETEITEM) deleted.push_back(reinterpret_cast<DELETEITEMSTRUCT*>(lp)->itemData);
    return DefWindowProcA(w, m, wp, lp);
}

TEST_F(WindowTest, DestroyedOwnerDrawnListsDeleteEveryItem) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "ItemOwner";
    ASSERT_NE(RegisterClassA(&wc), 0);
    struct {
        const char* cls;
        DWORD style;
        UINT add;
        size_t expected;
    } cases[] = {
        {"LISTBOX", LBS_OWNERDRAWFIXED, LB_ADDSTRING, 3},
        {"COMBOBOX", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, CB_ADDSTRING, 3},
        {"LISTBOX", LBS_HASSTRINGS, LB_ADDSTRING, 0},  // texts only: nothing to free
    };
    for (const auto& c : cases) {
        deleted.clear();
        HWND owner = CreateWindowExA(0, "ItemOwner", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr,
                                     nullptr, nullptr);
        HWND list = CreateWindowExA(0, c.cls, "", WS_CHILD | WS_VISIBLE | c.style, 0, 0, 100, 100, owner,
                                    reinterpret_cast<HMENU>(static_cast<intptr_t>(5)), nullptr, nullptr);
        ASSERT_NE(list, nullptr);
        // An owner-drawn control without a has-strings style keeps lParam itself as the item data,
        // so 11, 22 and 33 should come back. The strings case passes a real text pointer instead.
        for (LPARAM data : {LPARAM(11), LPARAM(22), LPARAM(33)})
            SendMessageA(list, c.add, 0, c.style & LBS_HASSTRINGS ? reinterpret_cast<LPARAM>("x") : data);
        DestroyWindow(owner);
        EXPECT_EQ(deleted.size(), c.expected) << c.cls;
        if (c.expected) {
            // Sorted first, so that the check does not depend on the order in which the items are
            // deleted.
            std::sort(deleted.begin(), deleted.end());
            EXPECT_EQ(deleted, (std::vector<ULONG_PTR>{11, 22, 33})) << c.cls;
        }
    }
}

}  // namespace
