// Object slots, the default object behaviour, its stored records and the
// object list of a page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "design/named_objects.h"
#include "design_surface.h"
#include "design/parts.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_records.h"
#include "objects/obj_slots.h"
#include "platform/win_gdi.h"
#include "view_context.h"

using namespace views;

namespace {

// A button: type 18, everything else the default behaviour.
intptr_t ButtonProc(ObjSlot* s, UINT m, WPARAM w, LPARAM l) {
    // Only the low half of the message number is compared, so a message with bits set above 0xFFFF
    // still reaches its case. The default procedure gets the number unmasked.
    if ((m & 0xFFFF) == OM_GETTYPE) return kObjButton;
    return ObjDefaultProc(s, m, w, l);
}

// Tests use either a free-standing slot from Template, which belongs to no layout, or Create,
// which puts an object into the layout's table and its linked list.
class ObjectsTest : public DesignSurface {
protected:
    void SetUp() override {
        DesignSurface::SetUp();
        // The drawing state outlives a single test, and tests leave an offset, a pixel size or
        // hitTestOff behind in it. Without this reset, those leftovers would change the next
        // test's results.
        ObjDrawing() = ObjDrawState{};
    }
    // ObjInitSlot has to come first, because it sets the whole slot to its empty state and the
    // fields given here are then laid over it. The default fill has a top byte of 0, so the object
    // is opaque unless a test asks otherwise.
    ObjSlot Template(ObjProc proc, LRect r, uint32_t fill = 0xFFFFFF) {
        ObjSlot t;
        ObjInitSlot(&t);
        t.proc = proc;
        t.rect = r;
        t.style.fillColour = fill;
        t.style.lineWidth = 320;
        return t;
    }
    // Answers the index of the new slot, or 0 when the page takes no more objects. The template is
    // a local that is gone on return, so the layout must hold its own copy. The object is always
    // created in the root panel.
    uint16_t Create(ObjProc proc = ObjDefaultProc, LRect r = LRect{0, 0, 1600, 1600}, uint32_t flags = 0) {
        ObjSlot t = Template(proc, r);
        return ObjCreateFromTemplate(&layout, &t, flags, PartRef{kPartPanel, layout.root});
    }
    // Walks the next links from the bottom object to the top one. Index 0 ends the walk, which is
    // why no object can live in slot 0.
    std::vector<uint16_t> Order() {
        std::vector<uint16_t> out;
        for (uint16_t i = layout.current.firstObject; i; i = layout.current.objects[i].next) out.push_back(i);
        return out;
    }
};

}  // namespace

TEST(ObjSlots, TypesNamesAndTools) {
    ObjSlot s;
    ObjInitSlot(&s);
    // These are the "nothing set" values of a fresh slot: face 0xFFFF and style index -1. Zero
    // would not do for the style, since index 0 is a real style.
    EXPECT_EQ(s.font.face, 0xFFFF);
    EXPECT_EQ(s.styleRef.index, -1);
    ObjGetProc(kObjRadio, &s);
    EXPECT_EQ(s.proc, &ObjDefaultProc) << "type 19 has no procedure of its own";
    EXPECT_EQ(ObjSend(&s, OM_GETTYPE), 0);
    EXPECT_STREQ(ObjDefaultName(&s), "ObjDefault");
    // Registering changes what later lookups by type find. A slot that already has its procedure
    // must go through ObjGetProc again to receive the new one, as the next line does.
    ObjRegisterProc(kObjButton, ButtonProc);
    ObjGetProc(kObjButton, &s);
    EXPECT_STREQ(ObjDefaultName(&s), "ObjButton");
    // The registration is not tied to the slot, so it is withdrawn here. Otherwise other tests in
    // the same process would get ButtonProc for this type.
    ObjRegisterProc(kObjButton, nullptr);
    // Starts from 7 to show that the lookup also rewrites the flags word for this type: afterwards
    // only bit 1 is set, giving 2.
    s.flags = 7;
    ObjGetProc(kObjCheckGroup, &s);
    EXPECT_EQ(s.flags, 2);
    const std::pair<int, uint16_t> tools[] = {{3411, 6}, {3442, 7}, {3425, 19}, {3455, 19}, {3426, 110}, {3400, 4}};
    for (auto [command, type] : tools) EXPECT_EQ(DesignToolObjType(command, false), type) << command;
    // The second argument overrides the command: 3411 gave type 6 above and now gives the select
    // tool.
    EXPECT_EQ(DesignToolObjType(3411, true), kObjSelectTool);
}

TEST_F(ObjectsTest, TransparencyAndHitTesting) {
    ObjSlot s = Template(ObjDefaultProc, LRect{0, 0, 16000, 16000}, 0xFF000000);
    EXPECT_EQ(ObjSend(&s, OM_ISTRANSPARENT), 1);
    // Transparent means a top byte of 0xFF, not merely a nonzero one, so 0x05 here still counts as
    // a fill.
    s.style.fillColour = 0x05000000;
    EXPECT_EQ(ObjSend(&s, OM_ISTRANSPARENT), 0) << "message 30 tests the top byte only";
    s.style.fillColour = 0xFF000000;
    // A transparent 1000 x 1000 window-unit square with a frame of one pixel.
    s.flags = 0xF;
    // Layout units are 16 to a window unit, so this is 15 window units, which is one screen pixel
    // at 100 %.
    s.style.lineWidth = 16 * 15;
    // Packs a point the way mouse messages do, y in the high 16 bits and x in the low 16. The
    // coordinates are window units, while the object's rectangle is in layout units: 16000 / 16 =
    // 1000.
    auto point = [](int x, int y) { return static_cast<LPARAM>((y << 16) | (x & 0xFFFF)); };
    EXPECT_EQ(ObjSend(&s, OM_INTERSECTS, 0, point(500, 500)), 0) << "the interior falls through";
    EXPECT_EQ(ObjSend(&s, OM_INTERSECTS, 0, point(0, 500)), 1) << "the frame is hit";
    // The far corner still belongs to the object, so the right and bottom edges are inclusive for
    // hit testing.
    EXPECT_EQ(ObjSend(&s, OM_INTERSECTS, 0, point(1000, 1000)), 1);
    EXPECT_EQ(ObjSend(&s, OM_INTERSECTS, 0, point(1200, 500)), 0);
    s.style.fillColour = 0xFFFFFF;
    EXPECT_EQ(ObjSend(&s, OM_INTERSECTS, 0, point(500, 500)), 1) << "a filled object is hit inside";
    // Despite their names, the first rectangle encloses the whole object and the second lies
    // entirely inside it. Both are in layout units, unlike the points above.
    LRect within{-100, -100, 20000, 20000}, partly{8000, 8000, 9000, 9000};
    // With wParam 2 the object must lie wholly within the rectangle to be hit, as when a selection
    // frame is drawn around it. Overlap alone is not enough, as the next check shows.
    EXPECT_EQ(ObjSend(&s, OM_INTERSECTS, 2, reinterpret_cast<LPARAM>(&within)), 1);
    EXPECT_EQ(ObjSend(&s, OM_INTERSECTS, 2, reinterpret_cast<LPARAM>(&partly)), 0);
    s.style.fillColour = 0xFF000000;
    EXPECT_EQ(ObjSend(&s, OM_INTERSECTS, 1, reinterpret_cast<LPARAM>(&partly)), 0)
        << "a rectangle wholly inside a transparent object misses it";
    // The switch is tested with the point on the frame that was a hit before, so the 0 can only
    // come from the switch.
    ObjDrawing().hitTestOff = true;
    EXPECT_EQ(ObjSend(&s, OM_INTERSECTS, 0, point(0, 500)), 0);
}

TEST_F(ObjectsTest, AttributeMessages) {
    ObjSlot s = Template(ObjDefaultProc, LRect{0, 0, 100, 100});
    // Setting and clearing both answer the resulting flags word, not the previous one: 0x8001
    // after the set, then 0x8000 once bit 0 is cleared.
    EXPECT_EQ(ObjSend(&s, OM_FLAGS, kOmSet, 0x8001), 0x8001);
    EXPECT_EQ(ObjSend(&s, OM_FLAGS, kOmClear, 0x1), 0x8000);
    EXPECT_EQ(ObjSend(&s, OM_PAGEHIDE, kOmQuery), 1);
    view.options = kViewOptPageView;
    s.flags32 = 0x80000000;
    EXPECT_EQ(ObjSend(&s, OM_PAGEHIDE, kOmQuery), 0) << "shown in page view by flags-dword byte 0x80";
    EXPECT_EQ(ObjSend(&s, OM_FLAG2000, kOmSet, 1), 1);
    // The word is the sum of the earlier steps: 0x8000 left over from OM_FLAGS plus 0x2000 from
    // OM_FLAG2000.
    EXPECT_EQ(ObjSend(&s, OM_GETFLAGS), 0xA000);
    // flags32 was just set to 0x80000000, so bit 0x4000000 starts clear and a single toggle leaves
    // it set.
    ObjSend(&s, OM_TOGGLE4000000);
    EXPECT_EQ(ObjSend(&s, OM_TEST4000000), 1);
    // The argument works in reverse: 0 sets the bit in flags32 and 1 clears it.
    ObjSend(&s, OM_TABMARK, 0);
    EXPECT_TRUE(s.flags32 & 0x08000000u);
    ObjSend(&s, OM_TABMARK, 1);
    EXPECT_FALSE(s.flags32 & 0x08000000u);
    uint32_t colour = 0;
    // The low bits of wParam choose the colours. A set may name several and writes the same value
    // to each, but a query has room for one answer, so a selector of two bits such as 0x3 answers
    // 0.
    ObjSend(&s, OM_COLORS, kOmSet | 0x2 | 0x8, 0x00ABCDEF);
    EXPECT_EQ(ObjSend(&s, OM_COLORS, 0x8, reinterpret_cast<LPARAM>(&colour)), 1);
    EXPECT_EQ(colour, 0x00ABCDEFu);
    EXPECT_EQ(ObjSend(&s, OM_COLORS, 0x3, reinterpret_cast<LPARAM>(&colour)), 0) << "one colour at a time";
    const std::pair<int, int> commands[] = {{4201, 0}, {4205, 0}, {4202, 1}, {5549, 1}, {6000, 1}};
    for (auto [command, applies] : commands) EXPECT_EQ(ObjSend(&s, OM_CMDENABLED, command, 0), applies) << command;
    // The same command that applied with lParam 0 is refused with lParam 1, so the answer depends
    // on both arguments.
    EXPECT_EQ(ObjSend(&s, OM_CMDENABLED, 4202, 1), 0);
    EXPECT_EQ(ObjSend(&s, OM_RUNMACRO, 1), 0) << "no macro: nothing queued";
    // A set packs the event into the high half of lParam and the macro number into the low half,
    // so event 2 gets macro 7. A query passes the plain event index instead.
    ObjSend(&s, OM_MACRO, kOmSet, (2 << 16) | 7);
    EXPECT_EQ(ObjSend(&s, OM_MACRO, kOmQuery, 2), 7);
    // Bit 0x8000 asks for a copy of the text. The object frees its name when destroyed, so it must
    // not hold on to a string literal.
    ObjSend(&s, OM_NAME, kOmSet | 0x8000, reinterpret_cast<LPARAM>("Total"));
    EXPECT_STREQ(reinterpret_cast<const char*>(ObjSend(&s, OM_NAME)), "Total");
    EXPECT_EQ(ObjSend(&s, 121), 0) << "a type-specific number reaches the default and answers 0";
    // Destroying releases what the slot owns and clears the pointers, but the slot itself remains
    // the caller's. Further messages find no procedure and answer 0.
    ObjSend(&s, OM_DESTROY);
    EXPECT_EQ(s.proc, nullptr);
    EXPECT_EQ(s.name, nullptr);
}

TEST_F(ObjectsTest, NameWithoutCopyFlagAdoptsOnlyObjectModelBlocks) {
    ObjSlot s;
    ObjInitSlot(&s);
    s.proc = ObjDefaultProc;
    // A caller's own buffer is copied: the object later frees its name.
    char buffer[16] = "Caller";
    // Bit 0x8000 is missing here, yet the text is still copied, because a stack array could not be
    // freed later.
    ObjSend(&s, OM_NAME, kOmSet, reinterpret_cast<LPARAM>(buffer));
    ASSERT_NE(s.name, buffer);
    EXPECT_STREQ(s.name, "Caller");
    // A block of the object model is taken over as it is.
    char* block = ObjNameBlockNew("Adopted");
    ObjSend(&s, OM_NAME, kOmSet, reinterpret_cast<LPARAM>(block));
    EXPECT_EQ(s.name, block);
    // Setting the name it already holds keeps it (nothing freed under it).
    ObjSend(&s, OM_NAME, kOmSet, reinterpret_cast<LPARAM>(block));
    EXPECT_EQ(s.name, block);
    EXPECT_STREQ(s.name, "Adopted");
    // An adopted block is the object's: a second object given it copies it.
    ObjSlot other;
    ObjInitSlot(&other);
    other.proc = ObjDefaultProc;
    // Sharing the block would give it two owners, and the two OM_DESTROY messages below would free
    // it twice. With a copy, each object frees its own.
    ObjSend(&other, OM_NAME, kOmSet, reinterpret_cast<LPARAM>(block));
    EXPECT_NE(other.name, block);
    ObjSend(&other, OM_DESTROY);
    // This releases the adopted block. The test must not free or use it afterwards, as ownership
    // passed to the object when the name was set.
    ObjSend(&s, OM_DESTROY);
    EXPECT_EQ(s.name, nullptr);
}

TEST_F(ObjectsTest, CreationStoresTheRectangleLessTheDrawingOffsetAndAStyle) {
    ObjSlot s;
    ObjInitSlot(&s);
    s.proc = ObjDefaultProc;
    // Starts with bits set so that the 0 checked below proves creation resets the flags word.
    s.flags = 0xFF;
    // The offset is taken off on the way in and added on the way out: left 1100 is stored as 1100
    // - 100 = 1000, bottom 2200 as 2200 - 200 = 2000, and OM_GETRECT turns 1000 back into 1100.
    ObjDrawing().offset = POINT{100, 200};
    ObjCreateParams p;
    p.rect = LRect{1100, 1200, 2100, 2200};
    EXPECT_EQ(ObjSend(&s, OM_CREATE, 256, reinterpret_cast<LPARAM>(&p)), 1);
    EXPECT_EQ(s.rect.left, 1000);
    EXPECT_EQ(s.rect.bottom, 2000);
    EXPECT_EQ(s.flags, 0);
    EXPECT_EQ(s.styleRef.index, 0);
    EXPECT_EQ(s.styleRef.kind, 1) << "no style given: index 0 of kind 1";
    LRect r{};
    ObjSend(&s, OM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.left, 1100);
    // Message 14 with field bits keeps the rest and clamps into the page.
    LRect wider{0, 0, 900000, 0};
    // Bit 0x40 selects the right edge alone, so the zeros in the other fields are ignored. The
    // value is clamped to 200000 first and the offset of 100 is then subtracted, which stores
    // 199900.
    ObjSend(&s, OM_SETRECT, 0x40, reinterpret_cast<LPARAM>(&wider));
    EXPECT_EQ(s.rect.right, 200000 - 100);
}

TEST(ObjRecords, PageRecordsByteForByte) {
    ObjSlot s;
    ObjInitSlot(&s);
    // The values make byte order and sign visible: -2 becomes FE FF FF FF and 0x01020304 is stored
    // lowest byte first.
    s.rect = LRect{1, -2, 0x01020304, 0};
    s.style = ObjStyleBlock{0xFF000000, 0x00FFFFFF, 0x11, 0x22, 320, 3};
    s.flags = 0x8002;
    s.flags32 = 0x80000027;
    s.macros[0] = 1, s.macros[1] = 0, s.macros[2] = 0x0203;
    s.styleRef = StyleRef{5, 1};
    char name[] = "Ab";
    s.name = name;
    // The parts are 16 + 22 + 2 + 4 + 6 + 4 + 4 = 58 bytes. In the style the line width takes two
    // bytes and the line kind four. The name has a two-byte length in front and no terminating
    // zero.
    const std::vector<uint8_t> expected = {
        1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1, 0, 0, 0, 0,   // rectangle
        0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0x11, 0, 0, 0, 0x22, 0, 0, 0, 0x40, 0x01, 3, 0, 0, 0,  // style
        2, 0x80,                                                       // flags word
        0x27, 0, 0, 0x80,                                              // flags dword
        1, 0, 0, 0, 3, 2,                                              // event macros
        5, 0, 1, 0,                                                    // style reference
        2, 0, 'A', 'b'};                                               // name
    std::vector<uint8_t> out;
    ObjEncodePageRecord(&s, &out);
    EXPECT_EQ(out, expected);
    // The size is worked out separately from the encoding, so any field added to the record must
    // be added to both or this check fails.
    EXPECT_EQ(ObjPageRecordSize(&s), expected.size());
    EXPECT_EQ(ObjSend(&s, OM_WRITESIZE), 0) << "no procedure";
    s.proc = ObjDefaultProc;
    EXPECT_EQ(static_cast<size_t>(ObjSend(&s, OM_WRITESIZE)), expected.size());
    // The name points at a local array, not at a heap block, so it is detached before anything
    // could try to free it.
    s.name = nullptr;

    ObjSlot back;
    ObjInitSlot(&back);
    size_t used = 0;
    // Decoding allocates the name, and the caller must free it. The number of bytes consumed comes
    // back through the last argument, which may be null.
    ASSERT_TRUE(ObjDecodePageRecord(&back, expected.data(), expected.size(), 0x80000130, &used));
    EXPECT_EQ(used, expected.size());
    EXPECT_EQ(back.rect.top, -2);
    EXPECT_EQ(back.flags32, 0x80000027u);
    EXPECT_EQ(back.macros[2], 0x0203);
    EXPECT_STREQ(back.name, "Ab");
    std::free(back.name);
    // Tries every possible truncation, from an empty buffer to one byte short. Each must be
    // refused wherever the cut falls. Freeing the name is harmless when none was allocated, as
    // free accepts null.
    for (size_t cut = 0; cut < expected.size(); ++cut) {
        ObjSlot t;
        ObjInitSlot(&t);
        EXPECT_FALSE(ObjDecodePageRecord(&t, expected.data(), cut, 0x80000130, nullptr)) << cut;
        std::free(t.name);
    }
}

TEST(ObjRecords, OlderFormatsReadTheirOwnFields) {
    // A file of format 0x80000027: colours line and fill, text and shadow,
    // width, kind u16; flags word; no flags dword; one macro byte.
    std::vector<uint8_t> v27(16, 0);
    // After 16 zero bytes of rectangle come four colours, width 0x0140 = 320, kind 2, flags 5 and
    // macro 9. These 23 bytes make a record of 39.
    const uint8_t body27[] = {0x10, 0, 0, 0, 0x20, 0, 0, 0, 0x30, 0, 0, 0, 0x40, 0, 0, 0, 0x40, 1, 2, 0, 5, 0, 9};
    v27.insert(v27.end(), std::begin(body27), std::end(body27));
    ObjSlot a;
    ObjInitSlot(&a);
    // Preset to all ones so that the check can tell a field that was cleared from one that was
    // left alone.
    a.flags32 = 0xFFFFFFFF;
    size_t used = 0;
    ASSERT_TRUE(ObjDecodePageRecord(&a, v27.data(), v27.size(), 0x80000027, &used));
    EXPECT_EQ(used, v27.size());
    EXPECT_EQ(a.flags32, 0u) << "format 0x80000027 stores no flags dword";
    EXPECT_EQ(a.style.lineKind, 2u);
    EXPECT_EQ(a.flags, 5);
    // The single macro byte of this format goes to event 2, the last of the three.
    EXPECT_EQ(a.macros[2], 9);
    EXPECT_EQ(a.styleRef.index, -1);
    // Format 0x80000035: the flags dword is masked.
    std::vector<uint8_t> v35b(16, 0);
    // Takes the first 22 bytes only, up to and including the flags word. The one-byte macro is
    // dropped because this format continues with a flags dword and three 16-bit macros.
    v35b.insert(v35b.end(), std::begin(body27), std::begin(body27) + 22);
    const uint8_t tail35[] = {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 2, 0, 3, 0};
    v35b.insert(v35b.end(), std::begin(tail35), std::end(tail35));
    ObjSlot b;
    ObjInitSlot(&b);
    ASSERT_TRUE(ObjDecodePageRecord(&b, v35b.data(), v35b.size(), 0x80000035, &used));
    // Of the 32 bits stored as ones, only the highest and the lowest survive the mask.
    EXPECT_EQ(b.flags32, 0x80000001u);
    EXPECT_EQ(b.macros[1], 2);
    // Before format 0x8000001C the line kind comes from the line colour.
    std::vector<uint8_t> v1b(16, 0);
    // This layout has line and fill colours only, then width, flags word and a macro byte. The
    // line colour 0xBF000000 does double duty: its top byte yields kind 2 and is removed, leaving
    // colour 0, while the full value becomes the text colour.
    const uint8_t old[] = {0, 0, 0, 0xBF, 0, 0, 0, 0, 0x40, 1, 0, 0, 4};
    v1b.insert(v1b.end(), std::begin(old), std::end(old));
    ObjSlot c;
    ObjInitSlot(&c);
    // The page record holds no font, so the decoder corrects the height already in the slot: 480 /
    // 2 = 240. The font must therefore be filled in before the record is decoded.
    c.font.height = 480;
    ASSERT_TRUE(ObjDecodePageRecord(&c, v1b.data(), v1b.size(), 0x80000009, &used));
    EXPECT_EQ(c.style.lineKind, 2u);
    EXPECT_EQ(c.style.lineColour, 0u);
    EXPECT_EQ(c.style.textColour, 0xBF000000u);
    EXPECT_EQ(c.style.shadowColour, kColourNone);
    EXPECT_EQ(c.macros[2], 4);
    EXPECT_EQ(c.font.height, 240) << "heights were doubled before 0x8000000A";
}

TEST(ObjRecords, ALongStoredNameKeeps256Characters) {
    ObjSlot s;
    ObjInitSlot(&s);
    std::vector<uint8_t> rec;
    ObjEncodePageRecord(&s, &rec);
    // Cuts off the two-byte length of the empty name so that a length of 300 (0x2C, 0x01) and its
    // text can take its place.
    rec.resize(rec.size() - 2);
    const uint16_t n = 300;
    rec.push_back(n & 0xFF);
    rec.push_back(n >> 8);
    rec.insert(rec.end(), n, 'x');
    ObjSlot back;
    ObjInitSlot(&back);
    size_t used = 0;
    ASSERT_TRUE(ObjDecodePageRecord(&back, rec.data(), rec.size(), 0x80000130, &used));
    EXPECT_EQ(used, rec.size()) << "the rest of the name is skipped";
    EXPECT_EQ(std::strlen(back.name), 256u);
    std::free(back.name);
    // Now 299 of the 300 announced characters are present. That is more than the 256 that would be
    // kept, but the record is still refused, because the stored length decides, and no name is
    // left behind.
    rec.resize(rec.size() - 1);
    ObjSlot cut;
    ObjInitSlot(&cut);
    EXPECT_FALSE(ObjDecodePageRecord(&cut, rec.data(), rec.size(), 0x80000130, nullptr));
    EXPECT_EQ(cut.name, nullptr);
}

TEST_F(ObjectsTest, ScriptRecordsRoundTripAndStopAtShortData) {
    ObjSlot s = Template(ObjDefaultProc, LRect{10, 20, 30, 40});
    s.font = ObjFontPart{240, 3, 0x402};
    s.flags32 = 0x01000000;
    s.macros[1] = 4;
    s.styleRef = layout.root->styleRef;  // follows its part's style
    s.part = PartRef{kPartPanel, layout.root};
    // Room for 256 characters and the terminating zero. It comes from calloc because it is
    // released with free below.
    s.name = static_cast<char*>(std::calloc(257, 1));
    std::strcpy(s.name, "Logo");
    MemBuf buf;
    EXPECT_EQ(ObjSend(&s, OM_SAVE, 0, reinterpret_cast<LPARAM>(&buf)), 1);
    // The fixed part is 62 bytes plus a two-byte name length, 64 in all, followed by the four
    // characters of the name.
    ASSERT_EQ(buf.bytes.size(), 64u + 4);
    EXPECT_EQ(buf.bytes[62], 4) << "the name length follows 62 bytes";
    // Byte 61 is the high byte of the 16-bit kind, stored low byte first, so 0x40 in it stands for
    // 0x4000.
    EXPECT_EQ(buf.bytes[61] & 0x40, 0x40) << "kind bit 0x4000: the part's style";
    ObjSlot back;
    ObjInitSlot(&back);
    back.proc = ObjDefaultProc;
    // The buffer is read back without being rewound, and loading leaves its bytes in place, which
    // the shortened copy below relies on.
    EXPECT_EQ(ObjSend(&back, OM_LOAD, 1, reinterpret_cast<LPARAM>(&buf)), 1);
    EXPECT_EQ(back.rect.bottom, 40);
    EXPECT_EQ(back.font.face, 3);
    EXPECT_EQ(back.macros[1], 4);
    EXPECT_STREQ(back.name, "Logo");
    std::free(back.name);
    std::free(s.name);
    MemBuf shortBuf;
    // Keeps 63 bytes, which cuts through the middle of the name length. All the fixed fields are
    // complete, yet the load must fail.
    shortBuf.bytes.assign(buf.bytes.begin(), buf.bytes.begin() + 63);
    ObjSlot partial;
    ObjInitSlot(&partial);
    partial.proc = ObjDefaultProc;
    EXPECT_EQ(ObjSend(&partial, OM_LOAD, 1, reinterpret_cast<LPARAM>(&shortBuf)), 0);
}

TEST_F(ObjectsTest, ObjectListOrderAndLimits) {
    const uint16_t a = Create();
    EXPECT_EQ(layout.current.firstObject, a);
    EXPECT_EQ(layout.current.lastObject, a) << "the only object is bottom and top";
    EXPECT_TRUE(layout.modified & 1);
    const uint16_t b = Create(), c = Create();
    EXPECT_EQ(Order(), (std::vector<uint16_t>{a, b, c}));
    // Moving the top object up or the bottom one down answers 0 and leaves the list as it was.
    EXPECT_EQ(ObjMoveUp(&layout, c), 0);
    EXPECT_EQ(ObjMoveDown(&layout, a), 0);
    EXPECT_EQ(ObjMoveUp(&layout, a), 1);
    EXPECT_EQ(Order(), (std::vector<uint16_t>{b, a, c}));
    EXPECT_EQ(ObjMoveToTop(&layout, b), 1);
    EXPECT_EQ(Order(), (std::vector<uint16_t>{a, c, b}));
    EXPECT_EQ(ObjMoveDown(&layout, b), 1);
    EXPECT_EQ(Order(), (std::vector<uint16_t>{a, b, c}));
    EXPECT_EQ(ObjMoveToBottom(&layout, c), 1);
    EXPECT_EQ(Order(), (std::vector<uint16_t>{c, a, b}));
    ObjRemoveFromLayout(&layout, a, false, true);
    EXPECT_EQ(Order(), (std::vector<uint16_t>{c, b}));
    // Since slots are reused, an index identifies an object only while that object exists. One
    // kept after a removal may later mean a different object.
    EXPECT_EQ(Create(), a) << "a removed object's slot is used again";
    // Fills the page until creation answers 0.
    while (Create()) {
    }
    EXPECT_EQ(Order().size(), 642u) << "the 643rd object is refused";
    // Frees one slot in the middle of a full table, so the next creation has to find exactly that
    // one, and the creation after it fails again.
    ObjRemoveFromLayout(&layout, 300, false, true);
    EXPECT_EQ(Create(), 300);
    EXPECT_EQ(Create(), 0);
}

TEST_F(ObjectsTest, TabOrderFollowsCreationAndRemoval) {
    const uint16_t plain = Create();
    EXPECT_EQ(layout.current.tabFirst, 0) << "a default object takes no part in the tab order";
    const uint16_t b1 = Create(ButtonProc), b2 = Create(ButtonProc), b3 = Create(ButtonProc);
    // Such an object joins the page's list but not the tab order. Its tabPrevious is 0xFFFF, which
    // differs from the 0 that marks the head of the tab order.
    const uint16_t quiet = Create(ButtonProc, LRect{0, 0, 10, 10}, kCreateUnregistered);
    EXPECT_EQ(layout.current.tabFirst, b1);
    EXPECT_EQ(layout.current.tabLast, b3);
    EXPECT_EQ(layout.current.objects[quiet].tabPrevious, 0xFFFF);
    EXPECT_EQ(layout.current.objects[b2].tabPrevious, b1);
    ObjRemoveFromLayout(&layout, b1, false, true);
    EXPECT_EQ(layout.current.tabFirst, b2) << "removing the head moves it";
    EXPECT_EQ(layout.current.objects[b2].tabPrevious, 0);
    ObjRemoveFromLayout(&layout, b3, false, true);
    EXPECT_EQ(layout.current.tabLast, b2);
    PartRef ref{kPartPanel, layout.root};
    // The remaining objects all belong to the root panel, so removing that part's objects empties
    // both the page list and the tab order.
    ObjRemovePartObjects(&layout, &ref, nullptr);
    EXPECT_TRUE(Order().empty());
    EXPECT_EQ(layout.current.tabFirst, 0);
    (void)plain;
}

TEST_F(ObjectsTest, ReHomingPutsTheObjectIntoThePartUnderIt) {
    LRect inner{20000, 20000, 60000, 60000};
    // The child covers 20000 to 60000 in both directions. The table is built and the parts are
    // recalculated after it is added, before any object looks for the part beneath it.
    PartRecord* child = PartCreate(16, 0, layout.root, &inner);
    ASSERT_TRUE(LayoutPartTableInit(&layout));
    LayoutRecalcParts(&layout, kViewModeDesign);
    ObjSlot s = Template(ObjDefaultProc, LRect{30000, 30000, 31000, 31000});
    PartRef ref;
    // The part found is both written to the caller's reference and stored in the object itself.
    EXPECT_EQ(ObjSend(&s, OM_REHOME, 0, reinterpret_cast<LPARAM>(&ref)), 1);
    EXPECT_EQ(ref.part, child);
    EXPECT_EQ(s.part.part, child);
    s.rect = LRect{150000, 150000, 151000, 151000};
    EXPECT_EQ(ObjSend(&s, OM_REHOME, 0, reinterpret_cast<LPARAM>(&ref)), 0) << "only the page there";
    LayoutPartTableFree(&layout);
}

// An object that follows its part's style (kind bit 0x4000) takes the style
// of the part it is moved into, by a move (29) or a new part (106); others
// keep theirs, and a part without a style changes nothing.
std::vector<uint32_t> objectsAppliedStyles;
// Notes the style word instead of applying a style. The word has the kind in its high half and the
// index in its low half, so 0x40010003 is style 3 of kind 0x4001.
intptr_t ObjectsRecordApplied(ObjSlot*, WPARAM w, LPARAM) {
    objectsAppliedStyles.push_back(static_cast<uint32_t>(w));
    return 1;
}

TEST_F(ObjectsTest, AnObjectFollowingItsPartsStyleTakesTheNewPartsStyle) {
    LRect inner{20000, 20000, 60000, 60000};
    PartRecord* child = PartCreate(16, 0, layout.root, &inner);
    ASSERT_TRUE(LayoutPartTableInit(&layout));
    LayoutRecalcParts(&layout, kViewModeDesign);
    layout.root->styleRef = StyleRef{2, 1};
    child->styleRef = StyleRef{3, 1};
    ObjSetStyleApplier(&ObjectsRecordApplied);
    const StyleRef following{2, 0x4001}, own{2, 1};
    // Each case gives the object's style before the move, the style of the child part, the words
    // the applier should receive and the object's style afterwards. In the first case the index
    // becomes the child's 3 while bit 0x4000 stays, so the object goes on following.
    struct Case {
        StyleRef before;
        StyleRef childStyle;
        std::vector<uint32_t> applied;
        StyleRef after;
    } cases[] = {
        {following, StyleRef{3, 1}, {0x40010003u}, StyleRef{3, 0x4001}},
        {own, StyleRef{3, 1}, {}, own},
        {following, StyleRef{}, {}, following},
    };
    for (const Case& c : cases) {
        child->styleRef = c.childStyle;
        ObjSlot s = Template(ObjDefaultProc, LRect{1000, 1000, 2000, 2000});
        // The object starts out in the root part, so the move into the child is a real change of
        // part.
        s.part = PartRef{kPartPanel, layout.root};
        s.styleRef = c.before;
        objectsAppliedStyles.clear();
        // The rectangle is changed before the message is sent, because re-homing looks for the
        // part under the object's current position. The null lParam shows that the caller may do
        // without the part reference.
        s.rect = LRect{30000, 30000, 31000, 31000};
        ASSERT_EQ(ObjSend(&s, OM_REHOME, 0, 0), 1);
        EXPECT_EQ(objectsAppliedStyles, c.applied) << "moved, kind " << c.before.kind;
        EXPECT_EQ(StyleRefWord(s.styleRef), StyleRefWord(c.after));
    }
    // Message 106 sets the part the same way.
    const uint16_t made = Create(ObjDefaultProc, LRect{30000, 30000, 31000, 31000});
    ObjSlot& s = layout.current.objects[made];
    // Part and style are written straight into the slot, bypassing the messages, to set up an
    // object that already follows the child's style 3.
    s.part = PartRef{kPartPanel, child};
    child->styleRef = StyleRef{3, 1};
    s.styleRef = StyleRef{3, 0x4001};
    // Drops whatever was recorded so far, so that only the effect of OM_PART is compared.
    objectsAppliedStyles.clear();
    PartRef root{kPartPanel, layout.root};
    ObjSend(&s, OM_PART, kOmSet, reinterpret_cast<LPARAM>(&root));
    EXPECT_EQ(objectsAppliedStyles, std::vector<uint32_t>{0x40010002u});
    EXPECT_EQ(s.part.part, layout.root);
    // The applier is shared state too. Left in place, the recorder would be called for objects of
    // later tests.
    ObjSetStyleApplier(nullptr);
    LayoutPartTableFree(&layout);
}

TEST_F(ObjectsTest, AlignmentAndDistributionOfTheSelection) {
    const uint16_t a = Create(ObjDefaultProc, LRect{1000, 0, 2000, 100});
    const uint16_t b = Create(ObjDefaultProc, LRect{10000, 500, 10500, 700});
    const uint16_t c = Create(ObjDefaultProc, LRect{5000, 200, 6000, 300});
    for (uint16_t i : {a, b, c}) layout.current.objects[i].selected = 1;
    // Left goes to the smallest left edge, 1000, and bottom to the largest bottom edge, 700. The
    // answer is the number of objects changed: the first one already has the right left edge but
    // counts for its bottom.
    EXPECT_EQ(ObjAlignSelection(&layout, kAlignLeft | kAlignBottom), 3);
    for (uint16_t i : {a, b, c}) {
        EXPECT_EQ(layout.current.objects[i].rect.left, 1000) << i;
        EXPECT_EQ(layout.current.objects[i].rect.bottom, 700) << i;
    }
    // Spread across 1000..12000: widths 1000, 500 and 1000 leave two gaps of 4250.
    layout.current.objects[a].rect = LRect{1000, 0, 2000, 100};
    layout.current.objects[b].rect = LRect{11500, 0, 12000, 100};
    layout.current.objects[c].rect = LRect{3000, 0, 4000, 100};
    // The gap is (11000 - 2500) / 2 = 4250. Objects are taken by position, not by creation: the
    // third one, at 3000, goes between the other two, to 6250, and the second belongs at 11500,
    // where it already is.
    EXPECT_EQ(ObjAlignSelection(&layout, kAlignSpreadX), 1) << "the last one already stands at its place";
    EXPECT_EQ(layout.current.objects[c].rect.left, 2000 + 4250);
    EXPECT_EQ(layout.current.objects[b].rect.left, 7250 + 4250);
    // Two objects wider than their bounds: gap 0.
    layout.current.objects[c].selected = 0;
    layout.current.objects[a].rect = LRect{0, 0, 3000, 100};
    layout.current.objects[b].rect = LRect{1000, 0, 2000, 100};
    // The bounds are 3000 wide and the widths add up to 4000, so the gap would be -1000. With 0 in
    // its place the objects end up side by side instead of overlapping.
    ObjAlignSelection(&layout, kAlignSpreadX);
    EXPECT_EQ(layout.current.objects[b].rect.left, 3000);
    // Snapping the left edge to the 1920 grid from the page's left (960).
    ObjSlot s = Template(ObjDefaultProc, LRect{960 + 1000, 0, 960 + 1500, 10});
    AlignRequest q;
    // The left edge is 1000 past the page's left, 920 short of the grid line at 1920, and ends up
    // on that line at 2880. The result is returned in the request with the width of 500 kept.
    q.flags = kAlignSnap | kAlignLeft;
    EXPECT_EQ(ObjSend(&s, OM_ALIGNTO, 0, reinterpret_cast<LPARAM>(&q)), 1);
    EXPECT_EQ(q.result.left, 960 + 1920);
    EXPECT_EQ(q.result.right - q.result.left, 500);
}

TEST_F(ObjectsTest, HandlesAreHitAtTheCorners) {
    // 1000 x 500 window units at 100 %; pixel 15.
    ObjSlot s = Template(ObjDefaultProc, LRect{16000, 16000, 32000, 24000});
    auto point = [](int x, int y) { return static_cast<LPARAM>((y << 16) | (x & 0xFFFF)); };
    // Handles are numbered top left, top right, bottom left, bottom right. Each is centred one
    // pixel (15) outside its corner and reaches 40 units either way, inclusive: 2000 + 15 + 40 is
    // a hit and one unit further is not.
    const std::pair<LPARAM, intptr_t> cases[] = {
        {point(1000 - 15, 1000 - 15), 1}, {point(2000 + 15 + 40, 1000 - 15 - 40), 2},
        {point(1000 - 15 - 40, 1500 + 15 + 40), 3}, {point(2000, 1500), 4},
        {point(1500, 1250), 0}, {point(2000 + 15 + 41, 1500), 0}};
    for (auto [p, expected] : cases) EXPECT_EQ(ObjSend(&s, OM_HITHANDLE, 0, p), expected) << std::hex << p;
}

namespace {
// A field object bound to field 0x00010002.
intptr_t FieldProc(ObjSlot* s, UINT m, WPARAM w, LPARAM l) {
    if ((m & 0xFFFF) == OM_GETTYPE) return kObjField;
    if ((m & 0xFFFF) == OM_GETFIELD) {
        // The pointer is optional: a caller that only asks whether the object has a field passes 0
        // and still gets the answer 1.
        if (l) *reinterpret_cast<uint32_t*>(l) = 0x00010002;
        return 1;
    }
    return ObjDefaultProc(s, m, w, l);
}
}  // namespace

TEST_F(ObjectsTest, SelectionToggleCollectAndDelete) {
    const uint16_t a = Create(), f = Create(FieldProc), c = Create();
    for (uint16_t i : {a, f}) layout.current.objects[i].selected = 1;
    EXPECT_EQ(SelNoneHas(&layout, OM_FLAG4000), 1);
    // The toggle treats the selection as a whole. If no selected object has the flag, all get it;
    // if even one has it, all lose it.
    SelToggle(&layout, OM_FLAG4000);
    EXPECT_EQ(layout.current.objects[a].flags & 0x4000, 0x4000);
    EXPECT_EQ(layout.current.objects[f].flags & 0x4000, 0x4000);
    EXPECT_EQ(layout.current.objects[c].flags & 0x4000, 0) << "not selected";
    // Makes the selection mixed: only the field object still has the flag.
    layout.current.objects[a].flags = 0;
    EXPECT_EQ(SelNoneHas(&layout, OM_FLAG4000), 0);
    SelToggle(&layout, OM_FLAG4000);
    EXPECT_EQ(layout.current.objects[f].flags & 0x4000, 0) << "one had it: cleared on all";
    uint32_t ids[4];
    // Only the field object answers with an id, so the plain object is passed over. The last
    // argument is the room in the array.
    EXPECT_EQ(SelCollectFieldIds(&layout, ids, 4), 1);
    EXPECT_EQ(ids[0], 0x00010002u);
    // The caller owns the returned buffer and must delete it. It is null when nothing was
    // selected, so it has to be checked before use.
    MemBuf* undo = SelDeleteAll(&layout, true);
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->bytes.size(), 2u * 64) << "the two objects' scripts";
    delete undo;
    EXPECT_EQ(Order(), (std::vector<uint16_t>{c}));
    EXPECT_EQ(SelDeleteAll(&layout, true), nullptr) << "nothing selected";
}

TEST_F(ObjectsTest, PaintingFillsFramesAndShadowsInTheStyle) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // The bitmap is made from the screen's context because a new memory context holds a monochrome
    // bitmap, and one compatible with that would lose the colours checked below.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 200);  // colour, as the screen
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT all{0, 0, 200, 200};
    HBRUSH white = CreateSolidBrush(0xFFFFFF);
    FillRect(dc, &all, white);
    app::CurrentView().drawDC = dc;
    ObjDrawing().pixel = 1;
    // Window units are pixels here: 20..100 at scale 16 is 320..1600 layout units.
    ObjSlot s = Template(ObjDefaultProc, LRect{320, 320, 1600, 1600}, 0x0000FF);
    s.style.lineColour = 0x000000;
    s.style.lineWidth = 16;
    s.style.shadowColour = 0x00FF00;
    // wParam carries the scale. At 16 the rectangle 320 to 1600 covers pixels 20 to 100, and the
    // line width of 16 is one pixel.
    EXPECT_EQ(ObjSend(&s, OM_PAINT, 16, 0), 1);
    EXPECT_EQ(GetPixel(dc, 60, 60), 0x0000FFu) << "filled";
    EXPECT_EQ(GetPixel(dc, 20, 60), 0x000000u) << "framed";
    EXPECT_EQ(GetPixel(dc, 102, 102), 0x00FF00u) << "the shadow below and right";
    EXPECT_EQ(GetPixel(dc, 150, 20), 0xFFFFFFu);
    // A transparent object leaves the inside as it was.
    FillRect(dc, &all, white);
    s.style.fillColour = kColourNone;
    s.style.shadowColour = kColourNone;
    ObjSend(&s, OM_PAINT, 16, 0);
    EXPECT_EQ(GetPixel(dc, 60, 60), 0xFFFFFFu);
    EXPECT_EQ(GetPixel(dc, 20, 60), 0x000000u);
    // Hidden while data shows outside design.
    FillRect(dc, &all, white);
    s.flags32 = 0x10000000;
    view.mode = kViewModeData;
    // A hidden object answers 0 and draws nothing, so the frame pixel stays white.
    EXPECT_EQ(ObjSend(&s, OM_PAINT, 16, 0), 0);
    EXPECT_EQ(GetPixel(dc, 20, 60), 0xFFFFFFu);
    // The tab-order highlight inverts the area; twice restores it.
    FillRect(dc, &all, white);
    // Inverting white gives black. The highlight appears even though the object is still hidden
    // from painting by its flag and the view mode.
    ObjSend(&s, OM_HIGHLIGHT);
    EXPECT_EQ(GetPixel(dc, 60, 60), 0x000000u);
    ObjSend(&s, OM_HIGHLIGHT);
    EXPECT_EQ(GetPixel(dc, 60, 60), 0xFFFFFFu);
    // The drag outline: black, no fill.
    FillRect(dc, &all, white);
    // This rectangle is not divided by 16 as the object's own is: its left edge of 10 shows up at
    // pixel 10.
    const LRect outline{10, 10, 50, 50};
    ObjSend(&s, OM_OUTLINE, 0, reinterpret_cast<LPARAM>(&outline));
    EXPECT_EQ(GetPixel(dc, 10, 30), 0x000000u);
    EXPECT_EQ(GetPixel(dc, 30, 30), 0xFFFFFFu);
    // The view must let go of the context before it is deleted.
    app::CurrentView().drawDC = nullptr;
    // A bitmap cannot be deleted properly while it is selected into a context, so the old one goes
    // back first. The screen context came from GetDC and is released, whereas the memory context
    // was created and is deleted.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteObject(white);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

TEST_F(ObjectsTest, ANewFontKeepsTheNumberOfTextLines) {
    // Three lines of font height 240, times 16 layout units, give 11520. The font of twice the
    // height must double this to 23040 to keep three lines.
    ObjSlot s = Template(ObjDefaultProc, LRect{0, 0, 20000, 3 * 240 * 16});
    s.font.height = 240;
    ObjFontPart bigger{480, 2, 0};
    EXPECT_EQ(ObjSend(&s, OM_FONT, kOmSet, reinterpret_cast<LPARAM>(&bigger)), 1);
    EXPECT_EQ(s.font.face, 2);
    EXPECT_EQ(s.rect.bottom, 3 * 480 * 16);
    ObjFontPart asked{};
    ObjSend(&s, OM_FONT, kOmQuery, reinterpret_cast<LPARAM>(&asked));
    EXPECT_EQ(asked.height, 480);
    EXPECT_EQ(ObjSend(&s, OM_FONT, 0x2400, reinterpret_cast<LPARAM>(&asked)), 0) << "the label font is refused";
}

TEST_F(ObjectsTest, ACopyOfAnObjectOfThePageSurvivesTheTableGrowing) {
    // Slot 0 is never used, so 198 objects fill a table of 199.
    for (int i = 0; i < 198; ++i) ASSERT_NE(Create(), 0);
    ASSERT_EQ(layout.current.capacity, 199) << "the first table is full";
    layout.current.objects[5].rect = LRect{1, 2, 3, 4};
    // The template is itself an entry of the table that has to grow. Growing may move the table,
    // so the source must be copied before that happens, or the new object would be read from
    // released memory.
    const uint16_t copy = ObjCreateFromTemplate(&layout, &layout.current.objects[5], kCreateCopy, PartRef{});
    ASSERT_NE(copy, 0);
    EXPECT_GT(layout.current.capacity, 199);
    EXPECT_EQ(layout.current.objects[copy].rect.right, 3);
}

// The demonstration player's design objects: the first object of the name
// (case counts) answers with its rectangle in pixels of the view window.
TEST_F(ObjectsTest, AnObjectFoundByItsNameAnswersItsPixels) {
    // Divided by 16 these are 1440, 720, 2880 and 1440 window units. At 15 units to a pixel that
    // makes 96, 48, 192 and 96.
    const uint16_t first = Create(ObjDefaultProc, LRect{16 * 1440, 16 * 720, 16 * 2880, 16 * 1440});
    const uint16_t second = Create(ObjDefaultProc, LRect{0, 0, 1600, 1600});
    const uint16_t other = Create(ObjDefaultProc, LRect{0, 0, 1600, 1600});
    for (uint16_t i : {first, second})
        ObjSend(&layout.current.objects[i], OM_NAME, kOmSet | 0x8000, reinterpret_cast<LPARAM>("Total"));
    ObjSend(&layout.current.objects[other], OM_NAME, kOmSet | 0x8000, reinterpret_cast<LPARAM>("total"));
    RECT r{};
    // A made-up handle that is never used as a window. It only shows that the call overwrites the
    // variable.
    HWND window = reinterpret_cast<HWND>(1);
    ASSERT_TRUE(ViewLocateNamedObject(nullptr, "Total", &r, &window));
    EXPECT_EQ(std::vector<LONG>({r.left, r.top, r.right, r.bottom}), std::vector<LONG>({96, 48, 192, 96}))
        << "an inch is 96 pixels at 100 %";
    EXPECT_EQ(window, nullptr) << "the current view's window";
    // A scale of 32 is twice the 16 of 100 %, so everything is half as large and the right edge
    // goes from 192 to 96.
    view.scale = 32;
    ASSERT_TRUE(ViewLocateNamedObject(nullptr, "Total", &r, &window));
    EXPECT_EQ(r.right, 96) << "at 50 %";
    EXPECT_FALSE(ViewLocateNamedObject(nullptr, "TOTAL", &r, &window));
    EXPECT_FALSE(ViewLocateNamedObject(nullptr, "", &r, &window));
}
