// The order in which a table's fields are listed (creation, alphabetical,
// by type or the user's own) and the texts of the size and options columns
// of the field definition grid.
#pragma once

#include <cstddef>
#include <cstdint>

#include "document_records.h"

namespace fields {

// Order choice in bits 2 and 3 of the document's flags word.
inline constexpr uint32_t kDocOrderMask = 0x0C;
enum FieldOrder : uint16_t { kOrderCreation = 0, kOrderAlphabetical = 1, kOrderByType = 2, kOrderCustom = 3 };
uint16_t DocFieldOrder(const DocumentRecord* doc);
void DocSetFieldOrder(DocumentRecord* doc, uint16_t order);

// Mode bits of FieldDefOrderBuild.
inline constexpr uint16_t kOrderReadGrid = 0x01;
inline constexpr uint16_t kOrderReadGridOnRebuild = 0x02;
inline constexpr uint16_t kOrderForce = 0x04;
inline constexpr uint16_t kOrderDropCustom = 0x08;
inline constexpr int kOrderNoMemory = -1000;

// The grid's rows as the order sees them: the field id of each row.
struct GridRows {
    const uint32_t* ids = nullptr;
    uint16_t count = 0;
};

// Builds the table's order array (idArrays[0]) and, for the custom order,
// its custom array (idArrays[1]) from the grid when asked. 0 or -1000.
int FieldDefOrderBuild(const GridRows* grid, DocumentRecord* doc, uint16_t tableId, uint16_t mode);
// The same for the table, the calculated and the variable table.
int FieldDefOrderBuildAll(const GridRows* grid, DocumentRecord* doc, uint16_t tableId, uint16_t mode);
// The table's fields in display order (null when not built).
const uint32_t* FieldDefOrder(DocumentRecord* doc, uint16_t tableId);

// What the size column needs to know of a table's data source.
struct SizeRules {
    bool groupware = false;       // data-source kinds 17 and 18: no sizes at all
    bool numberSize = true;       // numbers have a size
    bool numberDecimals = true;   // numbers have decimals
};
inline constexpr int kStringNoSize = 9508;
// The size column text of one field ("10", "8.3", or string 9508).
void FieldDefSizeText(DocumentRecord* doc, uint32_t fieldId, const SizeRules& rules, char* buffer, size_t size);
// "first, second" with the locale's list separator; one empty: the other.
void FieldDefJoinTexts(const char* first, const char* second, char* buffer, size_t size);

}  // namespace fields
