// A memory DC over a fresh 32-bit bitmap for drawing tests.
#pragma once

#include "platform/win_gdi.h"

// Gives a test a w by h 32-bit bitmap to draw on through dc, filled with one colour, and counts
// exact colour matches afterwards; the old bitmap goes back before the deletes, since a bitmap
// cannot be deleted while selected.
struct TestCanvas {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    int width, height;
    TestCanvas(int w, int h, COLORREF fill = RGB(255, 255, 255)) : width(w), height(h) {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateBitmap(w, h, 1, 32, nullptr);
        old = SelectObject(dc, bitmap);
        HBRUSH brush = CreateSolidBrush(fill);
        RECT r{0, 0, w, h};
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }
    ~TestCanvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    int Count(COLORREF color) const {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) n += GetPixel(dc, x, y) == color;
        return n;
    }
};
