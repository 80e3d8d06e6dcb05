// Column types as PostgreSQL's ODBC driver reports them, read as the
// server holds them.
#pragma once

#include <cstdint>

namespace lqodbc {

// The SQL type a PostgreSQL column is read as: the reported type, except that
// a boolean reported as text (the driver's default way, "1" and "0") is a
// yes/no column, as it is when the driver reports it as a bit column.
int16_t PostgresColumnType(int16_t sqlType, const char* typeName);

}  // namespace lqodbc
