// Text objects hand their work to the text operations (a recording stand-in
// here) and keep their block; buttons take the default label, grow to it,
// stay visible in page view on screen and press; the stored records of
// texts, buttons and check boxes read back as written, and old text
// records get the upgrade steps and no shadow.
#include "shapes_fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "doc_file.h"
#include "layout/layouts.h"
#include "objects/obj_list.h"
#include "platform/win_memory.h"
#include "neighbours.h"
#include "shapes/button_object.h"
#include "shapes/check_box.h"
#include "shapes/check_box_data.h"
#include "shapes/object_common.h"
#include "shapes/text_object.h"
#include "shapes/text_operations.h"

using namespace shapes_test;

namespace {

// Stands in for the text operations: an override logs its name and returns 7, a value the tests
// can tell from the 0 and 1 that the object procedure answers by itself. TextObjCreate,
// TextObjSetText and TextStreamRead are not overridden, so creation and reading still run the base
// versions.
struct Recording : TextObjectOps {
    std::vector<std::string> calls;
    std::vector<uint32_t> upgrades;
    intptr_t Note(const char* name, intptr_t result = 7) {
        calls.push_back(name);
        return result;
    }
    intptr_t TextObjDragCreate(ObjSlot*, WPARAM, LPARAM) override { return Note("DragCreate"); }
    intptr_t TextObjPaint(ObjSlot*, WPARAM, LPARAM) override { return Note("Paint"); }
    intptr_t TextObjEdit(ObjSlot*, WPARAM, LPARAM) override { return Note("Edit"); }
    intptr_t TextObjFieldRef(ObjSlot*, WPARAM, LPARAM) override { return Note("FieldRef"); }
    intptr_t TextObjFocus(ObjSlot*, WPARAM, LPARAM) override { return Note("Focus"); }
    intptr_t TextObjInsertField(ObjSlot*, WPARAM, LPARAM) override { return Note("InsertField"); }
    intptr_t TextObjCmdEnabled(ObjSlot*, WPARAM, LPARAM) override { return Note("CmdEnabled"); }
    intptr_t TextObjTabs(ObjSlot*, WPARAM, LPARAM) override { return Note("Tabs"); }
    intptr_t TextObjFont(ObjSlot*, WPARAM, LPARAM) override { return Note("Font"); }
    intptr_t TextObjGetStyle(ObjSlot*, WPARAM, LPARAM) override { return Note("GetStyle"); }
    intptr_t TextObjApplyStyle(ObjSlot*, WPARAM, LPARAM) override { return Note("ApplyStyle"); }
    intptr_t TextObjMinSize(ObjSlot*, WPARAM, LPARAM) override { return Note("MinSize"); }
    intptr_t TextObjFieldIds(ObjSlot*, WPARAM, LPARAM) override { return Note("FieldIds"); }
    intptr_t TextObjGetText(ObjSlot*, WPARAM, LPARAM) override { return Note("GetText"); }
    intptr_t TextObjPutText(ObjSlot*, WPARAM, LPARAM) override { return Note("PutText"); }
    intptr_t TextObjHtml(ObjSlot*, WPARAM, LPARAM) override { return Note("Html"); }
    intptr_t TextObjAlign(ObjSlot*, WPARAM, LPARAM) override { return Note("Align"); }
    intptr_t TextParaFromStyle(ObjSlot*, WPARAM, LPARAM) override { return Note("Para"); }
    // Upgrade steps go to a list of their own, because the tests compare the formats and their
    // order, and the call log stays free of them.
    void TextUpgradeStep(ObjSlot*, uint32_t format) override { upgrades.push_back(format); }
    void RulerRefresh(HWND) override { calls.push_back("Ruler"); }
};

// Keeps the macro number as it arrives at MacQueueRun, which is not the number stored in the
// object (see the button test, where 5 becomes 4).
struct MacroLog : app::MacroServices {
    std::vector<int> queued;
    void MacQueueRun(DocumentRecord*, int macro, void*) override { queued.push_back(macro); }
};

class TextObjects : public ShapesTest {
protected:
    void SetUp() override {
        ShapesTest::SetUp();
        // The installed pointer refers to a member of this test object, so TearDown must take it
        // out before the object is destroyed.
        InstallTextObjectOps(&ops_);
    }
    void TearDown() override {
        InstallTextObjectOps(nullptr);
        ShapesTest::TearDown();
    }
    // The rectangle is pixels (20, 20)-(200, 50). It travels in the creation parameters, so the
    // zeros handed to Make have no effect.
    ObjSlot MakeText(const char* text) {
        ObjCreateParams p;
        p.rect = LRect{320, 320, 3200, 800};
        p.text = text;
        return Make(kObjText, 0, 0, 0, 0, &p);
    }
    Recording ops_;
};

TEST_F(TextObjects, MessagesGoToTheTextOperations) {
    ObjSlot s = MakeText("Hello");
    ASSERT_NE(s.typeData, nullptr);
    EXPECT_STREQ(TextBlockBody(s.typeData), "Hello") << "the least creation: a plain block";
    // Five letters of "Hello" and two more bytes follow the head.
    EXPECT_EQ(TypeDataSize(s.typeData), kTextBlockHead + 5 + 2);
    struct Case {
        // Several messages share one operation: 57 and 75 both apply a style, 74 and 91 both get
        // one, and 70, 73 and 85 all ask for field ids. A change to the switch in TextObjProc has
        // to keep these groups together.
        UINT message;
        const char* op;
    } cases[] = {
        {8, "DragCreate"}, {15, "Edit"},       {17, "FieldRef"},   {21, "InsertField"}, {39, "CmdEnabled"},
        {41, "Align"},     {43, "Tabs"},       {48, "Font"},       {57, "ApplyStyle"},  {75, "ApplyStyle"},
        {74, "GetStyle"},  {91, "GetStyle"},   {61, "MinSize"},    {70, "FieldIds"},    {73, "FieldIds"},
        {85, "FieldIds"},  {87, "GetText"},    {88, "PutText"},    {119, "Html"},       {23, "Para"},
    };
    for (const Case& c : cases) {
        // The log is emptied for each message so that the size check proves one message makes
        // exactly one call.
        ops_.calls.clear();
        // A result of 7 shows that the operation's own return value comes back unchanged. Message
        // 23 would also notify an edit window, but no view is current, so just the operation is
        // called.
        EXPECT_EQ(ObjSend(&s, c.message, 3, 0), 7) << c.message;
        ASSERT_EQ(ops_.calls.size(), 1u) << c.message;
        EXPECT_EQ(ops_.calls[0], c.op) << c.message;
    }
    ops_.calls.clear();
    for (UINT m : {30u, 71u}) EXPECT_EQ(ObjSend(&s, m), 0) << m;
    // 0x303 is inside the clipboard range but there is no edit window to take it; 0x304 falls
    // outside the range 0x300 to 0x303. Both end in 0 without reaching the operations.
    EXPECT_EQ(ObjSend(&s, OM_EDITCMD, 0x303), 0) << "clear";
    EXPECT_EQ(ObjSend(&s, OM_EDITCMD, 0x304), 0) << "undo";
    EXPECT_EQ(ObjSend(&s, OM_GETTYPE), kObjText);
    EXPECT_TRUE(ops_.calls.empty());
    // The two 12-bit attribute values and the vertical flag of the block.
    EXPECT_EQ(ObjSend(&s, 113, kOmSet, 0x1ABC), 0xABC);
    // 0x1ABC loses its top digit to the 12-bit mask, giving 0xABC; the upper four bits of flags
    // are not part of the value.
    EXPECT_EQ(s.flags & 0xFFF, 0xABC);
    // Message 46 does the same with the low bits of flags32: 0xF123 is stored as 0x123, and a
    // query reads it back without changing it.
    EXPECT_EQ(ObjSend(&s, 46, kOmSet, 0xF123), 0x123);
    EXPECT_EQ(ObjSend(&s, 46, kOmQuery), 0x123);
    EXPECT_EQ(ObjSend(&s, 103, kOmQuery), 0);
    ObjSend(&s, 103, kOmSet, 1);
    // The vertical flag lives in the type block, in bit 0x40 of its third byte, and not in the
    // slot.
    EXPECT_EQ(static_cast<const uint8_t*>(s.typeData)[2] & 0x40, 0x40);
    EXPECT_EQ(ObjSend(&s, 103, kOmQuery), 1);
    ObjSend(&s, OM_DESTROY);
    // Destroying must leave a null pointer behind, so that a slot destroyed and used again holds
    // no stale block.
    EXPECT_EQ(s.typeData, nullptr);
    EXPECT_EQ(s.proc, nullptr);
}

TEST_F(TextObjects, PaintingFocusAndTheObjectInEdit) {
    ObjSlot s = MakeText("Hi");
    // With no current view InEdit is false, so the paint reaches the operation.
    EXPECT_EQ(ObjSend(&s, OM_PAINT, 16), 7);
    EXPECT_EQ(ops_.calls.back(), "Paint");
    ops_.calls.clear();
    // This bit makes ShapePaintSkipped answer true, and the procedure returns 0 before the
    // operation is called.
    s.flags32 |= 0x10000000;   // hidden while data shows outside design
    EXPECT_EQ(ObjSend(&s, OM_PAINT, 16), 0);
    s.flags32 = 0;
    // Focus: asked of the view in design mode, not in browse mode with 0x10.
    ViewInstance view;
    // In data mode a request with 0x10 is turned down before anything is called, which is why the
    // log stays empty.
    view.mode = kViewModeData;
    app::CurrentView().view = &view;
    EXPECT_EQ(ObjSend(&s, OM_FOCUSIN, 0x10), 0);
    EXPECT_TRUE(ops_.calls.empty());
    view.mode = kViewModeDesign;
    ObjSend(&s, OM_FOCUSIN, 0x10);
    // The order counts: the ruler is refreshed after the text has taken the focus. It is refreshed
    // even though this view has no edit window.
    EXPECT_EQ(ops_.calls, (std::vector<std::string>{"Focus", "Ruler"}));
    // The view is a local variable, so the global pointer to it is cleared before the test
    // returns.
    app::CurrentView().view = nullptr;
    ObjSend(&s, OM_DESTROY);
}

// A window procedure gets no pointer to the test, so the point is shared through a function
// static. The test sets it to -1 before the press, which is not the value expected afterwards.
LPARAM& ForwardedPoint() {
    static LPARAM point = -1;
    return point;
}
LRESULT CALLBACK RecordPress(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // Just the button press is noted; messages sent during creation and destruction go to the
    // default procedure and leave the point alone.
    if (m == WM_LBUTTONDOWN) ForwardedPoint() = lp;
    return DefWindowProcA(w, m, wp, lp);
}

// A press forwarded to the text's edit window arrives in its pixels, also
// outside painting, when the window's DC has no mapping (15 twips to a
// pixel at 96 dpi): layout point 4800, 9600 is twips 300, 600.
TEST_F(TextObjects, AForwardedPressArrivesInTheEditWindowsPixels) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordPress;
    wc.lpszClassName = "TextForwardTestEdit";
    RegisterClassA(&wc);
    // The window is created without WS_VISIBLE and is not shown, yet it can receive sent messages.
    HWND edit = CreateWindowExA(0, "TextForwardTestEdit", "", WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    HDC plain = GetDC(edit);
    // The test depends on this: in MM_TEXT the DC converts nothing, so a conversion left to the DC
    // would hand over 300, 600 instead of pixels.
    ASSERT_EQ(GetMapMode(plain), MM_TEXT);
    ViewInstance view;
    view.mode = kViewModeDesign;
    view.editWindow = edit;
    app::CurrentView().view = &view;
    app::CurrentView().paintDC = plain;
    // Replaces the fixture's 1, so window units are now twips and differ from pixels.
    ObjDrawing().pixel = 15;
    ObjSlot s = MakeText("Hi");
    TextMouseForward press;
    press.message = WM_LBUTTONDOWN;
    press.point = POINT{4800, 9600};
    ForwardedPoint() = -1;
    // The window belongs to this thread, so SendMessage runs RecordPress before ObjSend returns
    // and the point can be checked at once.
    ObjSend(&s, 20, 0, reinterpret_cast<LPARAM>(&press));
    // 4800 / 16 = 300 twips and 300 / 15 = 20 pixels; 9600 / 16 = 600 and 600 / 15 = 40.
    EXPECT_EQ(ForwardedPoint(), MAKELPARAM(20, 40));
    ObjSend(&s, OM_DESTROY);
    // The context gives up the DC and the view before the DC is released and the window destroyed.
    app::CurrentView().paintDC = nullptr;
    app::CurrentView().view = nullptr;
    ReleaseDC(edit, plain);
    DestroyWindow(edit);
}

TEST_F(TextObjects, PrintedExtentAndPlacementLabels) {
    ObjSlot s = MakeText("x");
    TextMeasureRecord record;
    // A new text has neither bit of 0x6000 set, so Measure returns 0 before it paints, and the
    // empty log confirms it.
    EXPECT_EQ(ObjSend(&s, 53, 0, reinterpret_cast<LPARAM>(&record)), 0) << "without the sizing bits";
    EXPECT_TRUE(ops_.calls.empty());
    // 0x2000 is one of the two sizing bits; either is enough for Measure to go on.
    s.flags = 0x2000;
    EXPECT_EQ(ObjSend(&s, 53, 0, reinterpret_cast<LPARAM>(&record)), 1);
    EXPECT_EQ(ops_.calls, std::vector<std::string>{"Paint"});
    // The placed rectangle is in window units, here pixels: 320 / 16 = 20 and 3200 / 16 = 200.
    EXPECT_EQ(record.placed.left, 20);
    EXPECT_EQ(record.placed.right, 200);
    // Label text (63) only for a text in area 1 while the placement list is in use.
    char text[16] = {};
    // No view is current here and the text is not in area 1, so the query is answered with 0 and
    // no other object is asked.
    EXPECT_EQ(ObjSend(&s, 63, kOmQuery, reinterpret_cast<LPARAM>(text)), 0);
    ObjSend(&s, OM_DESTROY);
}

TEST_F(TextObjects, StyleGoesThroughSevenOrNinetyFive) {
    ObjSlot s = MakeText("x");
    // Repeats the layout of TextStyleBlock, which is private to the text object's source. The
    // procedure casts the pointer to that type, so the order and types of the fields must stay the
    // same in both places.
    struct Block {
        ObjStyleBlock style;
        ObjFontPart font;
        uint16_t flags;
    } b{};
    s.flags = 0x0123;
    // A query returns 1 and fills the block, while a set returns 0, so the result alone doesn't
    // mean failure.
    EXPECT_EQ(ObjSend(&s, OM_STYLE, 0, reinterpret_cast<LPARAM>(&b)), 1);
    // The flags word is copied whole, border bits included.
    EXPECT_EQ(b.flags, 0x0123);
    EXPECT_EQ(ObjSend(&s, 95, 0, reinterpret_cast<LPARAM>(&b)), 0) << "not a placement label";
    b.style.fillColour = kRed;
    ops_.calls.clear();
    // The high word of w is 0x2002. Its bit 2 selects the fill, so the red arrives in the slot,
    // and 0x2000 is the bit that makes Style call TextObjApplyStyle after the default has stored
    // the values.
    EXPECT_EQ(ObjSend(&s, OM_STYLE, kOmSet | (WPARAM{2} << 16) | 0x20000000, reinterpret_cast<LPARAM>(&b)), 0);
    EXPECT_EQ(s.style.fillColour, kRed);
    EXPECT_EQ(ops_.calls.back(), "ApplyStyle");
    // A placement label of area 1 answers 95 and not 7.
    ViewInstance view;
    // One of three conditions for a placement label; the part code and the part flag set below are
    // the others. With one missing, the text goes on answering message 7.
    view.options = 0x80;
    app::CurrentView().view = &view;
    s.part.code = kPartAreaHeader;
    s.partFlags = 0x8000;
    // The same block that was filled a moment ago is now refused by message 7, and 95 answers 1 in
    // its place.
    EXPECT_EQ(ObjSend(&s, OM_STYLE, 0, reinterpret_cast<LPARAM>(&b)), 0);
    EXPECT_EQ(ObjSend(&s, 95, 0, reinterpret_cast<LPARAM>(&b)), 1);
    app::CurrentView().view = nullptr;
    ObjSend(&s, OM_DESTROY);
}

// Message 41 of a text object is its border word, kept in the low five
// bits of the flags; a new text starts with its four sides on.
TEST_F(ShapesTest, TextBordersAreTheLowFlagBits) {
    ObjCreateParams p;
    p.rect = LRect{320, 320, 3200, 800};
    p.text = "Hello";
    // This test runs on ShapesTest so that the recording operations are not installed; they would
    // answer 7 and leave the flags alone.
    ObjSlot s = Make(kObjText, 0, 0, 0, 0, &p);
    uint16_t bits = 0;
    EXPECT_EQ(ObjSend(&s, OM_ALIGN, kOmQuery, reinterpret_cast<LPARAM>(&bits)), 1);
    // 15 is the four low bits, one for each side; the fifth bit, 0x10, is off.
    EXPECT_EQ(bits, 15);
    // A bit outside the low five, set to show that both ways of writing the border preserve it.
    s.flags |= 0x0800;
    // The high word of w is a mask. The value 0x1F has all five bits on, but mask 0x10 lets one
    // through: 0x080F becomes 0x081F.
    ObjSend(&s, OM_ALIGN, kOmSet | (0x10u << 16), 0x1F);
    EXPECT_EQ(s.flags, 0x081F) << "only the masked bit changes";
    // Without a mask the whole five-bit border is replaced: 0x1F gives way to 0x02 and 0x0800
    // stays.
    ObjSend(&s, OM_ALIGN, kOmSet, 0x02);
    EXPECT_EQ(s.flags, 0x0802);
    ObjSend(&s, OM_DESTROY);
}

TEST_F(ShapesTest, ButtonsTakeTheDefaultLabelAndGrowToIt) {
    ObjCreateParams p;
    // Too small for a label on purpose, so the size found afterwards must come from the button's
    // growth. No text is given, which brings in the default label.
    p.rect = LRect{320, 320, 352, 352};   // 2 x 2 pixels
    ObjSlot b = Make(kObjButton, 0, 0, 0, 0, &p);
    char expected[64] = {};
    // Checked first, because a string that failed to load would leave nothing to compare the label
    // with.
    ASSERT_GT(app::UtilLoadString(kButtonDefaultLabel, expected, sizeof expected), 0);
    EXPECT_STREQ(static_cast<const char*>(b.typeData), expected);
    EXPECT_EQ(b.flags & 0x8000, 0x8000) << "hidden in page view";
    EXPECT_EQ(b.flags32 & 0x80000000u, 0x80000000u) << "but shown there on screen";
    SIZE extent{};
    // Puts the button's own font into the drawing DC; measured with another font, the extent would
    // say nothing about the size the button chose.
    DrawSelectObjectPens(StyleOfSlot(&b), 1);
    GetTextExtentPoint32A(dc_, expected, static_cast<int>(std::strlen(expected)), &extent);
    // The extent is in pixels and the rectangle in layout units, hence the 16. The button must be
    // at least two text heights high and strictly wider than its label.
    EXPECT_GE(b.rect.bottom - b.rect.top, 2 * extent.cy * 16);
    EXPECT_GT(b.rect.right - b.rect.left, extent.cx * 16);
    // On screen in page view it shows; elsewhere (the printed page) it hides.
    ViewInstance view;
    view.options = kViewOptPageView;
    app::CurrentView().view = &view;
    // The flag 0x8000 is set in both queries, so the answer turns on the view: 0, not hidden, with
    // the page view option and 1 without it.
    EXPECT_EQ(ObjSend(&b, OM_PAGEHIDE, kOmQuery), 0);
    view.options = 0;
    EXPECT_EQ(ObjSend(&b, OM_PAGEHIDE, kOmQuery), 1);
    app::CurrentView().view = nullptr;
    // A given label is kept, cut to 40 characters.
    const std::string longLabel(60, 'L');
    // The parameters borrow the characters, so the string must live through the creation. The
    // label is 60 letters long, so a count of 40 can come only from the cut.
    p.text = longLabel.c_str();
    ObjSlot named = Make(kObjButton, 0, 0, 0, 0, &p);
    EXPECT_EQ(std::strlen(static_cast<const char*>(named.typeData)), 40u);
    ObjSend(&b, OM_DESTROY);
    ObjSend(&named, OM_DESTROY);
}

TEST_F(ShapesTest, ButtonsPaintPressRunTheirMacroAndGoInert) {
    ObjCreateParams p;
    // In pixels this is (20, 20)-(160, 60), and the points checked below are counted from these
    // edges.
    p.rect = LRect{320, 320, 160 * 16, 60 * 16};
    p.text = "Go";
    ObjSlot b = Make(kObjButton, 0, 0, 0, 0, &p);
    b.style = Style(kBlack, kWhite);
    b.rect = p.rect;   // (20, 20)-(160, 60), whatever the label asked for
    ASSERT_EQ(ObjSend(&b, OM_PAINT, 16), 1);
    // The frame is the column at x = 20, so the light bevel starts at 21 and the dark one is met
    // at 158, just inside the right edge. GetSysColor is cut to 24 bits to match what GetPixel
    // gives.
    EXPECT_EQ(Pixel(20, 40), GetSysColor(COLOR_WINDOWFRAME) & 0xFFFFFF) << "the frame";
    EXPECT_EQ(Pixel(21, 40), GetSysColor(COLOR_BTNHIGHLIGHT) & 0xFFFFFF) << "the bevel's light side";
    EXPECT_EQ(Pixel(30, 25), GetSysColor(COLOR_BTNFACE) & 0xFFFFFF) << "the face";
    EXPECT_EQ(Pixel(158, 40), GetSysColor(COLOR_BTNSHADOW) & 0xFFFFFF) << "the bevel's dark side";
    // Pressed: the bevel turns round.
    ObjSend(&b, OM_HIGHLIGHT, 1);
    // No paint message is sent in between, so OM_HIGHLIGHT must redraw the bevel itself.
    EXPECT_EQ(Pixel(21, 40), GetSysColor(COLOR_BTNSHADOW) & 0xFFFFFF);
    ObjSend(&b, OM_HIGHLIGHT, 0);
    EXPECT_EQ(Pixel(21, 40), GetSysColor(COLOR_BTNHIGHLIGHT) & 0xFFFFFF);
    // A click in browse mode presses and runs event 2's macro.
    MacroLog macros;
    // The other services stay null; just the macro service is needed for the click.
    app::Neighbours n{};
    n.macros = &macros;
    app::InstallNeighbours(n);
    // A stored macro number is one higher than the index that is queued: 5 in the slot reaches
    // MacQueueRun as 4.
    b.macros[2] = 5;
    EXPECT_EQ(ObjSend(&b, OM_ACTIVATE, 0x10), 1);
    EXPECT_EQ(macros.queued, std::vector<int>{4});
    // The log is a local variable, so the services are taken out once the click has been checked.
    app::InstallNeighbours({});
    // Inert buttons (124) and commands.
    EXPECT_EQ(ObjSend(&b, OM_INERT, kOmQuery), 1);
    // The value runs opposite to the flag: setting 0 turns kButtonInert on and setting 1 makes the
    // button live again. The query answers in the same sense, 1 for a live button.
    ObjSend(&b, OM_INERT, kOmSet, 0);
    EXPECT_EQ(b.flags32 & kButtonInert, kButtonInert);
    EXPECT_EQ(ObjSend(&b, OM_INERT, kOmQuery), 0);
    ObjSend(&b, OM_INERT, kOmSet, 1);
    EXPECT_EQ(ObjSend(&b, OM_INERT, kOmQuery), 1);
    EXPECT_EQ(ObjSend(&b, OM_CMDENABLED, 853), 0);
    EXPECT_EQ(ObjSend(&b, OM_CMDENABLED, 5543), 1);
    EXPECT_EQ(ObjSend(&b, OM_HTML), 1);
    EXPECT_EQ(ObjSend(&b, OM_GETTYPE), kObjButton);
    EXPECT_EQ(ObjSend(&b, OM_EDIT, 0x11), 1);
    EXPECT_EQ(ObjSend(&b, OM_EDIT, 9), 0);
    ObjSend(&b, OM_DESTROY);
}

TEST_F(ShapesTest, TheRoundedLookDrawsARoundedFace) {
    ObjCreateParams p;
    p.rect = LRect{320, 320, 160 * 16, 60 * 16};
    p.text = "Go";
    ObjSlot b = Make(kObjButton, 0, 0, 0, 0, &p);
    b.rect = p.rect;
    b.style = Style(kBlack, kWhite);
    // The look is one switch for the whole program, not a property of this button. It is turned
    // off straight after the paint, before the checks, so other tests get the normal look.
    ButtonSetRoundedLook(true);
    ObjSend(&b, OM_PAINT, 16);
    ButtonSetRoundedLook(false);
    // This corner of the rectangle lies outside the curve and keeps the white the fixture cleared
    // the picture to.
    EXPECT_EQ(Pixel(20, 20), kWhite) << "the rounded corner";
    EXPECT_EQ(Pixel(20, 40), kBlack) << "the black outline";
    EXPECT_EQ(Pixel(30, 30), GetSysColor(COLOR_BTNFACE) & 0xFFFFFF);
    // The stroke is met three pixels above the bottom edge at 60, inside the outline.
    EXPECT_EQ(Pixel(30, 57), GetSysColor(COLOR_BTNSHADOW) & 0xFFFFFF) << "the shadow stroke along the bottom";
    ObjSend(&b, OM_DESTROY);
}

TEST_F(TextObjects, ColoursAndLineHeight) {
    ObjSlot s = MakeText("x");
    s.style = Style(kBlack, kWhite);
    // The text colour through message 7, the fill through the default.
    ObjSend(&s, OM_COLORS, kOmSet | 4 | 1, kRed);
    // In w, bit 4 stands for the text, 1 for the fill and 2 for the line. One message gives the
    // same red to the first two, and the line stays black as its bit is not set.
    EXPECT_EQ(s.style.textColour, kRed);
    EXPECT_EQ(s.style.fillColour, kRed);
    EXPECT_EQ(s.style.lineColour, kBlack);
    // Without bit 4 the message goes to the default procedure as it came.
    ObjSend(&s, OM_COLORS, kOmSet | 2, kBlue);
    EXPECT_EQ(s.style.lineColour, kBlue);
    s.font = ObjFontPart{240, 0xFFFF, 0};
    // Selects the font into dc_ so that GetTextMetrics describes the font which message 107
    // measures.
    DrawSelectObjectPens(StyleOfSlot(&s), 1);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc_, &tm);
    // LineHeight takes the larger of two cached fonts' metrics, so equality here also means that
    // the reference font is no taller than the text's own.
    EXPECT_EQ(ObjSend(&s, 107), tm.tmHeight + tm.tmExternalLeading);
    ObjSend(&s, OM_DESTROY);
}

// ---- Stored records -------------------------------------------------------------------------------

class StoredRecords : public ShapesTest {
protected:
    void SetUp() override {
        ShapesTest::SetUp();
        // One path serves for the whole test; CREATE_ALWAYS replaces the earlier record with each
        // write.
        file_ = std::string(root_) + "/records.bin";
    }
    // Writes the record of message 27 (its size by 28) and reads it into `out`.
    void RoundTrip(ObjSlot* in, ObjSlot* out, uint16_t type) {
        // The size is asked for first because DocBeginRecord needs the length ahead of the body. A
        // wrong answer from message 28 shows up in the completeness check after the write.
        const intptr_t size = ObjSend(in, OM_WRITESIZE);
        DocResetContext();
        DocContext().flatFile = CreateFileA(file_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        // The type 99 just fills the header; ReadBack reads it and doesn't compare it. An ASSERT
        // here leaves the helper, not the calling test.
        ASSERT_EQ(DocBeginRecord(static_cast<uint32_t>(size), 99), 0);
        ASSERT_EQ(ObjSend(in, OM_WRITE), 1);
        EXPECT_EQ(DocCheckRecordComplete(), 0) << "message 28 gives what 27 writes";
        // The file was opened without sharing, so it must be closed before ReadBack can open it.
        CloseHandle(DocContext().flatFile);
        DocResetContext();
        // A default read context supplies its own version number, so the record is read without
        // being declared old.
        ReadBack(out, type, ObjReadContext{}.version);
    }
    void ReadBack(ObjSlot* out, uint16_t type, uint32_t version) {
        // Relies on RoundTrip or WriteRaw having reset the document context after writing.
        DocContext().flatFile = CreateFileA(file_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        uint32_t length = 0;
        uint16_t recordType = 0;
        // The header comes before the object is read: it carries the record length, against which
        // the later completeness check and the limits in TypeBlockRead work.
        ASSERT_EQ(DocReadRecordHeader(&length, &recordType), 0);
        // The slot is initialised anew, so what it held before must already be destroyed; the
        // tests send OM_DESTROY between two reads into the same slot.
        ObjInitSlot(out);
        ObjGetProc(type, out);
        ObjReadContext ctx;
        ctx.version = version;
        EXPECT_EQ(ObjSend(out, OM_READ, 0, reinterpret_cast<LPARAM>(&ctx)), 1);
        EXPECT_EQ(DocCheckRecordComplete(), 0) << "the whole record read";
        CloseHandle(DocContext().flatFile);
        DocResetContext();
    }
    // Takes the body without a header and lets DocBeginRecord write the length from the vector's
    // size, so the record is whole even when a block inside it lies about its own length.
    void WriteRaw(const std::vector<uint8_t>& bytes) {
        DocResetContext();
        DocContext().flatFile = CreateFileA(file_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_EQ(DocBeginRecord(static_cast<uint32_t>(bytes.size()), 99), 0);
        ASSERT_EQ(DocWriteBytes(bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
        CloseHandle(DocContext().flatFile);
        DocResetContext();
    }
    std::string file_;
};

TEST_F(StoredRecords, TextsButtonsAndCheckBoxesReadBackAsWritten) {
    ObjCreateParams tp;
    tp.rect = LRect{320, 320, 3200, 800};
    tp.text = "Dear <<name>>,";
    ObjSlot text = Make(kObjText, 0, 0, 0, 0, &tp);
    // A colour other than none, so the test would notice if the upgrade that clears shadows ran on
    // a current record.
    text.style.shadowColour = kGreen;
    ObjSlot back;
    RoundTrip(&text, &back, kObjText);
    EXPECT_STREQ(TextBlockBody(back.typeData), "Dear <<name>>,");
    EXPECT_EQ(back.style.shadowColour, kGreen) << "a current record keeps its shadow";
    EXPECT_EQ(back.rect.right, 3200);
    ObjSend(&text, OM_DESTROY);
    ObjSend(&back, OM_DESTROY);

    tp.text = "Print";
    ObjSlot button = Make(kObjButton, 0, 0, 0, 0, &tp);
    RoundTrip(&button, &back, kObjButton);
    EXPECT_STREQ(static_cast<const char*>(back.typeData), "Print");
    EXPECT_EQ(back.flags & 0x8000, 0x8000);
    ObjSend(&button, OM_DESTROY);
    ObjSend(&back, OM_DESTROY);

    CheckBoxCreateParams cp;
    cp.base.rect = LRect{320, 320, 3200, 800};
    cp.fieldId = 0x00020003;
    cp.label = "Member";
    cp.flags = kCheckIsBox | kCheckHasLabel | 0xC0;
    ObjSlot box = Make(kObjCheckBox, 0, 0, 0, 0, &cp);
    // The pattern makes the later check meaningful: without it the bytes might be zero before
    // writing, and zeros read back would prove nothing.
    std::memset(box.typeData, 0x5A, kCheckHandleWords);   // window handles of a live object
    RoundTrip(&box, &back, kObjCheckBox);
    const CheckBoxContents c = CheckBoxDataRead(back.typeData, TypeDataSize(back.typeData));
    EXPECT_EQ(c.label, "Member");
    EXPECT_EQ(c.fieldId, 0x00020003u);
    // The parameters name no values for on and off, so the block was created with "Yes" and "No"
    // and these were stored with it.
    EXPECT_EQ(c.on, "Yes");
    EXPECT_EQ(c.off, "No");
    EXPECT_EQ(back.flags, cp.flags);
    for (size_t i = 0; i < kCheckHandleWords; ++i)
        EXPECT_EQ(static_cast<const uint8_t*>(back.typeData)[i], 0) << "no handle stored, byte " << i;
    ObjSend(&box, OM_DESTROY);
    ObjSend(&back, OM_DESTROY);
}

// A copy of a layout holds texts, buttons and check boxes with blocks of
// their own: freeing both layouts frees every block once.
TEST_F(ShapesTest, ACopyOfALayoutHasTypeBlocksOfItsOwn) {
    HGLOBAL h = LayoutCreate(nullptr, kKindForm, nullptr, true);
    ASSERT_NE(h, nullptr);
    auto* l = static_cast<LayoutRecord*>(GlobalLock(h));
    ObjCreateParams tp;
    tp.rect = LRect{320, 320, 3200, 800};
    tp.text = "Dear <<name>>,";
    ObjSlot text = Make(kObjText, 0, 0, 0, 0, &tp);
    tp.text = "Print";
    ObjSlot button = Make(kObjButton, 0, 0, 0, 0, &tp);
    CheckBoxCreateParams cp;
    cp.base.rect = LRect{320, 320, 3200, 800};
    cp.fieldId = 0x00020003;
    cp.label = "Member";
    cp.flags = kCheckIsBox | kCheckHasLabel;
    ObjSlot box = Make(kObjCheckBox, 0, 0, 0, 0, &cp);
    const PartRef body{kPartPanel, l->root};
    const uint16_t t = ObjCreateFromTemplate(l, &text, 0, body);
    const uint16_t b = ObjCreateFromTemplate(l, &button, 0, body);
    const uint16_t c = ObjCreateFromTemplate(l, &box, 0, body);
    // Index 0 means no object: it is also what ends the object list walked below.
    ASSERT_TRUE(t && b && c);
    GlobalUnlock(h);

    HGLOBAL copyHandle = LayoutDuplicate(h, true, false);
    ASSERT_NE(copyHandle, nullptr);
    auto* copy = static_cast<LayoutRecord*>(GlobalLock(copyHandle));
    // The original was unlocked for the duplication, so its address is fetched again; the pointer
    // from before the unlock may no longer hold.
    l = static_cast<LayoutRecord*>(GlobalLock(h));
    std::vector<ObjSlot*> made;
    // Follows the links instead of the array order. The three objects come out as text, button and
    // check box, the order in which they were created.
    for (uint16_t i = copy->current.firstObject; i; i = copy->current.objects[i].next)
        made.push_back(&copy->current.objects[i]);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(ObjSend(made[0], OM_GETTYPE), kObjText);
    EXPECT_STREQ(TextBlockBody(made[0]->typeData), "Dear <<name>>,");
    // Equal text in a different block: the contents were copied, not the pointer.
    EXPECT_NE(made[0]->typeData, l->current.objects[t].typeData);
    EXPECT_EQ(ObjSend(made[1], OM_GETTYPE), kObjButton);
    EXPECT_STREQ(static_cast<const char*>(made[1]->typeData), "Print");
    EXPECT_NE(made[1]->typeData, l->current.objects[b].typeData);
    EXPECT_EQ(ObjSend(made[2], OM_GETTYPE), kObjCheckBox);
    EXPECT_EQ(CheckBoxDataRead(made[2]->typeData, TypeDataSize(made[2]->typeData)).label, "Member");
    EXPECT_NE(made[2]->typeData, l->current.objects[c].typeData);
    EXPECT_EQ(made[2]->rect.right, 3200);
    GlobalUnlock(h);
    GlobalUnlock(copyHandle);
    // The copy goes first and the original second. A block shared by both would be released again
    // in the second call.
    EXPECT_NE(LayoutFree(copyHandle), 0);
    EXPECT_NE(LayoutFree(h), 0);
}

TEST_F(StoredRecords, OldTextRecordsGetNoShadowAndTheirUpgradeSteps) {
    Recording ops;
    // StoredRecords doesn't install the recording operations, so this test does it and takes them
    // out at its end.
    InstallTextObjectOps(&ops);
    // Format 0x8000001C: the style block with text and shadow colours and
    // no line kind; 0x8000001B: without them. Then flags, the one macro
    // byte and the text block.
    auto record = [](bool withShadow) {
        std::vector<uint8_t> r;
        // The rectangle, four 32-bit values written low byte first: 320 becomes 64, 1, 0, 0.
        for (uint32_t v : {320u, 320u, 3200u, 800u})
            for (int i = 0; i < 4; ++i) r.push_back(static_cast<uint8_t>(v >> (8 * i)));
        std::vector<uint32_t> colours{0, 0xFFFFFF};
        // The text colour and a red shadow follow the line and fill colours just in the newer of
        // the two layouts.
        if (withShadow) colours.insert(colours.end(), {0, 0x0000FF});
        for (uint32_t v : colours)
            for (int i = 0; i < 4; ++i) r.push_back(static_cast<uint8_t>(v >> (8 * i)));
        // The line width 16 in two bytes, the flags in two and the single macro byte.
        r.insert(r.end(), {16, 0, 0, 0, 0});
        const char body[] = "Old";
        // The block's length counts its 16-byte head and "Old" with the closing zero: 16 + 4 = 20.
        r.insert(r.end(), {static_cast<uint8_t>(16 + sizeof body), 0});
        r.insert(r.end(), 16, 0);
        r.insert(r.end(), body, body + sizeof body);
        return r;
    };
    // A step runs when the record's version is lower than the step's format. 0x8000001C therefore
    // skips the step of its own number and keeps its red shadow, while 0x8000001B runs it and
    // loses the shadow.
    struct Case {
        uint32_t version;
        bool withShadow;
        uint32_t shadow;
        std::vector<uint32_t> steps;
    } cases[] = {
        {0x8000001B, false, kColourNone, {0x8000001C, 0x8000004F, 0x80000103}},
        {0x8000001C, true, 0x0000FF, {0x8000004F, 0x80000103}},
        {0x80000016, false, kColourNone, {0x80000017, 0x8000001A, 0x8000001C, 0x8000004F, 0x80000103}},
    };
    for (const Case& c : cases) {
        WriteRaw(record(c.withShadow));
        // The same recorder serves all cases, so the steps of the case before are dropped.
        ops.upgrades.clear();
        ObjSlot back;
        ReadBack(&back, kObjText, c.version);
        EXPECT_EQ(back.style.shadowColour, c.shadow) << std::hex << c.version;
        // Comparing whole vectors also checks the order of the steps, from the oldest format to
        // the newest.
        EXPECT_EQ(ops.upgrades, c.steps) << std::hex << c.version;
        EXPECT_STREQ(TextBlockBody(back.typeData), "Old");
        ObjSend(&back, OM_DESTROY);
    }
    InstallTextObjectOps(nullptr);
}

TEST_F(StoredRecords, DamagedBlocksReadAsEmpty) {
    // A text block whose length runs past the record, and a check box block
    // shorter than its head.
    std::vector<uint8_t> r;
    for (uint32_t v : {0u, 0u, 320u, 320u})
        for (int i = 0; i < 4; ++i) r.push_back(static_cast<uint8_t>(v >> (8 * i)));
    r.insert(r.end(), 22, 0);         // style block
    r.insert(r.end(), {0, 0});        // flags
    r.insert(r.end(), 4, 0);          // flags dword
    r.insert(r.end(), 6, 0);          // macros
    r.insert(r.end(), 4, 0xFF);       // style reference
    r.insert(r.end(), {0, 0});        // no name
    std::vector<uint8_t> text = r;
    // The length says 200 but two bytes follow, so TypeBlockRead skips them and reports failure,
    // and the text object makes an empty block instead.
    text.insert(text.end(), {200, 0, 'a', 'b'});
    WriteRaw(text);
    ObjSlot back;
    DocContext().flatFile = nullptr;
    {
        DocResetContext();
        DocContext().flatFile = CreateFileA(file_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        uint32_t length = 0;
        uint16_t type = 0;
        ASSERT_EQ(DocReadRecordHeader(&length, &type), 0);
        ObjInitSlot(&back);
        ObjGetProc(kObjText, &back);
        // Sent without a read context, so Read falls back on the default version; this is why the
        // steps of ReadBack are written out here.
        ObjSend(&back, OM_READ);
        EXPECT_STREQ(TextBlockBody(back.typeData), "");
        CloseHandle(DocContext().flatFile);
        DocResetContext();
        ObjSend(&back, OM_DESTROY);
    }
    std::vector<uint8_t> box = r;
    // This length is honest, four bytes with four following, so the record is read to its end and
    // the fault lies in the block being shorter than a check box head.
    box.insert(box.end(), {4, 0, 1, 2, 3, 4});
    WriteRaw(box);
    ReadBack(&back, kObjCheckBox, ObjReadContext{}.version);
    const CheckBoxContents c = CheckBoxDataRead(back.typeData, TypeDataSize(back.typeData));
    EXPECT_EQ(c.label, "");
    // The short block isn't kept as it is: reading leaves one at least as long as the head, so
    // code that reaches into the head stays within it.
    EXPECT_GE(TypeDataSize(back.typeData), kCheckHeadSize) << "a whole block of its own";
    ObjSend(&back, OM_DESTROY);
}

}  // namespace
