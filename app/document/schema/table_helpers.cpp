// Adding tables, fields from the engine, counts and record buffers.
#include "table_helpers.h"

#include <cstring>
#include <vector>

#include "error_report.h"
#include "message_box.h"
#include "platform/mempool.h"
#include "qengine.h"
#include "schema.h"
#include "vlmrexpr.h"

namespace schema {
namespace {

// Grows a document's table array, rebuilds a table's field records from its open engine table, and
// sizes and allocates the buffers that hold one record. Fields come first: a record buffer is
// sized from the field count and, when no engine table is open, from each field's storage size, so
// changed fields call for new buffers. Table records, the table array and the join matrix come
// from the document's segment and go back through DocHeapFree; field arrays and record buffers
// come from dallocGFixed and go back through dfreeGFixed.
constexpr uint32_t kBufferBytesPerField = 28;
constexpr uint8_t kStatusInMemory = 1;
constexpr uint8_t kStatusEngine = 2;

// The status byte follows 8 head bytes and 4 bytes per field, so with 3 fields it lies at offset
// 20. The in-memory size in TblAllocRecordBuffer counts the same head, 4 * 3 + 9 = 21 bytes, with
// the status as its last byte.
uint32_t StatusOffset(uint32_t fieldCount) { return 8 + 4 * fieldCount; }

void SetStatus(RecordBuffer* buffer, uint32_t fieldCount, uint8_t status) {
    reinterpret_cast<uint8_t*>(buffer)[StatusOffset(fieldCount)] = status;
}

RecordBuffer* NewBuffer(uint32_t size, uint32_t fieldCount, uint32_t idSize) {
    auto* buffer = static_cast<RecordBuffer*>(dallocGFixed(size));
    if (buffer) DataBuffInit(fieldCount, idSize, buffer);
    return buffer;
}

int ShortOfMemory() {
    app::ShowMessageId(kMsgNoMemory, MB_ICONHAND, {});
    return 0;
}

}  // namespace

TableRecord* DocAppendTable(DocumentRecord* doc) {
    if (!doc || doc->tableCount >= 255) return nullptr;
    const uint16_t count = doc->tableCount;
    // Every block is allocated before the document is touched, so a failure has only these new
    // blocks to give back.
    auto* tables = static_cast<TableRecord**>(SubAlloc(kZeroFill, sizeof(TableRecord*) * (count + 1u), doc->segment));
    auto* table = static_cast<TableRecord*>(SubAlloc(kZeroFill, sizeof(TableRecord), doc->segment));
    auto* fields = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord)));
    // The join matrix grows with the table count, its rows keep their
    // entries and the new table's row and column stay empty: no join can
    // name a table before it exists.
    uint16_t* matrix = nullptr;
    if (doc->joinMatrix)
        matrix = static_cast<uint16_t*>(SubAlloc(kZeroFill, (count + 1u) * (count + 1u) * sizeof(uint16_t), doc->segment));
    if (!tables || !table || !fields || (doc->joinMatrix && !matrix)) {
        DocHeapFree(tables);
        DocHeapFree(table);
        DocHeapFree(matrix);
        dfreeGFixed(fields);
        return nullptr;
    }
    if (matrix) {
        // Rows become one entry wider, so each is copied to a new start: going from 2 tables to 3,
        // row 1 moves from entry 2 to entry 3.
        for (uint32_t row = 0; row < count; ++row)
            std::memcpy(matrix + row * (count + 1u), doc->joinMatrix + row * count, count * sizeof(uint16_t));
        DocHeapFree(doc->joinMatrix);
        doc->joinMatrix = matrix;
    }
    if (count) std::memcpy(tables, doc->tables, sizeof(TableRecord*) * count);
    // Ids are 1-based: the table at index 0 has id 1, and the check on entry keeps the highest id
    // at 255.
    table->tableId = static_cast<uint16_t>(count + 1);
    table->fields = fields;
    table->recordCount = -1;
    DocHeapFree(doc->tables);
    doc->tables = tables;
    doc->tables[count] = table;
    doc->tableCount = static_cast<uint16_t>(count + 1);
    return table;
}

int TblFieldsFromEngine(TableRecord* table) {
    if (!TableIsOpen(table)) return 0;
    const TableHandle* h = table->engineTable;
    const uint32_t count = h->fieldCount;
    // The table's fieldCount has 16 bits; a larger count would be cut and no longer match the
    // array.
    if (count > 0xFFFF) return 0;
    auto* fields = static_cast<FieldRecord*>(dallocGFixed(static_cast<uint32_t>(sizeof(FieldRecord) * (count ? count : 1))));
    if (!fields) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        const FieldDescriptor& d = h->fields[i];
        FieldRecord& f = fields[i];
        f.dataType = d.valueType;
        f.width = d.declaredLength;
        f.decimals = d.valueType == 0 ? static_cast<int32_t>(d.decimals) : 0;
        std::memcpy(f.name, d.name, sizeof f.name);
        f.name[sizeof f.name - 1] = '\0';
        f.engineFieldNumber = i;
        f.storageSize = static_cast<uint16_t>(XFieldSize(&d));
    }
    // The old fields are released only once the new array is filled, so a call that returns 0
    // leaves the table as it was.
    if (table->fields) {
        for (uint16_t i = 0; i < table->fieldCount; ++i) FldFreeContents(&table->fields[i]);
        dfreeGFixed(table->fields);
    }
    table->fields = fields;
    table->fieldCount = static_cast<uint16_t>(count);
    return 1;
}

uint16_t DocGetTableCount(const DocumentRecord* doc) { return doc ? doc->tableCount : 0; }

uint16_t TblGetFieldCount(DocumentRecord* doc, uint16_t tableId) {
    const TableRecord* table = DocGetTable(doc, tableId);
    return table ? table->fieldCount : 0;
}

uint32_t FldGetType(DocumentRecord* doc, uint32_t fieldId) {
    const FieldRecord* field = FldGetById(doc, fieldId);
    return field ? (field->dataType & 0xFFFF) : 0xFFFF;
}

int TblAllocRecordBuffer(TableRecord* table) {
    if (!table) return 0;
    const uint32_t fieldCount = table->fieldCount;
    const bool engine = TableIsOpen(table);
    uint32_t idSize = 1, recordSize = 0;
    if (engine) {
        uint32_t engineIdSize = 0;
        if (XRecIdSize(table->engineTable, &engineIdSize) != 0 || XRecordSize(table->engineTable, &recordSize) != 0)
            return 0;
        idSize = engineIdSize + 1;
    } else {
        // Each field adds its storage size plus one byte. Two fields of 8 and 21 bytes give 4 * 2
        // + 9 + 9 + 22 = 48; with the id byte and 28 bytes per field the buffer takes 48 + 1 + 56
        // = 105.
        recordSize = 4 * fieldCount + 9;
        for (uint32_t i = 0; i < fieldCount; ++i) recordSize += table->fields[i].storageSize + 1u;
    }
    // An in-memory record size leaves out the id byte the buffer's head holds
    // (a table without fields would otherwise get a buffer one byte short).
    const uint32_t bufferSize = recordSize + (engine ? 0 : idSize) + kBufferBytesPerField * fieldCount;
    // The old buffers go before the new sizes are stored. If the new current record cannot be had,
    // the table is left with null buffers and size 0, not with a buffer that no longer fits its
    // fields.
    dfreeGFixed(table->currentRecord);
    dfreeGFixed(table->defaultValues);
    table->currentRecord = nullptr;
    table->defaultValues = nullptr;
    table->recordBufferSize = 0;
    table->recordIdSizePlusOne = idSize;
    table->recordSize = recordSize;
    // The reserve keeps room for the record operations' working copies.
    void* reserve = dallocGFixed(3 * recordSize);
    if (!reserve) return ShortOfMemory();
    dfreeGFixed(reserve);
    table->currentRecord = NewBuffer(bufferSize, fieldCount, idSize);
    if (!table->currentRecord) return ShortOfMemory();
    table->recordBufferSize = bufferSize;
    SetStatus(table->currentRecord, fieldCount, engine ? kStatusEngine : kStatusInMemory);
    if (engine) {
        // The head holds every field of the table, also those the engine
        // table has no column for (a file or statement that lost them).
        table->defaultValues = NewBuffer(bufferSize, fieldCount, idSize);
        // The current record stays allocated here although the call returns 0.
        if (!table->defaultValues) return ShortOfMemory();
        SetStatus(table->defaultValues, fieldCount, kStatusEngine);
    }
    return 1;
}

void DocResetTableCounters(DocumentRecord* doc) {
    if (!doc) return;
    const auto reset = [](TableRecord* table) {
        if (!table) return;
        table->counter = 0;
        for (uint16_t i = 0; table->fields && i < table->fieldCount; ++i) table->fields[i].remapId = 0;
    };
    for (uint16_t t = 0; doc->tables && t < doc->tableCount; ++t) reset(doc->tables[t]);
    reset(doc->calcTable);
    reset(doc->variableTable);
    for (JoinRecord* join = doc->joins; join; join = join->next) join->counter = 0;
}

int DsTypeFindIndex(uint32_t* index, uint32_t typeCode) {
    const app::EngineLink& link = app::Engine();
    for (uint32_t i = 0; link.types && i < link.typeCount; ++i)
        if (link.types[i].typeCode == typeCode) {
            // A miss leaves the caller's index untouched; a null index asks only whether the type
            // exists.
            if (index) *index = i;
            return 1;
        }
    return 0;
}

}  // namespace schema
