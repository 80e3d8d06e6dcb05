// Auto-enter definitions of fields: the record, the checks made when one is
// set, the value put into a record, serial numbers kept as engine
// sequences, and the definition's form in the document file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "document_records.h"

namespace schema {

enum AutoEnterKind : uint8_t {
    kAutoLastValue = 1,
    kAutoSerial = 2,
    kAutoCreationDate = 3,
    kAutoCreationTime = 4,
    kAutoData = 5,
    kAutoCreationFormula = 6,
    kAutoModificationDate = 7,
    kAutoModificationTime = 8,
    kAutoModificationFormula = 9,
};

// In the document's segment; kind 5 keeps its text behind the fixed part.
struct AutoEnterRecord {
    uint8_t kind;
    uint16_t payloadLength;  // 12 serial, text + 1 data, 4 formula kinds, else 0
    uint32_t sequenceId;     // serial: the engine's sequence
    uint32_t nextValue;
    uint32_t increment;
    uint8_t* formula;        // kinds 6 and 9 (pointer-sized in memory)
    char text[1];            // kind 5, zero-terminated
};

// Results of AutoEnterBuild.
inline constexpr int kAutoNotApplied = -9910;
inline constexpr int kAutoSerialTooLong = -9913;
inline constexpr int kAutoDataBadSize = -9917;
inline constexpr int kAutoDataNotNumber = -9916;
inline constexpr int kAutoDataNotDate = -9915;
inline constexpr int kAutoDataNotTime = -9914;
inline constexpr int kAutoTimeWrongType = -9918;
inline constexpr int kAutoDateWrongType = -9919;
inline constexpr int kAutoSerialWrongType = -9920;
inline constexpr int kAutoFormulaWrongType = 33057;
inline constexpr int kAutoUnknownKind = 32769;

// Entry options of a field.
inline constexpr uint16_t kEntryInOldRecords = 0x02;
inline constexpr uint16_t kEntryInNewRecords = 0x04;
// Option flags asking for the field's engine sequence to be written/deleted.
inline constexpr uint16_t kFieldWriteSequence = 0x1000;
inline constexpr uint16_t kFieldDeleteSequence = 0x2000;
inline constexpr uint16_t kFieldHasAutoEnter = 0x0004;
// Record states of a row: a new record.
inline constexpr int kRecordNew = 3;
inline constexpr int kRecordUnknown = -1;  // no row: taken as new

// source: kind 2 two u32 (next value, increment), kind 5 the text, kinds 6
// and 9 a formula block; null for kind 0 or out of memory.
AutoEnterRecord* AutoEnterNew(uint8_t kind, const void* source, uint16_t segment);
void AutoEnterFree(AutoEnterRecord* record);
AutoEnterRecord* AutoEnterCopy(const AutoEnterRecord* record);
AutoEnterRecord* AutoEnterCopyTo(const AutoEnterRecord* record, uint16_t segment);
AutoEnterRecord* AutoEnterGet(const FieldRecord* field);
// The next-value word of a serial definition, null for other kinds.
uint32_t* AutoEnterSerialNext(AutoEnterRecord* record);
// For the definition dialogs: the record's kind (0, status -1, when there is
// none; else status 0) and, for kind 5 its text and for kinds 6 and 9 its
// formula block, a copy in the record's segment (MemFreePtr) in *copy (null
// for the other kinds). 1, or 0 when the copy cannot be allocated.
int AutoEnterForEdit(const AutoEnterRecord* record, uint8_t* kind, int* status, void** copy);
// Checks record against the field (of table), sets the field's storage size
// and attaches the record. Null record: only the storage size. 0 or a status.
int AutoEnterBuild(TableRecord* table, AutoEnterRecord* record, FieldRecord* field);

// Computes the value for a record in recordState and stores it in target
// (capacity bytes). 0 or -9910.
int AutoEnterApply(DocumentRecord* doc, uint32_t fieldId, RecordBuffer* target, uint32_t capacity, int recordState);
// Modification kinds; with a change buffer the old value is appended at
// *changePosition first. Whether the stored value changed.
bool AutoEnterApplyOnModify(DocumentRecord* doc, uint32_t fieldId, RecordBuffer* target, uint32_t capacity,
                            int recordState, uint8_t* changeBuffer, uint32_t* changePosition);
// Next value and increment of a serial definition from the engine.
int AutoEnterNextSerial(TableRecord* table, AutoEnterRecord* record);
// Reconciles the field's serial definition with the engine's sequence. 1, or
// 0 when a definition was dropped on a failure.
int TblSyncFieldSequence(TableRecord* table, FieldRecord* field);
int TblSyncSequences(DocumentRecord* doc, TableRecord* table);
// The field's value in its table's last-record image as display text (the
// records' formatting; format as they take it), offered for a new record
// (kRecordNew, or kRecordUnknown without a row): the characters written, or
// -1 for memos and pictures, another record state or when the table keeps
// no image. An empty value gives "" and 0.
int FldFormatCurrentValue(DocumentRecord* doc, uint32_t fieldId, int recordState, char* text, int size, int format);
// Copies image (its first u32 is its length) into the table's last-record
// block when the table has one.
void TblKeepLastRecord(TableRecord* table, const RecordBuffer* image);

// File form (inside a field definition, on the document file context).
uint32_t AutoEnterStoredSize(const AutoEnterRecord* record);
int AutoEnterWrite(const AutoEnterRecord* record);
int AutoEnterRead(uint32_t version, uint16_t segment, AutoEnterRecord** record);

}  // namespace schema
