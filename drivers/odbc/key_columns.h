// Key columns and record ids: the record id of an ODBC table is the values of
// its key columns, one slot each (a 4-byte length or indicator, then the
// value), and these are what select, bind and compare one record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "odbc_driver.h"
#include "table_columns.h"

struct RecordBuffer;

namespace lqodbc {

inline constexpr int kErrKeyType = -1026;
inline constexpr int kErrBindParameter = -7035;
inline constexpr int32_t kNullIndicator = -1;

// The key column records of catalogue key columns and the record-id size
// they make; -1026 for a type that cannot stand in a record id.
int MakeKeyColumnRecords(const std::vector<KeyColumn>& in, std::vector<KeyColumnRecord>& out, uint32_t& recordIdSize);

// The C type a key column is bound with; -1026 when it cannot be bound.
int KeyCType(int16_t sqlType, bool asParameter, SQLSMALLINT& cType);
// The same for a key column record: an exact number of more digits than a
// double holds travels as its text, so that no two keys share a record id.
int KeyCType(const KeyColumnRecord& k, bool asParameter, SQLSMALLINT& cType);
bool KeyIsNumberText(const KeyColumnRecord& k);
// One text for one exact number, so that a key typed as "1.5" and the same
// key fetched as "1.5000" make the same record id: no "+", no leading zeros,
// no trailing fraction zeros, no exponent, and zero unsigned. A text that is
// no number comes back as it was.
std::string NumberTextNormalForm(std::string_view text);

// "(K1 = ? AND K2 IS NULL)": one test per key column, NULL slots tested
// without a marker.
std::string KeyCondition(const OdbcTableRecord& t, const uint8_t* recordId);

// Room in the key parameter area for `count` record ids (at least one).
int ReserveKeyParameterSlots(OdbcTableRecord& t, size_t count);

// Copies the record id into area slot `areaSlot` (or, with -1, the slot of
// the parameter number) and binds its non-NULL values as the next
// parameters; `parameterNumber` is then the next free number.
int BindKeyCondition(OdbcTableRecord& t, SQLHSTMT statement, const uint8_t* recordId, int& parameterNumber,
                     int areaSlot);

// Binds the key columns as result columns columnsBefore + 1 ... into the
// record-id slots at `recordId`; the lengths arrive in `indicators` (one per
// key column) and StoreKeyIndicators writes them into the slots after a fetch.
int BindKeyResultColumns(const OdbcTableRecord& t, SQLHSTMT statement, uint8_t* recordId, SQLLEN* indicators,
                         int columnsBefore);
void StoreKeyIndicators(const OdbcTableRecord& t, uint8_t* recordId, const SQLLEN* indicators);

// Writes key column `key`'s slot from a host value (null: no value; for the
// date half of a timestamp pair the time half's value comes too).
int KeyValueFromHost(const OdbcTableRecord& t, size_t key, const FieldDescriptor& field, const void* value,
                     const void* timeValue, bool pairDate, uint8_t* slot);

// Fills the record id of a record buffer from its key fields' values.
int RecordIdFromRecord(OdbcTableRecord& t, RecordBuffer* buffer, int mode);

// The key columns' names in key order, quoted when quoting is in force,
// separated by ",".
std::string KeyColumnList(const OdbcTableRecord& t);

// Field index of each key column (key mode 2): the first field whose column
// name equals the key column's (exactly when identifiers are case-sensitive).
void MatchKeyFields(OdbcTableRecord& t);

}  // namespace lqodbc
