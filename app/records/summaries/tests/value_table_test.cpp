// Value tables of summary maps without a document: rows per distinct break
// combination, the header lists, cells, roll-up and the one pass's ends.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "value_table.h"

namespace {

using summaries::KeyValue;

// A vector of records plays the data source for SumBuildAllOnePass, which pulls them through the
// feed's callbacks and fills the value tables attached to the maps. Next moves on, and Key and
// Value then read the record it has just reached, so they may only be called after Next returned
// 1. The tests compare rows, sorted headers and cells after a full pass, and look for empty tables
// after one that failed or was stopped.
struct Record {
    KeyValue a, b;
    double v;
};

struct Feed {
    std::vector<Record> records;
    // Counts the records handed out, so the current one is at - 1.
    size_t at = 0;
    int failAt = -1;
    bool stop = false;
    static int Next(void* user) {
        auto* f = static_cast<Feed*>(user);
        // Checked before moving on: a failAt of 20 delivers 20 records and then reports -5. A
        // negative failAt turns this off.
        if (f->failAt >= 0 && f->at == static_cast<size_t>(f->failAt)) return -5;
        // 1 for a record, 0 at the end, which may be asked for repeatedly.
        return f->at < f->records.size() ? (++f->at, 1) : 0;
    }
    static KeyValue Key(uint32_t field, void* user) {
        const Record& r = static_cast<Feed*>(user)->records[static_cast<Feed*>(user)->at - 1];
        return field == 1 ? r.a : r.b;
    }
    static bool Value(uint32_t, double* out, void* user) {
        *out = static_cast<Feed*>(user)->records[static_cast<Feed*>(user)->at - 1].v;
        return true;
    }
    static bool Stopped(void* user) { return static_cast<Feed*>(user)->stop; }
    // The feed keeps a pointer to this object, which must outlive the pass.
    summaries::RecordFeed AsFeed() { return {&Next, &Key, &Value, this}; }
};

std::vector<std::string> Headers(const summaries::ValueTable& t, size_t d) {
    std::vector<std::string> out;
    for (size_t i = 0; i < summaries::SumHeaderCount(t, d); ++i) {
        const KeyValue* k = summaries::SumHeaderValue(t, d, i);
        // The blank test comes first, as a blank key has neither text nor number to show.
        out.push_back(k->blank ? "-" : k->text ? k->string : std::to_string(static_cast<int>(k->number)));
    }
    return out;
}

TEST(ValueTable, EqualBreakValuesShareARowAndHeadersAreUniqueAndAscending) {
    summaries::SummaryMaps maps;
    maps.maps.push_back(std::make_unique<summaries::SummaryMap>());
    maps.maps.push_back(std::make_unique<summaries::SummaryMap>());
    summaries::ValueTable* t = summaries::SumMapMakeValueTable(maps.maps[0].get(), {1, 2}, {9}, {summaries::kSumTotal});
    summaries::ValueTable* up = summaries::SumMapMakeValueTable(maps.maps[1].get(), {1}, {9}, {summaries::kSumCount});
    // Its only break field is the first of the finer table's, so its rows can be derived from that
    // table's.
    up->rollsUp = true;
    Feed feed;
    feed.records = {{KeyValue::Text("rome"), KeyValue::Number(2001), 5},
                    {KeyValue::Text("Oslo"), KeyValue::Number(2000), 1},
                    {KeyValue::Text("ROME"), KeyValue::Number(2001), 7},    // the same city, other letter case
                    {KeyValue::Blank(), KeyValue::Number(1999), 2},
                    {KeyValue::Text("Oslo"), KeyValue::Number(2002), 3}};
    ASSERT_EQ(summaries::SumBuildAllOnePass(&maps, feed.AsFeed()), 0);
    EXPECT_EQ(t->rows.size(), 4u) << "rome 2001 twice is one row";
    EXPECT_EQ(Headers(*t, 0), (std::vector<std::string>{"-", "Oslo", "rome"})) << "blank first, each once";
    EXPECT_EQ(Headers(*t, 1), (std::vector<std::string>{"1999", "2000", "2001", "2002"}));
    double v = 0;
    // Coordinates are header positions, not values: {2, 2} is rome and 2001, whose two records add
    // up to 5 + 7.
    EXPECT_EQ(summaries::SumCellValue(*t, 9, {2, 2}, &v), 1);
    EXPECT_EQ(v, 12);
    EXPECT_EQ(summaries::SumCellValue(*t, 9, {2, 0}, &v), 0) << "rome 1999 never occurred";
    EXPECT_EQ(summaries::SumCellValue(*t, 9, {9, 0}, &v), 0) << "past the headers";
    EXPECT_EQ(summaries::SumCellValue(*t, 8, {1, 1}, &v), 0) << "not a value field of the map";
    EXPECT_EQ(Headers(*up, 0), Headers(*t, 0)) << "rolled up from the finer table";
    // Header 1 is Oslo, whose records of 2000 and 2002 fall together once the year is gone.
    EXPECT_EQ(summaries::SumCellValue(*up, 9, {1}, &v), 1);
    EXPECT_EQ(v, 2) << "two Oslo records counted";
}

TEST(ValueTable, AStoppedOrFailedPassLeavesNoTable) {
    const struct {
        const char* what;
        int failAt;
        bool stop;
        int status;
    } cases[] = {{"an engine status half way", 20, false, -5}, {"a stop", -1, true, -999}};
    for (const auto& c : cases) {
        summaries::SummaryMaps maps;
        maps.maps.push_back(std::make_unique<summaries::SummaryMap>());
        summaries::ValueTable* t = summaries::SumMapMakeValueTable(maps.maps[0].get(), {1, 2}, {9}, {});
        Feed feed;
        // i % 3 and i % 5 make 15 combinations, all seen within the first 15 records, so the
        // failure after 20 finds a table already filled.
        for (int i = 0; i < 40; ++i) feed.records.push_back({KeyValue::Number(i % 3), KeyValue::Number(i % 5), 1.0 * i});
        feed.failAt = c.failAt;
        feed.stop = c.stop;
        // Stopped gets the same user pointer as the feed's callbacks, so it can read the flag in
        // Feed.
        EXPECT_EQ(summaries::SumBuildAllOnePass(&maps, feed.AsFeed(), &Feed::Stopped), c.status) << c.what;
        EXPECT_TRUE(t->rows.empty()) << c.what;
        // The headers have to go along with the rows, or they would describe cells that no longer
        // exist.
        EXPECT_EQ(summaries::SumHeaderCount(*t, 0), 0u) << c.what;
    }
}

}  // namespace
