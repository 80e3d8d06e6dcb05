// A form layout in design mode on a view pane of the headless display, with
// the design surface installed and the selection tool chosen: the fixture
// of the design surface's mouse and undo tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "core_fixture.h"
#include "design/drag_tracking.h"
#include "design/mouse/design_mouse.h"
#include "design/parts.h"
#include "document_records.h"
#include "layout/layouts.h"
#include "layout/view_instance.h"
#include "layout/views_services.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "pane/fonts.h"
#include "pane/tests/pane_host.h"
#include "pane/view_pane.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace views::design_test {

class DesignSurfaceTest : public CoreTest {
public:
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
        // An undo record is left to go with the view instance.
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
    // A rectangle with a black line, filled with `fill`, on the body panel.
    uint16_t AddRect(LRect r, uint32_t fill = 0x0000FF) {
        ObjSlot t;
        ObjInitSlot(&t);
        t.proc = ObjDefaultProc;
        t.rect = r;
        t.style = ObjStyleBlock{0x000000, fill, 0, kColourNone, 16, 0};
        return ObjCreateFromTemplate(Layout(), &t, kCreateUnregistered, PartRef{kPartPanel, Layout()->root});
    }
    void Send(UINT message, int x, int y, WPARAM keys = 0) {
        SendMessageA(pane_, message, keys, MAKELPARAM(x, y));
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

}  // namespace views::design_test
