// Record changes of ODBC tables: the parameters a change binds from a record
// buffer, the statements written for them and the record id of a new row.
#pragma once

#include <string>
#include <vector>

#include "odbc_driver.h"

struct RecordBuffer;

namespace lqodbc {

// Encodes the values of the fields a statement written with `mask` (4
// insert, 2 change, 0 any) takes into the table's parameter images, in field
// order; `columns` receives their column names.
int CollectRecordParameters(OdbcTableRecord& t, RecordBuffer* buffer, uint32_t mask, const uint8_t* changeMap,
                            std::vector<std::string>* columns);
// Binds the collected images from `parameterNumber` on.
int BindCollectedParameters(OdbcTableRecord& t, SQLHSTMT statement, int& parameterNumber);

// "INSERT INTO t (c1,c2,memo) VALUES (?,?,NULL)"; empty without columns.
// The columns the data source fills are left out where the record's field
// is blank (none are without a record).
std::string InsertText(OdbcTableRecord& t, RecordBuffer* buffer);

// UPDATE of the fields marked in the change map (every field without one).
int ModifyRecordWith(OdbcTableRecord& t, RecordBuffer* buffer, const uint8_t* changeMap);

// The record id of a row just inserted with `statement`: made from the
// record's key fields, or, for key columns the data source fills itself and
// key fields left blank, read back by the row's values (blank key fields then
// get the values read back). When several rows hold the same values the
// record id stays empty.
int RefreshInsertedRecordId(OdbcTableRecord& t, RecordBuffer* buffer, SQLHSTMT statement);

}  // namespace lqodbc
