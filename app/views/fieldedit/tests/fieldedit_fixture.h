// A view pane on the headless display with a form whose objects are field
// objects bound by their first type word, and a record of the pane's calls.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "core_fixture.h"
#include "design/parts.h"
#include "field_object_double.h"
#include "fieldedit_install.h"
#include "layout/layouts.h"
#include "layout/view_instance.h"
#include "layout/views_services.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "pane/fonts.h"
#include "pane/shared_drawing.h"
#include "pane/tests/pane_host.h"
#include "pane/view_paint.h"
#include "pane/view_pane.h"
#include "platform/win_memory.h"
#include "view_context.h"
#include "view_list.h"

namespace fieldedit_test {

using namespace views;

// Builds a view in data mode for each test: a form layout over an empty document, an instance tied
// to the owner window, and a pane made current. SetUp fills the handles the helpers lock, so View,
// Layout, Obj, AddField and Chain work only after it has succeeded. AddField puts objects on the
// form and links them into the tab chain, which Chain reads back as object indexes. A failed
// assertion in SetUp returns early, so a derived SetUp has to check for it before going on;
// TearDown still runs then.
class PaneFixture : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        InstallViewsServices();
        ASSERT_TRUE(RegisterViewPaneClass());
        FontFreeAll();
        FontAddFace("Arial", 0, 0x22);
        ObjRegisterProc(kObjField, &FieldProc);
        InstallFieldEditing();
        owner_ = pane_test::CreateOwnerWindow("FieldEditTestOwner", 600, 400);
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
        ObjDrawing() = ObjDrawState{};
    }
    void TearDown() override {
        app::ViewReleaseCurrent();
        app::CurrentView() = app::CurrentViewContext{};
        // The handle is still null when SetUp stopped before creating the window, and a test may
        // have destroyed it already.
        if (IsWindow(owner_)) DestroyWindow(owner_);
        ViewFreePages(View());
        GlobalUnlock(instance_);
        LayoutFree(layout_);
        while (ViewInstanceCount()) ViewInstanceFree(ViewInstanceAt(0));
        // Windows refuses to unregister a class that still has windows, so this follows their
        // destruction.
        UnregisterClassA(kViewPaneClassName, nullptr);
        // Drops handlers a test put in, such as its own browseCommand, before the next test.
        InstallPaneServices(PaneServices{});
        FontFreeAll();
        CoreTest::TearDown();
    }
    ViewInstance* View() { return static_cast<ViewInstance*>(GlobalLock(instance_)); }
    LayoutRecord* Layout() { return static_cast<LayoutRecord*>(GlobalLock(layout_)); }
    ObjSlot& Obj(uint16_t i) { return Layout()->current.objects[i]; }

    // A field object (field 0xAAAAAAAA: a plain object with no field) in the
    // body, in the tab chain when `chained`.
    uint16_t AddField(int x, int y, uint32_t field, bool chained = true, int width = 80, int height = 20,
                      PartRecord* panel = nullptr) {
        ObjSlot t;
        ObjInitSlot(&t);
        t.proc = &FieldProc;
        ObjGetProc(kObjField, &t);
        // With the default size, x 10 and y 10 give left and top 2400, right 21600 and bottom
        // 7200.
        t.rect = LRect{Px(x), Px(y), Px(x + width), Px(y + height)};
        t.style = ObjStyleBlock{0, 0xFFFFFF, 0, kColourNone, 0, 0};
        // FieldProc answers OM_GETFIELD from this word.
        t.typeWords[0] = field;
        LayoutRecord* l = Layout();
        const uint16_t i = ObjCreateFromTemplate(l, &t, kCreateUnregistered, PartRef{kPartPanel, panel ? panel : l->root});
        // Index 0 means no object was created, and it also ends the chain, so it must not be
        // linked.
        if (i && chained) TabOrderAppendObject(&l->current, i);
        return i;
    }
    std::vector<uint16_t> Chain() {
        std::vector<uint16_t> out;
        LayoutRecord* l = Layout();
        // The cap of 50 ends the walk even if faulty links form a loop.
        for (uint16_t i = static_cast<uint16_t>(l->current.tabFirst); i && out.size() < 50; i = l->current.objects[i].tabNext)
            out.push_back(i);
        return out;
    }
    static int32_t Px(int n) { return n * 15 * 16; }

    // The layout and the view are handed its address, so it has to outlive both.
    DocumentRecord doc_{};
    HWND owner_ = nullptr;
    HWND pane_ = nullptr;
    HGLOBAL instance_ = nullptr;
    HGLOBAL layout_ = nullptr;
};

}  // namespace fieldedit_test
