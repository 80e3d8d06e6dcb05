// NORMTABLE records: the tables whose data the document manages itself
// (table option bit 0x02), all of them in one record.
//
// A NORMTABLE table's own block (`temporaryBlock`, dallocGFixed) holds
// {u16 word 1, u16 word 2, (field count - 1) x u32 values}.
#pragma once

#include <cstdint>
#include <string>

#include "document_records.h"

namespace docrecords {

inline constexpr uint16_t kTableNormTable = 0x02;
inline constexpr uint16_t kTableUserWrites = 0x01;
inline constexpr uint16_t kTableScratch = 0x08;
inline constexpr uint16_t kRecNormTable = 25;
inline constexpr uint16_t kRecOldNormTable = 22;
// Files up to these versions lack the alias word / the table words.
inline constexpr uint32_t kVersionNormAliasWord = 0x80000015u;
inline constexpr uint32_t kVersionNormTableWords = 0x80000024u;

inline bool TblIsNormTable(const TableRecord* t) { return t && (t->tableFlags & kTableNormTable); }
// Bytes of a table's block for its field count.
uint32_t NormBlockSize(uint16_t fieldCount);

uint32_t NormTableRecordSize(const DocumentRecord* doc);
// Opens NORMTABLE, adds entry 1 and, when a table is a NORMTABLE table,
// writes one record describing all of them (else the stream stays empty).
int NormTableWriteSection(const DocumentRecord* doc);
// Reads a type-25 record (header read): the blocks of the NORMTABLE tables
// are allocated anew. -1 when the record does not hold what it announces.
int NormTableRead(DocumentRecord* doc, uint32_t payloadLength, uint32_t version);
// The older type-22 record: words and values only; the tables become
// writable scratch tables and the document is not known on disk.
int NormTableReadOld(DocumentRecord* doc, uint32_t payloadLength);

// The date the table-dates question shows: the oldest last-write time of the
// files of the NORMTABLE tables that are not scratch tables, as
// month/day/yy. lastWrite gives a file's time in seconds since 1970 (false
// when it cannot). Empty when there is no such table; "<unknown>" when the
// oldest time cannot be had or converted.
using FileTimeReader = bool (*)(const char* path, int64_t* seconds, void* user);
std::string NormTableOldestDate(const DocumentRecord* doc, FileTimeReader lastWrite, void* user);
// The file system's last-write time of a file.
bool NormTableFileLastWrite(const char* path, int64_t* seconds, void* user);

// Gives table n a new scratch file "UNDK<hex>.DBF" in the TEMP folder, of
// data-source type 7 and without a connection, and has it created from the
// table's fields by the records subsystem's table creation. A table made is the document's own scratch
// table (kTableTemporary: its file goes with it); the claimed file goes when
// nothing was made or the driver chose another name. The creation's status;
// -1 for a table the document does not have.
inline constexpr uint32_t kTypeCodeScratchDbase = 7;
int TblCreateTempTable(DocumentRecord* doc, uint16_t tableId);

// Asks, when there are such tables, about the date above (message 33690,
// buttons 33695 to 33697); the first answer clears the record count of
// every NORMTABLE table. Always 1.
inline constexpr int kMsgTableDates = 33690;
inline constexpr int kButtonTableDatesFirst = 33695;
int DocAskTableDates(DocumentRecord* doc, FileTimeReader lastWrite = &NormTableFileLastWrite, void* user = nullptr);

}  // namespace docrecords
