// Formulas of the expression library as SQL expressions of a data source's
// product: the translation behind slot 54 and behind every condition, join
// and summary the driver sends to a data source.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "field_mapping.h"
#include "odbc_driver.h"

namespace lqodbc {

inline constexpr int kErrNoRoom = -2000;
inline constexpr int kErrNotTranslatable = -2003;
inline constexpr size_t kMaxOperands = 40;

// What a translation asks of the data source behind a connection.
struct SqlDialect {
    ProductSubject product;
    std::string quote;  // identifier quote; empty or blank: names unquoted
    uint32_t convertFunctions = 0;  // SQL_CONVERT_FUNCTIONS
    uint32_t numericFunctions = 0, stringFunctions = 0, timeDateFunctions = 0;
    uint32_t convertDate = 0, convertTime = 0, convertTimestamp = 0;  // SQL_CONVERT_*
    SourceTypes types;
};
SqlDialect DialectOf(const OdbcConnection& c);

// A field a formula refers to: the table's descriptors and the field's index.
struct ExprFieldRef {
    const FieldDescriptor* fields = nullptr;
    size_t count = 0;
    size_t index = 0;
    // The correlation name of the field's own table, when it is not the
    // translation's (a joined table).
    const std::string* alias = nullptr;
    TextOrder order = TextOrder::kUnknown;  // of a text field's values at the source
};
// The reference to field `index` of an open table, with the order of its texts.
ExprFieldRef FieldRefOf(const OdbcTableRecord& t, size_t index, const std::string* alias = nullptr);
using ExprFieldResolver = std::function<int(uint32_t fieldId, ExprFieldRef& out)>;

// Translates byte code into SQL. `room` is the size of the caller's buffer
// (the text and its NUL must fit: -2000 otherwise). With `condition` the
// formula must end as a boolean. Column names are prefixed with
// "correlation." when one is given. Returns 0, -2000, -2003 or the
// resolver's error.
int ExprToSql(const SqlDialect& d, const uint8_t* code, size_t room, bool condition, std::string_view correlation,
              const ExprFieldResolver& resolve, std::string& out);

// The same for a field of an open table: the table's connection, its alias
// when `qualify` is set, its fields (FieldForExpression). The text is in the
// data source's characters.
int ExprToSqlForTable(const OdbcTableRecord& t, const uint8_t* code, size_t room, bool condition, bool qualify,
                      std::string& out);

// A field id as the table's field: pseudo tables, memos and pictures -2003.
int FieldForExpression(const OdbcTableRecord& t, uint32_t fieldId, ExprFieldRef& out);

}  // namespace lqodbc
