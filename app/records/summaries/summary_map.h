// Summary groups and summary maps of a view. A group is a run of records
// with the same break value, the records of one record of a table, or every
// N records; its map keeps one instance per run (the running values of the
// group's summary items and their results) in a value area, and per record
// of the found set a cell in the table's offset array: the offset of the
// record's instance, with bit 30 on the first record of a run and bit 31 on
// its last. The found sets keep the offset arrays (one per table, a column
// per group over that table); the maps are the view's.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct ExpressionList;

namespace summaries {

struct ValueTable;

// Cell bits of the offset arrays.
inline constexpr uint32_t kFirstOfGroup = 0x40000000;
inline constexpr uint32_t kLastOfGroup = 0x80000000;
inline constexpr uint32_t kOffsetMask = 0x3FFFFFFF;
// Offset arrays grow in steps of this many bytes.
inline constexpr uint32_t kOffsetStep = 1024;

// Group kinds.
inline constexpr uint16_t kGroupBreak = 1;      // a field's value changes
inline constexpr uint16_t kGroupRecords = 2;    // each record of a table
inline constexpr uint16_t kGroupEveryN = 3;     // every N records
// Placement flags.
inline constexpr uint16_t kPlacedLeading = 1;
inline constexpr uint16_t kPlacedTrailing = 2;
inline constexpr uint16_t kPlacedCombined = 4;
// Break comparison of text values, decided once per group.
inline constexpr uint16_t kCaseUnknown = 0;
inline constexpr uint16_t kCaseSensitive = 1;
inline constexpr uint16_t kCaseBlind = 2;

// Accumulation codes of items whose values are given per record.
inline constexpr uint16_t kSumAverage = 61;     // sum and count
inline constexpr uint16_t kSumCount = 62;
inline constexpr uint16_t kSumTotal = 63;
inline constexpr uint16_t kSumMinimum = 64;
inline constexpr uint16_t kSumMaximum = 65;
inline constexpr uint16_t kSumDeviation = 66;   // sum, sum of squares and count
inline constexpr uint16_t kSumVariance = 67;    // the same three
inline constexpr uint16_t kSumNotComputable = 68;
inline constexpr uint16_t kSumFoundCount = 0xCCCC;   // records of the found set

// No entry in the data source's summary list.
inline constexpr uint16_t kNoEngineEntry = 0xFFFF;

// Result slot flags.
inline constexpr uint8_t kResultNone = 0x80;
inline constexpr uint8_t kResultComputed = 0x01;

// The group kind a band's summary flags give (flags & 7: 1 every N records,
// 2 a break field, 4 each record of a table); 0 for none.
uint16_t SumGroupKindOfBand(uint16_t bandFlags);

struct SummaryGroup {
    uint16_t kind = 0;
    uint16_t placement = 0;
    const void* part = nullptr;      // the part of the summary band, null for a table group
    uint16_t band = 0;
    uint16_t table = 0;              // the table whose records the group runs over
    uint16_t levelTable = 0;         // the enclosing level's table, 0 none
    uint32_t breakField = 0;         // kind 1
    uint16_t breakTable = 0;         // kind 2
    uint16_t everyN = 0;             // kind 3
    uint16_t caseFlag = kCaseUnknown;
    uint16_t offsetSlot = 0;         // its column in the table's offset arrays
    uint16_t itemCount = 0;
    ExpressionList* sort = nullptr;  // the group's own order (not owned here)
};

struct SummaryItem {
    uint32_t fieldId = 0;
    uint16_t stateOffset = 0;        // running values in an instance
    uint16_t resultOffset = 0;       // flag byte, then the value (a double)
    uint16_t pass = 0;
    uint16_t code = kSumTotal;
    // Positions of the values the data source computes for the item per
    // group (see engine_summaries.h), kNoEngineEntry when it computes none.
    uint16_t engine[3] = {kNoEngineEntry, kNoEngineEntry, kNoEngineEntry};
    // An item evaluated by a formula: its running state (`stateSize` bytes,
    // started and added to through the accumulation's hooks) and the room
    // of its result; its result slot is filled on first use.
    const void* formula = nullptr;
    uint16_t stateSize = 0;
    uint16_t resultSize = 0;
    // An item fed with the data source's figures in place of its field's
    // formula: that formula (the item is current while the field keeps it).
    const void* sourceFormula = nullptr;
};

// What accumulation asks of the owner of formula items: start an item's
// running state in a new instance, add the current record to it. Each
// returns 0, else a status that ends the accumulation.
struct ItemHooks {
    int (*start)(const SummaryItem& item, uint8_t* state, void* user) = nullptr;
    int (*add)(const SummaryItem& item, uint8_t* state, void* user) = nullptr;
    void* user = nullptr;
};

struct SummaryMap {
    uint16_t group = 0;
    uint16_t depth = 0;              // its table's depth in the view's join tree
    std::vector<uint8_t> values;     // the value area; offset 0 is no instance
    uint32_t capacity = 0;           // the first instance's offset
    uint16_t instanceSize = 0;
    uint32_t writePosition = 0;      // where the next instance opens
    uint32_t current = 0;            // the open instance, 0 none
    uint32_t lastOrdinal = 0;        // the last record accumulated, 0 none
    bool haveBreak = false;
    bool breakBlank = false;
    std::vector<uint8_t> breakValue;
    uint32_t counter = 0;            // records of the open instance (every N)
    std::vector<SummaryItem> items;
    SummaryMap* nextByDepth = nullptr;
    SummaryMap* nextAccumulated = nullptr;
    SummaryMap* nextOfLevel = nullptr;
    // The map's value table (crosstabs), when it has one.
    std::shared_ptr<ValueTable> valueTable;
};

// An offset array where its owner keeps it: the cells (malloc'ed,
// zero-filled, grown in 1024-byte steps), their size in bytes, and the
// bytes per record (4 x the table's columns).
struct OffsetArray {
    uint32_t** cells;
    uint32_t* size;
    uint16_t* stride;
};

// The summary groups and maps of a view.
struct SummaryMaps {
    std::vector<SummaryGroup> groups{1};                 // entry 0 unused
    std::vector<std::unique_ptr<SummaryMap>> maps;       // one per group, in building order
    SummaryMap* depthList = nullptr;
    SummaryMap* accumulationList = nullptr;
    std::vector<uint16_t> columns;                       // per table (index t), columns in use
    uint16_t passes = 1;
    uint16_t passesDone = 0;
    bool computing = false;                              // a computation is walking the records
    bool fedBySource = false;                            // the items hold the data source's figures
    const void* layout = nullptr;                        // the layout the groups were taken from
};

// The group of the same part, kind and break value, or a new one; the
// placement flag is added. Its number (1-based), 0 when the kind is unknown.
uint16_t SumGroupAdd(SummaryMaps* maps, const SummaryGroup& group, uint16_t placement);
const SummaryGroup* SumGroupAt(const SummaryMaps* maps, uint16_t number);

// Makes the map of a group with its items (each item's value a double):
// the instance size, a value area of three times the capacity (the smallest
// power of two not below the instance size) with the first instance at the
// capacity, the group's column in its table's offset arrays, and the map in
// the depth list (by `depth`, the table's depth in the view's join tree) and
// at the end of the accumulation list. Null for an unknown group.
SummaryMap* SumMapBuild(SummaryMaps* maps, uint16_t group, const std::vector<SummaryItem>& items, uint16_t depth);
SummaryMap* SumMapOfGroup(SummaryMaps* maps, uint16_t group);
// The table whose records a map's offset array counts: a table group's own
// table, else the detail table.
uint16_t SumMapTable(const SummaryMaps* maps, const SummaryMap* map, uint16_t detailTable);

// Reads a record's cell: its own, else the nearest earlier record's; before
// the first record the map's write position. Ordinals are 1-based.
uint32_t SumGroupOffset(const OffsetArray& array, uint16_t column, uint32_t ordinal, const SummaryMap& map);
// Writes a record's cell (offset | flags), growing the array; 0, or -1 when
// memory runs out (the array is left as it was).
int SumSetGroupOffset(const OffsetArray& array, uint16_t column, uint32_t ordinal, uint32_t offset, uint32_t flags);
// Adds bits to a record's cell that exists.
void SumMarkGroupOffset(const OffsetArray& array, uint16_t column, uint32_t ordinal, uint32_t flags);

// A record's break value: its bytes (a text up to its NUL), and whether it
// is blank.
struct BreakValue {
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    bool blank = false;
    bool text = false;
};

// Whether a record starts a new run of the group: no run yet, every N
// records counted, a different break value (blank first; texts compared
// without case for a case-blind group), or a different record of the
// group's table (its record id as the break value).
bool SumGroupBreaks(const SummaryMap& map, const SummaryGroup& group, const BreakValue& value);

// Accumulates record `ordinal` into a map: on a break the open instance is
// closed (the last-record bit on the previous record's cell, its items'
// results set) and a new one opened at the write position (the area grows
// by 1024 bytes when two more instances would not fit), the record's cell
// marked as the first of its run; then each item adds the record's value
// (values[i] for item i, null for a blank value). 0, or -1 when memory runs
// out.
// Formula items are started and added to through `hooks` (a hook's status
// is returned).
// With `computed` (the values the data source computed for the record's
// group, by list position, null for a blank), an item with engine entries
// adds those instead of its record value.
int SumAccumulate(SummaryMap* map, const SummaryGroup& group, const OffsetArray& array, uint32_t ordinal,
                  const BreakValue& value, const std::vector<const double*>& values,
                  const ItemHooks* hooks = nullptr, const std::vector<const double*>* computed = nullptr);
// Closes the open instance after the last record.
void SumFinish(SummaryMap* map, const SummaryGroup& group, const OffsetArray& array);
// Adds an item to a built map: the instances grow by its room and the map
// is emptied (its values must be accumulated again). 0, -1 when the
// instance would pass 64 KB.
int SumMapAddItem(SummaryMaps* maps, SummaryMap* map, SummaryItem item);
// Empties a map for a new accumulation: no instance, the area zeroed, the
// write position at the first instance.
void SumMapReset(SummaryMap* map);

// The instance of record `ordinal` and the map's item of a field: the
// instance's bytes and the item, null when the map has no such item or the
// record no instance.
uint8_t* SumItemInstance(SummaryMap* map, const SummaryGroup& group, const OffsetArray& array, uint32_t fieldId,
                         uint32_t ordinal, const SummaryItem** item);

// The result of an item in the instance of record `ordinal`: 1 with the
// value, 0 when the instance has no computed result (blank), -1 when the
// map has no such item (or a formula item: see SumItemInstance) or the
// record no instance.
int SumItemResult(const SummaryMap& map, const SummaryGroup& group, const OffsetArray& array, uint32_t fieldId,
                  uint32_t ordinal, double* value);

}  // namespace summaries
