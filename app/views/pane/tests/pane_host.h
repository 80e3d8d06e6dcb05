// A view pane inside a plain owner window on the headless display, as a
// document window holds one, and the pane's pixels read back from the
// owner's window image.
#pragma once

#include <cstdint>
#include <vector>

#include "layout/view_instance.h"
#include "pane/view_pane.h"
#include "platform/display.h"

namespace pane_test {

// A visible top-level window of width × height whose class (registered on
// first use) does nothing of its own.
inline HWND CreateOwnerWindow(const char* className, int width, int height) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = className;
    RegisterClassA(&wc);
    return CreateWindowExA(0, className, "owner", WS_OVERLAPPED | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                           nullptr, nullptr);
}

// The view pane as the owner's child window `id`, width × height pixels, or
// the owner's whole client area when no size is given.
inline HWND CreatePaneIn(HWND owner, int width = 0, int height = 0, int id = 666) {
    if (width == 0 || height == 0) {
        RECT client{};
        GetClientRect(owner, &client);
        width = client.right;
        height = client.bottom;
    }
    HWND pane = CreateWindowExA(0, views::kViewPaneClassName, "", WS_CHILD | WS_VISIBLE, 0, 0, width, height, owner,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    if (pane) SetPropA(pane, views::kPaneOwnerProp, owner);
    return pane;
}

// The owner's window image, addressed in the pane's client pixels.
struct PaneImage {
    bool ok = false;
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    int originX = 0, originY = 0;  // the pane's client origin in the image

    bool Inside(int x, int y) const {
        const int px = originX + x, py = originY + y;
        return px >= 0 && py >= 0 && px < width && py < height;
    }
    // 0xRRGGBB at the pane's client pixel (x, y); 0xDEADBEEF outside the image.
    uint32_t At(int x, int y) const {
        if (!Inside(x, y)) return 0xDEADBEEF;
        return pixels[static_cast<size_t>(originY + y) * width + (originX + x)] & 0xFFFFFF;
    }
    // How many pixels of the client rectangle are not `colour` (those
    // outside the image are not counted).
    int CountNot(int left, int top, int right, int bottom, uint32_t colour) const {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (Inside(x, y) && At(x, y) != colour) ++n;
        return n;
    }
};

inline PaneImage CapturePane(HWND owner, HWND pane) {
    PaneImage image;
    image.ok = platform::GetWindowImage(owner, image.pixels, image.width, image.height);
    POINT origin{0, 0};
    ClientToScreen(pane, &origin);
    RECT frame{};
    GetWindowRect(owner, &frame);
    image.originX = origin.x - frame.left;
    image.originY = origin.y - frame.top;
    return image;
}

}  // namespace pane_test
