// Windowless panes in a real window under the headless backend: routing of
// mouse messages (newest child first, capture pane), painting with clipping,
// the erase fill of a root pane, host and bitmap panes and the hook map.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "panes.h"
#include "platform/display.h"
#include "platform/testing/client_pixels.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"

using namespace gridview;

namespace {

// Builds windowless panes under a root pane in a real child window and checks what reaches them.
// Probe panes write to one shared log in the order they are reached, and their answer steers the
// search: 0 lets it go on to the next pane, 1 ends it. Mouse hands a message straight to the
// root's Input, while the hook test sends one through the window's own procedure. The log, the
// parent's brush and the capture pane outlive a single test, so SetUp and TearDown put them back.
std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

// Handed out by reference so that a test can set it. While it is null, ParentProc leaves the
// static colour message to the default procedure.
HBRUSH& ParentBrush() {
    static HBRUSH brush = nullptr;
    return brush;
}

LRESULT CALLBACK ParentProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CTLCOLORSTATIC && ParentBrush()) return reinterpret_cast<LRESULT>(ParentBrush());
    return DefWindowProcA(w, message, wParam, lParam);
}

// A pane that records what reaches it and answers as told.
class Probe : public mmChildWin {
public:
    // An answer of 1 means the pane took the message; tests pass 0 for a pane that should only be
    // seen in passing.
    Probe(mmBaseWin* parent, RECT r, std::string name, int answer = 1)
        : mmChildWin(parent, new RECT(r), 0), name(std::move(name)), answer(answer) {}
    int OnButtonDown(PaneMessage& m) override { return Note("down", m); }
    int OnButtonUp(PaneMessage& m) override { return Note("up", m); }
    int OnMouseMove(PaneMessage& m) override { return Note("move", m); }
    // Notes only the size message, and its 0 leaves the message open to other panes.
    int DefaultInput(PaneMessage& m) override {
        if (m.message == WM_SIZE) Log().push_back(name + " size");
        return 0;
    }
    int PaintSelf(HDC) override {
        Log().push_back(name + " paint");
        return 0;
    }
    // The halves of lParam are read as signed, so a point left of the pane is logged as -90 and
    // not as 65446.
    int Note(const char* what, PaneMessage& m) {
        Log().push_back(name + " " + what + " " + std::to_string(static_cast<int16_t>(LOWORD(m.lParam))) + "," +
                        std::to_string(static_cast<int16_t>(HIWORD(m.lParam))));
        return answer;
    }
    std::string name;
    int answer;
};

class PanesTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1024, 768));
        Log().clear();
        ParentBrush() = nullptr;
        WNDCLASSA wc{};
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = "PanesTestParent";
        RegisterClassA(&wc);
        WNDCLASSA host{};
        // The class uses the default procedure itself, so the hook test can tell by address that
        // the procedure was put back.
        host.lpfnWndProc = DefWindowProcA;
        host.lpszClassName = "PanesTestHost";
        RegisterClassA(&host);
        parent = CreateWindowExA(0, "PanesTestParent", "panes", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 400,
                                 nullptr, nullptr, nullptr, nullptr);
        window = CreateWindowExA(0, "PanesTestHost", "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, parent, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        root = new mmTopWin(window);
    }
    void TearDown() override {
        // The hook map and the capture both refer to panes, so they are emptied before the root is
        // deleted; the windows go last. Detaching here also runs for tests that never attached a
        // hook or have already detached it.
        PaneHookDetach(window);
        ReleaseCapturePane();
        delete root;
        if (ParentBrush()) DeleteObject(ParentBrush());
        platform::ResetWindowManager();
    }
    // Each coordinate is cut to 16 bits first, so a negative one cannot spill into the other half.
    static LPARAM At(int x, int y) { return MAKELONG(static_cast<uint16_t>(x), static_cast<uint16_t>(y)); }
    int Mouse(UINT message, int x, int y) {
        PaneMessage m{At(x, y), 0, message, window};
        return root->Input(m);
    }

    HWND parent = nullptr, window = nullptr;
    mmTopWin* root = nullptr;
};

TEST_F(PanesTest, NewestChildFirstThenTheOlderOneAndPointsInEachPanesOwnCoordinates) {
    auto* older = new Probe(root, {10, 10, 110, 110}, "older");
    // Answers 0, so the older pane under it is asked as well. The point (60,70) is (10,20) from
    // the newer pane's corner and (50,60) from the older one's.
    auto* newer = new Probe(root, {50, 50, 150, 150}, "newer", 0);
    HCURSOR own = LoadCursorA(nullptr, IDC_CROSS);
    root->SetCursor(LoadCursorA(nullptr, IDC_SIZEALL));
    older->SetCursor(own);
    (void)newer;
    EXPECT_EQ(Mouse(WM_LBUTTONDOWN, 60, 70), 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"newer down 10,20", "older down 50,60"}));
    Log().clear();
    EXPECT_EQ(Mouse(WM_MOUSEMOVE, 60, 70), 1);
    EXPECT_EQ(GetCursor(), own) << "the parent's cursor is not set over a child";
    EXPECT_EQ(Mouse(WM_LBUTTONUP, 5, 5), 0) << "outside both children the root handles it";
    EXPECT_EQ(Mouse(WM_MOUSEMOVE, 200, 180), 0);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_SIZEALL));
}

TEST_F(PanesTest, TheCapturePaneTakesEveryMouseMessageEvenOutsideItself) {
    auto* outer = new Probe(root, {100, 100, 200, 200}, "outer", 0);
    // Rectangles count from the parent's corner, so this pane starts at 100 + 10 = 110 both ways:
    // the point (20,30) reaches it as (-90,-80), and (115,118) as (5,8).
    auto* inner = new Probe(outer, {10, 10, 40, 40}, "inner");
    auto* other = new Probe(root, {0, 0, 90, 90}, "other");
    (void)other;
    SetCapturePane(inner);
    EXPECT_EQ(Mouse(WM_MOUSEMOVE, 20, 30), 1);
    EXPECT_EQ(Mouse(WM_LBUTTONUP, 115, 118), 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"inner move -90,-80", "inner up 5,8"}))
        << "the pane under the mouse is not consulted";
    ReleaseCapturePane();
    EXPECT_EQ(CapturePane(), nullptr);
    Log().clear();
    // The same point as the captured move. With the capture released, it goes to the pane that
    // lies there.
    Mouse(WM_LBUTTONDOWN, 20, 30);
    EXPECT_EQ(Log(), (std::vector<std::string>{"other down 20,30"}));
    // A capture pane that goes away gives the capture back.
    SetCapturePane(inner);
    // The capture must not outlast its pane, or the next mouse message would go to a pane that is
    // gone.
    outer->RemoveChild(inner);
    EXPECT_EQ(CapturePane(), nullptr);
}

TEST_F(PanesTest, HiddenPanesAndPanesOutsideTheClipArePassedOver) {
    auto* shown = new Probe(root, {0, 0, 50, 50}, "shown");
    auto* hidden = new Probe(root, {0, 0, 50, 50}, "hidden");
    auto* hiddenChild = new Probe(hidden, {0, 0, 10, 10}, "hidden child");
    auto* far = new Probe(root, {200, 150, 300, 200}, "far");
    (void)shown;
    (void)hiddenChild;
    (void)far;
    // Only the parent is hidden; the child's own flag is not touched, yet it is passed over with
    // its parent.
    hidden->SetVisible(false);
    HDC dc = GetDC(window);
    // The clip ends at 100 both ways, and the far pane starts at (200,150).
    root->Paint(dc, RECT{0, 0, 100, 100});
    ReleaseDC(window, dc);
    EXPECT_EQ(Log(), (std::vector<std::string>{"shown paint"}));
    Log().clear();
    // The point lies in the hidden pane too, which is the newer one and would otherwise be asked
    // first.
    Mouse(WM_LBUTTONDOWN, 5, 5);
    EXPECT_EQ(Log(), (std::vector<std::string>{"shown down 5,5"}));
}

TEST_F(PanesTest, SizeKeepsTheTopLeftAndIsStillOfferedToTheChildren) {
    auto* child = new Probe(root, {0, 0, 10, 10}, "child");
    (void)child;
    RECT moved{5, 7, 50, 50};
    root->SetPaneRect(&moved);
    // A size message carries width and height, not corners: from (5,7), 120 by 80 gives a right of
    // 125 and a bottom of 87.
    PaneMessage size{At(120, 80), 0, WM_SIZE, window};
    EXPECT_EQ(root->Input(size), 0);
    EXPECT_EQ(root->Rect().left, 5);
    EXPECT_EQ(root->Rect().top, 7);
    EXPECT_EQ(root->Rect().right, 125);
    EXPECT_EQ(root->Rect().bottom, 87);
    EXPECT_EQ(Log(), (std::vector<std::string>{"child size"}));
}

TEST_F(PanesTest, ARootPaneErasesOnlyItsOwnPartWithTheParentsStaticBrush) {
    // A base root pane (not the window-root kind) over part of the window.
    auto* pane = new mmBaseWin();
    // A pane made without parent or window has to be told its window before it is hooked to it.
    pane->SetHostWindow(window);
    RECT part{0, 0, 100, 60};
    pane->SetPaneRect(&part);
    ParentBrush() = CreateSolidBrush(RGB(255, 0, 0));
    PaneHookAttach(window, pane);
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    platform::testing::ClientPixels image;
    ASSERT_TRUE(image.Capture(parent, window));
    auto at = [&](int x, int y) {
        return image.At(x, y);
    };
    // The first point lies in the pane's 100 by 60, the second in the window but outside the pane.
    const uint32_t inside = at(10, 10), outside = at(150, 100);
    EXPECT_NE(inside, outside);
    // Pure red is accepted in either byte order.
    EXPECT_TRUE(inside == 0xFF0000u || inside == 0x0000FFu) << std::hex << inside;
    EXPECT_FALSE(RootPaintInProgress()) << "the shared paint context is cleared after EndPaint";
    // Detached before the pane is deleted, since the map would otherwise still lead to it.
    PaneHookDetach(window);
    delete pane;
}

TEST_F(PanesTest, TheHookMapTellsWindowsApartByTheirWholeHandle) {
    // Made for the parent window but never attached, so looking the parent up has to find nothing.
    auto* second = new mmTopWin(parent);
    PaneHookAttach(window, root);
    EXPECT_EQ(PaneHookFind(window), root);
    EXPECT_EQ(PaneHookFind(parent), nullptr);
    // Adding 0x10000 leaves the low 16 bits alone, so a map keyed by those bits would take this
    // handle for the window.
    const auto lookalike = reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(window) + 0x10000);
    EXPECT_EQ(PaneHookFind(lookalike), nullptr) << "a handle sharing the low 16 bits is another window";
    EXPECT_EQ(PaneHookWndProc(lookalike, WM_LBUTTONDOWN, 0, 0), 0);
    auto* probe = new Probe(root, {0, 0, 300, 200}, "probe");
    (void)probe;
    // Travels the full way: the window's replaced procedure, the map, the root and the probe,
    // whose answer of 1 comes back as the result.
    EXPECT_EQ(SendMessageA(window, WM_LBUTTONDOWN, 0, At(3, 4)), 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"probe down 3,4"}));
    PaneHookDetach(window);
    EXPECT_EQ(GetWindowLongPtrA(window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&DefWindowProcA))
        << "the window's own procedure is back";
    delete second;
}

TEST_F(PanesTest, HostPanesMoveTheirWindowAndBitmapPanesLoadOnce) {
    auto* host = new mmHostWin(root, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE, 10, 20, 100, 16, nullptr, 3, nullptr,
                               nullptr);
    ASSERT_NE(host->Wrapped(), nullptr);
    EXPECT_EQ(GetDlgCtrlID(host->Wrapped()), 3);
    RECT to{30, 40, 90, 56};
    host->SetPaneRect(&to);
    RECT placed{};
    GetWindowRect(host->Wrapped(), &placed);
    // GetWindowRect gives screen coordinates; the rectangle is mapped as two points into the
    // window, where the pane's numbers count.
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed.left, 30);
    EXPECT_EQ(placed.top, 40);
    EXPECT_EQ(placed.right, 90);
    // The handle is kept aside because the pane cannot be asked for it once it is removed.
    HWND wrapped = host->Wrapped();
    root->RemoveChild(host);
    EXPECT_FALSE(IsWindow(wrapped)) << "the wrapped window goes with its pane";

    // The rectangle starts out empty, so a right edge beyond 5 can only come from the bitmap.
    auto* bitmap = new mmBitmapWin(root, new RECT{5, 5, 5, 5}, OBM_COMBO, nullptr);
    ASSERT_NE(bitmap->Bitmap(), nullptr);
    const HBITMAP first = bitmap->Bitmap();
    EXPECT_GT(bitmap->Rect().right, 5) << "the pane takes the bitmap's size";
    EXPECT_EQ(bitmap->LoadBitmap(OBM_COMBO, nullptr), 1);
    EXPECT_EQ(bitmap->Bitmap(), first) << "the same id is not loaded again";
    // A load that fails gives 0, while asking again for the id already held counts as success.
    EXPECT_EQ(bitmap->LoadBitmap(31999, nullptr), 0);
    EXPECT_EQ(bitmap->Bitmap(), first) << "a failed load keeps the old bitmap";
    PaneMessage hit{0, 0, WM_NCHITTEST, window};
    EXPECT_EQ(bitmap->DefaultInput(hit), 1);
}

}  // namespace
