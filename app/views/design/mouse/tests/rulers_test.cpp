// The rulers of a design window: their scale in inches and centimetres at
// each zoom, the ticks along them, where they sit, the marks that follow
// the pointer, and the text ruler over a text control being edited.
#include "design_surface_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app_state.h"
#include "child_window.h"
#include "design/mouse/rulers.h"
#include "design/mouse/text_ruler.h"
#include "layout/views_services.h"
#include "neighbour_rows.h"
#include "layout/units.h"
#include "platform/testing/build_bundle.h"
#include "platform/vlmrchtx.h"
#include "platform/win_gdi.h"
#include "platform/win_module.h"

namespace views::design_test {
namespace {

// Checks the pixel length of one unit and the number of parts it is cut into. The parts come from
// a fixed set for each unit: 1, 2, 4 or 8 for inches and 1, 2, 5 or 10 for centimetres.
TEST(RulerScale, StepAndSubdivisionsFollowUnitZoomAndResolution) {
    struct Case {
        bool metric;
        // The zoom is inverse: 16 is full size, a smaller number enlarges and a larger one
        // shrinks.
        uint32_t scale;
        int dpi;
        int32_t step;
        int subdivisions;
    };
    // The step is dpi * 16 / scale for an inch, divided by 2.54 for a centimetre, rounded to the
    // nearest pixel: 96 * 16 / 19 is 80.8 and gives 81, and 240 / 2.54 is 94.5 less a little and
    // gives 94. The h in the rows agrees with step / 9 in whole numbers, and the parts are the
    // largest allowed count not above it: 81 gives 9, so 8 parts; 38 gives 4, so 2 metric parts.
    const Case cases[] = {
        {false, 16, 96, 96, 8},    // 100 %: h = 10, capped at 8
        {false, 32, 96, 48, 4},    // 50 %: h = 5
        {false, 64, 96, 24, 2},    // 25 %: h = 2
        {false, 8, 96, 192, 8},    // 200 %
        {false, 19, 96, 81, 8},    // 84 %: h = 9
        {false, 64, 48, 12, 1},    // h = 1
        {true, 16, 96, 38, 2},     // a centimetre at 100 %: h = 4
        {true, 8, 96, 76, 5},      // h = 8
        {true, 64, 96, 9, 1},      // h = 1
        {true, 16, 240, 94, 10},   // h = 10
        {true, 16, 200, 79, 5},    // h = 8
    };
    for (const Case& c : cases) {
        const RulerScale s = RulerScaleFor(c.metric, c.scale, c.dpi);
        EXPECT_EQ(s.stepPixels, c.step) << c.metric << " scale " << c.scale << " dpi " << c.dpi;
        EXPECT_EQ(s.subdivisions, c.subdivisions) << c.metric << " scale " << c.scale << " dpi " << c.dpi;
    }
}

// What a ruler should have at one pixel position. A length of zero asks for the absence of a tick,
// and a label of -1 stands for a tick without a number.
struct TickProbe {
    int32_t at;
    int32_t length;  // 0: no tick there
    int32_t label;
};

// Looks up each probed position among the ticks. Ticks at positions that no probe names go
// unnoticed, so a test that cares about extra ones must probe them with length zero or check the
// total itself.
void ExpectTicks(const std::vector<RulerTick>& ticks, const std::vector<TickProbe>& probes, const char* what) {
    for (const TickProbe& p : probes) {
        const RulerTick* found = nullptr;
        for (const RulerTick& t : ticks)
            if (t.at == p.at) found = &t;
        if (p.length == 0) {
            EXPECT_EQ(found, nullptr) << what << ": nothing at " << p.at;
            continue;
        }
        // This has to be a fatal assertion, because the next lines dereference the tick that was
        // found.
        ASSERT_NE(found, nullptr) << what << ": a tick at " << p.at;
        EXPECT_EQ(found->length, p.length) << what << " at " << p.at;
        EXPECT_EQ(found->label, p.label) << what << " at " << p.at;
    }
}

TEST(RulerTicks, InchesOfEightPartsFromTheOrigin) {
    // The second argument is the pixel where the ruler's zero lies, the third the ruler's length.
    // Eight parts of 96 pixels put a tick every 12: the half at 48 is longest, the quarters at 24
    // and 72 are shorter and the odd eighths shortest. That makes 3 majors and 2 * 7 parts, 17 in
    // all; the next part, at 204, is past the end.
    const auto ticks = RulerTicks(RulerScale{96, 8, false}, 0, 200);
    EXPECT_EQ(ticks.size(), 17u) << "majors at 0, 96, 192 and seven parts in each of the first two inches";
    ExpectTicks(ticks,
                {{0, kRulerMajorTick, 0}, {12, 6, -1}, {24, 8, -1}, {36, 6, -1}, {48, 10, -1}, {72, 8, -1},
                 {96, kRulerMajorTick, 1}, {192, kRulerMajorTick, 2}, {204, 0, 0}},
                "inches");
    // The far end is exclusive: a ruler 200 pixels long has its last possible tick at 199.
    for (const RulerTick& t : ticks) EXPECT_TRUE(t.at >= 0 && t.at < 200) << t.at;
}

// Moves the zero off the ruler's start in both directions. With the zero at -100 the second inch
// falls at -100 + 192 = 92 and keeps its label 2. With the zero at 20 the metric ruler also has a
// part at 10, so the scale runs on to the left of zero.
TEST(RulerTicks, ScrolledCoarseAndMetricRulers) {
    // Scrolled 100 pixels: the inch at -4 is off the ruler, its parts are not.
    ExpectTicks(RulerTicks(RulerScale{96, 8, false}, -100, 200),
                {{-4, 0, 0}, {8, 6, -1}, {44, 10, -1}, {92, kRulerMajorTick, 2}, {188, kRulerMajorTick, 3}},
                "scrolled");
    // One part per step: only every other step is numbered.
    ExpectTicks(RulerTicks(RulerScale{12, 1, false}, 0, 50),
                {{0, kRulerMajorTick, 0}, {12, kRulerMajorTick, -1}, {24, kRulerMajorTick, 2},
                 {36, kRulerMajorTick, -1}},
                "coarse");
    // Centimetres in ten parts: the fifth is the long one.
    ExpectTicks(RulerTicks(RulerScale{100, 10, true}, 20, 130),
                {{20, kRulerMajorTick, 0}, {30, 6, -1}, {40, 6, -1}, {70, 10, -1}, {120, kRulerMajorTick, 1},
                 {10, 6, -1}},
                "metric");
    // A step of zero pixels and a ruler without length must both give an empty list.
    EXPECT_TRUE(RulerTicks(RulerScale{0, 1, false}, 0, 100).empty());
    EXPECT_TRUE(RulerTicks(RulerScale{96, 8, false}, 0, 0).empty());
}

class RulersTest : public DesignSurfaceTest {
protected:
    HWND RulerWindow(int id) { return GetDlgItem(owner_, id); }
    // Gives a window's rectangle in the owner's client coordinates, the ones the expected
    // rectangles are written in. The RECT is mapped as two points, from the screen (the null
    // window) to the owner.
    RECT RectIn(HWND w) {
        RECT r{};
        GetWindowRect(w, &r);
        MapWindowPoints(nullptr, owner_, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    // The lookup comes first because a ruler window need not exist until rulers have been shown
    // once.
    bool Shown(int id) { return RulerWindow(id) && IsWindowVisible(RulerWindow(id)); }
};

TEST_F(RulersTest, ShowingPlacesTheThreeRulersBelowTheTabBarAndHidingHidesThem) {
    RECT client{};
    GetClientRect(owner_, &client);
    // The first round has no tab bar and the second has one 20 pixels high, so the same rulers
    // must move down on the second showing.
    for (int bar : {0, 20}) {
        // A plain STATIC window serves as the tab bar: it carries the tab bar's child id and has
        // the height under test.
        HWND tabs = bar ? CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, client.right, bar, owner_,
                                          reinterpret_cast<HMENU>(static_cast<intptr_t>(app::kViewTabBarId)), nullptr,
                                          nullptr)
                        : nullptr;
        ViewShowRulers(View(), true);
        struct Want {
            int id;
            RECT r;
        };
        // The corner takes 24 by 37 pixels under the tab bar, the vertical ruler the rest of the
        // left edge and the horizontal one the rest of the top. With a bar of 20 the corner spans
        // 20 to 57 and the vertical ruler starts at 57.
        const Want wants[] = {{kRulerCornerId, {0, bar, 24, bar + 37}},
                              {kRulerVerticalId, {0, bar + 37, 24, client.bottom}},
                              {kRulerHorizontalId, {24, bar, client.right, bar + 37}}};
        for (const Want& w : wants) {
            ASSERT_TRUE(Shown(w.id)) << w.id;
            const RECT r = RectIn(RulerWindow(w.id));
            EXPECT_EQ(r.left, w.r.left) << w.id << " bar " << bar;
            EXPECT_EQ(r.top, w.r.top) << w.id << " bar " << bar;
            EXPECT_EQ(r.right, w.r.right) << w.id << " bar " << bar;
            EXPECT_EQ(r.bottom, w.r.bottom) << w.id << " bar " << bar;
        }
        EXPECT_TRUE(RulersShown());
        ViewShowRulers(View(), false);
        for (int i = 0; i < 2; ++i) {  // hiding hidden rulers changes nothing
            for (const Want& w : wants) EXPECT_FALSE(Shown(w.id)) << w.id;
            EXPECT_FALSE(RulersShown());
            ViewShowRulers(View(), false);
        }
        if (tabs) DestroyWindow(tabs);
    }
    // Showing again reuses the windows.
    HWND across = RulerWindow(kRulerHorizontalId);
    // The handle was fetched while the ruler was hidden, so an equal handle afterwards shows that
    // hiding kept the window and showing did not create another.
    ViewShowRulers(View(), true);
    EXPECT_EQ(RulerWindow(kRulerHorizontalId), across);
}

// A layout coordinate becomes a ruler pixel by taking off the view's origin and scaling by the
// zoom, with 96 pixels to the inch at full size. In the scrolled row x is 2 - 1 = 1 inch, or 96
// pixels, and y is 1 - 1/4 = 3/4 inch, or 72.
TEST_F(RulersTest, LayoutPointsMapToRulerPixelsAtTheViewsZoomAndScroll) {
    LayoutRecord* l = Layout();
    const int32_t inch = kUnitsPerInch;
    struct Case {
        uint32_t scale;
        int32_t originX, originY, pageLeft;
        int32_t x, y;
        int32_t wantX, wantY;
    };
    const Case cases[] = {
        {16, 0, 0, 0, inch, inch / 2, 96, 48},
        {32, 0, 0, 0, inch, inch, 48, 48},             // 50 %
        {8, 0, 0, 0, inch, inch, 192, 192},            // 200 %
        {16, inch, inch / 4, 0, 2 * inch, inch, 96, 72},  // scrolled
        {16, 0, 0, inch, 2 * inch, 0, 192, 0},            // the paper's edge does not move the ruler's zero
    };
    for (const Case& c : cases) {
        View()->scale = c.scale;
        View()->origin[0] = c.originX;
        View()->origin[1] = c.originY;
        l->page.left = c.pageLeft;
        EXPECT_EQ(RulerPixelOf(c.x, false), c.wantX) << "scale " << c.scale << " x " << c.x;
        EXPECT_EQ(RulerPixelOf(c.y, true), c.wantY) << "scale " << c.scale << " y " << c.y;
    }
}

TEST_F(RulersTest, MarksFollowThePointerInDesignAndEraseCleanly) {
    // Showing the ruler windows is not enough for marks: the view's option bit must be set too, as
    // the last loop of this test shows.
    View()->options |= kViewOptRulers;
    ViewShowRulers(View(), true);
    // The pane beside and below the rulers, as the document window lays it out.
    RECT client{};
    GetClientRect(owner_, &client);
    // The pane starts exactly where the rulers' scales start, so a pixel in the pane and the mark
    // for it share the same offset.
    MoveWindow(pane_, kRulerWidth, kRulerHeight, client.right - kRulerWidth, client.bottom - kRulerHeight, TRUE);
    HWND across = RulerWindow(kRulerHorizontalId), down = RulerWindow(kRulerVerticalId);
    // Both rulers must be painted before the reference pixels are read, or the later comparisons
    // would be against an unpainted window.
    UpdateWindow(across);
    UpdateWindow(down);
    const int px = 150, py = 100;
    // The pointer goes from device pixels to layout units and back to ruler pixels, so the test
    // looks for the mark where the rulers' own conversion puts it.
    const POINT p = DesignDeviceToLayout(px, py);
    const int ax = RulerPixelOf(p.x, false), ay = RulerPixelOf(p.y, true);
    // A few pixels along each mark's line (it is dotted).
    auto along = [](HWND ruler, int x, int y, bool vertical) {
        std::vector<COLORREF> line;
        HDC dc = GetDC(ruler);
        for (int i = 2; i < 8; ++i) line.push_back(vertical ? GetPixel(dc, i, y) : GetPixel(dc, x, i));
        ReleaseDC(ruler, dc);
        return line;
    };
    auto pixelAcross = [&] { return along(across, ax, 0, false); };
    auto pixelDown = [&] { return along(down, 0, ay, true); };
    const std::vector<COLORREF> before[2] = {pixelAcross(), pixelDown()};

    Send(WM_MOUSEMOVE, px, py);
    EXPECT_EQ(View()->rulerMarks[0], p.x);
    EXPECT_EQ(View()->rulerMarks[1], p.y);
    EXPECT_NE(pixelAcross(), before[0]) << "a mark across the horizontal ruler";
    EXPECT_NE(pixelDown(), before[1]) << "a mark across the vertical ruler";

    // A move elsewhere takes the old marks away.
    Send(WM_MOUSEMOVE, px + 40, py + 30);
    EXPECT_EQ(pixelAcross(), before[0]);
    EXPECT_EQ(pixelDown(), before[1]);
    RulerEraseMarks();
    EXPECT_EQ(View()->rulerMarks[0], kRulerNoMark);

    // Outside design, or with the view's rulers off, nothing is marked.
    for (auto change : {+[](ViewInstance* v) { v->mode = kViewModeData; },
                        +[](ViewInstance* v) { v->options &= static_cast<uint16_t>(~kViewOptRulers); }}) {
        // Both conditions are restored in each round, so that only the one change under test can
        // keep the mark away.
        View()->mode = kViewModeDesign;
        View()->options |= kViewOptRulers;
        change(View());
        RulerDrawMarks(p.x, p.y, p.x, p.y);
        EXPECT_EQ(View()->rulerMarks[0], kRulerNoMark);
        EXPECT_EQ(pixelAcross(), before[0]);
    }
}

// A stand-in for the frame's tool bar: a window shown and hidden on request.
struct FakeToolBar {
    HWND window = nullptr;
    std::vector<bool> requests;
};
// The hooks capture nothing and reach the test's local bar through this pointer. It must be set
// before the hooks are installed and may be cleared only after they are removed.
FakeToolBar* fakeToolBar = nullptr;

// Asked to, the frame's tool bar follows the view's option; one shown under
// the pointer moves the pointer below it, staying within the view.
TEST_F(RulersTest, TheFrameToolBarFollowsTheViewsOptionAndMovesThePointerOffIt) {
    RECT view{};
    GetWindowRect(pane_, &view);
    FakeToolBar bar;
    // A popup without a parent is placed in screen coordinates, like the view rectangle and the
    // pointer position it is compared with.
    bar.window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(bar.window, nullptr);
    fakeToolBar = &bar;
    InstallFrameToolBarHooks({[] { return fakeToolBar->window; },
                              [](bool shown) {
                                  // Each request is recorded, not just its outcome, so that asking
                                  // again for a state the bar already has would show up: those
                                  // cases expect an empty list.
                                  fakeToolBar->requests.push_back(shown);
                                  ShowWindow(fakeToolBar->window, shown ? SW_SHOWNA : SW_HIDE);
                              }});
    constexpr int kBarHeight = 30;
    const struct {
        const char* what;
        uint32_t flags;
        bool option, visible;
        LONG barTop, pointerY;   // from the view's top; the pointer ends at `endY`
        std::vector<bool> requests;
        LONG endY;
    } cases[] = {
        {"not asked", 0, true, false, 0, 5, {}, 5},
        {"shown under the pointer", app::kViewSyncToolBar, true, false, 0, 5, {true}, 5 + kBarHeight},
        {"shown away from the pointer", app::kViewSyncToolBar, true, false, 0, 100, {true}, 100},
        {"already shown", app::kViewSyncToolBar, true, true, 0, 5, {}, 5},
        {"hidden", app::kViewSyncToolBar, false, true, 0, 5, {false}, 5},
        {"already hidden", app::kViewSyncToolBar, false, false, 0, 5, {}, 5},
    };
    const LONG bottom = view.bottom - view.top;
    auto run = [&](const char* what, uint32_t flags, bool option, bool visible, LONG barTop, LONG pointerY,
                   const std::vector<bool>& requests, LONG endY) {
        // Puts the bar in its starting place and state directly, without the hooks, so this leaves
        // nothing in the requests.
        SetWindowPos(bar.window, nullptr, view.left, view.top + barTop, view.right - view.left, kBarHeight,
                     SWP_NOZORDER | SWP_NOACTIVATE | (visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
        View()->options = static_cast<uint16_t>(option ? View()->options | kViewOptToolBar
                                                       : View()->options & ~kViewOptToolBar);
        SetCursorPos(view.left + 10, view.top + pointerY);
        bar.requests.clear();
        ViewSyncToolbar(flags);
        EXPECT_EQ(bar.requests, requests) << what;
        // Without the sync flag the bar must keep the visibility it started with; with the flag it
        // must end up as the view's option says.
        EXPECT_EQ(IsWindowVisible(bar.window) != FALSE, flags ? option : visible) << what;
        POINT at{};
        GetCursorPos(&at);
        EXPECT_EQ(at.x, view.left + 10) << what;
        EXPECT_EQ(at.y, view.top + endY) << what;
    };
    for (const auto& c : cases) run(c.what, c.flags, c.option, c.visible, c.barTop, c.pointerY, c.requests, c.endY);
    // A bar across the view's bottom edge: the pointer stops at the view's last row.
    run("kept within the view", app::kViewSyncToolBar, true, false, bottom - 20, bottom - 10, {true}, bottom - 1);
    // The hooks are removed before the pointer is cleared and the window destroyed, since they use
    // both. In the run above, moving the pointer down by the bar's height would put it 20 pixels
    // below the view, so it stops at bottom - 1.
    InstallFrameToolBarHooks({});
    fakeToolBar = nullptr;
    DestroyWindow(bar.window);
}

TEST_F(RulersTest, AZoomRepaintsTheRulersAndDropsTheOldMarks) {
    View()->options |= kViewOptRulers;
    ViewShowRulers(View(), true);
    RECT client{};
    GetClientRect(owner_, &client);
    MoveWindow(pane_, kRulerWidth, kRulerHeight, client.right - kRulerWidth, client.bottom - kRulerHeight, TRUE);
    HWND across = RulerWindow(kRulerHorizontalId);
    // Paints whatever is pending and then copies the ruler's first 300 columns, without two rows
    // at the top and bottom. Calling it also leaves the window with no update region, which the
    // repaint checks rely on.
    auto row = [&] {
        UpdateWindow(across);
        std::vector<COLORREF> pixels;
        HDC dc = GetDC(across);
        for (int y = 2; y < kRulerHeight - 2; ++y)
            for (int x = 0; x < 300; ++x) pixels.push_back(GetPixel(dc, x, y));
        ReleaseDC(across, dc);
        return pixels;
    };
    // Called only to finish pending painting. Otherwise the update region checked below could be
    // left over from the showing and not come from RulersFollowView.
    row();
    UpdateWindow(RulerWindow(kRulerVerticalId));
    RulersFollowView();
    EXPECT_FALSE(GetUpdateRect(across, nullptr, FALSE)) << "nothing changed: no repaint";
    const POINT p = DesignDeviceToLayout(150, 60);
    RulerDrawMarks(p.x, p.y, p.x, p.y);
    ASSERT_EQ(View()->rulerMarks[0], p.x);

    // Changing the scale repaints nothing by itself; the following call has to notice it, drop the
    // marks and invalidate the ruler.
    View()->scale = ViewZoomOut(View()->scale);
    RulersFollowView();
    EXPECT_EQ(View()->rulerMarks[0], kRulerNoMark);
    EXPECT_TRUE(GetUpdateRect(across, nullptr, FALSE));
    // Compares the repaint after the zoom with a forced repaint of the whole ruler. A remnant of
    // the mark or of the old scale would make the two differ.
    const auto zoomed = row();
    InvalidateRect(across, nullptr, TRUE);
    EXPECT_EQ(row(), zoomed) << "a clean scale at the new zoom, no mark left over";
}

// A text control edited over the pane: its caret's paragraph shows on the
// horizontal ruler, and markers dragged there change that paragraph only.
TEST_F(RulersTest, TheTextRulerShowsAndChangesTheEditedParagraph) {
    app::App().resources = platform::testing::LoadBuildTreeBundle();
    ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
    const char* build = getenv("VLMR_BUILD_DIR");
    // The text control comes from a library in the build tree, found through VLMR_BUILD_DIR or,
    // when that is unset, relative to the parent of the working directory.
    HMODULE library = LoadLibraryA((std::string(build ? build : "..") + "/lib/vellomar/vlmrchtx.so").c_str());
    ASSERT_NE(library, nullptr);
    auto create = reinterpret_cast<CreateTextControlIndirectFn>(GetProcAddress(library, kCreateTextControlIndirect));
    ASSERT_NE(create, nullptr);
    View()->options |= kViewOptRulers;
    ViewShowRulers(View(), true);
    RECT client{};
    GetClientRect(owner_, &client);
    MoveWindow(pane_, kRulerWidth, kRulerHeight, client.right - kRulerWidth, client.bottom - kRulerHeight, TRUE);
    HWND across = RulerWindow(kRulerHorizontalId);
    // The control lies 40 pixels into the pane, which starts where the ruler does.
    const RECT at{40, 30, 340, 130};
    const TextControlCreateBlock block{pane_, 7, &at, 1};
    HWND edit = create(&block);
    ASSERT_NE(edit, nullptr);
    SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("one\ntwo"));
    // Equal ends make the selection a bare caret. Position 0 is in the first paragraph, \"one\",
    // and position 5 in the second, \"two\".
    auto select = [&](int32_t where) {
        int32_t range[2] = {where, where};
        SendMessageA(edit, kTextSetSelection, 0, reinterpret_cast<LPARAM>(range));
    };
    auto paragraph = [&] {
        TextParagraphBlock b;
        SendMessageA(edit, kTextGetParagraph, 0, reinterpret_cast<LPARAM>(&b));
        return std::vector<int32_t>{b.left, b.right, b.first};
    };
    // The caret paragraph's left stops (pixels from its left indent).
    auto stops = [&] {
        // Each tab record is three bytes: the kind, then the position with its low byte first.
        // Only left tabs are collected; records of another kind are skipped.
        uint8_t records[3 * kTextTabRecords] = {};
        SendMessageA(edit, kTextGetTabs, 0, reinterpret_cast<LPARAM>(records));
        std::vector<int> at;
        for (size_t t = 0; t < kTextTabRecords; ++t)
            if (records[3 * t] == kTextTabLeft) at.push_back(records[3 * t + 1] | (records[3 * t + 2] << 8));
        return at;
    };
    auto has = [](const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); };
    auto ink = [&](int x, int y) {
        UpdateWindow(across);
        HDC dc = GetDC(across);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(across, dc);
        return c;
    };
    select(5);
    // No stops of its own: the ruler shows no tabs.
    const uint8_t none[3 * kTextTabRecords] = {};
    ASSERT_EQ(SendMessageA(edit, kTextSetTabs, kTextTabsOfSelection, reinterpret_cast<LPARAM>(none)), 1);
    TextParagraphBlock values;
    // Indents are in twentieths of a point, 1440 to the inch. One inch on the left and half an
    // inch on the right become dpi and dpi / 2 pixels in from the control's edges at 40 and 340:
    // at 96 dpi, 136 and 292.
    values.left = 1440;
    values.right = 720;
    ASSERT_EQ(SendMessageA(edit, kTextSetIndents, 0, reinterpret_cast<LPARAM>(&values)), 1);
    HDC screen = GetDC(across);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(across, screen);
    const int leftIndent = 40 + dpi, rightIndent = 340 - dpi / 2;
    // Taken before the text ruler is shown, as the colour this pixel must return to once the
    // marker has been dragged away.
    const COLORREF face = ink(leftIndent, 13);

    RulerRefresh(edit);
    const TextRulerMarkers* m = TextRulerShown(across);
    ASSERT_NE(m, nullptr);
    // The first two values are the control's edges on the ruler. The first-line and left-indent
    // markers coincide here because the paragraph has no first-line offset yet.
    EXPECT_EQ(*m, (TextRulerMarkers{40, 340, leftIndent, leftIndent, rightIndent, {}}));
    EXPECT_EQ(ink(leftIndent, 13), RGB(0, 0, 0)) << "the left-indent marker's foot";
    EXPECT_EQ(ink(rightIndent, 13), RGB(0, 0, 0)) << "the right-indent marker's foot";

    // The left indent dragged half an inch back; the first line stays.
    SendMessageA(across, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(leftIndent, 10));
    SendMessageA(across, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(leftIndent - dpi / 4, 10));
    // The release lies further left than the last move, and the release decides: half an inch, not
    // a quarter.
    SendMessageA(across, WM_LBUTTONUP, 0, MAKELPARAM(leftIndent - dpi / 2, 10));
    // The first-line value counts from the left indent. Moving that indent from 1440 to 720 while
    // the line stays in place must therefore raise the offset from 0 to 720.
    EXPECT_EQ(paragraph(), (std::vector<int32_t>{720, 720, 720}));
    EXPECT_EQ(ink(leftIndent, 13), face) << "the marker moved away";
    select(0);
    EXPECT_EQ(paragraph(), (std::vector<int32_t>{0, 0, 0})) << "the other paragraph is left alone";
    select(5);

    // The paragraph now has stops every half inch from its new indent. A
    // click on the lower half between them adds a left tab; dragged off the
    // ruler it goes again.
    const int newLeft = leftIndent - dpi / 2, x = newLeft + dpi / 2 + dpi / 4;
    const std::vector<int> every = stops();
    ASSERT_FALSE(every.empty());
    EXPECT_EQ(every[0], dpi / 2);
    const size_t shown = TextRulerShown(across)->tabs.size();
    SendMessageA(across, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 30));
    SendMessageA(across, WM_LBUTTONUP, 0, MAKELPARAM(x, 30));
    EXPECT_TRUE(has(stops(), x - newLeft));
    EXPECT_EQ(stops()[0], dpi / 2);
    EXPECT_EQ(TextRulerShown(across)->tabs.size(), shown + 1);
    SendMessageA(across, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 30));
    // Height 80 is below the 37-pixel ruler, and letting go there removes the tab that was picked
    // up at x.
    SendMessageA(across, WM_LBUTTONUP, 0, MAKELPARAM(x, 80));
    EXPECT_FALSE(has(stops(), x - newLeft));
    EXPECT_EQ(TextRulerShown(across)->tabs.size(), shown);

    // The ruler lets go of the control before the control is destroyed, and the library is freed
    // only after that, since the control's window code lives in it.
    RulerRefresh(nullptr);
    EXPECT_EQ(TextRulerShown(across), nullptr);
    DestroyWindow(edit);
    FreeLibrary(library);
    FreeLibrary(app::App().resources);
    app::App().resources = nullptr;
}

}  // namespace
}  // namespace views::design_test
