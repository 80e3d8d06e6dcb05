// One-table documents: a document record over one open table, laid out as
// the main program lays out its own, in a segment of its own.
#include "find/find_one_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/engine_internal.h"
#include "platform/mempool.h"
#include "platform/vlmrsup.h"
#include "qengine.h"
#include "vlmrexpr.h"

namespace qengine::find {
namespace {

// Builds a document record around one open driver table and takes it apart again.
// MakeOneTableDocument allocates a segment, places the document, its table list and two driverless
// tables in it, then has FillTable copy the driver's field list and record sizes into table 1.
// From the call on, the table handle belongs to this code: it ends up in the finished document or
// is closed on failure. FreeOneTableDocument undoes a finished document as well as one whose
// filling stopped halfway, which is why the table is hooked into the document before it is filled.
constexpr uint16_t kSegmentSize = 10240;
constexpr uint32_t kZeroInit = 0x40;
constexpr uint16_t kAliasWritable = 0x01;
constexpr uint16_t kAccessReadOnly = 0x8000;
constexpr uint16_t kAccessQueryResult = 0x4000;

// Blocks are requested zeroed, and the rest relies on it: joins, option bits, key lists and counts
// that nobody sets are read as null or zero when the document is freed.
void* Block(uint16_t segment, size_t size) { return SubAlloc(kZeroInit, static_cast<uint32_t>(size), segment); }

void FreeBlock(void* block) {
    if (block) MemFreePtr(block);
}

// A table record without a driver table (the calculated and variable tables).
TableRecord* PseudoTable(uint16_t segment, uint16_t id) {
    // Gets one field record while fieldCount stays zero, so the table has a field array to point
    // to but no fields.
    auto* t = static_cast<TableRecord*>(Block(segment, sizeof(TableRecord)));
    if (!t) return nullptr;
    t->tableId = id;
    t->dataSourceType = t->thirdEngineWord = kNoDataSource;
    t->engineTable = kNoEngineTable;
    t->recordCount = -1;
    t->fields = static_cast<FieldRecord*>(Block(segment, sizeof(FieldRecord)));
    if (!t->fields) {
        FreeBlock(t);
        return nullptr;
    }
    return t;
}

void FreeTableBlocks(TableRecord* t) {
    if (!t) return;
    // The key lists hang on the field records, so they go before the array that holds their
    // pointers.
    for (uint16_t i = 0; t->fields && i < t->fieldCount; ++i)
        if (t->fields[i].keyList) exprDelS(t->fields[i].keyList);
    if (t->tableExpression) exprDelS(t->tableExpression);
    dfreeGFixed(t->currentRecord);
    dfreeGFixed(t->lastRecordImage);
    FreeBlock(t->fields);
    FreeBlock(t);
}

// The file name of a path without its folder and extension.
std::string DisplayNameOf(const char* path) {
    std::string name = path ? path : "";
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    // "/data/my.file.dbf" becomes "my.file": only the last extension goes. A dot in first place is
    // kept, so ".profile" stays whole.
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

// Fills table 1 from its driver table. False when memory or the driver fails.
bool FillTable(TableRecord* t, const char* name, TableHandle* table, int typeIndex, EngineConnectionRecord* connection,
               uint32_t flags, uint16_t segment) {
    // Set before anything can fail, so that freeing the document finds the handle to close.
    t->engineTable = table;
    if (flags & kOneTableReadOnly) {
        t->tableFlags = static_cast<uint16_t>(t->tableFlags | kAliasWritable);
        t->accessMarks = static_cast<uint16_t>(t->accessMarks | kAccessReadOnly);
    }
    if (flags & (kOneTableQueryResult | kOneTableQueryResult2))
        t->accessMarks = static_cast<uint16_t>(t->accessMarks | kAccessQueryResult);
    std::snprintf(t->fileName, sizeof t->fileName, "%s", name ? name : "");
    t->typeIndex = static_cast<uint32_t>(typeIndex);
    const auto& types = Engine().types;
    // A type index outside the engine's list, negative ones included, gives data source type 0.
    t->dataSourceType = typeIndex >= 0 && static_cast<size_t>(typeIndex) < types.size() ? types[typeIndex].typeCode : 0;
    t->connection = connection;
    std::snprintf(t->displayName, sizeof t->displayName, "%s", DisplayNameOf(name).c_str());

    uint32_t count = 0;
    FieldDescriptor* fields = nullptr;
    if (XFieldList(table, &count, &fields) != 0) return false;
    // A table without fields still asks for room for one, so a null result means a failed
    // allocation and not a size of zero.
    t->fields = static_cast<FieldRecord*>(Block(segment, sizeof(FieldRecord) * std::max<uint32_t>(count, 1)));
    if (!t->fields) return false;
    t->fieldCount = static_cast<uint16_t>(count);
    for (uint32_t i = 0; i < count; ++i) {
        FieldRecord& f = t->fields[i];
        f.dataType = fields[i].valueType;
        f.width = fields[i].declaredLength;
        f.decimals = static_cast<int32_t>(fields[i].decimals);
        std::memcpy(f.name, fields[i].name, sizeof f.name);
        // The name is copied at full array width, so a name that fills it would otherwise have no
        // terminator.
        f.name[sizeof f.name - 1] = '\0';
        // The driver counts fields from 0, field ids from 1: the first field has engine number 0
        // and the id made from table 1, field 1.
        f.engineFieldNumber = i;
        f.flags = fields[i].flags;
        f.storageSize = static_cast<uint16_t>(XFieldSize(&fields[i]));
        f.remapId = f.copyMark = MakeFieldId(1, static_cast<uint16_t>(i + 1));
    }

    uint32_t idSize = 0;
    // When the driver does not answer, the size noted in the handle is used.
    if (XRecIdSize(table, &idSize) != 0) idSize = table->recordIdSize;
    t->recordIdSizePlusOne = idSize + 1;
    t->recordSize = table->recordSize;
    t->recordBufferSize = std::max(DataBuffRecSize(table), table->recordSize);
    // The 16-bit image size is capped: a 70000-byte buffer is noted here as 65535, while
    // recordBufferSize keeps 70000.
    t->recordImageSize = static_cast<uint16_t>(std::min<uint32_t>(t->recordBufferSize, 0xFFFF));
    // Two separate buffers, each prepared for the same field count and id size. If the second
    // fails, the first is already on the record and is freed with the document.
    for (RecordBuffer** image : {&t->currentRecord, &t->lastRecordImage}) {
        *image = static_cast<RecordBuffer*>(dallocGFixed(t->recordBufferSize));
        if (!*image) return false;
        DataBuffInit(count, idSize, *image);
    }

    t->recordCount = -1;
    if (!(flags & kOneTableNoCount)) {
        const HostCallbackTable& host = Engine().host;
        // Both cursor callbacks are optional, and the second runs whether or not the count
        // succeeds. A failed count is no error: recordCount stays at -1.
        if (host.beginWaitCursor) host.beginWaitCursor();
        int32_t records = -1;
        if (XRecordCount(table, reinterpret_cast<SlotWord>(&records), 0) == 0) t->recordCount = records;
        if (host.endWaitCursor) host.endWaitCursor();
    }
    return true;
}

}  // namespace

DocumentRecord* MakeOneTableDocument(const char* name, TableHandle* table, int typeIndex,
                                     EngineConnectionRecord* connection, uint32_t flags) {
    if (!table) {
        VlmrSupInternalError();
        return nullptr;
    }
    const uint16_t segment = AllocSubSeg(0, kSegmentSize);
    if (!segment) {
        XCloseTable(table);
        return nullptr;
    }
    auto* doc = static_cast<DocumentRecord*>(Block(segment, sizeof(DocumentRecord)));
    auto** tables = static_cast<TableRecord**>(Block(segment, sizeof(TableRecord*)));
    auto* t = static_cast<TableRecord*>(Block(segment, sizeof(TableRecord)));
    if (doc) {
        std::snprintf(doc->name, sizeof doc->name, "%s", name ? name : "");
        doc->segment = segment;
        doc->totalRecordSize = 1;  // marks a document made by the engine
        doc->tables = tables;
        doc->calcTable = PseudoTable(segment, kTableCalculated);
        doc->variableTable = PseudoTable(segment, kTableVariable);
    }
    // The test of doc comes first because the later ones read through it. Nothing is freed singly
    // here; the blocks came from the segment and are left to its disposal. The table is not yet on
    // a record, so it is closed directly.
    if (!doc || !tables || !t || !doc->calcTable || !doc->variableTable) {
        XCloseTable(table);
        DisposeSubSeg(segment);
        return nullptr;
    }
    t->tableId = 1;
    tables[0] = t;
    doc->tableCount = 1;
    // The list and its count are complete by now, so the general clean-up can reach table 1 and
    // close it; closing it here as well would close it twice.
    if (!FillTable(t, name, table, typeIndex, connection, flags, segment)) {
        FreeOneTableDocument(doc, true);
        return nullptr;
    }
    return doc;
}

// Accepts null, and a document whose table list or entries are missing.
void FreeOneTableDocument(DocumentRecord* doc, bool disposeSegment) {
    if (!doc) return;
    for (JoinRecord* j = doc->joins; j;) {
        // Read before the join is freed, since the link lies inside it.
        JoinRecord* next = j->next;
        for (JoinSide* side : {&j->sideA, &j->sideB})
            if (side->keyExpression) exprDelS(side->keyExpression);
        FreeBlock(j);
        j = next;
    }
    for (uint16_t i = 0; doc->tables && i < doc->tableCount; ++i) {
        TableRecord* t = doc->tables[i];
        if (!t) continue;
        if (TableIsOpen(t)) {
            // Deleting a scratch table closes it too.
            if (doc->optionBits & kDocTemporaryTables) XDeleteTable(t->engineTable);
            else XCloseTable(t->engineTable);
        }
        FreeTableBlocks(t);
    }
    FreeBlock(doc->tables);
    FreeTableBlocks(doc->calcTable);
    FreeTableBlocks(doc->variableTable);
    // Copied out first, because the document record that holds the segment number is freed on the
    // next line.
    const uint16_t segment = doc->segment;
    FreeBlock(doc);
    if (disposeSegment) DisposeSubSeg(segment);
}

}  // namespace qengine::find
