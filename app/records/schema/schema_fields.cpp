/*
 * Edits the fields of a document's tables: appends records, empties deleted slots, replaces
 * definitions in place and moves a field between the ordinary, calculated and variable tables.
 * FldChangeKind picks the route: it updates in place when the edited record belongs in the field's
 * present table, and otherwise adds a new field, deletes the old one and links the two. Changes in
 * an ordinary table go to its whole alias group, whose tables are addressed by the same field
 * index. A record passed in is zeroed once its sub-records are taken over, so copies of it have to
 * be made before that.
 */
#include "schema_fields.h"

#include <cstring>

#include "vlmrexpr.h"
#include "calc_eval.h"
#include "qengine.h"
#include "schema.h"

namespace schemaops {

namespace {

// Table numbers count from 1, doc->tables from 0. Null slots are turned away too.
bool IsOrdinaryTable(const DocumentRecord* doc, uint16_t tableId) {
    return doc && tableId >= 1 && tableId <= doc->tableCount && doc->tables && doc->tables[tableId - 1];
}

// The record's value size as the engine keeps it (ordinary tables).
void SetValueSize(FieldRecord& f) {
    FieldDescriptor d{};
    // Only the low 16 bits of dataType go to the engine as the value type.
    d.valueType = f.dataType & 0xFFFF;
    d.declaredLength = f.width;
    f.storageSize = static_cast<uint16_t>(XFieldSize(&d));
}

// A deep copy of a field's definition for another table of its group.
bool CopyForAlias(const FieldRecord& from, FieldRecord* to, uint16_t segment) {
    *to = from;
    // The assignment above copied the source's pointers. The key list and index handle stay with
    // the source, so they are cleared before FldCopyBlocks gives the record its own sub-records.
    to->keyList = nullptr;
    to->keySize = 0;
    to->keyIndex = 0;
    to->indexHandle = 0;
    return schema::FldCopyBlocks(*to, segment);
}

// Puts the edited definition into f, keeping the links, the engine's field
// number, the use count and the option bits the definition does not carry.
void TakeDefinition(FieldRecord& f, FieldRecord& edited) {
    const uint32_t copyMark = f.copyMark, remapId = f.remapId, engineNumber = f.engineFieldNumber;
    const uint16_t useCount = f.useCount;
    const uint16_t oldOptions = f.optionFlags;
    const bool calculated = f.formula != nullptr;
    const bool renamed = std::strcmp(f.name, edited.name) != 0;
    // The formulas are compared here because FldFreeContents releases the old one below.
    const bool formulaChanged =
        calculated && (!edited.formula || records::FormulaBlockEqual(f.formula, edited.formula) != 1);
    schema::FldFreeContents(&f);
    f = edited;
    f.copyMark = copyMark;
    f.remapId = remapId;
    f.engineFieldNumber = engineNumber;
    f.useCount = useCount;
    // For example, old options 0x1010 and edited 0x0110 give 0x1110: bit 0x1000 is kept from the
    // old field. Outside the kept and indexed bits 0x0100 and 0 differ, so a calculated field then
    // loses its indexed bit and ends with 0x1100.
    f.optionFlags = static_cast<uint16_t>(edited.optionFlags | (oldOptions & kOptionsKept));
    constexpr uint16_t kCompared = static_cast<uint16_t>(~(kOptionsKept | kOptionIndexed));
    if (calculated && (renamed || formulaChanged || (edited.optionFlags & kCompared) != (oldOptions & kCompared)))
        f.optionFlags &= static_cast<uint16_t>(~kOptionIndexed);
    f.changedFlags |= kFieldChanged;
    // f owns the sub-records now; zeroing the source keeps a later free of it from releasing them
    // twice.
    std::memset(&edited, 0, sizeof edited);
}

}  // namespace

uint16_t FieldHomeTable(const FieldRecord& field, uint16_t tableId) {
    // The formula is tested first, so a record with both a formula and typed text counts as
    // calculated.
    if (field.formula) return kTableCalculated;
    if (field.typedText) return kTableVariable;
    return tableId;
}

std::vector<uint16_t> AliasGroupOf(DocumentRecord* doc, uint16_t tableId) {
    // The asked table leads and the others follow in ascending order: with tables 1, 3 and 4 in
    // one group, asking for 3 gives 3, 1, 4. Callers rely on this and start at element 1 to reach
    // the aliases.
    std::vector<uint16_t> members{tableId};
    if (!IsOrdinaryTable(doc, tableId)) return members;
    const uint8_t group = GroupOf(doc->tables[tableId - 1]);
    if (!group) return members;
    for (uint16_t t = 1; t <= doc->tableCount; ++t)
        if (t != tableId && doc->tables[t - 1] && GroupOf(doc->tables[t - 1]) == group) members.push_back(t);
    return members;
}

uint16_t AliasGroupBase(DocumentRecord* doc, uint16_t tableId) {
    uint16_t base = tableId;
    for (uint16_t t : AliasGroupOf(doc, tableId)) base = t < base ? t : base;
    return base;
}

uint32_t TblAppendField(FieldRecord* field, DocumentRecord* doc, uint16_t tableId) {
    TableRecord* table = schema::DocGetTable(doc, tableId);
    if (!table || !field || table->fieldCount == 0xFFFF) return 0;
    const uint16_t index = static_cast<uint16_t>(table->fieldCount + 1);
    void* fields = table->fields;
    if (!fields) fields = dallocGFixed(sizeof(FieldRecord));
    if (!fields || dreallocGFixed(&fields, static_cast<uint32_t>(sizeof(FieldRecord) * index)) != 0) {
        // Only a block allocated in this call is released on failure; an array the table already
        // had stays in place with its old count.
        if (fields != table->fields) dfreeGFixed(fields);
        return 0;
    }
    // The array may have moved, so pointers to this table's fields taken before the append must be
    // fetched again.
    table->fields = static_cast<FieldRecord*>(fields);
    FieldRecord& added = table->fields[index - 1];
    added = *field;
    const uint32_t id = MakeFieldId(tableId, index);
    // A field new to the schema stands for itself: no field of the schema
    // the document had uses its id.
    added.copyMark = id;
    added.remapId = id;
    added.engineFieldNumber = kNoEngineField;
    added.keyList = nullptr;
    added.keySize = 0;
    added.keyIndex = 0;
    added.indexHandle = 0;
    if (IsOrdinaryTable(doc, tableId)) SetValueSize(added);
    table->fieldCount = index;
    // The display and custom orders take the new field at their end.
    schema::TblRebuildOrderLists(table, static_cast<uint16_t>(index - 1), tableId, index);
    // The slot has taken over the sub-records, and the caller's record is left empty.
    std::memset(field, 0, sizeof *field);
    return id;
}

uint32_t FldAddToDoc(FieldRecord* field, DocumentRecord* doc, uint16_t tableId) {
    if (!field) return 0;
    const uint16_t home = FieldHomeTable(*field, tableId);
    // Copies for the other members of the group first: the record is taken
    // over by the home table at the end.
    std::vector<FieldRecord> copies;
    // A calculated or variable field has a single home outside the alias groups, so no copies are
    // made for it.
    const std::vector<uint16_t> group = home == tableId ? AliasGroupOf(doc, tableId) : std::vector<uint16_t>{home};
    for (size_t i = 1; i < group.size(); ++i) {
        FieldRecord copy{};
        if (!CopyForAlias(*field, &copy, doc->segment)) {
            schema::FldFreeContents(&copy);
            for (FieldRecord& made : copies) schema::FldFreeContents(&made);
            return 0;
        }
        // This is a shallow copy: the vector's element now owns the sub-records, and the local
        // record must not free them.
        copies.push_back(copy);
    }
    field->changedFlags |= kFieldChanged;
    const uint32_t id = TblAppendField(field, doc, home);
    if (!id) {
        for (FieldRecord& made : copies) schema::FldFreeContents(&made);
        return 0;
    }
    for (size_t i = 1; i < group.size(); ++i) {
        copies[i - 1].changedFlags |= kFieldChanged;
        if (!TblAppendField(&copies[i - 1], doc, group[i])) schema::FldFreeContents(&copies[i - 1]);
    }
    return id;
}

void FldDeleteFromDoc(DocumentRecord* doc, uint32_t fieldId) {
    const uint16_t table = FieldIdTable(fieldId);
    for (uint16_t member : AliasGroupOf(doc, table)) {
        FieldRecord* f = schema::FldGetById(doc, MakeFieldId(member, FieldIdIndex(fieldId)));
        if (!f) continue;
        schema::FldFreeContents(f);
        f->name[0] = '\0';
        f->changedFlags |= kFieldChanged;
    }
}

uint32_t FldUpdateDefinition(FieldRecord* edited, DocumentRecord* doc, uint16_t tableId, uint32_t fieldId,
                             uint32_t /*changeFlags*/) {
    FieldRecord* f = schema::FldGetById(doc, fieldId);
    if (!f || !edited) return 0;
    const std::vector<uint16_t> group = AliasGroupOf(doc, FieldIdTable(fieldId));
    (void)tableId;
    TakeDefinition(*f, *edited);
    // The aliases copy from f, since edited is empty by now. TakeDefinition then restores each
    // alias's own links, engine number and use count over the copied ones.
    for (size_t i = 1; i < group.size(); ++i) {
        FieldRecord* alias = schema::FldGetById(doc, MakeFieldId(group[i], FieldIdIndex(fieldId)));
        FieldRecord copy{};
        if (!alias || !CopyForAlias(*f, &copy, doc->segment)) {
            schema::FldFreeContents(&copy);
            continue;
        }
        TakeDefinition(*alias, copy);
    }
    return fieldId;
}

uint32_t FldChangeKind(FieldRecord* edited, DocumentRecord* doc, uint16_t tableId, uint32_t fieldId,
                       uint32_t changeFlags) {
    FieldRecord* old = schema::FldGetById(doc, fieldId);
    if (!edited) return 0;
    if (!old) return FldAddToDoc(edited, doc, tableId);
    if (FieldHomeTable(*edited, tableId) == FieldIdTable(fieldId))
        return FldUpdateDefinition(edited, doc, tableId, fieldId, changeFlags);
    // Another kind: a new field stands for the old one, which goes.
    const uint32_t standsFor = old->copyMark ? old->copyMark : fieldId;
    // The links are read before FldAddToDoc, which can move field arrays, and before the old field
    // is deleted.
    const uint32_t firstId = old->remapId;
    const uint32_t newId = FldAddToDoc(edited, doc, tableId);
    if (!newId) return 0;
    FieldRecord* added = schema::FldGetById(doc, newId);
    added->copyMark = standsFor;
    added->remapId = firstId;
    FldDeleteFromDoc(doc, fieldId);
    old = schema::FldGetById(doc, fieldId);
    // The links now run both ways: the new field names the source document's field, and the
    // emptied slot names its replacement. Turning field 3 of table 1 into the first calculated
    // field leaves that slot marked with the id of field 1 in table 0x7FFF.
    old->copyMark = newId;
    return newId;
}

}  // namespace schemaops
