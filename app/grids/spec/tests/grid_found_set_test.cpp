// Record positions over a real found set: python3-dbf orders found and
// sorted by the engine, stepped, skipped and walked back by a worksheet's
// record part, in the order sqlite3 gives for the same rows and sort.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "found_set_source.h"
#include "found_sets_fixture.h"
#include "grid_parts.h"
#include "platform/testing/tool_session.h"

namespace findtest {
namespace {

class GridFoundSet : public FoundSets {
protected:
    // The order numbers sqlite3 answers for a query, one per line.
    std::vector<int> Sqlite(const std::string& query) {
        static peer_tools::ToolSession sqlite({"sqlite3", folder_ + "/rows.db"}, "", std::chrono::seconds(60));
        const peer_tools::ToolSession::Answer answer = sqlite.Run(query + ";");
        EXPECT_TRUE(answer.complete) << answer.failure;
        std::vector<int> numbers;
        size_t at = 0;
        while (at < answer.output.size()) {
            const size_t end = answer.output.find('\n', at);
            numbers.push_back(std::atoi(answer.output.substr(at, end - at).c_str()));
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return numbers;
    }
    // The order number of the record a position stands on.
    int OrderAt(grid::FoundSetRecordSource& source, const grid::RecordPos& p) {
        if (!p.row || !source.Show(*p.row)) return -1;
        return Number("ORDNO");
    }
};

TEST_F(GridFoundSet, RecordPositionsVisitTheRowsInSqliteOrder) {
    const uint16_t n = TypeFind({{{kOrdersTable, "AMOUNT", ">500"}}});
    ASSERT_NE(n, kNoFind);
    ASSERT_EQ(foundsets::FindRunForView(n, SortOn({{"ITEM", true}, {"AMOUNT", false}, {"ORDNO", true}}), 0, nullptr), 0);
    const std::vector<int> want =
        Sqlite("SELECT ORDNO FROM orders WHERE AMOUNT > 500 ORDER BY ITEM COLLATE NOCASE, AMOUNT DESC, ORDNO");
    ASSERT_GT(want.size(), 10u);

    grid::FoundSetRecordSource source(row_, kOrdersTable);
    grid::GridRecordPart part(225, &source);
    auto* p = static_cast<grid::RecordPos*>(part.First());
    std::vector<int> forward;
    for (size_t guard = 0; guard <= want.size() && !p->AtEnd(); ++guard) {
        forward.push_back(OrderAt(source, *p));
        EXPECT_EQ(p->index, forward.size() - 1);
        part.ItemAt(*p);  // the grid asks for the row item as it paints
        p->Next();
    }
    EXPECT_EQ(forward, want);
    // Having met the last record, the part knows the count exactly.
    EXPECT_TRUE(part.CountIsKnown());
    EXPECT_EQ(part.Count(), want.size());

    // Skipping from the first record lands where sqlite3's row 7 is; the
    // way back visits the rows in reverse.
    grid::RecordPos skip(*static_cast<grid::RecordPos*>(part.First()));
    EXPECT_EQ(skip.SkipForward(7), 7u);
    EXPECT_EQ(OrderAt(source, skip), want[7]);
    std::vector<int> back{OrderAt(source, skip)};
    while (!skip.AtStart()) {
        skip.Prev();
        back.push_back(OrderAt(source, skip));
    }
    EXPECT_EQ(back, std::vector<int>(want.rend() - 8, want.rend()));
    EXPECT_EQ(skip.index, 0u);
    FindRelease(doc_, n);
}

}  // namespace
}  // namespace findtest
