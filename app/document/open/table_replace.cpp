// Tables re-pointed at other files.
#include "table_replace.h"

#include "conn_open.h"
#include "qengine.h"
#include "schema.h"
#include "table_open.h"

namespace docopen {

namespace {

const TableRecord* SourceTable(const DocumentRecord* source, uint16_t tableId) {
    return source && tableId && tableId <= source->tableCount ? source->tables[tableId - 1] : nullptr;
}

}  // namespace

uint16_t ReplaceKindFlags(uint32_t kind) {
    switch (kind & 0x3FFF) {
    case 1: return 3;
    case 2: return 5;
    case 3: return 9;
    case 4: return 1;
    case 6: return 16;
    default: return 0;
    }
}

int TblDropSource(const DocumentRecord* source, DocumentRecord* target, uint16_t tableId) {
    TableRecord* t = schema::DocGetTable(target, tableId);
    if (!t) return 0;
    EngineConnectionRecord* connection = t->connection;
    // Closes the engine table (deletes one the document owns) and zeroes
    // the record, keeping its id.
    schema::TblFreeRecord(target, t);
    docrecords::ConnReleaseReplaced(target, connection);
    t->recordCount = -1;
    const TableRecord* from = SourceTable(source, tableId);
    if (!from) return 0;
    t->typeIndex = from->typeIndex;
    t->dataSourceType = from->dataSourceType;
    return schema::TblCopyDefinition(from, t, target->segment, 0) ? 1 : 0;
}

int TblReplaceSource(const DocumentRecord* source, DocumentRecord* target, uint16_t tableId, const char* fileName,
                     uint32_t typeIndex, EngineConnectionRecord* connection, uint32_t kind) {
    TableRecord* t = schema::DocGetTable(target, tableId);
    if (!t) return 0;
    if (TableIsOpen(t)) TblDropSource(source, target, tableId);
    if ((kind & 0x3FFF) != kReplaceKeepName && fileName) {
        TblSetSource(t, fileName, typeIndex);
        t->connection = connection;
    }
    // What the engine said of the old file does not hold for the new one.
    t->accessMarks &= static_cast<uint16_t>(~(kMarkReadOnly | kMarkMemoMissing));
    t->tableFlags |= ReplaceKindFlags(kind);
    return 0;
}

}  // namespace docopen
