// Texts longer than their fields, left as they are stored by a change of
// another field of their row.
#include "cut_texts.h"

#include <cstring>

#include "qengine.h"
#include "record_rows.h"

namespace lqodbc {
namespace {

// Whether the change would write a field that a read of the table has cut.
bool WritesCutText(const OdbcTableRecord& t, const uint8_t* changeMap) {
    for (size_t i = 0; i < t.textsCut.size() && i < t.fields.size(); ++i)
        if (t.textsCut[i] && (!changeMap || changeMap[i])) return true;
    return false;
}

bool SameText(const FieldDescriptor& f, RecordBuffer* a, RecordBuffer* b) {
    const auto* x = static_cast<const char*>(DataBuffGetValuePtr(&f, a));
    const auto* y = static_cast<const char*>(DataBuffGetValuePtr(&f, b));
    if (!x || !y) return x == y;
    return std::strcmp(x, y) == 0;
}

}  // namespace

int KeepCutTextsStored(OdbcTableRecord& t, OdbcStatementSlot* slot, RecordBuffer* buffer, const uint8_t* changeMap,
                       std::vector<uint8_t>& out) {
    out.clear();
    if (t.keys.empty() || !WritesCutText(t, changeMap)) return kOk;
    const uint8_t* id = reinterpret_cast<const uint8_t*>(buffer) + 9 + 4 * t.head.fieldCount;
    std::vector<uint8_t> row, cut;
    const int r = ReadRowById(t, slot, id, row, &cut);
    if (r == kErrNoCondition) return kOk;
    if (r != kOk) return r;
    const size_t n = t.fields.size();
    out.assign(n, 1);
    if (changeMap) out.assign(changeMap, changeMap + n);
    auto* stored = reinterpret_cast<RecordBuffer*>(row.data());
    bool kept = false;
    for (size_t i = 0; i < n && i < cut.size(); ++i) {
        if (!cut[i] || !out[i] || !SameText(t.fields[i], buffer, stored)) continue;
        out[i] = 0;
        kept = true;
    }
    if (!kept) out.clear();
    return kOk;
}

}  // namespace lqodbc
