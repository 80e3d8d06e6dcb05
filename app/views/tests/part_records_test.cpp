// The stored form of panels and bands, in current and older files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "design/part_records.h"
#include "design/parts.h"
#include "model/byte_io.h"
#include "platform/win_memory.h"

using namespace views;

namespace {

// The zero-filled block is heap memory that the panel or band it is assigned to owns from then on;
// the test has no free of its own for it. `t` with its terminator must fit in kBlockTextSize, as
// strcpy checks nothing.
char* Text(const char* t) {
    char* block = static_cast<char*>(std::calloc(kBlockTextSize, 1));
    std::strcpy(block, t);
    return block;
}

// A panel with two bands, a text and a 12-byte sort block.
PartRecord* Sample() {
    LRect r{100, 200, 3000, 4000};
    PartRecord* p = PartCreate(16, 0x10801, nullptr, &r);
    p->attributes = 7;
    p->frameFlags = 0x5;
    p->styleRef = StyleRef{3, 1};
    p->text = Text("Lines");
    PartRef ref{kPartPanel, p};
    BandEntry top;
    BandInit(&top);
    top.flags = kBandTop | kBandBreakField;
    top.size = 640;
    top.breakValue = 0x00020003;
    top.text = Text("Heading");
    // There is no layout here, so the null first argument is part of what is exercised. The two
    // inserted bands get codes 257 and 258, which the round trip checks on the way back.
    PartInsertBand(nullptr, &ref, &top);
    BandEntry bottom;
    BandInit(&bottom);
    bottom.flags = kBandBottom | kBandGrandSummary;
    bottom.size = 320;
    PartInsertBand(nullptr, &ref, &bottom);
    p->sortOrder = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 12);
    auto* block = static_cast<uint8_t*>(GlobalLock(p->sortOrder));
    block[4] = 12;
    // Byte 10 is a marker: GMEM_ZEROINIT leaves every byte not set here zero, so finding 0xAB at
    // the same offset after decoding shows that the block's contents were stored, not just its
    // size.
    block[10] = 0xAB;
    GlobalUnlock(p->sortOrder);
    return p;
}

// The fixed head of a current record before the text: 60 bytes.
std::vector<uint8_t> Head(uint16_t bands, uint16_t frame, uint32_t fill) {
    // Writes the fields in stored order up to the frame flags. A caller must append the style
    // reference (u32), the page (u16) and the text length (u16) before any bands and the sort
    // order size, or the decoder reads the wrong fields.
    std::vector<uint8_t> out;
    PutU16(&out, 16);
    PutU16(&out, 0);
    PutU32(&out, 0);
    PutRect(&out, LRect{0, 0, 100, 100});
    PutU32(&out, 0);      // line colour
    PutU32(&out, fill);
    PutU32(&out, 0);
    PutU32(&out, kColourNone);
    PutU16(&out, 320);
    PutU32(&out, 0);
    PutU16(&out, 0);      // children
    PutU16(&out, bands);
    PutU16(&out, 256);
    PutU16(&out, frame);
    return out;
}

}  // namespace

TEST(PartRecords, APanelRoundTripsWithItsBandsTextAndSortOrder) {
    PartRecord* p = Sample();
    std::vector<uint8_t> bytes;
    PartEncodeRecord(p, &bytes);
    // 60 fixed bytes, the text, two 40-byte bands with their texts, the sort block.
    EXPECT_EQ(bytes.size(), 60u + 2 + 5 + (40 + 2 + 7) + (40 + 2) + 4 + 12);
    PartRecord* back = PartCreate(0, 0, nullptr, nullptr);
    PartInit(back);
    size_t used = 0;
    ASSERT_TRUE(PartDecodeRecord(back, bytes.data(), bytes.size(), PartReadContext{}, &used));
    // All 174 bytes must be consumed: 60 + 7 for the text, 49 and 42 for the bands, 16 for the
    // sort block with its size.
    EXPECT_EQ(used, bytes.size());
    EXPECT_EQ(back->code, 16);
    EXPECT_EQ(back->attributes, 7);
    EXPECT_EQ(back->kind, 0x10801u);
    EXPECT_EQ(back->rect.bottom, p->rect.bottom);
    EXPECT_EQ(back->frameFlags, 5);
    EXPECT_EQ(back->styleRef.index, 3);
    EXPECT_STREQ(back->text, "Lines");
    ASSERT_EQ(back->bandCount, 2);
    EXPECT_EQ(back->bands[0].code, 257);
    EXPECT_STREQ(back->bands[0].text, "Heading");
    EXPECT_EQ(back->bands[0].breakValue, 0x00020003u);
    EXPECT_EQ(back->bands[1].flags, kBandBottom | kBandGrandSummary);
    // The counter holds the last code given, not the next free one: after bands 257 and 258 it is
    // 258, and a band added to the decoded panel would continue from there.
    EXPECT_EQ(back->nextBandCode, 258);
    ASSERT_NE(back->sortOrder, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(GlobalLock(back->sortOrder))[10], 0xAB);
    GlobalUnlock(back->sortOrder);
    // Each proper prefix, from 0 to 173 bytes, must be refused. A fresh record is used per length
    // because a failed decode may already have filled some fields and allocated texts or bands.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        PartRecord* t = PartCreate(0, 0, nullptr, nullptr);
        PartInit(t);
        EXPECT_FALSE(PartDecodeRecord(t, bytes.data(), cut, PartReadContext{}, nullptr)) << cut;
        // A record stores only a count of children, not the panels themselves. Zeroing it keeps
        // PartFree from following child pointers that were never filled in.
        t->childCount = 0;
        PartFree(t);
    }
    PartFree(back);
    PartFree(p);
}

TEST(PartRecords, OlderFilesGetBordersAndWhiteReportFills) {
    // Format 0x80000041: no attribute word, kind as u16, no frame flags,
    // style reference, page or text; a sort order (empty).
    std::vector<uint8_t> old;
    PutU16(&old, 16);
    PutU16(&old, 256);
    PutRect(&old, LRect{0, 0, 100, 100});
    PutU32(&old, 0x000000);
    PutU32(&old, kColourNone);
    PutU32(&old, 0);
    PutU32(&old, kColourNone);
    PutU16(&old, 320);
    PutU16(&old, 0);      // line kind as u16
    PutU16(&old, 0);
    PutU16(&old, 0);
    PutU16(&old, 256);
    PutU32(&old, 0);      // no sort order
    PartReadContext c;
    c.version = 0x80000041;
    c.layoutKind = kKindReport;
    c.inherited = StyleRef{9, 2};
    PartRecord p{};
    PartInit(&p);
    size_t used = 0;
    ASSERT_TRUE(PartDecodeRecord(&p, old.data(), old.size(), c, &used));
    // The older record is 50 bytes long, so equality shows that each narrower or absent field was
    // skipped by exactly the right amount.
    EXPECT_EQ(used, old.size());
    EXPECT_EQ(p.frameFlags, 0xF) << "a line of some width and colour: all four borders";
    EXPECT_EQ(p.style.fillColour, 0xFFFFFFu) << "an old report's empty fill becomes white";
    EXPECT_EQ(p.styleRef.index, 9) << "inherited";
    EXPECT_EQ(p.page, 1);
    // Format 0x80000130 keeps its stored frame flags and its fill.
    std::vector<uint8_t> current = Head(0, 0x2, kColourNone);
    PutU32(&current, 0xFFFFFFFF);
    PutU16(&current, 1);
    PutU16(&current, 0);
    PutU32(&current, 0);
    PartRecord q{};
    PartInit(&q);
    // Only the version changes; the context still says report and still has an inherited style.
    // The white fill and the four borders above therefore depend on the file's format, not on the
    // kind of layout alone.
    c.version = 0x80000130;
    ASSERT_TRUE(PartDecodeRecord(&q, current.data(), current.size(), c, &used));
    EXPECT_EQ(q.frameFlags, 0x2);
    EXPECT_EQ(q.style.fillColour, kColourNone);
}

TEST(PartRecords, CountsBeyondTheLimitsAreRefused) {
    std::vector<uint8_t> bytes = Head(33, 0, 0);
    PutU32(&bytes, 0xFFFFFFFF);
    PutU16(&bytes, 1);
    PutU16(&bytes, 0);
    // Space for 33 empty bands at 42 bytes each, 40 fixed and 2 for a zero text length: 1386
    // bytes.
    bytes.resize(bytes.size() + 33 * 42, 0);
    PartRecord p{};
    PartInit(&p);
    EXPECT_FALSE(PartDecodeRecord(&p, bytes.data(), bytes.size(), PartReadContext{}, nullptr)) << "33 bands";
    std::vector<uint8_t> sort = Head(0, 0, 0);
    PutU32(&sort, 0xFFFFFFFF);
    PutU16(&sort, 1);
    PutU16(&sort, 0);
    PutU32(&sort, 0x7FFFFFFF);
    PartRecord q{};
    PartInit(&q);
    EXPECT_FALSE(PartDecodeRecord(&q, sort.data(), sort.size(), PartReadContext{}, nullptr)) << "a sort order past the record";
    // The size claims 0x7FFFFFFF bytes where none follow. The handle must stay null, because this
    // stack record is never passed to PartFree and a block left in it would leak.
    EXPECT_EQ(q.sortOrder, nullptr);
}
