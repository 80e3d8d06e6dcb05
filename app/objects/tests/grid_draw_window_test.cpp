// A grid window made current through the installed grid services becomes
// the drawing window: its DC is the paint and drawing DC.
#include <gtest/gtest.h>

#include "draw_window.h"

#include "neighbours.h"
#include "platform/win_types.h"
#include "platform/win_user.h"
#include "rows.h"
#include "view_context.h"

namespace {

HWND MakeWindowOfClass(const char* name) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = name;
    // The result is not looked at: if the class exists already, registering fails and the window
    // is made from the existing one.
    RegisterClassA(&wc);
    return CreateWindowExA(0, name, name, 0, 0, 0, 60, 40, nullptr, nullptr, nullptr, nullptr);
}

TEST(GridDrawWindow, MakingAGridWindowCurrentMakesItTheDrawingWindow) {
    // Kept because installing the grid services changes this set, which the whole process shares.
    const app::Neighbours saved = app::Neighbour();
    rows::InstallRowsServices();
    for (const char* cls : {"tvu", "tvGrid"}) {
        SCOPED_TRACE(cls);
        HWND grid = MakeWindowOfClass(cls);
        ASSERT_NE(grid, nullptr);
        app::CurrentViewContext& c = app::CurrentView();
        EXPECT_EQ(app::ViewMakeCurrent(grid), 1);
        EXPECT_EQ(c.window, grid);
        EXPECT_NE(c.drawDC, nullptr);
        EXPECT_EQ(c.paintDC, c.drawDC);
        EXPECT_EQ(app::ViewMakeCurrent(grid), 0) << "already the drawing window";
        // The drawing window is let go while its window still exists and before the context that
        // holds its DC is cleared; the next class then starts from an empty view.
        objects::ViewSetDrawWindow(nullptr);
        app::CurrentView() = app::CurrentViewContext{};
        DestroyWindow(grid);
    }
    app::InstallNeighbours(saved);
}

}  // namespace
