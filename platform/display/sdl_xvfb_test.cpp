// The sdl backend on a private Xvfb server: a window drawn with shapes, text
// and a bitmap shows the same pixels as in headless mode, and a real click
// arrives as messages.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "desktop_dpi.h"
#include "platform/display.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"
#include "xvfb_test_server.h"

// Last: Xlib's macros (None, Bool) would clash with the declarations above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {
// SceneProc appends to this while messages are dispatched. The click test empties it just before
// the real click and then compares the whole list, so order and count both matter.
std::vector<UINT> clicks;

// Both backends run this same procedure, and their images are compared pixel for pixel, so the
// drawing must depend on nothing that differs between two runs. Button messages are noted and
// still go on to DefWindowProcA; WM_PAINT ends here.
LRESULT CALLBACK SceneProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_LBUTTONDOWN || m == WM_LBUTTONUP) clicks.push_back(m);
    if (m != WM_PAINT) return DefWindowProcA(w, m, wp, lp);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 160));
    HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(0, 128, 0));
    // The previous objects are kept to be selected back before the deletes below: GDI does not
    // free a pen, brush or font properly while a device context still has it selected.
    HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, hatch);
    Rectangle(dc, 10, 10, 110, 70);
    Ellipse(dc, 130, 10, 230, 90);
    POINT tri[3] = {{20, 150}, {70, 90}, {120, 150}};
    Polygon(dc, tri, 3);
    // A negative height asks for a character height of 16 pixels; a positive one would be the cell
    // height, leading included.
    HFONT font = CreateFont(-16, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 140, 110, "Vellomar", 8);
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, 4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    uint32_t bits[16];
    // The row width is even, so odd indexes always fall in odd columns: the bitmap has vertical
    // stripes, not a checkerboard. Stretched from 4 to 40 pixels, each stripe is 10 wide.
    for (int i = 0; i < 16; ++i) bits[i] = (i % 2) ? 0xff8000 : 0x0080ff;
    StretchDIBits(dc, 240, 20, 40, 40, 0, 0, 4, 4, bits, &info, DIB_RGB_COLORS, SRCCOPY);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldFont);
    DeleteObject(pen);
    DeleteObject(hatch);
    DeleteObject(font);
    EndPaint(w, &ps);
    return 0;
}

// Called once under each backend. The pump before returning handles what creating the window
// queued, so the caller can go on to read the image.
HWND OpenScene() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = SceneProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "Scene";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "Scene", "Scene", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 30, 320, 240, nullptr, nullptr,
                             nullptr, nullptr);
    platform::PumpPendingMessages();
    return w;
}

TEST(SdlOnXvfb, SameImageAsHeadlessAndRealClicks) {
    if (!platform::testing::XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    // Headless first: the reference image.
    setenv("VELLOMAR_DISPLAY", "headless", 1);
    // The same 800 by 600 screen as the Xvfb server below gets.
    platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
    HWND w = OpenScene();
    std::vector<uint32_t> headless;
    int hw = 0, hh = 0;
    ASSERT_TRUE(platform::GetWindowImage(w, headless, hw, hh));
    // The headless window goes before its backend is replaced; `w` is not used again until the
    // second OpenScene sets it.
    platform::ResetWindowManager();

    platform::testing::XvfbServer server;
    ASSERT_TRUE(server.Start(57, "800x600x24")) << "Xvfb did not start";
    // Set before the backend is made, since Xlib finds its server through DISPLAY.
    setenv("DISPLAY", server.Display().c_str(), 1);
    setenv("VELLOMAR_DISPLAY", "sdl", 1);
    auto sdl = platform::display::MakeSdlBackend();
    ASSERT_NE(sdl, nullptr);
    platform::display::UseBackend(std::move(sdl));
    EXPECT_STREQ(platform::display::CurrentBackend().Name(), "sdl");
    w = OpenScene();
    // A fixed 20 rounds of 20 ms, about 0.4 seconds, let events from the X server arrive and be
    // handled before the image is read.
    for (int i = 0; i < 20; ++i) {
        platform::PumpPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::vector<uint32_t> shown;
    int sw = 0, sh = 0;
    ASSERT_TRUE(platform::GetWindowImage(w, shown, sw, sh));
    EXPECT_EQ(sw, hw);
    EXPECT_EQ(sh, hh);
    EXPECT_TRUE(shown == headless) << "the sdl window shows other pixels than the headless image";
    // The image also goes out as a PNG file.
    char folder[] = "/tmp/vlmr-sdl-XXXXXX";
    // mkdtemp writes the final name over the X's, which is why `folder` is an array and not a
    // pointer to a literal.
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string png = std::string(folder) + "/scene.png";
    ASSERT_TRUE(platform::SaveWindowImage(w, png.c_str()));
    FILE* f = std::fopen(png.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char signature[8] = {};
    EXPECT_EQ(std::fread(signature, 1, 8, f), 8u);
    std::fclose(f);
    // A PNG file starts with byte 0x89 followed by "PNG", so the letters begin at index 1.
    EXPECT_EQ(signature[1], 'P');
    EXPECT_EQ(signature[2], 'N');
    std::remove(png.c_str());
    rmdir(folder);

    // Asked only now, so that the image checks above run without xdotool too. GTEST_SKIP returns
    // from the test, hence the cleanup before it.
    if (access("/usr/bin/xdotool", X_OK) != 0) {
        platform::ResetWindowManager();
        platform::display::UseBackend(nullptr);
        GTEST_SKIP() << "xdotool is not installed: no real click";
    }
    clicks.clear();
    // A client position; xdotool needs it in screen coordinates.
    POINT p{50, 50};
    ClientToScreen(w, &p);
    std::string command = "DISPLAY=" + server.Display() + " /usr/bin/xdotool mousemove " + std::to_string(p.x) + " " +
                          std::to_string(p.y) + " click 1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Ends as soon as two button messages are in, or after 100 rounds, about 2 seconds.
    for (int i = 0; i < 100 && clicks.size() < 2; ++i) {
        platform::PumpPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(clicks, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    platform::ResetWindowManager();
    platform::display::UseBackend(nullptr);
}

TEST(DesktopDpi, ResourceTextsGiveTheirXftDpi) {
    // 0 stands for no usable setting: a missing key, a longer key that merely starts the same, a
    // value that is no number or is too large, empty or null text. Fractions round to the nearest
    // whole number (120.4 gives 120, 95.6 gives 96), and the last line needs no newline.
    const struct {
        const char* resources;
        int dpi;
    } cases[] = {
        {"Xft.dpi:\t144\n", 144},
        {"Xft.antialias:\t1\nXft.dpi:  120.4\nXft.hinting:\t1\n", 120},
        {"Xft.dpi:\t95.6", 96},
        {"Xft.hinting:\t1\n", 0},
        {"Xft.dpi:\tlarge\n", 0},
        {"Xft.dpi:\t10000\n", 0},
        {"Xft.dpiX:\t144\n", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::display::DpiFromResources(c.resources), c.dpi) << (c.resources ? c.resources : "(none)");
}

// A desktop set to 144 dots per inch (as its settings write Xft.dpi): the
// screen reports it, fonts made for points grow, and so do captions.
TEST(DesktopDpi, TheScreenFollowsTheDesktopsSetting) {
    if (!platform::testing::XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    platform::testing::XvfbServer server;
    ASSERT_TRUE(server.Start(77, "800x600x24")) << "Xvfb did not start";
    setenv("DISPLAY", server.Display().c_str(), 1);
    setenv("VELLOMAR_DISPLAY", "sdl", 1);
    Display* x = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(x, nullptr);
    const char resources[] = "Xft.antialias:\t1\nXft.dpi:\t144\n";
    // The length leaves out the terminating zero, which is not part of the property's text.
    XChangeProperty(x, DefaultRootWindow(x), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources), static_cast<int>(sizeof resources - 1));
    XSync(x, False);  // kept open: the server forgets its properties when its last client leaves

    platform::SetScreenDpiSource(&platform::display::DesktopDpi);
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 144);
    // The 18 pixels expected at 96 dots per inch, scaled: 18 * 144 / 96 = 27.
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 27);
    // Points to pixels, with 36 added to round to nearest: (8 * 144 + 36) / 72 gives 16, where 96
    // dots per inch would give 11.
    HFONT font = CreateFontA(-(8 * GetDeviceCaps(screen, LOGPIXELSY) + 36) / 72, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0,
                             0, "Arial");
    HGDIOBJ old = SelectObject(screen, font);
    TEXTMETRICA tm{};
    GetTextMetricsA(screen, &tm);
    EXPECT_GE(tm.tmHeight, 16) << "an 8-point font is as small as at 96 dots per inch";
    SelectObject(screen, old);
    DeleteObject(font);
    ReleaseDC(nullptr, screen);
    platform::ResetWindowManager();
    platform::display::UseBackend(nullptr);  // the backend let go of the server before it stops
    XCloseDisplay(x);

    // Without the setting the screen keeps 96.
    setenv("DISPLAY", ":9999", 1);
    // Set again now that DISPLAY names a server that cannot be reached; the 144 from before must
    // not linger.
    platform::SetScreenDpiSource(&platform::display::DesktopDpi);
    EXPECT_EQ(platform::ScreenDpi(), 96);
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 18);
    unsetenv("DISPLAY");
    unsetenv("VELLOMAR_DISPLAY");
}
}  // namespace
