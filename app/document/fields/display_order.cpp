// Display orders: sort keys are the type code and the name; the custom
// order lives in the table's second id array, which the document file keeps.
#include "display_order.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "locale_settings.h"
#include "measurements.h"
#include "names.h"
#include "platform/win_text.h"
#include "schema.h"
#include "vlmrexpr.h"

namespace fields {
namespace {

bool IsSpecialTable(uint16_t table) { return table == kTableCalculated || table == kTableVariable; }

uint32_t* NewIdArray(uint16_t count) { return static_cast<uint32_t*>(dallocGFixed(sizeof(uint32_t) * count)); }

void ReadCustomFromGrid(TableRecord* table, const GridRows& grid, uint16_t tableId) {
    uint16_t n = 0;
    for (uint16_t row = 0; row < grid.count && n < table->fieldCount; ++row)
        if (FieldIdTable(grid.ids[row]) == tableId) table->idArrays[1][n++] = grid.ids[row];
    for (; n < table->fieldCount; ++n) table->idArrays[1][n] = 0;
}

// The custom array takes one id per field: the fields it lists in its order,
// then the others (added since it was made, or left out by the grid) in
// creation order. A custom array made before fields were added is shorter
// than the table, so it is read only as far as it goes. False when memory
// runs out.
bool FitCustomOrder(TableRecord* table, uint16_t tableId) {
    uint32_t* fitted = schema::RebuiltOrderList(table->idArrays[1], table->fieldCount, tableId, table->fieldCount);
    if (!fitted) return false;
    dfreeGFixed(table->idArrays[1]);
    table->idArrays[1] = fitted;
    return true;
}

void SortedOrder(DocumentRecord* doc, TableRecord* table, uint16_t tableId, uint16_t order, uint32_t* out) {
    for (uint16_t i = 0; i < table->fieldCount; ++i) out[i] = MakeFieldId(tableId, static_cast<uint16_t>(i + 1));
    if (order == kOrderCreation) return;
    const bool byType = order == kOrderByType && !IsSpecialTable(tableId);
    std::stable_sort(out, out + table->fieldCount, [&](uint32_t a, uint32_t b) {
        const FieldRecord* fa = schema::FldGetById(doc, a);
        const FieldRecord* fb = schema::FldGetById(doc, b);
        if (byType && (fa->dataType & 0xFFFF) != (fb->dataType & 0xFFFF))
            return (fa->dataType & 0xFFFF) < (fb->dataType & 0xFFFF);
        return lstrcmpA(fa->name, fb->name) < 0;
    });
}

}  // namespace

uint16_t DocFieldOrder(const DocumentRecord* doc) { return static_cast<uint16_t>((doc->flags & kDocOrderMask) >> 2); }

void DocSetFieldOrder(DocumentRecord* doc, uint16_t order) {
    doc->flags = (doc->flags & ~kDocOrderMask) | ((static_cast<uint32_t>(order) << 2) & kDocOrderMask);
}

int FieldDefOrderBuild(const GridRows* grid, DocumentRecord* doc, uint16_t tableId, uint16_t mode) {
    TableRecord* table = schema::DocGetTable(doc, tableId);
    if (!table) return 0;
    const uint16_t order = DocFieldOrder(doc);
    if (mode & kOrderDropCustom) {
        dfreeGFixed(table->idArrays[1]);
        table->idArrays[1] = nullptr;
    }
    if (table->fieldCount == 0) return 0;
    // The arrays are rebuilt every time: building them is cheap, and a
    // rebuild gives what a kept array would.
    dfreeGFixed(table->idArrays[0]);
    table->idArrays[0] = NewIdArray(table->fieldCount);
    if (!table->idArrays[0]) return kOrderNoMemory;
    if (order != kOrderCustom) {
        SortedOrder(doc, table, tableId, order, table->idArrays[0]);
        return 0;
    }
    if (!FitCustomOrder(table, tableId)) return kOrderNoMemory;
    if (grid && (mode & (kOrderReadGrid | kOrderReadGridOnRebuild))) {
        ReadCustomFromGrid(table, *grid, tableId);
        if (!FitCustomOrder(table, tableId)) return kOrderNoMemory;
    }
    std::copy(table->idArrays[1], table->idArrays[1] + table->fieldCount, table->idArrays[0]);
    return 0;
}

int FieldDefOrderBuildAll(const GridRows* grid, DocumentRecord* doc, uint16_t tableId, uint16_t mode) {
    for (uint16_t t : {tableId, kTableCalculated, kTableVariable})
        if (int s = FieldDefOrderBuild(t == tableId ? grid : nullptr, doc, t, mode)) return s;
    return 0;
}

const uint32_t* FieldDefOrder(DocumentRecord* doc, uint16_t tableId) {
    const TableRecord* table = schema::DocGetTable(doc, tableId);
    return table ? table->idArrays[0] : nullptr;
}

void FieldDefSizeText(DocumentRecord* doc, uint32_t fieldId, const SizeRules& rules, char* buffer, size_t size) {
    if (!buffer || size == 0) return;
    buffer[0] = '\0';
    const FieldRecord* field = schema::FldGetById(doc, fieldId);
    const uint16_t table = FieldIdTable(fieldId);
    const uint32_t type = field ? field->dataType & 0xFFFF : 0xFFFF;
    const bool special = table == kTableCalculated || table == kTablePlacedCalc || table == kTableVariable;
    if (field && !special && !rules.groupware && type == 1) {
        std::snprintf(buffer, size, "%u", field->width);
        return;
    }
    if (field && !special && !rules.groupware && type == 0 && rules.numberSize) {
        if (rules.numberDecimals && field->decimals >= 0)
            std::snprintf(buffer, size, "%u%c%d", field->width, app::Locale().decimalSep, field->decimals);
        else
            std::snprintf(buffer, size, "%u", field->width);
        return;
    }
    schema::SchemaLoadString(kStringNoSize, buffer, static_cast<int>(size));
}

void FieldDefJoinTexts(const char* first, const char* second, char* buffer, size_t size) {
    if (!buffer || size == 0) return;
    first = first ? first : "";
    second = second ? second : "";
    if (!*first || !*second) std::snprintf(buffer, size, "%s", *first ? first : second);
    else std::snprintf(buffer, size, "%s%c %s", first, app::Locale().listSep, second);
}

}  // namespace fields
