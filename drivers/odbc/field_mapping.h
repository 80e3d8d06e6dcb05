// How a column of an ODBC data source becomes an engine field and back: the
// accepted SQL types, the field each column gives, the suffix columns that
// hold host value types a data source cannot store, and the C type and
// buffer each field is fetched into.
#pragma once

#include "odbc_api.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver_interface.h"
#include "expr_types.h"

namespace lqodbc {

struct OdbcConnection;


inline constexpr uint32_t kVariableMark = 0xffff;
inline constexpr int kMaxFieldName = 32;

// The engine's descriptor words as this driver uses them.
inline uint32_t VariableMarkOf(const FieldDescriptor& f) { return f.decimals; }
inline int32_t ScaleOf(const FieldDescriptor& f) { return static_cast<int32_t>(f.driverWord1); }
inline int32_t SqlTypeOf(const FieldDescriptor& f) { return static_cast<int32_t>(f.driverWord2); }
inline uint32_t WriteMaskOf(const FieldDescriptor& f) { return f.flags; }

// What the data source offers, read from the connection's type rows.
struct SourceTypes {
    bool bit = true, date = true, time = true, timestamp = true;
    int32_t textMaximum = 255;      // precision of the text type
    int16_t numericDataType = SQL_DOUBLE;
};
SourceTypes SourceTypesOf(const OdbcConnection& c);

// SQL_GUID is taken beside the types of the standard list: a uuid column is
// a text of kGuidTextLength characters ("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx").
bool IsSupportedSqlType(int sqlType, bool kelvo);
inline constexpr uint32_t kGuidTextLength = 36;

// A uuid's text has no case of its own: the driver reads it in small letters
// (some drivers give capitals), and finds and key searches compare the
// column in that form, so that a uuid written in capitals finds its row.
inline bool IsUuidField(const FieldDescriptor& f) { return f.valueType == kValueText && SqlTypeOf(f) == SQL_GUID; }
void UuidInSmallLetters(std::string& text);
// The column as that text, with the source's LCASE where it has one
// (`stringFunctions`: the source's SQL_STRING_FUNCTIONS mask).
std::string UuidColumnAsText(const std::string& column, uint32_t stringFunctions);

// Case-insensitive test of a name's end, for names of at least `minimum`
// characters.
bool EndsWithSuffix(std::string_view name, std::string_view suffix, size_t minimum);

struct ColumnInfo {
    std::string name;
    int sqlType = 0;
    uint32_t size = 0;
    int32_t scale = 0;
};
enum class MapContext { kSelect, kTable };

// Digits a double holds exactly; an exact number column of more digits
// (NUMERIC, DECIMAL) is a text field, read and written as the column's text,
// so that every digit survives a read and a write.
inline constexpr uint32_t kDoubleDigits = 15;
inline bool IsWideExactNumber(int sqlType, uint32_t size) {
    return (sqlType == SQL_NUMERIC || sqlType == SQL_DECIMAL) && size > kDoubleDigits;
}

// Appends the fields of one column (none, one, or a timestamp pair) and gives
// how many it appended; a select refuses an unsupported column with -9851.
// `maxNameLength` is the data source's column-name limit (tables only).
int MapColumnToFields(const ColumnInfo& column, MapContext context, const SourceTypes& types, bool kelvo,
                      int maxNameLength, std::vector<FieldDescriptor>& out);

// The number of fields a column takes when the descriptor array is counted.
int ColumnFieldCount(std::string_view name, int sqlType);

// The first field of a timestamp pair is the date half; the time half
// follows it.
bool IsPairDate(const FieldDescriptor* fields, size_t count, size_t index);
bool IsPairTime(const FieldDescriptor* fields, size_t count, size_t index);

// The column that stores field `index`: its name (without quotes) and the
// suffix the host value type needs; empty for a type with no column.
struct StoredColumn {
    std::string name;
    std::string suffix;
};
StoredColumn StoredColumnOf(const FieldDescriptor* fields, size_t count, size_t index, const SourceTypes& types);

// Whether a number, date, time or boolean field was read from a text column
// (a suffix column): its value travels as text both ways.
bool ReadFromTextColumn(const FieldDescriptor& f);

// The most bytes a character takes in UTF-8.
inline constexpr uint32_t kUtf8BytesPerCharacter = 4;

// C type and value-area size a fetched field is bound with; size 0 means the
// field is not bound (memo, picture).
struct ResultBinding {
    SQLSMALLINT cType = SQL_C_CHAR;
    uint32_t size = 0;
};
ResultBinding ResultBindingOf(const FieldDescriptor* fields, size_t count, size_t index, const SourceTypes& types);

}  // namespace lqodbc
