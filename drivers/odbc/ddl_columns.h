// Column definitions of generated CREATE TABLE and ALTER TABLE statements,
// written with the data source's own type names.
#pragma once

#include <string>
#include <vector>

#include "driver_interface.h"
#include "odbc_driver.h"
#include "odbc_types.h"

namespace lqodbc {

// A key field of CreateTable's field list: its column index is -1.
inline constexpr uint32_t kKeyFieldMark = 0xffffffffu;

// One definition ending in ",". `pair` comes in true when another field
// follows; it goes out true only when this date and the next time field were
// written as one timestamp column (the caller then skips the time field).
// Nothing is written for a value type the data source has no row for.
std::string ColumnDefinition(const OdbcConnection& c, const FieldDescriptor* fields, size_t count, size_t index,
                             bool& pair, bool notNull);

// The definitions of all fields without the last comma; key fields get
// NOT NULL when `keysNotNull` is set.
std::string ColumnDefinitionList(const OdbcConnection& c, const FieldDescriptor* fields, size_t count,
                                 bool keysNotNull);

// The ALTER TABLE statements that add columns with the given definitions,
// in the product's form (`head` is "ALTER TABLE <table> ADD "): Kelvo one
// statement "ADD a ADD b", product S67 one statement per column, every other
// product one statement "ADD (a,b)". `eachAlone` is set when the statements
// are the one-per-column form already.
std::vector<std::string> AddColumnStatements(const ProductSubject& product, const std::string& head,
                                             const std::vector<std::string>& definitions, bool& eachAlone);

}  // namespace lqodbc
