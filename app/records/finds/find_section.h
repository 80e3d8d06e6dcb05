// The FIND section of the document file: one type-10 record per find,
// record n holding find n (the list is compacted before a save). Written
// in the current form only; records of older files are read and, where
// they kept condition texts, compiled.
#pragma once

#include <cstdint>

#include "document_records.h"

struct ExpressionList;

namespace finds {

struct FindRecord;

// An expression list (a find's sort, special or top/lowest keys) as it is
// stored: a u32 byte size and the block (its own handle written as 0), or
// a u32 0 for none. Bytes of the block (0 for none) and of its stored form.
uint32_t ListBytes(const ExpressionList* list);
uint32_t ListBlockSize(const ExpressionList* list);
int ListBlockWrite(const ExpressionList* list);
// Reads a stored list of the current form into a new moveable block (its
// handle and size set); *list is null for none. 0, a read status, or 2 for
// a block that is not a whole list.
int ListBlockRead(ExpressionList** list);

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
