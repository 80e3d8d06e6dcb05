// Field lines to fields: the names go through the data source's conversion
// and check, refused names are repaired, types the data source cannot
// create fall back to text.
#include "field_lines.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "field_info.h"
#include "measurements.h"
#include "message_box.h"
#include "neighbours.h"
#include "qengine.h"
#include "schema.h"
#include "vlmrexpr.h"

namespace fields {
namespace {

// Rebuilds a table's fields from the text lines of a template entry. TblDefineFromFieldLines first
// empties the table and the document's calculated and variable tables, then takes one line at a
// time through parsing, name conversion, name check, type fallback and adding. The data source is
// reached through a FieldNameRules set, whose engine version wraps the X functions. Conversion has
// to come before the check, since the check and any repair work on the converted name.
constexpr uint32_t kModeCreate = 1;

int EngineConvert(int typeIndex, char* name) { return XFldNmConvert(typeIndex, 0, name); }
int EngineCheck(int typeIndex, char* name, uint32_t type) { return XChkFldName(typeIndex, 0, 0, name, type, 0); }
// Zero and negative answers both count as "cannot create".
bool EngineCanCreate(int typeIndex, uint32_t type) { return XIsFieldTypeModifiable(typeIndex, kModeCreate, type, 0) > 0; }

// The prefix is checked in a zeroed copy, which supplies the terminator and keeps the check from
// altering the caller's name. Callers keep length below kFieldLineNameSize, so it fits.
bool Passes(const char* name, size_t length, uint32_t type, int typeIndex, const FieldNameRules& rules) {
    char prefix[kFieldLineNameSize + 2] = {};
    std::memcpy(prefix, name, length);
    return rules.check(typeIndex, prefix, type) == 0;
}

// The last field first, so that the ids of the others stay valid.
void DeleteFields(DocumentRecord* doc, uint16_t tableId) {
    const TableRecord* table = schema::DocGetTable(doc, tableId);
    // A missing table starts the count at 0, so the loop does not run.
    for (uint16_t i = table ? table->fieldCount : 0; i >= 1; --i)
        app::Neighbour().records->FldDeleteFromDoc(doc, MakeFieldId(tableId, i));
}

}  // namespace

const FieldNameRules& EngineFieldNameRules() {
    static const FieldNameRules rules{&EngineConvert, &EngineCheck, &EngineCanCreate};
    return rules;
}

void FieldNameRepair(char* name, uint32_t type, int typeIndex, const FieldNameRules& rules) {
    const size_t length = std::strlen(name);
    // Longer names are left as they are, because they would not fit the buffer in Passes.
    if (length >= kFieldLineNameSize) return;
    for (size_t n = 1; n <= length; ++n) {
        // If blanks are refused, "A B" passes at n = 1, fails at n = 2 where the blank becomes
        // "_", and "A_B" then passes as a whole. A letter or digit is replaced only in the last
        // position.
        if (!Passes(name, n, type, typeIndex, rules) &&
            (!std::isalnum(static_cast<unsigned char>(name[n - 1])) || n == length))
            name[n - 1] = '_';
        if (Passes(name, length, type, typeIndex, rules)) return;
    }
}

int TblDefineFromFieldLines(DocumentRecord* doc, uint16_t tableId, const TemplateCatalogEntry* entry,
                            const FieldNameRules& rules) {
    TableRecord* table = schema::DocGetTable(doc, tableId);
    if (!table || !entry) return 0;
    // The display order is built again for the new fields.
    dfreeGFixed(table->idArrays[0]);
    // Until the order is built again, FieldDefOrder answers null instead of a freed array.
    table->idArrays[0] = nullptr;
    // Taken before the deletes; the table pointer is not used after them.
    const int typeIndex = static_cast<int>(table->typeIndex);
    DeleteFields(doc, tableId);
    DeleteFields(doc, kTableCalculated);
    DeleteFields(doc, kTableVariable);
    const char* at = entry->fieldLines;
    const char* end = entry->textEnd;
    while (at && at < end) {
        char name[kFieldLineNameSize + 2] = {};
        int kind, size, decimals;
        const char* next = FieldLineParse(at, end, name, &kind, &size, &decimals);
        // A line that yields no kind, size or name ends the reading; one that yields only part of
        // a field is skipped below.
        if (kind < 0 && size < 0 && !*name) break;
        at = next;
        if (kind < 0 || !*name) continue;  // not a field line
        rules.convert(typeIndex, name);
        FieldRecord field{};
        // The type must be set before the check, which is asked about the name for a field of that
        // type.
        FldKindToType(kind, &field);
        if (rules.check(typeIndex, name, field.dataType) != 0) FieldNameRepair(name, field.dataType, typeIndex, rules);
        if ((kind == kStringTypePicture || kind == kStringTypeMemo) && !rules.canCreate(typeIndex, field.dataType)) {
            FldKindToType(kStringTypeText, &field);
            size = 10;
            decimals = -1;
        }
        // Names longer than a field name are cut to fit.
        const size_t length = std::min(std::strlen(name), sizeof field.name - 1);
        std::memcpy(field.name, name, length);
        // The width is unsigned, so a size that was not given becomes 0 instead of a huge number.
        // Decimals keep their -1.
        field.width = size < 0 ? 0 : static_cast<uint32_t>(size);
        field.decimals = decimals;
        field.flags |= schema::kFieldMarked;
        // On failure the fields added so far stay and the old ones are already gone.
        if (app::Neighbour().records->FldAddToDoc(&field, doc, tableId) == 0) {
            app::FatalMessageBox(3);
            return 0;
        }
    }
    return 1;
}

}  // namespace fields
