#include "field_facts.h"

#include "error_report.h"
#include "field_def_dialog.h"
#include "measurements.h"
#include "qengine.h"
#include "schema.h"

namespace fielddef {
namespace {

// Table property of an open table: 0 when it may not be restructured.
constexpr SlotWord kPropertyRestructure = 16;
constexpr uint16_t kAccessReadOnly = 0x8000;

bool EngineKnowsType(int typeIndex) {
    const app::EngineLink& engine = app::Engine();
    return engine.types && typeIndex >= 0 && static_cast<uint32_t>(typeIndex) < engine.typeCount;
}

// Property 16 set, or not readable (a table of a type the engine does not
// know is not asked).
bool OpenTableRestructures(TableRecord* table) {
    if (!EngineKnowsType(static_cast<int>(table->typeIndex))) return true;
    SlotWord value = 0;
    return XGetTableProperty(table->engineTable, kPropertyRestructure, reinterpret_cast<SlotWord>(&value)) != 0 ||
           value != 0;
}

// The field of the document before the dialog that the working copy's
// field stands for (the copy keeps its id in the copy mark).
const FieldRecord* StoredField(DocumentRecord* working, DocumentRecord* live, uint32_t fieldId) {
    if (!live || !fieldId || !schema::FieldIdIsOrdinary(fieldId)) return nullptr;
    const FieldRecord* f = schema::FldGetById(working, fieldId);
    uint32_t liveId = fieldId;
    if (f && f->copyMark && FieldIdTable(f->copyMark) == FieldIdTable(fieldId)) liveId = f->copyMark;
    const FieldRecord* stored = schema::FldGetById(live, liveId);
    return stored && stored->name[0] ? stored : nullptr;
}

bool Protected(const TableRecord* t) {
    return t && ((t->tableFlags & schema::kTableReadOnly) || (t->accessMarks & kAccessReadOnly));
}

}  // namespace

bool DataSourceRestructures(int typeIndex) {
    const FieldDefDataSource& source = FieldDefSource();
    if (source.restructures) return source.restructures(typeIndex);
    return !EngineKnowsType(typeIndex) || XIsSupported(typeIndex, kSlotAlterTable) != 0;
}

bool DataSourceAcceptsKind(int mode, int kind, void* context) {
    const auto* row = static_cast<const RowFacts*>(context);
    const int typeIndex = row ? row->typeIndex : 0;
    const uint32_t type = static_cast<uint32_t>(fields::FldTypeFromChoiceId(kind));
    const FieldDefDataSource& source = FieldDefSource();
    if (source.typeAccepted) return source.typeAccepted(typeIndex, mode, type);
    if (!EngineKnowsType(typeIndex)) return true;
    return XIsFieldTypeModifiable(typeIndex, static_cast<SlotWord>(mode), static_cast<SlotWord>(type), 0) > 0;
}

RowFacts GatherRowFacts(DocumentRecord* working, DocumentRecord* live, uint16_t tableId, uint32_t fieldId, int kind) {
    RowFacts row;
    fields::FieldChangeFacts& f = row.facts;
    f.kind = kind;
    row.table = schema::DocGetTable(working, tableId);
    TableRecord* liveTable = live ? schema::DocGetTable(live, tableId) : nullptr;
    row.typeIndex = row.table ? static_cast<int>(row.table->typeIndex) : 0;
    const FieldRecord* field = fieldId ? schema::FldGetById(working, fieldId) : nullptr;
    f.locked = field && (field->optionFlags & kFieldLocked);
    f.liveDocument = liveTable != nullptr;
    row.stored = f.liveDocument ? StoredField(working, live, fieldId) : nullptr;
    f.existingField = row.stored != nullptr;
    // The working copy does not carry the open table's access marks: either
    // record's flags protect it.
    f.protectedTable = Protected(row.table) || Protected(liveTable);
    f.sourceRestructures = DataSourceRestructures(row.typeIndex);
    f.tableOpen = TableIsOpen(liveTable);
    f.tableRestructures = !f.tableOpen || OpenTableRestructures(liveTable);
    if (f.tableOpen && row.stored) {
        const FieldDefDataSource& source = FieldDefSource();
        if (source.isKey)
            f.indexKey = source.isKey(liveTable, row.stored);
        else if (EngineKnowsType(static_cast<int>(liveTable->typeIndex)))
            f.indexKey = XIsKeyField(liveTable->engineTable, static_cast<SlotWord>(row.stored->engineFieldNumber)) > 0;
    }
    // The byte after the layout bits: the data source's storage flags.
    f.storageFlags = row.stored ? row.stored->spare : 0;
    return row;
}

}  // namespace fielddef
