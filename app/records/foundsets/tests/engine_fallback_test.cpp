// A find the engine cannot run itself (its start answers -1046): the run
// reads the records here instead, and the view shows what sqlite3 selects
// in the same order. The program puts its own FndExecStart before the
// engine's (the engine's own calls keep theirs) and forwards to it unless a
// test asks for the refusal.
#include <dlfcn.h>

#include "found_sets_fixture.h"
#include "qengine_find.h"

namespace {

bool g_refuse = false;
int g_refused = 0;

using StartFn = decltype(&FndExecStart);

StartFn EngineStart() {
    static const auto start = reinterpret_cast<StartFn>(dlsym(RTLD_NEXT, "FndExecStart"));
    return start;
}

}  // namespace

extern "C" int FndExecStart(EngineFind** handle, FindResult** result, FindRecordFn recordFn, void* context,
                            uint32_t entrySize, uint32_t* sortHandle, const ExpressionList* sortList,
                            const ExpressionList* groupList, const ExpressionList* summaryList, int* strategy,
                            uint16_t mainTable, DocumentRecord* doc) {
    if (g_refuse) {
        ++g_refused;
        return foundsets::kEngineCannotRun;
    }
    StartFn start = EngineStart();
    if (!start) return -1;
    return start(handle, result, recordFn, context, entrySize, sortHandle, sortList, groupList, summaryList, strategy,
                 mainTable, doc);
}

namespace findtest {
namespace {

TEST_F(FoundSets, AFindTheEngineCannotRunIsReadHereInTheOrderSqliteGives) {
    ASSERT_NE(EngineStart(), nullptr);
    const SortedFindCase cases[] = {
        {"two conditions, descending", {{{kOrdersTable, "ITEM", "to"}, {kOrdersTable, "AMOUNT", "<300"}}},
         {{"AMOUNT", false}, {"ORDNO", true}},
         "SELECT ORDNO FROM orders WHERE lower(ITEM) LIKE 'to%' AND AMOUNT < 300 ORDER BY AMOUNT DESC, ORDNO"},
        {"or requests", {{{kOrdersTable, "ITEM", "food"}}, {{kOrdersTable, "AMOUNT", "900...999"}}},
         {{"ORDNO", false}},
         "SELECT ORDNO FROM orders WHERE ITEM = 'food' OR AMOUNT BETWEEN 900 AND 999 ORDER BY ORDNO DESC"},
    };
    for (const auto& c : cases) {
        const uint16_t n = TypeFind(c.requests);
        ASSERT_NE(n, kNoFind) << c.name;
        g_refuse = true;
        g_refused = 0;
        ExpectSqliteOrder(n, SortOn(c.sort), c.query, c.name);
        g_refuse = false;
        EXPECT_GT(g_refused, 0) << c.name;
        const foundsets::FoundSetEntry* orders = foundsets::FoundSetEntryOf(state_->foundSet, kOrdersTable);
        ASSERT_NE(orders, nullptr) << c.name;
        EXPECT_TRUE(orders->access & foundsets::kAccessBySource) << c.name;
        FindRelease(doc_, n);
    }
    EXPECT_TRUE(reported_.empty());
}

}  // namespace
}  // namespace findtest
