// The key of a list of field ids: one expression list evaluating each field
// in turn over the main table, its length, and where each field's value
// stands in a key (each value follows its null-flag byte). Summary and
// crosstab code keys records by such lists; two lists are the same key
// when they name the same fields in the same order.
#pragma once

#include <cstdint>
#include <vector>

#include "document_records.h"

struct ExpressionList;

namespace sorts {

inline constexpr uint32_t kNoKeyField = 0xAAAAAAAA;   // an entry the key skips

struct FieldKeyLayout {
    ExpressionList* key = nullptr;    // owned
    uint16_t table = 0;               // the main table
    uint32_t length = 0;              // bytes of one key
    std::vector<uint32_t> fields;     // the fields keyed, in order
    std::vector<uint32_t> offsets;    // of each field's value in a key
    // The same in a block of the document's segment, as the key is kept
    // beside the document's other records: u32 key length, u16 field
    // count, the field ids (u32 each), then each value's offset (u32 each).
    uint8_t* block = nullptr;         // owned
};

// The key of `count` field ids (kNoKeyField entries skipped). Null when a
// field has no formula, no field is left, or memory runs out.
FieldKeyLayout* FieldKeyLayoutBuild(DocumentRecord* doc, uint16_t mainTable, const uint32_t* fieldIds, uint16_t count);
void FieldKeyLayoutFree(FieldKeyLayout* layout);
// Whether two field-id lists key the same fields in the same order
// (skipped entries ignored).
bool FieldIdListEqual(const uint32_t* a, uint16_t countA, const uint32_t* b, uint16_t countB);

}  // namespace sorts
