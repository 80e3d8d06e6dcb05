// Row, column and x-axis fields grouped into ranges, leading characters or
// periods: each grouping is a new calculated field of the document whose
// formula computes the group of a record.
#pragma once

#include <cstdint>
#include <string>

#include "document_records.h"

namespace asst {

// Message shown when a grouping formula does not compile.
inline constexpr int kMsgGroupingNotCompiled = 32769;
// Language strings: the formulas (38180 numbers, 38181 texts and booleans,
// 38182-38186 dates, 38187-38188 times) and the new fields' names (10150
// numbers, 10151 texts, 10152-10156 dates, 10157-10158 times).
inline constexpr int kStringGroupFormula = 38180;
inline constexpr int kStringGroupName = 10150;
// Date patterns of the month (MMM-YY), quarter and week groups.
inline constexpr int kStringMonthGroupPattern = 8861, kStringQuarterGroupPattern = 119, kStringWeekGroupPattern = 120;

// The formula text and the new field's name of grouping `option` over the
// field; false when the field's type and the option make no grouping.
struct GroupingText {
    std::string formula;
    std::string name;
};
bool AsstGroupingText(DocumentRecord* doc, uint32_t fieldId, int option, GroupingText* out);

// Groups the field by `option` (0: none): on success *fieldId becomes the
// new calculated field. A formula that does not compile shows 32769 and
// leaves the field. The display format id the group shows with; 0 for none.
uint16_t AsstGroupField(DocumentRecord* doc, uint32_t* fieldId, int option);

}  // namespace asst
