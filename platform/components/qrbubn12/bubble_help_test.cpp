// The bubble library shows a registered window's bubble at the point given
// in its client coordinates, in the tip colours, until it is ended; windows
// that did not register get 0 from every entry.
#include <gtest/gtest.h>

#include "platform/display.h"
#include "platform/qrbubn12.h"
#include "platform/win_module.h"

namespace {

// Loads the bubble library by file name, resolves its entries with GetProcAddress and drives them
// against a visible top-level host window on a headless 800 by 600 screen. SetUp installs that
// backend before it creates the window and stops the test early if an entry is missing, so the
// test bodies call the pointers unchecked. The host starts out unregistered, and a test that needs
// a bubble registers it first.
class BubbleLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
        module_ = LoadLibraryA("qrbubn12.dll");
        ASSERT_NE(module_, nullptr);
        reg_ = Entry<BubbleRegisterFn>(kBubbleRegister);
        unreg_ = Entry<BubbleUnregisterFn>(kBubbleUnregister);
        help_ = Entry<BubbleHelpFn>(kBubbleHelp);
        end_ = Entry<BubbleEndFn>(kBubbleEnd);
        setFont_ = Entry<BubbleSetFontFn>(kBubbleSetFont);
        getFont_ = Entry<BubbleGetFontFn>(kBubbleGetFont);
        shown_ = Entry<BubbleShownWindowFn>(kBubbleShownWindow);
        ASSERT_TRUE(reg_ && unreg_ && help_ && end_ && setFont_ && getFont_ && shown_);
        ASSERT_NE(Entry<BubbleSetTextColorFn>(kBubbleSetTextColor), nullptr);
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "BubbleHost";
        RegisterClassA(&wc);
        host_ = CreateWindowExA(0, "BubbleHost", "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 40, 400, 300, nullptr,
                                nullptr, nullptr, nullptr);
        ASSERT_NE(host_, nullptr);
    }
    // The windows go before the library is freed, because the pop-up's window procedure lives in
    // that library.
    void TearDown() override {
        platform::ResetWindowManager();
        FreeLibrary(module_);
    }
    template <typename F>
    F Entry(const char* name) {
        return reinterpret_cast<F>(GetProcAddress(module_, name));
    }
    HMODULE module_ = nullptr;
    HWND host_ = nullptr;
    BubbleRegisterFn reg_ = nullptr;
    BubbleUnregisterFn unreg_ = nullptr;
    BubbleHelpFn help_ = nullptr;
    BubbleEndFn end_ = nullptr;
    BubbleSetFontFn setFont_ = nullptr;
    BubbleGetFontFn getFont_ = nullptr;
    BubbleShownWindowFn shown_ = nullptr;
};

TEST_F(BubbleLibrary, ARegisteredWindowShowsItsBubbleAtThePointUntilEnded) {
    ASSERT_EQ(reg_(host_), 1);
    HFONT font = CreateFontA(13, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, VARIABLE_PITCH | FF_SWISS, "Sans");
    EXPECT_EQ(setFont_(host_, font), 1);
    EXPECT_EQ(getFont_(host_), font);
    EXPECT_EQ(shown_(host_), nullptr);

    ASSERT_EQ(help_(host_, "Find", 0, 30, 20, 3, 0), 1);
    HWND popup = shown_(host_);
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(GetWindowLongA(popup, GWL_STYLE) & WS_CHILD);
    // GetWindowRect reports screen coordinates, so the client point is converted before the two
    // are compared.
    POINT origin{30, 20};
    ClientToScreen(host_, &origin);
    RECT r;
    GetWindowRect(popup, &r);
    EXPECT_EQ(r.left, origin.x);
    EXPECT_EQ(r.top, origin.y);
    // The width is the text's extent plus 4 pixels of padding on each side, so more than 10 means
    // the text itself measured over 2.
    EXPECT_GT(r.right - r.left, 10) << "the bubble is as wide as its text";
    EXPECT_NE(GetForegroundWindow(), popup) << "the bubble never takes activation";

    // Its inside is the tip background, its edge black.
    HDC dc = GetWindowDC(popup);
    // The border is one pixel thick and the text starts 4 pixels in, so (1, 1) is bare background.
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 1), GetSysColor(COLOR_INFOBK));
    ReleaseDC(popup, dc);

    EXPECT_EQ(end_(host_), 1);
    EXPECT_EQ(shown_(host_), nullptr);
    // Ending only hides the pop-up, so its handle can still be queried here; unregistering
    // destroys it.
    EXPECT_FALSE(IsWindowVisible(popup));
    EXPECT_EQ(end_(host_), 1) << "ending a bubble that is not shown is harmless";
    EXPECT_EQ(unreg_(host_), 1);
    // The library keeps the font handle as given, so the font is deleted only after the window is
    // unregistered.
    DeleteObject(font);
}

TEST_F(BubbleLibrary, AWindowThatDidNotRegisterGetsNothing) {
    EXPECT_EQ(help_(host_, "Find", 0, 1, 1, 3, 0), 0);
    EXPECT_EQ(setFont_(host_, nullptr), 0);
    EXPECT_EQ(unreg_(host_), 0);
    EXPECT_EQ(reg_(nullptr), 0);
    // With the window registered, the missing text is the only reason left for a 0.
    ASSERT_EQ(reg_(host_), 1);
    EXPECT_EQ(help_(host_, nullptr, 0, 1, 1, 3, 0), 0) << "no text, no bubble";
    EXPECT_EQ(unreg_(host_), 1);
    EXPECT_EQ(unreg_(host_), 0) << "a second unregistration";
}

}  // namespace
