// What DefWindowProc keeps per window: the icons WM_SETICON gives it, shown
// in the caption, and the system-menu copy, freed with the window.
#include <cstdint>
#include <vector>

#include "platform/win_sysmenu.h"
#include "user_test_support.h"

namespace {

using WindowIconsTest = WindowTest;

// WM_SETICON answers with the icon it replaces, or null if there was none.
HICON SetIcon(HWND w, WPARAM which, HICON icon) {
    return reinterpret_cast<HICON>(SendMessageA(w, WM_SETICON, which, reinterpret_cast<LPARAM>(icon)));
}
HICON GetIcon(HWND w, WPARAM which) { return reinterpret_cast<HICON>(SendMessageA(w, WM_GETICON, which, 0)); }

// Forces frame and client to repaint and pumps the messages before copying, so the pixels show the
// window's present state.
std::vector<uint32_t> Image(HWND w) {
    RedrawWindow(w, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    platform::PumpPendingMessages();
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    EXPECT_TRUE(platform::GetWindowImage(w, pixels, width, height));
    return pixels;
}

// The expected returns follow one window's two slots step by step: a set gives back that slot's
// previous icon and leaves the other slot, and the other window, alone. An unknown slot number
// stores nothing, and a null icon empties a slot.
TEST_F(WindowIconsTest, SetIconKeepsSmallAndBigApartAndReturnsThePrevious) {
    HWND w = Top(), other = Top();
    HICON app = LoadIconA(nullptr, IDI_APPLICATION), warning = LoadIconA(nullptr, IDI_WARNING);
    ASSERT_NE(app, nullptr);
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(GetIcon(w, ICON_BIG), nullptr);
    EXPECT_EQ(SetIcon(w, ICON_BIG, app), nullptr);
    EXPECT_EQ(SetIcon(w, ICON_SMALL, warning), nullptr);
    EXPECT_EQ(SetIcon(w, ICON_BIG, warning), app);
    EXPECT_EQ(GetIcon(w, ICON_BIG), warning);
    EXPECT_EQ(GetIcon(w, ICON_SMALL), warning);
    EXPECT_EQ(GetIcon(other, ICON_SMALL), nullptr);
    EXPECT_EQ(SetIcon(w, 7, app), nullptr);  // no such icon
    EXPECT_EQ(GetIcon(w, 7), nullptr);
    EXPECT_EQ(SetIcon(w, ICON_SMALL, nullptr), warning);
    EXPECT_EQ(GetIcon(w, ICON_SMALL), nullptr);
}

TEST_F(WindowIconsTest, CaptionShowsTheIconGivenToTheWindow) {
    WNDCLASSA wc{};
    // Uses DefWindowProcA directly, so the icon handling under test is the default one.
    wc.lpfnWndProc = DefWindowProcA;
    wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    wc.lpszClassName = "IconWindow";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND w = CreateWindowExA(0, "IconWindow", "Icon", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 300, 200, nullptr, nullptr,
                             nullptr, nullptr);
    Image(w);  // the first picture still lacks the client's first paint
    std::vector<uint32_t> before = Image(w);
    SetIcon(w, ICON_SMALL, LoadIconA(nullptr, IDI_WARNING));
    std::vector<uint32_t> after = Image(w);
    // Equal sizes make the pixel by pixel comparison below valid.
    ASSERT_EQ(before.size(), after.size());
    size_t changed = 0;
    for (size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i];
    // A count above 20 asks for a visible change without fixing where or how the icon is drawn.
    EXPECT_GT(changed, 20u);
}

// Asking twice gives the same menu, so the window keeps one copy; after DestroyWindow its handle
// is no longer a menu.
TEST_F(WindowIconsTest, SystemMenuCopyGoesWithTheWindow) {
    HWND w = Top();
    HMENU menu = GetSystemMenu(w, FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetSystemMenu(w, FALSE), menu);
    DestroyWindow(w);
    EXPECT_FALSE(IsMenu(menu));
}

}  // namespace
