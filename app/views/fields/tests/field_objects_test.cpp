// Field objects in a form on the headless display: label geometry, creation,
// the format word, painting in design and browse mode, the drop-down button,
// the scroll-bar decision, text effects, borders and the object script.
#include "fields_fixture.h"

#include "fields/field_paint.h"
#include "fields/object_drawing.h"
#include "pane/layout_services.h"
#include "pane/view_paint.h"

namespace fieldtest {
namespace {

// The wparam picks the rectangle: in these tests 0 is the whole object, 2 the value box and 4 the
// label. It starts empty, so a message that is not answered gives zero sizes.
LRect Get(ObjSlot* s, WPARAM w) {
    LRect r{};
    ObjSend(s, OM_GETRECT, w, reinterpret_cast<LPARAM>(&r));
    return r;
}

int32_t Width(const LRect& r) { return r.right - r.left; }
int32_t Height(const LRect& r) { return r.bottom - r.top; }

// Changes the label bits and checks that the object grows or shrinks by the label's size while the
// value box keeps its own. Going from above to left adds the label's width and takes away its
// height.
TEST_F(FieldsTest, MovingOrHidingTheLabelKeepsTheValueBox) {
    struct Case {
        uint16_t from, to;
        int widthChange;   // +1 label width added, -1 taken, 0 none
        int heightChange;
    } cases[] = {
        {kFldLabelShown | kFldLabelAbove, kFldLabelShown | kFldLabelLeft, +1, -1},
        {kFldLabelShown | kFldLabelLeft, kFldLabelShown | kFldLabelBelow, -1, +1},
        {kFldLabelShown | kFldLabelLeft, kFldLabelShown | kFldLabelRight, 0, 0},
        {kFldLabelShown | kFldLabelAbove, kFldLabelAbove, 0, -1},
        {kFldLabelLeft, kFldLabelShown | kFldLabelLeft, +1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.from << " -> " << c.to);
        const uint16_t i = AddField(kName, Px(20), Px(20), c.from);
        ASSERT_NE(i, 0);
        ObjSlot* s = Slot(i);
        const LRect box = Get(s, 2), whole = Get(s, 0);
        // The label's size on either side (both come from the fonts).
        ObjSend(s, kFldMsgLabelBits, kOmSet, kFldLabelShown | kFldLabelLeft);
        const int32_t labelWidth = FldData(s)->labelWidth;
        ObjSend(s, kFldMsgLabelBits, kOmSet, kFldLabelShown | kFldLabelAbove);
        const int32_t labelHeight = FldData(s)->labelHeight;
        ObjSend(s, kFldMsgLabelBits, kOmSet, c.from);
        // The detour through the two sides must itself leave the value box alone, otherwise the
        // comparison below would start from a changed object.
        ASSERT_EQ(Width(Get(s, 2)), Width(box));
        ASSERT_EQ(Height(Get(s, 2)), Height(box));
        ObjSend(s, kFldMsgLabelBits, kOmSet, c.to);
        const LRect box2 = Get(s, 2), whole2 = Get(s, 0);
        EXPECT_GT(labelWidth, 0);
        EXPECT_GT(labelHeight, 0);
        EXPECT_EQ(Width(box2), Width(box));
        EXPECT_EQ(Height(box2), Height(box));
        EXPECT_EQ(Width(whole2) - Width(whole), c.widthChange * labelWidth);
        EXPECT_EQ(Height(whole2) - Height(whole), c.heightChange * labelHeight);
        // The label rectangle lies on its side of the value box.
        if (c.to & kFldLabelShown) {
            const LRect label = Get(s, 4);
            // Label and value box share an edge with no gap. The default branch is the label
            // above.
            switch (c.to & kFldLabelSideMask) {
                case kFldLabelLeft: EXPECT_EQ(label.right, box2.left); break;
                case kFldLabelRight: EXPECT_EQ(label.left, box2.right); break;
                case kFldLabelBelow: EXPECT_EQ(label.top, box2.bottom); break;
                default: EXPECT_EQ(label.bottom, box2.top); break;
            }
        }
        // Removed so that the next case's object is alone in the layout.
        ObjRemoveFromLayout(Layout(), i, false, true);
    }
}

TEST_F(FieldsTest, CreationBindsTheFieldAndRightAlignsNumbers) {
    // Text keeps the alignment of the default style it was made with.
    const uint16_t plain = ObjStyleFromPreferences().font.style & kFontAlignMask;
    // If the default style were already right-aligned, the number case would prove nothing.
    ASSERT_NE(plain, kFontRightAligned);
    struct Case {
        uint32_t field;
        uint16_t alignment;
        uint16_t memo;
        const char* label;
    } cases[] = {
        {kName, plain, 0, "NAME"},
        {kAge, kFontRightAligned, 0, "AGE"},
        {kNotes, plain, kFldMemo, "NOTES"},
    };
    // kAge is the numeric field and the only one made right-aligned; kNotes alone gets the
    // kFldMemo bit. Both follow from the bound field, since AddField is called in the same way for
    // all three.
    for (const Case& c : cases) {
        const uint16_t i = AddField(c.field, Px(10), Px(10));
        ObjSlot* s = Slot(i);
        EXPECT_EQ(s->font.style & kFontAlignMask, c.alignment) << c.label;
        EXPECT_EQ(s->flags & kFldMemo, c.memo) << c.label;
        EXPECT_EQ(s->flags & kFldListMask, kFldListCombo) << "new fields present value lists as combo boxes";
        EXPECT_EQ(s->flags32, kFld32New);
        EXPECT_EQ(ObjSend(s, OM_GETFIELD, kOmQuery), static_cast<intptr_t>(c.field));
        char label[64] = {};
        ObjSend(s, kFldMsgLabelText, 0x40, reinterpret_cast<LPARAM>(label));
        EXPECT_STREQ(label, c.label) << "the label defaults to the field's name";
        EXPECT_EQ(FldData(s)->lookup[0], kNoFieldId);
    }
    // A rectangle without width is refused.
    ObjSlot* s = Slot(AddField(kName, Px(10), Px(60)));
    const LRect before = s->rect;
    // Left equals right here, while the height is valid, so the missing width alone must make
    // OM_SETRECT leave the object unchanged.
    LRect flat{Px(1), Px(1), Px(1), Px(30)};
    ObjSend(s, OM_SETRECT, 0, reinterpret_cast<LPARAM>(&flat));
    EXPECT_EQ(s->rect.right, before.right);
}

// The format word has bits above the low 13 that a plain query hides: 0x7ABC & 0x1FFF = 0x1ABC.
// With 0x20000 in the wparam the upper bits come back too.
TEST_F(FieldsTest, FormatWordQueriesMaskTheirBits) {
    ObjSlot* s = Slot(AddField(kBorn, Px(10), Px(10)));
    ObjSend(s, kFldMsgFormat, kOmSet, 0x7ABC);
    struct Case {
        WPARAM query;
        intptr_t answer;
    } cases[] = {
        {kOmQuery, 0x1ABC},
        {kOmQuery | 8, 0x1ABC},
        {kOmQuery | 0x20000, 0x7ABC},
        {kOmQuery | 0x20008, 0x7ABC},
    };
    for (const Case& c : cases) EXPECT_EQ(ObjSend(s, kFldMsgFormat, c.query), c.answer) << std::hex << c.query;
    // Sets the format to 5 with wparam 8, which is stored as 0x8005. Callers asking in the plain
    // way still see 5.
    ObjSend(s, kFldMsgFormat, kOmSet | 8, 0x0005);
    EXPECT_EQ(ObjSend(s, kFldMsgFormat, kOmQuery | 0x20008), 0x8005) << "wparam 8 sets the mark bit";
    EXPECT_EQ(ObjSend(s, kFldMsgFormat, kOmQuery), 0x0005) << "a plain query: the low 13 bits only";
}

// Messages 64 and 65 as a field object sends them to itself.
std::vector<std::pair<UINT, WPARAM>>* scrollLog = nullptr;
// Notes the two scroll bar messages and then passes everything on to the real procedure, so the
// object behaves as usual. It takes effect only on an object whose proc has been set to it.
intptr_t RecordingProc(ObjSlot* s, UINT m, WPARAM w, LPARAM l) {
    if ((m == kFldMsgShowScrollBar || m == kFldMsgHideAux) && scrollLog) scrollLog->push_back({m, w});
    return FieldObjProc(s, m, w, l);
}

// Counts pixels that are not white in a band along the top edge for the frame, and inside the box
// for the text. The edges are left out of the inner count so that a frame cannot pass for text.
TEST_F(FieldsTest, DesignShowsTheNameInADottedBoxBrowseTheValueWithout) {
    records_.values[kName] = "Alice";
    ObjSlot* s = Slot(AddField(kName, Px(20), Px(20)));
    const LRect box = Get(s, 2);
    const int top = ToPx(box.top), left = ToPx(box.left), right = ToPx(box.right);
    Repaint();
    EXPECT_EQ(CountNot(left + 2, top, right - 2, top + 1, 0xFFFFFF), 0) << "browse: no frame on the value box";
    EXPECT_GT(CountNot(left + 1, top + 1, right - 1, ToPx(box.bottom) - 1, 0xFFFFFF), 0) << "the value drawn";

    // The same box in design mode: the name instead of the value, dotted.
    records_.values[kName] = "";
    View()->mode = kViewModeDesign;
    Repaint();
    const int dots = CountNot(left, top, right, top + 1, 0xFFFFFF);
    EXPECT_GT(dots, 0) << "design: a dotted frame";
    EXPECT_LT(dots, right - left) << "dotted, not solid";
    EXPECT_GT(CountNot(left + 1, top + 1, right - 1, ToPx(box.bottom) - 1, 0xFFFFFF), 0) << "the field's name";
}

// The button needs both the drop-down presentation and kFld32DropButton; the cases take away one
// of the two at a time.
TEST_F(FieldsTest, TheDropDownButtonNeedsItsFlag) {
    const uint32_t face = GetSysColor(COLOR_BTNFACE);
    // GetSysColor returns blue in the high byte and red in the low one. The two are exchanged
    // because the pixel count compares colours with red on top.
    const uint32_t faceRgb = ((face & 0xFF) << 16) | (face & 0xFF00) | ((face >> 16) & 0xFF);
    struct Case {
        uint16_t presentation;
        uint32_t flags32;
        bool button;
    } cases[] = {
        {kFldListDropDown, kFld32DropButton, true},
        {kFldListDropDown, 0, false},
        {kFldListCombo, kFld32DropButton, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.presentation << " " << c.flags32);
        const uint16_t i = AddField(kName, Px(20), Px(20), kFldLabelShown | kFldLabelLeft, 20);
        ObjSlot* s = Slot(i);
        s->flags = static_cast<uint16_t>((s->flags & ~kFldListMask) | c.presentation);
        s->flags32 |= c.flags32;
        const LRect box = Get(s, 2);
        Repaint();
        const int right = ToPx(box.right);
        // CountNot counts pixels that differ, so the face pixels are the area less that count: a
        // strip 8 pixels wide at the right of the box, times its height without the top and bottom
        // rows.
        const int faces =
            static_cast<int>((ToPx(box.bottom) - ToPx(box.top) - 2) * 8) -
            CountNot(right - 10, ToPx(box.top) + 1, right - 2, ToPx(box.bottom) - 1, faceRgb);
        if (c.button) EXPECT_GT(faces, 10);
        else EXPECT_EQ(faces, 0);
        ObjRemoveFromLayout(Layout(), i, false, true);
    }
}

// Paints the same field three times and reads from the messages it sends itself whether it wants a
// scroll bar: long value on screen, long value printed, short value.
TEST_F(FieldsTest, ALongValueScrollsInTheFormBodyAndPrintsItsFirstLines) {
    std::string lines;
    // Twelve lines, each with its line end, hence the 13 expected below.
    for (int i = 0; i < 12; ++i) lines += "line " + std::to_string(i) + "\n";
    records_.values[kNotes] = lines;
    ObjSlot* s = Slot(AddField(kNotes, Px(20), Px(20)));
    // The object sends these messages to itself through its procedure, so replacing that is enough
    // to see them.
    s->proc = RecordingProc;
    std::vector<std::pair<UINT, WPARAM>> log;
    scrollLog = &log;
    HDC dc = GetDC(pane_);
    app::CurrentView().drawDC = dc;
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1440, 1440, nullptr);
    // Maps the DC to twips, the units in which the object is painted.
    SetViewportExtEx(dc, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), nullptr);
    PaintFrame frame;
    frame.record = &row_;
    frame.panel = Layout()->root;
    ObjSend(s, OM_PAINT, 0x10, reinterpret_cast<LPARAM>(&frame));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].first, kFldMsgShowScrollBar) << "the body of a form scrolls a long value";
    EXPECT_EQ(log[0].second, 13u) << "the text's lines + 1";
    log.clear();
    ObjSend(s, OM_PAINT, 0x30, reinterpret_cast<LPARAM>(&frame));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].first, kFldMsgHideAux) << "printed: the first lines, no scroll bar";
    log.clear();
    records_.values[kNotes] = "short";
    ObjSend(s, OM_PAINT, 0x10, reinterpret_cast<LPARAM>(&frame));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].first, kFldMsgHideAux) << "a value that fits needs none";
    // The vector is local and the DC is about to be released, so neither pointer may remain set
    // after the test.
    scrollLog = nullptr;
    app::CurrentView().drawDC = nullptr;
    ReleaseDC(pane_, dc);
}

// Raised and sunken text is drawn several times with small offsets, and the returned number tells
// how many. The pixel up and left of the glyph then shows which colour lies on that side.
TEST_F(FieldsTest, RaisedAndSunkenTextDrawInFourPassesPlainInOne) {
    HDC dc = GetDC(pane_);
    struct Case {
        uint16_t style;
        int passes;
        uint32_t aboveLeft;   // the colour one pixel up and left of the glyph
    } cases[] = {{0, 1, 0xFFFFFF}, {kFontRaised, 4, 0xFFFFFF}, {kFontSunken, 4, 0x000000}};
    for (const Case& c : cases) {
        RECT all{0, 0, 200, 60};
        // A grey ground, so that both the white and the black pass stand out against it.
        HBRUSH grey = CreateSolidBrush(0x808080);
        FillRect(dc, &all, grey);
        DeleteObject(grey);
        StyleWithFont style;
        style.font.style = c.style;
        // COLORREF keeps red in the lowest byte, so this is pure red, a colour that neither the
        // ground nor the effects use.
        SetTextColor(dc, 0x0000FF);
        SetBkMode(dc, TRANSPARENT);
        EXPECT_EQ(DrawTextWithEffect(dc, style, 20, 20, 0, nullptr, "I", 1, 1), c.passes) << c.style;
        // The white or black pass shows beside the glyph's first column.
        int y0 = -1, x0 = -1;
        // Goes row by row from the top and stops at the first red pixel, which is the top left
        // corner of the letter "I".
        for (int y = 15; y < 50 && y0 < 0; ++y)
            for (int x = 15; x < 40; ++x)
                if ((GetPixel(dc, x, y) & 0xFFFFFF) == 0x0000FF) {   // red
                    y0 = y, x0 = x;
                    break;
                }
        ASSERT_GE(y0, 0) << "the text in its own colour";
        const uint32_t beside = GetPixel(dc, x0 - 1, y0 - 1) & 0xFFFFFF;
        if (c.style) EXPECT_EQ(beside, c.aboveLeft) << c.style;
        else EXPECT_EQ(beside, 0x808080u) << "no effect: the background";
    }
    ReleaseDC(pane_, dc);
}

// Draws each kind of border on white and reads three pixels inwards from the top and left edges.
// The middle of each edge is used, at x 70 and y 50, to keep away from the corners.
TEST_F(FieldsTest, BordersDrawSinglesRaisedSunkenAndDoubleLines) {
    HDC dc = GetDC(pane_);
    struct Case {
        uint32_t kind;
        uint16_t sides;
        // The top edge's outer and inner pixels, and the left edge's,
        // from the outside in.
        uint32_t top[3];
        // A double line reads as line, gap, line. Raised and sunken frames take their own greys,
        // black and white, not the blue of the style.
        uint32_t left[3];
    } cases[] = {
        {0, 0xF, {0x0000FF, 0xFFFFFF, 0xFFFFFF}, {0x0000FF, 0xFFFFFF, 0xFFFFFF}},
        {0, 0x1, {0x0000FF, 0xFFFFFF, 0xFFFFFF}, {0x0000FF, 0xFFFFFF, 0xFFFFFF}},
        {0, 0x4, {0x0000FF, 0xFFFFFF, 0xFFFFFF}, {0x0000FF, 0xFFFFFF, 0xFFFFFF}},
        {kLineDouble, 0xF, {0x0000FF, 0xFFFFFF, 0x0000FF}, {0x0000FF, 0xFFFFFF, 0x0000FF}},
        {kLineRaised, 0xF, {0xC0C0C0, 0xFFFFFF, 0xFFFFFF}, {0xC0C0C0, 0xFFFFFF, 0xFFFFFF}},
        {kLineSunken, 0xF, {0x808080, 0x000000, 0xFFFFFF}, {0x808080, 0x000000, 0xFFFFFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " sides " << c.sides);
        RECT all{0, 0, 200, 200};
        HBRUSH white = CreateSolidBrush(0xFFFFFF);
        FillRect(dc, &all, white);
        DeleteObject(white);
        // The width of 16 together with the scale of 16 passed below gives a line of one pixel.
        const ObjStyleBlock style{0xFF0000, 0xFFFFFF, 0, kColourNone, 16, c.kind};   // blue line, 1 pixel
        ObjDrawBorder(dc, RECT{20, 20, 120, 80}, style, c.sides, 1, 16);
        for (int k = 0; k < 3; ++k) {
            const uint32_t topPixel = GetPixel(dc, 70, 20 + k) & 0xFFFFFF;
            const uint32_t leftPixel = GetPixel(dc, 20 + k, 50) & 0xFFFFFF;
            // COLORREF reads back as 0x00BBGGRR.
            auto rgb = [](uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); };
            // Bit 1 of the sides is the top and bit 4 the left; an edge whose bit is missing must
            // stay white at all three depths.
            if (c.sides & 1) EXPECT_EQ(rgb(topPixel), c.top[k]) << "top " << k;
            else EXPECT_EQ(rgb(topPixel), 0xFFFFFFu) << "no top side";
            if (c.sides & 4) EXPECT_EQ(rgb(leftPixel), c.left[k]) << "left " << k;
            else EXPECT_EQ(rgb(leftPixel), 0xFFFFFFu) << "no left side";
        }
    }
    // A raised frame's bottom and right edges are dark outside, black inside.
    ObjDrawBorder(dc, RECT{20, 20, 120, 80}, ObjStyleBlock{0, 0xFFFFFF, 0, kColourNone, 16, kLineRaised}, 0xF, 1, 16);
    EXPECT_EQ(GetPixel(dc, 70, 79) & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(GetPixel(dc, 70, 78) & 0xFFFFFF, 0x000000u);
    ReleaseDC(pane_, dc);
}

// Saves an object to memory and loads it into a second slot, then tries a shortened copy. Format,
// label and lookup are changed from their defaults first, so values that were not carried over
// would show.
TEST_F(FieldsTest, TheObjectScriptCarriesTheBlock) {
    ObjSlot* s = Slot(AddField(kBorn, Px(10), Px(10)));
    ObjSend(s, kFldMsgFormat, kOmSet, 0x2003);
    ObjSend(s, kFldMsgLabelText, 0x20, reinterpret_cast<LPARAM>("Born on"));
    uint32_t lookup[4] = {kName, kAge, kNoFieldId, kNoFieldId};
    ObjSend(s, kFldMsgLookup, kOmSet | 0x40, reinterpret_cast<LPARAM>(lookup));
    MemBuf buf;
    ASSERT_EQ(ObjSend(s, OM_SAVE, 0, reinterpret_cast<LPARAM>(&buf)), 1);
    ObjSlot copy;
    // The template gives the slot its procedure, without which it could not receive OM_LOAD.
    FldInitTemplate(&copy);
    ASSERT_EQ(ObjSend(&copy, OM_LOAD, 0, reinterpret_cast<LPARAM>(&buf)), 1);
    const FldObjData* d = FldData(&copy);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->field, kBorn);
    EXPECT_EQ(d->format, 0x2003);
    EXPECT_EQ(d->label, "Born on");
    EXPECT_EQ(d->lookup[1], kAge);
    // Loading must use up exactly what saving wrote; a difference would put whatever follows in a
    // script out of step.
    EXPECT_EQ(buf.readPos, buf.bytes.size());
    ObjSend(&copy, OM_DESTROY);
    // A cut script is refused, not read past.
    MemBuf cut = buf;
    cut.bytes.resize(cut.bytes.size() - 3);
    // The first load moved the read position to the end and the copy took it over, so it goes back
    // to the start. Otherwise the load would fail for lack of data and not because of the cut.
    cut.readPos = 0;
    ObjSlot other;
    FldInitTemplate(&other);
    EXPECT_EQ(ObjSend(&other, OM_LOAD, 0, reinterpret_cast<LPARAM>(&cut)), 0);
    // A refused load must not leave a partly filled block on the object.
    EXPECT_EQ(FldData(&other), nullptr);
    ObjSend(&other, OM_DESTROY);
}

}  // namespace
}  // namespace fieldtest
