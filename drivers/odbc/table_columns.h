// The columns and key columns of a data-source table, read from the catalogue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver_interface.h"
#include "odbc_driver.h"

namespace lqodbc {

// The open flag that tells the main program the driver has a notice about
// the table's columns (its text is the driver's last text, property 27).
inline constexpr uint32_t kShortenedText = 0x400;

// The columns a table shows other than the source holds them, each named
// with its type as the source names it: "photo (bytea)".
struct ColumnNotes {
    std::vector<std::string> leftOut;    // no field type holds them
    std::vector<std::string> shortened;  // texts longer than a text field
};

// Appends the table's fields (field mapping of a table); `outFlags` gets
// kShortenedText when a text column was longer than the text type allows
// or a column was left out. Returns 0, -17 when the table has no usable
// column, or a negative status.
// `filledBySource`, when given, gets one byte per field appended: 1 for a
// column that refuses NULL and has a default, or that the driver reports
// auto-incremented (the data source fills it when an insert leaves it out),
// else 0. `notes`, when given, gets the columns left out or shortened.
int ReadTableColumns(OdbcConnection* c, const TableNameParts& parts, std::vector<FieldDescriptor>& out,
                     uint32_t* outFlags, std::vector<uint8_t>* filledBySource = nullptr, ColumnNotes* notes = nullptr);

// The notice the user gets about a table's column notes ("" when none),
// from the driver's texts.
std::string ColumnNotice(const std::string& table, const ColumnNotes& notes);

// The size of a column as the catalogue reports it: bits (radix 2) become
// decimal digits; a CHAR or VARCHAR longer than the text type's maximum is
// cut to it (`shortened`); an INTERVAL reported as CHAR has size 0. A type
// name that ends in "(m,n)" is at least m wide, whatever size is reported.
uint32_t CatalogueColumnSize(int16_t sqlType, const char* typeName, int64_t precision, int16_t radix,
                             int64_t textMaximum, bool& shortened);

// The SQL type a SQLite column is read as: the reported type, except that a
// declared DECIMAL reported as text is a number.
int16_t SqliteColumnType(int16_t sqlType, const char* typeName);

// The table part of a name as the pattern argument of SQLTables and
// SQLColumns (underscores escaped where the driver allows).
std::string CatalogueTablePattern(const OdbcConnection& c, const std::string& table);

// Whether the catalogue lists the name as a table of type TABLE (the
// groupware's own SQL source also lists documents that are no tables).
int ListedAsTable(OdbcConnection* c, const TableNameParts& parts, bool& listed);

// Reads how the source orders each text column of an open table
// (`textOrders`): PostgreSQL names a column's collation in its catalogue
// (C, POSIX and ucs_basic order bytes, and so does the database's default
// where it is C or POSIX); SQLite is asked how the column compares 'B' with
// 'a' (BINARY and RTRIM order bytes, NOCASE does not). Where the source
// cannot say, or the question fails, every entry stays unknown.
void ReadTextOrders(OdbcTableRecord& t);

struct KeyColumn {
    std::string name;
    int16_t sqlType = 0;
    std::string typeName;
    int32_t precision = 0;
    int32_t length = 0;
    int16_t scale = 0;
    bool pseudo = false;
};

// The best row id of the table; when the data source names none, its
// primary key. An empty list means the table has no key the driver can use.
int ReadKeyColumns(OdbcConnection* c, const TableNameParts& parts, std::vector<KeyColumn>& out);

}  // namespace lqodbc
