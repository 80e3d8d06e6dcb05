// The byte layouts of a view design document's items as the driver writes
// them ("$ViewFormat", "$Collation", "$Totals") and the comparisons that
// decide whether an existing view serves a new index. The readers check every
// count and length against the item: a damaged design never fits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lqvorlo {

enum class SummaryKind : uint8_t { kNone, kSum, kOwnValue, kCount, kMinimum, kMaximum };

// One column of a view to build.
struct ViewColumnSpec {
    std::string itemName;
    std::string title;
    std::string formula;  // the compiled column formula
    uint16_t itemType = 1280;
    bool descending = false;
    bool grouping = false;
    bool added = false;  // an added view column of the index slot, not a field
    SummaryKind summary = SummaryKind::kNone;
    bool IsSummary() const { return summary != SummaryKind::kNone; }
};

inline constexpr uint32_t kViewFormatHeaderSize = 10;
inline constexpr uint32_t kViewColumnRecordSize = 32;
inline constexpr uint32_t kViewFormatTrailerSize = 38;
inline constexpr uint16_t kViewColumnSignature = 0x4356;
inline constexpr uint8_t kCollationSignature = 0x44;
inline constexpr uint8_t kCollationEntrySignature = 0x66;
inline constexpr uint32_t kCollationHeaderSize = 6, kCollationEntrySize = 7;

// Column flags of a column record.
enum : uint16_t { kColumnSorted = 0x1, kColumnGrouping = 0x3, kColumnDescending = 0x4 };

// "$ViewFormat": header, column records, per column its item name, title and
// formula, then the trailer. `grouped` adds header flag 2 (a grouping column,
// or a table read through a reader).
std::vector<uint8_t> ViewFormatBytes(const std::vector<ViewColumnSpec>& columns, bool grouped);
// "$Collation": entries for the plain and grouping field columns only.
std::vector<uint8_t> CollationBytes(const std::vector<ViewColumnSpec>& columns);
// True when some column needs a collation entry.
bool NeedsCollation(const std::vector<ViewColumnSpec>& columns);
// "$Totals": one entry per column, "1" sum, "2" own value, "0" otherwise;
// empty when no column is a sum or an own value.
std::vector<std::string> TotalsEntries(const std::vector<ViewColumnSpec>& columns);

// Formula texts compared as the client reads them: letters outside double
// quotes may differ in case, a quoted constant must match exactly.
bool SameFormulaText(std::string_view a, std::string_view b);

// A column of an existing "$ViewFormat" as the comparison reads it.
struct ViewFormatColumn {
    uint16_t flags = 0;
    std::string_view itemName, title, formula;
};
struct ViewFormatImage {
    uint8_t version = 0, minor = 0;
    uint16_t headerFlags = 0;
    std::vector<ViewFormatColumn> columns;
};
// False when a count or a length runs past the item.
bool ParseViewFormat(const uint8_t* value, size_t length, ViewFormatImage& out);

struct CollationEntry {
    uint8_t descending = 0, signature = 0, keyType = 0;
    std::string_view name;
};
struct CollationImage {
    uint8_t signature = 0;
    std::vector<CollationEntry> entries;
};
bool ParseCollation(const uint8_t* value, size_t length, CollationImage& out);

// Formula equality between an existing column's formula (its item name when
// it has none) and a new column's: the driver's callers decompile first.
using FormulaCompare = std::function<bool(std::string_view existing, std::string_view wanted)>;

// Index views: the existing collation starts with the new one's entries, and
// the new columns appear among the existing ones in order. A damaged item on
// either side does not fit.
bool CollationFits(const uint8_t* wanted, size_t wantedLength, const uint8_t* existing, size_t existingLength);
bool ViewFormatFits(const uint8_t* wanted, size_t wantedLength, const uint8_t* existing, size_t existingLength,
                    const FormulaCompare& equal);

// Grouped views: "$Collation" present in both or in neither and then with
// as many entries; "$Totals" present in both or in neither; every new column
// found among all existing columns (a "1" or "2" totals entry only at a
// column with the same entry). A missing item is passed as null.
struct GroupedViewItems {
    const uint8_t* collation = nullptr;
    size_t collationLength = 0;
    const uint8_t* format = nullptr;
    size_t formatLength = 0;
    const std::vector<std::string>* totals = nullptr;
};
bool GroupedViewFits(const GroupedViewItems& wanted, const GroupedViewItems& existing, const FormulaCompare& equal);

}  // namespace lqvorlo
