// Scroll bars in window frames: arrows disabled with EnableScrollBar are
// drawn greyed and ignore clicks.
#include <cstdint>
#include <vector>

#include "user_test_support.h"

namespace {

// Disables the arrows of a scroll bar in a window's frame and checks both their picture and their
// response to a click. SetUp works out the two arrow boxes in screen coordinates; DarkPixels
// counts arrow-coloured pixels in such a box, and ScrollCodesAfterClick clicks its centre and
// collects the WM_VSCROLL codes from the log.
class FrameScrollArrowsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        w = Top(WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_VISIBLE);
        // Position 40 of 0 to 99 with a page of 10 leaves room to scroll both ways.
        SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 40, 0};
        SetScrollInfo(w, SB_VERT, &si, TRUE);
        RECT client;
        GetClientRect(w, &client);
        // The bar starts where the client area ends on the right, so that corner anchors both
        // boxes.
        POINT corner{client.right, 0};
        ClientToScreen(w, &corner);
        int size = GetSystemMetrics(SM_CXVSCROLL);
        up = RECT{corner.x, corner.y, corner.x + size, corner.y + size};
        down = RECT{corner.x, corner.y + client.bottom - size, corner.x + size, corner.y + client.bottom};
    }
    // Pixels of the arrow picture's own colour inside a box in screen coordinates.
    int DarkPixels(RECT box) {
        // Paint messages still waiting would leave an old picture in the image read below.
        platform::PumpPendingMessages();
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        EXPECT_TRUE(platform::GetWindowImage(w, pixels, width, height));
        RECT frame;
        GetWindowRect(w, &frame);
        COLORREF text = GetSysColor(COLOR_BTNTEXT);
        int n = 0;
        // The margin of 2 pixels keeps the button's edges out of the count.
        for (int y = box.top + 2; y < box.bottom - 2; ++y)
            for (int x = box.left + 2; x < box.right - 2; ++x) {
                // The image begins at the window's outer corner, the box is in screen coordinates.
                int px = x - frame.left, py = y - frame.top;
                if (px < 0 || py < 0 || px >= width || py >= height) continue;
                uint32_t p = pixels[static_cast<size_t>(py * width + px)];
                // The image has red in the high byte and COLORREF has it in the low one, so the
                // pixel is repacked before comparing.
                n += RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) == text;
            }
        return n;
    }
    std::vector<WPARAM> ScrollCodesAfterClick(RECT box) {
        Log().clear();
        POINT at{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
        SendMessageA(w, WM_NCLBUTTONDOWN, HTVSCROLL, MAKELPARAM(at.x, at.y));
        std::vector<WPARAM> codes;
        // SB_ENDSCROLL only marks the end of scrolling and is left out, so an enabled arrow yields
        // exactly one code.
        for (const Logged& l : Log())
            if (l.window == w && l.message == WM_VSCROLL && LOWORD(l.wParam) != SB_ENDSCROLL) codes.push_back(LOWORD(l.wParam));
        return codes;
    }
    HWND w = nullptr;
    RECT up{}, down{};
};

TEST_F(FrameScrollArrowsTest, DisabledArrowsAreGreyedAndIgnoreClicks) {
    struct Case {
        UINT arrows;
        bool upEnabled, downEnabled;
    } cases[] = {
        {ESB_ENABLE_BOTH, true, true},
        {ESB_DISABLE_LTUP, false, true},
        {ESB_DISABLE_RTDN, true, false},
        {ESB_DISABLE_BOTH, false, false},
    };
    for (const Case& c : cases) {
        EnableScrollBar(w, SB_VERT, c.arrows);
        // RDW_FRAME is needed because the bar lies outside the client area.
        RedrawWindow(w, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
        EXPECT_EQ(DarkPixels(up) > 0, c.upEnabled) << c.arrows;
        EXPECT_EQ(DarkPixels(down) > 0, c.downEnabled) << c.arrows;
        EXPECT_EQ(ScrollCodesAfterClick(up), c.upEnabled ? std::vector<WPARAM>{SB_LINEUP} : std::vector<WPARAM>{}) << c.arrows;
        EXPECT_EQ(ScrollCodesAfterClick(down), c.downEnabled ? std::vector<WPARAM>{SB_LINEDOWN} : std::vector<WPARAM>{})
            << c.arrows;
    }
}

}  // namespace
