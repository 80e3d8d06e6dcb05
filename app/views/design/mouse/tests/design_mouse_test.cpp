// The design surface's mouse on the headless display: pressing selects,
// dragging moves or resizes with an outline that follows the pointer, the
// grid and the constraint keys, the rubber band and a drawing tool.
#include <gtest/gtest.h>

#include <vector>

#include "app_state.h"
#include "core_fixture.h"
#include "design/drag_tracking.h"
#include "document_records.h"
#include "design/mouse/design_mouse.h"
#include "design/parts.h"
#include "design/selection.h"
#include "layout/layouts.h"
#include "layout/view_instance.h"
#include "layout/views_services.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "pane/fonts.h"
#include "pane/tests/pane_host.h"
#include "pane/view_pane.h"
#include "platform/display.h"
#include "platform/win_memory.h"
#include "view_context.h"

using namespace views;

namespace {

class DesignMouseTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        InstallViewsServices();
        ASSERT_TRUE(RegisterViewPaneClass());
        FontFreeAll();
        FontAddFace("Arial", 0, 0x22);
        InstallPaneServices(PaneServices{});
        InstallDesignSurface();
        DesignSetTool(kObjSelectTool);
        DesignDragReset();
        owner_ = pane_test::CreateOwnerWindow("DesignTestOwner", 400, 300);
        ASSERT_NE(owner_, nullptr);
        instance_ = ViewInstanceCreate(owner_);
        layout_ = LayoutCreate(&doc_, kKindForm, nullptr, true);
        ASSERT_NE(layout_, nullptr);
        View()->document = &doc_;
        View()->layout = layout_;
        View()->mode = kViewModeDesign;
        pane_ = pane_test::CreatePaneIn(owner_);
        ASSERT_NE(pane_, nullptr);
        app::ViewMakeCurrent(pane_);
        ObjDrawing() = ObjDrawState{};
        LayoutRecord* l = Layout();
        l->page = LRect{0, 0, Px(380), Px(280)};
        l->root->rect = LRect{0, 0, Px(380), Px(280)};
        LayoutRecalcParts(l, View()->mode);
    }
    void TearDown() override {
        DesignDragReset();
        app::ViewReleaseCurrent();
        app::CurrentView() = app::CurrentViewContext{};
        if (IsWindow(owner_)) DestroyWindow(owner_);
        GlobalUnlock(instance_);
        LayoutFree(layout_);
        while (ViewInstanceCount()) ViewInstanceFree(ViewInstanceAt(0));
        InstallPaneServices(PaneServices{});
        UnregisterClassA(kViewPaneClassName, nullptr);
        FontFreeAll();
        CoreTest::TearDown();
    }
    ViewInstance* View() { return static_cast<ViewInstance*>(GlobalLock(instance_)); }
    LayoutRecord* Layout() { return static_cast<LayoutRecord*>(GlobalLock(layout_)); }
    ObjSlot* Slot(uint16_t i) { return &Layout()->current.objects[i]; }

    // Layout units of n device pixels, as the surface converts them.
    static int32_t Px(int n) {
        const POINT p = DesignDeviceToLayout(n, 0);
        const POINT o = DesignDeviceToLayout(0, 0);
        return p.x - o.x;
    }
    uint16_t AddRect(LRect r) {
        ObjSlot t;
        ObjInitSlot(&t);
        t.proc = ObjDefaultProc;
        t.rect = r;
        t.style = ObjStyleBlock{0x000000, 0x0000FF, 0, kColourNone, 16, 0};
        return ObjCreateFromTemplate(Layout(), &t, kCreateUnregistered, PartRef{kPartPanel, Layout()->root});
    }
    void Send(UINT message, int x, int y, WPARAM keys = 0) {
        SendMessageA(pane_, message, keys, MAKELPARAM(x, y));
    }
    uint32_t Pixel(int x, int y) {
        const pane_test::PaneImage image = pane_test::CapturePane(owner_, pane_);
        EXPECT_TRUE(image.ok);
        return image.At(x, y);
    }
    static void ExpectRect(const LRect& r, const LRect& want, const char* what) {
        EXPECT_EQ(r.left, want.left) << what;
        EXPECT_EQ(r.top, want.top) << what;
        EXPECT_EQ(r.right, want.right) << what;
        EXPECT_EQ(r.bottom, want.bottom) << what;
    }

    DocumentRecord doc_{};
    HWND owner_ = nullptr;
    HWND pane_ = nullptr;
    HGLOBAL instance_ = nullptr;
    HGLOBAL layout_ = nullptr;
};

TEST_F(DesignMouseTest, DragMovesTheObjectWithAnOutlineThatFollowsThePointer) {
    const uint16_t i = AddRect(LRect{Px(20), Px(20), Px(80), Px(60)});
    UpdateWindow(pane_);
    const uint32_t background = Pixel(150, 100);
    ASSERT_NE(background, 0x000000u);
    Send(WM_LBUTTONDOWN, 50, 40, MK_LBUTTON);
    EXPECT_TRUE(Slot(i)->selected) << "a press selects the object under it";
    EXPECT_EQ(DesignDrag().state, kDragMoveObject);
    Send(WM_MOUSEMOVE, 150, 110, MK_LBUTTON);
    // The outline stands 100 pixels right and 70 down; the object stays put
    // until the release.
    EXPECT_EQ(Pixel(150, 90), ~background & 0xFFFFFFu) << "the outline's top edge at its new place (inverted)";
    EXPECT_EQ(Pixel(50, 40), 0xFF0000u) << "the object itself not moved yet";
    Send(WM_MOUSEMOVE, 160, 110, MK_LBUTTON);
    EXPECT_EQ(Pixel(125, 90), background) << "the earlier outline erased";
    Send(WM_LBUTTONUP, 160, 110);
    ExpectRect(Slot(i)->rect, LRect{Px(130), Px(90), Px(190), Px(130)}, "moved by the pointer's offset");
    EXPECT_EQ(DesignDrag().state, kDragNone);
    EXPECT_NE(GetCapture(), pane_);
    UpdateWindow(pane_);
    EXPECT_EQ(Pixel(160, 110), 0xFF0000u) << "painted at its new place";
    EXPECT_EQ(Pixel(50, 40), background) << "and gone from the old one";
    EXPECT_EQ(Pixel(130 - 2, 90 - 2), ~background & 0xFFFFFFu) << "a selection handle at the top-left corner";
}

// A right press selects what lies under it, takes the selection tool back
// and asks for the context menu with that selection already made; in the
// tab-order display it does nothing.
TEST_F(DesignMouseTest, ARightPressSelectsUnderThePointerAndShowsTheContextMenu) {
    static std::vector<bool> shown;  // whether the object was selected when the menu came
    static ObjSlot* watched = nullptr;
    shown.clear();
    PaneServices s = InstalledPaneServices();
    s.showContextMenu = [](HWND, POINT) { shown.push_back(watched && watched->selected); };
    InstallPaneServices(s);
    const uint16_t a = AddRect(LRect{Px(20), Px(20), Px(80), Px(60)});
    const uint16_t b = AddRect(LRect{Px(120), Px(20), Px(180), Px(60)});
    Slot(b)->selected = 1;
    watched = Slot(a);
    DesignSetTool(kObjRect);
    Send(WM_RBUTTONDOWN, 50, 40, MK_RBUTTON);
    EXPECT_EQ(shown, (std::vector<bool>{true}));
    EXPECT_TRUE(Slot(a)->selected);
    EXPECT_FALSE(Slot(b)->selected) << "the press replaced the selection";
    EXPECT_EQ(DesignCurrentTool(), kObjSelectTool);
    EXPECT_EQ(DesignDrag().state, kDragNone) << "the replayed press was released";
    EXPECT_NE(GetCapture(), pane_);

    View()->mode = kViewModeDesign | kViewModeTabOrder;
    Slot(a)->selected = 0;
    Send(WM_RBUTTONDOWN, 50, 40, MK_RBUTTON);
    EXPECT_EQ(shown.size(), 1u) << "no menu in the tab-order display";
    EXPECT_FALSE(Slot(a)->selected);
    watched = nullptr;
}

// Commands a right double click sends: to the view (through the design
// handler) and to the frame.
struct SentCommand {
    bool toFrame;
    UINT id;
    bool operator==(const SentCommand&) const = default;
};
std::vector<SentCommand> sentCommands;

LRESULT CALLBACK RecordingFrame(HWND w, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COMMAND) sentCommands.push_back({true, LOWORD(wparam)});
    return DefWindowProcA(w, message, wparam, lparam);
}

bool RecordingDesignHandler(HWND pane, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    if (message == WM_COMMAND) {
        sentCommands.push_back({false, LOWORD(wparam)});
        *result = 0;
        return true;
    }
    return DesignWndHandleMessage(pane, message, wparam, lparam, result);
}

// A right double click on a band activates it and asks the view for the
// band's command; on a child panel (or its repeated block) the view is
// asked for the panel's properties; on a form's root panel the selection
// goes and the frame is asked; on a report's root panel or an area the part
// is activated and the frame asked; in the tab-order display nothing
// happens.
TEST_F(DesignMouseTest, ARightDoubleClickOnAPartActivatesItAndAsksForItsProperties) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingFrame;
    wc.lpszClassName = "DesignTestFrame";
    RegisterClassA(&wc);
    HWND frame = CreateWindowExA(0, "DesignTestFrame", "frame", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    const HWND savedFrame = app::App().mainWindow;
    app::App().mainWindow = frame;
    PaneServices s = InstalledPaneServices();
    s.designMessage = &RecordingDesignHandler;
    InstallPaneServices(s);

    LayoutRecord* l = Layout();
    LRect inner{Px(200), Px(150), Px(360), Px(260)};
    PartRecord* child = PartCreate(kPartPanel, 0, l->root, &inner);
    ASSERT_NE(child, nullptr);
    PartRef childRef{kPartPanel, child};
    BandEntry band;
    BandInit(&band);
    band.flags = kBandTop;
    band.size = Px(30);
    ASSERT_EQ(PartInsertBand(l, &childRef, &band), 1);
    LayoutRecalcParts(l, View()->mode);
    const uint16_t a = AddRect(LRect{Px(20), Px(20), Px(80), Px(60)});
    // A device point whose part is the one asked for (the table's last
    // entry under a point wins, so points are searched, not computed).
    auto pointOn = [&](auto wanted) {
        for (int y = 1; y < 280; y += 3)
            for (int x = 1; x < 380; x += 3) {
                const POINT p = DesignDeviceToLayout(x, y);
                PartRef ref;
                if (LayoutPartFromPoint(Layout(), View(), p.x, p.y, &ref) && wanted(ref)) return POINT{x, y};
            }
        ADD_FAILURE() << "no such part on the surface";
        return POINT{0, 0};
    };
    const int activeBefore = Layout()->activePart;
    auto doubleClick = [&](POINT p) {
        sentCommands.clear();
        Send(WM_RBUTTONDBLCLK, p.x, p.y, MK_RBUTTON);
    };

    const POINT onBand = pointOn([](const PartRef& r) { return PartCodeIsBand(r.code); });
    doubleClick(onBand);
    EXPECT_EQ(sentCommands, (std::vector<SentCommand>{{false, 4507}}));
    EXPECT_TRUE(PartCodeIsBand(LayoutGetActivePart(Layout()).code)) << "the band is the active part";

    const POINT onChild = pointOn([&](const PartRef& r) { return r.part == child && !PartCodeIsBand(r.code); });
    doubleClick(onChild);
    EXPECT_EQ(sentCommands, (std::vector<SentCommand>{{false, 4509}}));
    EXPECT_EQ(LayoutGetActivePart(Layout()).part, child);

    Slot(a)->selected = 1;
    Layout()->activePart = static_cast<uint16_t>(activeBefore);
    const POINT onRoot = pointOn([&](const PartRef& r) { return r.code == kPartPanel && r.part == Layout()->root; });
    doubleClick(onRoot);
    EXPECT_EQ(sentCommands, (std::vector<SentCommand>{{true, 1504}}));
    EXPECT_FALSE(Slot(a)->selected) << "a form's root panel clears the selection";
    EXPECT_EQ(Layout()->activePart, activeBefore) << "and is not activated";

    // A report's root panel is activated and the frame asked.
    Layout()->kind = kKindReport;
    doubleClick(onRoot);
    EXPECT_EQ(sentCommands, (std::vector<SentCommand>{{true, 1504}}));
    EXPECT_EQ(LayoutGetActivePart(Layout()).part, Layout()->root);
    Layout()->kind = kKindForm;

    // Nothing in the tab-order display.
    View()->mode = kViewModeDesign | kViewModeTabOrder;
    Layout()->activePart = 0;
    doubleClick(onBand);
    EXPECT_TRUE(sentCommands.empty());
    EXPECT_EQ(Layout()->activePart, 0);
    View()->mode = kViewModeDesign;

    app::App().mainWindow = savedFrame;
    DestroyWindow(frame);
    UnregisterClassA("DesignTestFrame", nullptr);
}

TEST_F(DesignMouseTest, HandleDragResizesFromTheOppositeCorner) {
    const uint16_t i = AddRect(LRect{Px(20), Px(20), Px(80), Px(60)});
    Send(WM_LBUTTONDOWN, 50, 40, MK_LBUTTON);
    Send(WM_LBUTTONUP, 50, 40);
    ASSERT_TRUE(Slot(i)->selected);
    // Bottom-right handle: its square lies one pixel outside the corner.
    Send(WM_LBUTTONDOWN, 81, 61, MK_LBUTTON);
    EXPECT_EQ(DesignDrag().state, kDragResizeObject);
    Send(WM_MOUSEMOVE, 121, 101, MK_LBUTTON);
    Send(WM_LBUTTONUP, 121, 101);
    const LRect r = Slot(i)->rect;
    EXPECT_EQ(r.left, Px(20));
    EXPECT_EQ(r.top, Px(20));
    EXPECT_EQ(r.right, Px(121));
    EXPECT_EQ(r.bottom, Px(101));
    // Top-left handle dragged past the far corner: the rectangle turns over.
    Send(WM_LBUTTONDOWN, 19, 19, MK_LBUTTON);
    Send(WM_MOUSEMOVE, 150, 150, MK_LBUTTON);
    Send(WM_LBUTTONUP, 150, 150);
    ExpectRect(Slot(i)->rect, LRect{Px(121), Px(101), Px(150), Px(150)}, "normalised around the fixed corner");
}

TEST_F(DesignMouseTest, PressesSelectAndToggle) {
    const uint16_t a = AddRect(LRect{Px(20), Px(20), Px(80), Px(60)});
    const uint16_t b = AddRect(LRect{Px(120), Px(20), Px(180), Px(60)});
    Send(WM_LBUTTONDOWN, 50, 40, MK_LBUTTON);
    Send(WM_LBUTTONUP, 50, 40);
    Send(WM_LBUTTONDOWN, 150, 40, MK_LBUTTON | MK_SHIFT);
    Send(WM_LBUTTONUP, 150, 40);
    EXPECT_TRUE(Slot(a)->selected && Slot(b)->selected) << "Shift adds to the selection";
    EXPECT_EQ(Layout()->selectedCount, 2);
    Send(WM_LBUTTONDOWN, 150, 40, MK_LBUTTON | MK_SHIFT);
    Send(WM_LBUTTONUP, 150, 40);
    EXPECT_FALSE(Slot(b)->selected) << "Shift-clicking a selected object deselects it";
    Send(WM_LBUTTONDOWN, 50, 40, MK_LBUTTON);
    Send(WM_LBUTTONUP, 50, 40);
    EXPECT_TRUE(Slot(a)->selected) << "clicking the only selected object keeps it";
    EXPECT_EQ(Layout()->selectedCount, 1);
    // Shift on the empty surface starts no rubber band and keeps the selection.
    Send(WM_LBUTTONDOWN, 300, 200, MK_LBUTTON | MK_SHIFT);
    EXPECT_EQ(DesignDrag().state, kDragNone);
    EXPECT_TRUE(Slot(a)->selected);
    // A plain press there clears it; the band selects what lies wholly inside.
    Send(WM_LBUTTONDOWN, 100, 10, MK_LBUTTON);
    EXPECT_FALSE(Slot(a)->selected);
    Send(WM_MOUSEMOVE, 200, 80, MK_LBUTTON);
    Send(WM_LBUTTONUP, 200, 80);
    EXPECT_FALSE(Slot(a)->selected) << "only partly inside the band";
    EXPECT_TRUE(Slot(b)->selected);
}

TEST_F(DesignMouseTest, GroupMoveCarriesEverySelectedObject) {
    const uint16_t a = AddRect(LRect{Px(20), Px(20), Px(80), Px(60)});
    const uint16_t b = AddRect(LRect{Px(120), Px(20), Px(180), Px(60)});
    Send(WM_LBUTTONDOWN, 50, 40, MK_LBUTTON);
    Send(WM_LBUTTONUP, 50, 40);
    Send(WM_LBUTTONDOWN, 150, 40, MK_LBUTTON | MK_SHIFT);
    EXPECT_EQ(DesignDrag().state, kDragMoveGroup);
    Send(WM_MOUSEMOVE, 150, 90, MK_LBUTTON);
    Send(WM_LBUTTONUP, 150, 90);
    ExpectRect(Slot(a)->rect, LRect{Px(20), Px(70), Px(80), Px(110)}, "first");
    ExpectRect(Slot(b)->rect, LRect{Px(120), Px(70), Px(180), Px(110)}, "second");
}

TEST_F(DesignMouseTest, MovesStayOnThePage) {
    const uint16_t i = AddRect(LRect{Px(20), Px(20), Px(80), Px(60)});
    Send(WM_LBUTTONDOWN, 50, 40, MK_LBUTTON);
    Send(WM_MOUSEMOVE, 390, 40, MK_LBUTTON);
    Send(WM_LBUTTONUP, 390, 40);
    EXPECT_EQ(Slot(i)->rect.right, Px(380)) << "stopped at the page's right edge";
    EXPECT_EQ(Slot(i)->rect.left, Px(320));
    // Already at the bound: a further move right changes nothing.
    Send(WM_LBUTTONDOWN, 350, 40, MK_LBUTTON);
    Send(WM_MOUSEMOVE, 390, 40, MK_LBUTTON);
    Send(WM_LBUTTONUP, 390, 40);
    EXPECT_EQ(Slot(i)->rect.right, Px(380));
}

TEST_F(DesignMouseTest, DrawingToolMakesTheDraggedObject) {
    DesignSetTool(kObjRect);
    Send(WM_LBUTTONDOWN, 30, 30, MK_LBUTTON);
    Send(WM_MOUSEMOVE, 90, 70, MK_LBUTTON);
    Send(WM_LBUTTONUP, 90, 70);
    LayoutRecord* l = Layout();
    ASSERT_NE(l->current.lastObject, 0);
    const ObjSlot* made = Slot(l->current.lastObject);
    ExpectRect(made->rect, LRect{Px(30), Px(30), Px(90), Px(70)}, "the dragged rectangle");
    EXPECT_TRUE(made->selected);
    EXPECT_EQ(DesignCurrentTool(), kObjSelectTool) << "back to the selection tool";
    // A click without a drag makes nothing.
    const uint16_t before = l->current.lastObject;
    DesignSetTool(kObjRect);
    Send(WM_LBUTTONDOWN, 200, 200, MK_LBUTTON);
    Send(WM_LBUTTONUP, 200, 200);
    EXPECT_EQ(Layout()->current.lastObject, before);
}

TEST_F(DesignMouseTest, GridSnapsToTheNearestLine) {
    View()->options |= kViewOptSnapToGrid;
    View()->gridStep[0] = View()->gridStep[1] = 1920;
    struct Case {
        int32_t in, want;
    } cases[] = {{959, 0}, {960, 1920}, {1920 + 959, 1920}, {-959, 0}, {-960, -1920}};
    for (const Case& c : cases) {
        const POINT p = ViewSnapToGrid(nullptr, POINT{c.in, c.in});
        EXPECT_EQ(p.x, c.want) << c.in;
        EXPECT_EQ(p.y, c.want) << c.in;
    }
    const LRect bounds{0, 0, 5000, 0};
    const POINT clamped = ViewSnapToGrid(&bounds, POINT{9000, -4000});
    EXPECT_EQ(clamped.x, 5000) << "clamped where the bounds have width";
    EXPECT_EQ(clamped.y, -3840) << "not where they have none";
}

TEST_F(DesignMouseTest, ConstraintKeysLockAnAxisOrTheDiagonal) {
    struct Case {
        int dx, dy;
        uint32_t keys;
        int wantDx, wantDy;
    } cases[] = {
        {30, 10, MK_SHIFT | kTrackAxisAllowed, 30, 0},   // locked to the horizontal
        {10, 30, MK_SHIFT | kTrackAxisAllowed, 0, 30},   // to the vertical
        {20, 15, MK_SHIFT | kTrackAxisAllowed, 15, 15},  // to the diagonal
        {30, 10, MK_CONTROL, 10, 10},                    // without the axis bit: always the diagonal
        {30, 10, 0, 30, 10},                             // no key: free
    };
    for (const Case& c : cases) {
        DesignDragReset();
        DragTrack t;
        t.x = 100, t.y = 100;
        ObjTrackDrag(nullptr, nullptr, nullptr, &t, kTrackBegin);
        t.x = 100 + c.dx, t.y = 100 + c.dy, t.keys = c.keys;
        ObjTrackDrag(&RectDrawCallback, nullptr, nullptr, &t, kTrackMove);
        const LRect r = ObjTrackDrag(&RectDrawCallback, nullptr, nullptr, &t, kTrackEnd);
        const POINT o = DesignDeviceToLayout(100, 100);
        EXPECT_EQ(r.right - o.x, Px(c.wantDx)) << c.dx << "," << c.dy;
        EXPECT_EQ(r.bottom - o.y, Px(c.wantDy)) << c.dx << "," << c.dy;
    }
    // An end without any tracked move collapses to the anchor.
    DesignDragReset();
    DragTrack t;
    t.x = 40, t.y = 40;
    ObjTrackDrag(nullptr, nullptr, nullptr, &t, kTrackBegin);
    t.x = 90, t.y = 90;
    const LRect r = ObjTrackDrag(nullptr, nullptr, nullptr, &t, kTrackEnd);
    EXPECT_EQ(r.left, r.right);
    EXPECT_EQ(r.top, r.bottom);
}

}  // namespace
