// Tables of a document and the engine: the field list of an open table,
// attaching a freshly opened engine table to a table record, opening a
// stored table (with its candidate paths for a moved document) and the
// rights that decide how it is opened.
#pragma once

#include <cstdint>
#include <string>

#include "document_records.h"

namespace docopen {

// Results of DocOpenDocTable besides 0 and the engine's own statuses.
inline constexpr int kOpenNoDriver = -9996;
inline constexpr int kOpenNotFound = -1001;
inline constexpr int kOpenNoFieldList = -9995;
inline constexpr int kOpenGaveUp = 3;
// Message shown when a NORMTABLE table's file is missing.
inline constexpr int kMsgNormTableMissing = 33632;
inline constexpr int kMsgNoWriteAccess = -9820;
// The table file ends before the records its header counts (shown once, at open).
inline constexpr int kMsgCountBeyondFile = -9816;
// Open answer bit: the driver found the header counting records the file lacks.
inline constexpr uint32_t kAnswerCountBeyondFile = 0x1000;

// Reader flags (of the document load) that DocOpenDocTable reads.
inline constexpr uint32_t kReaderNoIndexCreate = 0x10;
inline constexpr uint32_t kReaderNoSql = 0x02;
inline constexpr uint32_t kReaderDriverTable = 0x80;

// Access flags handed to the engine's open.
inline constexpr uint32_t kAccessReadOnly = 0x01;
inline constexpr uint32_t kAccessNormal = 0x08;
inline constexpr uint32_t kAccessNoIndexCreate = 0x10;
inline constexpr uint32_t kAccessDriverTable = 0x20;

// Table access marks recorded from the engine's answer.
inline constexpr uint16_t kMarkReadOnly = 0x8000;
inline constexpr uint16_t kMarkMemoMissing = 0x4000;
inline constexpr uint16_t kMarkState = 0x0001;

// Puts the engine's descriptor of a field (engine field `number`) into the
// part of a field record that comes from the engine.
void FldTakeDescriptor(FieldRecord& f, const FieldDescriptor& d, uint32_t number);
// Whether two field names of the table are the same under its data source's
// rules (without an answer from the driver, without case).
bool TblSameFieldName(const TableRecord* t, const char* a, const char* b);

// Reads the open table's field descriptors into its field array. With
// `match` each engine field goes to the record of the same name (else the
// last empty-named record met, else a new one at the end), keeping what the
// document knows of the field; without it the n-th descriptor fills the
// n-th record and a shorter list shrinks the array. 1, or 0 (nothing
// changed) when the list cannot be read or memory runs out.
int TblLoadFieldList(TableRecord* table, int match);

// Points table t at a file (or other source) of data-source type row
// typeIndex: its name, the type's code and caps word.
void TblSetSource(TableRecord* t, const char* name, uint32_t typeIndex);

// Attach flags.
inline constexpr uint32_t kAttachNoRecordCount = 0x04;
inline constexpr uint32_t kAttachNoScriptWrapper = 0x40;
struct AttachOptions {
    uint16_t flags = 0;
    uint16_t kind = 0;
};
// Fills table `tableId` of doc from an open engine table (options.flags
// bit 0x01: the engine's open answered read-only): name, type,
// query text, property map and connection are taken over; its display
// name made unique, its fields loaded, its record count read (unless
// kAttachNoRecordCount) and its record buffer built. 1, or 0 after closing
// everything it was given.
int TblAttach(DocumentRecord* doc, uint16_t tableId, const char* name, TableHandle* engineTable, uint32_t typeIndex,
              EngineConnectionRecord* connection, char* queryText, void* propertyMap, AttachOptions options,
              uint32_t attachFlags);

// Rights of the document's users list (null: no list).
bool TblUserMayWrite(const void* privileges, const char* tableName);
bool DocPrivilegesAllowAll(const void* privileges);
// The current (or first) user's design right with a users list, else the
// current view's design access.
bool DocUserHasDesignRight(const DocumentRecord* doc);

// The document's folder for relocating its tables, and whether the
// document was moved (its stored path differs from where it was read).
struct OpenContext {
    std::string documentPath;     // where the document file is now
    std::string storedPath;       // the path DOCINFO recorded (empty: same)
    uint32_t readerFlags = 0;
};

// Opens table n (1-based) of doc. access receives the engine's answer
// bits; pathDiffers is set when the table was found at its other candidate
// path (which is then stored). 0, kOpenNoDriver, kOpenNotFound,
// kOpenNoFieldList, kOpenGaveUp or an engine status.
int DocOpenDocTable(DocumentRecord* doc, uint16_t n, uint32_t* access, int* pathDiffers, const OpenContext& context,
                    int readOnly);

// Closes the open engine tables of a document and frees it with its segment.
void DocCloseAndDestroy(DocumentRecord* doc);

}  // namespace docopen
