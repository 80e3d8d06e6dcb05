// The caption bar draws its bitmap into the frame's caption and survives
// the platform's own repaints, until the frame closes.
#include <gtest/gtest.h>

#include "platform/display.h"
#include "platform/qrcapn20.h"
#include "platform/win_module.h"

namespace {

// Puts a bar on a real frame window on a headless screen and reads caption pixels back to see
// whether the mark is there. The two colours differ strongly, so a pixel tells the mark from its
// background. SetUp installs the backend, resolves the entries by ordinal and creates a frame 500
// wide with DefWindowProcA as its procedure, which one test later expects to find restored.
constexpr COLORREF kMark = RGB(250, 10, 200);
constexpr COLORREF kGround = RGB(0, 200, 40);

class CaptionBar : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
        module_ = LoadLibraryA("qrcapn20.dll");
        ASSERT_NE(module_, nullptr);
        created_ = Entry<QrCapFrameCreatedFn>(1);
        closing_ = Entry<QrCapFrameClosingFn>(2);
        changed_ = Entry<QrCapTextChangedFn>(6);
        rectOf_ = Entry<QrCapBitmapRectFn>(7);
        ASSERT_TRUE(created_ && closing_ && changed_ && rectOf_);
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "CaptionFrame";
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
        RegisterClassA(&wc);
        frame_ = CreateWindowExA(0, "CaptionFrame", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 500, 300, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(frame_, nullptr);
    }
    void TearDown() override {
        // A frame may still run the library's window procedure, so the windows are destroyed
        // before the library is freed.
        platform::ResetWindowManager();
        FreeLibrary(module_);
    }
    template <typename F>
    F Entry(int ordinal) {
        return reinterpret_cast<F>(GetProcAddress(module_, QrCapEntryName(ordinal)));
    }
    // The caller owns the result until a successful created_ call passes it to the bar, so the
    // tests do not delete it.
    HBITMAP MarkBitmap(int w, int h) {
        HDC screen = GetDC(nullptr);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
        HDC dc = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(dc, bitmap);
        // The mark in the middle, on a background of the corner's colour.
        HBRUSH ground = CreateSolidBrush(kGround), mark = CreateSolidBrush(kMark);
        // For 40 by 16 the middle runs from (10, 4) to (30, 12), so the centre has the mark's
        // colour and the corner the background's.
        RECT all{0, 0, w, h}, middle{w / 4, h / 4, w - w / 4, h - h / 4};
        FillRect(dc, &all, ground);
        FillRect(dc, &middle, mark);
        DeleteObject(ground);
        DeleteObject(mark);
        // The bitmap must be out of the DC before the library reads it with GetDIBits.
        SelectObject(dc, old);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
        return bitmap;
    }
    COLORREF CaptionPixel(const RECT& r, bool corner = false) {
        // Forces the repaint to happen now, so the pixel shows the present state and not an
        // earlier drawing.
        RedrawWindow(frame_, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
        HDC dc = GetWindowDC(frame_);
        const COLORREF c = corner ? GetPixel(dc, r.left, r.top) : GetPixel(dc, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        ReleaseDC(frame_, dc);
        return c;
    }
    HMODULE module_ = nullptr;
    HWND frame_ = nullptr;
    QrCapFrameCreatedFn created_ = nullptr;
    QrCapFrameClosingFn closing_ = nullptr;
    QrCapTextChangedFn changed_ = nullptr;
    QrCapBitmapRectFn rectOf_ = nullptr;
};

TEST_F(CaptionBar, DrawsTheBitmapLeftOfTheButtonsUntilTheFrameCloses) {
    ASSERT_TRUE(created_(frame_, MarkBitmap(40, 16), "Vellomar"));
    EXPECT_FALSE(created_(frame_, nullptr, "again"));  // one bar per frame
    RECT r{};
    ASSERT_TRUE(rectOf_(frame_, &r));
    const int captionTop = GetSystemMetrics(SM_CXFRAME);
    EXPECT_GE(r.top, captionTop);
    EXPECT_LE(r.bottom, captionTop + GetSystemMetrics(SM_CYCAPTION));
    EXPECT_LT(r.right, 500 - 3 * GetSystemMetrics(SM_CXSIZE));
    // The same whole-number division as in the library, so the widths match exactly, rounding
    // included.
    EXPECT_EQ(r.right - r.left, 40 * (r.bottom - r.top) / 16);  // scaled, proportions kept
    EXPECT_EQ(CaptionPixel(r), kMark);
    EXPECT_NE(CaptionPixel(r, true), kGround) << "the mark's background leaves the caption showing";

    // The caption text changes: the platform repaints, the bar stays.
    SetWindowTextA(frame_, "Another title");
    changed_(frame_);
    EXPECT_EQ(CaptionPixel(r), kMark);

    closing_(frame_);
    EXPECT_FALSE(rectOf_(frame_, &r));
    EXPECT_NE(CaptionPixel(r), kMark);
    // No other subclass came after the bar's, so closing puts the original procedure back.
    EXPECT_EQ(GetWindowLongPtrA(frame_, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&DefWindowProcA));
}

TEST_F(CaptionBar, RefusesWhatItCannotDrawAndLetsTheFrameDieCleanly) {
    EXPECT_FALSE(created_(nullptr, nullptr, "x"));
    RECT r{};
    EXPECT_FALSE(rectOf_(frame_, &r));
    // A frame too narrow for the bar keeps the platform's caption.
    SetWindowPos(frame_, nullptr, 0, 0, 120, 100, SWP_NOMOVE | SWP_NOZORDER);
    // Registration succeeds although the bar has no room, because the fit is checked only when
    // drawing or asking for the rectangle. At 16 rows high this mark would be 200 wide in a frame
    // of 120.
    ASSERT_TRUE(created_(frame_, MarkBitmap(200, 16), nullptr));
    EXPECT_FALSE(rectOf_(frame_, &r));
    // Destroying the frame releases the bar without a closing call.
    DestroyWindow(frame_);
    // WM_NCDESTROY has already made the library drop its entry for this handle.
    EXPECT_FALSE(rectOf_(frame_, &r));
    // No bar is found for the handle and it has no parent to climb to, so the search ends at once.
    changed_(frame_);  // a window that is gone: nothing happens
}

}  // namespace
