// The splash: the bounded reading of its picture, the text placement's
// divisor, centring over a window, and the dialog's life from the
// language bundle's template to the frame's start-up message.
#include <cstring>
#include <vector>

#include "dialog_fixture.h"
#include "dialog_runners.h"
#include "splash.h"

namespace {

// A DIB resource: header, `tableEntries` colour-table entries, `bits` bytes.
std::vector<uint8_t> Dib(int width, int height, int bitCount, uint32_t clrUsed, uint32_t sizeImage,
                         size_t tableEntries, size_t bits) {
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bitCount);
    h.biClrUsed = clrUsed;
    h.biSizeImage = sizeImage;
    std::vector<uint8_t> data(40 + 4 * tableEntries + bits, 0x5A);
    std::memcpy(data.data(), &h, 40);
    return data;
}

TEST(SplashPicture, EveryCopyIsBoundedByTheResource) {
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        bool valid;
        uint32_t colours;
        size_t imageBytes, bitsCopied;
    } cases[] = {
        // Rows are DWORD-aligned: 100 bytes a row, not 13 x 8.
        {"8 bits, 100 x 50, no image size", Dib(100, 50, 8, 0, 0, 256, 5000), true, 256, 5000, 5000},
        {"rows padded to four bytes", Dib(10, 3, 8, 0, 0, 256, 36), true, 256, 36, 36},
        // biClrUsed beyond 256: at most 256, and never more than the resource holds.
        {"70000 colours, 256 held", Dib(4, 1, 8, 70000, 0, 256, 4), true, 256, 4, 4},
        {"70000 colours, 10 held", Dib(4, 1, 8, 70000, 0, 0, 40), true, 10, 4, 0},
        {"24 bits without a palette", Dib(3, 2, 24, 0, 0, 0, 24), true, 0, 24, 24},
        {"image size beyond the resource", Dib(100, 50, 8, 0, 1000000, 256, 1200), true, 256, 5000, 1200},
        {"bits cut short", Dib(100, 50, 8, 0, 0, 256, 10), true, 256, 5000, 10},
        {"truncated header", Dib(100, 50, 8, 0, 0, 0, 0), false, 0, 0, 0},
        {"no width", Dib(0, 50, 8, 0, 0, 256, 100), false, 0, 0, 0},
    };
    cases[7].data.resize(20);
    for (const Case& c : cases) {
        const SplashDib dib = SplashReadDib(c.data.data(), c.data.size());
        EXPECT_EQ(dib.valid, c.valid) << c.what;
        if (!c.valid) continue;
        EXPECT_EQ(dib.colours, c.colours) << c.what;
        EXPECT_EQ(dib.imageBytes, c.imageBytes) << c.what;
        EXPECT_EQ(dib.bitsCopied, c.bitsCopied) << c.what;
        EXPECT_EQ(dib.header.biSizeImage, c.imageBytes) << c.what;
        EXPECT_EQ(dib.header.biClrUsed, c.colours) << c.what;
        EXPECT_EQ(dib.block.size(), 40 + 4 * c.colours + c.imageBytes) << c.what;
    }
    EXPECT_FALSE(SplashReadDib(nullptr, 100).valid);
}

TEST(SplashPicture, TextPlacementDivisor) {
    const int cases[][2] = {{4, 4}, {5, 5}, {6, 10}, {7, 11}};
    for (const auto& c : cases) EXPECT_EQ(SplashWidthDivisor(c[0]), c[1]) << c[0];
}

class SplashTest : public DialogKitTest {
protected:
    HWND Window(int x, int y, int w, int h, HWND parent = nullptr) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "SplashTestWindow";
        RegisterClassA(&wc);
        return CreateWindowExA(0, "SplashTestWindow", "", (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE, x, y, w, h,
                               parent, nullptr, nullptr, nullptr);
    }
    static RECT Place(HWND w) {
        RECT r{};
        GetWindowRect(w, &r);
        return r;
    }
};

TEST_F(SplashTest, CentringOverTheDesktopKeepsWindowsOnTheScreen) {
    struct Case {
        int w, h, x, y;
    } cases[] = {
        {400, 300, 312, 234},
        {2000, 100, -976, 334},  // wider than the screen: its right edge at the screen's
        {100, 1000, 462, 0},     // taller: its top edge at 0
    };
    for (const Case& c : cases) {
        HWND w = Window(5, 5, c.w, c.h);
        WndCenterOver(w, GetDesktopWindow(), FALSE);
        const RECT r = Place(w);
        EXPECT_EQ(r.left, c.x) << c.w << " x " << c.h;
        EXPECT_EQ(r.top, c.y) << c.w << " x " << c.h;
        EXPECT_EQ(r.right - r.left, c.w);
        DestroyWindow(w);
    }
    // Over a hidden child: its visible parent gives the rectangle.
    HWND owner = Window(100, 100, 400, 200);
    HWND hidden = Window(0, 0, 10, 10, owner);
    ShowWindow(hidden, SW_HIDE);
    HWND w = Window(0, 0, 100, 50);
    WndCenterOver(w, hidden, FALSE);
    EXPECT_EQ(Place(w).left, 250);
    EXPECT_EQ(Place(w).top, 175);
}

TEST_F(SplashTest, TheSplashShowsItsPictureThenHandsOverToTheFrame) {
    AfxSetResourceHandle(app::App().resources);
    HWND splash = DlgCreateFromResource(nullptr, MAKEINTRESOURCE(IDD_SPLASH), nullptr, AppSplashDlgProc, 0);
    ASSERT_NE(splash, nullptr);
    app::App().splashWindow = splash;
    // Sized to the picture, centred, topmost, the OK button hidden (timer).
    const RECT r = Place(splash);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 160);
    EXPECT_EQ(r.left, (1024 - 300) / 2);
    EXPECT_EQ(r.top, (768 - 160) / 2);
    EXPECT_TRUE(GetWindowLongA(splash, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_FALSE(GetWindowLongA(GetDlgItem(splash, IDOK), GWL_STYLE) & WS_VISIBLE);
    char title[64] = {};
    GetDlgItemTextA(splash, IDC_SPLASH_TITLE, title, sizeof title);
    EXPECT_STREQ(title, "Vellomar");
    // The bold font on the title and the white line, the regular on the rest.
    auto weight = [&](int id) {
        LOGFONTA lf{};
        GetObjectA(reinterpret_cast<HFONT>(SendDlgItemMessageA(splash, id, WM_GETFONT, 0, 0)), sizeof lf, &lf);
        return lf.lfWeight;
    };
    EXPECT_EQ(weight(IDC_SPLASH_TITLE), FW_BOLD);
    EXPECT_EQ(weight(IDC_SPLASH_WHITE_LINE), FW_BOLD);
    EXPECT_EQ(weight(IDC_SPLASH_VERSION), FW_NORMAL);
    // The texts lie on the picture: hollow brush, transparent, white for 119.
    HDC dc = GetDC(splash);
    EXPECT_EQ(SplashCtlColorStatic(splash, dc, GetDlgItem(splash, IDOK)), nullptr) << "the system's colours";
    EXPECT_EQ(SendMessageA(splash, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                           reinterpret_cast<LPARAM>(GetDlgItem(splash, IDC_SPLASH_WHITE_LINE))),
              reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH)));
    EXPECT_EQ(GetTextColor(dc), RGB(255, 255, 255));
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    ReleaseDC(splash, dc);

    // A tick before the frame exists only hides.
    SendMessageA(splash, WM_TIMER, SPLASH_TIMER, 0);
    ASSERT_TRUE(IsWindow(splash));
    EXPECT_FALSE(IsWindowVisible(splash));
    // The next one closes, disables the frame and posts 1028 once.
    HWND frame = Window(0, 0, 600, 400);
    app::App().mainWindow = frame;
    SendMessageA(splash, WM_TIMER, SPLASH_TIMER, 0);
    EXPECT_FALSE(IsWindow(splash));
    EXPECT_EQ(app::App().splashWindow, nullptr);
    EXPECT_FALSE(IsWindowEnabled(frame));
    int posted = 0;
    MSG m;
    while (posted < 5 && PeekMessageA(&m, frame, WM_SPLASH_CLOSED, WM_SPLASH_CLOSED, PM_REMOVE)) ++posted;
    EXPECT_EQ(posted, 1);
}

}  // namespace
