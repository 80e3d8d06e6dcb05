// Every picture of the authored button strips, as ImageMagick reads the
// bitmap files, against the bar's drawn buttons: normal (the picture with
// black, greys and white in the system's button colours), pressed (the
// same one pixel down and right) and disabled (ink in the shadow colour
// over its highlight one pixel down and right, the rest button face).
#include <gtest/gtest.h>

#include "bar_test_bundle.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "old_tool_bar.h"
#include "platform/afx/afxwin.h"
#include "platform/testing/imagemagick_picture.h"
#include "platform/testing/test_paths.h"
#include "platform/win_gdi.h"
#include "VLMRES_ids.h"

namespace {

using app::COldToolBar;

constexpr int kPictureWidth = 16, kPictureHeight = 15;
// Both margins are 3, so one constant serves x and y: (23 - 16 - 1) / 2 is exactly 3, and (22 -
// 15) / 2 is 3.5, which integer division cuts to 3.
constexpr int kPictureInButton = 3;  // (23 - 16 - 1) / 2 and (22 - 15) / 2

using Strip = test_pictures::Picture;
using test_pictures::ReadWithImageMagick;
using test_pictures::InButtonColours;

// Ink: what is neither button face nor highlight once mapped.
bool Ink(const Strip& s, int picture, int x, int y) {
    // The disabled check asks for (x - 1, y - 1). Without this guard x = 0 would read the last
    // column of the picture to the left, and for picture 0 a column outside the strip.
    if (x < 0 || y < 0) return false;
    const COLORREF c = InButtonColours(s.At(picture * kPictureWidth + x, y));
    return c != ::GetSysColor(COLOR_BTNFACE) && c != ::GetSysColor(COLOR_BTNHIGHLIGHT);
}

class StripPixels : public ::testing::TestWithParam<UINT> {
protected:
    void SetUp() override {
        // GTEST_SKIP leaves SetUp at once with bundle and frame still null. GoogleTest runs
        // TearDown all the same, which is why TearDown tests frame first.
        if (!std::ifstream("/usr/bin/convert").good()) GTEST_SKIP() << "imagemagick is not installed";
        bundle = bars_test::StartWithProgramBundle();
        ASSERT_NE(bundle, nullptr) << "run through ctest";
        afxData.bWin4 = TRUE;
        frame = new CFrameWnd;
        ASSERT_TRUE(frame->Create(nullptr, "Pixels", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 800, 200)));
    }
    void TearDown() override {
        // The bar is a child window of the frame, so its object goes before the frame's window is
        // destroyed.
        bar.reset();
        if (frame && frame->m_hWnd) frame->DestroyWindow();
        AfxSetResourceHandle(nullptr);
        CWnd::DeleteTempMap();
        platform::ResetWindowManager();
    }
    HMODULE bundle = nullptr;
    CFrameWnd* frame = nullptr;
    std::unique_ptr<COldToolBar> bar;
};

// An id other than the first three reads find_bar.bmp, so a strip added to the suite below needs
// its own branch here or it is compared with that file.
std::string StripFile(UINT id) {
    const char* name = id == VBAR_BITMAP_DESIGN ? "design_bar" : id == VBAR_BITMAP_FIND_RUN ? "find_run_bar"
                       : id == VBAR_BITMAP_BROWSE ? "browse_bar" : "find_bar";
    return test_paths::Path("BARS_BITMAP_DIR") + "/" + name + ".bmp";
}

TEST_P(StripPixels, ButtonsAreDrawnAsImageMagickReadsThePictures) {
    const Strip strip = ReadWithImageMagick(StripFile(GetParam()));
    ASSERT_FALSE(strip.pixels.empty()) << "ImageMagick could not read " << StripFile(GetParam());
    ASSERT_EQ(strip.height, kPictureHeight);
    const int pictures = strip.width / kPictureWidth;
    ASSERT_GT(pictures, 0);

    bar = std::make_unique<COldToolBar>();
    ASSERT_TRUE(bar->Create(frame, WS_CHILD | WS_VISIBLE | CBRS_TOP, 0xE801));
    std::vector<app::ToolButtonEntry> buttons;
    // Button i gets picture i, which lets the loops below use one index for both the button's
    // rectangle and the picture's columns in the strip.
    for (int i = 0; i < pictures; ++i) buttons.push_back({static_cast<UINT>(100 + i), 0, i});
    bar->SetButtons(buttons.data(), pictures);
    bar->MoveWindow(0, 0, 780, 28);
    ASSERT_TRUE(bar->LoadBitmap(GetParam()));
    afxData.UpdateSysColors();

    const COLORREF face = ::GetSysColor(COLOR_BTNFACE), shadow = ::GetSysColor(COLOR_BTNSHADOW),
                   light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    struct State {
        const char* what;
        UINT style;
    } states[] = {{"normal", 0}, {"pressed", app::kToolPressed}, {"disabled", app::kToolDisabled}};
    HDC screen = ::GetDC(nullptr);
    for (const State& state : states) {
        for (int i = 0; i < pictures; ++i) bar->SetButtonStyle(i, state.style);
        CRect client;
        bar->GetClientRect(client);
        HDC dc = ::CreateCompatibleDC(screen);
        // Made to match the screen, not dc: a new memory DC holds a one-pixel monochrome bitmap,
        // and a bitmap compatible with that would lose the colours.
        HBITMAP target = ::CreateCompatibleBitmap(screen, client.Width(), client.Height());
        HGDIOBJ old = ::SelectObject(dc, target);
        CDC wrapper;
        wrapper.Attach(dc);
        bar->DoPaint(&wrapper);
        // A CDC deletes the DC it still holds when it goes out of scope. Once detached, dc stays
        // valid for GetPixel and is deleted once, by DeleteDC.
        wrapper.Detach();
        long wrong = 0;
        for (int i = 0; i < pictures; ++i) {
            CRect item;
            bar->GetItemRect(i, item);
            const int shift = state.style == app::kToolPressed ? 1 : 0;
            for (int y = 0; y < kPictureHeight; ++y)
                for (int x = 0; x < kPictureWidth; ++x) {
                    COLORREF expected = InButtonColours(strip.At(i * kPictureWidth + x, y));
                    // A pixel's own ink wins over the highlight cast by ink up and to the left.
                    // With ink at (4, 5) alone, (4, 5) is expected in shadow, (5, 6) in highlight
                    // and the rest in face.
                    if (state.style == app::kToolDisabled)
                        expected = Ink(strip, i, x, y) ? shadow : Ink(strip, i, x - 1, y - 1) ? light : face;
                    const COLORREF drawn = ::GetPixel(dc, item.left + kPictureInButton + shift + x,
                                                      item.top + kPictureInButton + shift + y);
                    // wrong counts every mismatch of the state, but just the first three are
                    // printed, so a strip drawn one pixel off does not flood the log.
                    if (drawn != expected && ++wrong <= 3)
                        ADD_FAILURE() << state.what << " picture " << i << " at (" << x << ", " << y << "): drawn "
                                      << std::hex << drawn << ", bitmap " << expected;
                }
        }
        EXPECT_EQ(wrong, 0) << state.what;
        ::SelectObject(dc, old);
        ::DeleteObject(target);
        ::DeleteDC(dc);
    }
    ::ReleaseDC(nullptr, screen);
}

INSTANTIATE_TEST_SUITE_P(AuthoredStrips, StripPixels,
                         ::testing::Values(VBAR_BITMAP_DESIGN, VBAR_BITMAP_FIND_RUN, VBAR_BITMAP_BROWSE, VBAR_BITMAP_FIND));

}  // namespace
