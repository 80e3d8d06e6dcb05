// Table handles of the ODBC driver: the list of open table records and the
// helpers the table slots share.
#pragma once

#include <string>

#include "field_names.h"
#include "odbc_driver.h"

namespace lqodbc {

inline constexpr int kErrEmptyTableName = -5507;
inline constexpr int kErrNotAllowed = -6;
inline constexpr int kErrTableNotFound = -1001;
inline constexpr int kErrOpenElsewhere = -5000;
inline constexpr int kErrNoLongBinary = -7026;
inline constexpr int kErrIndexNotMade = -4104;
inline constexpr int kMemosBecameText = -5516;

// The table's full reference as written in SQL.
std::string QualifiedName(const OdbcTableRecord& t);
// Engine text (code page 1252) as the data source takes it, and back.
std::string ToSourceText(const OdbcConnection& c, const std::string& text);
std::string FromSourceText(const OdbcConnection& c, const std::string& text);
// The name parts of a table name in the data source's text; a part written
// as one quoted identifier stands for the name inside the quotes.
TableNameParts SourceTableParts(const OdbcConnection& c, const std::string& name);
// Runs one statement on a free statement of the pool.
int ExecuteText(OdbcConnection* c, const std::string& text);
// CREATE TABLE with the key columns declared as the primary key, or without
// the declaration when the data source refuses it.
int CreateKeyedTable(OdbcConnection* c, const std::string& reference, const std::string& columns,
                     const std::string& keyColumns);
// The naming values of the connection's data-source type.
NamingValues NamingOf(const OdbcConnection& c);

void LinkOpenTable(OdbcTableRecord* t);
void UnlinkOpenTable(OdbcTableRecord* t);
bool IsTableOpenElsewhere(const OdbcTableRecord* t);
// Whether the handle is a table record this driver opened and has not closed.
bool IsOpenTable(const void* handle);

// Counts the rows of the slot's executed SELECT by fetching them; after
// every 50th row the host's progress step may cancel (-999).
int CountFetchedRows(OdbcStatementSlot* slot, int32_t& count);

// Re-creates the table under `newTable` (same qualifier and owner) from its
// fields, copies its rows, drops the old table and makes the key index.
int RebuildTable(OdbcTableRecord* t, const std::string& newTable);

}  // namespace lqodbc
