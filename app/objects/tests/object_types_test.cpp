// The picture object and groups on a design surface, and pages holding
// them read in every stored form.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "byte_order.h"
#include "design/design_commands.h"
#include "design/drag_tracking.h"
#include "design_surface.h"
#include "doc_file.h"
#include "group_object.h"
#include "VLMRES_ids.h"
#include "app_state.h"
#include "message_box.h"
#include "model/byte_io.h"
#include "objects/obj_default.h"
#include "objects_install.h"
#include "ole_container.h"
#include "pane/view_section.h"
#include "picture_draw.h"
#include "picture_object.h"
#include "picture_value.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_dialogs.h"
#include "platform/win_memory.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "shapes/install.h"

namespace objects {
namespace {

using namespace views;

// A 24-bit bitmap file's headers claiming w x h pixels (padded to 100 bytes).
std::vector<uint8_t> BmpHeaders(uint32_t w, uint32_t h) {
    // The vector starts zeroed, so fields not set below, such as the compression, read as 0. No
    // pixels follow the 54 header bytes, just the 46 bytes of padding, so the size claimed can be
    // huge without a huge buffer.
    std::vector<uint8_t> b(100);
    b[0] = 'B', b[1] = 'M';
    // Offset 10 holds where the pixels start: 14 bytes of file header plus the 40 bytes of the
    // info header, whose own size comes next at offset 14.
    bytes::Put32(b.data() + 10, 54);
    bytes::Put32(b.data() + 14, 40);
    bytes::Put32(b.data() + 18, w);
    bytes::Put32(b.data() + 22, h);
    bytes::Put16(b.data() + 26, 1);
    bytes::Put16(b.data() + 28, 24);
    return b;
}

// Pixel sizes become layout units through the screen's resolution, so the expected sizes are
// worked out from this value and not from a fixed 96.
int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// A check box of the tests: its field in the type data, bit 0x2 a box.
intptr_t FakeCheckBox(ObjSlot* s, UINT m, WPARAM w, LPARAM l) {
    // The case is chosen by the low 16 bits of the message alone; the default procedure still
    // receives the message whole.
    switch (m & 0xFFFF) {
        case OM_GETTYPE: return kObjCheckBox;
        // A query answers with the type data itself taken as a number, since Add stores the field
        // number there and not a pointer. Any other use of the message answers 0.
        case OM_GETFIELD: return (w & kOmQuery) ? reinterpret_cast<intptr_t>(s->typeData) : 0;
        default: return ObjDefaultProc(s, m, w, l);
    }
}

// Fixture with a design surface and the object types installed. Objects are named by their index
// in the layout's table, where 0 stands for none and a null proc marks a slot that is no longer in
// use.
class ObjectTypes : public DesignSurface {
protected:
    void SetUp() override {
        DesignSurface::SetUp();
        InstallShapeObjects();
        InstallObjects();
        // The fake goes in after the real installs, so it is the one in force for the check box
        // type during a test. TearDown clears it after the surface has gone, so the surface is
        // taken down with the fake still registered.
        ObjRegisterProc(kObjCheckBox, FakeCheckBox);
    }
    void TearDown() override {
        DesignSurface::TearDown();
        ObjRegisterProc(kObjCheckBox, nullptr);
    }
    // Builds a template slot, then has the layout make an object from it on the root panel.
    // Returns the new object's index.
    uint16_t Add(uint16_t type, LRect r, uintptr_t field = 0, uint16_t flags = 0) {
        ObjSlot t;
        ObjInitSlot(&t);
        ObjGetProc(type, &t);
        ObjCreateParams p;
        p.rect = r;
        ObjSend(&t, OM_CREATE, 0, reinterpret_cast<LPARAM>(&p));
        // Type data and flags are set after OM_CREATE, so that nothing the create message does to
        // the template can replace them.
        t.typeData = reinterpret_cast<void*>(field);
        t.flags = flags;
        return ObjCreateFromTemplate(&layout, &t, kCreateUnregistered, PartRef{kPartPanel, layout.root});
    }
    ObjSlot& At(uint16_t i) { return layout.current.objects[i]; }
    // Follows the next links until index 0. The result is a snapshot, so a caller can remove
    // objects while looping over it. Members of a collapsed group are not on this chain and do not
    // appear.
    std::vector<uint16_t> List() {
        std::vector<uint16_t> out;
        for (uint16_t i = layout.current.firstObject; i; i = At(i).next) out.push_back(i);
        return out;
    }
    // Groups the selected objects; the group's index.
    uint16_t Group(const std::vector<uint16_t>& members, uint16_t type = kObjGroup) {
        // The group takes its members from the selected flags, so an earlier selection must be
        // cleared first or its objects would join too. The layout's selectedCount is left alone
        // here; the test of the design commands sets it through its own helper.
        for (uint16_t i : List()) At(i).selected = 0;
        for (uint16_t i : members) At(i).selected = 1;
        ObjSlot t;
        ObjInitSlot(&t);
        ObjGetProc(type, &t);
        ObjCreateParams p;
        p.rect = LRect{0, 0, 30000, 30000};
        EXPECT_EQ(ObjSend(&t, OM_CREATE, 0, reinterpret_cast<LPARAM>(&p)), 1);
        return ObjCreateFromTemplate(&layout, &t, kCreateUnregistered, PartRef{kPartPanel, layout.root});
    }
};

TEST_F(ObjectTypes, APictureTooLargeForThePageIsHalvedUntilItFits) {
    // Twice as high as the page and about half as wide.
    const int dpi = ScreenDpi();
    // An inch is 1440 * 16 = 23040 units, so this is the pixel height of 600000 units. At 96 dpi h
    // is 2500 and w is 416.
    const uint32_t h = static_cast<uint32_t>(600000LL * dpi / (1440 * 16));
    const uint32_t w = h / 6;
    const std::vector<uint8_t> headers = BmpHeaders(w, h);
    HGLOBAL value = PictFromBytes(headers.data(), headers.size(), "BMP");
    ObjSlot t;
    ObjInitSlot(&t);
    ObjGetProc(kObjPicture, &t);
    // With kPictureValueGiven the block carries a finished picture value, so the object is created
    // from memory and no file is named.
    PictureCreateBlock block{0, value};
    ASSERT_EQ(ObjSend(&t, OM_CREATE, kPictureValueGiven, reinterpret_cast<LPARAM>(&block)), 1);
    const int64_t height = t.rect.bottom - t.rect.top, width = t.rect.right - t.rect.left;
    // At 96 dpi: 2500 * 1440 / 96 * 16 = 600000, halved to 300000. The width is halved with it,
    // from 99840 to 49920, which keeps the proportions. The divisions run in the order written, so
    // rounding at other resolutions depends on that order.
    EXPECT_EQ(height, static_cast<int64_t>(h) * 1440 / dpi * 16 / 2) << "halved once";
    EXPECT_EQ(width, static_cast<int64_t>(w) * 1440 / dpi * 16 / 2);
    // A point is 320 units (23040 / 72), so three points make 960.
    EXPECT_EQ(t.rect.left, 960) << "three points from the drawing origin";
    EXPECT_EQ(t.style.lineColour, kColourNone);
    EXPECT_EQ(t.style.fillColour, kColourNone);
    EXPECT_EQ(ObjSend(&t, OM_GETTYPE), kObjPicture);
    EXPECT_STREQ(ObjDefaultName(&t), "ObjPicture");
    // Message 5 never adds a frame.
    t.style.lineWidth = 3200;
    LRect plain, framed;
    ObjSend(&t, OM_GETRECT, 0, reinterpret_cast<LPARAM>(&plain));
    ObjSend(&t, OM_GETRECT, 1, reinterpret_cast<LPARAM>(&framed));
    EXPECT_EQ(framed.left, plain.left);
    EXPECT_EQ(framed.bottom, plain.bottom);
    // Picture flags: alignment bits together, the others one at a time.
    ObjSend(&t, kObjMsgPictAlign, kOmSet, 0x50);
    ObjSend(&t, kObjMsgPictEnlarge, kOmSet, 1);
    // The same variable takes both answers, so the second query must replace the 0x50 left by the
    // first, not add to it.
    uint16_t bits = 0;
    EXPECT_EQ(ObjSend(&t, kObjMsgPictAlign, kOmQuery, reinterpret_cast<LPARAM>(&bits)), 1);
    EXPECT_EQ(bits, 0x50);
    ObjSend(&t, kObjMsgPictEnlarge, kOmQuery, reinterpret_cast<LPARAM>(&bits));
    EXPECT_EQ(bits, kPictEnlarge);
    // The two settings live together in the flags: 0x50 for the alignment and 0x08 for enlarging.
    // Setting the second must leave the first in place.
    EXPECT_EQ(t.flags, 0x58);
    // Copied through the design clipboard: the same value in a new block.
    MemBuf buffer;
    ASSERT_EQ(ObjSend(&t, OM_SAVE, 0, reinterpret_cast<LPARAM>(&buffer)), 1);
    ObjSlot copy;
    ObjInitSlot(&copy);
    ObjGetProc(kObjPicture, &copy);
    ASSERT_EQ(ObjSend(&copy, OM_LOAD, 0, reinterpret_cast<LPARAM>(&buffer)), 1);
    ASSERT_NE(copy.typeData, nullptr);
    // The copy must own a block of its own. Both objects are destroyed below, and a shared block
    // would be released twice.
    ASSERT_NE(copy.typeData, t.typeData);
    EXPECT_EQ(GlobalSize(PictureValueOf(&copy)), GlobalSize(value));
    EXPECT_EQ(std::memcmp(GlobalLock(PictureValueOf(&copy)), GlobalLock(value), GlobalSize(value)), 0);
    GlobalUnlock(PictureValueOf(&copy));
    GlobalUnlock(value);
    EXPECT_EQ(copy.rect.bottom, t.rect.bottom);
    // A buffer cut short is refused.
    MemBuf cut = buffer;
    // Loading the copy moved the buffer's read position, and that position was copied along with
    // the bytes. It is rewound so that the refusal comes from the missing bytes, not from starting
    // at the end.
    cut.readPos = 0;
    // The picture value alone is larger than this: its 23-byte header and the 100 bytes of the
    // bitmap. So 40 bytes cannot hold it.
    cut.bytes.resize(40);
    ObjSlot refused;
    ObjInitSlot(&refused);
    ObjGetProc(kObjPicture, &refused);
    EXPECT_EQ(ObjSend(&refused, OM_LOAD, 0, reinterpret_cast<LPARAM>(&cut)), 0);
    ObjSend(&copy, OM_DESTROY);
    ObjSend(&t, OM_DESTROY);
    EXPECT_EQ(t.typeData, nullptr);
}

TEST_F(ObjectTypes, GroupingChoosesPlainOrCheckGroups) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint16_t, uintptr_t>> members;   // type, field
        // Passed to each member as its flags. In the check box members bit 0x2 makes a box, and
        // without it they count as radio buttons.
        uint16_t boxFlags;
        // Expected group flags. 0x0001 is there in each case; 0x0002 joins when all members are
        // check boxes or radio buttons of one field, and 0x0004 when these are radio buttons.
        // Fields 5, 6, 5 differ, so that group stays at 0x0001.
        uint16_t flags;
    } cases[] = {
        {"a check box and a text object", {{kObjCheckBox, 5}, {kObjRect, 0}}, 0x2, 0x0001},
        {"three radio buttons of one field", {{kObjCheckBox, 5}, {kObjCheckBox, 5}, {kObjCheckBox, 5}}, 0, 0x0007},
        {"three check boxes of one field", {{kObjCheckBox, 5}, {kObjCheckBox, 5}, {kObjCheckBox, 5}}, 0x2, 0x0003},
        {"one radio button of another field", {{kObjCheckBox, 5}, {kObjCheckBox, 6}, {kObjCheckBox, 5}}, 0, 0x0001},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> members;
        int32_t y = 0;
        for (auto [type, field] : c.members) {
            members.push_back(Add(type, LRect{0, y, 3000, y + 1000}, field, c.boxFlags));
            y += 2000;
        }
        const uint16_t g = Group(members);
        ASSERT_NE(g, 0);
        EXPECT_EQ(At(g).flags, c.flags) << c.what;
        EXPECT_EQ(GroupMembers(At(g)), members) << c.what;
        // Comparing the whole list also shows that the objects of the case before have gone.
        EXPECT_EQ(List(), std::vector<uint16_t>{g}) << "members leave the page's list";
        for (uint16_t m : members) EXPECT_TRUE(At(m).flags32 & kObjGroupMember);
        EXPECT_STREQ(ObjDefaultName(&At(g)), "ObjGroup");
        // Removing the group alone is enough, because its members are destroyed with it. Their
        // slots stay in the table and can still be looked at afterwards, with a null proc.
        ObjRemoveFromLayout(&layout, g, false, true);
        for (uint16_t m : members) EXPECT_EQ(At(m).proc, nullptr) << "destroying a collapsed group destroys its members";
    }
}

TEST_F(ObjectTypes, CheckGroupCellsAndRefusedResize) {
    std::vector<uint16_t> members;
    // Seven boxes of one field with bit 0x2 set, which gives the check group flags 0x0003.
    for (int k = 0; k < 7; ++k) members.push_back(Add(kObjCheckBox, LRect{0, k * 2000, 3000, k * 2000 + 1000}, 9, 0x2));
    const uint16_t g = Group(members, kObjCheckGroup);
    ASSERT_EQ(At(g).flags, 0x0003);
    EXPECT_EQ(ObjSend(&At(g), OM_GETTYPE), kObjGroup) << "a check group answers as a group";
    LRect to{10000, 20000, 19000, 32000};   // 9000 x 12000: 3 rows, 3 columns
    // The cells are 3000 x 4000 and are filled down each column before the next begins. Member 5
    // lands in column 1, row 2, at left 10000 + 3000 = 13000 and top 20000 + 2 * 4000 = 28000.
    ObjSend(&At(g), OM_SETRECT, kGroupLayoutMembers | kGroupGridCells, reinterpret_cast<LPARAM>(&to));
    const int rows[] = {0, 1, 2, 0, 1, 2, 0}, columns[] = {0, 0, 0, 1, 1, 1, 2};
    for (int k = 0; k < 7; ++k) {
        const LRect& r = At(members[static_cast<size_t>(k)]).rect;
        EXPECT_EQ(r.left, 10000 + columns[k] * 3000) << k;
        EXPECT_EQ(r.top, 20000 + rows[k] * 4000) << k;
        // A member is 300 units smaller than its cell in both directions, which leaves the gap
        // between neighbours.
        EXPECT_EQ(r.right - r.left, 2700) << k;
        EXPECT_EQ(r.bottom - r.top, 3700) << k;
    }
    EXPECT_EQ(At(g).rect.right, 19000);
    // 6000 x 8000 holds 2 x 2 cells: too few for 7 members.
    DragTrack track;
    track.rect = LRect{0, 0, 6000, 8000};
    // Cells of 3000 x 4000 give only four places in this rectangle. An answer of 0 refuses the
    // drag.
    EXPECT_EQ(ObjSend(&At(g), OM_DRAGHANDLE, 0x04, reinterpret_cast<LPARAM>(&track)), 0);
}

TEST_F(ObjectTypes, UngroupingPutsTheMembersBackAfterTheGroup) {
    const uint16_t before = Add(kObjRect, LRect{0, 0, 100, 100});
    const uint16_t a = Add(kObjRect, LRect{0, 200, 100, 300});
    const uint16_t b = Add(kObjRect, LRect{0, 400, 100, 500});
    const uint16_t g = Group({a, b});
    // Added after grouping, so that the group has a neighbour on both sides. Members appended to
    // the end of the list, not put back at the group's place, would then be noticed.
    const uint16_t after = Add(kObjRect, LRect{0, 600, 100, 700});
    ASSERT_EQ(List(), (std::vector<uint16_t>{before, g, after}));
    // Expanding and collapsing keep the group.
    EXPECT_EQ(ObjSend(&At(g), kObjMsgGroup, kGroupExpand, g), g);
    EXPECT_EQ(List(), (std::vector<uint16_t>{before, g, a, b, after}));
    ObjSend(&At(g), kObjMsgGroup, kGroupCollapse, g);
    EXPECT_EQ(List(), (std::vector<uint16_t>{before, g, after}));
    // Without the expand or collapse code the message dissolves the group. The answer packs two
    // numbers: the member count in the high 16 bits and the last member's index in the low 16.
    const intptr_t result = ObjSend(&At(g), kObjMsgGroup, 0, g);
    EXPECT_EQ(result, (2 << 16) | b) << "member count and last member";
    EXPECT_EQ(List(), (std::vector<uint16_t>{before, a, b, after}));
    EXPECT_FALSE(At(a).flags32 & kObjGroupMember);
    EXPECT_EQ(At(g).proc, nullptr) << "the group itself is gone";
}

// The Group and Ungroup commands of design: one selected object is not
// grouped; two or more become one selected group over their bounds, in
// the page's list where they were; Ungroup puts them back, still selected.
TEST_F(ObjectTypes, GroupAndUngroupCommandsActOnTheSelection) {
    const uint16_t before = Add(kObjRect, LRect{0, 0, 100, 100});
    const uint16_t a = Add(kObjRect, LRect{1000, 2000, 3000, 2500});
    const uint16_t b = Add(kObjRect, LRect{2000, 1000, 2500, 4000});
    // Sets the flags and the layout's count together. Both must agree before a command runs, since
    // the checks below expect the commands to leave a matching count.
    auto select = [&](std::vector<uint16_t> picked) {
        for (uint16_t i : List()) At(i).selected = 0;
        for (uint16_t i : picked) At(i).selected = 1;
        layout.selectedCount = static_cast<int16_t>(picked.size());
    };
    select({});
    EXPECT_EQ(ViewGroupSelection(&layout), 0) << "nothing selected";
    select({a});
    EXPECT_EQ(ViewGroupSelection(&layout), 0) << "one object is no group";
    EXPECT_EQ(List(), (std::vector<uint16_t>{before, a, b}));
    EXPECT_EQ(ViewUngroupSelection(&layout), 0) << "no group selected";

    select({a, b});
    const uint16_t g = ViewGroupSelection(&layout);
    ASSERT_NE(g, 0);
    EXPECT_EQ(ObjSend(&At(g), OM_GETTYPE), kObjGroup);
    EXPECT_EQ(GroupMembers(At(g)), (std::vector<uint16_t>{a, b}));
    EXPECT_EQ(List(), (std::vector<uint16_t>{before, g}));
    // The two objects cross, so the bounds take left and right from a, and top and bottom from b.
    // Copying either object's rectangle would fail.
    const LRect& r = At(g).rect;
    EXPECT_EQ(r.left, 1000);
    EXPECT_EQ(r.top, 1000);
    EXPECT_EQ(r.right, 3000);
    EXPECT_EQ(r.bottom, 4000);
    EXPECT_TRUE(At(g).selected);
    EXPECT_FALSE(At(before).selected);
    EXPECT_EQ(layout.selectedCount, 1);

    // An ordinary object is selected along with the group. It must stay selected and must not
    // count as a group, so the command answers 1. The count goes from 2 to 2 - 1 + 2 = 3.
    select({before, g});
    EXPECT_EQ(ViewUngroupSelection(&layout), 1);
    EXPECT_EQ(List(), (std::vector<uint16_t>{before, a, b}));
    EXPECT_EQ(At(g).proc, nullptr);
    for (uint16_t i : {before, a, b}) EXPECT_TRUE(At(i).selected) << i;
    EXPECT_EQ(layout.selectedCount, 3) << "the group's place went to its two members";
}

TEST_F(ObjectTypes, MembersOutsideEveryPartAreBroughtToTheGroup) {
    const uint16_t inside = Add(kObjRect, LRect{1000, 1000, 2000, 2000});
    const uint16_t outside = Add(kObjRect, LRect{500000, 500000, 501000, 501000});
    const uint16_t g = Group({inside, outside});
    // The group's rectangle is set by hand, away from both members, so that a member moved to the
    // group can be told from one that stayed where it was.
    At(g).rect = LRect{3000, 3000, 9000, 9000};
    // The part references are emptied, so the part codes checked below must come from OM_REHOME.
    // The same goes for the selected flags cleared on the next line.
    At(inside).part = At(outside).part = PartRef{};
    At(inside).selected = At(outside).selected = 0;
    // The part table must exist and be computed before OM_REHOME can tell which members lie inside
    // a part. The test frees it at the end.
    ASSERT_TRUE(LayoutPartTableInit(&layout));
    LayoutRecalcParts(&layout, kViewModeDesign);
    EXPECT_EQ(ObjSend(&At(g), OM_REHOME, 0, 0), 1);
    EXPECT_EQ(At(inside).rect.left, 1000) << "a member inside a part stays";
    EXPECT_EQ(At(inside).part.code, kPartPanel);
    EXPECT_EQ(At(outside).rect.left, 3000) << "moved to the group's top-left";
    // The member keeps its width of 1000: it is moved from 500000 to 3000, not stretched to the
    // group.
    EXPECT_EQ(At(outside).rect.right, 4000);
    EXPECT_EQ(At(outside).part.code, kPartPanel);
    EXPECT_EQ(At(inside).selected, 1u);
    EXPECT_EQ(At(outside).selected, 1u);
    LayoutPartTableFree(&layout);
}

TEST_F(ObjectTypes, ArrangingFillsColumnsDownThePart) {
    // Three members 2000 high: the first column holds two (0..2000, 3000..5000,
    // the third would end at 8000, below the part's 7000).
    std::vector<uint16_t> members;
    const int32_t widths[] = {4000, 6000, 3000};
    // The members start out overlapping, 500 apart, so the positions checked later can only come
    // from the arranging.
    for (int k = 0; k < 3; ++k) members.push_back(Add(kObjRect, LRect{0, k * 500, widths[k], k * 500 + 2000}));
    const uint16_t g = Group(members);
    // The panel's height of 7000 limits a column. It is set before LayoutRecalcParts, which works
    // from the rectangles as they stand.
    layout.root->rect = LRect{0, 0, 100000, 7000};
    ASSERT_TRUE(LayoutPartTableInit(&layout));
    LayoutRecalcParts(&layout, kViewModeDesign);
    EXPECT_EQ(ObjSend(&At(g), kObjMsgArrange), 1);
    // Members in a column stand 1000 apart. The first column is 6000 wide after its wider member,
    // so the 4000 wide one is stretched to 6000. The third starts a column at x = 6000 and keeps
    // its width of 3000, ending at 9000.
    const LRect expected[] = {{0, 0, 6000, 2000}, {0, 3000, 6000, 5000}, {6000, 0, 9000, 2000}};
    for (int k = 0; k < 3; ++k) {
        const LRect& r = At(members[static_cast<size_t>(k)]).rect;
        EXPECT_EQ(r.left, expected[k].left) << k;
        EXPECT_EQ(r.top, expected[k].top) << k;
        EXPECT_EQ(r.right, expected[k].right) << k << ": a column ends at its widest member";
        EXPECT_EQ(r.bottom, expected[k].bottom) << k;
    }
    EXPECT_EQ(At(g).rect.right, 9000);
    // The group shrinks to what it holds: the longest column ends at 5000, although the part goes
    // on to 7000.
    EXPECT_EQ(At(g).rect.bottom, 5000);
    LayoutPartTableFree(&layout);
}

// ---- Pages read in every stored form ---------------------------------------------------------

// The common part of an object as a document of `version` stores it.
void PutCommon(std::vector<uint8_t>* out, uint32_t version, const LRect& r, const char* name = nullptr) {
    // The fields must come in the order and widths the page reader expects for the version,
    // because nothing in the record marks where a field begins. One field too many shifts all that
    // follows. After the rectangle, version 0x80000006 takes 13 bytes, and 0x80000130 takes 40
    // with no name.
    PutRect(out, r);
    PutU32(out, 0);            // line colour
    PutU32(out, kColourNone);  // fill
    if (version > 0x8000001B) PutU32(out, 0), PutU32(out, kColourNone);
    PutU16(out, 320);
    // This field grew from two bytes to four. The newer limit is tested first, since a version
    // above it passes the older test as well.
    if (version > 0x800000FF) PutU32(out, 0);
    else if (version > 0x8000001C) PutU16(out, 0);
    PutU16(out, 0);            // flags
    if (version > 0x80000027) PutU32(out, 0);
    // Three 16-bit values in newer versions take the place of a single byte in older ones.
    if (version > 0x80000028) PutU16(out, 0), PutU16(out, 0), PutU16(out, 0);
    else out->push_back(0);
    if (version >= 0x80000049) PutU32(out, 0xFFFFFFFF);
    // The name is a 16-bit length and then the characters, without a closing zero. A null name is
    // stored as length 0. Older versions have no place for a name, so one given here is dropped.
    if (version >= 0x80000101) {
        const uint16_t n = name ? static_cast<uint16_t>(std::strlen(name)) : 0;
        PutU16(out, n);
        if (n) out->insert(out->end(), name, name + n);
    }
}

void PutHead(std::vector<uint8_t>* out, uint32_t version, uint16_t type) {
    // Four bytes up to version 0x80000006, eight after it, when the part was added.
    PutU16(out, type);
    PutU16(out, 0);
    if (version > 0x80000006) PutU16(out, 0), PutU16(out, kPartPanel);
}

// A metafile value whose bits end in two delete-object records.
std::vector<uint8_t> TrailingDeletesValue() {
    // A null file name records the metafile in memory, and its bits are then fetched in two calls:
    // one for the size, one for the data.
    HDC rec = CreateMetaFileA(nullptr);
    Rectangle(rec, 0, 0, 100, 100);
    HMETAFILE mf = CloseMetaFile(rec);
    std::vector<uint8_t> bits(GetMetaFileBitsEx(mf, 0, nullptr));
    GetMetaFileBitsEx(mf, static_cast<UINT>(bits.size()), bits.data());
    DeleteMetaFile(mf);
    // Takes off the closing record, which is three 16-bit words long, so that the new records come
    // before the end of the file and not after it.
    bits.resize(bits.size() - 6);
    // Two records of four words, deleting objects 0 and 1, then a new closing record: 8 + 8 + 6 =
    // 22 bytes.
    const uint8_t records[] = {4, 0, 0, 0, 0xF0, 0x01, 0, 0, 4, 0, 0, 0, 0xF0, 0x01, 1, 0, 3, 0, 0, 0, 0, 0};
    bits.insert(bits.end(), records, records + sizeof records);
    // The metafile header keeps the total size at offset 6, counted in 16-bit words. It must
    // include the added records.
    bytes::Put32(bits.data() + 6, static_cast<uint32_t>(bits.size() / 2));
    // The stored form of a picture is a 23-byte header naming its kind, followed by the data
    // itself.
    std::vector<uint8_t> value(23 + bits.size());
    memo_header::Write(value.data(), static_cast<uint32_t>(bits.size()), "WMF");
    std::memcpy(value.data() + 23, bits.data(), bits.size());
    return value;
}

// A message as the program's message path received it.
struct ShownMessage {
    int id;
    // The arguments as text with their kind in front, such as "text:Orders", so that they can be
    // compared as plain strings.
    std::vector<std::string> args;
};

class PageForms : public ObjectTypes {
protected:
    // A page refused for an object without a reader says so through the
    // program's message box: the language bundle is loaded and every box is
    // answered with OK.
    void SetUp() override {
        ObjectTypes::SetUp();
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP}) platform::AnswerDialog(box, {platform::DialogStep::Press(IDOK)});
    }
    void TearDown() override {
        platform::ClearDialogAnswers();
        FreeLibrary(app::App().resources);
        app::App().resources = nullptr;
        ObjectTypes::TearDown();
    }
    // Reads `record` as page 1 of the layout at `version`.
    int ReadPage(const std::vector<uint8_t>& record, uint32_t version) {
        // A damaged record is reported to nobody here.
        DocSetRecordReporter([](int, uint32_t) {});
        // The document reader is pointed at the bytes in memory. Start, cursor, end and the
        // remaining count must describe the same record, because the reading starts from all of
        // them.
        DocFileContext& c = DocContext();
        c.memStart = c.memCursor = record.data();
        c.memEnd = record.data() + record.size();
        c.remaining = static_cast<int32_t>(record.size());
        const int status = LayoutReadPageObjects(&layout, 1, static_cast<uint32_t>(record.size()), version);
        // Kept before the context is cleared, so that a test can check that the whole record was
        // used up.
        remaining_ = c.remaining;
        // The record belongs to the caller and may be gone after this call, so the shared context
        // must not keep pointers into it.
        c.memStart = c.memCursor = c.memEnd = nullptr;
        c.remaining = 0;
        DocSetRecordReporter(nullptr);
        return status;
    }
    int32_t remaining_ = 0;
};

TEST_F(PageForms, PagesOfGroupsAndPicturesInEveryStoredForm) {
    const std::vector<uint8_t> value = TrailingDeletesValue();
    // Mostly pairs on either side of a change in the format: the part in the object head after
    // 0x80000006, the end of trimming at 0x80000051, the page name after 0x80000117.
    const uint32_t versions[] = {0x80000006, 0x80000007, 0x80000050, 0x80000051, 0x80000117, 0x80000118, 0x80000130};
    for (uint32_t v : versions) {
        std::vector<uint8_t> r;
        const bool longHeader = v == 0x80000007;
        // The first number is the length of the page header after it: 4 for the two values that
        // follow, or 8 with the extra four bytes.
        PutU16(&r, longHeader ? 8 : 4);   // a longer header's rest is skipped
        // Counts the picture and the group. The group's members are not included; the group stores
        // its own count.
        PutU16(&r, 2);
        PutU16(&r, 66);
        if (longHeader) PutU32(&r, 0xDEADBEEF);
        if (v > 0x80000117) PutCountedText(&r, "Second");
        PutHead(&r, v, kObjPicture);
        // A picture stores its data before the common part, with the length in front. A group is
        // the other way round: the common part, then its member count, then the members.
        PutU32(&r, static_cast<uint32_t>(value.size()));
        r.insert(r.end(), value.begin(), value.end());
        PutCommon(&r, v, LRect{0, 0, 16000, 16000}, "Logo");
        PutHead(&r, v, kObjGroup);
        PutCommon(&r, v, LRect{0, 20000, 9000, 30000});
        PutU16(&r, 2);
        for (int k = 0; k < 2; ++k) {
            PutHead(&r, v, kObjRect);
            PutCommon(&r, v, LRect{0, 20000 + 5000 * k, 9000, 24000 + 5000 * k});
        }
        ASSERT_EQ(ReadPage(r, v), 0) << std::hex << v;
        EXPECT_EQ(remaining_, 0) << std::hex << v;
        const std::vector<uint16_t> list = List();
        ASSERT_EQ(list.size(), 2u) << std::hex << v;
        ObjSlot& picture = At(list[0]);
        ObjSlot& group = At(list[1]);
        EXPECT_EQ(ObjSend(&picture, OM_GETTYPE), kObjPicture);
        ASSERT_NE(picture.typeData, nullptr) << std::hex << v;
        // Before 0x80000051 the reader drops the two trailing delete records, which are 16 bytes.
        // The size in the metafile header, at offset 6 behind the 23-byte picture header, must
        // shrink with them; later versions keep the value as it was stored.
        const bool trimmed = v < 0x80000051;
        const auto* p = static_cast<const uint8_t*>(GlobalLock(PictureValueOf(&picture)));
        const uint32_t words = bytes::Get32(p + 23 + 6);
        GlobalUnlock(PictureValueOf(&picture));
        EXPECT_EQ(words * 2 + 23 + (trimmed ? 16u : 0u), value.size()) << std::hex << v;
        EXPECT_EQ(picture.name != nullptr, v >= 0x80000101) << std::hex << v;
        EXPECT_EQ(layout.current.pageName != nullptr, v > 0x80000117) << std::hex << v;
        const std::vector<uint16_t> members = GroupMembers(group);
        ASSERT_EQ(members.size(), 2u) << std::hex << v;
        EXPECT_EQ(group.flags & kGroupCollapsed, kGroupCollapsed);
        EXPECT_EQ(At(members[1]).rect.top, 25000);
        EXPECT_TRUE(At(members[0]).flags32 & kObjGroupMember);
        // The group was read collapsed, so its members are not in the list and go when the group
        // is removed.
        for (uint16_t i : List()) ObjRemoveFromLayout(&layout, i, false, true);
        // The page name is freed here by the test. Setting it to null keeps the next version from
        // seeing the old pointer, as the check above relies on null where no name is stored.
        std::free(layout.current.pageName);
        layout.current.pageName = nullptr;
    }
}

TEST_F(PageForms, FixedSeedDamageToAPageOfAPictureAndAGroup) {
    const uint32_t v = 0x80000130;
    const std::vector<uint8_t> value = TrailingDeletesValue();
    std::vector<uint8_t> sound;
    PutU16(&sound, 4);
    PutU16(&sound, 2);
    PutU16(&sound, 66);
    PutCountedText(&sound, "Page");
    PutHead(&sound, v, kObjPicture);
    PutU32(&sound, static_cast<uint32_t>(value.size()));
    sound.insert(sound.end(), value.begin(), value.end());
    PutCommon(&sound, v, LRect{0, 0, 16000, 16000});
    PutHead(&sound, v, kObjGroup);
    PutCommon(&sound, v, LRect{0, 20000, 9000, 30000});
    PutU16(&sound, 2);
    for (int k = 0; k < 2; ++k) {
        PutHead(&sound, v, kObjRect);
        PutCommon(&sound, v, LRect{0, 20000 + 5000 * k, 9000, 24000 + 5000 * k});
    }
    // A fixed seed makes the damage the same on each run with the same C library, so a failing
    // round can be repeated.
    srand(100);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = sound;
        // Four bytes are overwritten at random places. A place can be hit twice, or get the value
        // it had.
        for (int k = 0; k < 4; ++k) bytes[static_cast<size_t>(rand()) % bytes.size()] = static_cast<uint8_t>(rand());
        // Every third round also cuts the page to between 1 byte and its full length, so the
        // record is never empty.
        if (round % 3 == 0) bytes.resize(static_cast<size_t>(rand()) % bytes.size() + 1);
        // The status is ignored: some damage leaves a readable page and some does not. What is
        // tested is that reading and cleaning up get through either one.
        ReadPage(bytes, v);
        // The whole table is searched and not the list, because a page given up halfway may leave
        // objects that the list does not reach. Removing a group can destroy members further on,
        // and the test of proc skips those.
        for (uint16_t i = 1; i < layout.current.capacity; ++i)
            if (At(i).proc) ObjRemoveFromLayout(&layout, i, false, true);
        layout.current.firstObject = layout.current.lastObject = 0;
        std::free(layout.current.pageName);
        layout.current.pageName = nullptr;
    }
}

TEST_F(PageForms, CountsAndLengthsBeyondTheRecordAreRefused) {
    const uint32_t v = 0x80000130;
    std::vector<uint8_t> r;
    PutU16(&r, 4);
    PutU16(&r, 3);   // three objects said, one there
    PutU16(&r, 66);
    PutCountedText(&r, nullptr);
    PutHead(&r, v, kObjPicture);
    // The record ends right after this length, so the picture must be refused by comparing the
    // length with what remains. An object left behind must hold no data.
    PutU32(&r, 0x7FFFFFFF);   // a picture longer than the record
    EXPECT_NE(ReadPage(r, v), 0);
    for (uint16_t i : List()) EXPECT_EQ(At(i).typeData, nullptr);
    for (uint16_t i : List()) ObjRemoveFromLayout(&layout, i, false, true);
}

TEST_F(PageForms, AnObjectOfATypeWithoutAReaderRefusesThePageWithAMessage) {
    const uint32_t v = 0x80000130;
    std::vector<ShownMessage> shown;
    // The observer writes into the local vector by reference, so it has to be taken off before the
    // test returns.
    app::SetMessageObserver([&](int id, UINT, const app::MsgArgs& args) {
        std::vector<std::string> texts;
        for (const app::MsgArg& a : args) texts.push_back(a.Describe());
        shown.push_back({id, texts});
    });
    // The layout's name is what the message is expected to show as its first argument.
    std::snprintf(layout.name, sizeof layout.name, "%s", "Orders");
    // On the page itself, and as a group's member: the stored data of a
    // type without a reader has no known length.
    for (const bool asMember : {false, true}) {
        SCOPED_TRACE(asMember ? "member" : "page");
        shown.clear();
        std::vector<uint8_t> r;
        PutU16(&r, 4);
        // As a member the chart is counted by the group, so the page holds two objects: the
        // rectangle and the group. Otherwise it holds the rectangle, the chart and the rectangle
        // after it.
        PutU16(&r, asMember ? 2 : 3);
        PutU16(&r, 66);
        PutCountedText(&r, nullptr);
        PutHead(&r, v, kObjRect);
        PutCommon(&r, v, LRect{0, 0, 1000, 1000});
        if (asMember) {
            PutHead(&r, v, kObjGroup);
            PutCommon(&r, v, LRect{0, 2000, 9000, 9000});
            PutU16(&r, 2);
            PutHead(&r, v, kObjRect);
            PutCommon(&r, v, LRect{0, 2000, 1000, 3000});
        }
        PutHead(&r, v, kObjChart);
        PutCommon(&r, v, LRect{0, 4000, 1000, 5000});
        for (int k = 0; k < 12; ++k) PutU32(&r, 0x00030000);   // data only a chart reader knows
        // A sound object after the chart cannot be found without knowing how long the chart's data
        // is, so the page has to be refused and not read past the chart.
        if (!asMember) {
            PutHead(&r, v, kObjRect);
            PutCommon(&r, v, LRect{0, 6000, 1000, 7000});
        }
        const int status = ReadPage(r, v);
        EXPECT_NE(status, 0);
        if (!asMember) {
            // The exact status is checked just for an object on the page itself. Inside a group
            // any status other than 0 will do.
            EXPECT_EQ(status, kViewUnreadableObject);
        }
        // Exactly one message, although in the group case the failure passes through the group on
        // its way to the page.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].id, kMsgUnreadableObject);
        EXPECT_EQ(shown[0].args, (std::vector<std::string>{"text:Orders", "number:12"}));
        // Objects read before the refusal may still be in the table, and some may be outside the
        // list, so all slots are swept before the next round.
        for (uint16_t i = 1; i < layout.current.capacity; ++i)
            if (At(i).proc) ObjRemoveFromLayout(&layout, i, false, true);
        layout.current.firstObject = layout.current.lastObject = 0;
    }
    app::SetMessageObserver(nullptr);
}

// An embedded OLE 1 object: header, names, native data, no presentation.
std::vector<uint8_t> Ole1Object(const std::string& native) {
    std::vector<uint8_t> b;
    // A run is a 32-bit length and then its bytes. The names count their closing zero, so they are
    // built with explicit lengths; a plain literal would stop at that zero.
    auto run = [&](const std::string& text) {
        PutU32(&b, static_cast<uint32_t>(text.size()));
        b.insert(b.end(), text.begin(), text.end());
    };
    PutU32(&b, 0x0501);
    PutU32(&b, 2);
    run(std::string("Paint.Picture\0", 14));
    run(std::string("\0", 1));
    run(std::string("\0", 1));
    run(native);
    // The presentation's header: a version again, and 0 for no presentation. These are the last 8
    // of the object's 59 bytes.
    PutU32(&b, 0x0501);
    PutU32(&b, 0);
    return b;
}

TEST_F(PageForms, OleItemsAreKeptAsStoredAndAnOle1ObjectCutShortLeavesAPlainObject) {
    const std::vector<uint8_t> sound = Ole1Object("native data");
    std::vector<uint8_t> cut = sound;
    // The native data ends at byte 51, so 53 bytes are left: all of the data and just two bytes of
    // the header behind it.
    cut.resize(cut.size() - 6);   // ends inside its presentation's header
    std::vector<uint8_t> lying = sound;
    // Offset 36 is the low byte of the native data's length: 8 bytes of header, 18 for the class
    // name's run and 5 for each of the two empty names. The length goes from 11 to 240, while 19
    // bytes follow it.
    lying[36] = 0xF0;             // native data longer than the block
    const struct Case {
        const char* what;
        uint32_t version;
        std::vector<uint8_t> item;
        bool kept;
    } cases[] = {
        {"an OLE 1 object of an old document", 0x8000001D, sound, true},
        {"an OLE 1 object cut short", 0x8000001D, cut, false},
        {"an OLE 1 object lying about its native data", 0x8000001D, lying, false},
        {"an item of a current document", 0x80000130, std::vector<uint8_t>(300, 0x33), true},
        {"no item", 0x80000130, {}, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> r;
        PutU16(&r, 4);
        PutU16(&r, 2);
        PutU16(&r, 66);
        if (c.version > 0x80000117) PutCountedText(&r, nullptr);
        PutHead(&r, c.version, kObjOle);
        PutU32(&r, static_cast<uint32_t>(c.item.size()));
        r.insert(r.end(), c.item.begin(), c.item.end());
        PutCommon(&r, c.version, LRect{0, 0, 8000, 8000});
        PutHead(&r, c.version, kObjRect);
        PutCommon(&r, c.version, LRect{0, 9000, 4000, 12000});
        ASSERT_EQ(ReadPage(r, c.version), 0) << c.what;
        EXPECT_EQ(remaining_, 0) << c.what;
        const std::vector<uint16_t> list = List();
        ASSERT_EQ(list.size(), 2u) << c.what;
        ObjSlot& ole = At(list[0]);
        EXPECT_EQ(ole.rect.right, 8000) << c.what;
        // The item's own length tells where it ends, so a refused item must not shift the object
        // after it.
        EXPECT_EQ(At(list[1]).rect.top, 9000) << c.what << ": what follows reads whole";
        if (c.kept) {
            EXPECT_EQ(ObjSend(&ole, OM_GETTYPE), kObjOle) << c.what;
            uint32_t n = 0;
            const auto* p = static_cast<const uint8_t*>(KeptItemBytes(ole.typeData, &n));
            ASSERT_NE(p, nullptr) << c.what;
            EXPECT_EQ(std::vector<uint8_t>(p, p + n), c.item) << c.what;
        } else {
            EXPECT_EQ(ole.typeData, nullptr) << c.what;
            // An item that cannot be kept leaves its object on the page with its rectangle, but
            // with the default procedure and no data.
            EXPECT_EQ(ole.proc, &ObjDefaultProc) << c.what;
        }
        for (uint16_t i : List()) ObjRemoveFromLayout(&layout, i, false, true);
        layout.current.firstObject = layout.current.lastObject = 0;
    }
}

TEST_F(ObjectTypes, APngInsertedFromItsFileIsSavedAndReadBackUnchanged) {
    // The test makes its image with Python's imaging library and is skipped where that is not
    // installed.
    if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-pil";
    // mkdtemp writes the chosen name over the X characters, so this must be an array that can be
    // changed and not a pointer to a literal.
    char pattern[] = "/tmp/objects-png-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/logo.png";
    const std::string command = "/usr/bin/python3 -c \"from PIL import Image; Image.new('RGB', (120, 80), (10, 200, 30)).save('" +
                                path + "')\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ObjSlot t;
    ObjInitSlot(&t);
    ObjGetProc(kObjPicture, &t);
    PictureFileRequest request{path.c_str()};
    ASSERT_EQ(ObjSend(&t, kObjMsgFromFile, 0, reinterpret_cast<LPARAM>(&request)), 1);
    const uint16_t index = ObjCreateFromTemplate(&layout, &t, kCreateUnregistered, PartRef{kPartPanel, layout.root});
    const int dpi = ScreenDpi();
    // At 96 dpi: 120 * 1440 / 96 = 1800, times 16 gives 28800 units.
    EXPECT_EQ(At(index).rect.right - At(index).rect.left, 120 * 1440 / dpi * 16);
    // The page record written and read back.
    std::vector<uint8_t> record;
    PutU16(&record, 4);
    PutU16(&record, 1);
    PutU16(&record, 66);
    PutCountedText(&record, nullptr);
    PutHead(&record, 0x80000130, kObjPicture);
    // The bytes are copied into the record before the object is removed below, as the value goes
    // with its object.
    HGLOBAL v = PictureValueOf(&At(index));
    const auto* p = static_cast<const uint8_t*>(GlobalLock(v));
    PutU32(&record, static_cast<uint32_t>(GlobalSize(v)));
    record.insert(record.end(), p, p + GlobalSize(v));
    GlobalUnlock(v);
    PutCommon(&record, 0x80000130, At(index).rect);
    // OM_WRITESIZE covers the picture's length, data and common part. The rest is the 8-byte
    // object head, the 6 bytes of the page header and the 2 bytes of the empty page name.
    EXPECT_EQ(static_cast<size_t>(ObjSend(&At(index), OM_WRITESIZE)) + 8 + 6 + 2, record.size());
    ObjRemoveFromLayout(&layout, index, false, true);
    DocFileContext& c = DocContext();
    c.memStart = c.memCursor = record.data();
    c.memEnd = record.data() + record.size();
    c.remaining = static_cast<int32_t>(record.size());
    ASSERT_EQ(LayoutReadPageObjects(&layout, 1, static_cast<uint32_t>(record.size()), 0x80000130), 0);
    c.memStart = c.memCursor = c.memEnd = nullptr;
    c.remaining = 0;
    const std::vector<uint16_t> list = List();
    ASSERT_EQ(list.size(), 1u);
    HGLOBAL back = PictureValueOf(&At(list[0]));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(GlobalSize(back), 23 + file.size());
    const auto* q = static_cast<const uint8_t*>(GlobalLock(back));
    // The kind stands at offset 10 of the 23-byte header, as text with a closing zero.
    EXPECT_STREQ(reinterpret_cast<const char*>(q + 10), "png");
    EXPECT_EQ(std::vector<uint8_t>(q + 23, q + 23 + file.size()), file) << "the file's bytes unchanged";
    GlobalUnlock(back);
    std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace objects
