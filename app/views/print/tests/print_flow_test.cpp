// Records flowing over printed pages: columns down or across, label copies,
// pages started and ended by summary bands, records taller than the room;
// and which summary bands show with a record of its group.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "print_bands.h"
#include "print_flow.h"

namespace {

using views::FlowGeometry;
using views::FlowPlace;
using views::FlowRecord;

// (page, column, top, copy) of each placed copy.
using Places = std::vector<std::tuple<int, int, int, int>>;

// Feeds the records in order to a single flow and gathers what it places. The flow carries its
// position from one record to the next, so the order of the calls decides the result; a new flow
// for each call starts again at page 1. Pages count from 1, columns, tops and copies from 0.
Places Flow(const FlowGeometry& g, const std::vector<FlowRecord>& records) {
    views::PrintFlow flow(g);
    Places out;
    for (const FlowRecord& r : records)
        for (const FlowPlace& p : flow.Place(r)) out.emplace_back(p.page, p.column, p.top, p.copy);
    return out;
}

// A record with neither page flag. The first flag starts the record on a new page, the second
// sends the next record to one.
FlowRecord Tall(int32_t h) { return FlowRecord{h, false, false}; }

TEST(PrintFlow, RecordsFillColumnsAndPagesInTheirOrder) {
    // A geometry is the room's height, the number of columns, whether records go across first, and
    // the copies of each record. With a room of 10, heights 4, 4 and 4 give tops 0 and 4, then
    // page 2, as 8 + 4 exceeds 10; heights 5 and 5 fill the page exactly and both stay.
    const struct {
        const char* what;
        FlowGeometry geometry;
        std::vector<FlowRecord> records;
        Places expected;
    } cases[] = {
        {"one column", {10, 1, false, 1}, {Tall(4), Tall(4), Tall(4)}, {{1, 0, 0, 0}, {1, 0, 4, 0}, {2, 0, 0, 0}}},
        {"a record that just fits stays", {10, 1, false, 1}, {Tall(5), Tall(5), Tall(1)},
         {{1, 0, 0, 0}, {1, 0, 5, 0}, {2, 0, 0, 0}}},
        {"printed heights differ", {10, 1, false, 1}, {Tall(3), Tall(6), Tall(2)},
         {{1, 0, 0, 0}, {1, 0, 3, 0}, {2, 0, 0, 0}}},
        {"labels fill a column before the next", {10, 2, false, 1}, {Tall(4), Tall(4), Tall(4), Tall(4), Tall(4)},
         {{1, 0, 0, 0}, {1, 0, 4, 0}, {1, 1, 0, 0}, {1, 1, 4, 0}, {2, 0, 0, 0}}},
        {"across first fills a row before the next", {10, 3, true, 1},
         {Tall(4), Tall(4), Tall(4), Tall(4), Tall(4), Tall(4), Tall(4)},
         {{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 0, 0}, {1, 0, 4, 0}, {1, 1, 4, 0}, {1, 2, 4, 0}, {2, 0, 0, 0}}},
        {"across, a row is as tall as its tallest record", {10, 2, true, 1}, {Tall(2), Tall(5), Tall(1)},
         {{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 0, 5, 0}}},
        {"three copies of each label", {10, 1, false, 3}, {Tall(3), Tall(3)},
         {{1, 0, 0, 0}, {1, 0, 3, 1}, {1, 0, 6, 2}, {2, 0, 0, 0}, {2, 0, 3, 1}, {2, 0, 6, 2}}},
        {"a record taller than the room starts a page and continues on the next", {10, 1, false, 1},
         {Tall(4), Tall(15), Tall(4)}, {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {3, 0, 5, 0}}},
        {"a new-page band on the first record adds no page", {10, 1, false, 1}, {{4, true, false}, Tall(4)},
         {{1, 0, 0, 0}, {1, 0, 4, 0}}},
        {"a new-page band starts the record on the next page", {10, 1, false, 1}, {Tall(2), {2, true, false}, Tall(2)},
         {{1, 0, 0, 0}, {2, 0, 0, 0}, {2, 0, 2, 0}}},
        {"a new-page band at the top of a page adds none", {10, 1, false, 1},
         {Tall(2), {2, false, true}, {2, true, false}}, {{1, 0, 0, 0}, {1, 0, 2, 0}, {2, 0, 0, 0}}},
        {"a page-ending band sends the next record on", {10, 1, false, 1}, {{2, false, true}, Tall(2), Tall(2)},
         {{1, 0, 0, 0}, {2, 0, 0, 0}, {2, 0, 2, 0}}},
        {"a new page from the second label column", {10, 2, false, 1}, {Tall(6), Tall(6), {2, true, false}},
         {{1, 0, 0, 0}, {1, 1, 0, 0}, {2, 0, 0, 0}}},
    };
    for (const auto& c : cases) EXPECT_EQ(Flow(c.geometry, c.records), c.expected) << c.what;
}

// The pieces of records taller than the room: (page, column, top, split,
// continues) of each piece in order.
TEST(PrintFlow, ARecordTallerThanTheRoomContinuesWhereTheLastPieceEnded) {
    using Pieces = std::vector<std::tuple<int, int, int, int, bool>>;
    // Like Flow(), but keeps the split and the continues flag instead of the copy. The split is
    // how much of the record earlier pieces have shown; continues tells that this piece does not
    // reach the record's end.
    const auto pieces = [](const FlowGeometry& g, const std::vector<FlowRecord>& records) {
        views::PrintFlow flow(g);
        Pieces out;
        for (const FlowRecord& r : records)
            for (const FlowPlace& p : flow.Place(r)) out.emplace_back(p.page, p.column, p.top, p.split, p.continues);
        return out;
    };
    // A record 25 high in a room of 10 gives splits 0, 10 and 20. Its last piece is 5 high, so the
    // next record starts at top 5. Across first is different: the record 12 high gets a single
    // piece that still says it continues, and no second piece follows.
    const struct {
        const char* what;
        FlowGeometry geometry;
        std::vector<FlowRecord> records;
        Pieces expected;
    } cases[] = {
        {"over three pages, the next record below its end", {10, 1, false, 1}, {Tall(25), Tall(3)},
         {{1, 0, 0, 0, true}, {2, 0, 0, 10, true}, {3, 0, 0, 20, false}, {3, 0, 5, 0, false}}},
        {"exactly two rooms leave the next record a page of its own", {10, 1, false, 1}, {Tall(20), Tall(1)},
         {{1, 0, 0, 0, true}, {2, 0, 0, 10, false}, {3, 0, 0, 0, false}}},
        {"a record below the top moves to the next page before it splits", {10, 1, false, 1}, {Tall(2), Tall(12)},
         {{1, 0, 0, 0, false}, {2, 0, 0, 0, true}, {3, 0, 0, 10, false}}},
        {"labels continue in the next column", {10, 2, false, 1}, {Tall(15), Tall(4), Tall(8)},
         {{1, 0, 0, 0, true}, {1, 1, 0, 10, false}, {1, 1, 5, 0, false}, {2, 0, 0, 0, false}}},
        {"each copy continues on its own", {10, 1, false, 2}, {Tall(14)},
         {{1, 0, 0, 0, true}, {2, 0, 0, 10, false}, {3, 0, 0, 0, true}, {4, 0, 0, 10, false}}},
        {"a new-page band after a continued record starts a page", {10, 1, false, 1}, {Tall(12), {2, true, false}},
         {{1, 0, 0, 0, true}, {2, 0, 0, 10, false}, {3, 0, 0, 0, false}}},
        {"across first, a tall record is cut at the room", {10, 2, true, 1}, {Tall(2), Tall(3), Tall(12)},
         {{1, 0, 0, 0, false}, {1, 1, 0, 0, false}, {2, 0, 0, 0, true}}},
    };
    for (const auto& c : cases) EXPECT_EQ(pieces(c.geometry, c.records), c.expected) << c.what;
}

// A page laid out on its own from where the page before ended places the
// same pieces as the flow over every page from the first: each page's
// first place (its copy and split) resumed on a fresh flow gives that
// page's places again.
TEST(PrintFlow, APageResumedFromItsStartPlacesWhatTheWholeFlowPlacedThere) {
    using Place = std::tuple<int, int, int, int, int, bool>;   // page, column, top, copy, split, continues
    const struct {
        const char* what;
        FlowGeometry geometry;
        std::vector<FlowRecord> records;
    } cases[] = {
        {"a record over three pages", {10, 1, false, 1}, {Tall(4), Tall(25), Tall(3), Tall(9)}},
        {"three label copies across pages", {10, 1, false, 3}, {Tall(4), Tall(4), Tall(4)}},
        {"labels continued in the next column", {10, 2, false, 2}, {Tall(15), Tall(4), Tall(8), Tall(7)}},
        {"bands that start and end pages", {10, 1, false, 1},
         {Tall(3), {3, true, false}, {2, false, true}, Tall(12), {4, true, false}}},
    };
    // Each case runs in two passes: the whole flow is recorded first, then every page after the
    // first is laid out again from its own first place and compared through to the end of the
    // records.
    for (const auto& c : cases) {
        // The whole flow, record by record.
        std::vector<std::vector<Place>> whole;
        {
            views::PrintFlow flow(c.geometry);
            for (const FlowRecord& r : c.records) {
                // Places stay grouped by record, so that a page start found below names both the
                // record to resume and the place within it. Each record must yield at least one
                // place, because the search calls back() on the previous group.
                whole.emplace_back();
                for (const FlowPlace& p : flow.Place(r))
                    whole.back().emplace_back(p.page, p.column, p.top, p.copy, p.split, p.continues);
            }
        }
        // Each page again from its first place.
        int checkedPages = 0;
        for (size_t r = 0; r < whole.size(); ++r) {
            for (size_t k = 0; k < whole[r].size(); ++k) {
                const auto [page, column, top, copy, split, continues] = whole[r][k];
                // A place starts a page when it stands at the top of column 0 and the place before
                // it, perhaps the previous record's last, was on an earlier page. The very first
                // place has none before it, and the r and k test must come first to keep whole[r -
                // 1] in range.
                const bool startsPage = column == 0 && top == 0 && (r > 0 || k > 0) &&
                                        (k > 0 ? std::get<0>(whole[r][k - 1]) : std::get<0>(whole[r - 1].back())) < page;
                if (!startsPage) continue;
                views::PrintFlow resumed(c.geometry);
                std::vector<Place> expected, got;
                for (size_t rr = r; rr < whole.size(); ++rr) {
                    // Only the record at the page start needs its copy and split handed over;
                    // those after it are placed normally. For heights 4, 25, 3 and 9, page 3
                    // resumes the second record at split 10, and its pieces land on pages 3 and 4.
                    const auto placed = rr == r ? resumed.PlaceFrom(c.records[rr], copy, split) : resumed.Place(c.records[rr]);
                    // The resumed flow counts its pages from 1 again: its page 1 is `page` of the
                    // whole flow, so page 2 of a flow resumed at page 3 becomes 4.
                    for (const FlowPlace& p : placed) got.emplace_back(p.page + page - 1, p.column, p.top, p.copy, p.split, p.continues);
                    // The resumed record may have places on earlier pages; those before k are left
                    // out of the comparison.
                    for (size_t kk = rr == r ? k : 0; kk < whole[rr].size(); ++kk) expected.push_back(whole[rr][kk]);
                }
                EXPECT_EQ(got, expected) << c.what << ", page " << page;
                ++checkedPages;
            }
        }
        // Without this a case in which no page start was recognised would pass having compared
        // nothing.
        EXPECT_GT(checkedPages, 0) << c.what;
    }
}

// Bands: 0 leading on a field with a new page, 1 trailing on the field,
// 2 leading grand summary, 3 trailing grand summary ending the page, 4
// leading every 2 records, 5 a band without a group (never shown).
views::PartRecord Panel() {
    views::PartRecord p;
    // Read with the list above: 0x100 is leading, 0x200 trailing, 0x1 every so many records, 0x2 a
    // field break and 0x4 the grand summary. 0x10 concerns the page: before the record on a
    // leading band, after it on a trailing one.
    const uint16_t flags[] = {0x100 | 0x2 | 0x10, 0x200 | 0x2 | 0x40, 0x100 | 0x4, 0x200 | 0x4 | 0x40 | 0x10, 0x100 | 0x1,
                              0x100};
    for (uint16_t f : flags) {
        // bandCount is both the next free index and the number used in the code and size, so it is
        // raised last. Band 0 gets code 257 and size 10, band 5 code 262 and size 60.
        views::BandEntry& b = p.bands[p.bandCount];
        b.code = static_cast<uint16_t>(257 + p.bandCount);
        b.flags = f;
        b.size = 10 * (p.bandCount + 1);
        b.breakValue = (f & 0x1) ? 2 : 0;
        ++p.bandCount;
    }
    return p;
}

TEST(PrintBands, LeadingBandsStartAGroupAndTrailingBandsEndIt) {
    const views::PartRecord panel = Panel();
    // Break keys A A B (only bands 0 and 1 break on the field).
    const std::vector<views::BandRecordKeys> records = {
        {0, false, {"A", "A", "", "", "", ""}},
        {1, false, {"A", "A", "", "", "", ""}},
        {2, true, {"B", "B", "", "", "", ""}},
    };
    // Bit i of the mask stands for band i. Record 0 shows the leading bands 0, 2 and 4. Record 1
    // shows band 1 alone, since the next key differs; that band has 0x40 but not 0x10, and no
    // break follows. Record 2 is a whole group by itself and the last record, so bands 0, 1 and 3
    // show, and band 4 as well because 2 is a multiple of its interval.
    const struct {
        uint32_t mask;
        bool groupStart, newPageBefore, breakAfter;
    } expected[] = {
        {0b010101, true, true, false},
        {0b000010, false, false, false},
        {0b011011, true, true, true},
    };
    for (size_t i = 0; i < records.size(); ++i) {
        // A missing neighbour is passed as null: no previous record opens the leading bands, no
        // next one closes the trailing bands.
        const auto* previous = i ? &records[i - 1] : nullptr;
        const auto* next = i + 1 < records.size() ? &records[i + 1] : nullptr;
        const views::BandChoice c = views::PrintBandsFor(panel, previous, records[i], next);
        EXPECT_EQ(c.mask, expected[i].mask) << "record " << i;
        EXPECT_EQ(c.groupStart, expected[i].groupStart) << "record " << i;
        EXPECT_EQ(c.newPageBefore, expected[i].newPageBefore) << "record " << i;
        EXPECT_EQ(c.breakAfter, expected[i].breakAfter) << "record " << i;
    }
    // A blank break value is a value of its own.
    const views::BandRecordKeys blank{1, false, {"", "", "", "", "", ""}};
    // Going from "A" to an empty key counts as a change, so band 0, the lowest bit, shows.
    EXPECT_TRUE(views::PrintBandsFor(panel, &records[0], blank, nullptr).mask & 1u);
}

TEST(PrintBands, ARecordsHeightIsItsBodyAndItsShownRows) {
    views::PartRecord panel = Panel();
    // Band 1 stands at the side: its width is not height.
    panel.bands[1].flags = 0x800 | 0x2;
    EXPECT_EQ(views::PrintRecordHeight(panel, 0, 100), 100);
    EXPECT_EQ(views::PrintRecordHeight(panel, 0b000011, 100), 110) << "a side band adds nothing";
    // Bands 0, 2 and 3 add 10 + 30 + 40 to the body's 100.
    EXPECT_EQ(views::PrintRecordHeight(panel, 0b001101, 100), 180);
    // Given heights replace the designed sizes and are looked up by band number: band 0 adds 5,
    // band 2 adds 0 instead of 30, and the 7 belongs to band 1, which the mask leaves out.
    EXPECT_EQ(views::PrintRecordHeight(panel, 0b000101, 60, {5, 7, 0}), 65) << "printed band heights";
    // A negative body height gives 0, never a negative record height.
    EXPECT_EQ(views::PrintRecordHeight(panel, 0, -5), 0);
}

}  // namespace
