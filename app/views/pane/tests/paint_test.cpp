// The paint walk and the view pane on the headless display: the order the
// walk visits objects and rows, pixels of a painted form, the shared text
// and frame routines, the page table storage, and the pane's keys, mouse,
// zoom, scrolling and deferred painting.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <string>
#include <vector>

#include "app_state.h"
#include "core_fixture.h"
#include "design/parts.h"
#include "design/selection.h"
#include "document_records.h"
#include "layout/layouts.h"
#include "layout/units.h"
#include "layout/view_instance.h"
#include "layout/views_services.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "pane/draw_state.h"
#include "pane/fonts.h"
#include "pane/object_redraw.h"
#include "pane/shared_drawing.h"
#include "pane/tests/pane_host.h"
#include "pane/view_paint.h"
#include "pane/view_queries.h"
#include "objects/pages_across.h"
#include "pane/view_pane.h"
#include "platform/display.h"
#include "platform/win_memory.h"
#include "view_context.h"
#include "view_list.h"

using namespace views;

namespace {

std::vector<std::string>* walkLog = nullptr;

int Record(uint16_t object, const PaintFrame& frame) {
    walkLog->push_back((object ? "o" + std::to_string(object) : std::string("row")) + "@" +
                       std::to_string(frame.partCode) + (frame.flags & kPaintMarkPass ? "m" : ""));
    return 1;
}

int StopAtSecond(uint16_t object, const PaintFrame& frame) {
    Record(object, frame);
    return walkLog->size() < 2 ? 1 : 0;
}

struct Calls {
    int next = 0, previous = 0, revert = 0;
    std::vector<UINT> commands;
    std::vector<std::pair<uint16_t, int>> events;
    uint32_t pref817 = 0;
} calls;

class PaneTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        InstallViewsServices();
        ASSERT_TRUE(RegisterViewPaneClass());
        FontFreeAll();
        FontAddFace("Arial", 0, 0x22);
        calls = Calls{};
        PaneServices s;
        s.tabToNextField = [] { ++calls.next; };
        s.tabToPrevField = [] { ++calls.previous; };
        s.revertRecord = [] { ++calls.revert; };
        s.browseCommand = [](UINT id, UINT, HWND) {
            calls.commands.push_back(id);
            return true;
        };
        s.raiseObjectEvent = [](uint16_t o, int e, int32_t, int32_t, uint32_t) { calls.events.push_back({o, e}); };
        s.objectHasEvent = [](uint16_t, int e) { return e == 100; };
        s.preference = [](int id, uint32_t d) { return id == kPrefEnterMovesToNextField ? calls.pref817 : d; };
        InstallPaneServices(s);
        owner_ = pane_test::CreateOwnerWindow("PaneTestOwner", 400, 300);
        ASSERT_NE(owner_, nullptr);
        instance_ = ViewInstanceCreate(owner_);
        ASSERT_NE(instance_, nullptr);
        layout_ = LayoutCreate(&doc_, kKindForm, nullptr, true);
        ASSERT_NE(layout_, nullptr);
        View()->document = &doc_;
        View()->layout = layout_;
        View()->mode = kViewModeData;
        pane_ = pane_test::CreatePaneIn(owner_);
        ASSERT_NE(pane_, nullptr);
        app::ViewMakeCurrent(pane_);
        ASSERT_EQ(ObjCurrentLayout(), Layout());
        ObjDrawing() = ObjDrawState{};
    }
    void TearDown() override {
        app::ViewReleaseCurrent();
        app::CurrentView() = app::CurrentViewContext{};
        if (IsWindow(owner_)) DestroyWindow(owner_);
        ViewFreePages(View());
        GlobalUnlock(instance_);
        LayoutFree(layout_);
        while (ViewInstanceCount()) ViewInstanceFree(ViewInstanceAt(0));
        InstallPaneServices(PaneServices{});
        InstallPaneRowSource(PaneRowSource{});
        UnregisterClassA(kViewPaneClassName, nullptr);
        FontFreeAll();
        CoreTest::TearDown();
    }
    ViewInstance* View() { return static_cast<ViewInstance*>(GlobalLock(instance_)); }
    LayoutRecord* Layout() { return static_cast<LayoutRecord*>(GlobalLock(layout_)); }

    uint16_t AddObject(LRect r, uint32_t fill, PartRef part, uint32_t line = 0x000000) {
        ObjSlot t;
        ObjInitSlot(&t);
        t.proc = ObjDefaultProc;
        t.rect = r;
        t.style = ObjStyleBlock{line, fill, 0, kColourNone, 320, 0};
        return ObjCreateFromTemplate(Layout(), &t, kCreateUnregistered, part);
    }
    // The window image's pixel at client pixel (x, y) of the pane.
    uint32_t Pixel(int x, int y) {
        const pane_test::PaneImage image = pane_test::CapturePane(owner_, pane_);
        EXPECT_TRUE(image.ok);
        return image.At(x, y);
    }
    static uint32_t Rgb(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
    // One pixel of the window is 15 layout... twips: layout units per pixel.
    static int32_t Px(int n) { return n * 15 * 16; }

    DocumentRecord doc_{};
    HWND owner_ = nullptr;
    HWND pane_ = nullptr;
    HGLOBAL instance_ = nullptr;
    HGLOBAL layout_ = nullptr;
};

TEST_F(PaneTest, FormWalkVisitsPanelObjectsThenRepeatingRows) {
    LayoutRecord* l = Layout();
    l->root->rect = LRect{0, 0, Px(300), Px(200)};
    const uint16_t a = AddObject(LRect{Px(10), Px(10), Px(50), Px(30)}, 0xFF, PartRef{kPartPanel, l->root});
    const uint16_t b = AddObject(LRect{Px(60), Px(10), Px(90), Px(30)}, 0xFF, PartRef{kPartPanel, l->root});
    const LRect childRect{Px(10), Px(100), Px(200), Px(120)};
    PartRecord* child = PartCreate(2, kPartKindRepeated | 2, l->root, &childRect);
    ASSERT_NE(child, nullptr);
    const uint16_t c = AddObject(LRect{Px(20), Px(102), Px(60), Px(118)}, 0xFF, PartRef{kPartPanel, child});
    std::vector<std::string> log;
    walkLog = &log;
    ViewPaint(LRect{0, 0, 30000, 30000}, &Record, 0, false);
    const std::vector<std::string> want{"o" + std::to_string(a) + "@16", "o" + std::to_string(b) + "@16",
                                        "o" + std::to_string(c) + "@16", "o" + std::to_string(c) + "@16"};
    EXPECT_EQ(log, want) << "the body's objects, then each of the two rows of the repeating panel";
    // Visit mode: one call per row instead of objects.
    log.clear();
    ViewPaint(LRect{0, 0, 30000, 30000}, &Record, kPaintVisit, false);
    EXPECT_EQ(log, (std::vector<std::string>{"row@16", "row@16", "row@16"}));
    // A filter that answers 0 stops the walk.
    log.clear();
    ViewPaint(LRect{0, 0, 30000, 30000}, &StopAtSecond, 0, false);
    EXPECT_EQ(log.size(), 2u);
    // Only objects meeting the update rectangle (logical units).
    log.clear();
    ViewPaint(LRect{0, 0, 40 * 15, 20 * 15}, &Record, 0, false);
    EXPECT_EQ(log, (std::vector<std::string>{"o" + std::to_string(a) + "@16"}));
    log.clear();
    ViewPaint(LRect{0, 0, 40 * 15, 20 * 15}, &Record, kPaintEveryObject, false);
    EXPECT_EQ(log.size(), 2u) << "flag 8: both body objects; the rows below the update are not walked";
    walkLog = nullptr;
}

TEST_F(PaneTest, ReportRowsStopBelowTheUpdateAndMarksComeAfterTheObjects) {
    LayoutRecord* l = Layout();
    l->kind = kKindReport;
    l->page = LRect{0, 0, Px(400), Px(3000)};
    l->root->rect = LRect{0, 0, Px(400), Px(20)};
    const uint16_t a = AddObject(LRect{Px(10), Px(2), Px(50), Px(18)}, 0xFF, PartRef{kPartPanel, l->root});
    PageTableEnsure(View(), 10);
    PageRowList* rows = PageRowListGet(View(), 1);
    for (int i = 0; i < 4; ++i) rows->entries.push_back(PageEntry{0, Px(20 * i), Px(400), Px(20 * i + 20), 0, 0});
    PaneRowSource source;
    source.rowMarked = [](const void*) { return true; };
    source.drawRowMark = [](HDC, const LRect&) { walkLog->push_back("mark"); };
    InstallPaneRowSource(source);
    std::vector<std::string> log;
    walkLog = &log;
    // Update: the first 25 pixels (rows 1 and 2 meet it; row 2 ends below it).
    HDC dc = GetDC(pane_);
    app::CurrentView().drawDC = dc;
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1440, 1440, nullptr);
    SetViewportExtEx(dc, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), nullptr);
    ViewPaint(LRect{0, 0, 6000, 25 * 15}, &Record, 0, true);
    const std::string o = "o" + std::to_string(a) + "@16";
    EXPECT_EQ(log, (std::vector<std::string>{o, o})) << "no drawing: no marks";
    log.clear();
    ViewPaint(LRect{0, 0, 6000, 25 * 15}, &Record, kPaintDraw, true);
    EXPECT_EQ(log, (std::vector<std::string>{o, o, "mark", "mark"})) << "two rows, then their marks";
    log.clear();
    // Each row is drawn where its entry lies: with every object asked (8)
    // flag 0x80 shows that every row is walked, below the update too.
    ViewPaint(LRect{0, 0, 6000, 25 * 15}, &Record, kPaintNoStop | kPaintEveryObject, false);
    EXPECT_EQ(log.size(), 4u) << "flag 0x80 walks every row";
    log.clear();
    ViewPaint(LRect{0, 0, 6000, 25 * 15}, &Record, kPaintNoStop, false);
    EXPECT_EQ(log.size(), 2u) << "the objects of rows 3 and 4 lie below the update";
    walkLog = nullptr;
    ReleaseDC(pane_, dc);
    app::CurrentView().drawDC = nullptr;
}

TEST_F(PaneTest, ThePanePaintsTheFormOnTheDisplay) {
    LayoutRecord* l = Layout();
    l->page = LRect{0, 0, Px(380), Px(280)};
    l->root->rect = LRect{0, 0, Px(300), Px(200)};
    l->root->style = ObjStyleBlock{kColourNone, kColourNone, 0, kColourNone, 320, 0};
    AddObject(LRect{Px(20), Px(20), Px(100), Px(60)}, 0x0000FF, PartRef{kPartPanel, l->root});
    const LRect childRect{Px(20), Px(100), Px(200), Px(120)};
    PartRecord* child = PartCreate(2, kPartKindRepeated | 0x1000 | 2, l->root, &childRect);
    child->style = ObjStyleBlock{kColourNone, 0x00FF00, 0, kColourNone, 320, 0};
    View()->firstRow = 1;
    InvalidateRect(pane_, nullptr, TRUE);
    UpdateWindow(pane_);
    EXPECT_EQ(Pixel(60, 40), 0xFF0000u) << "the object's fill (red)";
    EXPECT_EQ(Pixel(20, 40), 0x000000u) << "its frame";
    EXPECT_EQ(Pixel(250, 50), Rgb(GetSysColor(COLOR_BTNFACE))) << "a body without fill: the button face";
    EXPECT_EQ(Pixel(150, 110), 0x00FF00u) << "first row of the repeating panel filled";
    EXPECT_EQ(Pixel(150, 130), Rgb(GetSysColor(COLOR_BTNFACE))) << "alternate row left unfilled";
    // Redraw off: a paint only gathers its region; 1032 paints it.
    AddObject(LRect{Px(120), Px(20), Px(180), Px(60)}, 0x00FF00, PartRef{kPartPanel, l->root});
    SendMessageA(pane_, kMsgSetRedraw, 0, 0);
    InvalidateRect(pane_, nullptr, TRUE);
    UpdateWindow(pane_);
    EXPECT_EQ(Pixel(150, 40), Rgb(GetSysColor(COLOR_BTNFACE))) << "nothing painted while redraw is off";
    EXPECT_NE(View()->updateRegion, nullptr);
    SendMessageA(pane_, kMsgSetRedraw, 1, 0);
    UpdateWindow(pane_);
    EXPECT_EQ(Pixel(150, 40), 0x00FF00u) << "the gathered region painted";
}

TEST_F(PaneTest, KeysOfBrowseMode) {
    struct Case {
        WPARAM key;
        bool ctrl;
        uint32_t pref;
        uint32_t scale;
        int next, commands, revert;
    } cases[] = {
        {'\r', false, 1, 16, 1, 0, 0},   // preference 817 and Ctrl up: Tab
        {'\r', true, 1, 16, 0, 1, 0},    // Ctrl down: 3403
        {'\r', false, 0, 16, 0, 1, 0},   // no preference: 3403
        {'\t', false, 0, 16, 1, 0, 0},
        {'\t', false, 0, 32, 0, 0, 0},   // other scale: not taken
        {VK_ESCAPE, false, 0, 32, 0, 0, 1},
    };
    View()->options |= kViewOptDataReady;
    for (const Case& c : cases) {
        calls.next = calls.revert = 0;
        calls.commands.clear();
        calls.pref817 = c.pref;
        View()->scale = c.scale;
        platform::display::Event e{};
        e.kind = c.ctrl ? platform::display::Event::KeyDown : platform::display::Event::KeyUp;
        e.virtualKey = VK_CONTROL;
        e.window = platform::DisplayWindowId(owner_);
        platform::display::InjectEvent(e);
        platform::PumpPendingMessages();
        SendMessageA(pane_, WM_CHAR, c.key, 0);
        EXPECT_EQ(calls.next, c.next) << c.key << " " << c.ctrl;
        EXPECT_EQ(static_cast<int>(calls.commands.size()), c.commands) << c.key;
        if (c.commands) {
            EXPECT_EQ(calls.commands[0], kCmdRunFind);
        }
        EXPECT_EQ(calls.revert, c.revert);
    }
    platform::display::Event up{};
    up.kind = platform::display::Event::KeyUp;
    up.virtualKey = VK_CONTROL;
    up.window = platform::DisplayWindowId(owner_);
    platform::display::InjectEvent(up);
    platform::PumpPendingMessages();
}

// A button: hit in browse mode (not inert), the default behaviour otherwise.
intptr_t ButtonProc(ObjSlot* s, UINT m, WPARAM w, LPARAM l) {
    if ((m & 0xFFFF) == OM_GETTYPE) return kObjButton;
    if ((m & 0xFFFF) == OM_INERT && w == kOmQuery) return 1;
    return ObjDefaultProc(s, m, w, l);
}

// Page Down and Page Up in page view of a list turn the page through the
// record commands (which page there); a form, or a list outside page view,
// leaves them to the scroll bar (a window's height).
TEST_F(PaneTest, PageDownAndUpTurnAListsPagesInPageView) {
    const struct {
        uint16_t kind;
        bool pageView;
        WPARAM key;
        std::vector<UINT> commands;
    } cases[] = {{kKindReport, true, VK_NEXT, {kCmdNextRecord}},
                 {kKindReport, true, VK_PRIOR, {kCmdPreviousRecord}},
                 {kKindLabels, true, VK_NEXT, {kCmdNextRecord}},
                 {kKindReport, false, VK_NEXT, {}},
                 {kKindForm, true, VK_NEXT, {}}};
    for (const auto& c : cases) {
        Layout()->kind = c.kind;
        if (c.pageView) View()->options |= kViewOptPageView;
        else View()->options &= ~kViewOptPageView;
        calls.commands.clear();
        SendMessageA(pane_, WM_KEYDOWN, c.key, 0);
        EXPECT_EQ(calls.commands, c.commands) << c.kind << " " << c.pageView << " " << c.key;
    }
}

TEST_F(PaneTest, AReleaseOutsideThePressedObjectFiresNothing) {
    LayoutRecord* l = Layout();
    const uint16_t b = AddObject(LRect{Px(20), Px(20), Px(100), Px(60)}, 0x0000FF, PartRef{kPartPanel, l->root});
    l->current.objects[b].proc = ButtonProc;
    l->current.objects[b].macros[2] = 1;   // an attached macro makes it pressable
    SendMessageA(pane_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 40));
    EXPECT_EQ(PanePointer().pressed, b);
    SendMessageA(pane_, WM_LBUTTONUP, 0, MAKELPARAM(200, 200));
    EXPECT_EQ(PanePointer().pressed, 0);
    EXPECT_TRUE(calls.events.empty()) << "released outside";
    SendMessageA(pane_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 40));
    SendMessageA(pane_, WM_LBUTTONUP, 0, MAKELPARAM(50, 45));
    ASSERT_FALSE(calls.events.empty());
    EXPECT_EQ(calls.events.back(), (std::pair<uint16_t, int>{b, 100})) << "the click";
}

TEST_F(PaneTest, PageViewClicksZoomOneStepAndStopAtTheEnds) {
    View()->options |= kViewOptPageView;
    Layout()->kind = kKindReport;
    View()->scale = 16;
    SendMessageA(pane_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
    EXPECT_EQ(View()->scale, 8u) << "one step in";
    SendMessageA(pane_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
    EXPECT_EQ(View()->scale, 8u) << "largest magnification: nothing";
    SendMessageA(pane_, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(50, 50));
    EXPECT_EQ(View()->scale, 16u) << "one step out";
    View()->scale = 64;
    SendMessageA(pane_, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(50, 50));
    EXPECT_EQ(View()->scale, 64u) << "smallest magnification: nothing";
}

TEST_F(PaneTest, ObjectRequestsCountAndCallTheCurrentPagesObjects) {
    LayoutRecord* l = Layout();
    l->pageCount = 2;
    EXPECT_EQ(SendMessageA(pane_, WM_COMMAND, kCmdObjectCount, 0), 0);
    AddObject(LRect{Px(10), Px(10), Px(50), Px(30)}, 0xFF, PartRef{kPartPanel, l->root});
    AddObject(LRect{Px(60), Px(12), Px(90), Px(40)}, 0xFF, PartRef{kPartPanel, l->root});
    LayoutSelectPage(l, 2);
    AddObject(LRect{Px(5), Px(5), Px(9), Px(9)}, 0xFF, PartRef{kPartPanel, l->root});
    LayoutSelectPage(l, 1);
    EXPECT_EQ(SendMessageA(pane_, WM_COMMAND, kCmdObjectCount, 0), 2) << "the current page's objects only";

    LRect rect{};
    ObjectCallRequest request;
    request.number = 2;
    request.message = OM_GETRECT;
    request.lparam = reinterpret_cast<LPARAM>(&rect);
    SendMessageA(pane_, WM_COMMAND, kCmdObjectCall, reinterpret_cast<LPARAM>(&request));
    EXPECT_EQ(rect.left, Px(60)) << "the second object in drawing order";
    EXPECT_EQ(rect.bottom, Px(40));
    request.message = OM_GETTYPE;
    request.answer = -5;
    const LRESULT type = SendMessageA(pane_, WM_COMMAND, kCmdObjectCall, reinterpret_cast<LPARAM>(&request));
    EXPECT_EQ(request.answer, type);
    EXPECT_EQ(type, ObjSend(&l->current.objects[l->current.firstObject], OM_GETTYPE));
    // Past the count or without a record nothing is called.
    request.number = 3;
    request.answer = -5;
    EXPECT_EQ(SendMessageA(pane_, WM_COMMAND, kCmdObjectCall, reinterpret_cast<LPARAM>(&request)), 0);
    EXPECT_EQ(request.answer, -5);
    EXPECT_EQ(SendMessageA(pane_, WM_COMMAND, kCmdObjectCall, 0), 0);
}

TEST_F(PaneTest, ZoomCommandsAndScrollArrows) {
    Layout()->page = LRect{0, 0, Px(2000), Px(3000)};
    AddObject(LRect{Px(10), Px(10), Px(50), Px(30)}, 0x0000FF, PartRef{kPartPanel, Layout()->root}, kColourNone);
    // The red object's width on the display, along one row of pixels.
    auto redWidth = [&](int y) {
        InvalidateRect(pane_, nullptr, TRUE);
        UpdateWindow(pane_);
        int n = 0;
        for (int x = 0; x < 390; ++x) n += Pixel(x, y) == 0xFF0000u ? 1 : 0;
        return n;
    };
    const int before = redWidth(20);
    EXPECT_NEAR(before, 40, 1) << "40 pixels, less the pixel a pen-less rectangle leaves out";
    SendMessageA(pane_, WM_COMMAND, kCmdZoomIn, 0);
    EXPECT_EQ(View()->scale, 8u);
    View()->origin[0] = View()->origin[1] = 0;
    EXPECT_NEAR(redWidth(40), 2 * before, 1) << "zoom in doubles the object's extent on screen";
    SendMessageA(pane_, WM_COMMAND, kCmdZoomOut, 0);
    EXPECT_EQ(View()->scale, 16u);
    View()->origin[1] = 0;
    const POINT window = ViewWindowExtent(pane_);
    ASSERT_GT(window.y, 0);
    SendMessageA(pane_, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(View()->origin[1], window.y / 6) << "one line: a sixth of the window";
    SendMessageA(pane_, WM_VSCROLL, SB_LINEUP, 0);
    SendMessageA(pane_, WM_VSCROLL, SB_LINEUP, 0);
    EXPECT_EQ(View()->origin[1], 0) << "not above the top";
    SendMessageA(pane_, WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(View()->origin[1], window.y) << "one page: the window";
    SendMessageA(pane_, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(View()->origin[1], Px(3000) - window.y) << "the window's bottom stays on the page";
    SendMessageA(pane_, WM_HSCROLL, SB_LINERIGHT, 0);
    EXPECT_EQ(View()->origin[0], window.x / 6) << "a sixth of the window's width";
    SendMessageA(pane_, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 10), 0);
    EXPECT_EQ(View()->origin[1], 10 * 320) << "the thumb counts points";
}

TEST(SharedDrawing, TextBreaksAndFrames) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 300, 200);
    ReleaseDC(nullptr, screen);
    SelectObject(dc, bitmap);
    const RECT all{0, 0, 300, 200};
    FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SIZE one{};
    GetTextExtentPoint32A(dc, "M", 1, &one);
    // A word longer than the line is broken by characters, never empty.
    const char* word = "MMMMMMMMMM";
    LineBreak b = TextNextLine(dc, word, 0, one.cx * 3);
    EXPECT_EQ(b.length, 3u);
    EXPECT_EQ(b.next, 3u);
    b = TextNextLine(dc, word, 0, 1);
    EXPECT_EQ(b.length, 1u) << "at least one character";
    // Breaks at spaces; CR LF is one break.
    b = TextNextLine(dc, "ab cd\r\nef", 0, 10000);
    EXPECT_EQ(b.length, 5u);
    EXPECT_EQ(b.next, 7u);
    RECT out{};
    SIZE three{};
    GetTextExtentPoint32A(dc, "three", 5, &three);
    EXPECT_EQ(TextDrawWrapped(dc, "one two three four", RECT{0, 0, three.cx, 200}, &out, kWrapCountAll, 0, 0), 4);
    EXPECT_EQ(out.right, three.cx) << "two or more lines: the widest";
    const int fit = TextDrawWrapped(dc, "a\nb\nc\nd", RECT{0, 0, 100, 2 * one.cy + 1}, nullptr, kWrapCountFitting, 0, 0);
    EXPECT_EQ(fit & 0x7FFF, 2);
    EXPECT_EQ(fit & 0x8000, 0) << "the whole text did not fit";
    // The field text routine: one line, 0x8000 when the text ended.
    SIZE extent{};
    EXPECT_EQ(FldDrawText(dc, "ab\ncd", RECT{0, 0, 100, 20}, &extent, kFieldMeasureOnly, 0, 0), 3u);
    EXPECT_EQ(FldDrawText(dc, "ab\ncd", RECT{0, 0, 100, 20}, &extent, kFieldMeasureOnly, 0, 3), 2u | 0x8000u);
    EXPECT_GT(extent.cx, 0);
    // Colours at 0x4000000 and above draw no line and no fill.
    ObjDrawing().pixel = 1;
    DrawFrameBorders(dc, 10, 10, 60, 60, ObjStyleBlock{0x4000000, 0x4000000, 0, 0, 16, 0}, 0xF);
    EXPECT_EQ(GetPixel(dc, 10, 30), 0xFFFFFFu);
    EXPECT_EQ(GetPixel(dc, 30, 30), 0xFFFFFFu);
    DrawFrameBorders(dc, 10, 10, 60, 60, ObjStyleBlock{0x000000, 0x0000FF, 0, 0, 16, 0}, 1 | 4);
    EXPECT_EQ(GetPixel(dc, 30, 10), 0x000000u) << "top";
    EXPECT_EQ(GetPixel(dc, 10, 30), 0x000000u) << "left";
    EXPECT_EQ(GetPixel(dc, 59, 30), 0x0000FFu) << "no right side";
    EXPECT_EQ(GetPixel(dc, 30, 30), 0x0000FFu) << "filled";
    ObjDrawing() = ObjDrawState{};
    DeleteDC(dc);
    DeleteObject(bitmap);
}

// A tab in a memo's text advances to the next stop (every eight average
// characters, as in the edit window) and draws nothing of its own: the
// same pixels as the two runs drawn apart, never the font's empty box.
TEST(SharedDrawing, ATabAdvancesToItsStopAndDrawsNoBox) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 400, 40);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    const int stop = 8 * tm.tmAveCharWidth;
    SIZE b{};
    GetTextExtentPoint32A(dc, "b", 1, &b);
    const RECT area{0, 0, 400, 40};
    RECT out{};
    EXPECT_EQ(TextDrawWrapped(dc, "a\tb", area, &out, kWrapCountAll, kTextLeft, 0), 1);
    EXPECT_EQ(out.right, stop + b.cx) << "b stands at the first stop";
    SIZE extent{};
    FldDrawText(dc, "aa\tb", area, &extent, kFieldMeasureOnly, kTextLeft, 0);
    EXPECT_EQ(extent.cx, stop + b.cx);
    auto picture = [&](const std::function<void()>& draw) {
        FillRect(dc, &area, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        draw();
        std::vector<COLORREF> pixels;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 400; ++x) pixels.push_back(GetPixel(dc, x, y));
        return pixels;
    };
    const auto apart = picture([&] {
        SetBkMode(dc, TRANSPARENT);
        ExtTextOutA(dc, 0, 0, ETO_CLIPPED, &area, "a", 1, nullptr);
        ExtTextOutA(dc, stop, 0, ETO_CLIPPED, &area, "b", 1, nullptr);
    });
    EXPECT_EQ(picture([&] { TextDrawWrapped(dc, "a\tb", area, nullptr, 0, kTextLeft, 0); }), apart) << "wrapped";
    EXPECT_EQ(picture([&] { FldDrawText(dc, "a\tb", area, nullptr, 0, kTextLeft, 0); }), apart) << "field line";
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
}

TEST(SharedDrawing, PageTablesAndClips) {
    EXPECT_EQ(PageTableCapacity(6), 16u);
    EXPECT_EQ(PageTableCapacity(7), 32u);
    EXPECT_EQ(PageTableCapacity(0), 16u);
    ViewInstance v;
    PageTable* t = PageTableEnsure(&v, 6);
    EXPECT_EQ(t->capacity, 16u);
    EXPECT_EQ(PageTableEnsure(&v, 6), t) << "same count: kept";
    EXPECT_EQ(PageTableEnsure(&v, 7)->capacity, 32u);
    PageRowListGet(&v, 1);
    PageRowListGet(&v, 2);
    PageRowListGet(&v, 3);
    PageTableDropFrom(&v, 1);
    EXPECT_EQ(PageTableOf(&v)->rows.size(), 1u);
    EXPECT_EQ(PageTableOf(&v)->nextPage, 1);
    ViewFreePages(&v);
    EXPECT_EQ(PageTableOf(&v), nullptr);
    const RECT c = ClipRectCapped(LRect{-100000, 5, 100000, 0x8000});
    EXPECT_EQ(c.left, -0x7FFF);
    EXPECT_EQ(c.right, 0x7FFF);
    EXPECT_EQ(c.bottom, 0x7FFF);
    EXPECT_EQ(c.top, 5);
}

}  // namespace

namespace {

HGLOBAL activated = nullptr;

TEST_F(PaneTest, FormPagesViewEntriesAndTheRenderingProperty) {
    LayoutRecord* l = Layout();
    l->pageCount = 2;
    const uint16_t first = AddObject(LRect{Px(10), Px(10), Px(50), Px(30)}, 0xFF, PartRef{kPartPanel, l->root});
    LayoutSelectPage(l, 2);
    const uint16_t second = AddObject(LRect{Px(60), Px(10), Px(90), Px(30)}, 0xFF, PartRef{kPartPanel, l->root});
    LayoutSelectPage(l, 1);
    View()->currentPage = 1;
    std::vector<std::string> log;
    walkLog = &log;
    SendMessageA(pane_, WM_COMMAND, kCmdNextPage, 0);
    EXPECT_EQ(View()->currentPage, 2);
    ViewPaint(LRect{0, 0, 30000, 30000}, &Record, 0, false);
    EXPECT_EQ(log, (std::vector<std::string>{"o" + std::to_string(second) + "@16"})) << "page 2's objects";
    SendMessageA(pane_, WM_COMMAND, kCmdNextPage, 0);
    EXPECT_EQ(View()->currentPage, 2) << "no page after the last";
    SendMessageA(pane_, WM_COMMAND, kCmdPrevPage, 0);
    EXPECT_EQ(View()->currentPage, 1);
    log.clear();
    ViewPaint(LRect{0, 0, 30000, 30000}, &Record, 0, false);
    EXPECT_EQ(log, (std::vector<std::string>{"o" + std::to_string(first) + "@16"}));
    walkLog = nullptr;

    // 4701 shows the document's first view.
    docsupport::DocAddLayout(&doc_, layout_);
    ViewWindowServices services;
    services.activateLayout = [](HGLOBAL h) {
        activated = h;
        return 1;
    };
    InstallViewWindowServices(services);
    SendMessageA(pane_, WM_COMMAND, kCmdFirstViewEntry, 0);
    EXPECT_EQ(activated, layout_);
    activated = nullptr;
    SendMessageA(pane_, WM_COMMAND, kCmdFirstViewEntry + 1, 0);
    EXPECT_EQ(activated, nullptr) << "no second view";
    InstallViewWindowServices(ViewWindowServices{});
    docsupport::DocFreeViewList(&doc_);

    // 1031 with 3 hands the rendering property back once.
    SetPropA(pane_, kRenderingProp, reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x1234)));
    EXPECT_EQ(SendMessageA(pane_, kMsgRenderFormat, 3, 0), 0x1234);
    EXPECT_EQ(GetPropA(pane_, kRenderingProp), nullptr);
}

}  // namespace

namespace {

TEST(SharedDrawing, FoldedShapesClipTheirCutCorners) {
    for (bool noClip : {false, true}) {
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 100, 100);
        ReleaseDC(nullptr, screen);
        SelectObject(dc, bitmap);
        const RECT all{0, 0, 100, 100};
        FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        const int saved = SaveDC(dc);
        // 40 x 40: corners of 10 pixels cut.
        ShapeClipFolded(dc, all, RECT{10, 10, 50, 50}, 0, noClip);
        FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        RestoreDC(dc, saved);
        EXPECT_EQ(GetPixel(dc, 11, 11), 0xFFFFFFu) << "top-left cut " << noClip;
        EXPECT_EQ(GetPixel(dc, 48, 48), 0xFFFFFFu) << "bottom-right cut " << noClip;
        EXPECT_EQ(GetPixel(dc, 30, 30), 0x000000u) << "inside " << noClip;
        EXPECT_EQ(GetPixel(dc, 48, 12), 0x000000u) << "top-right kept " << noClip;
        if (!noClip) {
            EXPECT_EQ(GetPixel(dc, 70, 70), 0xFFFFFFu) << "outside the shape";
        }
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
}

}  // namespace

namespace {

TEST_F(PaneTest, BrowseReportsKeepTheirHeaderAtTheTopAndFooterAtTheBottom) {
    LayoutRecord* l = Layout();
    l->kind = kKindReport;
    l->page = LRect{0, 0, Px(400), Px(3000)};
    // Header 0..20 px and footer 2900..2930 px of the page.
    l->areas[0] = LRect{0, 0, Px(400), Px(20)};
    l->areas[1] = LRect{0, Px(2900), Px(400), Px(2930)};
    AddObject(LRect{Px(10), Px(2), Px(60), Px(18)}, 0x0000FF, PartRef{kPartAreaHeader, nullptr}, kColourNone);
    AddObject(LRect{Px(10), Px(2905), Px(60), Px(2925)}, 0x00FF00, PartRef{kPartAreaFooter, nullptr}, kColourNone);
    View()->origin[1] = Px(500);   // scrolled: the areas stay put
    InvalidateRect(pane_, nullptr, TRUE);
    UpdateWindow(pane_);
    RECT client{};
    GetClientRect(pane_, &client);
    EXPECT_EQ(Pixel(30, 10), 0xFF0000u) << "the header object at the top of the window";
    EXPECT_EQ(Pixel(30, client.bottom - 15), 0x00FF00u) << "the footer object at the bottom of the window";
    // The same walk visits the header first and the footer next.
    std::vector<std::string> log;
    walkLog = &log;
    HDC dc = GetDC(pane_);
    app::CurrentView().drawDC = dc;
    ViewPaint(LRect{0, 0, 6000, 6000}, &Record, kPaintAreasAlways, false);
    EXPECT_EQ(log, (std::vector<std::string>{"o1@1", "o2@2"}));
    walkLog = nullptr;
    // A click on the header finds the header object where it is drawn
    // (buttons: objects that take clicks while data shows).
    l->current.objects[1].proc = ButtonProc;
    l->current.objects[2].proc = ButtonProc;
    HitRecord hit;
    EXPECT_EQ(ViewHitTestRecordObject(30 * 15, 10 * 15, &hit), 1);
    EXPECT_EQ(hit.partCode, kPartAreaHeader);
    EXPECT_EQ(ViewHitTestRecordObject(30 * 15, (client.bottom - 15) * 15, &hit), 2);
    app::CurrentView().drawDC = nullptr;
    ReleaseDC(pane_, dc);
    // Across, the areas stand where the layout puts them (over the columns
    // of the rows, inside a page margin of 100 px) and scroll sideways with
    // the rows (40 px here).
    for (LRect* r : {&l->areas[0], &l->areas[1], &l->current.objects[1].rect, &l->current.objects[2].rect})
        r->left += Px(100), r->right += Px(100);
    View()->origin[0] = Px(40);
    InvalidateRect(pane_, nullptr, TRUE);
    UpdateWindow(pane_);
    EXPECT_EQ(Pixel(30 + 100 - 40, 10), 0xFF0000u) << "the header object over its column";
    EXPECT_NE(Pixel(30, 10), 0xFF0000u) << "not pulled to the window's left";
    EXPECT_EQ(Pixel(30 + 100 - 40, client.bottom - 15), 0x00FF00u) << "the footer object under its column";
    EXPECT_EQ(ViewHitTestRecordObject((30 + 100 - 40) * 15, 10 * 15, &hit), 1) << "clicked where it is drawn";
}

}  // namespace

namespace {

// Print preview puts a form's page on the grey surface with an outline
// and a shadow; a new form in browse shows its parts alone.
TEST_F(PaneTest, PreviewDrawsThePageOnItsSurface) {
    LayoutRecord* l = Layout();
    l->page = LRect{0, 0, Px(300), Px(200)};
    l->root->rect = LRect{0, 0, Px(200), Px(100)};
    l->root->style = ObjStyleBlock{kColourNone, kColourNone, 0, kColourNone, 320, 0};
    InvalidateRect(pane_, nullptr, TRUE);
    UpdateWindow(pane_);
    const uint32_t face = Rgb(GetSysColor(COLOR_BTNFACE));
    // Browsed alone, a form whose body has no fill fills the window with the
    // button face: no outline where the page's edge would be, no surface.
    EXPECT_EQ(Pixel(300, 50), face) << "browse: no outline";
    EXPECT_EQ(Pixel(350, 50), face) << "browse: no surface";
    View()->options |= kViewOptPageView;
    View()->mode |= kViewModePreview;
    InvalidateRect(pane_, nullptr, TRUE);
    UpdateWindow(pane_);
    EXPECT_EQ(Pixel(100, 50), face) << "the body without fill";
    EXPECT_EQ(Pixel(250, 150), 0xFFFFFFu) << "the bare page is paper white";
    EXPECT_EQ(Pixel(300, 50), Rgb(GetSysColor(COLOR_WINDOWFRAME))) << "the outline on the page's right edge";
    EXPECT_EQ(Pixel(150, 200), Rgb(GetSysColor(COLOR_WINDOWFRAME))) << "and on its bottom edge";
    EXPECT_EQ(Pixel(301, 50), Rgb(GetSysColor(COLOR_BTNSHADOW))) << "the shadow right of it";
    EXPECT_EQ(Pixel(150, 201), Rgb(GetSysColor(COLOR_BTNSHADOW))) << "and below it";
    EXPECT_EQ(Pixel(350, 50), face) << "the surface right of the page";
    EXPECT_EQ(Pixel(150, 250), face) << "the surface below the page";
}

// A report in page view shows every page with its own header and footer,
// and rows past the last page grey.
TEST_F(PaneTest, PageViewShowsEachPageWithItsHeaderAndFooter) {
    LayoutRecord* l = Layout();
    l->kind = kKindReport;
    l->page = LRect{0, 0, Px(300), Px(100)};
    l->content = l->page;
    l->areas[0] = LRect{0, 0, Px(300), Px(20)};
    l->areas[1] = LRect{0, Px(80), Px(300), Px(100)};
    l->root->rect = LRect{0, Px(20), Px(300), Px(80)};
    AddObject(LRect{Px(10), Px(2), Px(60), Px(18)}, 0x0000FF, PartRef{kPartAreaHeader, nullptr}, kColourNone);
    AddObject(LRect{Px(10), Px(82), Px(60), Px(98)}, 0x00FF00, PartRef{kPartAreaFooter, nullptr}, kColourNone);
    View()->options |= kViewOptPageView;
    View()->mode |= kViewModePreview;
    PageTableEnsure(View(), 10)->lastPage = 2;
    InvalidateRect(pane_, nullptr, TRUE);
    UpdateWindow(pane_);
    const uint32_t face = Rgb(GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(Pixel(30, 10), 0xFF0000u) << "page 1's header";
    EXPECT_EQ(Pixel(30, 90), 0x00FF00u) << "page 1's footer";
    EXPECT_EQ(Pixel(30, 110), 0xFF0000u) << "page 2's header";
    EXPECT_EQ(Pixel(30, 190), 0x00FF00u) << "page 2's footer";
    EXPECT_EQ(Pixel(300, 150), Rgb(GetSysColor(COLOR_WINDOWFRAME))) << "page 2 outlined";
    EXPECT_EQ(Pixel(350, 150), face) << "the surface beside page 2";
    EXPECT_EQ(Pixel(30, 250), face) << "past the last page: grey";
    // The same walk visiting: the page, then its footer and header.
    std::vector<std::string> log;
    walkLog = &log;
    HDC dc = GetDC(pane_);
    app::CurrentView().drawDC = dc;
    ViewPaint(LRect{0, 0, Px(300) / 16, Px(50) / 16}, &Record, kPaintVisit, false);
    EXPECT_EQ(log, (std::vector<std::string>{"row@5", "row@2", "row@1"}));
    log.clear();
    ViewPaint(LRect{0, 0, Px(300) / 16, Px(150) / 16}, &StopAtSecond, kPaintVisit, false);
    EXPECT_EQ(log.size(), 2u) << "a filter answering 0 stops the pages";
    walkLog = nullptr;
    app::CurrentView().drawDC = nullptr;
    ReleaseDC(pane_, dc);
}

// A built page's records in page view, each as the printer lays it out:
// the group's heading the entry shows on top, the record's body under it,
// its total band below the body; a record without bands is its body alone.
TEST_F(PaneTest, PageViewStacksEachRecordsBandsAroundItsBody) {
    LayoutRecord* l = Layout();
    l->kind = kKindReport;
    l->page = LRect{0, 0, Px(300), Px(100)};
    l->content = l->page;
    l->areas[0] = LRect{0, 0, Px(300), Px(20)};
    l->areas[1] = LRect{0, Px(90), Px(300), Px(100)};
    l->root->rect = LRect{0, Px(20), Px(300), Px(30)};
    const auto addBand = [&](uint16_t side) {
        BandEntry band;
        BandInit(&band);
        band.flags = side;
        band.size = Px(10);
        PartRef ref{kPartPanel, l->root};
        EXPECT_EQ(PartInsertBand(l, &ref, &band), 1);
        return ref.code;
    };
    const uint16_t heading = addBand(kBandTop), total = addBand(kBandBottom);
    ASSERT_EQ(LayoutGetPartRefRect(l, PartRef{kPartPanel, l->root}).top, Px(30)) << "heading 20-30, body 30-40";
    AddObject(LRect{Px(10), Px(22), Px(60), Px(28)}, 0xFF0000, PartRef{heading, l->root}, kColourNone);
    AddObject(LRect{Px(10), Px(32), Px(60), Px(38)}, 0x0000FF, PartRef{kPartPanel, l->root}, kColourNone);
    AddObject(LRect{Px(10), Px(42), Px(60), Px(48)}, 0x00FF00, PartRef{total, l->root}, kColourNone);
    View()->options |= kViewOptPageView;
    View()->mode |= kViewModePreview;
    PageTableEnsure(View(), 10)->lastPage = 1;
    PageRowList* page = PageRowListGet(View(), 1);
    ASSERT_NE(page, nullptr);
    // (left, top, right, bottom, band mask, flags): heading and body; body;
    // body and total.
    page->entries = {PageEntry{0, Px(20), Px(300), Px(40), 1u, 2}, PageEntry{0, Px(40), Px(300), Px(50), 0u, 0},
                     PageEntry{0, Px(50), Px(300), Px(70), 2u, 0}};
    page->built = true;
    InvalidateRect(pane_, nullptr, TRUE);
    UpdateWindow(pane_);
    const struct {
        int y;
        uint32_t colour;
        const char* what;
    } wanted[] = {{25, 0xFF0000u, "the heading at the first record's top"},
                  {35, 0x0000FFu, "its body under the heading"},
                  {45, 0x0000FFu, "the next record's body"},
                  {55, 0x0000FFu, "the last record's body"},
                  {65, 0x00FF00u, "its total under it"}};
    for (const auto& w : wanted) EXPECT_EQ(Pixel(30, w.y), Rgb(w.colour)) << w.what << " (y " << w.y << ")";
    EXPECT_NE(Pixel(30, 10), Rgb(0xFF0000u)) << "no heading drawn over the header";
    // A strip uncovered alone (as a scroll arrow uncovers it) is drawn as
    // the whole page draws it.
    for (const int top : {40, 60}) {
        HDC dc = GetDC(pane_);
        const RECT strip{0, top, 300, top + 10};
        FillRect(dc, &strip, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        ReleaseDC(pane_, dc);
        InvalidateRect(pane_, &strip, FALSE);
        UpdateWindow(pane_);
        for (const auto& w : wanted) {
            if (w.y >= top && w.y < top + 10) {
                EXPECT_EQ(Pixel(30, w.y), Rgb(w.colour)) << w.what << " in the strip from " << top;
            }
        }
    }
}

TEST_F(PaneTest, SlidingObjectTableAndPanelInvalidation) {
    LayoutRecord* l = Layout();
    const uint16_t low = AddObject(LRect{Px(10), Px(50), Px(20), Px(60)}, 0xFF, PartRef{kPartPanel, l->root});
    const uint16_t right = AddObject(LRect{Px(40), Px(10), Px(50), Px(20)}, 0xFF, PartRef{kPartPanel, l->root});
    const uint16_t left = AddObject(LRect{Px(5), Px(10), Px(15), Px(20)}, 0xFF, PartRef{kPartPanel, l->root});
    EXPECT_TRUE(LayoutBuildObjectOrder(View()).empty()) << "nothing slides: no table";
    EXPECT_EQ(ViewSlideTable(View()), nullptr);
    l->current.objects[low].flags |= 0x2000;   // a slide bit (message 51)
    const std::vector<SlideEntry> table = LayoutBuildObjectOrder(View());
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].object, left) << "by top, then left";
    EXPECT_EQ(table[1].object, right);
    EXPECT_EQ(table[2].object, low);
    ASSERT_NE(ViewSlideTable(View()), nullptr);
    EXPECT_EQ(LayoutBuildObjectOrder(View(), true).size(), 3u);
    // Invalidating the panels leaves the body to repaint.
    UpdateWindow(pane_);
    ViewInvalidatePanels(pane_);
    RECT update{};
    EXPECT_TRUE(GetUpdateRect(pane_, &update, FALSE));
    l->current.objects[low].flags = 0;
    LayoutBuildObjectOrder(View());
    EXPECT_EQ(ViewSlideTable(View()), nullptr);
}

// What the objects of the redraw test received: object, message, and
// whether the layout's object mark was on at the time.
std::vector<std::string>* redrawLog = nullptr;

intptr_t RecordingProc(ObjSlot* s, UINT m, WPARAM w, LPARAM lp) {
    LayoutRecord* l = ObjCurrentLayout();
    if (redrawLog && l && (m == OM_INVALIDATE || m == OM_HANDLES || m == OM_PAINT))
        redrawLog->push_back("o" + std::to_string(s - l->current.objects) + ":" + std::to_string(m) +
                             ((l->kind & kKindObjectsMarked) ? "m" : ""));
    // A group keeps its member range in its type data.
    if ((m & 0xFFFF) == OM_GETTYPE && s->typeData) return kObjGroup;
    return ObjDefaultProc(s, m, w, lp);
}

TEST_F(PaneTest, RedrawingOneObjectGoesThroughTheWalkUnlessTheLayoutIsBlank) {
    LayoutRecord* l = Layout();
    l->root->rect = LRect{0, 0, Px(1200), Px(200)};
    auto add = [&](LRect r, PartRef part) {
        const uint16_t i = AddObject(r, 0xFF, part);
        l->current.objects[i].proc = RecordingProc;
        return i;
    };
    const PartRef body{kPartPanel, l->root};
    const uint16_t a = add(LRect{Px(10), Px(10), Px(50), Px(30)}, body);
    const uint16_t m1 = add(LRect{Px(60), Px(10), Px(70), Px(30)}, body);
    const uint16_t m2 = add(LRect{Px(72), Px(10), Px(80), Px(30)}, body);
    const uint16_t group = add(LRect{Px(60), Px(10), Px(80), Px(30)}, body);
    l->current.objects[group].typeData = reinterpret_cast<void*>(static_cast<uintptr_t>(m1 | (m2 << 16)));
    const uint16_t far = add(LRect{Px(1000), Px(10), Px(1020), Px(30)}, body);
    const LRect childRect{Px(10), Px(100), Px(200), Px(120)};
    PartRecord* child = PartCreate(2, kPartKindRepeated | 2, l->root, &childRect);
    ASSERT_NE(child, nullptr);
    const uint16_t row = add(LRect{Px(20), Px(102), Px(60), Px(118)}, PartRef{kPartPanel, child});
    auto o = [](uint16_t i, UINT m) { return "o" + std::to_string(i) + ":" + std::to_string(m); };
    const struct {
        const char* step;
        uint16_t options;
        uint16_t object;
        UINT message;
        std::vector<std::string> received;
    } steps[] = {
        {"one object, the others untouched, the mark off meanwhile", 0, a, OM_HANDLES, {o(a, OM_HANDLES)}},
        {"a repeated object on each of its rows", 0, row, OM_INVALIDATE, {o(row, OM_INVALIDATE), o(row, OM_INVALIDATE)}},
        {"a group's invalidation reaches its members", 0, group, OM_INVALIDATE,
         {o(m1, OM_INVALIDATE), o(m2, OM_INVALIDATE)}},
        {"its handles are its own", 0, group, OM_HANDLES, {o(group, OM_HANDLES)}},
        {"the walk reaches nothing outside the window", 0, far, OM_PAINT, {}},
        {"the blank layout sends at once, marked or not", kViewOptBlankLayout, far, OM_PAINT, {o(far, OM_PAINT) + "m"}},
        {"a row object once", kViewOptBlankLayout, row, OM_INVALIDATE, {o(row, OM_INVALIDATE) + "m"}},
    };
    std::vector<std::string> log;
    redrawLog = &log;
    for (const auto& s : steps) {
        View()->options = s.options;
        l->kind |= kKindObjectsMarked;
        log.clear();
        const intptr_t answer = ObjRedrawMessage(&l->current.objects[s.object], s.message, 0x100, 0);
        if (!s.options) {
            EXPECT_EQ(answer, 1) << s.step << ": a walk answers 1";
        }
        EXPECT_EQ(log, s.received) << s.step;
        EXPECT_TRUE(l->kind & kKindObjectsMarked) << s.step << ": the mark is set again";
    }
    // Grid mode draws directly too; an unmarked layout stays unmarked.
    View()->options = 0;
    View()->mode = kViewModeData | kViewModeGrid;
    l->kind &= static_cast<uint16_t>(~kKindObjectsMarked);
    log.clear();
    ObjRedrawMessage(&l->current.objects[far], OM_PAINT, 0, 0);
    EXPECT_EQ(log, std::vector<std::string>{o(far, OM_PAINT)});
    EXPECT_FALSE(l->kind & kKindObjectsMarked);
    redrawLog = nullptr;
    l->current.objects[group].typeData = nullptr;   // the range is no block of the group's
}

}  // namespace

namespace {

std::vector<int> modes;

TEST_F(PaneTest, AZoomKeepsTheOriginWhereTheScrollBarsReach) {
    const POINT full = ViewWindowExtent(pane_);
    ASSERT_GT(full.y, 0);
    struct Case {
        int pagePercent;   // page size, percent of the window at 100 %
        UINT command;
        uint32_t scale;
        bool fromBottom;   // start scrolled to the bottom
    } cases[] = {
        {60, kCmdZoomIn, 16, false},    // a small form: the centred window would pass the limit
        {300, kCmdZoomOut, 8, true},    // out from the bottom: the centre would leave the page
        {300, kCmdZoomIn, 16, false},   // room enough: the centre stays
    };
    for (const Case& c : cases) {
        Layout()->page = LRect{0, 0, full.x * c.pagePercent / 100, full.y * c.pagePercent / 100};
        View()->scale = c.scale;
        View()->origin[0] = View()->origin[1] = 0;
        if (c.fromBottom) SendMessageA(pane_, WM_VSCROLL, SB_BOTTOM, 0);
        RECT client{};
        GetClientRect(pane_, &client);
        // The zoom keeps the window's middle pixel in place.
        const int32_t centre = View()->origin[1] + client.bottom / 2 * 15 * static_cast<int32_t>(c.scale);
        SendMessageA(pane_, WM_COMMAND, c.command, 0);
        // The limits of the window the bars leave at the new scale.
        const int32_t zoomLimit = View()->scrollLimits[2];
        const int32_t expected = std::clamp<int32_t>(centre - View()->scrollLimits[3] / 2, 0, zoomLimit);
        EXPECT_EQ(View()->origin[1], expected) << c.pagePercent;
        EXPECT_LE(View()->origin[0], View()->scrollLimits[0]) << c.pagePercent;
        // The arrows move the view from there, down as well as up.
        const POINT window = ViewWindowExtent(pane_);
        const int32_t limit = std::max<int32_t>(0, Layout()->page.bottom - window.y);
        const int32_t line = window.y / 6, up = std::max<int32_t>(0, expected - line);
        SendMessageA(pane_, WM_VSCROLL, SB_LINEUP, 0);
        EXPECT_EQ(View()->origin[1], up) << c.pagePercent;
        SendMessageA(pane_, WM_VSCROLL, SB_LINEDOWN, 0);
        EXPECT_EQ(View()->origin[1], std::min(limit, up + line)) << c.pagePercent;
    }
}

// A form a little narrower than the pane and twice its height: the
// vertical bar it needs narrows the window, so the form needs the
// horizontal bar too, and the limits are those of the window that is left.
TEST_F(PaneTest, TheScrollLimitsAreThoseOfTheWindowTheBarsLeave) {
    View()->scale = 16;
    View()->origin[0] = View()->origin[1] = 0;
    Layout()->page = LRect{0, 0, Px(10), Px(10)};
    ViewUpdateScrollBars(pane_);
    ASSERT_EQ(GetWindowLongA(pane_, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), 0) << "a small form needs no bar";
    const POINT full = ViewWindowExtent(pane_);
    Layout()->page = LRect{0, 0, full.x - Px(4), full.y * 2};
    ViewUpdateScrollBars(pane_);
    EXPECT_EQ(GetWindowLongA(pane_, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), WS_HSCROLL | WS_VSCROLL);
    const POINT window = ViewWindowExtent(pane_);
    ASSERT_LT(window.x, full.x - Px(4));
    EXPECT_EQ(View()->scrollLimits[1], window.x);
    EXPECT_EQ(View()->scrollLimits[3], window.y);
    EXPECT_EQ(View()->scrollLimits[0], Layout()->page.right - window.x);
    EXPECT_EQ(View()->scrollLimits[2], Layout()->page.bottom - window.y);
}

TEST_F(PaneTest, EveryZoomRedrawsTheStatusBarsZoomPane) {
    static std::vector<int> refreshed;
    refreshed.clear();
    InstallStatusPaneRefresher([](int pane) { refreshed.push_back(pane); });
    Layout()->page = LRect{0, 0, Px(2000), Px(3000)};
    View()->scale = 16;
    for (const UINT command : {kCmdZoomIn, kCmdZoomOut, UINT{4352}}) {
        refreshed.clear();
        SendMessageA(pane_, WM_COMMAND, command, 0);
        EXPECT_EQ(refreshed, (std::vector<int>{1})) << command;
    }
    EXPECT_EQ(View()->scale, ViewZoomStep(2));
    InstallStatusPaneRefresher(nullptr);
}

TEST_F(PaneTest, DesignAndBrowseCommands) {
    PaneServices s = InstalledPaneServices();
    s.switchMode = [](uint16_t mode) {
        modes.push_back(mode);
        return 1;
    };
    // The browse command switch takes only the find command here.
    s.browseCommand = [](UINT id, UINT, HWND) {
        if (id != kCmdRunFind) return false;
        calls.commands.push_back(id);
        return true;
    };
    InstallPaneServices(s);
    modes.clear();
    // Design starts with nothing selected.
    LayoutRecord* l = Layout();
    const uint16_t a = AddObject(LRect{Px(10), Px(10), Px(50), Px(30)}, 0xFF, PartRef{kPartPanel, l->root});
    const uint16_t b = AddObject(LRect{Px(60), Px(10), Px(90), Px(30)}, 0xFF, PartRef{kPartPanel, l->root});
    ASSERT_EQ(ObjSelect(l, a, 0), 1);
    ASSERT_EQ(ObjSelect(l, b, MK_SHIFT), 1);
    ASSERT_EQ(SelCount(l), 2);
    SendMessageA(pane_, WM_COMMAND, kCmdDesign, 0);
    EXPECT_EQ(SelCount(l), 0) << "entering design deselects every object";
    EXPECT_EQ(l->selectedCount, 0);
    SendMessageA(pane_, WM_COMMAND, kCmdBrowse, 0);
    EXPECT_EQ(modes, (std::vector<int>{kViewModeDesign, kViewModeData}));
    // A refused switch keeps the selection.
    s.switchMode = [](uint16_t) { return 0; };
    InstallPaneServices(s);
    ASSERT_EQ(ObjSelect(l, a, 0), 1);
    SendMessageA(pane_, WM_COMMAND, kCmdDesign, 0);
    EXPECT_EQ(SelCount(l), 1);
    s.switchMode = [](uint16_t mode) {
        modes.push_back(mode);
        return 1;
    };
    InstallPaneServices(s);
    // From find mode, browse runs the find.
    View()->mode = kViewModeFind;
    View()->options |= kViewOptDataReady;
    calls.commands.clear();
    SendMessageA(pane_, WM_COMMAND, kCmdBrowse2, 0);
    EXPECT_EQ(calls.commands, (std::vector<UINT>{kCmdRunFind}));
    EXPECT_EQ(modes.size(), 2u);
    // WM_NEXTDLGCTL moves through the tab order.
    calls.next = calls.previous = 0;
    View()->mode = kViewModeData;
    SendMessageA(pane_, WM_NEXTDLGCTL, 0, 0);
    SendMessageA(pane_, WM_NEXTDLGCTL, 1, 0);
    EXPECT_EQ(calls.next, 1);
    EXPECT_EQ(calls.previous, 1);
}

}  // namespace

namespace {

// A picture field object bound to field 7 (fields take clicks in browse).
intptr_t PictureFieldProc(ObjSlot* s, UINT m, WPARAM w, LPARAM l) {
    if ((m & 0xFFFF) == OM_GETTYPE) return kObjPictPlus;
    if ((m & 0xFFFF) == OM_INERT && w == kOmQuery) return 1;
    if ((m & 0xFFFF) == OM_GETFIELD) {
        if (l) *reinterpret_cast<uint32_t*>(l) = 7;
        return 1;
    }
    return ObjDefaultProc(s, m, w, l);
}

struct Drops {
    HWND pane = nullptr;
    bool fieldTakes = true;
    std::vector<LRESULT> answers;
    std::vector<uint16_t> edited;
    std::vector<std::string> inserted;
} drops;

// The owner passes a drop on as the main window does: it asks the window
// under the point with 1049 and drops the file there when it may.
LRESULT CALLBACK DropOwnerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m != WM_DROPFILES) return DefWindowProcA(w, m, wp, lp);
    const auto drop = reinterpret_cast<HDROP>(wp);
    char path[MAX_PATH] = {};
    DragQueryFileA(drop, 0, path, sizeof path);
    const LRESULT may = SendMessageA(drops.pane, kMsgCanDropFiles, wp, reinterpret_cast<LPARAM>(path));
    drops.answers.push_back(may);
    if (may) SendMessageA(drops.pane, WM_DROPFILES, wp, reinterpret_cast<LPARAM>(path));
    DragFinish(drop);
    return 0;
}

// A file dropped on a picture field goes into it; elsewhere, on a field
// that may not take it, or while the view shows no data, nothing is taken.
TEST_F(PaneTest, AFileDroppedOnAPictureFieldGoesIntoIt) {
    LayoutRecord* l = Layout();
    const uint16_t picture = AddObject(LRect{0, 0, Px(250), Px(180)}, 0x0000FF, PartRef{kPartPanel, l->root});
    l->current.objects[picture].proc = PictureFieldProc;
    View()->options |= kViewOptDataReady;
    drops = Drops{};
    drops.pane = pane_;
    PaneServices s = InstalledPaneServices();
    s.fieldTakesFile = [](uint32_t field) { return field == 7 && drops.fieldTakes; };
    s.beginFieldEdit = [](uint16_t object, const HitRecord&) {
        drops.edited.push_back(object);
        return true;
    };
    s.insertFile = [](const char* path) {
        drops.inserted.push_back(path);
        return true;
    };
    InstallPaneServices(s);
    SetWindowLongPtrA(owner_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DropOwnerProc));
    DragAcceptFiles(owner_, TRUE);
    HWND savedMain = app::App().mainWindow;
    app::App().mainWindow = owner_;
    const auto drop = [&](int x, int y) {
        platform::display::Event e;
        e.kind = platform::display::Event::FilesDropped;
        e.window = platform::DisplayWindowId(owner_);
        e.x = x;
        e.y = y;
        e.files = {"/tmp/photo.png"};
        platform::display::InjectEvent(e);
        platform::PumpPendingMessages();
    };
    drop(100, 100);
    EXPECT_EQ(drops.answers, (std::vector<LRESULT>{1}));
    EXPECT_EQ(drops.edited, (std::vector<uint16_t>{picture})) << "the field's edit began";
    EXPECT_EQ(drops.inserted, (std::vector<std::string>{"/tmp/photo.png"}));
    drop(380, 260);
    EXPECT_EQ(drops.answers, (std::vector<LRESULT>{1, 0})) << "no field under the point";
    drops.fieldTakes = false;
    drop(100, 100);
    EXPECT_EQ(drops.answers, (std::vector<LRESULT>{1, 0, 0})) << "a field closed to files";
    drops.fieldTakes = true;
    View()->mode = kViewModeDesign;
    drop(100, 100);
    EXPECT_EQ(drops.answers, (std::vector<LRESULT>{1, 0, 0, 0})) << "design mode";
    EXPECT_EQ(drops.inserted.size(), 1u);
    app::App().mainWindow = savedMain;
}

}  // namespace

namespace {

// A browsed report shows its body once per record: the walk's hit test meets
// every copy, and of two overlapping objects the one drawn later wins on
// each of them; the hit remembers where its copy is drawn.
TEST_F(PaneTest, HitTestsMeetEveryRecordsCopyOfAReportBody) {
    LayoutRecord* l = Layout();
    l->kind = kKindReport;
    l->page = LRect{0, 0, Px(400), Px(3000)};
    l->root->rect = LRect{0, 0, Px(400), Px(20)};
    const uint16_t a = AddObject(LRect{Px(10), Px(2), Px(50), Px(18)}, 0xFF, PartRef{kPartPanel, l->root});
    const uint16_t b = AddObject(LRect{Px(30), Px(4), Px(70), Px(16)}, 0xFF00, PartRef{kPartPanel, l->root});
    l->current.objects[a].proc = ButtonProc;
    l->current.objects[b].proc = ButtonProc;
    PageTableEnsure(View(), 10);
    PageRowList* rows = PageRowListGet(View(), 1);
    for (int i = 0; i < 3; ++i) rows->entries.push_back(PageEntry{0, Px(20 * i), Px(400), Px(20 * i + 20), 0, 0});
    struct Probe {
        int x, y;
        uint16_t want;
        int row;
    };
    const Probe probes[] = {
        {40, 10, b, 0}, {40, 30, b, 1}, {40, 50, b, 2},   // the overlap: the later object
        {15, 50, a, 2}, {65, 30, b, 1},                    // one object alone
        {40, 19, 0, -1}, {80, 50, 0, -1},                  // between the objects' copies, beside them
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(ViewObjectAt(p.x * 15, p.y * 15), p.want) << p.x << "," << p.y;
        if (!p.want) continue;
        // The copy hit is the row's: its drawing offset draws it there.
        const LRect drawn = ViewHitFrameRect(&l->current.objects[p.want]);
        EXPECT_EQ(drawn.top - l->current.objects[p.want].rect.top, Px(20 * p.row)) << p.x << "," << p.y;
    }
    EXPECT_EQ(ViewObjectAtWithRecord(POINT{40 * 15, 30 * 15}, l->root), b);
    EXPECT_EQ(ViewQuery().partCode, kPartPanel);
    EXPECT_EQ(ViewObjectAtWithRecord(POINT{40 * 15, 30 * 15}, nullptr), b);
}

// A layout two pages across shows its pages side by side with a gap: the
// content is 10000 wide and the pages stand 14800 apart.
TEST_F(PaneTest, PagesAcrossAreShownSideBySide) {
    LayoutRecord* l = Layout();
    l->kind = kKindReport;
    l->page = LRect{0, 0, 10000, 15000};
    l->content = LRect{0, 0, 10000, 15000};
    l->areas[0] = LRect{0, 0, 20000, 500};   // two pages wide
    l->surfaceExtent[0] = 14800;
    ASSERT_EQ(LayoutPagesAcross(l), 1);
    struct Case {
        int32_t layoutX, shownX;
    };
    for (const Case& c : {Case{0, 0}, Case{5000, 5000}, Case{9999, 9999}, Case{10000, 14800}, Case{12000, 16800},
                          Case{19999, 24799}}) {
        EXPECT_EQ(LayoutToDisplayRect(l, LRect{c.layoutX, 0, c.layoutX, 0}).left, c.shownX) << c.layoutX;
        EXPECT_EQ(DisplayToLayoutRect(l, LRect{c.shownX, 0, c.shownX, 0}).right, c.layoutX) << c.shownX;
    }
    // Points in the gap between the shown pages are the previous page's
    // right edge; a point is first raised to the content's left.
    for (int32_t gap : {10000, 12000, 14799})
        EXPECT_EQ(DisplayToLayoutRect(l, LRect{gap, 0, gap, 0}).left, 10000) << gap;
    l->content.left = 720;
    EXPECT_EQ(DisplayToLayoutRect(l, LRect{14800 + 100, 0, 0, 0}).left, 10000) << "left of the content on page 2";
    EXPECT_EQ(LayoutToDisplayPoint(l, POINT{100, 7}).x, 720);
    l->content.left = 0;

    // Page 2 being drawn: an object on it moves by one gap, one on page 1
    // goes out of sight above the view, one spanning every page by a pitch.
    View()->origin[1] = 300;
    const LRect onSecond = ObjPlaceInPageAcross(l, View(), LRect{12000, 100, 13000, 200}, 2, false);
    EXPECT_EQ(onSecond.left, 16800);
    const LRect onFirst = ObjPlaceInPageAcross(l, View(), LRect{1000, 100, 2000, 200}, 2, false);
    EXPECT_EQ(onFirst.bottom, -300);
    EXPECT_EQ(onFirst.left, 1000);
    EXPECT_EQ(ObjPlaceInPageAcross(l, View(), LRect{1000, 100, 2000, 200}, 2, true).left, 15800);
    EXPECT_EQ(ObjPlaceInPageAcross(l, View(), LRect{1000, 100, 2000, 200}, 0, false).left, 1000) << "no page";

    // Objects are drawn on the shown pages in design mode only, and a drawn
    // rectangle goes back to the layout's place.
    const uint16_t o = AddObject(LRect{12000, 600, 13000, 900}, 0xFF, PartRef{kPartPanel, l->root});
    ObjSlot* s = &l->current.objects[o];
    EXPECT_FALSE(ViewSetPagesAcrossDisplay(true));
    EXPECT_EQ(ObjGetDrawRect(s).left, 12000) << "browsing: no pages shown side by side";
    View()->mode = kViewModeDesign;
    ViewSetPagesAcrossDisplay(true);
    EXPECT_EQ(ObjGetDrawRect(s).left, 16800);
    ObjSetRectFromDraw(s, LRect{17800, 600, 18800, 900});
    EXPECT_EQ(s->rect.left, 13000);
    EXPECT_EQ(s->rect.right, 14000);
    EXPECT_TRUE(ViewSetPagesAcrossDisplay(false));
    EXPECT_EQ(ObjGetDrawRect(s).left, 13000);
    View()->options |= kViewOptBlankLayout;
    ViewSetPagesAcrossDisplay(true);
    EXPECT_EQ(ObjGetDrawRect(s).left, 13000) << "the blank layout shows the layout as it is";
    ViewSetPagesAcrossDisplay(false);
    View()->options &= static_cast<uint16_t>(~kViewOptBlankLayout);

    // A text tool's drag may reach over every page; a line's stops at the
    // object's own edge.
    const LRect page{0, 0, 10000, 15000};
    EXPECT_EQ(DragBoundsForTool(page, kObjText, 0, nullptr).right, 30000);
    const LRect line{3000, 10, 6000, 20};
    EXPECT_EQ(DragBoundsForTool(page, kObjLine, 1, &line).right, 6000);
    EXPECT_EQ(DragBoundsForTool(page, kObjLine, 2, &line).left, 3000);
    EXPECT_EQ(DragBoundsForTool(page, kObjRect, 1, &line).right, 10000);
}

// A repeating panel in design shows its objects on every row: handles,
// selection by rectangle and the part under a point see each copy.
TEST_F(PaneTest, DesignQueriesSeeTheRowsOfARepeatingPanel) {
    LayoutRecord* l = Layout();
    View()->mode = kViewModeDesign;
    l->root->rect = LRect{0, 0, Px(300), Px(200)};
    // Two rows of 20 pixels.
    const LRect childRect{Px(10), Px(100), Px(200), Px(140)};
    PartRecord* child = PartCreate(2, kPartKindRepeated | 2, l->root, &childRect);
    ASSERT_NE(child, nullptr);
    LayoutRecalcParts(l, View()->mode);
    const uint16_t c = AddObject(LRect{Px(20), Px(102), Px(60), Px(118)}, 0xFF, PartRef{kPartPanel, child});
    ObjSlot* s = &l->current.objects[c];
    // The second row's copy (20 pixels lower) inside the band.
    EXPECT_EQ(ViewSelectInRect(LRect{Px(15), Px(115), Px(70), Px(145)}), 1);
    EXPECT_TRUE(s->selected);
    EXPECT_EQ(l->selectedCount, 1);
    EXPECT_EQ(ViewSelectInRect(LRect{Px(15), Px(95), Px(70), Px(145)}), 0) << "already selected: counted once";
    EXPECT_EQ(l->selectedCount, 1);
    // The bottom-right handle of the second copy.
    int handle = 0;
    EXPECT_EQ(ViewHandleAt(POINT{61 * 15, 139 * 15}, &handle), c);
    EXPECT_EQ(handle, 4);
    EXPECT_EQ(ViewHitFrameRect(s).top, Px(122));
    EXPECT_EQ(ViewHandleAt(POINT{61 * 15, 160 * 15}, &handle), 0);
    EXPECT_EQ(handle, 0);
    // Parts: the second row of the panel, the root beside it.
    PartRef ref;
    const int rowPart = ViewPartAt(POINT{150 * 15, 130 * 15}, &ref);
    EXPECT_EQ(ref, (PartRef{kPartPanel, child}));
    EXPECT_EQ(rowPart, LayoutPartIndexOf(l, ref) + 1);
    EXPECT_GT(ViewPartAt(POINT{250 * 15, 130 * 15}, &ref), 0);
    EXPECT_EQ(ref, (PartRef{kPartPanel, l->root}));
    LRect shown{};
    EXPECT_EQ(ViewPartRect(PartRef{kPartPanel, child}, nullptr, &shown), 1);
    EXPECT_EQ(shown.top, 100 * 15) << "the first copy";
}

// The band highlight inverts the column the copies of an object cover;
// drawn twice it restores the screen.
TEST_F(PaneTest, TheBandHighlightDrawnTwiceRestoresTheScreen) {
    LayoutRecord* l = Layout();
    View()->mode = kViewModeDesign;
    l->root->rect = LRect{0, 0, Px(300), Px(200)};
    // Two rows of 20 pixels.
    const LRect childRect{Px(10), Px(100), Px(200), Px(140)};
    PartRecord* child = PartCreate(2, kPartKindRepeated | 2, l->root, &childRect);
    ASSERT_NE(child, nullptr);
    const uint16_t c = AddObject(LRect{Px(20), Px(102), Px(60), Px(118)}, 0xFF, PartRef{kPartPanel, child});
    InvalidateRect(pane_, nullptr, TRUE);
    UpdateWindow(pane_);
    const uint32_t before = Pixel(40, 130);
    HDC dc = GetDC(pane_);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1440, 1440, nullptr);
    SetViewportExtEx(dc, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), nullptr);
    app::CurrentView().drawDC = dc;
    LRect band{};
    ASSERT_EQ(ViewHighlightBand(c, nullptr, &band), 1);
    EXPECT_EQ(band.top, 102 * 15);
    EXPECT_EQ(band.bottom, 138 * 15) << "down to the second row's copy";
    EXPECT_EQ(Pixel(40, 130), ~before & 0xFFFFFFu) << "inverted";
    const POINT inside{40 * 15, 125 * 15}, outside{100 * 15, 125 * 15};
    EXPECT_EQ(ViewHighlightBand(c, &inside, nullptr), 1);
    EXPECT_EQ(ViewHighlightBand(c, &outside, nullptr), 0);
    EXPECT_EQ(Pixel(40, 130), ~before & 0xFFFFFFu) << "a probe draws nothing";
    ViewHighlightBand(c, nullptr, nullptr);
    EXPECT_EQ(Pixel(40, 130), before) << "restored";
    app::CurrentView().drawDC = nullptr;
    ReleaseDC(pane_, dc);
}

}  // namespace
