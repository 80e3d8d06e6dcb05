// Rebuilding an ODBC table with a new layout: the table is moved aside under
// a temporary name, created anew and its rows copied back; on any failure
// the original table comes back under its own name.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "odbc_driver.h"

namespace lqodbc {

// How an old field's values reach the new layout.
enum class Conversion { kNone, kText, kTextToNumber, kToTextByConvert };

struct ColumnMapping {
    size_t oldField = 0;
    size_t newField = 0;
    Conversion conversion = Conversion::kNone;
};

struct NewLayout {
    std::vector<FieldDescriptor> fields;
    std::vector<ColumnMapping> mapping;
    bool rowByRow = false;
};

// The new layout from the engine's entries (value type -1: delete the old
// field named by the entry's old index; old index -1: a new field). Old
// fields without an entry stay as they are. -1039 for an entry naming no old
// field, -17 when no field would remain, -3001 for a change to one half of a
// date and time pair.
int BuildNewLayout(const OdbcTableRecord& t, const FieldDescriptor* entries, size_t count, NewLayout& out);

// Rebuilds the table with the layout; the table keeps its old fields in its
// record (the caller reads them again).
int RebuildWithLayout(OdbcTableRecord& t, const NewLayout& layout);

inline constexpr uint32_t kNewField = 0xFFFFFFFFu;      // old index of an entry that adds a field
inline constexpr uint32_t kDeletedField = 0xFFFFFFFFu;  // value type of an entry that deletes its old field
inline constexpr int kErrNoSuchField = -1039;

inline bool SameField(const FieldDescriptor& a, const FieldDescriptor& b) {
    return a.valueType == b.valueType && a.declaredLength == b.declaredLength &&
           std::strncmp(a.name, b.name, sizeof a.name) == 0;
}

}  // namespace lqodbc
