// Rectangles, ellipses, rounded rectangles and lines on the headless
// screen: pixels at the edges worked out from the geometry, the frame kinds,
// shadows, double lines, the style rule and the line's direction and hit
// tests.
#include "shapes_fixture.h"

#include "shapes/drawing_objects.h"
#include "shapes/shape_painter.h"

using namespace shapes_test;

namespace {

struct Probe {
    int x, y;
    COLORREF colour;
    const char* what;
};

void ExpectPixels(ShapesTest* t, HDC dc, std::initializer_list<Probe> probes, const char* label) {
    (void)t;
    for (const Probe& p : probes) EXPECT_EQ(GetPixel(dc, p.x, p.y), p.colour) << label << ": " << p.what << " at " << p.x << "," << p.y;
}

TEST_F(ShapesTest, RectangleFrameKindsPaintAtTheirEdges) {
    // (20, 20)-(100, 100): a one-pixel frame on columns 20 and 99.
    ObjSlot s = Make(kObjRect, 20, 20, 100, 100);
    s.style = Style(kBlack, kRed);
    ASSERT_EQ(ObjSend(&s, OM_PAINT, 16), 1);
    ExpectPixels(this, dc_, {{20, 60, kBlack, "left edge"}, {99, 60, kBlack, "right edge"}, {60, 20, kBlack, "top"},
                             {60, 99, kBlack, "bottom"}, {60, 60, kRed, "fill"}, {100, 60, kWhite, "outside"},
                             {19, 60, kWhite, "outside"}}, "solid");

    // Raised: the outer frame (19, 19)-(101, 101) white above and left, the
    // line colour below and right; the inner (21, 21)-(99, 99) light grey
    // above and left, grey below and right.
    Clear(kBlue);
    s.style = Style(kBlack, kColourNone, 1);
    ObjSend(&s, OM_PAINT, 16);
    ExpectPixels(this, dc_, {{60, 19, kWhite, "outer top"}, {19, 60, kWhite, "outer left"},
                             {60, 21, 0xC0C0C0, "inner top"}, {21, 60, 0xC0C0C0, "inner left"},
                             {100, 60, kBlack, "outer right"}, {60, 100, kBlack, "outer bottom"},
                             {98, 60, 0x808080, "inner right"}, {60, 98, 0x808080, "inner bottom"},
                             {60, 60, kBlue, "no fill"}, {20, 60, kBlue, "between the frames"}}, "raised");
    // Sunken swaps the pairs.
    Clear(kBlue);
    s.style = Style(kRed, kColourNone, 2);
    ObjSend(&s, OM_PAINT, 16);
    ExpectPixels(this, dc_, {{60, 19, kRed, "outer top"}, {21, 60, 0x808080, "inner left"},
                             {100, 60, kWhite, "outer right"}, {60, 98, 0xC0C0C0, "inner bottom"}}, "sunken");
    // Double: two one-pixel frames a pixel outside and inside the edge.
    Clear(kWhite);
    s.style = Style(kBlack, kRed, 7);
    ObjSend(&s, OM_PAINT, 16);
    ExpectPixels(this, dc_, {{19, 60, kBlack, "outer"}, {20, 60, kRed, "between"}, {21, 60, kBlack, "inner"},
                             {60, 60, kRed, "fill"}, {100, 60, kBlack, "outer right"}, {98, 60, kBlack, "inner right"}},
                 "double");
    // Too small for a raised frame (5 pixels): the bare rectangle.
    Clear(kWhite);
    ObjSlot small = Make(kObjRect, 150, 150, 155, 155);
    small.style = Style(kBlack, kRed, 1);
    ObjSend(&small, OM_PAINT, 16);
    EXPECT_EQ(Pixel(150, 152), kBlack);
    EXPECT_EQ(Pixel(149, 152), kWhite) << "no outer frame";
}

// Two sunken rectangles of one fill painted in turn (as a form paints its
// objects): the second is filled too, though the pens and brushes of the
// first are kept for it.
TEST_F(ShapesTest, ARaisedOrSunkenFrameLeavesTheFillForTheNextShape) {
    for (uint32_t kind : {1u, 2u}) {
        Clear(kBlue);
        ObjSlot first = Make(kObjRect, 20, 20, 100, 100), second = Make(kObjRect, 120, 20, 200, 100);
        first.style = second.style = Style(kBlack, kRed, kind);
        ASSERT_EQ(ObjSend(&first, OM_PAINT, 16), 1);
        ASSERT_EQ(ObjSend(&second, OM_PAINT, 16), 1);
        EXPECT_EQ(Pixel(60, 60), kRed) << "kind " << kind;
        EXPECT_EQ(Pixel(160, 60), kRed) << "kind " << kind << ": the second shape lost its fill";
    }
}

TEST_F(ShapesTest, ShadowsSitHalfTheLinePlusFivePixelsAway) {
    ObjSlot s = Make(kObjRect, 20, 20, 100, 100);
    s.style = Style(kBlack, kRed, 0, kGreen);
    ObjSend(&s, OM_PAINT, 16);
    // The shadow (25, 25)-(105, 105), filled without a pen: up to 103.
    EXPECT_EQ(Pixel(102, 102), kGreen);
    EXPECT_EQ(Pixel(103, 103), kGreen);
    EXPECT_EQ(Pixel(104, 104), kWhite) << "five pixels for a one-pixel line";
    EXPECT_EQ(Pixel(102, 24), kWhite) << "offset down as well";
    EXPECT_EQ(Pixel(102, 25), kGreen);
    // A 6-pixel line: 3 + 5.
    Clear(kWhite);
    s.style.lineWidth = 96;
    ObjSend(&s, OM_PAINT, 16);
    EXPECT_EQ(Pixel(106, 106), kGreen);
    EXPECT_EQ(Pixel(107, 107), kWhite);
    // An ellipse's shadow is an ellipse: its bounding corner stays clear.
    Clear(kWhite);
    ObjSlot e = Make(kObjEllipse, 20, 20, 100, 100);
    e.style = Style(kBlack, kRed, 0, kGreen);
    ObjSend(&e, OM_PAINT, 16);
    EXPECT_EQ(Pixel(103, 103), kWhite);
    EXPECT_EQ(Pixel(100, 65), kGreen);
}

TEST_F(ShapesTest, EllipsesAndRoundedRectanglesKeepTheirCornersClear) {
    ObjSlot e = Make(kObjEllipse, 20, 20, 100, 100);
    e.style = Style(kBlack, kRed);
    ObjSend(&e, OM_PAINT, 16);
    EXPECT_EQ(Pixel(60, 60), kRed);
    EXPECT_EQ(Pixel(60, 20), kBlack) << "top of the circle";
    EXPECT_EQ(Pixel(23, 23), kWhite) << "the corner";
    Clear(kWhite);
    ObjSlot r = Make(kObjRoundRect, 20, 20, 100, 100);   // corner diameter 80 / 4 = 20
    r.style = Style(kBlack, kRed);
    ObjSend(&r, OM_PAINT, 16);
    EXPECT_EQ(Pixel(60, 20), kBlack);
    EXPECT_EQ(Pixel(20, 60), kBlack);
    EXPECT_EQ(Pixel(21, 21), kWhite) << "the rounded corner";
    EXPECT_EQ(Pixel(30, 30), kRed);
    EXPECT_EQ(ObjSend(&e, OM_GETTYPE), kObjEllipse);
    EXPECT_EQ(ObjSend(&r, OM_GETTYPE), kObjRoundRect);
    EXPECT_EQ(ObjSend(&r, OM_FONT, kOmQuery), 0);
}

TEST_F(ShapesTest, ShapesAreHitInsideTheirOutline) {
    ObjSlot e = Make(kObjEllipse, 20, 20, 100, 100);
    e.style = Style(kBlack, kRed);
    auto at = [](int x, int y) { return static_cast<LPARAM>(MAKELPARAM(x, y)); };
    // Browse mode asks message 124 of the default answer; design mode does not.
    ViewInstance view;
    view.mode = kViewModeDesign;
    app::CurrentView().view = &view;
    EXPECT_EQ(ObjSend(&e, OM_INTERSECTS, 0, at(60, 60)), 1);
    EXPECT_EQ(ObjSend(&e, OM_INTERSECTS, 0, at(22, 22)), 0) << "inside the bounds, outside the ellipse";
    LRect corner{0, 0, 22 * 16, 22 * 16};
    EXPECT_EQ(ObjSend(&e, OM_INTERSECTS, 1, reinterpret_cast<LPARAM>(&corner)), 0);
    LRect middle{50 * 16, 50 * 16, 70 * 16, 70 * 16};
    EXPECT_EQ(ObjSend(&e, OM_INTERSECTS, 1, reinterpret_cast<LPARAM>(&middle)), 1);
    // A transparent ellipse is hit on its frame only.
    e.style.fillColour = kColourNone;
    EXPECT_EQ(ObjSend(&e, OM_INTERSECTS, 0, at(60, 60)), 0);
    EXPECT_EQ(ObjSend(&e, OM_INTERSECTS, 0, at(21, 60)), 1);
    EXPECT_EQ(ObjSend(&e, OM_INTERSECTS, 1, reinterpret_cast<LPARAM>(&middle)), 0) << "wholly inside the hole";
    // The rectangle keeps the default test: its corner is hit.
    ObjSlot r = Make(kObjRect, 20, 20, 100, 100);
    r.style = Style(kBlack, kRed);
    EXPECT_EQ(ObjSend(&r, OM_INTERSECTS, 0, at(22, 22)), 1);
    ObjSlot rr = Make(kObjRoundRect, 20, 20, 100, 100);
    rr.style = Style(kBlack, kRed);
    EXPECT_EQ(ObjSend(&rr, OM_INTERSECTS, 0, at(20, 20)), 0);
    EXPECT_EQ(ObjSend(&rr, OM_INTERSECTS, 0, at(60, 20)), 1);
    app::CurrentView().view = nullptr;
}

TEST_F(ShapesTest, AStyleWithNoLineAndNoFillGetsABlackLine) {
    struct Case {
        uint16_t type;
        uint32_t line, fill, wantLine;
    } cases[] = {
        {kObjRect, kColourNone, kColourNone, 0},
        {kObjEllipse, kColourNone, kColourNone, 0},
        {kObjRect, kColourNone, kRed, kColourNone},
        {kObjRect, kBlue, kColourNone, kBlue},
    };
    for (const Case& c : cases) {
        ObjSlot s = Make(c.type, 20, 20, 100, 100);
        s.style = Style(c.line, c.fill);
        ObjSend(&s, OM_APPLYSTYLE, 0, 0);
        EXPECT_EQ(s.style.lineColour, c.wantLine) << c.type << " " << std::hex << c.line << " " << c.fill;
    }
}

TEST_F(ShapesTest, LinesKeepTheirDirectionAndHandles) {
    // A line over (20, 20)-(200, 200); handles are 80 units square.
    struct Case {
        POINT end;   // pixels
        bool rising;
        int upperHandle, lowerHandle;
        POINT upper, lower;
    } cases[] = {
        {{200, 20}, true, 2, 3, {200, 20}, {20, 200}},    // dragged from bottom-left to top-right
        {{20, 200}, true, 2, 3, {200, 20}, {20, 200}},    // from top-right to bottom-left
        {{200, 200}, false, 1, 4, {20, 20}, {200, 200}},  // top-left to bottom-right
        {{20, 20}, false, 1, 4, {20, 20}, {200, 200}},
    };
    for (const Case& c : cases) {
        ObjCreateParams p;
        p.rect = LRect{320, 320, 3200, 3200};
        p.end = POINT{c.end.x * 16, c.end.y * 16};
        ObjSlot s = Make(kObjLine, 0, 0, 0, 0, &p);
        EXPECT_EQ((s.flags & kLineRising) != 0, c.rising) << c.end.x << "," << c.end.y;
        EXPECT_EQ(s.flags32, 0u);
        EXPECT_EQ(ObjSend(&s, OM_HITHANDLE, 0, MAKELPARAM(c.upper.x, c.upper.y)), c.upperHandle);
        EXPECT_EQ(ObjSend(&s, OM_HITHANDLE, 0, MAKELPARAM(c.lower.x + 30, c.lower.y - 30)), c.lowerHandle);
        EXPECT_EQ(ObjSend(&s, OM_HITHANDLE, 0, MAKELPARAM(110, 110)), 0);
        const POINT other{c.rising ? 20 : 200, 20};   // the corner the line does not touch
        EXPECT_EQ(ObjSend(&s, OM_HITHANDLE, 0, MAKELPARAM(other.x, other.y)), 0);
        // Painted along its own diagonal.
        Clear(kWhite);
        s.style = Style(kBlack, kColourNone);
        ObjSend(&s, OM_PAINT, 16);
        const int onX = c.rising ? 170 : 50, offX = c.rising ? 50 : 170;
        EXPECT_EQ(Pixel(onX, 50), kBlack);
        EXPECT_EQ(Pixel(offX, 50), kWhite);
        // Hit near the line (20 units), not in the empty half of its rectangle.
        ViewInstance view;
        view.mode = kViewModeDesign;
        app::CurrentView().view = &view;
        EXPECT_EQ(ObjSend(&s, OM_INTERSECTS, 0, MAKELPARAM(onX, 50)), 1);
        EXPECT_EQ(ObjSend(&s, OM_INTERSECTS, 0, MAKELPARAM(onX + 15, 50)), 1);
        EXPECT_EQ(ObjSend(&s, OM_INTERSECTS, 0, MAKELPARAM(offX, 50)), 0);
        LRect emptyHalf{(c.rising ? 22 : 150) * 16, 22 * 16, (c.rising ? 50 : 198) * 16, 50 * 16};
        EXPECT_EQ(ObjSend(&s, OM_INTERSECTS, 1, reinterpret_cast<LPARAM>(&emptyHalf)), 0);
        LRect across{100 * 16, 100 * 16, 120 * 16, 120 * 16};
        EXPECT_EQ(ObjSend(&s, OM_INTERSECTS, 1, reinterpret_cast<LPARAM>(&across)), 1);
        app::CurrentView().view = nullptr;
    }
}

TEST_F(ShapesTest, DoubleLinesStrokeBesideTheLine) {
    struct Case {
        int x0, y0, x1, y1;
        std::vector<POINT> black, white;
    } cases[] = {
        {20, 60, 100, 60, {{60, 59}, {60, 61}}, {{60, 60}}},   // horizontal: above and below
        {60, 20, 60, 100, {{59, 60}, {61, 60}}, {{60, 60}}},   // vertical: left and right
    };
    for (const Case& c : cases) {
        Clear(kWhite);
        ObjSlot s = Make(kObjLine, c.x0, c.y0, c.x1, c.y1);
        s.style = Style(kBlack, kColourNone, 7);
        ObjSend(&s, OM_PAINT, 16);
        for (const POINT& p : c.black) EXPECT_EQ(Pixel(p.x, p.y), kBlack) << p.x << "," << p.y;
        for (const POINT& p : c.white) EXPECT_EQ(Pixel(p.x, p.y), kWhite) << p.x << "," << p.y;
    }
}

TEST_F(ShapesTest, LinesHaveNoRaisedOrSunkenFrame) {
    ObjSlot s = Make(kObjLine, 20, 20, 100, 100);
    ObjStyleBlock line{};
    line.lineWidth = 32;
    line.lineKind = 1;
    ObjSend(&s, OM_LINE, kOmSet, reinterpret_cast<LPARAM>(&line));
    EXPECT_EQ(s.style.lineKind, 0u);
    EXPECT_EQ(s.style.lineWidth, 32);
    s.style.lineKind = 2;
    ObjStyleBlock read{};
    ObjSend(&s, OM_LINE, 0, reinterpret_cast<LPARAM>(&read));
    EXPECT_EQ(read.lineKind, 0u);
    line.lineKind = 7;
    ObjSend(&s, OM_LINE, kOmSet, reinterpret_cast<LPARAM>(&line));
    EXPECT_EQ(s.style.lineKind, 7u) << "double lines stay";
    // The rectangle with frame grows by half the width plus 320.
    LRect r;
    ObjSend(&s, OM_GETRECT, 1, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.left, 320 - 16 - 320);
    EXPECT_EQ(r.bottom, 1600 + 16 + 320);
}

}  // namespace
