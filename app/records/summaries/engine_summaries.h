// Summaries the data source computes: when it can group a found set itself,
// it is given one list of expressions to compute per group, and delivers per
// group a result record (the group's last record, its break values and the
// list's values). The maps are fed from those records instead of walking
// every record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "summary_map.h"

namespace summaries {

// The data source's names of its sum and count functions (the expression
// settings' names).
struct EngineFunctionNames {
    std::string sum = "Sum";
    std::string count = "Count";
};

// What the list needs of an item's summary field.
struct EngineItemText {
    bool mainTable = false;   // evaluated in the view's main table
    std::string formula;      // the summary's own text
    std::string argument;     // the expression it summarises
};

// Describes an item's field; false when the field is unknown.
using EngineItemDescriber = bool (*)(const SummaryItem& item, EngineItemText* text, void* user);

// The expressions the data source computes per group, each once.
struct EngineList {
    std::vector<std::string> texts;
};

// Builds the list for every item of every map whose field is evaluated in
// the main table: a count, total, minimum or maximum adds its own text; an
// average the sum and the count of its argument; a deviation measure the
// sum, the sum of squares (the argument times itself, which data sources
// translate where a power function may not be) and the count; the found-set count the count of
// 1. Each item keeps the positions of its entries (other items none). 1
// when built, 0 when some summary cannot be computed by the data source (a
// code it has no function for, or a summary whose running state is the
// formula's own): the list is then empty and no item has entries.
int SumBuildEngineList(SummaryMaps* maps, EngineItemDescriber describe, void* user,
                       const EngineFunctionNames& names, EngineList* list);

// One record the data source delivers for a group: the break value of each
// map (by position in SummaryMaps::maps) and the values of the list (by
// position, null for a blank).
struct EngineGroupRecord {
    std::vector<BreakValue> breaks;
    std::vector<const double*> values;
    // The records of the found set it stands for: 1 when the found set
    // holds the delivered records, the group's record count when it holds
    // the records themselves (each of them takes the group's instance).
    uint32_t records = 1;
};

// Reading position over the delivered records, kept between calls.
struct EngineReadState {
    uint32_t recordsRead = 0;   // the ordinal of the last record read
};

// Feeds delivered records into the maps (each record takes the next
// ordinal of the found set, or the next `records` ordinals) in accumulation order; the final call closes
// every open instance and marks the passes done. 0, or -1 when memory runs
// out (the maps are then emptied and the passes not done).
int SumReadGroupResults(SummaryMaps* maps, const OffsetArray& array, const std::vector<EngineGroupRecord>& records,
                        EngineReadState* state, bool final);

// Whether summary field `fieldId` can be shown in `part` of a view whose
// summaries are computed by the data source: a map of that part's group (or
// a table group) holds it and the data source computes it.
bool SumFieldAvailable(const SummaryMaps* maps, uint32_t fieldId, const void* part);

// A summary field placed in a part of the view.
struct PlacedSummary {
    uint32_t fieldId = 0;
    const void* part = nullptr;
};

// Question asked before the data source's summaries are dropped.
inline constexpr int kMsgDropEngineSummaries = 55593;

// Checks the placed summary fields against what the data source computes:
// when one cannot be shown, asks `confirm` (question 55593, Yes/No) once;
// on Yes the engine entries are dropped (every summary is computed here),
// on No they stay. 1 when the data source keeps computing the summaries, 0
// when they are computed here.
int SumCheckEngineSummaries(SummaryMaps* maps, EngineList* list, const std::vector<PlacedSummary>& placed,
                            bool (*confirm)(int message, void* user), void* user);

// The placements of a view's summary fields: the part each shows in.
// Moving part `from` to `to` changes its placements; `to` null (a deleted
// part) frees them. The count of placements changed.
size_t SumPlacedRemap(std::vector<PlacedSummary>* placements, const void* from, const void* to);

}  // namespace summaries
