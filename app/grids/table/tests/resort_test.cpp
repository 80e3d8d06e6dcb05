// A worksheet must be sorted again after a deletion when its main table is a
// cache over a source table and the view keeps a sort; the engine's answer
// for its tables is given here in place of a driver's.
#include <gtest/gtest.h>

#include <set>

#include "document_records.h"
#include "found_set.h"
#include "grid_resort.h"
#include "qengine.h"
#include "view_context.h"
#include "view_data_state.h"

namespace {

constexpr SlotWord kPropertyCachedSource = 14;
std::set<const TableHandle*> g_cached;
int g_asked = 0;

}  // namespace

// Stands for the engine's function in this program: tables in g_cached are
// caches, every other table answers 0; other properties are not supported.
extern "C" int XGetTableProperty(TableHandle* h, SlotWord property, SlotWord out) {
    ++g_asked;
    if (property != kPropertyCachedSource || !out) return -3001;
    *reinterpret_cast<SlotWord*>(out) = g_cached.count(h) ? 1 : 0;
    return 0;
}

namespace {

TEST(GridResort, OnlyASortedViewOverACachedMainTableNeedsSortingAgain) {
    TableHandle cachedHandle{}, plainHandle{};
    g_cached = {&cachedHandle};
    TableRecord table{};
    TableRecord* tables[] = {&table};
    DocumentRecord doc{};
    doc.tableCount = 1;
    doc.tables = tables;
    int token = 0;
    int sortKeys = 0;  // stands for the view's sort list (only its presence counts)
    app::FoundSetData set;
    set.mainTable = 1;

    app::CurrentView().view = &token;
    foundsets::ViewDataState* state = foundsets::ViewDataStateCreate(&token, &doc, 1, 0);
    ASSERT_NE(state, nullptr);
    struct Case {
        const char* name;
        TableHandle* engine;
        bool sorted;
        bool withSet;
        int wanted;
    } cases[] = {
        {"cached and sorted", &cachedHandle, true, true, 1},
        {"cached, unsorted", &cachedHandle, false, true, 0},
        {"plain table, sorted", &plainHandle, true, true, 0},
        {"table not open", nullptr, true, true, 0},
        {"no found set", &cachedHandle, true, false, 0},
    };
    for (const Case& c : cases) {
        table.engineTable = c.engine;
        set.sort = c.sorted ? reinterpret_cast<ExpressionList*>(&sortKeys) : nullptr;
        state->foundSet = c.withSet ? &set : nullptr;
        EXPECT_EQ(gridtable::GridViewNeedsResort(), c.wanted) << c.name;
    }
    EXPECT_GT(g_asked, 0) << "the engine was asked";
    state->foundSet = nullptr;
    set.sort = nullptr;
    app::CurrentView().view = nullptr;
    EXPECT_EQ(gridtable::GridViewNeedsResort(), 0) << "no current view";
    EXPECT_TRUE(foundsets::ViewDataStateRelease(&token));
}

}  // namespace
