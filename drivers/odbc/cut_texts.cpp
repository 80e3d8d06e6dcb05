// Fields left as they are stored by a change of other fields of their row.
#include "cut_texts.h"

#include <cstring>

#include "field_mapping.h"
#include "odbc_types.h"
#include "qengine.h"
#include "record_rows.h"

namespace lqodbc {
namespace {

// Whether field `f` holds the same value in both records.
bool SameValue(const FieldDescriptor& f, RecordBuffer* a, RecordBuffer* b) {
    const void* x = DataBuffGetValuePtr(&f, a);
    const void* y = DataBuffGetValuePtr(&f, b);
    // Two blank values are equal; a blank and a filled one are not.
    if (!x || !y) return x == y;
    switch (f.valueType) {
        case kValueText: return std::strcmp(static_cast<const char*>(x), static_cast<const char*>(y)) == 0;
        case kValueNumber: return std::memcmp(x, y, sizeof(double)) == 0;
        case kValueDate:
        case kValueTime: return std::memcmp(x, y, sizeof(uint32_t)) == 0;
        // Compared as truth values, since any non-zero number means true: 1 and -1 are the same.
        case kValueBoolean: {
            int16_t p = 0, q = 0;
            std::memcpy(&p, x, sizeof p);
            std::memcpy(&q, y, sizeof q);
            return (p != 0) == (q != 0);
        }
        // A type not known here counts as changed, so its field stays in the change map.
        default: return false;
    }
}

}  // namespace

int KeepUntouchedFieldsStored(OdbcTableRecord& t, OdbcStatementSlot* slot, RecordBuffer* buffer,
                              const uint8_t* changeMap, std::vector<uint8_t>& out) {
    out.clear();
    if (t.keys.empty()) return kOk;
    // The record id follows 9 bytes and 4 more for each field, at offset 49 in a record of 10
    // fields.
    const uint8_t* id = reinterpret_cast<const uint8_t*>(buffer) + 9 + 4 * t.head.fieldCount;
    std::vector<uint8_t> row;
    const int r = ReadRowById(t, slot, id, row);
    if (r == kErrNoCondition) return kOk;
    if (r != kOk) return r;
    const size_t n = t.fields.size();
    const FieldDescriptor* fields = t.fields.data();
    // Starts from the fields the caller wants written, all of them without a map; the loop below
    // only takes fields away.
    out.assign(n, 1);
    if (changeMap) out.assign(changeMap, changeMap + n);
    auto* stored = reinterpret_cast<RecordBuffer*>(row.data());
    bool kept = false;
    for (size_t i = 0; i < n; ++i) {
        // Long fields are not compared and keep the mark they came with.
        if (!out[i] || IsLongField(fields[i])) continue;
        bool same = SameValue(fields[i], buffer, stored);
        // A timestamp is one column: its date and its time half together.
        if (IsPairDate(fields, n, i)) same = same && SameValue(fields[i + 1], buffer, stored);
        // Each half also checks the other, so both reach the same answer: with the date unchanged
        // and the time edited, neither is taken out.
        if (IsPairTime(fields, n, i)) same = same && SameValue(fields[i - 1], buffer, stored);
        if (!same) continue;
        out[i] = 0;
        kept = true;
    }
    // Empty means that nothing was taken out. If every field matched, the map is all zeros
    // instead, which must not be mistaken for empty.
    if (!kept) out.clear();
    return kOk;
}

}  // namespace lqodbc
