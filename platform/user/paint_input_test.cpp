// Painting into window images and input from the display.
#include <chrono>

#include "platform/display.h"
#include "user_test_support.h"

namespace {
// Image pixels hold red in bits 16 to 23, while COLORREF holds it in the lowest byte, so the
// channels are taken apart and put together again: 0x00FF0000 becomes RGB(255, 0, 0).
COLORREF At(const std::vector<uint32_t>& pixels, int width, int x, int y) {
    uint32_t p = pixels[static_cast<size_t>(y) * width + x];
    return RGB((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff);
}

// Logs the painting messages and fills a red square covering pixels 10 to 19 both ways. The
// background is left to DefWindowProcA, so the tests can tell erasing from painting by colour.
LRESULT CALLBACK Painter(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (Interesting(m) || m == WM_PAINT || m == WM_ERASEBKGND) Log().push_back(Logged{w, m, wp, lp});
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        // A marker entry, not a sent message. It is logged after BeginPaint, so it comes behind
        // WM_ERASEBKGND, and it carries the right and bottom of rcPaint.
        Log().push_back(Logged{w, WM_USER + 100, static_cast<WPARAM>(ps.rcPaint.right), ps.rcPaint.bottom});
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        RECT r{10, 10, 20, 20};
        FillRect(dc, &r, red);
        DeleteObject(red);
        EndPaint(w, &ps);
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

class PaintTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        WNDCLASSA wc{};
        wc.lpfnWndProc = Painter;
        // A system colour is given as its index plus one, so that index 0 isn't taken for no
        // brush. This one gives the white the tests look for.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = "Painter";
        RegisterClassA(&wc);
    }
};

TEST_F(PaintTest, PaintMessagesEraseDrawAndValidate) {
    HWND top = CreateWindowExA(0, "Painter", "Paint", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 150, nullptr,
                               nullptr, nullptr, nullptr);
    HWND child = CreateWindowExA(0, "Painter", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 50, 40, 60, 50, top,
                                 reinterpret_cast<HMENU>(1), nullptr, nullptr);
    // Drops what creation logged, so the list below holds just what the pump causes.
    Log().clear();
    platform::PumpPendingMessages();
    // Parent before child; each erases then paints, then is valid.
    std::vector<std::pair<HWND, UINT>> want = {{top, WM_PAINT}, {top, WM_ERASEBKGND}, {top, WM_USER + 100},
                                               {child, WM_PAINT}, {child, WM_ERASEBKGND}, {child, WM_USER + 100}};
    EXPECT_EQ(Pairs(), want);
    Log().clear();
    // BeginPaint has taken the update regions, so a second pump must find nothing to paint.
    platform::PumpPendingMessages();
    EXPECT_TRUE(Log().empty());
    // A partial invalidation paints only that part.
    RECT part{0, 0, 30, 25};
    // Invalidated without erase, so no WM_ERASEBKGND may appear among the messages below.
    InvalidateRect(child, &part, FALSE);
    RECT update;
    EXPECT_TRUE(GetUpdateRect(child, &update, FALSE));
    EXPECT_TRUE(EqualRect(&update, &part));
    platform::PumpPendingMessages();
    EXPECT_EQ(Pairs(), (std::vector<std::pair<HWND, UINT>>{{child, WM_PAINT}, {child, WM_USER + 100}}));
    // Entry 1 is the marker logged by Painter; its wParam is rcPaint.right, here the right edge of
    // the invalidated part.
    EXPECT_EQ(Log()[1].wParam, 30u);

    std::vector<uint32_t> pixels;
    int width, height;
    ASSERT_TRUE(platform::GetWindowImage(top, pixels, width, height));
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 150);
    POINT client{0, 0};
    ClientToScreen(top, &client);  // the window sits at (0, 0)
    // The image includes the frame, so client points are shifted by the client origin. (15, 15)
    // lies in the red square, (5, 5) on the erased background.
    EXPECT_EQ(At(pixels, width, client.x + 15, client.y + 15), RGB(255, 0, 0));
    EXPECT_EQ(At(pixels, width, client.x + 5, client.y + 5), RGB(255, 255, 255));
    EXPECT_EQ(At(pixels, width, 100, 2), RGB(192, 192, 192));  // the frame
    EXPECT_EQ(At(pixels, width, 100, 10), RGB(0, 0, 128));     // the active caption
    // The child's border is black and its own red square sits inside it.
    POINT c{0, 0};
    // Gives the child's client corner in the parent's client coordinates, which lies inside the
    // border and not at the child's (50, 40).
    MapWindowPoints(child, top, &c, 1);
    // Column 50 is the child's left edge, and row 45 lies between its top at 40 and its bottom at
    // 90.
    EXPECT_EQ(At(pixels, width, client.x + 50, client.y + 45), RGB(0, 0, 0));
    EXPECT_EQ(At(pixels, width, client.x + c.x + 15, client.y + c.y + 15), RGB(255, 0, 0));
}

// A window with its own DC may take it before its top level is sized and
// shown (a control in a dialog measuring text); the top level's surface is
// replaced then, and the kept DC must paint on the new one.
TEST_F(PaintTest, OwnDcTakenWhileHiddenPaintsAfterTheTopLevelIsSizedAndShown) {
    // Both styles take the kept-DC path in WindowDc, so the same checks must hold for either.
    for (UINT classStyle : {UINT(CS_OWNDC), UINT(CS_CLASSDC)}) {
        SCOPED_TRACE(classStyle);
        WNDCLASSA wc{};
        wc.style = classStyle;
        wc.lpfnWndProc = Painter;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = "OwnDcPainter";
        ASSERT_TRUE(RegisterClassA(&wc));
        // The popup is 40 by 30 and hidden, and the child at (50, 40) lies wholly outside it. The
        // child can show up in the image only once the surface has grown.
        HWND top = CreateWindowExA(0, "Painter", "Dialog", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr, nullptr, nullptr);
        HWND child = CreateWindowExA(0, "OwnDcPainter", "", WS_CHILD | WS_VISIBLE, 50, 40, 60, 50, top,
                                     reinterpret_cast<HMENU>(1), nullptr, nullptr);
        // Creates the kept DC on the small surface. Releasing it drops the record but not the DC.
        HDC early = GetDC(child);
        ASSERT_NE(early, nullptr);
        ReleaseDC(child, early);
        // The new size makes ResizeSurface replace the bitmap the kept DC was created on.
        SetWindowPos(top, nullptr, 0, 0, 200, 150, SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(top, SW_SHOW);
        platform::PumpPendingMessages();
        EXPECT_EQ(GetDC(child), early);  // still the window's own DC
        ReleaseDC(child, early);

        std::vector<uint32_t> pixels;
        int width, height;
        ASSERT_TRUE(platform::GetWindowImage(top, pixels, width, height));
        ASSERT_EQ(width, 200);
        // A plain popup has no frame, so the child's position is its place in the image: the
        // square covers 60 to 69 across and 50 to 59 down.
        EXPECT_EQ(At(pixels, width, 50 + 15, 40 + 15), RGB(255, 0, 0));
        EXPECT_EQ(At(pixels, width, 50 + 5, 40 + 5), RGB(255, 255, 255));
        DestroyWindow(top);
        // The second round registers the same name again. A class can't be unregistered while it
        // has windows, so the popup is destroyed first.
        UnregisterClassA("OwnDcPainter", nullptr);
    }
}

// A window that asks to be painted again from its own paint keeps the
// queue from ever running dry; what another window painted meanwhile still
// reaches the screen.
LRESULT CALLBACK Restless(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m != WM_PAINT) return DefWindowProcA(w, m, wp, lp);
    PAINTSTRUCT ps;
    BeginPaint(w, &ps);
    EndPaint(w, &ps);
    // Comes after EndPaint: BeginPaint clears the update region, so an invalidation made before it
    // would be lost. The property lets the test switch the endless painting on and off.
    if (GetPropA(w, "again")) InvalidateRect(w, nullptr, FALSE);
    return 0;
}

TEST_F(PaintTest, AWindowAlwaysWantingPaintDoesNotHoldBackAnothersPicture) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Restless;
    wc.lpszClassName = "Restless";
    ASSERT_TRUE(RegisterClassA(&wc));
    wc.lpfnWndProc = Painter;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "ShownPainter";
    ASSERT_TRUE(RegisterClassA(&wc));
    HWND restless = CreateWindowExA(0, "Restless", "", WS_POPUP | WS_VISIBLE, 100, 0, 40, 40, nullptr, nullptr,
                                    nullptr, nullptr);
    HWND shown = CreateWindowExA(0, "ShownPainter", "", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr, nullptr,
                                 nullptr);
    SetWindowPos(shown, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Lets the first paints finish while Restless still behaves, so the change to black below is
    // the only new picture to wait for.
    platform::PumpPendingMessages();
    SetPropA(restless, "again", reinterpret_cast<HANDLE>(1));
    InvalidateRect(restless, nullptr, FALSE);
    // The painter's window turns black, then paints its red square again.
    SetClassLongA(shown, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(GetStockObject(BLACK_BRUSH)));
    InvalidateRect(shown, nullptr, TRUE);
    // Reads the backend's image directly. GetWindowImage would present first, and the test would
    // then pass without the overdue present it is about.
    auto onScreen = [&](int x, int y) {
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        platform::display::CurrentBackend().ReadImage(platform::DisplayWindowId(shown), pixels, width, height);
        return pixels.empty() ? CLR_INVALID : At(pixels, width, x, y);
    };
    // A real-time limit, so that a failure ends the loop instead of hanging it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    MSG msg;
    // Takes one message at a time and looks at the screen in between, because a queue refilled by
    // each paint gives no end to wait for.
    while (onScreen(5, 5) != RGB(0, 0, 0) && std::chrono::steady_clock::now() < until)
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    EXPECT_EQ(onScreen(5, 5), RGB(0, 0, 0)) << "the painted window never reached the screen";
    EXPECT_EQ(onScreen(15, 15), RGB(255, 0, 0));
    // Confirms that work was still waiting. Had the queue run dry, the ordinary present would
    // explain the picture.
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) << "the queue ran dry: nothing was shown";
    // Stops the endless painting before the windows are taken down.
    RemovePropA(restless, "again");
    DestroyWindow(restless);
    DestroyWindow(shown);
    UnregisterClassA("Restless", nullptr);
    UnregisterClassA("ShownPainter", nullptr);
}

TEST_F(PaintTest, CaretInvertsItsRectangleWhileShownAndRedrawsOff) {
    HWND top = CreateWindowExA(0, "Painter", "", WS_POPUP | WS_VISIBLE, 0, 0, 60, 40, nullptr, nullptr, nullptr,
                               nullptr);
    platform::PumpPendingMessages();
    std::vector<uint32_t> before, shown, hidden;
    int w, h;
    // The picture without a caret, for the comparison at the end.
    platform::GetWindowImage(top, before, w, h);
    // 2 wide and 12 high at (30, 5), so it covers columns 30 and 31 and rows 5 to 16, clear of the
    // red square. The checks below take its first and last pixel and the first column beyond it.
    ASSERT_TRUE(CreateCaret(top, nullptr, 2, 12));
    SetCaretPos(30, 5);
    ShowCaret(top);
    platform::GetWindowImage(top, shown, w, h);
    EXPECT_EQ(At(shown, w, 30, 5), RGB(0, 0, 0));  // white inverted
    EXPECT_EQ(At(shown, w, 31, 16), RGB(0, 0, 0));
    EXPECT_EQ(At(shown, w, 32, 5), RGB(255, 255, 255));
    // Painting under the caret keeps it: hidden for the paint, shown after.
    InvalidateRect(top, nullptr, TRUE);
    platform::PumpPendingMessages();
    platform::GetWindowImage(top, hidden, w, h);
    // The whole image is compared, so a caret left inverted twice or drawn in the wrong place
    // would show as well.
    EXPECT_EQ(hidden, shown);
    HideCaret(top);
    platform::GetWindowImage(top, hidden, w, h);
    // Inverting a second time brings back the original pixels.
    EXPECT_EQ(hidden, before);
    DestroyCaret();
    // With drawing turned off, invalidation asks for no paint.
    SendMessageA(top, WM_SETREDRAW, FALSE, 0);
    InvalidateRect(top, nullptr, TRUE);
    // Cleared after WM_SETREDRAW, so an empty log means that the invalidation led to no message.
    Log().clear();
    platform::PumpPendingMessages();
    EXPECT_TRUE(Log().empty());
    SendMessageA(top, WM_SETREDRAW, TRUE, 0);
}

TEST_F(PaintTest, ScrollWindowMovesPixelsAndInvalidatesTheRest) {
    HWND top = CreateWindowExA(0, "Painter", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                               nullptr);
    platform::PumpPendingMessages();
    Log().clear();
    // No rectangle is given, so the whole client scrolls. The top 30 rows are exposed and become
    // the update region.
    ScrollWindow(top, 0, 30, nullptr, nullptr);
    RECT update;
    GetUpdateRect(top, &update, FALSE);
    EXPECT_EQ(update.top, 0);
    EXPECT_EQ(update.bottom, 30);
    // Discards the exposed strip, so what the image shows comes from the blit and not from a new
    // paint.
    ValidateRect(top, nullptr);
    std::vector<uint32_t> pixels;
    int width, height;
    platform::GetWindowImage(top, pixels, width, height);
    // The square's rows 10 to 19 are now 40 to 49. Row 55 was row 25 before, which is background.
    EXPECT_EQ(At(pixels, width, 15, 45), RGB(255, 0, 0));  // moved down by 30
    EXPECT_EQ(At(pixels, width, 15, 55), RGB(255, 255, 255));
}

TEST_F(WindowTest, ScrollBarsOnWindows) {
    HWND w = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_VSCROLL);
    RECT client;
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 300 - 8 - GetSystemMetrics(SM_CXVSCROLL));
    // Range 0 to 99, page 10, position 95. The last position that still shows a full page is 99 -
    // 10 + 1 = 90, so 95 is cut to 90.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 95, 0};
    EXPECT_EQ(SetScrollInfo(w, SB_VERT, &si, TRUE), 90);  // the position stops a page before the end
    // SetScrollPos returns the position before the call, hence 90 again; the -5 itself is raised
    // to 0.
    EXPECT_EQ(SetScrollPos(w, SB_VERT, -5, TRUE), 90);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 0);
    // An empty range takes the bar away, giving its room to the client.
    SetScrollRange(w, SB_VERT, 0, 0, TRUE);
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 300 - 8);
    // Hiding the bar clears the style bit as well as freeing the room.
    EXPECT_FALSE(GetWindowLongA(w, GWL_STYLE) & WS_VSCROLL);
}

TEST_F(WindowTest, MouseInputRoutesToTheWindowUnderThePointer) {
    HWND top = Top();
    HWND child = Child(top, 1, 20, 20, 50, 50);
    platform::PumpPendingMessages();
    POINT origin{0, 0};
    ClientToScreen(top, &origin);
    RECT wr;
    GetWindowRect(top, &wr);
    // Display events count from the window's corner, so the client origin is taken relative to it.
    // Client point (30, 30) is (10, 10) inside the child at (20, 20), the value checked in lParam
    // further down.
    int x = origin.x - wr.left + 30, y = origin.y - wr.top + 30;  // inside the child, in window pixels
    Log().clear();
    // Moving over the child sets its class cursor through WM_SETCURSOR.
    platform::display::Event move{};
    move.kind = platform::display::Event::MouseMove;
    move.x = x;
    move.y = y;
    // Starts without a cursor, so the arrow found afterwards must have been set by the move.
    SetCursor(nullptr);
    Inject(move, top);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
    platform::display::Event down{};
    down.kind = platform::display::Event::ButtonDown;
    down.button = 1;
    down.x = x;
    down.y = y;
    platform::display::Event up = down;
    up.kind = platform::display::Event::ButtonUp;
    // Two full clicks at one point in quick succession, which is what makes the second press a
    // double click.
    for (auto e : {down, up, down, up}) Inject(e, top);
    std::vector<UINT> clicks;
    for (const Logged& l : Log())
        if (l.window == child && l.message >= WM_LBUTTONDOWN && l.message <= WM_LBUTTONDBLCLK) clicks.push_back(l.message);
    // The class asks for double clicks: the second press is one.
    EXPECT_EQ(clicks, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
    for (const Logged& l : Log()) {
        if (l.window == child && l.message == WM_LBUTTONDOWN) {
            EXPECT_EQ(l.lParam, MAKELPARAM(10, 10));
        }
    }
    // Capture sends the mouse to its window wherever it is.
    SetCapture(top);
    Log().clear();
    // Same point as before, over the child, yet the child must receive nothing while the parent
    // has the capture.
    Inject(down, top);
    EXPECT_EQ(Messages(child), std::vector<UINT>{});
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WindowTest, KeysAndTextGoToTheFocusWindow) {
    HWND top = Top();
    HWND edit = Child(top, 2);
    SetFocus(edit);
    platform::PumpPendingMessages();
    Log().clear();
    platform::display::Event key{};
    key.kind = platform::display::Event::KeyDown;
    // The display reports the left shift key, while the window gets the general VK_SHIFT.
    // GetKeyState is negative while a key is down, as its high bit is set.
    key.virtualKey = VK_LSHIFT;
    Inject(key, top);
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    platform::display::Event text{};
    text.kind = platform::display::Event::Text;
    text.text = "A\xc3\xa9\xe2\x82\xac\xe4\xb8\xad";  // A, e acute, euro sign, and a character 1252 lacks
    Inject(text, top);
    key.kind = platform::display::Event::KeyUp;
    Inject(key, top);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    std::vector<std::pair<UINT, WPARAM>> got;
    for (const Logged& l : Log())
        if (l.window == edit) got.push_back({l.message, l.wParam});
    // One WM_CHAR per character in code page 1252, not per UTF-8 byte: e acute is 0xE9 and the
    // euro sign 0x80. The last character has no code there and yields no message.
    std::vector<std::pair<UINT, WPARAM>> want = {
        {WM_KEYDOWN, VK_SHIFT}, {WM_CHAR, 'A'}, {WM_CHAR, 0xE9}, {WM_CHAR, 0x80}, {WM_KEYUP, VK_SHIFT}};
    EXPECT_EQ(got, want);
}

TEST_F(WindowTest, CloseFromTheDisplayDestroysTheWindow) {
    HWND top = Top();
    platform::display::Event close{};
    close.kind = platform::display::Event::CloseRequested;
    // The request arrives as WM_CLOSE, and the default handling of that message destroys the
    // window.
    Inject(close, top);
    EXPECT_FALSE(IsWindow(top));
    // The log is kept by handle value, so it can still be searched after the window is gone.
    std::vector<UINT> seen = Messages(top);
    EXPECT_NE(std::find(seen.begin(), seen.end(), static_cast<UINT>(WM_CLOSE)), seen.end());
}
}  // namespace
