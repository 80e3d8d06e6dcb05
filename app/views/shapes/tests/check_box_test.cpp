// Check boxes and radio buttons: what counts as on, the marks on the
// headless screen, editing through the "DERoz" window (clicks, space,
// Escape) and what it stores, sizes, the three-state value and the type
// data's bounded reading.
#include "shapes_fixture.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "neighbours.h"
#include "neighbour_objects.h"
#include "pane/view_paint.h"
#include "platform/win_memory.h"
#include "shapes/check_box.h"
#include "shapes/check_box_data.h"
#include "shapes/check_box_internal.h"
#include "shapes/object_common.h"

using namespace shapes_test;

namespace {

// The one field id that the fake access answers for, so a box asking with another id gets no text.
constexpr uint32_t kField = 0x00010002;

// Stands in for the bound field: tests set the value and type before painting or editing, and read
// what the box wrote from stored, in order. Type 1 compares as text, type 5 as a number.
struct FakeField {
    std::string value;
    int type = 1;
    std::vector<std::string> stored;
} field;

class CheckBoxTest : public ShapesTest {
protected:
    void SetUp() override {
        ShapesTest::SetUp();
        // The object is global, so it is reset here; values stored by an earlier test would
        // otherwise show up in the next.
        field = FakeField{};
        CheckBoxFieldAccess a;
        // The callbacks capture nothing and reach the fake through the global.
        a.getText = [](uint32_t id, const void*, std::string* text) {
            if (id != kField) return false;
            *text = field.value;
            return true;
        };
        a.fieldType = [](uint32_t) { return field.type; };
        a.store = [](uint32_t id, const char* text, bool) {
            // Other ids are accepted but not recorded, so a write to the wrong field shows up as a
            // missing entry.
            if (id == kField) field.stored.push_back(text);
            return true;
        };
        InstallCheckBoxFieldAccess(a);
    }
    void TearDown() override {
        // The callbacks are taken out before the base fixture goes down, so later tests do not
        // read the fake field by accident.
        InstallCheckBoxFieldAccess(CheckBoxFieldAccess{});
        ShapesTest::TearDown();
    }
    // A box or radio (x0, y0)-(x1, y1) in pixels bound to the fake field,
    // with on text "1" and off text "0".
    ObjSlot MakeBox(bool box, int x0, int y0, int x1, int y1, const char* label = nullptr) {
        CheckBoxCreateParams p;
        // Layout units are 16 to the pixel here: pixel 20 becomes 320 and 46 becomes 736.
        p.base.rect = LRect{x0 * 16, y0 * 16, x1 * 16, y1 * 16};
        // The 0xC0 bits put the label on the right; without a label no side is set.
        p.flags = static_cast<uint16_t>((box ? kCheckIsBox : 0) | (label ? kCheckHasLabel | 0xC0 : 0));
        p.fieldId = kField;
        p.label = label;
        ObjSlot s = Make(kObjCheckBox, 0, 0, 0, 0, &p);
        // The label is read back and passed in again because the replacement writes all three
        // texts together. The call takes the address of typeData, so a pointer held from before
        // should not be used afterwards.
        const CheckBoxContents c = CheckBoxDataRead(s.typeData, TypeDataSize(s.typeData));
        EXPECT_TRUE(CheckBoxDataReplace(&s.typeData, c.label.c_str(), "1", "0"));
        s.style = Style(kBlack, kWhite);
        return s;
    }
    // Every test that makes a box ends with this.
    void Free(ObjSlot* s) { ObjSend(s, OM_DESTROY); }
};

// Numbers compare by value, so 1.0 and 1.00 match 1, and 0 matches 0.0. Text that is empty or has
// trailing letters, as in 1x, is no number and shows off. Text fields need an exact match,
// including case.
TEST_F(CheckBoxTest, TheFieldShowsOnWhenItsTextEqualsTheOnText) {
    struct Case {
        const char *value, *on;
        int type;
        bool shows;
    } cases[] = {
        {"1.0", "1", 5, true},  {"1.00", "1", 5, true}, {"1.0", "1", 1, false}, {"1", "1", 1, true},
        {"Yes", "Yes", 1, true}, {"yes", "Yes", 1, false}, {"2", "1", 5, false}, {"1x", "1", 5, false},
        {"", "1", 5, false},     {"0", "0.0", 5, true},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckBoxShowsOn(c.value, c.on, c.type), c.shows) << c.value << " / " << c.on;
}

TEST_F(CheckBoxTest, TheMarkFollowsTheRecordsValue) {
    // Boxes 26 pixels high: the 13-pixel cells of the marks drawn twice as
    // large, centred; a number field with 1.0 against the on text "1".
    struct Case {
        bool box;
        const char* value;
        int type;
        COLORREF centre;
    } cases[] = {
        {true, "1.0", 5, kBlack}, {true, "0", 5, kWhite}, {true, "1.0", 1, kWhite},
        {false, "1", 1, kBlack},  {false, "", 1, kWhite},
    };
    for (const Case& c : cases) {
        Clear(kWhite);
        field.value = c.value;
        field.type = c.type;
        // The box covers pixels 20 to 46, so its centre, where a mark would be black, is pixel 33.
        ObjSlot s = MakeBox(c.box, 20, 20, 46, 46);
        PaintFrame frame;
        ASSERT_EQ(ObjSend(&s, OM_PAINT, 16, reinterpret_cast<LPARAM>(&frame)), 1);
        EXPECT_EQ(Pixel(33, 33), c.centre) << c.box << " " << c.value;
        // The cell's frame: the box's left column (2 x 1 pixel at 20, 21).
        EXPECT_EQ(Pixel(c.box ? 20 : 21, 33), kBlack);
        Free(&s);
    }
    // Design mode paints no record (wparam without 0x10): never marked.
    Clear(kWhite);
    // The value equals the on text, so a white centre proves that it was not used.
    field.value = "1";
    ObjSlot s = MakeBox(true, 20, 20, 46, 46);
    ObjSend(&s, OM_PAINT, 0, 0);
    EXPECT_EQ(Pixel(33, 33), kWhite);
    Free(&s);
}

// The field's value for the painted record through the objects interface.
struct TextSource : app::ObjectsServices {
    std::vector<std::pair<uint32_t, void*>> asked;
    HGLOBAL FldGetTextHandle(uint32_t fieldId, void* row, uint32_t* length) override {
        asked.push_back({fieldId, row});
        // Four bytes hold the three characters and the terminator, while the reported length
        // leaves the terminator out. A new block is made per request and the source keeps no
        // handle to it.
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
        std::memcpy(GlobalLock(h), "1.0", 4);
        GlobalUnlock(h);
        *length = 3;
        return h;
    }
};

TEST_F(CheckBoxTest, ValuesComeThroughTheRecordsServices) {
    // The fake access installed by the fixture is removed first; with it in place the services
    // would not be what is tested.
    InstallCheckBoxFieldAccess(CheckBoxFieldAccess{});
    TextSource source;
    app::Neighbours n{};
    n.objects = &source;
    app::InstallNeighbours(n);
    ObjSlot s = MakeBox(true, 20, 20, 46, 46);
    // Its address alone matters: the test compares the pointer and puts nothing meaningful in the
    // record.
    int record = 0;
    PaintFrame frame;
    frame.record = &record;
    ObjSend(&s, OM_PAINT, 16, reinterpret_cast<LPARAM>(&frame));
    ASSERT_EQ(source.asked.size(), 1u);
    EXPECT_EQ(source.asked[0].first, kField);
    EXPECT_EQ(source.asked[0].second, &record) << "the painted record";
    EXPECT_EQ(Pixel(33, 33), kWhite) << "a text field: 1.0 is not 1";
    // The installed services point at the local source, so they are withdrawn before it goes out
    // of scope.
    app::InstallNeighbours({});
    Free(&s);
}

TEST_F(CheckBoxTest, SmallBoxesDrawTheirMarkWithShapes) {
    // 13 pixels: one text line under 4/3 of a cell.
    field.value = "1";
    // A 13 pixel box is 208 layout units high, below 4/3 of a 208 unit cell (about 277), so the
    // mark is drawn with shapes. The 26 pixel boxes of the other tests are 416 units and use the
    // cell.
    ObjSlot s = MakeBox(true, 20, 20, 33, 33);
    PaintFrame frame;
    ObjSend(&s, OM_PAINT, 16, reinterpret_cast<LPARAM>(&frame));
    EXPECT_EQ(Pixel(20, 26), kBlack) << "the box";
    EXPECT_EQ(Pixel(26, 26), kBlack) << "the cross";
    // This point lies between the upper arms of the cross, so it tells a cross from a filled box.
    EXPECT_EQ(Pixel(26, 22), kWhite);
    SIZE size{};
    EXPECT_TRUE(CheckMarkSize(&size, LRect{0, 0, 208, 208}, 208));
    EXPECT_FALSE(CheckMarkSize(&size, LRect{0, 0, 416, 416}, 416));
    EXPECT_EQ(size.cx, 13 * 16) << "a cell in layout units";
    // The height would allow the full cell of 208, but the width of 100 is smaller and limits it.
    EXPECT_TRUE(CheckMarkSize(&size, LRect{0, 0, 100, 416}, 416)) << "reduced to the smaller side";
    EXPECT_EQ(size.cx, 100);
    Free(&s);
}

// Adds what editing needs to the fake field: a registered editor class, a real parent window and a
// current view in data mode.
class CheckBoxEditing : public CheckBoxTest {
protected:
    void SetUp() override {
        CheckBoxTest::SetUp();
        // Registered before any box is edited, since the editor window is created from this class.
        ASSERT_TRUE(RegisterCheckBoxClass());
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "CheckBoxTestView";
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, "CheckBoxTestView", "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 300, 300, nullptr,
                                  nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        view_.mode = kViewModeData;
        // The current view is global and points into this fixture, so TearDown clears the view
        // pointer before the fixture is gone.
        app::CurrentView().window = window_;
        app::CurrentView().view = &view_;
    }
    void TearDown() override {
        app::CurrentView().view = nullptr;
        DestroyWindow(window_);
        CheckBoxTest::TearDown();
    }
    // Sends OM_EDIT with 1, which starts the edit; the window is picked up from the view, where
    // the box leaves it. The tests end the edit by sending 4.
    HWND Begin(ObjSlot* s) {
        EXPECT_EQ(ObjSend(s, OM_EDIT, 1), 1);
        HWND editor = view_.editWindow;
        EXPECT_NE(editor, nullptr);
        return editor;
    }
    // Sends press and release, both at the same client point well inside the 26 pixel editor, as
    // one whole click.
    void Click(HWND editor) {
        SendMessageA(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        SendMessageA(editor, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    }
    HWND window_ = nullptr;
    ViewInstance view_;
};

TEST_F(CheckBoxEditing, TheEditorStandsOverTheBox) {
    field.value = "1";
    ObjSlot s = MakeBox(true, 20, 20, 46, 46);
    HWND editor = Begin(&s);
    char cls[16] = {};
    GetClassNameA(editor, cls, sizeof cls);
    EXPECT_STREQ(cls, "DERoz");
    EXPECT_EQ(GetParent(editor), window_);
    EXPECT_EQ(GetDlgCtrlID(editor), 11111);
    RECT r{};
    GetWindowRect(editor, &r);
    // The width is in pixels: 416 layout units at 16 to the pixel.
    EXPECT_EQ(r.right - r.left, 26);
    // The editor keeps its state in window words, which lets the tests look at the mark before
    // anything is stored.
    EXPECT_EQ(GetWindowWord(editor, kWordMarked), 1) << "starts from the field's value";
    EXPECT_EQ(GetWindowWord(editor, kWordIsBox), 1);
    // Ending must both destroy the window and clear the view's handle; a stale handle would look
    // like an edit still running.
    ObjSend(&s, OM_EDIT, 4);
    EXPECT_FALSE(IsWindow(editor));
    EXPECT_EQ(view_.editWindow, nullptr);
    Free(&s);
}

// Outside painting the window's DC has no mapping: the editor is placed by
// the twips of a screen pixel (15 at 96 dpi), over the box in pixels, not
// at its twips taken as pixels.
TEST_F(CheckBoxEditing, OutsidePaintingTheEditorIsPlacedInPixels) {
    field.value = "1";
    HDC plain = GetDC(window_);
    // The case depends on an unmapped DC, so that is asserted before the DC is made the current
    // one.
    ASSERT_EQ(GetMapMode(plain), MM_TEXT);
    app::CurrentView().paintDC = plain;
    // With 15 twips to a pixel, the box at 300 to 690 covers pixels 20 to 46. Treating twips as
    // pixels would put the editor at 300, at the edge of the window.
    ObjDrawing().pixel = 15;
    ObjSlot s = MakeBox(true, 300, 300, 690, 690);
    HWND editor = Begin(&s);
    RECT r{};
    GetWindowRect(editor, &r);
    // GetWindowRect answers in screen coordinates, so the corners are mapped to the parent's
    // client area before they are compared.
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&r), 2);
    // The object covers pixels 20 to 46; the box sits at its left.
    EXPECT_EQ(r.left, 20);
    // Apart from the left edge, the checks ask that the editor stays inside the object, without
    // fixing its exact size.
    EXPECT_GE(r.top, 20);
    EXPECT_GT(r.right, r.left);
    EXPECT_LE(r.right, 46);
    EXPECT_LE(r.bottom, 46);
    ObjSend(&s, OM_EDIT, 4);
    Free(&s);
    // Cleared before the DC is released, so the view does not keep a dead handle.
    app::CurrentView().paintDC = nullptr;
    ReleaseDC(window_, plain);
}

// Storing happens once, at the end, and depends on whether the user did something, not on
// comparing values: two spaces bring the box back to off, yet one "0" is stored, and a click on a
// set radio button stores "1" again.
TEST_F(CheckBoxEditing, WhatEndingTheEditStores) {
    struct Case {
        bool box;
        const char* value;
        const char* input;   // c click, s space, e Escape
        WPARAM endFlags;
        std::vector<std::string> stored;
    } cases[] = {
        {true, "0", "", 4, {}},                // nothing changed: nothing stored
        {true, "0", "e", 4, {}},               // Escape without a change
        {true, "0", "c", 4, {"1"}},            // a click marks it
        {true, "1", "c", 4, {"0"}},            // and unmarks it: the off text
        {true, "0", "s", 4, {"1"}},            // space toggles
        {true, "0", "ss", 4, {"0"}},           // twice: changed, back to off
        {false, "1", "c", 4, {"1"}},           // a set radio button stays set
        {false, "0", "c", 4, {"1"}},           // a radio button is set by a click
        {true, "0", "c", 4 | 0x1000, {}},      // ended without storing
    };
    for (const Case& c : cases) {
        field.value = c.value;
        // The fake field outlives a case, so the writes of the one before are dropped. The value
        // is set before Begin because the editor takes its first state from it.
        field.stored.clear();
        ObjSlot s = MakeBox(c.box, 20, 20, 46, 46);
        HWND editor = Begin(&s);
        for (const char* k = c.input; *k; ++k) {
            if (*k == 'c') Click(editor);
            if (*k == 's') SendMessageA(editor, WM_CHAR, ' ', 0);
            if (*k == 'e') SendMessageA(editor, WM_CHAR, 0x1B, 0);
        }
        // Checked while the editor is still open: a click on a radio button leaves it set from
        // either starting state.
        if (!c.box && std::strchr(c.input, 'c')) {
            EXPECT_EQ(GetWindowWord(editor, kWordMarked), 1);
        }
        ObjSend(&s, OM_EDIT, c.endFlags);
        EXPECT_EQ(field.stored, c.stored) << c.box << " " << c.value << " '" << c.input << "'";
        Free(&s);
    }
}

TEST_F(CheckBoxEditing, ZeroHeightAndFlaggedRequestsDoNothing) {
    ObjSlot s = MakeBox(true, 20, 20, 46, 46);
    // The flagged requests come first, while the box still has its height, so the refusal can come
    // from the flag alone. The box is flattened afterwards.
    EXPECT_EQ(ObjSend(&s, OM_EDIT, 1 | 8), 0);
    EXPECT_EQ(ObjSend(&s, OM_EDIT, 1 | 0x40), 0);
    s.rect.bottom = s.rect.top;
    EXPECT_EQ(ObjSend(&s, OM_EDIT, 1), 0);
    EXPECT_EQ(view_.editWindow, nullptr);
    Free(&s);
}

// A rectangle that would leave the box without width or height is refused as a whole, and the old
// one stays.
TEST_F(CheckBoxTest, ACollapsedBoxKeepsItsSize) {
    ObjSlot s = MakeBox(true, 20, 20, 46, 46);
    const LRect before = s.rect;
    struct Case {
        WPARAM w;
        LRect r;
        // In the 0x80 case the bottom is the edge that moves: the box's top is 20 * 16 = 320, so a
        // bottom of 320 leaves no height. The zeros in the other members play no part.
        bool taken;
    } cases[] = {
        {0, LRect{320, 320, 320, 900}, false},        // a vertical line
        {8, LRect{320, 320, 900, 320}, false},        // a horizontal line, unclamped
        {0x80, LRect{0, 0, 0, 320}, false},           // bottom moved onto the top
        {0, LRect{320, 320, 1000, 1000}, true},
    };
    for (const Case& c : cases) {
        // Each case starts from the same rectangle; otherwise an accepted change would upset the
        // comparison with the old one.
        s.rect = before;
        ObjSend(&s, OM_SETRECT, c.w, reinterpret_cast<LPARAM>(&c.r));
        // Asks whether any edge moved, not where to, so the last case does not depend on the exact
        // result.
        const bool changed = s.rect.left != before.left || s.rect.top != before.top || s.rect.right != before.right ||
                             s.rect.bottom != before.bottom;
        EXPECT_EQ(changed, c.taken) << std::hex << c.w;
    }
    Free(&s);
}

TEST_F(CheckBoxTest, MessagesOfTheType) {
    ObjSlot s = MakeBox(true, 20, 20, 120, 46, "Paid");
    EXPECT_EQ(ObjSend(&s, OM_GETTYPE), kObjCheckBox);
    EXPECT_STREQ(ObjDefaultName(&s), "ObjCheckBox");
    // Label text (63): length + 1, query, set.
    EXPECT_EQ(ObjSend(&s, 63), 5);
    char label[32] = {};
    EXPECT_EQ(ObjSend(&s, 63, kOmQuery, reinterpret_cast<LPARAM>(label)), 1);
    EXPECT_STREQ(label, "Paid");
    // The new label is longer than the old, so the texts behind it have to move. The contents are
    // then read through typeData afresh, to show that the values and field id came along.
    ObjSend(&s, 63, kOmSet, reinterpret_cast<LPARAM>("Paid in full"));
    const CheckBoxContents c = CheckBoxDataRead(s.typeData, TypeDataSize(s.typeData));
    EXPECT_EQ(c.label, "Paid in full");
    EXPECT_EQ(c.on, "1") << "the values stay";
    EXPECT_EQ(c.off, "0");
    EXPECT_EQ(c.fieldId, kField);
    EXPECT_EQ(c.valueWord, kCheckValueWord);
    // Three-state value (117).
    struct State {
        LPARAM set;
        int32_t query;
        uint32_t bits;
    } states[] = {{1, 1, kThreeStateB}, {2, 2, kThreeStateA}, {0, 0, 0}};
    for (const State& st : states) {
        ObjSend(&s, 117, kOmSet, st.set);
        // 99 is none of the possible answers, so a query that writes nothing is noticed.
        int32_t q = 99;
        EXPECT_EQ(ObjSend(&s, 117, kOmQuery, reinterpret_cast<LPARAM>(&q)), 1);
        EXPECT_EQ(q, st.query);
        EXPECT_EQ(s.flags32 & (kThreeStateA | kThreeStateB), st.bits);
    }
    // Both bits together cannot be reached by the three settings above, so they are set directly;
    // the query reports that state as -1.
    s.flags32 |= kThreeStateA | kThreeStateB;
    int32_t both = 0;
    ObjSend(&s, 117, kOmQuery, reinterpret_cast<LPARAM>(&both));
    EXPECT_EQ(both, -1);
    // Commands.
    EXPECT_EQ(ObjSend(&s, OM_CMDENABLED, 855), 0);
    EXPECT_EQ(ObjSend(&s, OM_CMDENABLED, 5528), 0);
    EXPECT_EQ(ObjSend(&s, OM_CMDENABLED, 4415), 1);
    EXPECT_EQ(ObjSend(&s, OM_CMDENABLED, 5543), 1);
    EXPECT_EQ(ObjSend(&s, OM_CMDENABLED, 853), 1) << "the shared answer";
    for (UINT m : {33u, 37u, 79u, 96u}) EXPECT_EQ(ObjSend(&s, m, kOmQuery), 0) << m;
    // The label keeps its side through a style change.
    const uint16_t side = s.flags & kCheckLabelSide;
    // The side is compared with what it was before, so this holds for whichever side the box had.
    ObjSend(&s, OM_STYLEREF, kOmSet, 0x00010000);
    EXPECT_EQ(s.flags & kCheckLabelSide, side);
    // The minimum size: one line; two with the label above.
    LRect min{};
    ObjSend(&s, OM_MINSIZE, 10, reinterpret_cast<LPARAM>(&min));
    const int32_t line = min.bottom - min.top;
    // 0x40 puts the label above the box, so the two are stacked and need two lines, where a label
    // at the side shares one.
    s.flags = static_cast<uint16_t>((s.flags & ~kCheckLabelSide) | 0x40);
    ObjSend(&s, OM_MINSIZE, 10, reinterpret_cast<LPARAM>(&min));
    EXPECT_EQ(min.bottom - min.top, 2 * line);
    Free(&s);
}

TEST_F(CheckBoxTest, TheLabelStandsBesideTheBox) {
    // The object is 180 pixels wide and 26 high; the box is a square of that height, so it takes
    // pixels 20 to 46 and leaves the rest to the label.
    ObjSlot s = MakeBox(true, 20, 20, 200, 46, "Paid");
    LRect box, label;
    // 4 asks for the box and 8 for the label; with 0x40 added the answer is in window pixels,
    // which can be compared with the screen directly.
    ObjSend(&s, OM_GETRECT, 4 | 0x40, reinterpret_cast<LPARAM>(&box));
    ObjSend(&s, OM_GETRECT, 8 | 0x40, reinterpret_cast<LPARAM>(&label));
    EXPECT_EQ(box.left, 20);
    EXPECT_EQ(box.right, 46);
    EXPECT_GT(label.left, box.right) << "label on the right (0xC0)";
    EXPECT_GT(label.right - label.left, 10);
    s.flags = static_cast<uint16_t>((s.flags & ~kCheckLabelSide) | 0x80);
    // Both rectangles are read again because they depend on the side bits just changed; the pixel
    // count below uses the new label rectangle.
    ObjSend(&s, OM_GETRECT, 4 | 0x40, reinterpret_cast<LPARAM>(&box));
    ObjSend(&s, OM_GETRECT, 8 | 0x40, reinterpret_cast<LPARAM>(&label));
    EXPECT_EQ(box.right, 200) << "label on the left: the box at the right end";
    EXPECT_LT(label.right, box.left);
    // A label face past the font table paints in the default face.
    CheckLabelStyle odd = CheckBoxDataRead(s.typeData, TypeDataSize(s.typeData)).labelStyle;
    odd.font = ObjFontPart{200, 999, 0};
    // Red appears nowhere else in the box, so red pixels can come from the label text alone.
    odd.style.textColour = kRed;
    CheckBoxDataSetLabelStyle(s.typeData, odd);
    PaintFrame frame;
    EXPECT_EQ(ObjSend(&s, OM_PAINT, 16, reinterpret_cast<LPARAM>(&frame)), 1);
    int red = 0;
    for (int x = label.left; x < label.right; ++x)
        for (int y = label.top; y < label.bottom; ++y) red += Pixel(x, y) == kRed;
    // Glyph shapes depend on the font, so one red pixel is enough and no exact count is asked for.
    EXPECT_GT(red, 0) << "the label drawn in its colour";
    Free(&s);
}

// Needs no fixture: blocks are made, read and freed directly. Reading takes the size along with
// the pointer, and the cases below damage offsets, terminators and sizes to show that it stops at
// the end of the block.
TEST(CheckBoxData, BlocksAreBuiltAndReadWithinTheirSize) {
    void* b = CheckBoxDataAlloc(nullptr, "Label", "On", "Off");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(TypeDataSize(b), 5u + 64 + 2 + 3 + 2);
    CheckBoxContents c = CheckBoxDataRead(b, TypeDataSize(b));
    EXPECT_EQ(c.label, "Label");
    EXPECT_EQ(c.on, "On");
    EXPECT_EQ(c.off, "Off");
    const auto* bytes = static_cast<const uint8_t*>(b);
    EXPECT_EQ(bytes[kCheckLabelOffsetAt], kCheckLabelOffset);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes) + 62, "Label");
    TypeDataFree(b);
    void* empty = CheckBoxDataAlloc(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(TypeDataSize(empty), 63u + 2);
    TypeDataFree(empty);
    // Offsets and texts past the block read as empty; short blocks as nothing.
    b = CheckBoxDataAlloc(nullptr, "L", "On", "Off");
    auto* w = static_cast<uint8_t*>(b);
    // Raises the on text's offset to at least 240, far beyond the end of this short block.
    w[kCheckOnOffsetAt] = 0xF0;
    // The offset is stored low byte first and put together by hand, so it needs no alignment.
    const uint16_t off = static_cast<uint16_t>(w[kCheckOffOffsetAt] | (w[kCheckOffOffsetAt + 1] << 8));
    // Overwrites everything from the off text to the end, including its terminator, so a reader
    // looking for the zero would run out of the block.
    std::memset(w + kCheckStringsAt + off, 'x', TypeDataSize(b) - kCheckStringsAt - off);   // no terminator
    c = CheckBoxDataRead(b, TypeDataSize(b));
    EXPECT_EQ(c.label, "L");
    EXPECT_EQ(c.on, "");
    EXPECT_EQ(c.off, "");
    // 40 bytes end before the label at offset 62, so the fixed part itself is incomplete; the
    // field id then reads as a fixed filler value, not as bytes from the block.
    c = CheckBoxDataRead(b, 40);
    EXPECT_EQ(c.fieldId, 0xAAAAAAAAu);
    EXPECT_EQ(c.label, "");
    TypeDataFree(b);
    // A block of an old document: its first 22 bytes and the texts after them.
    std::vector<uint8_t> old(22, 0x11);
    // Each text goes in with its terminator: 4 + 2 + 2 bytes after the first 22, so 30 in all.
    for (const char* t : {"Old", "Y", "N"}) old.insert(old.end(), t, t + std::strlen(t) + 1);
    void* up = CheckBoxDataUpgrade(old.data(), old.size());
    c = CheckBoxDataRead(up, TypeDataSize(up));
    EXPECT_EQ(c.label, "Old");
    EXPECT_EQ(c.on, "Y");
    EXPECT_EQ(c.off, "N");
    // The old layout has no label style, so the upgrade supplies one, with all bits set in its
    // line colour. Byte 5 shows that the old leading bytes are carried over.
    EXPECT_EQ(c.labelStyle.style.lineColour, 0xFFFFFFFFu);
    EXPECT_EQ(static_cast<const uint8_t*>(up)[5], 0x11);
    TypeDataFree(up);
    // 24 bytes leave the first two letters of the label without a terminator, and the cut text is
    // dropped, not kept in part. The source is reused here, so an upgrade makes its own block and
    // leaves its input alone.
    void* cut = CheckBoxDataUpgrade(old.data(), 24);   // texts cut off
    c = CheckBoxDataRead(cut, TypeDataSize(cut));
    EXPECT_EQ(c.label, "");
    TypeDataFree(cut);
}

}  // namespace
