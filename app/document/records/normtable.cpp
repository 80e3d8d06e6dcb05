// NORMTABLE records (type 25, older type 22).
#include "normtable.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "byte_order.h"
#include "doc_file.h"
#include "vlmrexpr.h"

namespace docrecords {

namespace {

// One value fewer than there are fields: five fields have four values. The test for zero keeps the
// subtraction from wrapping to a huge count.
uint32_t ValueCount(uint16_t fieldCount) { return fieldCount ? fieldCount - 1u : 0u; }

// A negative remainder counts as nothing left, so it cannot turn into a large unsigned number.
uint32_t Remaining() {
    const int32_t left = DocContext().remaining;
    return left > 0 ? static_cast<uint32_t>(left) : 0;
}

// A table without a block is written as zeros of the same length, so the record still fills the
// size announced for it.
int WriteWordsAndValues(const TableRecord* t) {
    const auto* block = static_cast<const uint8_t*>(t->temporaryBlock);
    const uint32_t values = ValueCount(t->fieldCount);
    int s = DocWriteU16(block ? bytes::Get16(block) : 0);
    if (s == 0) s = DocWriteU16(block ? bytes::Get16(block + 2) : 0);
    for (uint32_t i = 0; s == 0 && i < values; ++i) s = DocWriteU32(block ? bytes::Get32(block + 4 + 4 * i) : 0);
    return s;
}

// Reads the two words and `values` values into a new block of the table.
int ReadWordsAndValues(TableRecord* t, uint16_t fieldCount) {
    const uint32_t values = ValueCount(fieldCount);
    // Checked before the allocation, so a damaged field count cannot ask for memory the record
    // could never fill: 65535 fields would need 262140 bytes.
    if (4u + 4u * values > Remaining()) return -1;
    auto* block = static_cast<uint8_t*>(dallocGFixed(NormBlockSize(fieldCount)));
    if (!block) return 1;
    uint32_t n = 4u + 4u * values;
    int s = DocReadBytes(block, &n);
    if (s == 0 && n != 4u + 4u * values) s = -1;
    if (s != 0) {
        dfreeGFixed(block);
        return s;
    }
    // The table's old block is replaced only after a complete read; on failure the table keeps it.
    dfreeGFixed(t->temporaryBlock);
    t->temporaryBlock = block;
    return 0;
}

}  // namespace

uint32_t NormBlockSize(uint16_t fieldCount) { return 4u + 4u * ValueCount(fieldCount); }

// One record holds all the norm tables back to back, so their sizes are summed. Zero means that
// there are none, since each adds at least 18 bytes.
uint32_t NormTableRecordSize(const DocumentRecord* doc) {
    uint32_t size = 0;
    for (uint16_t i = 0; doc && i < doc->tableCount; ++i) {
        const TableRecord* t = doc->tables[i];
        if (!TblIsNormTable(t)) continue;
        // The 18 covers the source type, connection number, field count, flags and two engine
        // words. The block takes four bytes per field, its two leading words standing in for the
        // missing last value: three fields give 12 + 18 = 30 beside the names.
        size += DocStringSize(t->fileName) + DocStringSize(t->displayName) + 4u * t->fieldCount + 18;
    }
    return size;
}

// The directory entry is added even when no table qualifies; it then has no record.
int NormTableWriteSection(const DocumentRecord* doc) {
    int s = DocOpenSectionStorage("NORMTABLE");
    uint32_t id = 0;
    if (s == 0) s = DocAddDirEntry(&id, 1);
    const uint32_t size = NormTableRecordSize(doc);
    if (s != 0 || size == 0) return s;
    s = DocBeginRecord(size, kRecNormTable);
    for (uint16_t i = 0; s == 0 && i < doc->tableCount; ++i) {
        const TableRecord* t = doc->tables[i];
        // This must pick the same tables as NormTableRecordSize, or the bytes written would not
        // match the announced size.
        if (!TblIsNormTable(t)) continue;
        s = DocWriteString(t->fileName);
        if (s == 0) s = DocWriteU32(t->dataSourceType);
        if (s == 0) s = DocWriteU16(t->connectionNumber);
        if (s == 0) s = DocWriteString(t->displayName);
        if (s == 0) s = DocWriteU16(t->fieldCount);
        if (s == 0) s = DocWriteU16(t->tableFlags);
        if (s == 0) s = DocWriteU32(t->storedEngineWords[0]);
        if (s == 0) s = DocWriteU32(t->storedEngineWords[1]);
        if (s == 0) s = WriteWordsAndValues(t);
    }
    return s;
}

// The record has neither a table count nor table numbers: its parts are matched to the tables
// purely by order. The document's tables must therefore already be loaded and recognised by
// TblIsNormTable.
int NormTableRead(DocumentRecord* doc, uint32_t, uint32_t version) {
    if (!doc) return -1;
    int s = 0;
    for (uint16_t i = 0; s == 0 && i < doc->tableCount; ++i) {
        TableRecord* t = doc->tables[i];
        if (!TblIsNormTable(t)) continue;
        uint16_t fieldCount = 0;
        s = DocReadString(t->fileName, sizeof t->fileName);
        if (s == 0) s = DocReadU32(&t->dataSourceType);
        if (s == 0) s = DocReadU16(&t->connectionNumber);
        if (s == 0) s = DocReadString(t->displayName, sizeof t->displayName);
        if (s == 0) s = DocReadU16(&fieldCount);
        if (s == 0 && version > kVersionNormAliasWord) {
            // The table's option bits stay as its TABLE record gave them.
            uint16_t alias = 0;
            s = DocReadU16(&alias);
            // The high byte comes from the file and the low byte from the table: 0x1234 read over
            // 0x5678 gives 0x1278.
            if (s == 0) t->tableFlags = static_cast<uint16_t>((alias & 0xFF00) | (t->tableFlags & 0x00FF));
        }
        if (s == 0 && version > kVersionNormTableWords) s = DocReadU32(&t->storedEngineWords[0]);
        if (s == 0 && version > kVersionNormTableWords) s = DocReadU32(&t->storedEngineWords[1]);
        if (s == 0) s = ReadWordsAndValues(t, fieldCount);
    }
    return s;
}

// The older record holds only the words and values, so the length of each block follows from the
// field count the table already has.
int NormTableReadOld(DocumentRecord* doc, uint32_t) {
    if (!doc) return -1;
    int s = 0;
    for (uint16_t i = 0; s == 0 && i < doc->tableCount; ++i) {
        TableRecord* t = doc->tables[i];
        if (!TblIsNormTable(t)) continue;
        s = ReadWordsAndValues(t, t->fieldCount);
        // Tables marked as scratch here are passed over by NormTableOldestDate.
        if (s == 0) t->tableFlags |= kTableUserWrites | kTableScratch;
    }
    if (s == 0) doc->knownOnDisk = 0;
    return s;
}

// Returns an empty text when no table qualifies, and "<unknown>" as soon as one file's time cannot
// be read, since that file might be the oldest.
std::string NormTableOldestDate(const DocumentRecord* doc, FileTimeReader lastWrite, void* user) {
    bool any = false, known = true;
    int64_t oldest = 0;
    for (uint16_t i = 0; doc && i < doc->tableCount; ++i) {
        const TableRecord* t = doc->tables[i];
        if (!TblIsNormTable(t) || (t->tableFlags & kTableScratch)) continue;
        int64_t seconds = 0;
        if (!lastWrite || !lastWrite(t->fileName, &seconds, user)) {
            known = false;
        } else if (!any || seconds < oldest) {
            oldest = seconds;
        }
        any = true;
    }
    if (!any) return {};
    const time_t when = static_cast<time_t>(oldest);
    struct tm parts {};
    if (!known || !localtime_r(&when, &parts)) return "<unknown>";
    char text[32];
    // Months count from 0 and years from 1900 in struct tm, so 5 March 2004 gives "3/5/04".
    std::snprintf(text, sizeof text, "%d/%d/%02d", parts.tm_mon + 1, parts.tm_mday, (parts.tm_year + 1900) % 100);
    return text;
}

}  // namespace docrecords
