/*
 * Edits the schema copy a dialog works on: a field record is moved into its home table, replaced
 * in place, moved to another table or emptied. CopyChangeField falls back on CopyAddField when the
 * old id finds nothing or the home table differs. A move is a struct copy followed by zeroing the
 * source, so the sub-records have one owner at a time. Ids are made from table and slot number,
 * which is why slots are emptied and not removed.
 */
#include "working_copy.h"

#include <cstring>

#include "schema.h"
#include "vlmrexpr.h"

namespace fielddef {

uint16_t FieldHomeTable(const FieldRecord& field, uint16_t tableId) {
    if (field.formula) return kTableCalculated;
    if (field.typedText) return kTableVariable;
    return tableId;
}

uint32_t CopyAddField(DocumentRecord* copy, FieldRecord* field, uint16_t tableId) {
    const uint16_t home = FieldHomeTable(*field, tableId);
    TableRecord* table = schema::DocGetTable(copy, home);
    // At 0xFFFF fields the next 16-bit index would wrap to 0, so the table counts as full.
    if (!table || table->fieldCount == 0xFFFF) return 0;
    const uint16_t index = static_cast<uint16_t>(table->fieldCount + 1);
    void* fields = table->fields;
    if (!fields) fields = dallocGFixed(sizeof(FieldRecord));
    if (!fields || dreallocGFixed(&fields, static_cast<uint32_t>(sizeof(FieldRecord) * index)) != 0) {
        // Releases a first block allocated just above; a block the table already had stays with
        // it.
        if (fields != table->fields) dfreeGFixed(fields);
        return 0;
    }
    table->fields = static_cast<FieldRecord*>(fields);
    FieldRecord& added = table->fields[index - 1];
    added = *field;
    const uint32_t id = MakeFieldId(home, index);
    added.copyMark = id;
    added.remapId = 0;
    added.engineFieldNumber = 0xFFFF;
    table->fieldCount = index;
    // The record's sub-records now belong to the copy.
    std::memset(field, 0, sizeof *field);
    return id;
}

uint32_t CopyChangeField(DocumentRecord* copy, FieldRecord* field, uint16_t tableId, uint32_t oldId) {
    FieldRecord* old = schema::FldGetById(copy, oldId);
    if (!old) return CopyAddField(copy, field, tableId);
    const uint16_t home = FieldHomeTable(*field, tableId);
    if (home == FieldIdTable(oldId)) {
        // These values belong to the slot and not to the definition, so they are saved before the
        // record is overwritten and then put back.
        const uint32_t copyMark = old->copyMark, remapId = old->remapId, engineNumber = old->engineFieldNumber;
        const uint16_t useCount = old->useCount;
        schema::FldFreeContents(old);
        *old = *field;
        old->copyMark = copyMark;
        old->remapId = remapId;
        old->engineFieldNumber = engineNumber;
        old->useCount = useCount;
        std::memset(field, 0, sizeof *field);
        return oldId;
    }
    // Another kind: a new field that stands for the old one.
    const uint32_t standsFor = old->copyMark ? old->copyMark : oldId;
    const uint32_t newId = CopyAddField(copy, field, tableId);
    if (!newId) return 0;
    // A mark the old field already carried is passed on, so repeated moves keep the first one.
    schema::FldGetById(copy, newId)->copyMark = standsFor;
    // Deleted last, so that a failed add leaves the old field as it was.
    CopyDeleteField(copy, oldId);
    return newId;
}

void CopyDeleteField(DocumentRecord* copy, uint32_t fieldId) {
    FieldRecord* f = schema::FldGetById(copy, fieldId);
    if (!f) return;
    schema::FldFreeContents(f);
    f->name[0] = '\0';
}

bool TableHasNamedField(DocumentRecord* doc, uint16_t tableId) {
    TableRecord* table = schema::DocGetTable(doc, tableId);
    if (!table || !table->fields) return false;
    for (uint16_t i = 0; i < table->fieldCount; ++i)
        if (table->fields[i].name[0]) return true;
    return false;
}

}  // namespace fielddef
