// Rows of an ODBC table as engine records: the select list of a table, the
// binding of a statement's result columns into its slot, the conversion of a
// fetched row into a record buffer and the batch reader of cursors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "field_mapping.h"
#include "odbc_driver.h"

struct RecordBuffer;

namespace lqodbc {

inline constexpr int kErrNoCondition = -1013;
inline constexpr int kErrPrepare = -7036;
inline constexpr int kErrRowCount = -7025;
inline constexpr int kErrNotOneRow = -1007;
inline constexpr int kErrBufferSmall = -2000;
inline constexpr int kErrNoSlot = -38;
inline constexpr int kErrBulkUnderWay = -5515;
inline constexpr int kErrNoFields = -17;
inline constexpr int kErrValueRange = -4103;

// The table's key columns (quoted), then every field's column (memo and
// picture fields only when asked; a timestamp pair once), comma-separated.
std::string FullSelectList(const OdbcTableRecord& t, bool withMemos);

// Whether a memo or picture column holds a value, as a select-list item
// over the column reference given: 1, or 0 for NULL and (where the source is
// known to measure a value's length) for an empty value. The contents are
// read on demand; this item tells the record which of them are blank.
std::string PresenceTest(const OdbcConnection& c, const std::string& column);
// The presence items of the table's memo and picture fields, in field
// order, after every other column of a record's select list.
std::vector<std::string> PresenceTests(const OdbcTableRecord& t, bool qualified);

// The key columns alone, comma-separated and quoted.
std::string KeyOnlySelectList(const OdbcTableRecord& t);

// Binds the record-id columns into the slot's row area, then (unless
// keysOnly) every field that has a column, from the column after them on.
int BindRecordColumns(OdbcTableRecord& t, OdbcStatementSlot* slot, bool keysOnly);
// The same with the result column of each field given (0: not bound); the
// key columns are columns 1 and on. With `presence` the columns of memo and
// picture fields are their presence items (PresenceTest).
int BindColumnsAt(OdbcTableRecord& t, OdbcStatementSlot* slot, const std::vector<SQLUSMALLINT>& columns,
                  bool keysOnly, bool presence = false);

// Builds the engine record of the slot's current row in `out` (room bytes);
// returns its used length, or 0 when it does not fit. A text longer than its
// field marks the field in the table's `textsCut` and, when given, in `cut`
// (one byte per field).
uint32_t RowToRecordBuffer(OdbcTableRecord& t, OdbcStatementSlot* slot, uint8_t* out, uint32_t room,
                           std::vector<uint8_t>* cut = nullptr);

// Reads the row the record id names, as it is stored now, into `row` (an
// engine record); `cut` as for RowToRecordBuffer. -1013 when no row has the
// id. Runs on the slot's statement and leaves it closed and unbound.
int ReadRowById(OdbcTableRecord& t, OdbcStatementSlot* slot, const uint8_t* id, std::vector<uint8_t>& row,
                std::vector<uint8_t>* cut = nullptr);

// Reads rows of the slot's executed statement into `buffers` (record after
// record at their used lengths) until `count` rows came (count < 0: as many
// as fit) or the rows end; `count` becomes the number delivered. A row that
// does not fit waits in the slot for the next call. At the end the slot is
// released.
int FetchRecords(OdbcTableRecord& t, int32_t& count, uint32_t space, uint8_t* buffers, OdbcStatementSlot* slot);

// The condition of a read of `count` record ids: "K IN (?,?,?)" (inForm)
// or the records' key conditions joined by " OR "; InFormFits tells when the
// IN list may be used (one key column, several ids, no NULL key value).
std::string RecordCondition(const OdbcTableRecord& t, const uint8_t* ids, size_t count, bool inForm);
bool InFormFits(const OdbcTableRecord& t, const uint8_t* ids, size_t count);

// The statement's SQL text in the data source's characters, and its prepare
// with the driver's statuses; `warned`, when given, tells whether the data
// source prepared it with a warning (SQL_SUCCESS_WITH_INFO).
int PrepareText(OdbcStatementSlot* slot, const std::string& text, bool* warned = nullptr);

// The status of a failed ODBC call on a statement: the data source's error
// (kept for property 27) or `fallback`; -7009 for an invalid handle.
int StatementFailure(SQLRETURN r, SQLHSTMT statement, int fallback);

}  // namespace lqodbc
