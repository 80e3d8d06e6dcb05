// PostgreSQL's column types as the driver reads them.
#include "postgres_column_types.h"

#include "odbc_api.h"
#include "odbc_driver.h"

namespace lqodbc {

int16_t PostgresColumnType(int16_t sqlType, const char* typeName) {
    const bool text = sqlType == SQL_CHAR || sqlType == SQL_VARCHAR;
    if (text && (EqualNoCase(typeName, "bool") || EqualNoCase(typeName, "boolean"))) return SQL_BIT;
    return sqlType;
}

}  // namespace lqodbc
