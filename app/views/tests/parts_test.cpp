// Panels, bands and the part table of a layout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "design/parts.h"
#include "platform/win_memory.h"

using namespace views;

namespace {

// A report page: areas 1 and 2 at the top and bottom of a 100000-high body.
std::unique_ptr<LayoutRecord> MakeLayout(uint16_t kind) {
    // The body lies between the header's bottom and the footer's top, 20000 to 120000. The root
    // panel starts only 20000 high, so bands can be added before it reaches the body's limit. The
    // second area set copies the first, and forms get the same areas although their part table
    // leaves them out.
    auto l = std::make_unique<LayoutRecord>();
    l->kind = kind;
    l->page = LRect{960, 0, 200000, 300000};
    l->content = LRect{10000, 10000, 190000, 290000};
    l->areas[0] = LRect{10000, 10000, 190000, 20000};
    l->areas[1] = LRect{10000, 120000, 190000, 130000};
    l->areas[2] = l->areas[0];
    l->areas[3] = l->areas[1];
    LRect body{10000, 20000, 190000, 40000};
    l->root = PartCreate(1, 256, nullptr, &body);
    EXPECT_TRUE(LayoutPartTableInit(l.get()));
    return l;
}

// Frees the panel tree, children included, and the part table; the LayoutRecord itself belongs to
// the caller's unique_ptr. Each test calls this last, and `root` must by then point to a live
// tree.
void FreeLayout(LayoutRecord* l) {
    PartFree(l->root);
    LayoutPartTableFree(l);
}

BandEntry Band(uint16_t flags, int32_t size) {
    // BandInit comes first because it sets up the whole entry; flags and size written before it
    // would be at risk of being reset.
    BandEntry b;
    BandInit(&b);
    b.flags = flags;
    b.size = size;
    return b;
}

uint16_t Insert(LayoutRecord* l, PartRecord* panel, uint16_t flags, int32_t size) {
    // The reference goes in naming the panel and comes out naming the new band: PartInsertBand
    // writes the code it chose into both `ref` and `b`. The caller needs that code, since a band's
    // index shifts when others are inserted or removed.
    PartRef ref{kPartPanel, panel};
    BandEntry b = Band(flags, size);
    EXPECT_EQ(PartInsertBand(l, &ref, &b), 1);
    EXPECT_EQ(ref.code, b.code);
    return b.code;
}

}  // namespace

TEST(PartBands, CodesStartAt257AndWrapPastUsedCodes) {
    auto l = MakeLayout(kKindReport);
    PartRecord* root = l->root;
    EXPECT_EQ(root->page, 1) << "no current view: page 1";
    EXPECT_EQ(root->style.fillColour, kColourNone);
    EXPECT_EQ(root->style.lineWidth, 320);
    EXPECT_EQ(Insert(l.get(), root, kBandTop, 100), 257);
    EXPECT_EQ(Insert(l.get(), root, kBandTop, 100), 258);
    // nextBandCode is the last code given, so 510 makes the next one 511, the highest.
    // PartNewBandCode adds no band, so 511 is handed out without being in use on the panel.
    root->nextBandCode = 510;
    EXPECT_EQ(PartNewBandCode(root), 511);
    EXPECT_EQ(PartNewBandCode(root), 259) << "after 511 the codes wrap to 257, skipping 257 and 258 in use";
    FreeLayout(l.get());
}

TEST(PartBands, OrderByLevelWithGrandSummariesNextToTheBody) {
    auto l = MakeLayout(kKindReport);
    PartRecord* root = l->root;
    const uint16_t trailing = Insert(l.get(), root, kBandBottom, 500);
    const uint16_t leading = Insert(l.get(), root, kBandTop, 700);
    const uint16_t leading2 = Insert(l.get(), root, kBandTop, 300);
    const uint16_t grand = Insert(l.get(), root, kBandBottom | kBandGrandSummary, 200);
    const uint16_t left = Insert(l.get(), root, kBandLeft, 1000);
    // Bands are grouped by side, whatever the order of insertion: top, bottom, then left. The two
    // top bands keep their insertion order, while the grand summary goes before the bottom band
    // that was inserted earlier.
    const uint16_t expected[] = {leading, leading2, grand, trailing, left};
    ASSERT_EQ(root->bandCount, 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(root->bands[i].code, expected[i]) << i;
    // 40000 + 1700 = 41700; the left band's 1000 is a width and adds nothing here.
    EXPECT_EQ(root->rect.bottom, 40000 + 500 + 700 + 300 + 200) << "horizontal bands add their height";
    // Removing a band gives its height back and frees its slot.
    PartRef ref{leading, root};
    EXPECT_EQ(PartRemoveBand(&ref), 1);
    EXPECT_EQ(root->bandCount, 4);
    EXPECT_EQ(root->bands[0].code, leading2);
    EXPECT_EQ(root->rect.bottom, 40000 + 500 + 300 + 200);
    PartRef panelRef{kPartPanel, root};
    EXPECT_EQ(PartRemoveBand(&panelRef), 0) << "only band references";
    PartRef none{kPartPanel, nullptr};
    BandEntry b = Band(kBandTop, 1);
    // A reference without a panel is refused with 0 rather than followed.
    EXPECT_EQ(PartInsertBand(l.get(), &none, &b), 0);
    FreeLayout(l.get());
}

TEST(PartBands, AFullPanelRefusesAndTheExtentFollowsTheBands) {
    auto l = MakeLayout(kKindReport);
    LRect small{10000, 20000, 10100, 20100};
    PartRecord* child = PartCreate(16, 0x10801, l->root, &small);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->parent, l->root);
    Insert(l.get(), child, kBandLeft, 3000);
    Insert(l.get(), child, kBandRight, 2000);
    // The panel was 100 wide, less than the 3000 + 2000 its side bands need, so its right edge
    // moves to 15000.
    EXPECT_EQ(child->rect.right, 10000 + 5000) << "vertical bands widen the panel";
    SIZE need{};
    PartComputeExtent(l.get(), child, &need);
    EXPECT_EQ(need.cx, 5000);
    // The page body is 20000 to 120000, so a 200000 band can make the panel at most 100000 high.
    // The insertion still succeeds; it is the panel's rectangle that is limited.
    Insert(l.get(), child, kBandTop, 200000);
    EXPECT_EQ(child->rect.bottom - child->rect.top, 100000) << "cut to the page body";
    // Three bands exist already, so the loop starts from bandCount and stops exactly at kMaxBands.
    // The next insertion must return 0.
    for (int i = child->bandCount; i < kMaxBands; ++i) Insert(l.get(), child, kBandBottom, 1);
    PartRef ref{kPartPanel, child};
    BandEntry extra = Band(kBandTop, 1);
    EXPECT_EQ(PartInsertBand(l.get(), &ref, &extra), 0);
    // Starts at 1 because `child` already takes one of the root's slots.
    for (int i = 1; i < kMaxChildPanels; ++i) ASSERT_NE(PartCreate(16, 0, l->root, &small), nullptr);
    EXPECT_EQ(PartCreate(16, 0, l->root, &small), nullptr) << "ten children at most";
    int ordinal = 0;
    EXPECT_EQ(PartIsDescendant(l.get(), child, &ordinal), 1);
    // The ordinal counts the root as 1, so its first child is 2.
    EXPECT_EQ(ordinal, 2);
    PartRecord stray{};
    EXPECT_EQ(PartIsDescendant(l.get(), &stray, &ordinal), 0);
    FreeLayout(l.get());
}

TEST(PartTable, FormsHaveNoAreasAndTheRootMayBeDraggedOnAllSides) {
    auto form = MakeLayout(kKindForm);
    LayoutRecalcParts(form.get(), kViewModeDesign);
    ASSERT_EQ(form->partCount, 2);
    EXPECT_EQ(form->partTable[0].code, kPartPage);
    EXPECT_EQ(form->partTable[1].code, kPartPanel);
    // Sides are a bit mask; 15 sets all four, against the single bit 2 for a report's root panel
    // below.
    EXPECT_EQ(form->partTable[1].sides, 15);
    PartRef active = LayoutGetActivePart(form.get());
    EXPECT_EQ(active.code, kPartPanel) << "no active part: the root panel";
    EXPECT_EQ(active.part, form->root);
    FreeLayout(form.get());

    auto report = MakeLayout(kKindReport);
    const uint16_t top = Insert(report.get(), report->root, kBandTop, 1000);
    LayoutRecalcParts(report.get(), kViewModeDesign);
    // The order in the table is page, header, footer, then each panel followed by its own bands.
    // Later tests rely on these positions.
    const uint16_t codes[] = {kPartPage, kPartAreaHeader, kPartAreaFooter, kPartPanel, top};
    ASSERT_EQ(report->partCount, 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(report->partTable[i].code, codes[i]) << i;
    EXPECT_EQ(report->partTable[3].sides, 2) << "the root panel of a report";
    // A panel's entry holds what its bands leave free, not the panel's whole rectangle: the band
    // takes 20000 to 21000 and the body begins at 21000.
    EXPECT_EQ(report->partTable[3].rect.top, 20000 + 1000) << "the body starts below the top band";
    EXPECT_EQ(report->partTable[4].rect.bottom, 21000);
    // The index passed in counts from 0, so 4 is the band, while the activePart field counts from
    // 1 and keeps 0 for "none". That is why the lookup below subtracts 1.
    LayoutSetActivePart(report.get(), 4, true);
    Insert(report.get(), report->root, kBandTop, 500);
    LayoutRecalcParts(report.get(), kViewModeDesign);
    EXPECT_EQ(report->partTable[report->activePart - 1].code, top) << "the active part is found again";
    LayoutSetActivePart(report.get(), 0, false);
    EXPECT_EQ(report->activePart, 0);
    FreeLayout(report.get());
}

TEST(PartTable, GrowsPastItsFirst35Entries) {
    auto l = MakeLayout(kKindReport);
    LRect r{10000, 20000, 50000, 30000};
    for (int p = 0; p < 3; ++p) {
        PartRecord* child = PartCreate(16, 0, l->root, &r);
        for (int i = 0; i < 14; ++i) Insert(l.get(), child, kBandTop, 10);
    }
    LayoutRecalcParts(l.get(), kViewModeDesign);
    // Page, two areas and the root make 4; each of the three children adds itself and 14 bands,
    // giving 49 entries. An entry pointer taken before the recalculation should not be kept, as
    // the table has had to grow.
    EXPECT_EQ(l->partCount, 4 + 3 * 15);
    EXPECT_GE(l->partCapacity, l->partCount);
    // Codes are counted per panel, so the last child also starts at 257 and its fourteenth band
    // has 270.
    EXPECT_EQ(l->partTable[l->partCount - 1].code, 257 + 13);
    FreeLayout(l.get());
}

TEST(PartStyle, AreasPanelsAndBandsHoldTheirOwnStyles) {
    auto l = MakeLayout(kKindReport);
    const uint16_t band = Insert(l.get(), l->root, kBandBottom, 100);
    PartRecord in{};
    in.style.fillColour = 0x123456;
    in.frameFlags = 0xF;
    // One reference for each place a style can live: an area held by the layout, a panel, and a
    // band found by its code within its panel.
    const PartRef refs[] = {{kPartAreaFooter, nullptr}, {kPartPage, nullptr}, {band, l->root}};
    for (const PartRef& ref : refs) {
        EXPECT_EQ(PartSetStyle(l.get(), ref, in), 1) << ref.code;
        PartRecord out{};
        EXPECT_EQ(PartGetStyle(l.get(), ref, &out), 1);
        EXPECT_EQ(out.style.fillColour, 0x123456u) << ref.code;
        EXPECT_EQ(out.frameFlags, 0xF);
    }
    EXPECT_EQ(l->root->style.fillColour, 0x123456u) << "page with no pointer: the root panel";
    EXPECT_EQ(PartGetStyle(l.get(), PartRef{300, l->root}, &in), 0) << "no such band";
    LayoutSetColumns(l.get(), 3);
    EXPECT_EQ(l->repeatColumns, 3);
    // The page is 199040 wide, so with three columns the starts lie 49760 apart.
    EXPECT_EQ(l->columnStarts[1] - l->columnStarts[0], (200000 - 960) / 4);
    FreeLayout(l.get());
}

// Only the parts the mask names change; mask bit 8 drops the "none" bits
// of the colours; without an active part nothing changes.
TEST(PartStyle, TheActivePartTakesTheMaskedPartsOfAStyle) {
    auto l = MakeLayout(kKindReport);
    const uint16_t band = Insert(l.get(), l->root, kBandBottom, 100);
    LayoutRecalcParts(l.get(), 0);
    // Every colour differs from the others and from the band's own, so a value copied into the
    // wrong field shows up as a mismatch.
    const ObjStyleBlock given{0x000011, kColourNone | 0x000022, 0x000033, 0x000044, 640, 3};
    EXPECT_EQ(ActivePartApplyStyle(l.get(), given, 0xFFFF), 0) << "no active part";
    // LayoutPartIndexOf counts from 0, as LayoutSetActivePart expects, so its result is passed on
    // unchanged; a negative value would mean the part is not in the table.
    const int entry = LayoutPartIndexOf(l.get(), PartRef{band, l->root});
    ASSERT_GE(entry, 0);
    LayoutSetActivePart(l.get(), entry, true);
    ASSERT_EQ(LayoutGetActivePart(l.get()).code, band);
    // A reference into the panel's band array: it stays valid because no band is inserted or
    // removed for the rest of the test.
    BandEntry& b = l->root->bands[0];
    b.style = ObjStyleBlock{0x0000AA, 0x0000BB, 0x0000CC, 0x0000DD, 320, 0};
    const struct {
        uint32_t mask;
        ObjStyleBlock want;
    } cases[] = {
        {0x2, {0x0000AA, kColourNone | 0x000022, 0x0000CC, 0x0000DD, 320, 0}},   // the fill as given
        {0xA, {0x0000AA, (kColourNone | 0x000022) & kColourMask, 0x0000CC, 0x0000DD, 320, 0}},   // none bits off
        {0x1 | 0x4 | 0x8000, {0x000011, 0x0000BB, 0x0000CC, 0x0000DD, 640, 3}},  // line colour, width, kind
        {0x2000 | 0x4000, {0x0000AA, 0x0000BB, 0x000033, 0x000044, 320, 0}},     // text and shadow colours
    };
    for (const auto& c : cases) {
        // Each case starts from the same style and a cleared modified word; otherwise fields taken
        // in an earlier case, or its modified bit, could make a later one pass.
        b.style = ObjStyleBlock{0x0000AA, 0x0000BB, 0x0000CC, 0x0000DD, 320, 0};
        l->modified = 0;
        EXPECT_EQ(ActivePartApplyStyle(l.get(), given, c.mask), 1);
        EXPECT_EQ(b.style.lineColour, c.want.lineColour) << std::hex << c.mask;
        EXPECT_EQ(b.style.fillColour, c.want.fillColour) << std::hex << c.mask;
        EXPECT_EQ(b.style.textColour, c.want.textColour) << std::hex << c.mask;
        EXPECT_EQ(b.style.shadowColour, c.want.shadowColour) << std::hex << c.mask;
        EXPECT_EQ(b.style.lineWidth, c.want.lineWidth) << std::hex << c.mask;
        EXPECT_EQ(b.style.lineKind, c.want.lineKind) << std::hex << c.mask;
        EXPECT_TRUE(l->modified & 0x1);
    }
    EXPECT_EQ(l->root->style.fillColour, kColourNone) << "the panel keeps its own style";
    FreeLayout(l.get());
}

// The panel or band that receives the block owns it, so it has to come from the heap. The text
// must be shorter than 257 bytes.
char* Text(const char* s) {
    auto* block = static_cast<char*>(std::calloc(257, 1));
    std::strcpy(block, s);
    return block;
}

// A duplicate owns copies of everything the panel owns: freeing the
// original leaves it whole (the sanitizer sees any shared block).
TEST(PartTree, ADuplicateOwnsItsTextsBandsSortOrderAndChildren) {
    auto l = MakeLayout(kKindReport);
    PartRecord* root = l->root;
    root->text = Text("body");
    Insert(l.get(), root, kBandBottom, 100);
    root->bands[0].text = Text("band");
    root->sortOrder = GlobalAlloc(GMEM_MOVEABLE, 8);
    std::memcpy(GlobalLock(root->sortOrder), "sortsort", 8);
    GlobalUnlock(root->sortOrder);
    const LRect inner{20000, 22000, 60000, 30000};
    PartRecord* child = PartCreate(2, 0x800 | 2, root, &inner);
    // A grandchild makes the copy go two levels down, so a duplicate that copied only direct
    // children would fail below.
    PartCreate(2, 0, child, &inner);
    // With a null parent the copy stands alone: it takes no child slot anywhere and must be freed
    // or attached by the caller.
    PartRecord* copy = PartDuplicate(root, nullptr);
    ASSERT_NE(copy, nullptr);
    PartFree(root);
    // PartFree has released the tree, so the layout must not keep the old pointer; the copy takes
    // its place at the end.
    l->root = nullptr;
    EXPECT_EQ(std::string(copy->text), "body");
    ASSERT_EQ(copy->bandCount, 1);
    EXPECT_EQ(std::string(copy->bands[0].text), "band");
    ASSERT_NE(copy->sortOrder, nullptr);
    EXPECT_EQ(std::memcmp(GlobalLock(copy->sortOrder), "sortsort", 8), 0);
    GlobalUnlock(copy->sortOrder);
    ASSERT_EQ(copy->childCount, 1);
    // Parent pointers must lead to the copied panels. One still aimed at the original would now
    // dangle.
    EXPECT_EQ(copy->children[0]->parent, copy);
    EXPECT_EQ(copy->children[0]->kind, 0x800u | 2);
    ASSERT_EQ(copy->children[0]->childCount, 1);
    EXPECT_EQ(copy->children[0]->children[0]->parent, copy->children[0]);
    // A parent with no room left takes no duplicate.
    for (int i = copy->childCount; i < kMaxChildPanels; ++i) PartCreate(2, 0, copy, &inner);
    EXPECT_EQ(PartDuplicate(copy->children[0], copy), nullptr);
    EXPECT_EQ(copy->childCount, kMaxChildPanels);
    // Giving the copy to the layout lets FreeLayout release it with all its children.
    l->root = copy;
    FreeLayout(l.get());
}

TEST(PartTable, ThePartUnderAPointIsTheTopmostOnTheCurrentPage) {
    auto l = MakeLayout(kKindReport);
    LRect inner{20000, 25000, 60000, 35000};
    PartRecord* child = PartCreate(16, 0, l->root, &inner);
    LayoutRecalcParts(l.get(), kViewModeDesign);
    ViewInstance view;
    PartRef ref;
    // The result counts from 1, with 0 for no hit. The child is the last of the five entries, so
    // the point inside both panels returns partCount.
    EXPECT_EQ(LayoutPartFromPoint(l.get(), &view, 30000, 30000, &ref), l->partCount);
    EXPECT_EQ(ref.part, child) << "the child panel lies over the root";
    EXPECT_EQ(ref.code, kPartPanel);
    // x = 100000 is past the child's right edge at 60000 but still within the root, which runs to
    // 190000.
    ASSERT_GT(LayoutPartFromPoint(l.get(), &view, 100000, 30000, &ref), 0);
    EXPECT_EQ(ref.part, l->root);
    child->page = 2;
    LayoutRecalcParts(l.get(), kViewModeDesign);
    LayoutPartFromPoint(l.get(), &view, 30000, 30000, &ref);
    EXPECT_EQ(ref.part, l->root) << "a panel of another page is not hit";
    ASSERT_GT(LayoutPartFromPoint(l.get(), &view, 100000, 15000, &ref), 0);
    EXPECT_EQ(ref.code, kPartAreaHeader);
    // y = 299000 lies below the content, which ends at 290000, but within the page, which ends at
    // 300000. Entry 1 is the page itself.
    EXPECT_EQ(LayoutPartFromPoint(l.get(), &view, 150000, 299000, &ref), 1) << "only the page";
    view.mode = kViewModeGrid;
    // In grid mode the same point that hit a panel before hits nothing, though the part table is
    // unchanged.
    EXPECT_EQ(LayoutPartFromPoint(l.get(), &view, 30000, 30000, &ref), 0);
    FreeLayout(l.get());
}

TEST(PartTable, TheSecondAreaSetTakesThePlaceOfTheFirst) {
    auto l = MakeLayout(kKindReport);
    l->kind |= kKindAreaVariant;
    LayoutRecalcParts(l.get(), kViewModeDesign);
    EXPECT_EQ(l->partTable[1].code, kPartAreaHeader2);
    EXPECT_EQ(l->partTable[2].code, kPartAreaFooter2);
    EXPECT_NE(l->partTable[3].code, kPartAreaHeader) << "design mode without data: only the second set";
    LayoutRecalcParts(l.get(), kViewModeData);
    // The second set keeps entries 1 and 2 and the first set follows it, so the first header moves
    // to entry 3.
    EXPECT_EQ(l->partTable[3].code, kPartAreaHeader) << "showing data: both sets";
    FreeLayout(l.get());
}

TEST(PartTable, EnsuringAnActivePartTakesTheRootPanel) {
    auto l = MakeLayout(kKindReport);
    LayoutRecalcParts(l.get(), kViewModeDesign);
    PartRecord style{};
    // Unlike LayoutGetActivePart, which falls back to the root panel, this reports 0 when no part
    // is active.
    EXPECT_EQ(LayoutGetActivePartStyle(l.get(), &style), 0) << "no active part";
    PartRef ref;
    EXPECT_EQ(LayoutEnsureActivePart(l.get(), &ref, false), 0);
    // With `true` the root panel is made active and its position returned, counted from 1; the
    // call with `false` above only asks and changes nothing.
    const int entry = LayoutEnsureActivePart(l.get(), &ref, true);
    ASSERT_GT(entry, 0);
    EXPECT_EQ(l->partTable[entry - 1].part, l->root);
    EXPECT_EQ(ref.part, l->root);
    // Set after the panel became active, so the style read next must come from the panel itself
    // and not from a copy taken at activation.
    l->root->style.fillColour = 0x0000AA;
    EXPECT_EQ(LayoutGetActivePartStyle(l.get(), &style), 1);
    EXPECT_EQ(style.style.fillColour, 0x0000AAu);
    LayoutSetColumns(l.get(), 2);
    const LRect column = LayoutGetColumnRect(l.get(), 1, 0);
    EXPECT_EQ(column.right, l->columnStarts[1]) << "ends at the second column start";
    l->repeatColumns = 0;
    const LRect across = LayoutGetColumnRect(l.get(), 1, 2);
    // Without repeat columns the width is in whole pages: a last argument of 2 gives three page
    // widths, 3 x 199040 = 597120.
    EXPECT_EQ(across.right - across.left, 3 * (l->page.right - l->page.left));
    FreeLayout(l.get());
}
