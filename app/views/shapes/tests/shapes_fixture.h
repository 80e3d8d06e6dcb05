// A headless screen with the program's language bundle and a 24-bit
// picture to draw into: window units are pixels, layout units 16 to a pixel.
#pragma once

#include <gtest/gtest.h>

#include "core_fixture.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pane/draw_state.h"
#include "platform/win_gdi.h"
#include "shapes/install.h"
#include "view_context.h"

namespace shapes_test {

using namespace views;

// COLORREF keeps red in the low byte and blue in the third, so 0x0000FF is red and 0xFF0000 blue,
// the reverse of the usual web order.
inline constexpr COLORREF kWhite = 0xFFFFFF;
inline constexpr COLORREF kBlack = 0x000000;
inline constexpr COLORREF kRed = 0x0000FF;
inline constexpr COLORREF kBlue = 0xFF0000;
inline constexpr COLORREF kGreen = 0x00FF00;

class ShapesTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        InstallShapeObjects();
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        // The bitmap is made from the screen DC because a new memory DC holds a monochrome bitmap,
        // and one compatible with that would lose the colours.
        bitmap_ = CreateCompatibleBitmap(screen, 240, 240);
        ReleaseDC(nullptr, screen);
        // The DC's first bitmap is kept so TearDown can select it back; a bitmap still selected
        // into a DC can't be deleted.
        old_ = SelectObject(dc_, bitmap_);
        Clear(kWhite);
        app::CurrentView() = app::CurrentViewContext{};
        app::CurrentView().drawDC = dc_;
        ObjDrawing() = ObjDrawState{};
        ObjDrawing().pixel = 1;
        DrawInitGlobals();
    }
    void TearDown() override {
        // The cache is reset while dc_ still exists, before the context and the DC go.
        DrawResetGdiCache();
        app::CurrentView() = app::CurrentViewContext{};
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
        CoreTest::TearDown();
    }
    void Clear(COLORREF colour) {
        DrawResetGdiCache();
        const RECT all{0, 0, 240, 240};
        HBRUSH b = CreateSolidBrush(colour);
        FillRect(dc_, &all, b);
        DeleteObject(b);
    }
    COLORREF Pixel(int x, int y) { return GetPixel(dc_, x, y); }

    // A slot of the type made by its procedure's creation (style given
    // afterwards); pixels (x0, y0)-(x1, y1).
    ObjSlot Make(uint16_t type, int x0, int y0, int x1, int y1, const void* params = nullptr) {
        // When params is given the four coordinates are ignored. The slot is returned by value
        // with its typeData pointer, so one copy should receive OM_DESTROY.
        ObjSlot s;
        ObjInitSlot(&s);
        ObjGetProc(type, &s);
        ObjCreateParams plain;
        // Pixels become layout units here: x0 = 20 gives 320.
        plain.rect = LRect{x0 * 16, y0 * 16, x1 * 16, y1 * 16};
        EXPECT_EQ(ObjSend(&s, OM_CREATE, 0, reinterpret_cast<LPARAM>(params ? params : &plain)), 1);
        return s;
    }
    static ObjStyleBlock Style(uint32_t line, uint32_t fill, uint32_t kind = 0, uint32_t shadow = kColourNone) {
        return ObjStyleBlock{line, fill, kBlack, shadow, 16, kind};
    }

    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

}  // namespace shapes_test
