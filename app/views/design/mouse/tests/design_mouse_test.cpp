// The design surface's mouse on the headless display: pressing selects,
// dragging moves or resizes with an outline that follows the pointer, the
// grid and the constraint keys, the rubber band and a drawing tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>
#include <utility>

#include "app_state.h"
#include "core_fixture.h"
#include "design_surface_fixture.h"
#include "design/drag_tracking.h"
#include "document_records.h"
#include "design/mouse/design_mouse.h"
#include "design/mouse/design_insert.h"
#include "design/mouse/design_paint.h"
#include "design/mouse/field_drop.h"
#include "design/mouse/format_painter.h"
#include "design/mouse/part_edges.h"
#include "pane/view_queries.h"
#include "pane/layout_services.h"
#include "design/parts.h"
#include "design/selection.h"
#include "design/selection_attributes.h"
#include "design/columns.h"
#include "neighbours.h"
#include "objects/pages_across.h"
#include "design/part_geometry.h"
#include "layout/layouts.h"
#include "layout/view_instance.h"
#include "layout/views_services.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "pane/fonts.h"
#include "pane/tests/pane_host.h"
#include "pane/view_pane.h"
#include "shapes/install.h"
#include "platform/display.h"
#include "platform/mempool.h"
#include "platform/win_dialogs.h"
#include "platform/win_memory.h"
#include "style_apply.h"
#include "view_context.h"
#include "view_list.h"
#include "VLMRES_ids.h"
#include "byte_order.h"
#include "field_definition.h"

using namespace views;

namespace {

class DesignMouseTest : public design_test::DesignSurfaceTest {
protected:
    uint32_t Pixel(int x, int y) {
        const pane_test::PaneImage image = pane_test::CapturePane(owner_, pane_);
        EXPECT_TRUE(image.ok);
        return image.At(x, y);
    }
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
    // The view takes 4509 by asking the frame for the property panel, only
    // while a child panel is the active part.
    auto surfaceCommand = [&](UINT id) {
        sentCommands.clear();
        LRESULT result = 0;
        EXPECT_TRUE(DesignWndHandleMessage(pane_, WM_COMMAND, id, 0, &result)) << id;
        MSG m;
        while (PeekMessageA(&m, frame, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        return sentCommands;
    };
    EXPECT_EQ(surfaceCommand(4509), (std::vector<SentCommand>{{true, 1540}}));
    const uint16_t childActive = Layout()->activePart;
    LayoutSetActivePart(Layout(), LayoutPartIndexOf(Layout(), PartRef{kPartPanel, Layout()->root}), true);
    EXPECT_TRUE(surfaceCommand(4509).empty()) << "the root panel is not a child panel";
    Layout()->activePart = childActive;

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

// Without bounds a move is a plain offset even while an object is dragged
// (the columns pushed aside by a column move are not pulled into a part).
TEST_F(DesignMouseTest, AnOffsetWithoutBoundsIsPlain) {
    DesignDrag().state = kDragMoveObject;
    LRect r{Px(370), Px(10), Px(400), Px(40)};
    int32_t dx = Px(5), dy = Px(1);
    RectMoveClamped(&r, &dx, &dy, nullptr);
    ExpectRect(r, LRect{Px(375), Px(11), Px(405), Px(41)}, "offset past the body's right edge");
    EXPECT_EQ(dx, Px(5));
    DesignDragReset();
}

// With Control a press works on parts: a child panel is activated even
// where an object lies and follows the pointer; a form's body is left alone
// and no object is selected.
TEST_F(DesignMouseTest, ControlPressesActivateAndMoveAChildPanel) {
    LayoutRecord* l = Layout();
    const LRect inner{Px(100), Px(100), Px(200), Px(160)};
    PartRecord* child = PartCreate(2, 0, l->root, &inner);
    ASSERT_NE(child, nullptr);
    LayoutRecalcParts(l, View()->mode);
    const uint16_t over = AddRect(LRect{Px(120), Px(110), Px(180), Px(150)});
    Send(WM_LBUTTONDOWN, 30, 30, MK_LBUTTON | MK_CONTROL);
    Send(WM_LBUTTONUP, 30, 30, MK_CONTROL);
    EXPECT_EQ(Layout()->activePart, 0) << "the form's body stays inactive";
    Send(WM_LBUTTONDOWN, 150, 130, MK_LBUTTON | MK_CONTROL);
    EXPECT_FALSE(Slot(over)->selected) << "the object under the pointer is left alone";
    ASSERT_NE(Layout()->activePart, 0);
    EXPECT_EQ(LayoutGetActivePart(Layout()).part, child);
    Send(WM_MOUSEMOVE, 160, 135, MK_LBUTTON | MK_CONTROL);
    Send(WM_MOUSEMOVE, 170, 140, MK_LBUTTON | MK_CONTROL);
    Send(WM_LBUTTONUP, 170, 140, MK_CONTROL);
    ExpectRect(child->rect, LRect{Px(120), Px(110), Px(220), Px(170)}, "the panel followed the pointer");
    EXPECT_EQ(DesignDrag().state, kDragNone);
}

// Control on a band moves the band: dropped more than half its height up
// or down it trades places with its neighbour, its objects going with it;
// a shorter drag, or one past the last band, changes nothing.
TEST_F(DesignMouseTest, ControlOnABandMovesItOnePlace) {
    struct Case {
        int pressed;   // 0 the upper band, 1 the lower
        int dy;        // pixels
        bool swapped;
    };
    for (const Case& c : {Case{1, -30, true}, Case{0, 30, true}, Case{1, -15, false}, Case{1, 30, false}}) {
        SCOPED_TRACE(testing::Message() << "band " << c.pressed << " by " << c.dy);
        LayoutRecord* l = Layout();
        l->kind = kKindReport;
        while (l->root->bandCount) {
            PartRef gone{l->root->bands[0].code, l->root};
            PartRemoveBand(&gone);
        }
        l->root->rect = LRect{0, Px(10), Px(380), Px(150)};
        PartRef bands[2] = {{kPartPanel, l->root}, {kPartPanel, l->root}};
        for (PartRef& ref : bands) {
            BandEntry band;
            BandInit(&band);
            band.flags = kBandBottom;
            band.size = Px(40);
            ASSERT_EQ(PartInsertBand(l, &ref, &band), 1);
        }
        LayoutRecalcParts(l, View()->mode);
        // bands[0] the upper one on the page.
        if (LayoutGetPartRefRect(l, bands[0]).top > LayoutGetPartRefRect(l, bands[1]).top) std::swap(bands[0], bands[1]);
        const LRect upper = LayoutGetPartRefRect(l, bands[0]), lower = LayoutGetPartRefRect(l, bands[1]);
        ASSERT_EQ(upper.bottom, lower.top);
        const int upperAt = l->root->bands[0].code == bands[0].code ? 0 : 1;
        uint16_t objects[2];
        for (int i = 0; i < 2; ++i) {
            ObjSlot t;
            ObjInitSlot(&t);
            t.proc = ObjDefaultProc;
            const LRect r = i ? lower : upper;
            t.rect = LRect{Px(20), r.top + Px(5), Px(60), r.top + Px(25)};
            objects[i] = ObjCreateFromTemplate(l, &t, kCreateUnregistered, bands[i]);
        }
        const LRect pressed = c.pressed ? lower : upper;
        const int x = 200, y = (pressed.top + pressed.bottom) / 2 / Px(1);
        Send(WM_LBUTTONDOWN, x, y, MK_LBUTTON | MK_CONTROL);
        EXPECT_EQ(LayoutGetActivePart(l), bands[c.pressed]);
        EXPECT_FALSE(Slot(objects[c.pressed])->selected);
        Send(WM_MOUSEMOVE, x, y + c.dy / 2, MK_LBUTTON | MK_CONTROL);
        Send(WM_MOUSEMOVE, x, y + c.dy, MK_LBUTTON | MK_CONTROL);
        Send(WM_LBUTTONUP, x, y + c.dy, MK_CONTROL);
        EXPECT_EQ(DesignDrag().state, kDragNone);
        EXPECT_EQ(l->root->bands[upperAt].code, c.swapped ? bands[1].code : bands[0].code);
        EXPECT_EQ(LayoutGetPartRefRect(l, bands[c.swapped ? 1 : 0]).top, upper.top) << "the upper band";
        // Each object keeps its band and its place in it.
        for (int i = 0; i < 2; ++i) {
            const LRect band = LayoutGetPartRefRect(l, bands[i]);
            EXPECT_EQ(Slot(objects[i])->rect.top, band.top + Px(5)) << "object " << i;
            EXPECT_EQ(Slot(objects[i])->part, bands[i]) << "object " << i;
        }
        for (const uint16_t i : objects) ObjRemoveFromLayout(l, i, false, true);
    }
}

// Without Control a repeating panel is moved from its repeated rows: a
// press there on no object carries the panel; its first row still starts a
// rubber band, and an object's copy is still selected.
TEST_F(DesignMouseTest, ARepeatingPanelMovesFromItsRepeatedRows) {
    LayoutRecord* l = Layout();
    const LRect rows{Px(100), Px(100), Px(200), Px(160)};   // three rows of 20 pixels
    PartRecord* child = PartCreate(2, kPartKindRepeated | 3, l->root, &rows);
    ASSERT_NE(child, nullptr);
    LayoutRecalcParts(l, View()->mode);
    ObjSlot t;
    ObjInitSlot(&t);
    t.proc = ObjDefaultProc;
    t.rect = LRect{Px(110), Px(102), Px(130), Px(118)};
    const uint16_t over = ObjCreateFromTemplate(l, &t, kCreateUnregistered, PartRef{kPartPanel, child});
    Send(WM_LBUTTONDOWN, 150, 110, MK_LBUTTON);
    EXPECT_EQ(DesignDrag().state, kDragRubberBand) << "the first row";
    Send(WM_LBUTTONUP, 150, 110);
    Send(WM_LBUTTONDOWN, 120, 130, MK_LBUTTON);
    EXPECT_TRUE(Slot(over)->selected) << "the second row's copy of the object";
    Send(WM_LBUTTONUP, 120, 130);
    ExpectRect(child->rect, rows, "a press on a copy leaves the panel");
    Send(WM_LBUTTONDOWN, 170, 150, MK_LBUTTON);
    EXPECT_FALSE(Slot(over)->selected);
    EXPECT_EQ(LayoutGetActivePart(l).part, child);
    Send(WM_MOUSEMOVE, 180, 150, MK_LBUTTON);
    Send(WM_MOUSEMOVE, 190, 160, MK_LBUTTON);
    Send(WM_LBUTTONUP, 190, 160);
    ExpectRect(child->rect, LRect{Px(120), Px(110), Px(220), Px(170)}, "the panel followed the pointer");
    EXPECT_EQ(DesignDrag().state, kDragNone);
}

// Without Control the active child panel or band follows the pointer from
// where no object lies; while it is not active a press there draws a
// rubber band (whose release activates it), and an object on it is still
// selected and moved alone.
TEST_F(DesignMouseTest, TheActivePartMovesWithoutControl) {
    LayoutRecord* l = Layout();
    const LRect inner{Px(100), Px(100), Px(200), Px(160)};
    PartRecord* child = PartCreate(2, 0, l->root, &inner);
    ASSERT_NE(child, nullptr);
    LayoutRecalcParts(l, View()->mode);
    const uint16_t over = AddRect(LRect{Px(110), Px(110), Px(130), Px(130)});
    Slot(over)->part = PartRef{kPartPanel, child};
    auto cursorAt = [&](int x, int y) {
        Send(WM_MOUSEMOVE, x, y, 0);
        SendMessageA(pane_, WM_SETCURSOR, reinterpret_cast<WPARAM>(pane_), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        return GetCursor();
    };
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    EXPECT_EQ(cursorAt(170, 140), arrow) << "not active: nothing to move";
    Send(WM_LBUTTONDOWN, 170, 140, MK_LBUTTON);
    EXPECT_EQ(DesignDrag().state, kDragRubberBand) << "not active yet";
    Send(WM_LBUTTONUP, 170, 140);
    ASSERT_EQ(LayoutGetActivePart(l).part, child) << "the release activated it";
    EXPECT_NE(cursorAt(170, 140), arrow) << "the move cursor over the active panel";
    EXPECT_EQ(cursorAt(120, 120), arrow) << "an object on it, not selected";
    EXPECT_EQ(cursorAt(30, 250), arrow) << "the form's body";
    Send(WM_LBUTTONDOWN, 120, 120, MK_LBUTTON);
    EXPECT_EQ(DesignDrag().state, kDragMoveObject) << "an object on the active panel";
    Send(WM_MOUSEMOVE, 130, 120, MK_LBUTTON);
    Send(WM_LBUTTONUP, 130, 120);
    ExpectRect(child->rect, inner, "the object moved, not the panel");
    EXPECT_EQ(Slot(over)->rect.left, Px(120));
    Send(WM_LBUTTONDOWN, 170, 140, MK_LBUTTON);
    EXPECT_EQ(DesignDrag().state, kDragMovePart);
    Send(WM_MOUSEMOVE, 180, 145, MK_LBUTTON);
    Send(WM_MOUSEMOVE, 190, 150, MK_LBUTTON);
    Send(WM_LBUTTONUP, 190, 150);
    ExpectRect(child->rect, LRect{Px(120), Px(110), Px(220), Px(170)}, "the panel followed the pointer");
    EXPECT_EQ(DesignDrag().state, kDragNone);
    // The form's body is never moved: a press on it draws a rubber band.
    Send(WM_LBUTTONDOWN, 30, 250, MK_LBUTTON);
    EXPECT_EQ(DesignDrag().state, kDragRubberBand);
    Send(WM_LBUTTONUP, 30, 250);

    // An active band of a report trades places with its neighbour.
    l->kind = kKindReport;
    l->root->rect = LRect{0, Px(10), Px(380), Px(150)};
    PartRef bands[2] = {{kPartPanel, l->root}, {kPartPanel, l->root}};
    for (PartRef& ref : bands) {
        BandEntry band;
        BandInit(&band);
        band.flags = kBandBottom;
        band.size = Px(40);
        ASSERT_EQ(PartInsertBand(l, &ref, &band), 1);
    }
    LayoutRecalcParts(l, View()->mode);
    if (LayoutGetPartRefRect(l, bands[0]).top > LayoutGetPartRefRect(l, bands[1]).top) std::swap(bands[0], bands[1]);
    const LRect lower = LayoutGetPartRefRect(l, bands[1]);
    const int y = (lower.top + lower.bottom) / 2 / Px(1);
    LayoutSetActivePart(l, LayoutPartIndexOf(l, bands[1]), true);
    Send(WM_LBUTTONDOWN, 300, y, MK_LBUTTON);
    EXPECT_EQ(DesignDrag().state, kDragMovePart);
    Send(WM_MOUSEMOVE, 300, y - 15, MK_LBUTTON);
    Send(WM_MOUSEMOVE, 300, y - 30, MK_LBUTTON);
    Send(WM_LBUTTONUP, 300, y - 30);
    EXPECT_LT(LayoutGetPartRefRect(l, bands[1]).top, LayoutGetPartRefRect(l, bands[0]).top) << "moved one place up";
}

// A columnar body panel is what the view's activation and the blank
// layout's end read to turn the columnar option on.
TEST_F(DesignMouseTest, TheLayoutDataByteMarksAColumnarBody) {
    LayoutRecord* l = Layout();
    EXPECT_EQ(app::Neighbour().views->LayoutDataByte(l) & 0x50, 0) << "a new form: neither columnar nor a dialog";
    l->root->kind |= kPanelKindColumnar;
    EXPECT_EQ(app::Neighbour().views->LayoutDataByte(l) & 0x50, 0x40);
    l->root->kind = kPartKindRepeated | 3;
    EXPECT_EQ(app::Neighbour().views->LayoutDataByte(l), 0x08) << "the second byte of the kind";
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

// Shift held through a drag: a line keeps level (its drag allows an axis),
// a rectangle keeps square, a moved object keeps to the axis it went
// farther along; a line may be resized to level too.
TEST_F(DesignMouseTest, ShiftKeepsALineLevelARectangleSquareAndAMoveOnOneAxis) {
    InstallShapeObjects();
    struct Case {
        uint16_t tool;
        int toX, toY;
        LRect want;
    } cases[] = {
        {kObjLine, 90, 34, LRect{Px(30), Px(30), Px(90), Px(30)}},
        {kObjLine, 34, 90, LRect{Px(30), Px(30), Px(30), Px(90)}},
        {kObjRect, 90, 70, LRect{Px(30), Px(30), Px(70), Px(70)}},
    };
    for (const Case& c : cases) {
        const uint16_t before = Layout()->current.lastObject;
        DesignSetTool(c.tool);
        Send(WM_LBUTTONDOWN, 30, 30, MK_LBUTTON);
        Send(WM_MOUSEMOVE, c.toX, c.toY, MK_LBUTTON | MK_SHIFT);
        Send(WM_LBUTTONUP, c.toX, c.toY, MK_SHIFT);
        ASSERT_NE(Layout()->current.lastObject, before) << "tool " << c.tool << " to " << c.toX << "," << c.toY;
        ExpectRect(Slot(Layout()->current.lastObject)->rect, c.want, "the drawn object");
    }
    // The square's handle dragged out with Shift: still a square.
    const uint16_t square = Layout()->current.lastObject;
    Send(WM_LBUTTONDOWN, 71, 71, MK_LBUTTON);
    ASSERT_EQ(DesignDrag().state, kDragResizeObject);
    Send(WM_MOUSEMOVE, 100, 85, MK_LBUTTON | MK_SHIFT);
    Send(WM_LBUTTONUP, 100, 85, MK_SHIFT);
    ExpectRect(Slot(square)->rect, LRect{Px(30), Px(30), Px(85), Px(85)}, "the resized square");
    // Moved 40 right and 12 down with Shift held after the press: only right.
    Send(WM_LBUTTONDOWN, 50, 50, MK_LBUTTON);
    Send(WM_MOUSEMOVE, 90, 62, MK_LBUTTON | MK_SHIFT);
    Send(WM_LBUTTONUP, 90, 62, MK_SHIFT);
    ExpectRect(Slot(square)->rect, LRect{Px(70), Px(30), Px(125), Px(85)}, "moved along one axis");
    // Without Shift the same move goes both ways.
    Send(WM_LBUTTONDOWN, 90, 50, MK_LBUTTON);
    Send(WM_MOUSEMOVE, 100, 62, MK_LBUTTON);
    Send(WM_LBUTTONUP, 100, 62);
    ExpectRect(Slot(square)->rect, LRect{Px(80), Px(42), Px(135), Px(97)}, "moved freely");
}

// What the field-edit services were asked by the surface.
std::vector<uint16_t>& EditsBegun() {
    static std::vector<uint16_t> begun;
    return begun;
}
int& EditsEnded() {
    static int ended = 0;
    return ended;
}

intptr_t TextLikeProc(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    if ((message & 0xFFFF) == OM_GETTYPE) return kObjText;
    return ObjDefaultProc(s, message, w, l);
}

// The tool commands choose a tool (the Tools menu's entries stand for
// buttons); the text tool pressed on a text object opens it for editing
// instead of drawing; a press ends the edit of the object in edit.
TEST_F(DesignMouseTest, ToolCommandsAndTheTextToolPressedOnAText) {
    const struct {
        UINT command;
        uint16_t tool;
    } tools[] = {{3411, kObjText}, {4241, kObjText}, {4240, kObjLine}, {4243, kObjRect}, {3416, kObjField},
                 {4249, kObjButton}, {3410, kObjSelectTool}};
    for (const auto& t : tools) {
        DesignSetTool(kObjEllipse);
        SendMessageA(pane_, WM_COMMAND, t.command, 0);
        EXPECT_EQ(DesignCurrentTool(), t.tool) << t.command;
    }
    DesignSetTool(kObjEllipse);
    SendMessageA(pane_, WM_COMMAND, 4250, 0);
    EXPECT_EQ(DesignCurrentTool(), kObjEllipse) << "the chart tool is not taken";

    EditsBegun().clear();
    EditsEnded() = 0;
    PaneServices services = InstalledPaneServices();
    services.beginObjectEdit = [](uint16_t i) {
        EditsBegun().push_back(i);
        return 1;
    };
    services.endObjectEdit = []() -> uint16_t { return static_cast<uint16_t>(++EditsEnded()); };
    InstallPaneServices(services);
    const uint16_t rect = AddRect(LRect{Px(20), Px(20), Px(80), Px(60)});
    const uint16_t text = AddRect(LRect{Px(120), Px(20), Px(200), Px(60)});
    ASSERT_NE(rect, 0);
    ASSERT_NE(text, 0);
    Slot(text)->proc = &TextLikeProc;
    const uint16_t last = Layout()->current.lastObject;
    // The text tool on the rectangle draws as any tool; on the text it opens.
    SendMessageA(pane_, WM_COMMAND, 4241, 0);
    Send(WM_LBUTTONDOWN, 150, 40, MK_LBUTTON);
    Send(WM_LBUTTONUP, 150, 40);
    EXPECT_EQ(EditsBegun(), std::vector<uint16_t>{text});
    EXPECT_EQ(Layout()->current.lastObject, last) << "nothing drawn";
    EXPECT_EQ(DesignCurrentTool(), kObjSelectTool);
    SendMessageA(pane_, WM_COMMAND, 3411, 0);
    Send(WM_LBUTTONDOWN, 50, 40, MK_LBUTTON);
    Send(WM_LBUTTONUP, 50, 40);
    EXPECT_EQ(EditsBegun().size(), 1u) << "a rectangle is not opened";
    EXPECT_EQ(EditsEnded(), 0) << "nothing was in edit";
    // With the text in edit a press anywhere on the surface ends the edit.
    View()->fieldInEdit = text;
    Send(WM_LBUTTONDOWN, 300, 200, MK_LBUTTON);
    Send(WM_LBUTTONUP, 300, 200);
    EXPECT_EQ(EditsEnded(), 1);
    View()->fieldInEdit = 0;
}

// What the stand-in editor and text object were sent.
struct EditorTrace {
    HWND pane = nullptr, editor = nullptr;
    ViewInstance* view = nullptr;
    std::vector<std::pair<UINT, LPARAM>> presses;   // button message, point
    std::vector<std::pair<UINT, WPARAM>> commands;  // object message, its command
};
EditorTrace& Traced() {
    static EditorTrace trace;
    return trace;
}

// Takes the mouse on a press and lets it go on the release, as the text
// control does.
LRESULT CALLBACK StandInEditorProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) {
        Traced().presses.emplace_back(message, l);
        if (message == WM_LBUTTONDOWN) SetCapture(window);
        else if (GetCapture() == window) ReleaseCapture();
        return 0;
    }
    return DefWindowProcA(window, message, w, l);
}

intptr_t EditedTextProc(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    const UINT m = message & 0xFFFF;
    if (m == OM_GETTYPE) return kObjText;
    if (m == OM_EDITCMD || m == 24) {
        Traced().commands.emplace_back(m, w);
        return 1;
    }
    return ObjDefaultProc(s, message, w, l);
}

// The text tool's press goes on to the editor it opens (the caret goes
// where the press was) with its release, so that the editor does not keep
// the mouse; the Edit menu's commands go to the object in edit.
TEST_F(DesignMouseTest, TheOpeningPressReachesTheEditorAndEditCommandsTheObject) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = StandInEditorProc;
    wc.lpszClassName = "StandInEditor";
    RegisterClassA(&wc);
    Traced() = EditorTrace{};
    Traced().pane = pane_;
    Traced().view = View();
    PaneServices services = InstalledPaneServices();
    services.beginObjectEdit = [](uint16_t i) {
        Traced().editor = CreateWindowExA(0, "StandInEditor", "", WS_CHILD | WS_VISIBLE, 110, 10, 100, 50,
                                          Traced().pane, nullptr, nullptr, nullptr);
        Traced().view->editWindow = Traced().editor;
        Traced().view->fieldInEdit = i;
        return 1;
    };
    InstallPaneServices(services);
    const uint16_t text = AddRect(LRect{Px(120), Px(20), Px(200), Px(60)});
    ASSERT_NE(text, 0);
    Slot(text)->proc = &EditedTextProc;

    SendMessageA(pane_, WM_COMMAND, 4204, 0);
    EXPECT_TRUE(Traced().commands.empty()) << "no object in edit: nothing to paste into";
    SendMessageA(pane_, WM_COMMAND, 4241, 0);
    Send(WM_LBUTTONDOWN, 150, 40, MK_LBUTTON);
    ASSERT_NE(Traced().editor, nullptr);
    const std::vector<std::pair<UINT, LPARAM>> presses{{WM_LBUTTONDOWN, MAKELPARAM(40, 30)},
                                                       {WM_LBUTTONUP, MAKELPARAM(40, 30)}};
    EXPECT_EQ(Traced().presses, presses) << "at the press, in the editor's own coordinates";
    EXPECT_NE(GetCapture(), Traced().editor) << "the editor let the mouse go";
    EXPECT_NE(GetCapture(), pane_);
    Send(WM_LBUTTONUP, 150, 40);

    for (UINT command : {4202u, 4203u, 4204u, 4211u, 4205u}) SendMessageA(pane_, WM_COMMAND, command, 0);
    const std::vector<std::pair<UINT, WPARAM>> commands{
        {OM_EDITCMD, 0x300}, {OM_EDITCMD, 0x301}, {OM_EDITCMD, 0x302}, {OM_EDITCMD, 0x303}, {24, 4205}};
    EXPECT_EQ(Traced().commands, commands);
    View()->fieldInEdit = 0;
    View()->editWindow = nullptr;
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
        {30, 0, MK_SHIFT | kTrackAxisAllowed, 30, 0},    // exactly level: stays level
        {0, 30, MK_SHIFT | kTrackAxisAllowed, 0, 30},    // exactly upright: stays upright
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

namespace {

// A repeating panel shows its objects on every row: a press on a lower
// row's copy drags that copy (its outline where it is drawn), handles and
// the rubber band meet the copies too.
TEST_F(DesignMouseTest, PressesAndBandsMeetTheCopiesOfARepeatingPanel) {
    LayoutRecord* l = Layout();
    // Three rows of 20 pixels.
    const LRect childRect{Px(10), Px(100), Px(200), Px(160)};
    PartRecord* child = PartCreate(2, kPartKindRepeated | 3, l->root, &childRect);
    ASSERT_NE(child, nullptr);
    LayoutRecalcParts(l, View()->mode);
    ObjSlot t;
    ObjInitSlot(&t);
    t.proc = ObjDefaultProc;
    t.rect = LRect{Px(20), Px(102), Px(60), Px(118)};
    t.style = ObjStyleBlock{0x000000, 0x0000FF, 0, kColourNone, 16, 0};
    const uint16_t c = ObjCreateFromTemplate(l, &t, kCreateUnregistered, PartRef{kPartPanel, child});
    UpdateWindow(pane_);
    const uint32_t background = Pixel(150, 60);
    // The third row's copy: 40 pixels below the object's own place.
    Send(WM_LBUTTONDOWN, 40, 150, MK_LBUTTON);
    ASSERT_TRUE(Slot(c)->selected) << "the press met the third row's copy";
    EXPECT_EQ(DesignDrag().state, kDragMoveObject);
    Send(WM_MOUSEMOVE, 70, 150, MK_LBUTTON);
    EXPECT_EQ(Pixel(80, 142), ~background & 0xFFFFFFu) << "the outline's top edge on the third row, moved right";
    Send(WM_LBUTTONUP, 70, 150);
    ExpectRect(Slot(c)->rect, LRect{Px(50), Px(102), Px(90), Px(118)}, "moved across, still in its panel's row");
    EXPECT_EQ(ObjDrawing().offset.y, 0) << "the copy's offset is given back";
    // The bottom-right handle of the second row's copy resizes the object.
    UpdateWindow(pane_);
    Send(WM_LBUTTONDOWN, 90, 138, MK_LBUTTON);
    EXPECT_EQ(DesignDrag().state, kDragResizeObject);
    Send(WM_MOUSEMOVE, 110, 138, MK_LBUTTON);
    Send(WM_LBUTTONUP, 110, 138);
    ExpectRect(Slot(c)->rect, LRect{Px(50), Px(102), Px(110), Px(118)}, "the corner where the pointer left it");
    // A band around the second row's copy alone selects the object.
    Send(WM_LBUTTONDOWN, 250, 5, MK_LBUTTON);
    EXPECT_FALSE(Slot(c)->selected);
    Send(WM_MOUSEMOVE, 100, 145, MK_LBUTTON);
    Send(WM_LBUTTONUP, 100, 145);
    EXPECT_FALSE(Slot(c)->selected) << "no copy wholly inside";
    // (Started left of the panel: a press on its repeated rows moves it.)
    Send(WM_LBUTTONDOWN, 5, 121, MK_LBUTTON);
    Send(WM_MOUSEMOVE, 120, 139, MK_LBUTTON);
    Send(WM_LBUTTONUP, 120, 139);
    EXPECT_TRUE(Slot(c)->selected) << "the second row's copy lay inside the band";
    // Its handles are drawn on every copy: the third row's too.
    UpdateWindow(pane_);
    const pane_test::PaneImage shown = pane_test::CapturePane(owner_, pane_);
    Slot(c)->selected = 0;
    Layout()->selectedCount = 0;
    InvalidateRect(pane_, nullptr, TRUE);
    UpdateWindow(pane_);
    const pane_test::PaneImage plain = pane_test::CapturePane(owner_, pane_);
    int inverted = 0;
    for (int y = 154; y < 165; ++y)
        for (int x = 106; x < 117; ++x) inverted += shown.At(x, y) == (~plain.At(x, y) & 0xFFFFFFu);
    EXPECT_GE(inverted, 9) << "a handle at the third row's copy's corner";
}

}  // namespace

namespace {

// With snapping on, a click on an object off the grid leaves it where it
// is; a drag moves it onto the grid.
TEST_F(DesignMouseTest, AClickLeavesAnObjectOffTheGridWhereItIs) {
    View()->options |= kViewOptSnapToGrid;
    View()->gridStep[0] = View()->gridStep[1] = static_cast<uint32_t>(Px(10));
    const LRect start{Px(103), Px(104), Px(163), Px(144)};
    const uint16_t i = AddRect(start);
    Send(WM_LBUTTONDOWN, 130, 120, MK_LBUTTON);
    Send(WM_LBUTTONUP, 130, 120);
    ASSERT_TRUE(Slot(i)->selected);
    ExpectRect(Slot(i)->rect, start, "clicked");
    Send(WM_LBUTTONDOWN, 130, 120, MK_LBUTTON);
    Send(WM_MOUSEMOVE, 151, 131, MK_LBUTTON);
    Send(WM_LBUTTONUP, 151, 131);
    EXPECT_EQ(Slot(i)->rect.left % Px(10), 0) << "dragged onto the grid";
    EXPECT_EQ(Slot(i)->rect.top % Px(10), 0) << "dragged onto the grid";
}

// The blank layout paints the design surface: the part fill, the grid's
// dots every step from the page's corner (none for a step of 1), objects
// over them.
TEST_F(DesignMouseTest, TheBlankLayoutShowsTheGridUnderTheObjects) {
    View()->options |= kViewOptBlankLayout | kViewOptDesignGrid;
    View()->gridStep[0] = View()->gridStep[1] = static_cast<uint32_t>(Px(10));
    AddRect(LRect{Px(100), Px(100), Px(160), Px(140)});
    InvalidateRect(pane_, nullptr, TRUE);
    UpdateWindow(pane_);
    const uint32_t face = Pixel(15, 15);
    EXPECT_EQ(Pixel(20, 20), 0x000000u) << "a grid dot";
    EXPECT_EQ(Pixel(30, 50), 0x000000u) << "a grid dot";
    EXPECT_NE(face, 0x000000u) << "between the dots";
    EXPECT_EQ(Pixel(21, 20), face);
    EXPECT_EQ(Pixel(120, 120), 0xFF0000u) << "the object covers the dots";
    View()->gridStep[0] = 1;
    InvalidateRect(pane_, nullptr, TRUE);
    UpdateWindow(pane_);
    EXPECT_EQ(Pixel(20, 20), face) << "a step of 1 draws no grid";
    View()->gridStep[0] = static_cast<uint32_t>(Px(10));
    View()->options &= static_cast<uint16_t>(~kViewOptDesignGrid);
    InvalidateRect(pane_, nullptr, TRUE);
    UpdateWindow(pane_);
    EXPECT_EQ(Pixel(20, 20), face) << "the grid switched off";
}

// Designing with records shown, the grid lies on the page from its corner
// where no part covers it; browsing shows none.
TEST_F(DesignMouseTest, DesignWithRecordsShowsTheGridOnThePage) {
    LayoutRecord* l = Layout();
    l->root->rect = LRect{0, 0, Px(380), Px(100)};
    LayoutRecalcParts(l, View()->mode);
    View()->options = static_cast<uint16_t>((View()->options | kViewOptDesignGrid) & ~kViewOptBlankLayout);
    View()->gridStep[0] = View()->gridStep[1] = static_cast<uint32_t>(Px(10));
    InvalidateRect(pane_, nullptr, TRUE);
    UpdateWindow(pane_);
    const uint32_t paper = Pixel(25, 205);
    EXPECT_NE(paper, 0x000000u) << "between the dots";
    EXPECT_EQ(Pixel(20, 200), 0x000000u) << "a grid dot below the body";
    EXPECT_EQ(Pixel(370, 250), 0x000000u) << "a grid dot below the body";
    EXPECT_EQ(Pixel(21, 200), paper);
    View()->mode = kViewModeData;
    InvalidateRect(pane_, nullptr, TRUE);
    UpdateWindow(pane_);
    EXPECT_NE(Pixel(20, 200), 0x000000u) << "browsing shows no grid";
}

// The active part's frame: bars of edges that may be dragged are grey,
// others black; its drag feedback drawn twice gives the screen back; the
// rubber band is dashed.
TEST_F(DesignMouseTest, TheActiveFrameAndTheFeedbackOfDrags) {
    LayoutRecord* l = Layout();
    l->kind = kKindReport;
    l->areas[0] = LRect{0, 0, Px(380), Px(40)};
    l->areas[1] = LRect{0, Px(240), Px(380), Px(280)};
    l->root->rect = LRect{0, Px(40), Px(380), Px(150)};
    View()->options |= kViewOptBlankLayout;
    LayoutRecalcParts(l, View()->mode);
    const int root = LayoutPartIndexOf(l, PartRef{kPartPanel, l->root});
    LayoutSetActivePart(l, root, true);
    ASSERT_EQ(l->partTable[root].sides, 2) << "a report's body: its bottom alone";
    InvalidateRect(pane_, nullptr, TRUE);
    UpdateWindow(pane_);
    EXPECT_EQ(Pixel(190, 41), 0x000000u) << "the top may not be dragged: black";
    EXPECT_EQ(Pixel(190, 148), 0xC0C0C0u) << "the bottom may: grey";
    const int header = LayoutPartIndexOf(l, PartRef{kPartAreaHeader, nullptr});
    LayoutSetActivePart(l, header, true);
    InvalidateRect(pane_, nullptr, TRUE);
    UpdateWindow(pane_);
    EXPECT_EQ(Pixel(190, 38), 0xC0C0C0u) << "the header's bottom";
    // The strips of the header's frame, 4 pixels wide, along its bottom.
    auto strip = [&] {
        std::vector<uint32_t> row;
        for (int x = 100; x < 116; ++x) row.push_back(Pixel(x, 38));
        row.push_back(Pixel(100, 20));   // inside the frame
        return row;
    };
    const std::vector<uint32_t> before = strip();
    {
        FeedbackDC feedback;
        const LRect frame{0, 0, Px(380), Px(40)};
        DesignDrawActiveFrame(&frame, kFrameFeedback);
        const std::vector<uint32_t> hatched = strip();
        int changed = 0;
        for (size_t i = 0; i + 1 < before.size(); ++i) changed += hatched[i] != before[i];
        EXPECT_GE(changed, 2) << "the hatch inverted the strips";
        EXPECT_LT(changed, 16) << "a hatch, not a solid bar";
        EXPECT_EQ(hatched.back(), before.back()) << "inside the strips: untouched";
        DesignDrawActiveFrame(&frame, kFrameFeedback);
    }
    EXPECT_EQ(strip(), before) << "drawn twice: the screen as it was";
    // Erasing the frame ends the active part.
    {
        FeedbackDC feedback;
        DesignDrawActiveFrame(nullptr, kFrameErase);
    }
    EXPECT_EQ(l->activePart, 0);
    // The rubber band: dashes of inverted pixels along its edge.
    const uint32_t plain = Pixel(200, 180);
    Send(WM_LBUTTONDOWN, 100, 170, MK_LBUTTON);
    Send(WM_MOUSEMOVE, 300, 230, MK_LBUTTON);
    int inverted = 0, kept = 0;
    for (int x = 110; x < 290; ++x) (Pixel(x, 170) == plain ? kept : inverted)++;
    EXPECT_GT(inverted, 20) << "dashes";
    EXPECT_GT(kept, 20) << "gaps";
    Send(WM_LBUTTONUP, 300, 230);
    EXPECT_EQ(Pixel(150, 170), plain) << "the band taken away";
}

// A press on a part's label activates that part even over an object and
// goes on as a press on its empty surface: a rubber band on the body, the
// move of a child panel once it is active. Hidden labels are not met.
TEST_F(DesignMouseTest, APressOnAPartLabelActivatesThePart) {
    LayoutRecord* l = Layout();
    l->kind = kKindReport;
    l->areas[0] = LRect{0, 0, Px(380), Px(40)};
    l->areas[1] = LRect{0, Px(240), Px(380), Px(280)};
    l->root->rect = LRect{0, Px(40), Px(380), Px(240)};
    const LRect inner{Px(150), Px(100), Px(300), Px(180)};
    PartRecord* child = PartCreate(2, 0, l->root, &inner);
    ASSERT_NE(child, nullptr);
    View()->options |= kViewOptBlankLayout;
    LayoutRecalcParts(l, View()->mode);
    const uint16_t under = AddRect(LRect{0, Px(40), Px(60), Px(60)});   // over the body's label
    View()->options &= ~kViewOptPartLabels;
    Send(WM_LBUTTONDOWN, 6, 46, MK_LBUTTON);
    EXPECT_TRUE(Slot(under)->selected) << "labels hidden: the object";
    Send(WM_LBUTTONUP, 6, 46);
    View()->options |= kViewOptPartLabels;
    Send(WM_LBUTTONDOWN, 6, 46, MK_LBUTTON);
    EXPECT_FALSE(Slot(under)->selected) << "the label, not the object";
    EXPECT_EQ(LayoutGetActivePart(l), (PartRef{kPartPanel, l->root}));
    EXPECT_EQ(DesignDrag().state, kDragRubberBand);
    Send(WM_LBUTTONUP, 6, 46);
    Send(WM_LBUTTONDOWN, 156, 106, MK_LBUTTON);
    EXPECT_EQ(LayoutGetActivePart(l).part, child) << "the child panel's label";
    EXPECT_EQ(DesignDrag().state, kDragMovePart) << "active now: it moves";
    Send(WM_MOUSEMOVE, 166, 106, MK_LBUTTON);
    Send(WM_MOUSEMOVE, 176, 116, MK_LBUTTON);
    Send(WM_LBUTTONUP, 176, 116);
    ExpectRect(child->rect, LRect{Px(170), Px(110), Px(320), Px(190)}, "the panel followed the pointer");
}

// The labels of a report's parts: the body's at its top-left corner; a
// point on it finds the part.
TEST_F(DesignMouseTest, PartLabelsNameThePartsOfAReport) {
    LayoutRecord* l = Layout();
    l->kind = kKindReport;
    l->areas[0] = LRect{0, 0, Px(380), Px(40)};
    l->areas[1] = LRect{0, Px(240), Px(380), Px(280)};
    l->root->rect = LRect{0, Px(40), Px(380), Px(150)};
    LayoutRecalcParts(l, View()->mode);
    char text[81];
    PartLabelText(l, PartRef{kPartPanel, l->root}, text, sizeof text);
    EXPECT_STREQ(text, "Body");
    PartLabelText(l, PartRef{kPartAreaFooter, nullptr}, text, sizeof text);
    EXPECT_STREQ(text, "Footer");
    const LRect child{Px(10), Px(60), Px(100), Px(80)};
    PartRecord* panel = PartCreate(2, 0, l->root, &child);
    PartLabelText(l, PartRef{kPartPanel, panel}, text, sizeof text);
    EXPECT_STREQ(text, "Repeating panel");
    PartRef hit;
    const POINT onBody{6 * 15, 46 * 15}, below{6 * 15, 100 * 15};
    EXPECT_EQ(DesignDrawPartLabels(ViewClientLogical(), &onBody, &hit), 1);
    EXPECT_EQ(hit, (PartRef{kPartPanel, l->root}));
    EXPECT_EQ(DesignDrawPartLabels(ViewClientLogical(), &below, &hit), 0);
    View()->options |= kViewOptPartLabels;
    InvalidateRect(pane_, nullptr, TRUE);
    UpdateWindow(pane_);
    const pane_test::PaneImage image = pane_test::CapturePane(owner_, pane_);
    int yellow = 0;
    for (int y = 42; y < 58; ++y)
        for (int x = 2; x < 60; ++x) yellow += image.At(x, y) == 0xFFFF80u;
    EXPECT_GT(yellow, 30) << "the body's label box";
}

}  // namespace

namespace {

std::vector<LRect> shownBounds;

// Keys on the design surface: an arrow nudges the selection by one screen
// pixel while it stays on a part; the period, Backspace and Delete delete
// it; the status bar follows a drag.
TEST_F(DesignMouseTest, KeysNudgeAndDeleteTheSelection) {
    LayoutRecord* l = Layout();
    l->root->rect = LRect{Px(10), Px(10), Px(300), Px(200)};
    LayoutRecalcParts(l, View()->mode);
    const uint16_t a = AddRect(LRect{Px(20), Px(20), Px(80), Px(60)});
    SetFocus(owner_);
    Send(WM_LBUTTONDOWN, 50, 40, MK_LBUTTON);
    Send(WM_LBUTTONUP, 50, 40);
    ASSERT_TRUE(Slot(a)->selected);
    EXPECT_EQ(GetFocus(), pane_) << "the press gives the surface the keys";
    struct Nudge {
        UINT key;
        LRect want;
    };
    for (const Nudge& n : {Nudge{VK_RIGHT, LRect{Px(21), Px(20), Px(81), Px(60)}},
                           Nudge{VK_DOWN, LRect{Px(21), Px(21), Px(81), Px(61)}},
                           Nudge{VK_LEFT, LRect{Px(20), Px(21), Px(80), Px(61)}},
                           Nudge{VK_UP, LRect{Px(20), Px(20), Px(80), Px(60)}}}) {
        Send(WM_KEYDOWN, 0, 0, n.key);
        Send(WM_KEYUP, 0, 0, n.key);
        ExpectRect(Slot(a)->rect, n.want, "nudged");
    }
    // At the body's left edge a nudge to the left would leave every part.
    Slot(a)->rect = LRect{Px(10), Px(20), Px(70), Px(60)};
    SendMessageA(pane_, WM_KEYDOWN, VK_LEFT, 0);
    ExpectRect(Slot(a)->rect, LRect{Px(10), Px(20), Px(70), Px(60)}, "off every part: not moved");
    SendMessageA(pane_, WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(Slot(a)->rect.left, Px(11)) << "back onto the body";
    // The period, Backspace and Delete each delete the selection.
    for (WPARAM key : {WPARAM{'.'}, WPARAM{8}}) {
        const uint16_t b = AddRect(LRect{Px(120), Px(20), Px(180), Px(60)});
        Slot(b)->selected = 1;
        l->selectedCount = 1;
        for (uint16_t i = l->current.firstObject; i; i = l->current.objects[i].next)
            if (i != b) Slot(i)->selected = 0;
        SendMessageA(pane_, WM_CHAR, key, 0);
        EXPECT_EQ(Slot(b)->proc, nullptr) << "deleted by " << key;
        EXPECT_NE(Slot(a)->proc, nullptr) << "the unselected object stays";
    }
    SendMessageA(pane_, WM_CHAR, 'x', 0);
    EXPECT_NE(Slot(a)->proc, nullptr) << "other characters delete nothing";
    Slot(a)->selected = 1;
    l->selectedCount = 1;
    SendMessageA(pane_, WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(Slot(a)->proc, nullptr);
}

TEST_F(DesignMouseTest, TheStatusBarShowsTheBoundsDuringADrag) {
    PaneServices s = InstalledPaneServices();
    s.showObjectBounds = [](const RECT* r) { shownBounds.push_back(LRect{r->left, r->top, r->right, r->bottom}); };
    InstallPaneServices(s);
    shownBounds.clear();
    const uint16_t a = AddRect(LRect{Px(20), Px(20), Px(80), Px(60)});
    Send(WM_LBUTTONDOWN, 50, 40, MK_LBUTTON);
    Send(WM_MOUSEMOVE, 60, 50, MK_LBUTTON);
    ASSERT_FALSE(shownBounds.empty());
    ExpectRect(shownBounds.back(), LRect{Px(30), Px(30), Px(90), Px(70)}, "the dragged rectangle");
    Send(WM_LBUTTONUP, 60, 50);
    ExpectRect(Slot(a)->rect, LRect{Px(30), Px(30), Px(90), Px(70)}, "moved");
    shownBounds.clear();
    Send(WM_MOUSEMOVE, 200, 200, 0);
    ASSERT_EQ(shownBounds.size(), 1u) << "without a drag: the selection's bounds";
    ExpectRect(shownBounds.back(), Slot(a)->rect, "the selection");
    POINT press{};
    ASSERT_EQ(DesignLastPressPoint(&press), 1);
    EXPECT_EQ(press.x, Px(50));
}

// The command queries: objects of a panel, groups, the one selected field.
TEST_F(DesignMouseTest, SelectionQueriesOfTheCommandTables) {
    LayoutRecord* l = Layout();
    const uint16_t a = AddRect(LRect{Px(20), Px(20), Px(80), Px(60)});
    EXPECT_FALSE(ObjAnySelectedInBody(l));
    EXPECT_EQ(ObjGetSingleSelectedField(l), 0xAAAAAAAAu);
    Slot(a)->selected = 1;
    EXPECT_FALSE(ObjAnySelectedInBody(l)) << "a form's body: not a columnar layout";
    View()->options |= kViewOptColumnar;
    EXPECT_TRUE(ObjAnySelectedInBody(l));
    EXPECT_FALSE(ObjSelectionHasGroup(l));
    Slot(a)->part = PartRef{kPartAreaHeader, nullptr};
    EXPECT_FALSE(ObjAnySelectedInBody(l)) << "an area's object";
}

}  // namespace

namespace {

// An object answering message 41 (border sides) from the low five bits of
// its flags word, as field objects do.
intptr_t BorderedProc(ObjSlot* s, UINT m, WPARAM w, LPARAM l) {
    if ((m & 0xFFFF) == kObjMsgBorderSides) {
        const uint16_t mask = static_cast<uint16_t>((w >> 16) ? (w >> 16) & 0x1F : 0x1F);
        if (w & kOmSet) s->flags = static_cast<uint16_t>((s->flags & ~mask) | (static_cast<uint16_t>(l) & mask));
        else if ((w & kOmQuery) && l) *reinterpret_cast<uint32_t*>(l) = s->flags & 0x1F;
        return 1;
    }
    return ObjDefaultProc(s, m, w, l);
}

// The attributes of the selection merge into one value and the mask of the
// bits every object agrees on.
intptr_t ChartLikeProc(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    if ((message & 0xFFFF) == OM_GETTYPE) return kObjChart;
    return ObjDefaultProc(s, message, w, l);
}

// The selected chart is found; without one the first chart is selected
// alone; a page without charts gives none.
TEST_F(DesignMouseTest, TheChartOfTheSelectionOrTheFirstChart) {
    const uint16_t plain = AddRect(LRect{Px(10), Px(10), Px(30), Px(30)});
    EXPECT_EQ(SelFindChart(Layout()), 0);
    const uint16_t first = AddRect(LRect{Px(40), Px(10), Px(60), Px(30)});
    const uint16_t second = AddRect(LRect{Px(70), Px(10), Px(90), Px(30)});
    Slot(first)->proc = ChartLikeProc;
    Slot(second)->proc = ChartLikeProc;
    ObjSelect(Layout(), plain, 0);
    EXPECT_EQ(SelFindChart(Layout()), first);
    EXPECT_TRUE(Slot(first)->selected);
    EXPECT_FALSE(Slot(plain)->selected) << "selected alone";
    EXPECT_EQ(SelCount(Layout()), 1);
    ObjSelect(Layout(), second, 0);
    EXPECT_EQ(SelFindChart(Layout()), second);
}

// Text objects answer the font query with the style classes' whole font
// record (24 bytes, the font part first), as this procedure does.
ObjFontRecord wideFontSet;
intptr_t WideFontAnswerProc(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    if ((message & 0xFFFF) == OM_FONT && (w & kOmQuery) && l) {
        struct {
            ObjFontPart font;
            uint32_t given[4];
        } record{ObjFontPart{300, 2, 0}, {1, 1, 0xFFFF, 0}};
        std::memcpy(reinterpret_cast<void*>(l), &record, sizeof record);
        return 2;
    }
    if ((message & 0xFFFF) == OM_FONT && (w & kOmSet) && l) {
        // A set is read as the whole record, as text objects read it.
        std::memcpy(&wideFontSet, reinterpret_cast<const void*>(l), sizeof wideFontSet);
        return 1;
    }
    return ObjDefaultProc(s, message, w, l);
}

// The selection's font is read with room for the larger answer: before, the
// answer ran over what the reader kept beside it (the program crashed when
// a report heading was selected).
TEST_F(DesignMouseTest, TheSelectionFontTakesATextObjectsWholeFontRecord) {
    const uint16_t a = AddRect(LRect{Px(20), Px(20), Px(80), Px(60)});
    const uint16_t b = AddRect(LRect{Px(120), Px(20), Px(180), Px(60)});
    Slot(a)->proc = WideFontAnswerProc;
    Slot(b)->proc = WideFontAnswerProc;
    Slot(a)->selected = Slot(b)->selected = 1;
    Layout()->selectedCount = 2;
    ObjFontPart font;
    font.height = 0;
    ASSERT_EQ(ObjGetSelectionFont(Layout(), &font), 1);
    EXPECT_EQ(font.height, 300);
    EXPECT_EQ(font.face, 2);
    uint16_t counts[4] = {};
    ObjSend(Slot(a), OM_FONTCOUNT, 0, reinterpret_cast<LPARAM>(counts));
    EXPECT_EQ(counts[2], 1) << "the face counted once";
    // Setting the font hands text objects the whole record (before, they
    // read past an eight-byte font part), every part of it given.
    struct Case {
        ObjFontPart font;
        bool onlyGiven;
        ObjFontPart wanted;
    };
    for (const Case& c : {Case{{360, 0xFFFF, 0xFFFF}, true, {360, 2, 0}},
                          Case{{200, 1, 0x2}, false, {200, 1, 0x2}}}) {
        wideFontSet = ObjFontRecord{};
        ObjSetSelectionFont(Layout(), c.font, c.onlyGiven);
        EXPECT_EQ(wideFontSet.font.height, c.wanted.height);
        EXPECT_EQ(wideFontSet.font.face, c.wanted.face);
        EXPECT_EQ(wideFontSet.font.style, c.wanted.style);
        EXPECT_EQ(wideFontSet.sizeGiven, 1u);
        EXPECT_EQ(wideFontSet.faceGiven, 1u);
        EXPECT_EQ(wideFontSet.styleMask, 0xFFFFu);
        EXPECT_EQ(wideFontSet.lineSpacing, 0u);
        EXPECT_EQ(wideFontSet.rotation, 0u);
    }
}

TEST_F(DesignMouseTest, AttributesOfTheSelectionMergeIntoAgreeingBits) {
    struct Case {
        uint32_t a, b, bits, mask;
    };
    for (const Case& c : {Case{0x5, 0x1, 0x5, 0x1B}, Case{0x3, 0x3, 0x3, 0x1F}, Case{0x1F, 0x0, 0x1F, 0x0}}) {
        uint32_t v = 0, m = 0;
        MergeAgreeingBits(&v, &m, c.a, 0x1F, true);
        MergeAgreeingBits(&v, &m, c.b, 0x1F, false);
        EXPECT_EQ(v, c.bits) << c.a << " " << c.b;
        EXPECT_EQ(m, c.mask) << c.a << " " << c.b;
    }
    LayoutRecord* l = Layout();
    const uint16_t a = AddRect(LRect{Px(20), Px(20), Px(80), Px(60)});
    const uint16_t b = AddRect(LRect{Px(120), Px(20), Px(180), Px(60)});
    Slot(a)->proc = Slot(b)->proc = BorderedProc;
    Slot(a)->flags = 0x5;
    Slot(b)->flags = 0x1;
    Slot(a)->selected = Slot(b)->selected = 1;
    l->selectedCount = 2;
    uint32_t bits = 0, mask = 0;
    ASSERT_EQ(SelGetBorderSides(l, &bits, &mask), 1);
    EXPECT_EQ(bits & mask, 0x1u) << "the left side (4) not agreed";
    EXPECT_EQ(mask, 0x1Bu);
    SelSetBorderSides(l, 0x8, 0xC);
    EXPECT_EQ(Slot(a)->flags & 0x1F, 0x9);
    EXPECT_EQ(Slot(b)->flags & 0x1F, 0x9);
    // Styles: one reference when all agree, -1 when two differ.
    Slot(a)->styleRef = StyleRef{3, 1};
    Slot(b)->styleRef = StyleRef{3, 1};
    uint32_t style = 0;
    ASSERT_EQ(SelGetCommonStyleRef(l, &style), 1);
    EXPECT_EQ(style, StyleRefWord(StyleRef{3, 1}));
    Slot(b)->styleRef = StyleRef{4, 1};
    SelGetCommonStyleRef(l, &style);
    EXPECT_EQ(style, 0xFFFFFFFFu);
    // Fonts: the common size; a change of size alone keeps faces and styles.
    Slot(a)->font = ObjFontPart{240, 2, 0x400};
    Slot(b)->font = ObjFontPart{240, 3, 0x700};
    ObjFontPart font;
    ASSERT_EQ(ObjGetSelectionFont(l, &font), 1);
    EXPECT_EQ(font.height, 240);
    EXPECT_EQ(font.face, 0xFFFF);
    EXPECT_EQ(font.style, 0xFFFF);
    ObjSetSelectionFont(l, ObjFontPart{360, 0xFFFF, 0xFFFF}, true);
    EXPECT_EQ(Slot(a)->font.height, 360);
    EXPECT_EQ(Slot(a)->font.face, 2);
    EXPECT_EQ(Slot(b)->font.face, 3);
    EXPECT_EQ(Slot(b)->font.style, 0x700);
    // Nothing selected: the sides go to the active part, and without one
    // nothing changes.
    Slot(a)->selected = Slot(b)->selected = 0;
    l->selectedCount = 0;
    l->root->frameFlags = 0;
    SelSetBorderSides(l, 0x2, 0x2);
    EXPECT_EQ(l->root->frameFlags, 0) << "no active part";
    EXPECT_EQ(SelGetBorderSides(l, &bits, &mask), 0);
    LayoutSetActivePart(l, LayoutPartIndexOf(l, PartRef{kPartPanel, l->root}), true);
    SelSetBorderSides(l, 0x2, 0x2);
    EXPECT_EQ(l->root->frameFlags, 0x2);
    ASSERT_EQ(SelGetBorderSides(l, &bits, &mask), 1);
    EXPECT_EQ(bits, 0x2u);
    EXPECT_EQ(mask, 15u);
}

}  // namespace

namespace {

// An object right of a part that was narrowed moves back to end at the
// part's right edge (one wider than the part to its left edge); objects
// inside stay.
TEST_F(DesignMouseTest, ObjectsBeyondANarrowedPartMoveBack) {
    LayoutRecord* l = Layout();
    const LRect childRect{Px(10), Px(100), Px(300), Px(200)};
    PartRecord* child = PartCreate(2, 0, l->root, &childRect);
    ASSERT_NE(child, nullptr);
    LayoutRecalcParts(l, View()->mode);
    auto add = [&](LRect r) {
        ObjSlot t;
        ObjInitSlot(&t);
        t.proc = ObjDefaultProc;
        t.rect = r;
        return ObjCreateFromTemplate(l, &t, kCreateUnregistered, PartRef{kPartPanel, child});
    };
    const uint16_t right = add(LRect{Px(250), Px(110), Px(290), Px(130)});
    const uint16_t inside = add(LRect{Px(20), Px(110), Px(60), Px(130)});
    const uint16_t wide = add(LRect{Px(200), Px(140), Px(400), Px(150)});
    const LRect narrower{Px(10), Px(100), Px(150), Px(200)};
    LayoutSetPartRefRect(l, PartRef{kPartPanel, child}, &narrower);
    ExpectRect(Slot(right)->rect, LRect{Px(110), Px(110), Px(150), Px(130)}, "ends at the part's right edge");
    ExpectRect(Slot(inside)->rect, LRect{Px(20), Px(110), Px(60), Px(130)}, "inside: stays");
    EXPECT_EQ(Slot(wide)->rect.left, Px(10)) << "wider than the part: to its left edge";
    EXPECT_EQ(LayoutKeepObjectsInParts(l), 0) << "nothing more to move";
}

}  // namespace

namespace {

// A columnar report: fields side by side in the body, a heading over each.
class ColumnTest : public DesignMouseTest {
protected:
    void SetUp() override {
        DesignMouseTest::SetUp();
        LayoutRecord* l = Layout();
        l->kind = kKindReport;
        l->page = LRect{0, 0, 12000, 15000};
        l->content = LRect{0, 0, 12000, 15000};
        l->areas[0] = LRect{0, 0, 12000, 1000};
        l->areas[1] = LRect{0, 14000, 12000, 15000};
        l->root->rect = LRect{0, 1000, 12000, 3000};
        LayoutRecalcParts(l, View()->mode);
        View()->options |= kViewOptColumnar;
    }
    uint16_t Add(LRect r, PartRef part) {
        ObjSlot t;
        ObjInitSlot(&t);
        t.proc = ObjDefaultProc;
        t.rect = r;
        return ObjCreateFromTemplate(Layout(), &t, kCreateUnregistered, part);
    }
    uint16_t Field(int32_t left, int32_t right) { return Add(LRect{left, 1200, right, 1500}, PartRef{kPartPanel, Layout()->root}); }
    uint16_t Heading(int32_t left, int32_t right) { return Add(LRect{left, 200, right, 500}, PartRef{kPartAreaHeader, nullptr}); }
};

TEST_F(ColumnTest, AHeadingBelongsToItsFieldsColumnWithin640Units) {
    const uint16_t field = Field(1000, 3000);
    const uint16_t near = Heading(1640, 3000);
    const uint16_t far = Heading(5641, 7000);
    Field(5000, 6000);
    Slot(far)->flags |= kObjFlagColumnMember;
    const ColumnList list = ColumnBuildList(Layout(), false);
    std::vector<uint16_t> members;
    for (const ColumnEntry& e : list) members.push_back(e.object);
    EXPECT_NE(std::find(members.begin(), members.end(), near), members.end()) << "640 off: in the column";
    EXPECT_EQ(std::find(members.begin(), members.end(), far), members.end()) << "641 off: not";
    EXPECT_FALSE(Slot(far)->flags & kObjFlagColumnMember) << "and it loses the member flag";
    EXPECT_TRUE(Slot(near)->flags & kObjFlagColumnMember);
    EXPECT_EQ(list.front().object, field);
    View()->options &= static_cast<uint16_t>(~kViewOptColumnar);
    EXPECT_TRUE(ColumnBuildList(Layout(), false).empty()) << "the option off: no list";
}

TEST_F(ColumnTest, AWiderColumnMovesTheOthersAndMayAddAPageWidth) {
    const uint16_t a = Field(0, 3000), ah = Heading(0, 3000);
    const uint16_t b = Field(3000, 6000), bh = Heading(3000, 6000);
    const uint16_t c = Field(6000, 11000);
    ColumnUpdate(Layout(), kColumnResized, a, LRect{0, 1200, 4000, 1500});
    EXPECT_EQ(Slot(a)->rect.right, 4000);
    EXPECT_EQ(Slot(ah)->rect.right, 4000) << "the heading with its field";
    EXPECT_EQ(Slot(b)->rect.left, 4000);
    EXPECT_EQ(Slot(bh)->rect.left, 4000);
    EXPECT_EQ(Slot(c)->rect.right, 12000);
    EXPECT_EQ(Layout()->root->rect.right, 12000) << "still on the page";
    ColumnUpdate(Layout(), kColumnResized, a, LRect{0, 1200, 5000, 1500});
    EXPECT_EQ(Slot(c)->rect.right, 13000);
    EXPECT_EQ(Layout()->root->rect.right, 24000) << "a page width added";
    EXPECT_EQ(LayoutPagesAcross(Layout()), 1);
}

TEST_F(ColumnTest, MovingAColumnPastItsNeighbourSwapsThem) {
    const uint16_t a = Field(0, 2000), ah = Heading(0, 2000);
    const uint16_t b = Field(2000, 5000);
    const uint16_t c = Field(5000, 6000);
    ColumnUpdate(Layout(), kColumnMoved, a, LRect{300, 1200, 2300, 1500});
    EXPECT_EQ(Slot(a)->rect.left, 0) << "onto its own place: nothing changes";
    EXPECT_EQ(Slot(b)->rect.left, 2000);
    ColumnUpdate(Layout(), kColumnMoved, a, LRect{4000, 1200, 6000, 1500});
    EXPECT_EQ(Slot(b)->rect.left, 0) << "the neighbour takes the first place";
    EXPECT_EQ(Slot(a)->rect.left, 3000);
    EXPECT_EQ(Slot(ah)->rect.left, 3000) << "the heading moves with its field";
    EXPECT_EQ(Slot(c)->rect.left, 5000) << "the column after stays";
    // Shift-clicking a field two columns right selects the columns between.
    ColumnSelect(Layout(), b, 0);
    EXPECT_TRUE(Slot(b)->selected);
    EXPECT_FALSE(Slot(a)->selected);
    ColumnSelect(Layout(), c, MK_SHIFT);
    EXPECT_TRUE(Slot(b)->selected && Slot(a)->selected && Slot(ah)->selected && Slot(c)->selected);
    EXPECT_EQ(Layout()->selectedCount, 4);
}

// A heading belongs to the column of the field it stands over (a press on
// it takes the column path of the surface): selecting it selects the column
// and moving it moves the column.
TEST_F(ColumnTest, AHeadingOverAFieldCarriesItsColumn) {
    const uint16_t a = Field(0, 4000), ah = Heading(300, 4000);
    const uint16_t b = Field(4000, 10000), bh = Heading(4000, 10000);
    const uint16_t alone = Heading(10700, 11500);
    EXPECT_EQ(ColumnMember(Slot(ah)), 1) << "within 640 units of its field's left edge";
    EXPECT_EQ(ColumnMember(Slot(alone)), 0) << "over no field";
    ColumnSelect(Layout(), ah, 0);
    EXPECT_TRUE(Slot(ah)->selected && Slot(a)->selected);
    EXPECT_FALSE(Slot(b)->selected || Slot(bh)->selected);
    ColumnUpdate(Layout(), kColumnMoved, ah, LRect{7300, 200, 11000, 500});
    EXPECT_EQ(Slot(b)->rect.left, 0) << "the other column took the first place";
    EXPECT_EQ(Slot(bh)->rect.left, 0);
    EXPECT_EQ(Slot(a)->rect.left, 6000) << "the heading's column follows it";
    EXPECT_EQ(Slot(ah)->rect.left, 6300);
    EXPECT_EQ(Slot(ah)->rect.top, 200) << "the heading stays in the header";
    // Any selecting of a member (a double click too) takes its column.
    ObjDeselectAll(Layout());
    EXPECT_EQ(ObjSelect(Layout(), bh, 0), 1);
    EXPECT_TRUE(Slot(b)->selected) << "the field under the heading with it";
    EXPECT_FALSE(Slot(a)->selected);
}

// The report's header stands fixed at the pane's top while designing over
// the records: a press there meets the heading, which takes its column
// with it.
TEST_F(ColumnTest, APressedHeadingIsDraggedWithItsColumn) {
    const uint16_t a = Field(0, 4000), ah = Heading(0, 4000);
    const uint16_t b = Field(4000, 10000), bh = Heading(4000, 10000);
    const int x = 2000 / Px(1), y = 350 / Px(1);
    Send(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    EXPECT_TRUE(Slot(ah)->selected && Slot(a)->selected) << "the heading's column is selected";
    EXPECT_FALSE(Slot(b)->selected || Slot(bh)->selected);
    const int to = x + 7300 / Px(1);
    Send(WM_MOUSEMOVE, (x + to) / 2, y, MK_LBUTTON);
    Send(WM_MOUSEMOVE, to, y, MK_LBUTTON);
    Send(WM_LBUTTONUP, to, y);
    EXPECT_EQ(Slot(b)->rect.left, 0) << "the other column took the first place";
    EXPECT_EQ(Slot(bh)->rect.left, 0);
    EXPECT_EQ(Slot(a)->rect.left, 6000) << "the dragged column follows it";
    EXPECT_EQ(Slot(ah)->rect.left, 6000);
    EXPECT_EQ(Slot(ah)->rect.top, 200) << "the heading stays in the header";
}

// Deleting a column: a stray member left in the gap goes with it and the
// columns after close the gap; marks are taken back by 1007.
TEST_F(ColumnTest, DeletingAColumnTakesItsStraysAndClosesTheGap) {
    const uint16_t a = Field(0, 2000), ah = Heading(0, 2000);
    const uint16_t b = Field(2000, 5000), bh = Heading(2300, 4800);
    const uint16_t c = Field(5000, 6000), ch = Heading(5000, 6000);
    Slot(b)->selected = 1;
    Layout()->selectedCount = 1;
    ColumnUpdate(Layout(), kColumnMarkGap, 0, Slot(b)->rect);
    EXPECT_EQ(Slot(bh)->selected, kColumnGapMark) << "the heading in the gap is marked";
    EXPECT_EQ(Slot(ah)->selected, 0u);
    EXPECT_EQ(Layout()->selectedCount, 2);
    ColumnUpdate(Layout(), kColumnUnmarkGap, 0, Slot(b)->rect);
    EXPECT_EQ(Slot(bh)->selected, 0u) << "and unmarked";
    EXPECT_EQ(Layout()->selectedCount, 1);
    SelDeleteAll(Layout(), false);
    EXPECT_EQ(Slot(b)->proc, nullptr);
    EXPECT_EQ(Slot(bh)->proc, nullptr) << "the stray heading went with its column";
    EXPECT_EQ(Slot(a)->rect.left, 0);
    EXPECT_EQ(Slot(c)->rect.left, 2000) << "the next column closed the gap";
    EXPECT_EQ(Slot(ch)->rect.left, 2000);
    EXPECT_EQ(Layout()->selectedCount, 0);
}

TEST_F(ColumnTest, SpaceInsertedAndNewMembersPlacedAtTheirSlot) {
    const uint16_t a = Field(0, 2000);
    const uint16_t b = Field(2000, 5000), bh = Heading(2000, 5000);
    ColumnUpdate(Layout(), kColumnInsertSpace, 0, LRect{2000, 0, 3000, 0});
    EXPECT_EQ(Slot(a)->rect.left, 0);
    EXPECT_EQ(Slot(b)->rect.left, 3000);
    EXPECT_EQ(Slot(bh)->rect.left, 3000);
    // A negative width takes the space out again (the undo of a shift).
    ColumnUpdate(Layout(), kColumnInsertSpace, 0, LRect{3000, 0, 2000, 0});
    EXPECT_EQ(Slot(b)->rect.left, 2000);
    // Placed right of every column: after the last, at the body's top.
    const uint16_t d = Add(LRect{7000, 2000, 8000, 2300}, PartRef{kPartPanel, Layout()->root});
    ColumnUpdate(Layout(), kColumnPlaced, d, LRect{});
    ExpectRect(Slot(d)->rect, LRect{5000, 1000, 6000, 1300}, "after the last column");
    // Placed over the second column: it takes its slot, the rest move right.
    const uint16_t e = Add(LRect{2500, 1200, 3500, 1500}, PartRef{kPartPanel, Layout()->root});
    ColumnUpdate(Layout(), kColumnPlaced, e, LRect{});
    ExpectRect(Slot(e)->rect, LRect{2000, 1000, 3000, 1300}, "at the second column's slot");
    EXPECT_EQ(Slot(a)->rect.left, 0);
    EXPECT_EQ(Slot(b)->rect.left, 3000);
    EXPECT_EQ(Slot(bh)->rect.left, 3000) << "the heading with its field";
    EXPECT_EQ(Slot(d)->rect.left, 6000);
}

TEST_F(ColumnTest, ADroppedColumnGoesToTheSlotBetweenColumns) {
    Field(1000, 2000);
    Field(2000, 5000);
    Field(5000, 6000);
    Heading(8000, 9000);   // not beside a field: no column
    const PartRef body{kPartPanel, Layout()->root};
    const ColumnList list = ColumnBuildList(Layout(), false);
    const struct {
        int32_t x, want;
    } cases[] = {
        {500, 1000},    // left of every middle: the first column's place
        {1700, 2000},   // on the first column's right half: after it
        {3000, 2000},   // on the second's left half: before it
        {4000, 5000},   // on its right half: after it
        {5800, 6000},   // past the last middle: the end
    };
    for (const auto& c : cases) {
        const LRect slot = ColumnDropPosition(Layout(), list, c.x, body);
        EXPECT_EQ(slot.left, c.want) << c.x;
        EXPECT_EQ(slot.top, 1000) << "the body's height";
        EXPECT_EQ(slot.bottom, 3000);
    }
}

}  // namespace

namespace {

// The active part's bottom edge dragged: the part follows, never shorter
// than 1280 units outside the batch layout; a band of a panel that filled
// it is rescaled with it when the header moves the body.
TEST_F(DesignMouseTest, DraggingTheBodysBottomEdgeResizesIt) {
    LayoutRecord* l = Layout();
    l->kind = kKindReport;
    l->areas[0] = LRect{0, 0, Px(380), Px(40)};
    l->areas[1] = LRect{0, Px(240), Px(380), Px(280)};
    l->root->rect = LRect{0, Px(40), Px(380), Px(150)};
    LayoutRecalcParts(l, View()->mode);
    // A press on the empty body and its release activate it.
    Send(WM_LBUTTONDOWN, 190, 100, MK_LBUTTON);
    Send(WM_LBUTTONUP, 190, 100);
    ASSERT_EQ(LayoutGetActivePart(l), (PartRef{kPartPanel, l->root}));
    Send(WM_LBUTTONDOWN, 190, 148, MK_LBUTTON);
    EXPECT_EQ(DesignDrag().state, kDragPartEdge);
    Send(WM_MOUSEMOVE, 190, 200, MK_LBUTTON);
    Send(WM_LBUTTONUP, 190, 200);
    EXPECT_EQ(l->root->rect.bottom, Px(200));
    EXPECT_EQ(DesignDrag().state, kDragNone);
    // Above its top: stopped there, then given its least height.
    LayoutSetActivePart(l, LayoutPartIndexOf(l, PartRef{kPartPanel, l->root}), true);
    Send(WM_LBUTTONDOWN, 190, 198, MK_LBUTTON);
    Send(WM_MOUSEMOVE, 190, 10, MK_LBUTTON);
    Send(WM_LBUTTONUP, 190, 10);
    EXPECT_EQ(l->root->rect.bottom, Px(40) + kPartMinimumHeight);
    EXPECT_EQ(l->root->rect.top, Px(40));
}

}  // namespace

namespace {

// The cursor follows what lies under the pointer and the tool in hand.
TEST_F(DesignMouseTest, TheCursorShowsWhatAPressWouldDo) {
    LayoutRecord* l = Layout();
    const uint16_t a = AddRect(LRect{Px(20), Px(20), Px(80), Px(60)});
    auto cursorAt = [&](int x, int y) {
        Send(WM_MOUSEMOVE, x, y, 0);
        SendMessageA(pane_, WM_SETCURSOR, reinterpret_cast<WPARAM>(pane_), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        return GetCursor();
    };
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    EXPECT_EQ(cursorAt(200, 200), arrow) << "the empty surface";
    EXPECT_EQ(cursorAt(50, 40), arrow) << "an object not selected";
    Slot(a)->selected = 1;
    l->selectedCount = 1;
    HCURSOR move = cursorAt(50, 40);
    EXPECT_NE(move, arrow) << "a selected object: the move cursor";
    EXPECT_NE(move, nullptr);
    EXPECT_EQ(cursorAt(80, 60), LoadCursorA(nullptr, IDC_SIZENWSE)) << "the bottom-right handle";
    EXPECT_EQ(cursorAt(80, 20), LoadCursorA(nullptr, IDC_SIZENESW)) << "the top-right handle";
    // A form's body, active: its bottom edge bar.
    LayoutEnsureActivePart(l, nullptr, true);
    EXPECT_EQ(cursorAt(190, 278), LoadCursorA(nullptr, IDC_SIZENS));
    EXPECT_EQ(cursorAt(378, 150), LoadCursorA(nullptr, IDC_SIZEWE));
    DesignSetTool(kObjEllipse);
    HCURSOR ellipse = cursorAt(200, 200);
    EXPECT_NE(ellipse, arrow) << "a drawing tool's own cursor";
    EXPECT_NE(ellipse, nullptr);
    EXPECT_EQ(DesignToolCursor(kObjEllipse), 24);
    EXPECT_EQ(DesignToolCursor(kObjButton), 22);
    EXPECT_EQ(DesignToolCursor(kObjOleControl), 29);
    DesignSetTool(kObjSelectTool);
}

}  // namespace

namespace {

std::vector<WPARAM> activations;

intptr_t OpeningProc(ObjSlot* s, UINT m, WPARAM w, LPARAM l) {
    if ((m & 0xFFFF) == OM_ACTIVATE) activations.push_back(w);
    return ObjDefaultProc(s, m, w, l);
}

// A double click selects the object alone and asks it to open; Delete with
// nothing selected deletes the active band and its objects.
TEST_F(DesignMouseTest, DoubleClicksOpenObjectsAndDeleteRemovesTheActiveBand) {
    activations.clear();
    LayoutRecord* l = Layout();
    const uint16_t a = AddRect(LRect{Px(20), Px(20), Px(80), Px(60)});
    const uint16_t b = AddRect(LRect{Px(120), Px(20), Px(180), Px(60)});
    Slot(a)->proc = OpeningProc;
    Slot(b)->selected = 1;
    l->selectedCount = 1;
    Send(WM_LBUTTONDBLCLK, 50, 40, MK_LBUTTON);
    EXPECT_EQ(activations, (std::vector<WPARAM>{8}));
    EXPECT_TRUE(Slot(a)->selected);
    EXPECT_FALSE(Slot(b)->selected);
    // A band of the body with an object in it.
    l->kind = kKindReport;
    BandEntry band;
    BandInit(&band);
    band.flags = kBandBottom;
    band.size = Px(40);
    PartRef ref{kPartPanel, l->root};
    ASSERT_EQ(PartInsertBand(l, &ref, &band), 1);
    LayoutRecalcParts(l, View()->mode);
    ObjSlot t;
    ObjInitSlot(&t);
    t.proc = ObjDefaultProc;
    t.rect = LayoutGetPartRefRect(l, ref);
    const uint16_t inBand = ObjCreateFromTemplate(l, &t, kCreateUnregistered, ref);
    ObjDeselectAll(l);
    LayoutSetActivePart(l, LayoutPartIndexOf(l, ref), true);
    SendMessageA(pane_, WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(l->root->bandCount, 0) << "the band is gone";
    EXPECT_EQ(Slot(inBand)->proc, nullptr) << "with its object";
    EXPECT_NE(Slot(a)->proc, nullptr) << "the body's objects stay";
    EXPECT_EQ(l->activePart, 0);
}

// Deleting a band frees the summaries placed in it on this view; those in
// another band, or in the same band code of another view, stay.
TEST_F(DesignMouseTest, ADeletedBandTakesTheSummariesPlacedInIt) {
    LayoutRecord* l = Layout();
    l->kind = kKindReport;
    PartRef kept{kPartPanel, l->root}, gone{kPartPanel, l->root};
    for (PartRef* ref : {&kept, &gone}) {
        BandEntry band;
        BandInit(&band);
        band.flags = kBandBottom;
        band.size = Px(30);
        ASSERT_EQ(PartInsertBand(l, ref, &band), 1);
    }
    LayoutRecalcParts(l, View()->mode);
    FieldRecord fields[3] = {};
    TableRecord calc{};
    calc.fields = fields;
    calc.fieldCount = 3;
    doc_.calcTable = &calc;
    HGLOBAL otherView = GlobalAlloc(GMEM_MOVEABLE, 16);
    MEM_POOL pool = MemPoolInit(0);
    const struct {
        HGLOBAL view;
        uint16_t part;
    } placed[] = {{layout_, gone.code}, {layout_, kept.code}, {otherView, gone.code}};
    for (int i = 0; i < 3; ++i) {
        void* definition = MemAllocPtr(pool, docsupport::kSummaryDefinitionInMemory, MEM_ZEROINIT);
        bytes::Put32(static_cast<uint8_t*>(definition) + 4, placed[i].part);
        ASSERT_TRUE(docsupport::DocSetSummaryView(&definition, placed[i].view));
        fields[i].summaryDefinition = definition;
        fields[i].optionFlags = schema::kFieldHasSummary;
    }
    ASSERT_EQ(DesignDeletePart(l, gone), 1);
    EXPECT_EQ(l->root->bandCount, 1);
    EXPECT_EQ(fields[0].summaryDefinition, nullptr) << "placed in the deleted band";
    EXPECT_EQ(fields[0].optionFlags & schema::kFieldHasSummary, 0);
    EXPECT_NE(fields[1].summaryDefinition, nullptr) << "another band";
    EXPECT_NE(fields[2].summaryDefinition, nullptr) << "another view";
    for (FieldRecord& f : fields)
        if (f.summaryDefinition) MemFreePtr(f.summaryDefinition);
    doc_.calcTable = nullptr;
    MemPoolFree(pool);
    GlobalFree(otherView);
}

}  // namespace

namespace {

struct Sent {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    bool operator==(const Sent&) const = default;
};
std::vector<Sent> sentToObjects;

intptr_t RecordingProc(ObjSlot* s, UINT m, WPARAM w, LPARAM l) {
    const UINT message = m & 0xFFFF;
    if (message == kObjMsgLabelBits || message == kObjMsgOption96 || message == kObjMsgValue72) {
        if (w & kOmQuery) {
            if (l) *reinterpret_cast<uint32_t*>(l) = message == kObjMsgOption96 ? (s->flags32 & 2) : (s->flags & 0xE0);
            return 1;
        }
        sentToObjects.push_back(Sent{message, w, l});
        return 1;
    }
    return ObjDefaultProc(s, m, w, l);
}

// The setters' forms: the label bits' mask in the high word, message 96's
// extended set, a plain value.
TEST_F(DesignMouseTest, SettersSendTheirMessageForms) {
    sentToObjects.clear();
    LayoutRecord* l = Layout();
    const uint16_t a = AddRect(LRect{Px(20), Px(20), Px(80), Px(60)});
    const uint16_t b = AddRect(LRect{Px(120), Px(20), Px(180), Px(60)});
    Slot(a)->proc = Slot(b)->proc = RecordingProc;
    Slot(a)->selected = 1;
    l->selectedCount = 1;
    SelSetBits42(l, 0xFF, 0xE0);
    SelSetOption96(l, 0x3, 2);
    SelSetOption96(l, 0x0, 0);
    SelSetValue72(l, 7);
    const std::vector<Sent> want{{kObjMsgLabelBits, kOmSet | (WPARAM{7} << 21), 0xE0},
                                 {kObjMsgOption96, 0x22000, 2},
                                 {kObjMsgOption96, kOmSet, 0},
                                 {kObjMsgValue72, kOmSet, 7}};
    EXPECT_EQ(sentToObjects, want) << "only the selected object, each form once";
    // Message 96 merged: objects differing on bit 2 agree on nothing.
    Slot(b)->selected = 1;
    Slot(a)->flags32 = 2;
    Slot(b)->flags32 = 0;
    uint32_t bits = 0, mask = 0;
    ASSERT_EQ(SelGetOption96(l, &bits, &mask), 1);
    EXPECT_EQ(mask, 0u);
    Slot(b)->flags32 = 2;
    SelGetOption96(l, &bits, &mask);
    EXPECT_EQ(bits & mask, 2u);
}

// The format painter: 5549 picks up the selected object's style (and its
// part's), then clicks paint objects and empty places of parts instead of
// selecting; 5549 again or 5550 ends it. Picked from the active part, the
// part's style paints objects too.
std::vector<std::pair<int, bool>> painterToolSwitches;

TEST_F(DesignMouseTest, TheFormatPainterCarriesAStyleToTheObjectsAndPartsClicked) {
    styles::InstallObjectStyles();
    painterToolSwitches.clear();
    InstallPainterToolSwitch([](int command, bool post) { painterToolSwitches.emplace_back(command, post); });
    LayoutRecord* l = Layout();
    l->kind = kKindReport;
    l->areas[0] = LRect{0, 0, Px(380), Px(40)};
    l->areas[1] = LRect{0, Px(240), Px(380), Px(280)};
    l->root->rect = LRect{0, Px(40), Px(380), Px(150)};
    View()->options |= kViewOptBlankLayout;
    LayoutRecalcParts(l, View()->mode);
    constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00, kGrey = 0x808080;
    l->root->style = ObjStyleBlock{0, kGreen, 0, kColourNone, 16, 0};
    l->areaParts[0].style = ObjStyleBlock{0, kGrey, 0, kColourNone, 16, 0};
    const uint16_t a = AddRect(LRect{Px(20), Px(60), Px(80), Px(100)});
    const uint16_t b = AddRect(LRect{Px(200), Px(60), Px(260), Px(100)});
    Slot(a)->style.fillColour = kRed;
    Slot(b)->style.fillColour = kBlue;
    auto command = [&](UINT id) { SendMessageA(pane_, WM_COMMAND, id, 0); };
    auto click = [&](int x, int y) {
        Send(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        Send(WM_LBUTTONUP, x, y);
    };
    auto painterOn = [&] { return DesignPainterStyle(pane_, View()) != nullptr; };

    command(kCmdFormatPainter);
    EXPECT_FALSE(painterOn()) << "nothing selected and no active part: nothing to pick up";

    click(50, 80);
    ASSERT_TRUE(Slot(a)->selected);
    DesignSetTool(kObjRect);
    command(kCmdFormatPainter);
    ASSERT_TRUE(painterOn());
    EXPECT_EQ(DesignCurrentTool(), kObjSelectTool) << "the clicks that follow paint";
    EXPECT_EQ(painterToolSwitches, (std::vector<std::pair<int, bool>>{{3410, true}})) << "its button pressed";
    click(230, 80);
    EXPECT_EQ(Slot(b)->style.fillColour, kRed) << "the clicked object takes the picked fill";
    EXPECT_FALSE(Slot(b)->selected) << "painting does not select";
    click(190, 20);
    EXPECT_EQ(l->areaParts[0].style.fillColour, kGreen) << "an empty place: the part takes the object's part style";
    EXPECT_EQ(l->root->style.fillColour, kGreen);

    command(kCmdFormatPainter);
    EXPECT_FALSE(painterOn()) << "5549 again ends the painter";
    Slot(b)->style.fillColour = kBlue;
    click(230, 80);
    EXPECT_EQ(Slot(b)->style.fillColour, kBlue);
    EXPECT_TRUE(Slot(b)->selected) << "without the painter a click selects";

    // From the active part: its style paints objects as well.
    ObjDeselectAll(l);
    l->areaParts[0].style.fillColour = kGrey;
    LayoutSetActivePart(l, LayoutPartIndexOf(l, PartRef{kPartAreaHeader, nullptr}), true);
    command(kCmdFormatPainter);
    ASSERT_TRUE(painterOn());
    click(50, 80);
    EXPECT_EQ(Slot(a)->style.fillColour, kGrey);
    command(kCmdFormatPainterEnd);
    EXPECT_FALSE(painterOn()) << "5550 ends it";
    click(230, 80);
    EXPECT_EQ(Slot(b)->style.fillColour, kBlue);
    InstallPainterToolSwitch(nullptr);
    styles::UninstallObjectStyles();
}

// A field tool for the drops: the field given in the drag record becomes
// an object 40 x 20 pixels (wider by 10 for every further field id) at the
// record's point; the fields it was asked for are kept.
std::vector<uint32_t>& FieldsMade() {
    static std::vector<uint32_t> made;
    return made;
}

intptr_t DroppedFieldProc(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    if ((message & 0xFFFF) == OM_DRAG && (w & kTrackEnd)) {
        const auto* track = reinterpret_cast<const DragTrack*>(l);
        if (!(w & kTrackFieldGiven) || !track) return 0;
        FieldsMade().push_back(track->field);
        const POINT o = DesignDeviceToLayout(0, 0), one = DesignDeviceToLayout(1, 1);
        const int32_t px = one.x - o.x;
        const int32_t width = (40 + 10 * static_cast<int32_t>(track->field - 11)) * px;
        s->rect = LRect{track->rect.left, track->rect.top, track->rect.left + width, track->rect.top + 20 * px};
        return 1;
    }
    if ((message & 0xFFFF) == OM_GETTYPE) return kObjField;
    return ObjDefaultProc(s, message, w, l);
}

class FieldDropTest : public DesignMouseTest {
protected:
    void SetUp() override {
        DesignMouseTest::SetUp();
        FieldsMade().clear();
        ObjRegisterProc(kObjField, &DroppedFieldProc);
    }
    void TearDown() override {
        ObjRegisterProc(kObjField, nullptr);
        DesignClearDropFeedback();
        DesignMouseTest::TearDown();
    }
    // Sends one step of a field drag of `fields` at a pane point; the answer.
    LRESULT Drag(int step, int x, int y, const std::vector<uint32_t>& fields = {11, 12, 13}) {
        FieldDragRecord record;
        record.fields = fields.data();
        record.count = static_cast<uint32_t>(fields.size());
        record.x = x, record.y = y;
        return SendMessageA(pane_, kMsgFieldDrag, static_cast<WPARAM>(step), reinterpret_cast<LPARAM>(&record));
    }
    std::vector<LRect> Placed() {
        std::vector<LRect> out;
        LayoutRecord* l = Layout();
        for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
            if (l->current.objects[i].proc == &DroppedFieldProc) out.push_back(l->current.objects[i].rect);
        return out;
    }
    int Shown(int id) {
        return static_cast<int>(std::count_if(shown.begin(), shown.end(), [id](const ShownMessage& m) { return m.id == id; }));
    }
};

// Dropped fields stand one under the other, each a quarter of the first
// one's height below the one before, all selected, the tool back to the
// selection tool and the placing flag cleared; in a columnar panel they
// stand side by side.
TEST_F(FieldDropTest, DroppedFieldsArePlacedDownwardsOrAcrossAColumnarPanel) {
    for (const bool columnar : {false, true}) {
        SCOPED_TRACE(columnar ? "columnar panel" : "form body");
        LayoutRecord* l = Layout();
        for (uint16_t k = l->current.firstObject; k && k < l->current.capacity; k = l->current.objects[k].next)
            if (!l->current.objects[k].selected) l->current.objects[k].selected = 1, ++l->selectedCount;
        SelDeleteAll(l, false);
        ASSERT_EQ(l->current.firstObject, 0);
        FieldsMade().clear();
        if (columnar) l->root->kind |= kPanelKindColumnar;
        l->options |= 0x8;
        DesignSetTool(kObjRect);
        EXPECT_EQ(Drag(kFieldDragDrop, 30, 30), 1);
        EXPECT_EQ(FieldsMade(), (std::vector<uint32_t>{11, 12, 13})) << "each field in order";
        const std::vector<LRect> placed = Placed();
        ASSERT_EQ(placed.size(), 3u);
        for (size_t k = 1; k < placed.size(); ++k) {
            if (columnar) {
                EXPECT_EQ(placed[k].left, placed[k - 1].right) << k;
                EXPECT_EQ(placed[k].top, placed[0].top) << k;
            } else {
                EXPECT_EQ(placed[k].top, placed[k - 1].bottom + Px(20) / 4) << k;
                EXPECT_EQ(placed[k].left, placed[0].left) << k;
            }
        }
        EXPECT_LE(std::abs(placed[0].left - Px(30)), static_cast<int>(View()->gridStep[0])) << "at the drop point";
        EXPECT_EQ(SelCount(Layout()), 3);
        EXPECT_EQ(DesignCurrentTool(), kObjSelectTool);
        EXPECT_EQ(Layout()->options & 0x8, 0u);
        EXPECT_EQ(Shown(kMsgDroppedFieldsNotPlaced), 0);
    }
}

// Placing stops at the first field that would end below its part and the
// user hears how many were placed; a drop on the page outside every part
// places nothing.
TEST_F(FieldDropTest, FieldsThatDoNotFitAreLeftOutAndCounted) {
    LayoutRecord* l = Layout();
    l->root->rect = LRect{0, 0, Px(200), Px(200)};
    LayoutRecalcParts(l, View()->mode);
    struct Case {
        int y;
        size_t placed;
    } cases[] = {{140, 2}, {172, 1}, {196, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        const size_t before = Placed().size();
        shown.clear();
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
            platform::AnswerDialog(box, {platform::DialogStep::Press(IDOK)});
        EXPECT_EQ(Drag(kFieldDragDrop, 20, c.y), c.placed ? 1 : 0);
        EXPECT_EQ(Placed().size() - before, c.placed);
        ASSERT_EQ(Shown(kMsgDroppedFieldsNotPlaced), 1);
        EXPECT_EQ(shown.back().args, std::vector<std::string>{"number:" + std::to_string(c.placed)});
        for (const LRect& r : Placed()) EXPECT_LE(r.bottom, l->root->rect.bottom);
    }
    shown.clear();
    const size_t asked = FieldsMade().size();
    EXPECT_EQ(Drag(kFieldDragOver, 300, 250), 0) << "the page takes no fields";
    EXPECT_EQ(Drag(kFieldDragDrop, 300, 250), 0);
    EXPECT_EQ(FieldsMade().size(), asked) << "nothing more was asked of the tool";
}

// While fields are dragged over a part its outline shows; moving on to
// another part moves the outline, and leaving restores the screen.
TEST_F(FieldDropTest, TheDropOutlineFollowsThePartAndLeavesNothingBehind) {
    LayoutRecord* l = Layout();
    const LRect inner{Px(200), Px(150), Px(340), Px(250)};
    PartRecord* child = PartCreate(kPartPanel, 0, l->root, &inner);
    ASSERT_NE(child, nullptr);
    LayoutRecalcParts(l, View()->mode);
    UpdateWindow(pane_);
    const pane_test::PaneImage before = pane_test::CapturePane(owner_, pane_);
    ASSERT_TRUE(before.ok);
    EXPECT_EQ(Drag(kFieldDragOver, 50, 50), 1);
    LRect shownOn{};
    ASSERT_TRUE(DesignDropFeedback(&shownOn));
    ExpectRect(shownOn, LayoutGetPartRefRect(l, PartRef{kPartPanel, l->root}), "the body outlined");
    const pane_test::PaneImage body = pane_test::CapturePane(owner_, pane_);
    EXPECT_NE(body.At(0, 100), before.At(0, 100)) << "the outline is on the screen";
    EXPECT_EQ(Drag(kFieldDragMoved, 250, 200), 1);
    ASSERT_TRUE(DesignDropFeedback(&shownOn));
    ExpectRect(shownOn, child->rect, "the child panel outlined");
    const pane_test::PaneImage panel = pane_test::CapturePane(owner_, pane_);
    EXPECT_EQ(panel.At(0, 100), before.At(0, 100)) << "the body's outline was erased";
    EXPECT_NE(panel.At(200, 200), before.At(200, 200)) << "the panel's outline is on the screen";
    EXPECT_EQ(Drag(kFieldDragLeave, 250, 200), 0);
    EXPECT_FALSE(DesignDropFeedback(nullptr));
    const pane_test::PaneImage after = pane_test::CapturePane(owner_, pane_);
    for (int y = 0; y < 280; y += 3)
        for (int x = 0; x < 380; x += 3) ASSERT_EQ(after.At(x, y), before.At(x, y)) << x << "," << y;
    EXPECT_TRUE(FieldsMade().empty()) << "nothing placed while dragging over";
}

// Presses reach the surface only through the view's own pane and not while
// the tab order is shown; a drag that moves to another row keeps its
// rectangles and points where the pointer is.
TEST_F(DesignMouseTest, PressesComeThroughTheMainPaneAndDragsFollowTheirRow) {
    const uint16_t i = AddRect(LRect{Px(20), Px(20), Px(80), Px(60)});
    EXPECT_TRUE(ViewIsMainPane(pane_));
    View()->mode |= kViewModeTabOrder;
    EXPECT_FALSE(ViewIsMainPane(pane_));
    View()->mode &= ~kViewModeTabOrder;
    RemovePropA(pane_, kPaneOwnerProp);
    EXPECT_FALSE(ViewIsMainPane(pane_));
    Send(WM_LBUTTONDOWN, 50, 40, MK_LBUTTON);
    Send(WM_LBUTTONUP, 50, 40);
    EXPECT_FALSE(Slot(i)->selected) << "a window that is not the pane selects nothing";
    SetPropA(pane_, kPaneOwnerProp, owner_);
    Send(WM_LBUTTONDOWN, 50, 40, MK_LBUTTON);
    EXPECT_TRUE(Slot(i)->selected);
    DesignDragRecord& d = DesignDrag();
    ASSERT_EQ(d.state, kDragMoveObject);
    d.hit = LRect{100, 2000, 300, 2400};
    d.start = POINT{150, 2100};
    DesignShiftDragByRow(POINT{0, 500}, POINT{0, 1500});
    ExpectRect(d.hit, LRect{100, 1000, 300, 1400}, "the dragged rectangle went up by a row");
    EXPECT_EQ(d.start.y, 1100);
    EXPECT_EQ(d.start.x, 150);
    POINT press{};
    ASSERT_EQ(DesignLastPressPoint(&press), 1);
    EXPECT_EQ(press.y, DesignDeviceToLayout(50, 40).y - 1000);
    Send(WM_LBUTTONUP, 50, 40);
}

// What an insert would place: a rectangle 50 x 30 pixels; the kinds and
// data asked for are kept, and kind 3 is refused (nothing to paste).
struct InsertAsked {
    int kind;
    void* data;
};
std::vector<InsertAsked>& InsertsAsked() {
    static std::vector<InsertAsked> asked;
    return asked;
}

bool MakeInsertedRect(int kind, void* data, ObjSlot* templ) {
    InsertsAsked().push_back({kind, data});
    if (kind == kInsertPaste) return false;
    templ->proc = ObjDefaultProc;
    const POINT o = DesignDeviceToLayout(0, 0), size = DesignDeviceToLayout(50, 30);
    templ->rect = LRect{0, 0, size.x - o.x, size.y - o.y};
    templ->style = ObjStyleBlock{0x000000, 0x00FF00, 0, kColourNone, 16, 0};
    return true;
}

class InsertTest : public DesignMouseTest {
protected:
    void SetUp() override {
        DesignMouseTest::SetUp();
        InsertsAsked().clear();
        InstallDesignInsertMaker(&MakeInsertedRect);
    }
    void TearDown() override {
        InstallDesignInsertMaker(nullptr);
        DesignMouseTest::TearDown();
    }
    LRESULT Ole(uint32_t operation, int x, int y, uint32_t keys, void* data = nullptr) {
        POINT screen{x, y};
        ClientToScreen(pane_, &screen);
        OleDragRequest request;
        request.operation = operation;
        request.x = screen.x, request.y = screen.y;
        request.keys = keys;
        request.data = data;
        return SendMessageA(pane_, kMsgOleDrag, 0, reinterpret_cast<LPARAM>(&request));
    }
};

// Insert Picture places the picture at the last press, selected alone; a
// refused insert places nothing.
TEST_F(InsertTest, InsertPicturePlacesAtTheLastPress) {
    const uint16_t other = AddRect(LRect{Px(20), Px(20), Px(60), Px(60)});
    Send(WM_LBUTTONDOWN, 40, 40, MK_LBUTTON);
    Send(WM_LBUTTONUP, 40, 40);
    ASSERT_TRUE(Slot(other)->selected);
    Send(WM_LBUTTONDOWN, 150, 120, MK_LBUTTON);
    Send(WM_LBUTTONUP, 150, 120);
    SendMessageA(pane_, WM_COMMAND, kCmdInsertPicture, 0);
    ASSERT_EQ(InsertsAsked().size(), 1u);
    EXPECT_EQ(InsertsAsked()[0].kind, kInsertPictureFile);
    LayoutRecord* l = Layout();
    const uint16_t made = l->current.lastObject;
    ASSERT_NE(made, other);
    const POINT at = DesignDeviceToLayout(150, 120);
    ExpectRect(Slot(made)->rect, LRect{at.x, at.y, at.x + Px(50), at.y + Px(30)}, "at the press");
    EXPECT_TRUE(Slot(made)->selected);
    EXPECT_EQ(SelCount(l), 1);
    EXPECT_EQ(DesignInsertPicture(pane_, kInsertPaste), 0);
    EXPECT_EQ(Layout()->current.lastObject, made) << "a refused insert places nothing";
}

// Data dropped from outside: its effect follows the keys (Control copies,
// Control and Shift link, no key moves); it is placed where it dropped,
// as a link with both keys; the pane's frame shows while the data is over
// it and is gone after.
TEST_F(InsertTest, DroppedDataIsPlacedWhereItDroppedWithTheKeysEffect) {
    UpdateWindow(pane_);
    const pane_test::PaneImage before = pane_test::CapturePane(owner_, pane_);
    ASSERT_TRUE(before.ok);
    EXPECT_EQ(Ole(kOleDragEnter, 100, 100, 0), kOleEffectMove);
    EXPECT_NE(pane_test::CapturePane(owner_, pane_).At(1, 100), before.At(1, 100)) << "the frame shows";
    EXPECT_EQ(Ole(kOleDragOver, 120, 100, MK_CONTROL), kOleEffectCopy);
    EXPECT_EQ(Ole(kOleDragLeave, 120, 100, 0), 0);
    EXPECT_EQ(pane_test::CapturePane(owner_, pane_).At(1, 100), before.At(1, 100)) << "the frame is gone";
    EXPECT_TRUE(InsertsAsked().empty());
    int data = 0;
    struct Case {
        uint32_t keys;
        int effect;
        int kind;
        int x, y;
    } cases[] = {{0, kOleEffectMove, kInsertDropped, 60, 50},
                 {MK_CONTROL, kOleEffectCopy, kInsertDropped, 200, 80},
                 {MK_CONTROL | MK_SHIFT, kOleEffectLink, kInsertDroppedLink, 120, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        InsertsAsked().clear();
        Ole(kOleDragEnter, c.x, c.y, c.keys, &data);
        EXPECT_EQ(Ole(kOleDragDrop, c.x, c.y, c.keys, &data), c.effect);
        ASSERT_EQ(InsertsAsked().size(), 1u);
        EXPECT_EQ(InsertsAsked()[0].kind, c.kind);
        EXPECT_EQ(InsertsAsked()[0].data, &data);
        const POINT at = DesignDeviceToLayout(c.x, c.y);
        const ObjSlot* made = Slot(Layout()->current.lastObject);
        EXPECT_EQ(made->rect.left, at.x);
        EXPECT_EQ(made->rect.top, at.y);
    }
    EXPECT_EQ(pane_test::CapturePane(owner_, pane_).At(1, 100), before.At(1, 100)) << "no frame after a drop";
    View()->mode = kViewModeData;
    EXPECT_EQ(DesignOleDrop(pane_, nullptr), 0);
    OleDragRequest outside;
    outside.operation = kOleDragDrop;
    EXPECT_EQ(DesignOleDrop(pane_, &outside), 0) << "only in design";
}

}  // namespace
