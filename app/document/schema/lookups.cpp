// Tables and fields by id, small field accessors and the placed
// calculated-field instances.
#include <cstring>

#include "formula_block.h"
#include "qengine.h"
#include "schema.h"
#include "vlmrexpr.h"

namespace schema {
namespace {

// Field ids index from 1, so index 0 and an index past count give null and entry n sits at
// entries[n - 1]. The pointer goes stale when CalcInstanceFindOrAdd grows the list, because the
// block may move.
CalcInstance* InstanceEntry(const DocumentRecord* doc, uint32_t instanceId) {
    const uint16_t n = FieldIdIndex(instanceId);
    if (!doc || !doc->calcInstances || !doc->calcInstances->entries) return nullptr;
    if (n == 0 || n > doc->calcInstances->count) return nullptr;
    return &doc->calcInstances->entries[n - 1];
}

bool SameInstance(const CalcInstance& e, uint32_t calcField, uint32_t view, uint16_t partCode,
                  uint32_t partPosition) {
    return e.calculatedField == calcField && e.view == view && e.partCode == partCode &&
           e.partPosition == partPosition;
}

}  // namespace

TableRecord* DocGetTable(DocumentRecord* doc, uint16_t tableId) {
    if (!doc) return nullptr;
    // The pseudo tables have ids of their own outside the 1 to tableCount range, so they are
    // picked out before the range check, which would refuse them. A placed instance shares the
    // table of the calculated fields.
    if (tableId == kTableCalculated || tableId == kTablePlacedCalc) return doc->calcTable;
    if (tableId == kTableVariable) return doc->variableTable;
    if (!doc->tables || tableId == 0 || tableId > doc->tableCount) return nullptr;
    return doc->tables[tableId - 1];
}

// Resolves a placed instance to its calculated field first, then indexes the table's field array
// from 1. Callers therefore get the shared calculated field for a placed id, not something of the
// instance's own.
FieldRecord* FldGetById(DocumentRecord* doc, uint32_t fieldId) {
    if (FieldIdTable(fieldId) == kTablePlacedCalc) {
        // An instance that does not exist names no field (not the calculated
        // field of the same number).
        const CalcInstance* entry = InstanceEntry(doc, fieldId);
        if (!entry || FieldIdTable(entry->calculatedField) != kTableCalculated) return nullptr;
        fieldId = entry->calculatedField;
    }
    TableRecord* table = DocGetTable(doc, FieldIdTable(fieldId));
    const uint16_t index = FieldIdIndex(fieldId);
    if (!table || !table->fields || index == 0 || index > table->fieldCount) return nullptr;
    return &table->fields[index - 1];
}

// A calculated field, placed or not, belongs to the base table of its formula; without a field or
// formula the answer is 0. An ordinary id answers with its own table part, without a check that
// the field exists.
uint16_t FldOwnerTable(DocumentRecord* doc, uint32_t fieldId) {
    const uint16_t table = FieldIdTable(fieldId);
    if (table == kTableCalculated || table == kTablePlacedCalc) {
        const FieldRecord* field = FldGetById(doc, fieldId);
        return field && field->formula ? FormulaBaseTable(field->formula) : 0;
    }
    if (table == 0 || table >= kTablePlacedCalc || table == kTableUnused) return 0;
    return table;
}

// Gives the low 16 bits of the stored number. 0xFFFF stands for a missing field, so a stored low
// word of 0xFFFF reads the same.
uint32_t FldEngineIndex(DocumentRecord* doc, uint32_t fieldId) {
    const FieldRecord* field = FldGetById(doc, fieldId);
    return field ? (field->engineFieldNumber & 0xFFFF) : 0xFFFF;
}

uint32_t FldGetWidth(DocumentRecord* doc, uint32_t fieldId) {
    const FieldRecord* field = FldGetById(doc, fieldId);
    return field ? (field->width & 0xFFFF) : 0xFFFF;
}

// The cast and mask keep the low 16 bits, so a stored -1 would read as 0xFFFF, the same as a
// missing field.
uint32_t FldGetDecimals(DocumentRecord* doc, uint32_t fieldId) {
    const FieldRecord* field = FldGetById(doc, fieldId);
    return field ? (static_cast<uint32_t>(field->decimals) & 0xFFFF) : 0xFFFF;
}

void FldSetRemapId(DocumentRecord* doc, uint32_t fieldId, uint32_t newId) {
    // An instance keeps a remap id of its own. Going through FldGetById would set it on the
    // calculated field that other instances share, so this branch returns even when the instance
    // does not exist.
    if (FieldIdTable(fieldId) == kTablePlacedCalc) {
        if (CalcInstance* entry = InstanceEntry(doc, fieldId)) entry->remapId = newId;
        return;
    }
    if (FieldRecord* field = FldGetById(doc, fieldId)) field->remapId = newId;
}

// Returns the new count, or 0xFFFE when there is no field. Placed instances count on their
// calculated field: two instances of one field raise the same counter to 2.
uint32_t FldIncUseCount(DocumentRecord* doc, uint32_t fieldId) {
    FieldRecord* field = FldGetById(doc, fieldId);
    if (!field) return 0xFFFE;
    return ++field->useCount;
}

uint32_t FldDecUseCount(DocumentRecord* doc, uint32_t fieldId) {
    FieldRecord* field = FldGetById(doc, fieldId);
    if (!field) return 0xFFFE;
    // A count of 0 stays 0 instead of wrapping round to the largest value.
    if (field->useCount) --field->useCount;
    return field->useCount;
}

// Linear search on the four values that identify an instance. The id carries the slot number plus
// one, so a match in entries[0] has index 1.
uint32_t CalcInstanceFind(const DocumentRecord* doc, uint32_t calcField, uint32_t view, uint16_t partCode,
                          uint32_t partPosition) {
    if (!doc || !doc->calcInstances || !doc->calcInstances->entries) return kNoFieldId;
    for (uint16_t i = 0; i < doc->calcInstances->count; ++i)
        if (SameInstance(doc->calcInstances->entries[i], calcField, view, partCode, partPosition))
            return MakeFieldId(kTablePlacedCalc, static_cast<uint16_t>(i + 1));
    return kNoFieldId;
}

uint32_t CalcInstanceFindOrAdd(DocumentRecord* doc, uint32_t calcField, uint32_t view, uint16_t partCode,
                               uint32_t partPosition) {
    if (!doc) return kNoFieldId;
    const uint32_t found = CalcInstanceFind(doc, calcField, view, partCode, partPosition);
    if (found != kNoFieldId) return found;
    if (!doc->calcInstances) {
        doc->calcInstances = static_cast<CalcInstanceList*>(
            SubAlloc(kZeroFill, sizeof(CalcInstanceList), doc->segment));
        if (!doc->calcInstances) return kNoFieldId;
    }
    CalcInstanceList* list = doc->calcInstances;
    // A slot whose calculatedField is kNoFieldId is free and is used again before the list grows.
    // With the second of three slots free, slot becomes 1 and the id gets index 2, while the other
    // ids keep their meaning.
    uint16_t slot = 0;
    while (slot < list->count && list->entries[slot].calculatedField != kNoFieldId) ++slot;
    if (slot == list->count) {
        if (list->count == 0xFFFE) return kNoFieldId;  // the id space of 0x7FFD is full
        // Works on a copy of the pointer: entries and count change only once the larger block
        // exists, so a failed allocation leaves the list as it was. The first entry has no block
        // to resize and is allocated fresh.
        void* grown = list->entries;
        const uint32_t bytes = static_cast<uint32_t>((list->count + 1u) * sizeof(CalcInstance));
        if (grown ? dreallocGFixed(&grown, bytes) != 0 : !(grown = dallocGFixed(bytes))) return kNoFieldId;
        list->entries = static_cast<CalcInstance*>(grown);
        std::memset(&list->entries[list->count], 0, sizeof(CalcInstance));
        ++list->count;
    }
    list->entries[slot] = CalcInstance{calcField, view, partCode, partPosition, 0, 0};
    return MakeFieldId(kTablePlacedCalc, static_cast<uint16_t>(slot + 1));
}

// True just for an id of the calculated table itself whose formula summarises records and which
// has no summaryDefinition; the id of a placed instance gives false.
bool FindConditionGoesToPlacedInstance(DocumentRecord* doc, uint32_t fieldId) {
    if (FieldIdTable(fieldId) != kTableCalculated) return false;
    const FieldRecord* f = FldGetById(doc, fieldId);
    return f && FormulaSummarisesRecords(f->formula) && !f->summaryDefinition;
}

void CalcInstanceFreeList(DocumentRecord* doc) {
    if (!doc || !doc->calcInstances) return;
    // The entries go first, since their pointer is held in the list. Clearing doc->calcInstances
    // then lets CalcInstanceFindOrAdd start a new list.
    dfreeGFixed(doc->calcInstances->entries);
    DocHeapFree(doc->calcInstances);
    doc->calcInstances = nullptr;
}

// Returns 0 for an accepted name and strips its outer quotes in place; on an error the text is
// unchanged. A bare name is checked for length alone, not for forbidden characters.
int FldCheckQuotedName(char* text) {
    if (!text) return kNameEmpty;
    const size_t length = std::strlen(text);
    if (length == 0) return kNameEmpty;
    if (text[0] != '"') return length > kFieldNameMax ? kNameTooLong : 0;
    if (length < 2 || text[length - 1] != '"') return kNameQuoteOpen;
    // The limit applies to the text between the quotes. For "ab" with its quotes length is 4 and
    // inner is 2; the two letters move to the front and the NUL lands at text[2].
    const size_t inner = length - 2;
    if (inner == 0) return kNameEmpty;
    if (std::memchr(text + 1, '"', inner)) return kNameQuoteInside;
    if (inner > kFieldNameMax) return kNameTooLong;
    std::memmove(text, text + 1, inner);
    text[inner] = '\0';
    return 0;
}

}  // namespace schema
