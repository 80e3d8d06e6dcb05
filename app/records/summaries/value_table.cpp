/*
 * Groups record values by break key and keeps sum, minimum, maximum and count per cell, from which
 * a result is worked out only when a cell is read. SumBuildAllOnePass empties the tables, feeds
 * the records to those that need them and then derives the others through SumTableRollUp. Both
 * paths go through SumTableAddRow, which keeps rows and headers sorted together. SumCellValue goes
 * the other way, from header positions to a key to a row. Searches rely on that order, so
 * `caseBlind` must not change while a table holds rows.
 */
#include "value_table.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace summaries {

namespace {

constexpr uint32_t kStopStep = 16;

int CompareText(const std::string& a, const std::string& b, bool caseBlind) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (caseBlind) x = std::toupper(x), y = std::toupper(y);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// Only the fields both keys have are compared, so a shorter key equals any row that begins with
// it. Callers should pass one value per key field.
int CompareKeys(const ValueTable& t, const std::vector<KeyValue>& a, const std::vector<KeyValue>& b) {
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (const int c = CompareKeyValues(a[i], b[i], t.caseBlind)) return c;
    return 0;
}

void AddHeader(ValueTable* t, size_t dimension, const KeyValue& value) {
    std::vector<KeyValue>& list = t->headers[dimension];
    const auto at = std::lower_bound(list.begin(), list.end(), value, [&](const KeyValue& x, const KeyValue& y) {
        return CompareKeyValues(x, y, t->caseBlind) < 0;
    });
    // Values that compare equal share one header, in the spelling met first: with `caseBlind`,
    // "Oslo" followed by "OSLO" leaves just "Oslo".
    if (at == list.end() || CompareKeyValues(*at, value, t->caseBlind) != 0) list.insert(at, value);
}

void Add(CellAccumulator* c, double v) {
    // The first value replaces the initial zeros instead of competing with them; otherwise a cell
    // holding only 5 would report a minimum of 0.
    c->minimum = c->count ? std::min(c->minimum, v) : v;
    c->maximum = c->count ? std::max(c->maximum, v) : v;
    c->sum += v;
    ++c->count;
}

// A finer cell into a coarser one.
void Merge(CellAccumulator* into, const CellAccumulator& from) {
    // An empty cell still has zeros as minimum and maximum, which must not enter the coarser cell.
    // Merging sum and count keeps averages exact: 10 from one value and 50 from two give 60 / 3 =
    // 20, not the 17.5 of averaging 10 and 25.
    if (!from.count) return;
    into->minimum = into->count ? std::min(into->minimum, from.minimum) : from.minimum;
    into->maximum = into->count ? std::max(into->maximum, from.maximum) : from.maximum;
    into->sum += from.sum;
    into->count += from.count;
}

int ResultOf(const CellAccumulator& c, uint16_t code, double* value) {
    switch (code) {
        // A count is a result even at zero, so a row whose values were all blank answers 0 with
        // success, while the other codes report no value.
        case kSumCount: *value = c.count; return 1;
        case kSumTotal: *value = c.sum; return c.count ? 1 : 0;
        case kSumAverage: if (!c.count) return 0; *value = c.sum / c.count; return 1;
        case kSumMinimum: if (!c.count) return 0; *value = c.minimum; return 1;
        case kSumMaximum: if (!c.count) return 0; *value = c.maximum; return 1;
        default: return 0;
    }
}

std::vector<ValueTable*> TablesOf(SummaryMaps* maps) {
    std::vector<ValueTable*> tables;
    for (auto& map : maps->maps)
        if (map && map->valueTable) tables.push_back(map->valueTable.get());
    return tables;
}

void Empty(ValueTable* t) {
    t->rows.clear();
    // Only the inner lists are cleared; the outer vector keeps one list per key field, which
    // AddHeader indexes without a check.
    for (auto& h : t->headers) h.clear();
}

// The finest table (most break fields) holding every break and value field
// of `coarse`, other than itself; null when none.
const ValueTable* FinerSource(const std::vector<ValueTable*>& tables, const ValueTable* coarse) {
    const ValueTable* best = nullptr;
    for (const ValueTable* t : tables) {
        // Tables that roll up themselves are no sources, so a source is always filled from records
        // and the order of the roll-ups does not matter. Requiring more key fields also rules out
        // tables of equal depth.
        if (t == coarse || t->rollsUp || t->keyFields.size() <= coarse->keyFields.size()) continue;
        const auto holds = [](const std::vector<uint32_t>& all, const std::vector<uint32_t>& some) {
            return std::all_of(some.begin(), some.end(),
                               [&](uint32_t f) { return std::find(all.begin(), all.end(), f) != all.end(); });
        };
        if (!holds(t->keyFields, coarse->keyFields) || !holds(t->valueFields, coarse->valueFields)) continue;
        if (!best || t->keyFields.size() > best->keyFields.size()) best = t;
    }
    return best;
}

}  // namespace

int CompareKeyValues(const KeyValue& a, const KeyValue& b, bool caseBlind) {
    if (a.blank || b.blank) return a.blank == b.blank ? 0 : a.blank ? -1 : 1;
    // Within one field numbers sort before texts, which keeps the order total when a field
    // delivers both.
    if (a.text != b.text) return a.text ? 1 : -1;
    if (a.text) return CompareText(a.string, b.string, caseBlind);
    return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
}

ValueTable* SumMapMakeValueTable(SummaryMap* map, std::vector<uint32_t> keyFields, std::vector<uint32_t> valueFields,
                                 std::vector<uint16_t> codes) {
    if (!map) return nullptr;
    auto table = std::make_shared<ValueTable>();
    table->keyFields = std::move(keyFields);
    table->valueFields = std::move(valueFields);
    table->codes = std::move(codes);
    // Makes the codes match the value fields one to one: missing codes become totals and surplus
    // ones are dropped, so SumCellValue can index both lists alike.
    table->codes.resize(table->valueFields.size(), kSumTotal);
    table->headers.resize(table->keyFields.size());
    map->valueTable = table;
    return table.get();
}

// `position` is written on either outcome and must not be null. When no row matches, inserting
// there keeps the rows ascending.
bool SumTableFindRow(const ValueTable& t, const std::vector<KeyValue>& key, size_t* position) {
    size_t lo = 0, hi = t.rows.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const int c = CompareKeys(t, key, t.rows[mid].key);
        if (c == 0) {
            *position = mid;
            return true;
        }
        if (c < 0) hi = mid;
        else lo = mid + 1;
    }
    *position = lo;
    return false;
}

// The reference points into the row vector and holds only until another row is added. A short key
// is filled up with blanks, a long one cut, before its values reach the headers.
ValueTableRow& SumTableAddRow(ValueTable* t, const std::vector<KeyValue>& key) {
    size_t at = 0;
    if (SumTableFindRow(*t, key, &at)) return t->rows[at];
    ValueTableRow row;
    row.key = key;
    row.key.resize(t->keyFields.size());
    row.cells.resize(t->valueFields.size());
    for (size_t d = 0; d < row.key.size(); ++d) AddHeader(t, d, row.key[d]);
    return *t->rows.insert(t->rows.begin() + static_cast<std::ptrdiff_t>(at), std::move(row));
}

void SumTableAccumulate(ValueTable* t, const std::vector<KeyValue>& key, const std::vector<const double*>& values) {
    // The row is made before any value is looked at, so a record with only blank values still
    // contributes its break values to the headers.
    ValueTableRow& row = SumTableAddRow(t, key);
    for (size_t i = 0; i < row.cells.size() && i < values.size(); ++i)
        if (values[i]) Add(&row.cells[i], *values[i]);
}

bool SumTableRollUp(const ValueTable& finer, ValueTable* coarser) {
    // Positions of the coarser table's fields within the finer one: key fields {7, 3} rolled up to
    // {3} give keyAt = {1}. Both lists are complete before the first row is added, so a missing
    // field leaves the coarser table untouched.
    std::vector<size_t> keyAt, valueAt;
    for (uint32_t f : coarser->keyFields) {
        const auto it = std::find(finer.keyFields.begin(), finer.keyFields.end(), f);
        if (it == finer.keyFields.end()) return false;
        keyAt.push_back(static_cast<size_t>(it - finer.keyFields.begin()));
    }
    for (uint32_t f : coarser->valueFields) {
        const auto it = std::find(finer.valueFields.begin(), finer.valueFields.end(), f);
        if (it == finer.valueFields.end()) return false;
        valueAt.push_back(static_cast<size_t>(it - finer.valueFields.begin()));
    }
    for (const ValueTableRow& row : finer.rows) {
        std::vector<KeyValue> key;
        for (size_t k : keyAt) key.push_back(row.key[k]);
        ValueTableRow& into = SumTableAddRow(coarser, key);
        // Adds to whatever the cell already holds, so the coarser table must be empty beforehand
        // if it is to equal the finer one's totals.
        for (size_t v = 0; v < valueAt.size(); ++v) Merge(&into.cells[v], row.cells[valueAt[v]]);
    }
    return true;
}

size_t SumHeaderCount(const ValueTable& t, size_t dimension) {
    return dimension < t.headers.size() ? t.headers[dimension].size() : 0;
}

const KeyValue* SumHeaderValue(const ValueTable& t, size_t dimension, size_t position) {
    if (dimension >= t.headers.size() || position >= t.headers[dimension].size()) return nullptr;
    return &t.headers[dimension][position];
}

int SumCellValue(const ValueTable& t, uint32_t valueField, const std::vector<size_t>& positions, double* value) {
    const auto field = std::find(t.valueFields.begin(), t.valueFields.end(), valueField);
    if (field == t.valueFields.end() || positions.size() != t.keyFields.size() || !value) return 0;
    std::vector<KeyValue> key;
    for (size_t d = 0; d < positions.size(); ++d) {
        const KeyValue* header = SumHeaderValue(t, d, positions[d]);
        if (!header) return 0;
        key.push_back(*header);
    }
    size_t at = 0;
    // Headers are listed per dimension, so valid positions can still name a combination that no
    // record had.
    if (!SumTableFindRow(t, key, &at)) return 0;
    const size_t v = static_cast<size_t>(field - t.valueFields.begin());
    return ResultOf(t.rows[at].cells[v], t.codes[v], value);
}

int SumBuildAllOnePass(SummaryMaps* maps, const RecordFeed& feed, bool (*stopped)(void* user)) {
    if (!maps || !feed.next || !feed.key || !feed.value) return 0;
    const std::vector<ValueTable*> tables = TablesOf(maps);
    for (ValueTable* t : tables) Empty(t);
    std::vector<ValueTable*> filled;
    // A table marked to roll up is filled from the records after all when no other table holds its
    // fields.
    for (ValueTable* t : tables)
        if (!t->rollsUp || !FinerSource(tables, t)) filled.push_back(t);
    uint32_t records = 0;
    int status = 0;
    // One record's key and values, their room kept from record to record.
    std::vector<KeyValue> key;
    std::vector<double> numbers;
    std::vector<const double*> values;
    while ((status = feed.next(feed.user)) > 0) {
        // Asked after records 16, 32 and so on, before the current record is added to any table.
        if (++records % kStopStep == 0 && stopped && stopped(feed.user)) {
            status = -999;
            break;
        }
        for (ValueTable* t : filled) {
            key.resize(t->keyFields.size());
            for (size_t d = 0; d < key.size(); ++d) key[d] = feed.key(t->keyFields[d], feed.user);
            // Sized before the loop below stores pointers to its elements; growing it afterwards
            // would leave those pointers dangling.
            numbers.assign(t->valueFields.size(), 0);
            values.resize(t->valueFields.size());
            for (size_t i = 0; i < t->valueFields.size(); ++i)
                values[i] = feed.value(t->valueFields[i], &numbers[i], feed.user) ? &numbers[i] : nullptr;
            SumTableAccumulate(t, key, values);
        }
    }
    if (status < 0) {
        // Stopped or cut short: a table with part of the records would
        // show wrong totals as if they were right.
        for (ValueTable* t : tables) Empty(t);
        return status;
    }
    for (ValueTable* t : tables)
        if (std::find(filled.begin(), filled.end(), t) == filled.end())
            SumTableRollUp(*FinerSource(tables, t), t);
    return 0;
}

}  // namespace summaries
