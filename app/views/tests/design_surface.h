// A design surface for tests: a layout with a body panel, a view in design
// made current, and the objects created on it removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include "design/parts.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "view_context.h"

namespace views {

class DesignSurface : public ::testing::Test {
protected:
    void SetUp() override {
        layout.page = LRect{960, 0, 200000, 300000};
        LRect body{0, 0, 100000, 100000};
        layout.root = PartCreate(1, 256, nullptr, &body);
        view.mode = kViewModeDesign;
        app::CurrentView().layout = &layout;
        app::CurrentView().view = &view;
    }
    void TearDown() override {
        for (uint16_t i = 1; i < layout.current.capacity; ++i)
            if (layout.current.objects[i].proc) ObjRemoveFromLayout(&layout, i, false, true);
        LayoutPageFreeTable(&layout.current);
        LayoutPartTableFree(&layout);
        PartFree(layout.root);
        app::CurrentView() = app::CurrentViewContext{};
    }
    LayoutRecord layout;
    ViewInstance view;
};

}  // namespace views
