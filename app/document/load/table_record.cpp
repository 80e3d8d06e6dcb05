// TABLE and AUXTABLE records and the table sections.
#include "table_record.h"

#include <cstring>
#include <vector>

#include "auto_enter.h"
#include "byte_order.h"
#include "doc_file.h"
#include "doc_layout.h"
#include "error_report.h"
#include "field_definition.h"
#include "ghost_table.h"
#include "qengine.h"
#include "query_items.h"
#include "schema.h"
#include "table_helpers.h"
#include "view_list.h"
#include "vlmrexpr.h"

namespace docio {

using docrecords::FieldLayout;

namespace {

// Smallest field record: engine index, type, width, storage size, option
// flags, flags and an empty name.
constexpr uint32_t kFieldRecordMin = 16;

// An unknown code gives an empty string, not null, so the size and write steps can use the result
// directly.
const char* EngineTypeName(uint32_t typeCode) {
    uint32_t index = 0;
    if (!schema::DsTypeFindIndex(&index, typeCode)) return "";
    return app::Engine().types[index].displayName;
}

// Sizing, writing and reading all use this test to decide whether a type name follows the fields;
// if they disagreed, everything after it in the record would shift.
bool CarriesTypeName(uint32_t typeCode) { return typeCode >= kNamedTypeCodes && typeCode != kNoDataSource; }

// Entries of the field order list up to its first empty slot.
uint16_t FieldOrderLength(const TableRecord* t) {
    // Zero ends the list in the record, so an id behind an empty slot is not counted: 7, 3, 0, 9
    // gives 2.
    const uint32_t* order = t->idArrays[1];
    if (!order) return 0;
    const uint16_t listed = schema::OrderListLength(order, t->fieldCount);
    uint16_t n = 0;
    while (n < listed && order[n] != 0) ++n;
    return n;
}

// The stored sort: the default sort's list, else the bytes kept as read.
uint32_t SortOrderBlockSize(const TableRecord* t) {
    // Must match WriteSortOrder byte for byte. A kept block starts with its own length, so 12
    // bytes of payload take 16, and a table without a sort takes 4 for the zero length.
    if (t->defaultSort) return docfile::ListBlockSize(t->defaultSort);
    return 4 + (t->sortOrderBlock ? bytes::Get32(t->sortOrderBlock) : 0);
}

int WriteSortOrder(const TableRecord* t) {
    if (t->defaultSort) return docfile::ListBlockWrite(t->defaultSort);
    return t->sortOrderBlock ? DocWriteBytes(t->sortOrderBlock, SortOrderBlockSize(t)) : DocWriteU32(0);
}

uint32_t QueryTextLength(const TableRecord* t) {
    return t->queryText ? static_cast<uint32_t>(std::strlen(t->queryText)) : 0;
}

// The primary-key property of the open table, empty when the engine has
// none to give.
std::vector<uint8_t> PrimaryKeyProperty(const TableRecord* t) {
    // Asks the engine twice, first for the size and then for the bytes. A size of zero or above
    // the limit, or a failure of either call, gives an empty vector, which the record stores as
    // length 0.
    std::vector<uint8_t> out;
    if (!TableIsOpen(t)) return out;
    const auto handle = reinterpret_cast<SlotWord>(t->engineTable);
    SlotWord size = 0;
    if (XGetPKProperty(static_cast<int>(t->typeIndex), kPkPropertySize, handle, reinterpret_cast<SlotWord>(&size)) != 0 ||
        size == 0 || size > kPkPropertyMax)
        return out;
    out.resize(size);
    if (XGetPKProperty(static_cast<int>(t->typeIndex), kPkPropertyBytes, handle,
                       reinterpret_cast<SlotWord>(out.data())) != 0)
        out.clear();
    return out;
}

// Asks the open engine table for its stored passwords.
void RefreshPasswords(TableRecord* t) {
    if (!TableIsOpen(t)) return;
    const uint32_t kinds[2] = {kPasswordFirst, kPasswordSecond};
    for (int i = 0; i < 2; ++i) {
        // A table marked as having no first password skips that query and keeps the stored value.
        if (i == 0 && (t->accessMarks & kAccessNoFirstPassword)) continue;
        uint8_t value[kTablePasswordMax] = {};
        // The stored length runs to the last non-zero byte, so zeros inside the value survive: 41
        // 00 42 followed by zeros gives 3. A failed query leaves the earlier password and length
        // in place.
        if (XGetPassword(t->engineTable, kinds[i], reinterpret_cast<SlotWord>(value)) == 0) {
            // The engine's value is fixed-length; an unset one is all zero.
            uint8_t n = 0;
            for (uint8_t k = 0; k < kTablePasswordMax; ++k)
                if (value[k]) n = static_cast<uint8_t>(k + 1);
            std::memcpy(t->storedPasswords[i], value, sizeof value);
            t->storedPasswordLength[i] = n;
        }
        std::memset(value, 0, sizeof value);
    }
}

// Runs before the record is sized, so that size and body are made from the same serials. A closed
// table keeps the numbers it has.
void RefreshSerials(TableRecord* t) {
    if (!TableIsOpen(t) || !t->fields) return;
    for (uint16_t i = 0; i < t->fieldCount; ++i) {
        auto* record = static_cast<schema::AutoEnterRecord*>(t->fields[i].autoEnter);
        if (record && schema::AutoEnterSerialNext(record)) schema::AutoEnterNextSerial(t, record);
    }
}

// The 24 fixed bytes are the type code 4, connection 2, field count 2, flags 2, engine words 8,
// two password lengths 2 and the primary-key length 4. Any change in WriteBody needs the same
// change here, since the size is announced before the body is written.
uint32_t RecordSize(TableRecord* t, FieldLayout layout, uint32_t pkLength) {
    uint32_t size = 24 + DocStringSize(t->fileName) + DocStringSize(t->displayName);
    for (uint16_t i = 0; t->fields && i < t->fieldCount; ++i) {
        const uint32_t f = docrecords::FldRecordSize(&t->fields[i], layout);
        // A field that cannot be sized makes the whole record 0, and TblWriteRecord then stops
        // before it begins the record.
        if (f == 0) return 0;
        size += f;
    }
    if (CarriesTypeName(t->dataSourceType)) size += DocStringSize(EngineTypeName(t->dataSourceType));
    size += FieldOrderLength(t) * 4u + 4;
    const uint32_t sql = QueryTextLength(t);
    // Without query text only the zero length word is stored; the presence word and the
    // assistant's item exist only behind a text.
    size += sql ? sql + 2 + 4 + AsstQueryItemGetSize(t->queryItem) : 2;
    size += SortOrderBlockSize(t);
    size += t->storedPasswordLength[0] + t->storedPasswordLength[1];
    return size + pkLength;
}

// Each step runs only while s is 0, so the first failure skips all later writes and is returned.
// The order is the file format and must stay in step with DocReadTableRecord.
int WriteBody(TableRecord* t, FieldLayout layout, const std::vector<uint8_t>& pk) {
    int s = DocWriteString(t->fileName);
    if (s == 0) s = DocWriteU32(t->dataSourceType);
    if (s == 0) s = DocWriteU16(t->connectionNumber);
    if (s == 0) s = DocWriteString(t->displayName);
    if (s == 0) s = DocWriteU16(t->fields ? t->fieldCount : 0);
    if (s == 0) s = DocWriteU16(t->tableFlags);
    if (s == 0) s = DocWriteU32(t->storedEngineWords[0]);
    if (s == 0) s = DocWriteU32(t->storedEngineWords[1]);
    const uint32_t sql = QueryTextLength(t);
    // The length is stored in 16 bits, so a text of 65536 bytes or more fails the write instead of
    // being cut.
    if (s == 0) s = sql > 0xFFFF ? kDocWriteError : DocWriteU16(static_cast<uint16_t>(sql));
    if (s == 0 && sql) s = DocWriteBytes(t->queryText, sql);
    // The SQL assistant's item follows the text: a presence word, then the item.
    if (s == 0 && sql) s = DocWriteU32(t->queryItem ? 1 : 0);
    if (s == 0 && sql) s = AsstQueryItemWrite(t->queryItem);
    for (uint16_t i = 0; s == 0 && t->fields && i < t->fieldCount; ++i)
        s = docrecords::FldWriteRecord(&t->fields[i], i, layout);
    if (s == 0 && CarriesTypeName(t->dataSourceType)) s = DocWriteString(EngineTypeName(t->dataSourceType));
    const uint16_t order = FieldOrderLength(t);
    for (uint16_t i = 0; s == 0 && i < order; ++i) s = DocWriteU32(t->idArrays[1][i]);
    // This zero ends the field order list and is written even when the list is empty.
    if (s == 0) s = DocWriteU32(0);
    if (s == 0) s = WriteSortOrder(t);
    for (int i = 0; s == 0 && i < 2; ++i) {
        s = DocWriteU8(t->storedPasswordLength[i]);
        if (s == 0 && t->storedPasswordLength[i]) s = DocWriteBytes(t->storedPasswords[i], t->storedPasswordLength[i]);
    }
    if (s == 0) s = DocWriteU32(static_cast<uint32_t>(pk.size()));
    if (s == 0 && !pk.empty()) s = DocWriteBytes(pk.data(), static_cast<uint32_t>(pk.size()));
    return s;
}

// ---- Reading ----------------------------------------------------------------------------

int ReadExact(void* dest, uint32_t n) {
    // The byte count goes in as the wish and comes back as what was read; fewer bytes than asked
    // for is a read error.
    if (n == 0) return kDocOk;
    uint32_t got = n;
    const int s = DocReadBytes(dest, &got);
    return s ? s : (got == n ? kDocOk : kDocReadError);
}

// Bytes the current record still holds.
uint32_t Left() { return DocContext().remaining > 0 ? static_cast<uint32_t>(DocContext().remaining) : 0; }

int ReadQueryText(DocumentRecord* doc, TableRecord* t) {
    uint16_t n = 0;
    if (int s = DocReadU16(&n)) return s;
    if (n == 0) return kDocOk;
    if (n > Left()) return kDocReadError;
    // The extra byte, zero from the fill, ends the text, which is stored without a terminator.
    auto* text = static_cast<char*>(SubAlloc(schema::kZeroFill, n + 1u, doc->segment));
    if (!text) return kDocNoMemory;
    // Attached before the bytes are read, so after a failed read the buffer still belongs to the
    // table.
    t->queryText = text;
    if (int s = ReadExact(text, n)) return s;
    uint32_t itemFlag = 0;
    if (int s = DocReadU32(&itemFlag)) return s;
    if (itemFlag == 0) return kDocOk;
    if (itemFlag != 1) return kDocReadError;
    // The SQL assistant's saved input, kept for the next save.
    return AsstQueryItemRead(&t->queryItem);
}

int ReadFields(DocumentRecord* doc, TableRecord* t, uint16_t count, uint32_t version) {
    // Rejects a count the record cannot hold before memory is taken for it: 100 fields need at
    // least 1600 bytes left.
    if (uint32_t{count} * kFieldRecordMin > Left()) return kDocReadError;
    // A table without fields still gets an array of one zeroed slot, so the pointer is not null
    // while the count is 0.
    const uint32_t slots = count ? count : 1;
    auto* fields = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord) * slots));
    if (!fields) return kDocNoMemory;
    std::memset(fields, 0, sizeof(FieldRecord) * slots);
    // Array and count are set before the fields are read; when one fails, the slots after it are
    // still zero.
    t->fields = fields;
    t->fieldCount = count;
    for (uint16_t i = 0; i < count; ++i)
        if (int s = schema::DocReadTableSubRecord(doc, &fields[i], version)) return s;
    return kDocOk;
}

int ReadTypeName(TableRecord* t) {
    char name[sizeof(DataSourceTypeRecord{}.displayName)] = {};
    uint16_t n = 0;
    if (int s = DocReadU16(&n)) return s;
    // The name must be shorter than the buffer, so the zero-filled array always keeps its
    // terminator.
    if (n >= sizeof name || n > Left()) return kDocReadError;
    if (int s = ReadExact(name, n)) return s;
    // A loadable type is found by its name: its code may differ here.
    const app::EngineLink& link = app::Engine();
    // When no loaded type has the name, or the name is empty, the code read from the file stays.
    for (uint32_t i = 0; name[0] && link.types && i < link.typeCount; ++i)
        if (std::strcmp(link.types[i].displayName, name) == 0) {
            t->dataSourceType = link.types[i].typeCode;
            break;
        }
    return kDocOk;
}

int ReadFieldOrder(TableRecord* t) {
    std::vector<uint32_t> order;
    for (;;) {
        uint32_t id = 0;
        if (int s = DocReadU32(&id)) return s;
        if (id == 0) break;
        // Checked before the id is added, so a table with 3 fields may list 3 ids and a fourth is
        // a read error.
        if (order.size() >= t->fieldCount) return kDocReadError;
        order.push_back(id);
    }
    if (order.empty()) return kDocOk;
    // The list gets a slot for each field, not just for the ids read: 5 fields with ids 7 and 3
    // give 7, 3, 0, 0, 0, and the first zero marks the end for FieldOrderLength.
    auto* list = static_cast<uint32_t*>(dallocGFixed(sizeof(uint32_t) * t->fieldCount));
    if (!list) return kDocNoMemory;
    std::memset(list, 0, sizeof(uint32_t) * t->fieldCount);
    std::memcpy(list, order.data(), order.size() * sizeof(uint32_t));
    t->idArrays[1] = list;
    return kDocOk;
}

int ReadSortOrderBlock(DocumentRecord* doc, TableRecord* t) {
    uint32_t size = 0;
    if (int s = DocReadU32(&size)) return s;
    if (size == 0) return kDocOk;
    if (size > Left()) return kDocReadError;
    auto* block = static_cast<uint8_t*>(SubAlloc(schema::kZeroFill, size + 4, doc->segment));
    if (!block) return kDocNoMemory;
    // The length goes in front of the bytes because SortOrderBlockSize and WriteSortOrder expect a
    // kept block in that form.
    bytes::Put32(block, size);
    // The table does not own the block yet, so a failed read has to free it here.
    if (int s = ReadExact(block + 4, size)) {
        schema::DocHeapFree(block);
        return s;
    }
    // A whole list becomes the default sort; other bytes are kept as they
    // came, for the next save.
    if (docfile::ListWhole(block + 4, size)) {
        t->defaultSort = docfile::ListFromBytes(block + 4, size);
        schema::DocHeapFree(block);
        return t->defaultSort ? kDocOk : kDocNoMemory;
    }
    t->sortOrderBlock = block;
    return kDocOk;
}

int ReadPasswords(TableRecord* t) {
    for (int i = 0; i < 2; ++i) {
        uint8_t n = 0;
        if (int s = DocReadU8(&n)) return s;
        // The length is checked before it is stored or used, as the bytes go straight into a fixed
        // buffer.
        if (n > kTablePasswordMax) return kDocReadError;
        t->storedPasswordLength[i] = n;
        if (int s = ReadExact(t->storedPasswords[i], n)) return s;
    }
    return kDocOk;
}

// The property belongs to the open engine table; the save asks for it again.
int SkipPrimaryKeyProperty() {
    // The bytes must still be consumed, so that the record is read to its end.
    uint32_t n = 0;
    if (int s = DocReadU32(&n)) return s;
    if (n > Left()) return kDocReadError;
    std::vector<uint8_t> skipped(n);
    return ReadExact(skipped.data(), n);
}

void EmptyTable(DocumentRecord* doc, TableRecord* t) {
    // Both buffers are cleared in full because a later read fills only the stored length and would
    // leave old bytes behind it.
    std::memset(t->storedPasswords, 0, sizeof t->storedPasswords);
    schema::TblFreeRecord(doc, t);
}

}  // namespace

// Asks the engine for the primary-key property on each call, but does not refresh passwords or
// serials as TblWriteRecord does.
uint32_t TblRecordSize(DocumentRecord*, TableRecord* table, FieldLayout layout) {
    if (!table) return 0;
    return RecordSize(table, layout, static_cast<uint32_t>(PrimaryKeyProperty(table).size()));
}

// Refreshing comes first because it can change lengths. The primary-key property is then fetched
// once and used for both size and body, so the two cannot differ. Without the design right the
// passwords are written as the table holds them.
int TblWriteRecord(DocumentRecord*, TableRecord* table, bool designRight, FieldLayout layout) {
    if (!table) return kDocWriteError;
    if (designRight) RefreshPasswords(table);
    RefreshSerials(table);
    const std::vector<uint8_t> pk = PrimaryKeyProperty(table);
    const uint32_t size = RecordSize(table, layout, static_cast<uint32_t>(pk.size()));
    if (size == 0) return kDocWriteError;
    if (int s = DocBeginRecord(size, docfile::kRecTable)) return s;
    return WriteBody(table, layout, pk);
}

// Reads in the order WriteBody writes, after emptying the table. The first failure ends the
// reading and is returned, with the table filled as far as it got.
int DocReadTableRecord(DocumentRecord* doc, TableRecord* table, uint32_t payloadLength, uint32_t version) {
    if (!doc || !table) return kDocReadError;
    (void)payloadLength;  // the record framing holds the length
    EmptyTable(doc, table);
    uint16_t fieldCount = 0;
    int s = DocReadString(table->fileName, sizeof table->fileName);
    if (s == 0) s = DocReadU32(&table->dataSourceType);
    if (s == 0) s = DocReadU16(&table->connectionNumber);
    if (s == 0) s = DocReadString(table->displayName, sizeof table->displayName);
    if (s == 0) s = DocReadU16(&fieldCount);
    if (s == 0) s = DocReadU16(&table->tableFlags);
    if (s == 0) s = DocReadU32(&table->storedEngineWords[0]);
    if (s == 0) s = DocReadU32(&table->storedEngineWords[1]);
    if (s == 0) s = ReadQueryText(doc, table);
    if (s == 0) s = ReadFields(doc, table, fieldCount, version);
    if (s == 0 && CarriesTypeName(table->dataSourceType)) s = ReadTypeName(table);
    // Older files end the record earlier; what they lack keeps its default.
    if (s == 0 && Left()) s = ReadFieldOrder(table);
    if (s == 0 && Left()) s = ReadSortOrderBlock(doc, table);
    if (s == 0 && Left()) s = ReadPasswords(table);
    if (s == 0 && Left()) s = SkipPrimaryKeyProperty();
    if (s == 0) s = DocCheckRecordComplete();
    return s;
}

// When full is false only the calculation table is written. Otherwise each section storage must be
// opened before its entries are added, as the entries and records that follow go into it.
int DocWriteTableSection(DocumentRecord* doc, bool full, bool designRight, DocDirectoryEntry* calcEntries) {
    if (!doc) return kDocWriteError;
    if (!full) return docrecords::DocWriteCalcTable(doc, calcEntries);
    uint32_t id = 0;
    int s = DocOpenSectionStorage(docfile::kTable);
    for (uint16_t i = 1; s == 0 && i <= doc->tableCount; ++i) {
        // The directory number is the table's 1-based position, so the first table is entry 1
        // although it sits at index 0.
        s = DocAddDirEntry(&id, i);
        if (s == 0) s = TblWriteRecord(doc, doc->tables[i - 1], designRight);
    }
    if (s == 0) s = docrecords::DocWriteCalcTable(doc, calcEntries);
    if (s == 0) s = DocOpenSectionStorage(docfile::kAuxTable);
    // The section is opened even without a variable table and then stays empty; the same holds for
    // the calculation instances below.
    if (s == 0 && doc->variableTable) {
        s = DocAddDirEntry(&id, 1);
        if (s == 0) s = TblWriteRecord(doc, doc->variableTable, designRight);
    }
    if (s == 0) s = DocOpenSectionStorage(docfile::kGhostTable);
    if (s == 0 && doc->calcInstances && doc->calcInstances->count) {
        s = DocAddDirEntry(&id, 1);
        if (s == 0) s = schema::CalcInstanceWriteRecord(doc, &docsupport::DocStoredViewReference, doc);
    }
    return s;
}

}  // namespace docio
