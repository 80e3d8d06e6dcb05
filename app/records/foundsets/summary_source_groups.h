// Summaries the view's data source computes per group of a found set: when
// every summary of the view is a count, total, average, minimum, maximum,
// deviation or variance over the main table, grouped by main-table fields
// the found set is sorted on, the data source is asked once for the groups
// (one list of expressions, each once) and the maps are fed from its
// figures; the records are only read to check that each holds its group's
// break values. Anything else (or a source that cannot group) leaves the
// summaries to the walk over the records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "view_data_state.h"

struct DocumentRecord;
struct ExpressionList;

namespace foundsets {

// What the data source is asked for: the groups of the found set's main
// table by the break fields (in the found set's sort order, each with its
// sort direction: 1 ascending), delivered in that order, and per group the
// values of the list (the same expressions as text and compiled).
struct GroupedRequest {
    DocumentRecord* doc = nullptr;
    uint16_t mainTable = 0;
    const FoundSet* foundSet = nullptr;
    std::vector<uint32_t> breakFields;
    std::vector<uint32_t> directions;
    std::vector<std::string> texts;
    const ExpressionList* list = nullptr;
};

// One group as delivered: a break value per break field (a text without
// its terminating zero; blank: no value), and a value per list entry.
struct GroupedRow {
    std::vector<std::vector<uint8_t>> breaks;
    std::vector<bool> blankBreaks;
    std::vector<double> values;
    std::vector<bool> blankValues;
};

// The data source's answer when it cannot group the found set.
inline constexpr int kCannotGroup = 1;

// The grouped find of the view's data source: 0 with the groups in
// `rows`, kCannotGroup, or a status that ends the computation.
using GroupedFind = int (*)(const GroupedRequest& request, std::vector<GroupedRow>* rows, void* user);

// Installs the grouped find (null: none, every summary is walked); the
// engine's (SumEngineGroupedFind) until another is installed.
void SumSetGroupedFind(GroupedFind find, void* user);

// The grouped find of the engine's tables: a table that takes extended
// queries (table property 12) is asked for the groups of the found set's
// find as one query (its conditions, the break fields grouped, the list
// summarised) and its grouped entries read; kCannotGroup for a table that
// takes none, a descending break, or a query the data source refuses or
// cannot deliver.
int SumEngineGroupedFind(const GroupedRequest& request, std::vector<GroupedRow>* rows, void* user);

// Computes the state's summaries from its data source's groups: 0 when
// they are computed (the maps then hold the source's figures), kCannotGroup
// when the walk must compute them (the maps are left with their formula
// items), -999 when the user pressed Stop, or a status of the source or of
// a read.
int SumComputeFromSource(ViewDataState* state);

}  // namespace foundsets
