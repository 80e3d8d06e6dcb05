// Making the engine table a table record describes, and the small table
// operations around it: new table records, deleting a table's data, and
// qualified field names.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "names.h"
#include "qengine_text.h"

namespace app {
struct RecPosBufferData;
}

namespace tables {

// The 20-byte options block handed to the engine with a new table. For a
// delimited text file its bytes are the separator (byte 0), the OEM flag
// (bytes 1-4) and the names-line flag (bytes 5-8); without a block such a
// file gets commas and a names line.
struct CreateOptions {
    uint32_t words[5] = {};
    // A fixed-length file's column layout (not owned): each field named in
    // it starts at its column and takes its width; other fields follow the
    // engine's own placing.
    const FixedLengthFieldRecord* fixedLayout = nullptr;
    uint32_t fixedLayoutCount = 0;
};
// Bit of the first options word: field names are checked as the type
// record or the user's preference asks.
inline constexpr uint32_t kCreateCheckNames = 0x40;

inline constexpr int kMsgCannotCreateTable = 32952;
inline constexpr int kMsgNoMemory = 32769;
inline constexpr int kStatusNoFieldList = -1;
// Engine statuses after which the user may keep a table that was created.
inline constexpr int kKeepableFirst = -5536;
inline constexpr int kKeepableLast = -5516;

inline constexpr int kStatusKeyCancelled = -3003;
// Answers of the dialog kit's key question (DialogKitServices::TableKeyDialog).
inline constexpr int kKeyAnswerCancel = 0;
inline constexpr int kKeyAnswerChosen = 1;
inline constexpr int kKeyAnswerAutomatic = 2;

// Makes the engine table of `tableId` from its named fields: names fitted
// to the data source (cut, repaired, made unique with "_2", "_3" ...),
// types fitted (a picture is left out of a delimited text file and becomes
// a memo elsewhere; a number of a temporary copy becomes type 7), the
// table created (a failure is reported; the user may retry, or keep a table
// the engine made), then its field list loaded back. 0, the engine's
// status, -3003 when the user cancelled the key question, or -1 when the
// field list cannot be loaded (the new table is deleted). On failure the
// table record has no engine table and its fields keep their names.
// Keys, on a type whose new tables take them: the fields `keyList` (an open
// table the fields were described from) keys by their engine numbers;
// else the user is asked (the dialog kit's key question) for key fields or
// an automatic key: a number field "ID" put first, its engine sequence
// counting from 1 and handing values out through a serial auto-enter.
int TblCreateFromDefinition(DocumentRecord* doc, uint16_t tableId, const CreateOptions* options, bool temporary,
                            TableHandle* keyList = nullptr);

// dBASE IV's type code: the type of the temporary copies.
inline constexpr uint32_t kTypeCodeDbase4 = 7;
inline constexpr int kStatusNoMemory = -1000;

// A private temporary copy of table `tableId`: a table record outside the
// document's table array with the table's definition and id, whose engine
// table is a new empty dBASE IV file in the system's temporary folder
// (readable only by the user; numbers given the temporary number type). Null on
// failure, with the status in *status (the engine's, -1000 without memory,
// -1 without a free name); no file is left behind then.
TableRecord* TblCreateTempCopy(DocumentRecord* doc, uint16_t tableId, int* status);
// Frees such a copy: its engine table and file are deleted.
void TblFreeTempCopy(DocumentRecord* doc, TableRecord* copy);

// A new zero-filled table record at the end of the document's table array;
// its id, or 0 when memory runs out (the array keeps its size).
uint16_t TblAppendNew(DocumentRecord* doc);
// Gives the table an empty one-record field array (field count 0) and a
// display name unique in the document; the array, or null without memory.
FieldRecord* TblInitFields(DocumentRecord* doc, uint16_t tableId);
// Deletes the table's data: a saved-query table its file (the file error
// returned), any other its engine table (the handle cleared and the
// connection released). 0 or the error.
int TblDelete(TableRecord* table);

// Small questions about a table. Keys: the groupware types always, others
// when the engine answers the type's primary-key property 1.
bool TblHasKeySupport(DocumentRecord* doc, uint16_t tableId);
// No field of the table has a name (true for a missing table).
bool TblHasNoNamedFields(DocumentRecord* doc, uint16_t tableId);
// Document option: field names are checked the stricter way where the
// data-source type offers it.
inline constexpr uint16_t kDocOptionStrictNames = 0x8000;
// The table's data-source type checks field names the stricter way and the
// document turned that on (its option 0x8000); false for a missing table.
bool TblTypeOptionOn(DocumentRecord* doc, uint16_t tableId);
// The name of the form the data source shows a stored record of the current
// view's main table in (XGetRowForm into form, 261 bytes): 0, the engine's
// status, or -1 when the row holds no stored record of that table.
int ViewGetRowForm(DocumentRecord* doc, const app::RecPosBufferData* row, char* form);
// The two leading words of the table's engine block; -1 for a missing table.
int TblGetEngineIds(DocumentRecord* doc, uint16_t tableId, uint32_t* a, uint32_t* b);
void TblSetEngineWords(DocumentRecord* doc, uint16_t tableId, uint32_t a, uint32_t b);

// Reads a field name, alone or after a table name and a full stop, either
// in double quotes (a doubled quote inside stands for one), at *cursor
// (moved past it). The field id; -1 syntax error, -3 no such table, -2 no
// such field. Without a table part the name is looked up among the
// calculated and variable fields, then in `defaultTable` (when not 0).
// (schema::ParseQualifiedFieldName, shared with the design objects.)
inline int64_t ParseQualifiedFieldName(const char** cursor, DocumentRecord* doc, uint16_t defaultTable,
                                       char* tableName, uint32_t tableNameSize, char* fieldName,
                                       uint32_t fieldNameSize) {
    return schema::ParseQualifiedFieldName(cursor, doc, defaultTable, tableName, tableNameSize, fieldName,
                                           fieldNameSize);
}

}  // namespace tables
