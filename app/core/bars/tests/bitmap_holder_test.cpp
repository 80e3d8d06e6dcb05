// A named bitmap loaded by id from the program's bundle.
#include <gtest/gtest.h>

#include "bar_test_bundle.h"
#include "bitmap_holder.h"
#include "platform/afx/afxwin.h"
#include "platform/win_gdi.h"
#include "platform/win_module.h"
#include "VLMRES_ids.h"

namespace {

// Loads a bitmap through the holder inside an inner scope, then looks at the saved raw handle from
// outside to see that it died with the holder, and last tries an id that does not load.
TEST(BitmapHolder, LoadsTheBundlesBitmapAndFreesItWithTheHolder) {
    HINSTANCE bundle = bars_test::StartWithProgramBundle();
    ASSERT_NE(bundle, nullptr) << "run through ctest";
    HBITMAP handle = nullptr;
    {
        app::ABitmapHolder holder("browse strip", VBAR_BITMAP_BROWSE);
        EXPECT_EQ(holder.Name(), "browse strip");
        ASSERT_TRUE(holder.IsLoaded());
        BITMAP info{};
        ASSERT_NE(holder.Bitmap().GetBitmap(&info), 0);
        EXPECT_EQ(info.bmHeight, 15);
        EXPECT_EQ(info.bmWidth % 16, 0);
        // A plain copy of the handle without ownership; it stays readable as a value after the
        // scope has ended.
        handle = holder.Bitmap();
    }
    BITMAP gone{};
    EXPECT_EQ(GetObjectA(handle, sizeof gone, &gone), 0) << "the holder deletes its bitmap";
    app::ABitmapHolder missing("none", 4242);
    EXPECT_FALSE(missing.IsLoaded());
    // Cleared before the module is freed, so that no later lookup goes to an unloaded module.
    AfxSetResourceHandle(nullptr);
    FreeLibrary(bundle);
}

}  // namespace
