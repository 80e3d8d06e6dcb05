// Frame and document support routines.
#include <gtest/gtest.h>

#include <vector>

#include "app_state.h"
#include "neighbours.h"
#include "platform/display.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "support.h"
#include "view_context.h"

using namespace docsupport;

namespace {

// A headless display and a window class of the procedure.
void PrepareWindows(const char* className, WNDPROC procedure) {
    // The headless backend has to be in place before the class is registered and windows are made,
    // so the tests need no real screen.
    platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
    WNDCLASSA wc{};
    wc.lpfnWndProc = procedure;
    wc.lpszClassName = className;
    RegisterClassA(&wc);
}

// Windows start hidden unless the style says otherwise. A null parent with an overlapped style
// gives a top-level window, the kind the main frame count looks through.
HWND MakeWindow(const char* className, DWORD style, HWND parent = nullptr) {
    return CreateWindowExA(0, className, "", style, 0, 0, 100, 100, parent, nullptr, nullptr, nullptr);
}

TEST(Support, CustomMenuCommands) {
    struct Case {
        uint32_t command;
        bool filtered;
    };
    // The cases sit on both sides of range edges: 4400 and 4402 are single gaps around 4401, and
    // 4408 ends a range that 4409 just misses. 0 lies below the first range, and 0xFFFFFFFF runs
    // the search off the end of the table.
    const std::vector<Case> cases = {
        {940, false},  {941, true},   {1001, true},  {1003, true},  {1004, false}, {1012, true},  {1013, false},
        {1014, true},  {1538, false}, {1540, true},  {1541, false}, {4200, false}, {4204, true},  {4205, false},
        {4400, false}, {4402, false}, {4403, true},  {4408, true},  {4409, false}, {4431, true},  {4443, false},
        {4445, true},  {5546, true},  {5547, false}, {5549, true},  {5550, false}, {0, false},    {0xFFFFFFFF, false},
    };
    for (const Case& c : cases) EXPECT_EQ(CmdIsCustomMenuFiltered(c.command), c.filtered) << c.command;
}

TEST(Support, RestrictedPumpHoldsBackInput) {
    for (uint32_t held : {0x200u, 0x201u, 0x209u, 0xA0u, 0xA9u, 0x100u, 0x103u, 0x84u})
        EXPECT_FALSE(RestrictedPumpDispatches(held)) << held;
    // Mostly the direct neighbours of the held ranges, such as 0x1FF and 0x20A around the mouse
    // messages, so that a bound moved by one shows up here.
    for (uint32_t passed : {0x0Fu, 0x113u, 0x20Au, 0x1FFu, 0x104u, 0xAAu, 0x9Fu, 0x85u})
        EXPECT_TRUE(RestrictedPumpDispatches(passed)) << passed;
}

// A window that records what reaches it; WM_USER + 1 sets bit 0x4 of the
// flag word and WM_USER + 2 clears it.
std::vector<UINT> g_reached;
volatile uint32_t g_flags = 0;
LRESULT CALLBACK RecordingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // Records the test's own messages and whatever the filter should have held back. A leaked
    // input message therefore appears in the list, while ordinary window messages such as those of
    // creation don't disturb it.
    if (m >= WM_USER || RestrictedPumpDispatches(m) == false) g_reached.push_back(m);
    if (m == WM_USER + 1) g_flags = g_flags | 0x4u;
    if (m == WM_USER + 2) g_flags = g_flags & ~0x4u;
    return DefWindowProcA(h, m, w, l);
}

TEST(Support, RestrictedPumpWaitsForTheFlagAndDropsInput) {
    PrepareWindows("SupportPumpTest", RecordingProc);
    HWND w = MakeWindow("SupportPumpTest", WS_OVERLAPPED);
    ASSERT_NE(w, nullptr);
    // Empties the queue first, so that messages left from creating the window or from earlier
    // tests don't reach the cases.
    MSG stale{};
    while (PeekMessageA(&stale, nullptr, 0, 0, PM_REMOVE)) {
    }
    struct Case {
        std::vector<UINT> posted;
        bool untilCleared;
        uint32_t result;
        std::vector<UINT> reached;
        bool quitLeft;
    };
    // The cases run in order and share the flag word: the first leaves bit 0x4 set, the second
    // starts from that and clears it, and the third waits for a bit that nobody sets. In the
    // first, WM_USER + 3 is not reached, because the wait ends as soon as WM_USER + 1 has set the
    // bit.
    const std::vector<Case> cases = {
        {{WM_LBUTTONDOWN, WM_KEYDOWN, WM_USER, WM_NCMOUSEMOVE, WM_USER + 1, WM_USER + 3}, false, 0x4,
         {WM_USER, WM_USER + 1}, false},
        {{WM_MOUSEMOVE, WM_USER + 2}, true, 0, {WM_USER + 2}, false},
        {{WM_USER}, false, 0, {WM_USER}, true},  // the quit message ends the wait
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        g_reached.clear();
        for (UINT m : c.posted) PostMessageA(w, m, 0, 0);
        // The quit message comes out only after the posted ones, so WM_USER is still dispatched
        // before the wait ends.
        if (c.quitLeft) PostQuitMessage(7);
        EXPECT_EQ(RestrictedPumpWait(&g_flags, 0x4, c.untilCleared), c.result);
        EXPECT_EQ(g_reached, c.reached);
        MSG left{};
        // The pump must have posted the quit message again with its exit code, 7, for the outer
        // loop to find.
        const bool quit = PeekMessageA(&left, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) && left.message == WM_QUIT;
        EXPECT_EQ(quit, c.quitLeft);
        if (quit) {
            EXPECT_EQ(left.wParam, 7u);
        }
        // Removes what the wait left queued, such as WM_USER + 3, which the next case would
        // otherwise dispatch and record.
        while (PeekMessageA(&left, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    DestroyWindow(w);
}

TEST(Support, FrameWindowTests) {
    for (const char* name : {"VellomarWClass", "VLMRCHTX"}) PrepareWindows(name, DefWindowProcA);
    // Holds only while no other top-level window of the main frame's class exists.
    EXPECT_EQ(MainFrameCount(), 0);
    EXPECT_FALSE(MainWindowVisible());
    HWND first = MakeWindow("VellomarWClass", WS_OVERLAPPED);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(MainFrameCount(), 1);
    app::App().mainWindow = first;
    // The window is registered as the main one but was created without WS_VISIBLE, so it counts as
    // hidden until ShowWindow.
    EXPECT_FALSE(MainWindowVisible());
    ShowWindow(first, SW_SHOW);
    EXPECT_TRUE(MainWindowVisible());
    HWND second = MakeWindow("VellomarWClass", WS_OVERLAPPED);
    HWND third = MakeWindow("VellomarWClass", WS_OVERLAPPED);
    EXPECT_EQ(MainFrameCount(), 2) << "counting stops at the second";
    HWND rich = MakeWindow("VLMRCHTX", WS_OVERLAPPED);
    EXPECT_TRUE(IsRichTextWindow(rich));
    EXPECT_FALSE(IsRichTextWindow(first));
    EXPECT_FALSE(IsRichTextWindow(nullptr));
    for (HWND w : {rich, third, second, first}) DestroyWindow(w);
    // The application state outlives the test and must not keep the handle of a destroyed window.
    app::App().mainWindow = nullptr;
    EXPECT_EQ(MainFrameCount(), 0);
}

// The views' side of the palette test: one view window whose instance
// shows `document`.
struct ClosingViews : app::ViewsServices {
    HGLOBAL ViewGetWindowState(HWND window) override { return window == viewWindow ? state : nullptr; }
    DocumentRecord* ViewDocument(const void* view) override { return view ? document : nullptr; }
    HWND viewWindow = nullptr;
    // A real block, because GlobalLock must give a non-null pointer. With a failed lock the
    // closing test would report a match, and the case with another document's view would fail.
    HGLOBAL state = GlobalAlloc(GHND, 16);
    DocumentRecord* document = nullptr;
};

TEST(Support, ThePaletteIsRealisedInTheCurrentViewsPaneOnly) {
    PrepareWindows("SupportPaletteTest", DefWindowProcA);
    HWND frame = MakeWindow("SupportPaletteTest", WS_OVERLAPPED);
    HWND child = MakeWindow("SupportPaletteTest", WS_CHILD, frame);
    HWND pane = MakeWindow("SupportPaletteTest", WS_CHILD, child);
    HWND otherView = MakeWindow("SupportPaletteTest", WS_CHILD, frame);
    ASSERT_TRUE(frame && child && pane && otherView);
    // LOGPALETTE has room for one entry only; the member behind it supplies the second that the
    // count of 2 promises.
    struct {
        LOGPALETTE head;
        PALETTEENTRY more[1];
    } colours{{0x300, 2, {{255, 0, 0, 0}}}, {{0, 0, 255, 0}}};
    HPALETTE palette = CreatePalette(&colours.head);
    ASSERT_TRUE(palette);
    int shown = 0;
    int elsewhere = 0;
    // The addresses of the two local integers serve as distinct document identities; they are only
    // compared, never read as documents.
    auto* document = reinterpret_cast<DocumentRecord*>(&shown);
    ClosingViews views;
    views.viewWindow = otherView;
    app::InstallNeighbours({&views, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});

    app::CurrentViewContext& current = app::CurrentView();
    EXPECT_FALSE(RealizePaletteInView(frame, palette, false)) << "no current pane";
    current.window = pane;
    current.document = document;
    // Setting drawDC makes the routine work on this very context, so the palette selected before
    // and after can be compared on it.
    current.drawDC = GetDC(pane);
    HGDIOBJ before = GetCurrentObject(current.drawDC, OBJ_PAL);
    EXPECT_FALSE(RealizePaletteInView(frame, nullptr, false)) << "no palette";
    // Runs the foreground path, which invalidates the pane, and then the background path, which
    // updates its pixels.
    for (bool background : {false, true}) {
        EXPECT_TRUE(RealizePaletteInView(frame, palette, background));
        EXPECT_EQ(GetCurrentObject(current.drawDC, OBJ_PAL), before) << "the pane's own palette comes back";
    }
    // While a view of the same document closes nothing is realised; another
    // document's closing view does not matter.
    SetPropA(frame, app::kViewClosingProp, otherView);
    // The marked view now shows the same document as the pane, so the call must refuse although
    // pane and palette are valid.
    views.document = document;
    EXPECT_FALSE(RealizePaletteInView(frame, palette, false));
    views.document = reinterpret_cast<DocumentRecord*>(&elsewhere);
    EXPECT_TRUE(RealizePaletteInView(frame, palette, true));
    RemovePropA(frame, app::kViewClosingProp);

    ReleaseDC(pane, current.drawDC);
    // Clears the shared context before its pane is destroyed; the services go next, since they
    // point to a local object.
    current = app::CurrentViewContext{};
    app::InstallNeighbours({});
    GlobalFree(views.state);
    DeleteObject(palette);
    DestroyWindow(otherView);
    // Destroying the frame also destroys its descendants, child and pane.
    DestroyWindow(frame);
}

TEST(Support, TextAndPointHelpers) {
    const ShortPoint p = PointFromLong(0xFFFE0010u);
    EXPECT_EQ(p.x, 16);
    EXPECT_EQ(p.y, -2);
    // The search starts from the last dot, so the second pattern wins; a text without a dot gives
    // an empty extension rather than the whole text.
    EXPECT_EQ(FilterPatternExtension("*.dbf;*.txt"), "txt");
    EXPECT_EQ(FilterPatternExtension("*.tab"), "tab");
    EXPECT_EQ(FilterPatternExtension("All files"), "");
    EXPECT_EQ(FileNameWithoutBlanks("my orders 2.csv"), "my_orders_2.csv");
}

}  // namespace
