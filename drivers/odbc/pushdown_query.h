// Push-down queries: what the engine asks a data source to find, join, group
// and summarise, kept as SQL pieces that the search statements put together.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "driver_interface.h"
#include "odbc_driver.h"

struct ExpressionList;

namespace lqodbc {

// The engine's field question: the table that owns a field id and the
// field's number there (counted from 0); no table for pseudo tables.
using EngineFieldCallback = int (*)(uint32_t fieldId, TableHandle** table, uint32_t* field, void* context);

struct PushDownOutput {
    OdbcTableRecord* table = nullptr;
    uint32_t field = 0;      // index counted from 0
    uint32_t ascending = 1;  // the list part's direction word (0 = descending)
};

struct PushDownJoin {
    OdbcTableRecord* table = nullptr;
    std::string text;
};

struct PushDownQuery {
    OdbcTableRecord* owner = nullptr;
    std::vector<PushDownJoin> joins;
    std::vector<std::string> conditions;  // an empty entry separates groups joined by OR
    std::vector<PushDownOutput> outputs;
    bool otherTableOutputs = false;
    std::vector<std::string> summaries;
    // Each summary's value type and key length, as its list part gives them.
    std::vector<std::pair<uint32_t, uint32_t>> summaryTypes;
    std::vector<uint32_t> groupBy;  // field indexes counted from 0
    // The engine's field question, for conditions over joined tables.
    EngineFieldCallback callback = nullptr;
    void* context = nullptr;
};

// Handles of push-down queries start here; smaller values are never one.
inline constexpr uint32_t kFirstPushDownHandle = 0x10000;

PushDownQuery* FindPushDown(SlotWord handle);
bool IsPushDownHandle(SlotWord handle);
// Forgets a query (DeleteIndex); false when the handle is none.
bool DeletePushDown(SlotWord handle);
// A table closes: its queries, searches and indexes go with it.
void ForgetTableSearches(const OdbcTableRecord* t);

// Parts of an engine expression list.
uint32_t ListPartCount(const ExpressionList* list);
const uint8_t* ListPartCode(const ExpressionList* list, uint32_t part);
uint32_t ListPartWord(const ExpressionList* list, uint32_t part, uint32_t word);

// The index list of a table (Index, DeleteIndex): handles 1 to 255, each an
// expression list of the driver's own; freed when the table closes.
inline constexpr int kMaxIndexes = 255;
const ExpressionList* FindIndexList(const OdbcTableRecord* t, SlotWord handle);
void ForgetTableIndexes(const OdbcTableRecord* t);

}  // namespace lqodbc
