// Calculation order of a table's fields and the dependency flags of the
// formulas they hold (calculated fields and formula auto-enter values).
#pragma once

#include <cstdint>

#include "document_records.h"

namespace fields {

// Dependency flags in the second word of a formula block's head.
inline constexpr uint16_t kDependsComputed = 0x0001;   // on a computed value or a summary
inline constexpr uint16_t kDependsPlain = 0x0002;
inline constexpr uint16_t kDependsVisiting = 0x0008;   // still set after the build: in a cycle
inline constexpr uint16_t kDependsSummaryNoDef = 0x0010;
inline constexpr uint16_t kDependsExtra = 0x0020;
inline constexpr uint16_t kDependsOutside = 0x8000;    // set by other code; makes 0x0020 follow
inline constexpr uint16_t kDependsBuilt = kDependsComputed | kDependsPlain | kDependsVisiting |
                                          kDependsSummaryNoDef | kDependsExtra;
static_assert(kDependsBuilt == kFormulaDerivedFlags);

uint16_t FormulaDependencyFlags(const uint8_t* formula);

// Warning when a calculated field's formula refers to itself, directly or
// through other calculated fields (the field's name): it gives no value.
inline constexpr int kMsgFormulaCycle = 55602;

// Whether the formula of calculated field fromId reaches calculated field
// targetId through the calculated fields it refers to. Reads the formulas
// only: no mark or flag changes, so it also answers on a working copy.
bool CalcFieldReaches(const DocumentRecord* doc, uint32_t fromId, uint32_t targetId);
inline bool CalcFieldRefersToItself(const DocumentRecord* doc, uint32_t fieldId) {
    return CalcFieldReaches(doc, fieldId, fieldId);
}

// Marks the formula as one in a cycle (bit 0x0008), as the order build
// leaves it: a later apply knows the user was told.
void MarkFormulaInCycle(uint8_t* formula);

// State of one walk over field references.
struct CalcWalk {
    uint16_t orderCount;   // next free slot of the table's order
    DocumentRecord* doc;
    uint16_t table;        // the table being ordered
    bool cycle;
    bool computed;
    bool plain;            // starts true
    bool summaryNoDefinition;
    bool extra;
};

// Visits one field reference: orders stored fields of the table, descends
// into formulas not yet visited and reports the formula's flags to walk.
// Always 0 (the enumeration goes on).
int CalcOrderVisit(uint32_t fieldId, CalcWalk* walk);

// Rebuilds the table's calculation order (0x7FFD and 0x7FFF: the calculated
// table): clears the visit marks and the built dependency bits, then visits
// every field. 1, or 0 when memory runs out.
int TblRebuildFieldInfo(DocumentRecord* doc, uint16_t tableId);

// Rebuilds the field information of the calculated table, then of every
// table (their formulas read the calculated fields' flags): after a load and
// after field definitions or formulas change. 1, or 0 when memory runs out.
int DocRebuildFieldInfo(DocumentRecord* doc);

}  // namespace fields
