// Part geometry: edges of areas, panels and bands set through the layout,
// children following their parent, and the room a record takes when only
// some bands show.
#include <gtest/gtest.h>

#include <memory>

#include "design/part_geometry.h"
#include "design/parts.h"

using namespace views;

namespace {

// A report page: header 10000..20000 and footer 120000..130000, so the
// body runs from 20000 to 120000.
struct Report {
    LayoutRecord l;
    Report(const LRect& root) {
        l.kind = kKindReport;
        l.page = LRect{960, 0, 200000, 300000};
        l.content = LRect{10000, 10000, 190000, 290000};
        l.areas[0] = LRect{10000, 10000, 190000, 20000};
        l.areas[1] = LRect{10000, 120000, 190000, 130000};
        l.areas[2] = l.areas[0];
        l.areas[3] = l.areas[1];
        l.root = PartCreate(1, 256, nullptr, &root);
        EXPECT_TRUE(LayoutPartTableInit(&l));
    }
    ~Report() {
        PartFree(l.root);
        LayoutPartTableFree(&l);
    }
    uint16_t AddBand(PartRecord* panel, uint16_t flags, int32_t size) {
        BandEntry b;
        BandInit(&b);
        b.flags = flags;
        b.size = size;
        PartRef ref{kPartPanel, panel};
        EXPECT_EQ(PartInsertBand(&l, &ref, &b), 1);
        return b.code;
    }
    int32_t BandSize(PartRecord* panel, uint16_t code) {
        for (int i = 0; i < panel->bandCount; ++i)
            if (panel->bands[i].code == code) return panel->bands[i].size;
        return -1;
    }
};

void ExpectRect(const LRect& r, const LRect& want, const char* what) {
    EXPECT_EQ(r.left, want.left) << what;
    EXPECT_EQ(r.top, want.top) << what;
    EXPECT_EQ(r.right, want.right) << what;
    EXPECT_EQ(r.bottom, want.bottom) << what;
}

}  // namespace

// Dragging the header's bottom moves the body's top: the root panel
// follows, and bands that filled it exactly are rescaled to fill it still;
// bands that did not fill it and still fit keep their sizes, bands that no
// longer fit shrink.
TEST(PartGeometry, TheHeadersBottomMovesTheBodyAndRescalesFillingBands) {
    struct Case {
        const char* what;
        int32_t rootBottom, top, bottom;       // root panel, its two bands
        int32_t headerBottom;
        int32_t wantTop, wantBottom, wantRootBottom;
    };
    const Case cases[] = {
        {"filling, touching the body's bottom", 120000, 40000, 60000, 30000, 36000, 54000, 120000},
        {"filling, shorter than the body", 60000, 20000, 20000, 30000, 20000, 20000, 70000},
        {"not filling, still fitting", 120000, 30000, 30000, 30000, 30000, 30000, 120000},
        {"not filling, no longer fitting", 120000, 50000, 45000, 30000, 47368, 42632, 120000},
    };
    for (const Case& c : cases) {
        Report r(LRect{960, 20000, 200000, c.rootBottom});
        const uint16_t top = r.AddBand(r.l.root, kBandTop, c.top);
        const uint16_t bottom = r.AddBand(r.l.root, kBandBottom, c.bottom);
        r.l.root->rect.bottom = c.rootBottom;   // a band added grows the panel
        const LRect header{10000, 10000, 190000, c.headerBottom};
        LayoutSetPartRefRect(&r.l, PartRef{kPartAreaHeader, nullptr}, &header);
        EXPECT_EQ(r.l.root->rect.top, c.headerBottom) << c.what;
        EXPECT_EQ(r.l.root->rect.bottom, c.wantRootBottom) << c.what;
        EXPECT_EQ(r.BandSize(r.l.root, top), c.wantTop) << c.what;
        EXPECT_EQ(r.BandSize(r.l.root, bottom), c.wantBottom) << c.what;
    }
}

// A child panel keeps its place and size in its parent; one that touched
// the parent's bottom (or right) keeps touching it, and one that would
// pass the parent's edge is cut there.
TEST(PartGeometry, ChildrenFollowTheirParent) {
    Report r(LRect{960, 20000, 200000, 60000});
    const LRect touching{2000, 30000, 100000, 60000}, inside{110000, 25000, 150000, 35000};
    PartRecord* a = PartCreate(2, 0, r.l.root, &touching);
    PartRecord* b = PartCreate(3, 0, r.l.root, &inside);
    const LRect grandchild{3000, 40000, 100000, 60000};
    PartRecord* c = PartCreate(4, 0, a, &grandchild);
    ASSERT_TRUE(a && b && c);
    LayoutRecalcParts(&r.l, kViewModeDesign);
    const LRect taller{960, 20000, 200000, 80000};
    LayoutSetPartRefRect(&r.l, PartRef{kPartPanel, r.l.root}, &taller);
    ExpectRect(r.l.root->rect, taller, "the root panel");
    ExpectRect(a->rect, LRect{2000, 30000, 100000, 80000}, "touching: still touching");
    ExpectRect(c->rect, LRect{3000, 40000, 100000, 80000}, "its own child too");
    ExpectRect(b->rect, inside, "inside: unchanged");
    // The body moves down by 5000: children keep their offsets.
    const LRect header{10000, 10000, 190000, 25000};
    LayoutSetPartRefRect(&r.l, PartRef{kPartAreaHeader, nullptr}, &header);
    ExpectRect(b->rect, LRect{110000, 30000, 150000, 40000}, "moved with the root");
    // A narrower parent cuts a child that passes its right edge.
    const LRect narrow{960, 25000, 120000, 85000};
    LayoutSetPartRefRect(&r.l, PartRef{kPartPanel, r.l.root}, &narrow);
    EXPECT_EQ(b->rect.right, 120000);
    EXPECT_EQ(b->rect.left, 110000);
}

// A repeated panel is given one row: it takes rows x that height. A
// repeated block moved outside an edge drag keeps its size.
TEST(PartGeometry, OneRowOfARepeatedPanelMakesEveryRow) {
    Report r(LRect{960, 20000, 200000, 100000});
    const LRect rows{2000, 30000, 100000, 36000};
    PartRecord* p = PartCreate(2, kPartKindRepeated | 3, r.l.root, &rows);
    ASSERT_NE(p, nullptr);
    LayoutRecalcParts(&r.l, kViewModeDesign);
    const LRect one{2000, 30000, 100000, 32500};
    LayoutSetPartRefRect(&r.l, PartRef{kPartPanel, p}, &one);
    ExpectRect(p->rect, LRect{2000, 30000, 100000, 37500}, "three rows of 2500");
    const LRect moved{5000, 40000, 6000, 41000};
    LayoutSetPartRefRect(&r.l, PartRef{kPartRepeatBlock, p}, &moved);
    ExpectRect(p->rect, LRect{5000, 40000, 103000, 47500}, "moved, same size");
    LayoutSetPartRefRect(&r.l, PartRef{kPartRepeatBlock, p}, nullptr);
    ExpectRect(p->rect, LRect{5000, 40000, 103000, 47500}, "no rectangle: nothing");
}

// A horizontal band's bottom edge moves the panel's bottom with it; its top
// edge takes the room from the body above it.
TEST(PartGeometry, BandTopAndBottomEdges) {
    Report r(LRect{960, 20000, 200000, 60000});
    const uint16_t band = r.AddBand(r.l.root, kBandBottom, 5000);
    r.l.root->rect.bottom = 60000;
    LayoutRecalcParts(&r.l, kViewModeDesign);
    const LRect bottomDrag{960, 55000, 200000, 62000};
    LayoutSetPartRefRect(&r.l, PartRef{band, r.l.root}, &bottomDrag);
    EXPECT_EQ(r.BandSize(r.l.root, band), 7000);
    EXPECT_EQ(r.l.root->rect.bottom, 62000) << "the bottom edge moves the panel";
    const LRect topDrag{960, 53000, 200000, 62000};
    LayoutSetPartRefRect(&r.l, PartRef{band, r.l.root}, &topDrag);
    EXPECT_EQ(r.BandSize(r.l.root, band), 9000);
    EXPECT_EQ(r.l.root->rect.bottom, 62000) << "the top edge leaves the panel's bottom";
    const uint16_t side = r.AddBand(r.l.root, kBandLeft, 3000);
    const LRect wider{960, 20000, 5960, 53000};
    LayoutSetPartRefRect(&r.l, PartRef{side, r.l.root}, &wider);
    EXPECT_EQ(r.BandSize(r.l.root, side), 5000) << "a vertical band takes the width";
}

// The room of one record: hidden horizontal bands drop out, hidden vertical
// bands narrow the row; when 640 units or less are left, the row body drops
// out of the height too.
TEST(PartGeometry, RowRectsLeaveOutHiddenBands) {
    struct Case {
        const char* what;
        int32_t rightBand;
        uint32_t mask;
        int32_t height, hidden;
    };
    // Panel 10000 wide, 3000 high: top band 500 (bit 0), right band (bit
    // 1), left band 4000 (bit 2), in the order of their sides; row body 2500.
    const Case cases[] = {
        {"all shown", 5500, 0x7, 3000, 0},
        {"top band hidden", 5500, 0x6, 2500, 0},
        {"left band hidden", 5500, 0x3, 3000, 0},
        {"both vertical bands hidden: 500 left", 5500, 0x1, 500, 2500},
        {"640 left", 5360, 0x1, 500, 2500},
        {"641 left", 5359, 0x1, 3000, 0},
    };
    for (const Case& c : cases) {
        Report r(LRect{0, 20000, 10000, 23000});
        r.AddBand(r.l.root, kBandLeft, 4000);
        r.AddBand(r.l.root, kBandRight, c.rightBand);
        r.AddBand(r.l.root, kBandTop, 500);
        r.l.root->rect.bottom = 23000;
        ASSERT_EQ(r.l.root->bands[0].flags, kBandTop);
        LRect row{100, 200, 0, 0};
        EXPECT_EQ(PartRowRect(r.l.root, c.mask, &row), 200 + c.height) << c.what;
        ExpectRect(row, LRect{100, 200, 10100, 200 + c.height}, c.what);
        EXPECT_EQ(PartHiddenBandHeight(r.l.root, c.mask), c.hidden) << c.what;
    }
    Report r(LRect{0, 20000, 10000, 23000});
    r.AddBand(r.l.root, kBandLeft, 4000);
    r.AddBand(r.l.root, kBandTop, 500);
    EXPECT_EQ(PartVerticalBandsWidth(r.l.root), 6000);
    // A repeated panel's row is one row high.
    const LRect rows{0, 30000, 10000, 36000};
    PartRecord* p = PartCreate(2, kPartKindRepeated | 3, r.l.root, &rows);
    LRect row{0, 0, 0, 0};
    EXPECT_EQ(PartRowRect(p, 0xFFFFFFFF, &row), 2000);
}

// Slide bits of bands and panels, and of the active part.
TEST(PartGeometry, SlideFlagsOfParts) {
    Report r(LRect{960, 20000, 200000, 60000});
    const uint16_t band = r.AddBand(r.l.root, kBandBottom | 0x1000, 5000);
    r.l.root->kind |= 0x8000;
    LayoutRecalcParts(&r.l, kViewModeDesign);
    EXPECT_EQ(PartSlideFlags(PartRef{band, r.l.root}), 0x1000);
    EXPECT_EQ(PartSlideFlags(PartRef{kPartPanel, r.l.root}), 0x2000);
    r.l.root->kind |= 0x2000;
    EXPECT_EQ(PartSlideFlags(PartRef{kPartPanel, r.l.root}), 0x3000);
    EXPECT_EQ(PartSlideFlags(PartRef{kPartAreaHeader, nullptr}), 0);
    EXPECT_EQ(LayoutActivePartSlideFlags(&r.l), 0) << "none active";
    LayoutSetActivePart(&r.l, LayoutPartIndexOf(&r.l, PartRef{band, r.l.root}), true);
    EXPECT_EQ(LayoutActivePartSlideFlags(&r.l), 0x1000);
}
