// The value table of a summary map, for crosstabs and any view whose
// summaries are grouped by several break fields: one row per distinct
// combination of break values (sorted by them), holding the summary
// accumulators of the map's value fields; per break field the sorted list
// of its distinct values (the headers of a crosstab dimension). Tables are
// filled in one pass over the found set, finer levels rolled up into
// coarser ones, and read by header position.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "summary_map.h"

namespace summaries {

// One break value of a record: blank, a number (numbers, dates, times and
// booleans as numbers) or a text. Blank sorts first.
struct KeyValue {
    bool blank = true;
    bool text = false;
    double number = 0;
    std::string string;

    static KeyValue Blank() { return KeyValue{}; }
    static KeyValue Number(double n) { return KeyValue{false, false, n, {}}; }
    static KeyValue Text(std::string s) { return KeyValue{false, true, 0, std::move(s)}; }
};
// <0, 0, >0; texts without case when `caseBlind`.
int CompareKeyValues(const KeyValue& a, const KeyValue& b, bool caseBlind);

// The running values of one value field in one row.
struct CellAccumulator {
    double sum = 0;
    double minimum = 0;
    double maximum = 0;
    uint32_t count = 0;      // values added (blank ones are not)
};

struct ValueTableRow {
    std::vector<KeyValue> key;
    std::vector<CellAccumulator> cells;   // one per value field
};

struct ValueTable {
    std::vector<uint32_t> keyFields;      // the break fields, coarsest first
    std::vector<uint32_t> valueFields;
    std::vector<uint16_t> codes;          // per value field: kSumTotal, kSumCount, kSumAverage, kSumMinimum, kSumMaximum
    bool caseBlind = true;
    bool rollsUp = false;                 // filled from a finer table rather than from records
    std::vector<ValueTableRow> rows;      // ascending by key
    std::vector<std::vector<KeyValue>> headers;   // per key field: its distinct values, ascending
};

// Gives a map a value table over break fields and value fields (each with
// its accumulation code); the map's table is replaced.
ValueTable* SumMapMakeValueTable(SummaryMap* map, std::vector<uint32_t> keyFields, std::vector<uint32_t> valueFields,
                                 std::vector<uint16_t> codes);

// Binary search of a key: true when a row holds it; `*position` that row's
// index or the insertion point.
bool SumTableFindRow(const ValueTable& table, const std::vector<KeyValue>& key, size_t* position);
// The row of a key, added (zeroed, the headers kept sorted) when missing.
ValueTableRow& SumTableAddRow(ValueTable* table, const std::vector<KeyValue>& key);
// Adds one record: its break values (one per key field) and its values (one
// per value field, null for a blank value).
void SumTableAccumulate(ValueTable* table, const std::vector<KeyValue>& key, const std::vector<const double*>& values);
// Adds every row of a finer table into a coarser one whose break fields are
// among the finer's (its value fields too); false when they are not.
bool SumTableRollUp(const ValueTable& finer, ValueTable* coarser);

// The number of header values of a dimension (key field index), and the
// value at a position (0-based); null past the end.
size_t SumHeaderCount(const ValueTable& table, size_t dimension);
const KeyValue* SumHeaderValue(const ValueTable& table, size_t dimension, size_t position);

// A cell: the value of a value field for the header positions of every
// dimension. 1 with the value; 0 when that combination never occurred or
// the cell has no value (no values added, or an average of none).
int SumCellValue(const ValueTable& table, uint32_t valueField, const std::vector<size_t>& positions, double* value);

// Where the records of a one-pass build come from: `next` makes the next
// record current (1), reports the end (0) or an engine status (<0);
// `key` and `value` read the current record's break and value fields
// (false: blank).
struct RecordFeed {
    int (*next)(void* user) = nullptr;
    KeyValue (*key)(uint32_t field, void* user) = nullptr;
    bool (*value)(uint32_t field, double* out, void* user) = nullptr;
    void* user = nullptr;
};
// Fills every value table of the maps in one pass over the records; the
// tables that roll up are then filled from the finest table holding their
// fields. 0; -999 when `stopped` answers true (checked every 16 records);
// an engine status ends the pass and empties every table (no partial
// table is ever shown), returned for the caller to report.
int SumBuildAllOnePass(SummaryMaps* maps, const RecordFeed& feed, bool (*stopped)(void* user) = nullptr);

}  // namespace summaries
