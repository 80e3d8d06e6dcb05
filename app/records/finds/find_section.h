// The FIND section of the document file: one type-10 record per find,
// record n holding find n (the list is compacted before a save). Written
// in the current form only; records of older files are read and, where
// they kept condition texts, compiled.
#pragma once

#include <cstdint>

#include "doc_file.h"
#include "document_records.h"

struct ExpressionList;

namespace finds {

struct FindRecord;

// An expression list (a find's sort, special or top/lowest keys) as it is
// stored: the document file's list block.
using docfile::ListBlockRead;
using docfile::ListBlockSize;
using docfile::ListBlockWrite;
using docfile::ListBytes;

inline constexpr uint16_t kFindRecordType = 10;

// Bytes of the record's payload.
uint32_t FindRecordSize(const FindRecord* find);
// Begins the record and writes its fields; 0 or the writer's status (2
// for a find whose conditions cannot be packed).
int FindWriteRecord(const FindRecord* find);
// Opens the section and writes every find with its directory entry.
int FindSectionWrite(DocumentRecord* doc);
// Reads one record (its header read) of a file whose version word is
// `version` into a zeroed find; 0 or a status. On failure the find is
// cleared.
int FindReadRecord(DocumentRecord* doc, FindRecord* find, uint32_t version);
// Reads every record of the section of the open file into the document's
// list (the loader hands records over one by one instead); 0 or the first
// failing status.
int FindSectionRead(DocumentRecord* doc, uint32_t version);
// Installs the section's writer and reader with the document file.
void InstallFindSection();

}  // namespace finds
