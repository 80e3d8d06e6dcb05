// Names in generated SQL: identifier quoting, column references of fields
// (with their suffix columns), table references and date/time literals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "driver_interface.h"
#include "field_mapping.h"
#include "odbc_driver.h"

namespace lqodbc {

// Quoting is in force when the quote text starts with neither NUL nor blank.
bool QuotingInForce(std::string_view quote);

// True when `name` is exactly one quoted identifier: it starts and ends with
// the quote and every quote inside is doubled.
bool IsQuotedIdentifier(std::string_view name, std::string_view quote);

// The name inside the quote text, every quote inside it doubled. With quoting
// not in force the quote text (blank or empty) is written around the raw name.
std::string QuoteIdentifier(std::string_view name, std::string_view quote);

// A name already written as one well-formed quoted identifier stays as it is;
// any other name is quoted.
std::string QuoteIdentifierOnce(std::string_view name, std::string_view quote);

// Column reference of field `index`: optional "alias." prefix, then the
// stored column's name and suffix, inside the quotes when `quote` is set and
// quoting is in force. Empty for a value type that has no column.
std::string FieldColumnRef(const FieldDescriptor* fields, size_t count, size_t index, const SourceTypes& types,
                           std::string_view quoteText, bool quote, std::string_view alias);

// The full reference of a table from its name parts.
// A name as a catalogue search pattern: on drivers of ODBC 3 or later that
// name a search-pattern escape, every "_" gets the escape in front, so that
// "t_1" does not also match "tx1"; unchanged when the result would pass 128
// characters. `driverOdbcVersion` is SQL_DRIVER_ODBC_VER ("03.52").
std::string EscapeUnderscores(std::string_view name, std::string_view driverOdbcVersion, std::string_view escape);

std::string TableReference(const TableNameParts& parts, std::string_view quote, std::string_view separator);

// Date and time literals of the products that compare them as numbers;
// empty when the product has none (its values travel as parameters).
std::string DateLiteral(const ProductSubject& product, uint32_t dayNumber);
std::string TimeLiteral(const ProductSubject& product, uint32_t hundredths);

// A text as a driver call's character argument (the call does not write it).
inline SQLCHAR* StringArg(const std::string& s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str())); }

}  // namespace lqodbc
