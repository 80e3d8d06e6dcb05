// Import and export parameter records: where the other file is and of which
// data-source type, its format options, and the field-id map between it and
// the document. The Import and Export commands fill one from their dialogs;
// a recorded Import or Export step keeps a copy as its data, stored inside
// the document's MACRO records in the forms below, so that the step runs
// again without dialogs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document_records.h"
#include "driver_interface.h"
#include "field_id_map.h"
#include "qengine_text.h"
#include "table_source.h"

namespace transfer {

// Sizes announced in front of the stored records.
inline constexpr uint32_t kImportRecordSize = 1403;
inline constexpr uint32_t kExportRecordSize = 216;
inline constexpr uint32_t kLocationSize = 709;
inline constexpr uint32_t kFormatOptionsSize = 20;
// The packed blocks of older documents.
inline constexpr uint32_t kOldExportSize = 174;
inline constexpr uint32_t kOldImportSize = 674;

// Document file versions that change the stored forms.
inline constexpr uint32_t kVersionOldTableRecord = 0x80000052u;  // before: the source table is a record of its own
inline constexpr uint32_t kVersionOldFixedFields = 0x80000053u;  // from: fixed-length entries in the old forms
inline constexpr uint32_t kVersionOldFormsEnd = 0x80000100u;     // before: the packed forms
inline constexpr uint32_t kVersionParamRecords = 0x80000117u;    // from: the current forms
inline constexpr uint32_t kVersionKindCode = 0x80000128u;        // from: the kind code is stored

// Reader results besides 0 and the record reader's statuses.
inline constexpr int kParamsNoMemory = 1;
inline constexpr int kParamsMalformed = 2;
inline constexpr int kParamsUnknownType = -9985;

inline constexpr uint32_t kDefaultTypeCode = 7;  // dBASE IV
inline constexpr uint32_t kMaxStoredConnections = 128;
inline constexpr size_t kPathMax = 260;

// Export option word: the view's found set in its order (else the whole
// table in stored order); a stored step runs without its dialog.
inline constexpr uint32_t kExportFoundSet = 3;
inline constexpr uint32_t kExportWithoutDialog = 0x2;

// How a type's format options are kept: delimited text and the other
// built-in file sources (1), every other type (2), fixed-length text (3).
enum class FormatForm { kTextOptions = 1, kTwoWords = 2, kFixedLength = 3 };

// The format options of a location. Which members count depends on the
// form of the location's type.
struct FormatOptions {
    // Form 1: the field separator and two words (the OEM flag and the
    // names-line flag of delimited text).
    uint8_t separator = 0;
    uint32_t textWord1 = 0;
    uint32_t textWord2 = 1;
    // Form 2.
    uint32_t words[2] = {};
    // Form 3: the field layout (owned; AllocFixedLengthFieldInfo), its count,
    // the OEM word and the flag set when the layout came from the file's
    // first line.
    FixedLengthFieldRecord* fixedFields = nullptr;
    uint32_t fixedCount = 0;
    uint32_t fixedOem = 0;
    uint32_t fixedFromFirstLine = 0;
};

// The other file: the table location of the file dialogs (type index,
// path, what is open on it, the connection), its type code, and the
// connection's position in the document's connection list while the step is
// written or just read (0: none).
struct TransferLocation {
    schema::ATableSpec tableSpec{};
    uint32_t typeCode = kDefaultTypeCode;
    uint32_t storedConnection = 0;
    TransferLocation() { tableSpec.typeIndex = schema::kSourceNoType; }
};

struct ImportParams {
    // Source id: a field of the source table; target id: a field of the document.
    schemaops::FieldIdMap map;
    TransferLocation source;
    FormatOptions format;
    // The source schema seen when the parameters were made, with its own
    // field array (blocks in `segment`); field n has the links 0x10000 + n.
    TableRecord sourceTable{};
    uint16_t segment = 0;
};

struct ExportParams {
    uint16_t storedWord = 0;  // kept for the Export dialog
    uint32_t options = 0;     // kExportFoundSet, kExportWithoutDialog
    std::unique_ptr<TransferLocation> target;
    std::unique_ptr<FormatOptions> format;
    // Source id: a field of the document; target id: a field of the new file.
    schemaops::FieldIdMap map;
};

// ---- Types ----------------------------------------------------------------------------

// The installed type of a code, or null.
const DataSourceTypeRecord* TypeOfCode(uint32_t typeCode);
// The row of the engine's type table, or null for one it does not have.
const DataSourceTypeRecord* TypeRow(int typeIndex);
// The type record's text-file kinds.
inline constexpr uint32_t kTextFixedLength = 1;
inline constexpr uint32_t kTextDelimited = 2;
// The form the type keeps its options in (form 2 for an unknown type).
FormatForm FormatFormOf(uint32_t typeCode);
// 1 for fixed-length text, plus 2 for a built-in file source (typed by the
// target), plus 4 for a driver's table type.
uint32_t KindCodeOf(uint32_t typeCode);
// The type code an older document wrote, as this program numbers it.
uint32_t ConvertOldTypeCode(uint32_t oldCode);

// ---- Lifetime -------------------------------------------------------------------------

// Defaults: option flags 1 (add records), type code 7, no map. The source
// table's fields will live in `segment`.
std::unique_ptr<ImportParams> ImportParamsCreate(uint16_t segment);
// Frees the map, the source table's fields and the fixed-length entries
// (null allowed).
void ImportParamsFree(std::unique_ptr<ImportParams> params);
// Everything the record owns, the record itself kept.
void ImportParamsClear(ImportParams* params);
// Copies the source table (ImportParamsSetTable), the map, the location and
// a fresh copy of the fixed-length entries; false when memory ran out (the
// destination holds what was made).
bool ImportParamsCopy(ImportParams* destination, const ImportParams& source);
// Replaces the destination's source table by a copy of `source` whose n-th
// field carries the links 0x10000 + n; false without memory.
bool ImportParamsSetTable(ImportParams* destination, const TableRecord& source);

// A new export: location and options blocks, option word 0, form 1 with
// the locale's list separator, 0 and 1.
std::unique_ptr<ExportParams> ExportParamsCreate();
void ExportParamsFree(std::unique_ptr<ExportParams> params);
// Copies everything, the destination's location and options blocks kept
// and filled; false when memory ran out.
bool ExportParamsCopy(ExportParams* destination, const ExportParams& source);

const char* ImportParamsPath(const ImportParams* params);
const char* ExportParamsPath(const ExportParams* params);

// A fresh copy of n fixed-length entries (null for none); `ok` false when
// memory ran out.
FixedLengthFieldRecord* CopyFixedFields(const FixedLengthFieldRecord* fields, uint32_t n, bool* ok);

// ---- Stored forms -----------------------------------------------------------------
// Through the document file's record writer and reader, little-endian. A
// step without a record is the single u32 0. Writers answer 0 or the first
// error of the record writer (2 for a fixed-length layout with a count and
// no entries); readers 0, the reader's status, 1 when memory ran out, 2 for
// a malformed record, -9985 for a type code no installed type has. A reader
// that fails leaves what it made in the record, freed with it.

uint32_t FormatOptionsStoredSize(const FormatOptions& options, FormatForm form);
int FormatOptionsWrite(const FormatOptions& options, FormatForm form);
int FormatOptionsRead(FormatOptions* options, FormatForm form);

uint32_t ImportParamsStoredSize(const ImportParams* params);
int ImportParamsWrite(const ImportParams* params);
// `out` is null for a step without a record; the source table's fields are
// read into the document's segment.
int ImportParamsRead(std::unique_ptr<ImportParams>* out, DocumentRecord* doc, uint32_t version);

uint32_t ExportParamsStoredSize(const ExportParams* params);
int ExportParamsWrite(const ExportParams* params);
int ExportParamsRead(std::unique_ptr<ExportParams>* out, uint32_t version);

// ---- Connections of stored steps ------------------------------------------------

// Before the document is written (direction 0) a step's connection becomes
// its 1-based position in the connection table being written (appended
// when fewer than 128 are listed; 0 when the table is full). After the
// document was read (direction 1) a position n becomes the document's n-th
// connection record, or none when n is beyond the count.
inline constexpr int kConnectionsBeforeWrite = 0;
inline constexpr int kConnectionsAfterRead = 1;
struct StepConnections {
    std::vector<EngineConnectionRecord*> table;  // before writing: the table being written
    EngineConnectionRecord* const* read = nullptr;  // after reading: the document's records
    uint16_t readCount = 0;
};
void LocationStepConnection(TransferLocation* location, StepConnections* connections, int direction);
void ImportStepConnection(ImportParams* params, StepConnections* connections, int direction);
void ExportStepConnection(ExportParams* params, StepConnections* connections, int direction);
// Every Import and Export step record of a document, as its macros hold them.
struct StepRecords {
    std::vector<ImportParams*> imports;
    std::vector<ExportParams*> exports;
};
void DocMapStepConnections(const StepRecords& steps, StepConnections* connections, int direction);

// ---- Ids ----------------------------------------------------------------------------

// Keeps a stored step in step with a changed schema: the document's side of
// the map passes through the fields' remap links. False when an id of the
// document's side vanished from an export's map.
bool ExportParamsRemapIds(const DocumentRecord* doc, ExportParams* params);
bool ImportParamsRemapIds(const DocumentRecord* doc, ImportParams* params);

}  // namespace transfer
