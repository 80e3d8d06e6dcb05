/*
 * Splits a found set into runs of records and keeps running and final summary figures for each run
 * in one byte area per map. SumGroupAdd registers a group, SumMapBuild lays out its instance, then
 * SumAccumulate takes the records in order and SumFinish closes the last run. The offset arrays
 * link the two sides: accumulation writes a record's instance offset into its cell, and
 * SumItemResult and SumItemInstance follow that cell back into the area. An offset of 0 means no
 * instance throughout, which is why the first instance opens at the map's capacity.
 */
#include "summary_map.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace summaries {

namespace {

// Per item in an instance: two running doubles (three for the deviation
// measures), then the result (flag byte and a double).
constexpr uint16_t kStateSize = 16;
constexpr uint16_t kSpreadStateSize = 24;
constexpr uint16_t kResultSize = 9;

bool IsSpread(uint16_t code) { return code == kSumDeviation || code == kSumVariance; }
// A formula item brings its own state size; for the others the code decides, since the deviation
// measures need a third double.
uint16_t StateSizeOf(const SummaryItem& item) {
    return item.formula ? item.stateSize : IsSpread(item.code) ? kSpreadStateSize : kStateSize;
}

// Result slots are 9 bytes long, so the items after them start at odd addresses. Copying the bytes
// avoids a misaligned access that a cast to double* would risk.
double LoadDouble(const uint8_t* p) {
    double v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void StoreDouble(uint8_t* p, double v) { std::memcpy(p, &v, sizeof v); }

uint32_t Columns(const OffsetArray& array) { return *array.stride / 4u; }

// The item's result from its running values: 1 with a value, 0 blank.
int ResultOf(const SummaryItem& item, const uint8_t* instance, double* value) {
    const double a = LoadDouble(instance + item.stateOffset);
    const double b = LoadDouble(instance + item.stateOffset + 8);
    switch (item.code) {
        // Here b is the count of non-blank values, so a run of blanks gives a blank average
        // instead of a division by zero.
        case kSumAverage:
            if (b == 0) return 0;
            *value = a / b;
            return 1;
        case kSumMinimum:
        // Here b is a flag, 1 once a value has been taken; without it the zeroed state would read
        // as a minimum of 0.
        case kSumMaximum:
            if (b == 0) return 0;
            *value = a;
            return 1;
        case kSumDeviation:
        case kSumVariance: {
            // Over the whole population: n * sum of squares - sum^2 over n^2.
            const double n = LoadDouble(instance + item.stateOffset + 16);
            if (n == 0) return 0;
            // Values 1 and 5 give n = 2, a = 6, b = 26, so the spread is 52 - 36 = 16, the
            // deviation 4 / 2 = 2 and the variance 16 / 4 = 4. Rounding can push the difference
            // slightly below zero for near-equal values; the clamp keeps the square root from
            // yielding NaN.
            const double spread = std::max(0.0, n * b - a * a);
            *value = item.code == kSumDeviation ? std::sqrt(spread) / n : spread / (n * n);
            return 1;
        }
        // Totals and counts have a result even when no value was added: they give 0, not a blank.
        default:
            *value = a;
            return 1;
    }
}

void AddSpread(uint8_t* state, double sum, double squares, double count) {
    StoreDouble(state, LoadDouble(state) + sum);
    StoreDouble(state + 8, LoadDouble(state + 8) + squares);
    StoreDouble(state + 16, LoadDouble(state + 16) + count);
}

void Add(const SummaryItem& item, uint8_t* instance, const double* value) {
    uint8_t* state = instance + item.stateOffset;
    // The spread codes leave early because the code below loads and stores two doubles only and
    // would miss the count in the third.
    if (IsSpread(item.code)) {
        if (value) AddSpread(state, *value, *value * *value, 1);
        return;
    }
    double a = LoadDouble(state), b = LoadDouble(state + 8);
    switch (item.code) {
        case kSumFoundCount: a += 1; break;
        case kSumCount:
            if (value) a += 1;
            break;
        case kSumAverage:
            if (value) {
                a += *value;
                b += 1;
            }
            break;
        case kSumMinimum:
        case kSumMaximum:
            // The first non-blank value wins through b == 0, whatever its size; after that only a
            // strictly smaller or larger one replaces it.
            if (value && (b == 0 || (item.code == kSumMinimum ? *value < a : *value > a))) {
                a = *value;
                b = 1;
            }
            break;
        default:
            if (value) a += *value;
            break;
    }
    StoreDouble(state, a);
    StoreDouble(state + 8, b);
}

// Adds what the data source computed for a group: entry k of the item is
// computed[item.engine[k]] (null: blank). An average adds its sum and
// count, a count or total its figure, a minimum or maximum competes, the
// deviations add sum, sum of squares and count, the found-set count its
// count.
void AddComputed(const SummaryItem& item, uint8_t* instance, const std::vector<const double*>& computed) {
    // A position past the end of the delivered list reads as a blank, so the figure is skipped.
    const auto entry = [&](int k) -> const double* {
        const uint16_t at = item.engine[k];
        return at < computed.size() ? computed[at] : nullptr;
    };
    uint8_t* state = instance + item.stateOffset;
    const auto add = [&](int slot, const double* v) {
        if (v) StoreDouble(state + 8 * slot, LoadDouble(state + 8 * slot) + *v);
    };
    switch (item.code) {
        case kSumAverage:
            add(0, entry(0));
            add(1, entry(1));
            break;
        case kSumMinimum:
        case kSumMaximum:
            // The group's figure competes like a single record value, so several delivered records
            // falling into one run still give the overall minimum or maximum.
            Add(item, instance, entry(0));
            break;
        case kSumDeviation:
        case kSumVariance:
            add(0, entry(0));
            add(1, entry(1));
            add(2, entry(2));
            break;
        default:   // counts and totals: the group's figure
            add(0, entry(0));
            break;
    }
}

// The open instance's results are written and it is closed; a formula
// item's result waits for its first use.
void CloseInstance(SummaryMap* map, const OffsetArray& array, uint16_t column) {
    if (!map->current) return;
    uint8_t* instance = map->values.data() + map->current;
    for (const SummaryItem& item : map->items) {
        if (item.formula) {
            // A zero flag is neither kResultComputed nor kResultNone, which marks the formula's
            // result as still to be worked out.
            instance[item.resultOffset] = 0;
            continue;
        }
        double value = 0;
        uint8_t* result = instance + item.resultOffset;
        const int have = ResultOf(item, instance, &value);
        result[0] = have ? kResultComputed : kResultNone;
        StoreDouble(result + 1, have ? value : 0);
    }
    // The last record of a run is known only once the next run starts or the records end, so its
    // bit is added to a cell written earlier.
    if (map->lastOrdinal) SumMarkGroupOffset(array, column, map->lastOrdinal, kLastOfGroup);
    map->current = 0;
}

// Tells only equal (0) from different (1), not which text sorts first. Bytes are compared one at a
// time, and texts of unequal length differ at once.
int CompareText(const BreakValue& v, const std::vector<uint8_t>& previous, bool caseBlind) {
    if (v.size != previous.size()) return 1;
    for (uint32_t i = 0; i < v.size; ++i) {
        const uint8_t a = v.bytes[i], b = previous[i];
        if (caseBlind ? std::tolower(a) != std::tolower(b) : a != b) return 1;
    }
    return 0;
}

}  // namespace

uint16_t SumGroupKindOfBand(uint16_t bandFlags) {
    // Only a single set bit selects a kind; a combination such as 3 gives 0.
    switch (bandFlags & 7) {
        case 1: return kGroupEveryN;
        case 2: return kGroupBreak;
        case 4: return kGroupRecords;
        default: return 0;
    }
}

// A match keeps the stored group as it is and only gains the placement flag; differences in fields
// such as caseFlag or sort do not make a new group. Adding one may move the vector, so pointers
// from SumGroupAt do not outlive this call.
uint16_t SumGroupAdd(SummaryMaps* maps, const SummaryGroup& group, uint16_t placement) {
    if (!maps || group.kind < kGroupBreak || group.kind > kGroupEveryN) return 0;
    for (size_t n = 1; n < maps->groups.size(); ++n) {
        SummaryGroup& g = maps->groups[n];
        const bool same = g.part == group.part && g.kind == group.kind &&
                          (group.kind == kGroupBreak    ? g.breakField == group.breakField
                           : group.kind == kGroupRecords ? g.breakTable == group.breakTable
                                                         : g.everyN == group.everyN);
        if (same) {
            g.placement |= placement;
            return static_cast<uint16_t>(n);
        }
    }
    maps->groups.push_back(group);
    maps->groups.back().placement = placement;
    return static_cast<uint16_t>(maps->groups.size() - 1);
}

const SummaryGroup* SumGroupAt(const SummaryMaps* maps, uint16_t number) {
    if (!maps || number == 0 || number >= maps->groups.size()) return nullptr;
    return &maps->groups[number];
}

SummaryMap* SumMapBuild(SummaryMaps* maps, uint16_t group, const std::vector<SummaryItem>& items, uint16_t depth) {
    if (!SumGroupAt(maps, group)) return nullptr;
    SummaryGroup& g = maps->groups[group];
    auto map = std::make_unique<SummaryMap>();
    map->group = group;
    uint32_t size = 0;
    for (SummaryItem item : items) {
        const uint32_t state = StateSizeOf(item);
        const uint32_t result = item.formula ? 1u + std::max<uint32_t>(item.resultSize, 8) : kResultSize;
        // Offsets within an instance are 16 bits wide, hence the limit. Returning here leaves the
        // groups, columns and lists untouched. Example: a total followed by a deviation gets state
        // 0 and result 16, then state 25 and result 49; the instance is 58 bytes, the capacity 64
        // and the area 192.
        if (size + state + result > 0xFFFF) return nullptr;
        item.stateOffset = static_cast<uint16_t>(size);
        item.resultOffset = static_cast<uint16_t>(size + state);
        size += state + result;
        map->items.push_back(item);
    }
    // An instance of a group without items still takes room: offsets tell
    // runs apart.
    map->instanceSize = static_cast<uint16_t>(std::max<uint32_t>(size, 4));
    map->capacity = 1;
    while (map->capacity < map->instanceSize) map->capacity <<= 1;
    map->values.assign(3u * map->capacity, 0);
    map->writePosition = map->capacity;
    g.itemCount = static_cast<uint16_t>(items.size());
    // The group's column in its table's offset arrays.
    const uint16_t table = g.kind == kGroupRecords && g.breakTable ? g.breakTable : g.table;
    if (maps->columns.size() <= table) maps->columns.resize(table + 1u, 0);
    g.offsetSlot = maps->columns[table]++;
    // The lists link plain pointers. The vector owns the maps through unique_ptr, so its growth
    // does not move the maps themselves and the links stay valid.
    SummaryMap* raw = map.get();
    maps->maps.push_back(std::move(map));
    // Depth order: outer tables first, among equals in building order.
    raw->depth = depth;
    SummaryMap** link = &maps->depthList;
    while (*link && (*link)->depth <= depth) link = &(*link)->nextByDepth;
    raw->nextByDepth = *link;
    *link = raw;
    SummaryMap** tail = &maps->accumulationList;
    while (*tail) tail = &(*tail)->nextAccumulated;
    *tail = raw;
    return raw;
}

SummaryMap* SumMapOfGroup(SummaryMaps* maps, uint16_t group) {
    if (!maps) return nullptr;
    for (auto& m : maps->maps)
        if (m->group == group) return m.get();
    return nullptr;
}

uint16_t SumMapTable(const SummaryMaps* maps, const SummaryMap* map, uint16_t detailTable) {
    const SummaryGroup* g = map ? SumGroupAt(maps, map->group) : nullptr;
    return g && g->kind == kGroupRecords && g->breakTable ? g->breakTable : detailTable;
}

// The returned cell still carries its flag bits, so callers mask it with kOffsetMask. A zero cell
// counts as unwritten: with cells set for records 1 and 2 only, record 5 gets the cell of record
// 2. The fallback to the write position is an offset that the readers below reject as no instance.
uint32_t SumGroupOffset(const OffsetArray& array, uint16_t column, uint32_t ordinal, const SummaryMap& map) {
    const uint32_t columns = Columns(array);
    const uint32_t* cells = *array.cells;
    if (cells && columns && column < columns) {
        const uint32_t records = *array.size / *array.stride;
        for (uint32_t k = std::min(ordinal, records); k >= 1; --k)
            if (const uint32_t cell = cells[(k - 1) * columns + column]) return cell;
    }
    return map.writePosition;
}

int SumSetGroupOffset(const OffsetArray& array, uint16_t column, uint32_t ordinal, uint32_t offset, uint32_t flags) {
    const uint32_t columns = Columns(array);
    if (!columns || column >= columns || ordinal == 0) return -1;
    // The product is taken in 64 bits so that a large ordinal cannot wrap. Record 200 at 8 bytes
    // per record needs 1600 bytes, and the array grows to 2048.
    const uint64_t need = static_cast<uint64_t>(ordinal) * *array.stride;
    if (need > *array.size) {
        const uint64_t grown = (need + kOffsetStep - 1) / kOffsetStep * kOffsetStep;
        if (grown > 0x7FFFFFFF) return -1;
        auto* cells = static_cast<uint32_t*>(std::realloc(*array.cells, grown));
        if (!cells) return -1;
        // New cells must be zero because SumGroupOffset takes any other value for a written
        // offset.
        std::memset(reinterpret_cast<uint8_t*>(cells) + *array.size, 0, grown - *array.size);
        *array.cells = cells;
        *array.size = static_cast<uint32_t>(grown);
    }
    (*array.cells)[(ordinal - 1) * columns + column] = (offset & kOffsetMask) | flags;
    return 0;
}

// Sets bits without growing the array; a cell outside it is ignored, and the offset already stored
// stays in place.
void SumMarkGroupOffset(const OffsetArray& array, uint16_t column, uint32_t ordinal, uint32_t flags) {
    const uint32_t columns = Columns(array);
    if (!*array.cells || !columns || column >= columns || ordinal == 0) return;
    if (static_cast<uint64_t>(ordinal) * *array.stride > *array.size) return;
    (*array.cells)[(ordinal - 1) * columns + column] |= flags;
}

bool SumGroupBreaks(const SummaryMap& map, const SummaryGroup& group, const BreakValue& value) {
    if (!map.current || !map.haveBreak) return true;
    // With everyN = 3 the counter reaches 3 on the third record, so the fourth opens a new run. An
    // everyN of 0 keeps all records in one run.
    if (group.kind == kGroupEveryN) return group.everyN != 0 && map.counter >= group.everyN;
    if (value.blank != map.breakBlank) return true;
    // Two blanks in a row belong to the same run; their bytes are not compared.
    if (value.blank) return false;
    // Only kCaseBlind folds case, so an undecided kCaseUnknown compares exactly.
    if (group.kind == kGroupBreak && value.text) return CompareText(value, map.breakValue, group.caseFlag == kCaseBlind) != 0;
    return value.size != map.breakValue.size() || std::memcmp(value.bytes, map.breakValue.data(), value.size) != 0;
}

// Records must come in ascending order, since a break is judged against the open run alone: a
// value that returns later opens a second instance. After a nonzero return the map may hold a
// half-filled instance, which SumMapReset clears.
int SumAccumulate(SummaryMap* map, const SummaryGroup& group, const OffsetArray& array, uint32_t ordinal,
                  const BreakValue& value, const std::vector<const double*>& values, const ItemHooks* hooks,
                  const std::vector<const double*>* computed) {
    const uint16_t column = group.offsetSlot;
    if (SumGroupBreaks(*map, group, value)) {
        CloseInstance(map, array, column);
        // Room for two more instances, else the area grows by 1024 bytes.
        if (map->writePosition + 2u * map->instanceSize > map->values.size()) {
            // With 58-byte instances and an area of 192, the instance at 64 fits (64 + 116 = 180),
            // but the one at 122 would need 238, so the area grows to 1216. Growth may move the
            // bytes, so hooks must not keep a state pointer between calls.
            const size_t grown = map->values.size() + std::max<size_t>(kOffsetStep, 2u * map->instanceSize);
            // An offset has to fit the 30 bits a cell leaves beside its two flags.
            if (grown > kOffsetMask) return -1;
            map->values.resize(grown, 0);
        }
        map->current = map->writePosition;
        map->writePosition += map->instanceSize;
        std::memset(map->values.data() + map->current, 0, map->instanceSize);
        map->haveBreak = true;
        map->breakBlank = value.blank;
        map->breakValue.assign(value.bytes, value.bytes + (value.blank ? 0 : value.size));
        // The record that opens the run is counted below, together with those that continue it.
        map->counter = 0;
        if (SumSetGroupOffset(array, column, ordinal, map->current, kFirstOfGroup) != 0) return -1;
        for (const SummaryItem& item : map->items)
            if (item.formula && hooks && hooks->start)
                if (const int s = hooks->start(item, map->values.data() + map->current + item.stateOffset, hooks->user))
                    return s;
    } else if (SumSetGroupOffset(array, column, ordinal, map->current, 0) != 0) {
        return -1;
    }
    ++map->counter;
    map->lastOrdinal = ordinal;
    uint8_t* instance = map->values.data() + map->current;
    for (size_t i = 0; i < map->items.size(); ++i) {
        const SummaryItem& item = map->items[i];
        // The first engine position decides for the whole item. An item without one still takes
        // its record value or hook, even when computed figures are given.
        if (computed && item.engine[0] != kNoEngineEntry) {
            AddComputed(item, instance, *computed);
        } else if (!item.formula) {
            // Missing values count as blank; a found-set count adds 1 all the same.
            Add(item, instance, i < values.size() ? values[i] : nullptr);
        } else if (hooks && hooks->add) {
            if (const int s = hooks->add(item, instance + item.stateOffset, hooks->user)) return s;
        }
    }
    return 0;
}

namespace {

// Must give the same room as the layout in SumMapBuild, because SumMapAddItem derives the new
// item's offsets from the sum of these sizes.
uint32_t ItemRoom(const SummaryItem& item, uint32_t* state) {
    *state = StateSizeOf(item);
    return *state + (item.formula ? 1u + std::max<uint32_t>(item.resultSize, 8) : kResultSize);
}

}  // namespace

int SumMapAddItem(SummaryMaps* maps, SummaryMap* map, SummaryItem item) {
    SummaryGroup* g = map ? const_cast<SummaryGroup*>(SumGroupAt(maps, map->group)) : nullptr;
    if (!g) return -1;
    uint32_t size = 0, state = 0;
    for (const SummaryItem& i : map->items) size += ItemRoom(i, &state);
    // This call also replaces the state size left by the loop, and the result offset below relies
    // on the new item's own.
    const uint32_t room = ItemRoom(item, &state);
    if (size + room > 0xFFFF) return -1;
    item.stateOffset = static_cast<uint16_t>(size);
    item.resultOffset = static_cast<uint16_t>(size + state);
    // Existing items keep their offsets, as the new one goes at the end. The vector may move, so
    // item pointers handed out by SumItemInstance become invalid.
    map->items.push_back(item);
    map->instanceSize = static_cast<uint16_t>(std::max<uint32_t>(size + room, 4));
    map->capacity = 1;
    while (map->capacity < map->instanceSize) map->capacity <<= 1;
    map->values.assign(3u * map->capacity, 0);
    // A larger capacity also moves the first instance, so the write position has to be set anew
    // from it.
    SumMapReset(map);
    g->itemCount = static_cast<uint16_t>(map->items.size());
    maps->passesDone = 0;
    return 0;
}

// Items, layout and the grown area are kept, and the offset arrays are not touched. Their old
// cells find no instance right after a reset, because the write position is back at the first
// instance.
void SumMapReset(SummaryMap* map) {
    if (!map) return;
    std::fill(map->values.begin(), map->values.end(), uint8_t{0});
    map->writePosition = map->capacity;
    map->current = 0;
    map->lastOrdinal = 0;
    map->haveBreak = false;
    map->breakBlank = false;
    map->breakValue.clear();
    map->counter = 0;
}

uint8_t* SumItemInstance(SummaryMap* map, const SummaryGroup& group, const OffsetArray& array, uint32_t fieldId,
                         uint32_t ordinal, const SummaryItem** item) {
    if (!map) return nullptr;
    const auto found = std::find_if(map->items.begin(), map->items.end(),
                                    [&](const SummaryItem& i) { return i.fieldId == fieldId; });
    if (found == map->items.end()) return nullptr;
    const uint32_t offset = SumGroupOffset(array, group.offsetSlot, ordinal, *map) & kOffsetMask;
    // Rejects offset 0, an instance reaching past the area, and the write position that
    // SumGroupOffset returns when no cell was found.
    if (offset < map->capacity || offset + map->instanceSize > map->values.size() || offset >= map->writePosition)
        return nullptr;
    if (item) *item = &*found;
    return map->values.data() + offset;
}

// A second call does nothing, since no instance is open any more.
void SumFinish(SummaryMap* map, const SummaryGroup& group, const OffsetArray& array) {
    CloseInstance(map, array, group.offsetSlot);
}

int SumItemResult(const SummaryMap& map, const SummaryGroup& group, const OffsetArray& array, uint32_t fieldId,
                  uint32_t ordinal, double* value) {
    const auto item = std::find_if(map.items.begin(), map.items.end(),
                                   [&](const SummaryItem& i) { return i.fieldId == fieldId; });
    if (item == map.items.end() || item->formula) return -1;
    const uint32_t offset = SumGroupOffset(array, group.offsetSlot, ordinal, map) & kOffsetMask;
    if (offset < map.capacity || offset + map.instanceSize > map.values.size() || offset >= map.writePosition) return -1;
    const uint8_t* instance = map.values.data() + offset;
    // A closed instance keeps its result; the open one is read as it runs.
    if (offset != map.current) {
        const uint8_t* result = instance + item->resultOffset;
        // kResultNone lacks the computed bit, so a blank returns 0 and leaves *value unchanged.
        if (!(result[0] & kResultComputed)) return 0;
        *value = LoadDouble(result + 1);
        return 1;
    }
    return ResultOf(*item, instance, value);
}

}  // namespace summaries
