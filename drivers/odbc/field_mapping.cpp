// Column to field mapping, suffix columns and result bindings.
#include "field_mapping.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "odbc_types.h"

namespace lqodbc {
namespace {

FieldDescriptor MakeField(ValueType type, uint32_t length, uint32_t mark, const std::string& name, int32_t scale,
                          int sqlType) {
    FieldDescriptor f{};
    f.valueType = type;
    f.declaredLength = length;
    f.decimals = mark;
    std::memcpy(f.name, name.data(), std::min<size_t>(name.size(), kMaxFieldName));
    f.driverWord1 = static_cast<uint32_t>(scale);
    f.driverWord2 = static_cast<uint32_t>(sqlType);
    return f;
}

bool IsCharacter(int t) { return t == SQL_CHAR || t == SQL_VARCHAR || t == -95 || t == -96; }
bool IsVaryingCharacter(int t) { return t == SQL_VARCHAR || t == -96; }
bool IsLongText(int t) { return t == SQL_LONGVARCHAR || t == -97 || t == -99; }
bool IsLongBinary(int t) { return t == SQL_LONGVARBINARY || t == -98; }
bool IsInexact(int t) { return t >= SQL_NUMERIC && t <= SQL_DOUBLE && t != SQL_INTEGER && t != SQL_SMALLINT; }

// Removes `suffix` from `name` when the name ends with it.
std::string WithoutSuffix(const std::string& name, std::string_view suffix, size_t minimum) {
    return EndsWithSuffix(name, suffix, minimum) ? name.substr(0, name.size() - suffix.size()) : name;
}

}  // namespace

SourceTypes SourceTypesOf(const OdbcConnection& c) {
    SourceTypes t;
    t.bit = c.typeFlags[0] != 0;
    t.date = c.typeFlags[1] != 0;
    t.time = c.typeFlags[2] != 0;
    t.timestamp = c.typeFlags[3] != 0;
    if (c.typeRows[0]) t.textMaximum = c.typeRows[0]->precision;
    if (c.typeRows[1]) t.numericDataType = c.typeRows[1]->dataType;
    return t;
}

void UuidInSmallLetters(std::string& text) {
    for (char& ch : text) ch = ch >= 'A' && ch <= 'F' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

std::string UuidColumnAsText(const std::string& column, uint32_t stringFunctions) {
    const std::string text = "CAST(" + column + " AS VARCHAR(" + std::to_string(kGuidTextLength) + "))";
    return (stringFunctions & SQL_FN_STR_LCASE) ? "{fn LCASE(" + text + ")}" : text;
}

bool IsSupportedSqlType(int sqlType, bool kelvo) {
    if (sqlType >= SQL_CHAR && sqlType <= SQL_VARCHAR) return true;  // 1 .. 12
    if (sqlType >= SQL_BIT && sqlType <= SQL_LONGVARBINARY) return true;  // -7 .. -4
    if (sqlType == SQL_LONGVARCHAR || sqlType == SQL_GUID) return true;
    return kelvo && sqlType >= -99 && sqlType <= -95;
}

bool EndsWithSuffix(std::string_view name, std::string_view suffix, size_t minimum) {
    if (name.size() < std::max(minimum, suffix.size())) return false;
    const std::string_view end = name.substr(name.size() - suffix.size());
    return std::equal(end.begin(), end.end(), suffix.begin(), [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    });
}

int ColumnFieldCount(std::string_view name, int sqlType) {
    if (sqlType != SQL_TIMESTAMP) return 1;
    return EndsWithSuffix(name, "_DATE9", 6) || EndsWithSuffix(name, "_TIME9", 6) ? 1 : 2;
}

int MapColumnToFields(const ColumnInfo& column, MapContext context, const SourceTypes& types, bool kelvo,
                      int maxNameLength, std::vector<FieldDescriptor>& out) {
    const bool table = context == MapContext::kTable;
    const int t = column.sqlType;
    if (!IsSupportedSqlType(t, kelvo)) return table ? 0 : -9851;
    // The suffix is taken from the whole column name and the field name cut
    // afterwards, so that name + suffix always names the column again.
    size_t limit = kMaxFieldName;
    if (table && maxNameLength > 0) limit = std::min<size_t>(limit, static_cast<size_t>(maxNameLength));
    auto cut = [limit](const std::string& n) { return n.substr(0, std::min(n.size(), limit)); };
    const std::string& name = column.name;
    const uint32_t size = column.size;
    const int32_t scale = column.scale;
    const int recorded = table && t == SQL_DECIMAL ? SQL_DOUBLE : t;

    auto add = [&](ValueType type, uint32_t length, uint32_t mark, const std::string& fieldName) {
        out.push_back(MakeField(type, length, mark, cut(fieldName), scale, recorded));
        return 1;
    };

    switch (t) {
    case SQL_BIT:
        return add(kValueBoolean, table ? 1 : size, 0, name);
    case SQL_TINYINT: case SQL_BIGINT: case SQL_INTEGER: case SQL_SMALLINT:
        return add(kValueNumber, size, 0, name);
    case SQL_DATE:
        return add(kValueDate, size, 0, name);
    case SQL_TIME:
        return add(kValueTime, size, 0, name);
    case SQL_GUID:
        // Read and written as its text form, which every driver converts.
        return add(kValueText, kGuidTextLength, 0, name);
    case SQL_TIMESTAMP: {
        if (EndsWithSuffix(name, "_DATE9", 6)) return add(kValueDate, size, 0, WithoutSuffix(name, "_DATE9", 6));
        if (EndsWithSuffix(name, "_TIME9", 6)) return add(kValueTime, size, 0, WithoutSuffix(name, "_TIME9", 6));
        add(kValueDate, size, kVariableMark, name);
        FieldDescriptor time = MakeField(kValueTime, 8, kVariableMark, name.substr(0, std::min<size_t>(name.size(), 27)) + "_TIME", 0, recorded);
        out.push_back(time);
        return 2;
    }
    default:
        break;
    }
    if (IsWideExactNumber(t, size)) {
        // Room for the sign and the decimal point; written as text in the
        // column's own type, which the source converts without a double.
        out.push_back(MakeField(kValueText, size + 2, kVariableMark, cut(name), scale, t));
        return 1;
    }
    if (IsInexact(t)) return add(kValueNumber, size, kVariableMark, name);
    if (IsCharacter(t)) {
        const uint32_t mark = IsVaryingCharacter(t) ? kVariableMark : 0;
        if (EndsWithSuffix(name, "_LOGIC9", 7)) return add(kValueBoolean, 1, mark, WithoutSuffix(name, "_LOGIC9", 7));
        if (EndsWithSuffix(name, "_TIME9", 6))
            return add(kValueTime, table ? 16 : size, mark, WithoutSuffix(name, "_TIME9", 6));
        if (table && EndsWithSuffix(name, "_DATE9", 6)) return add(kValueDate, 13, mark, WithoutSuffix(name, "_DATE9", 6));
        if (table && EndsWithSuffix(name, "_NUM9", 5)) return add(kValueNumber, 8, mark, WithoutSuffix(name, "_NUM9", 5));
        const uint32_t length = table && size == 0 ? static_cast<uint32_t>(types.textMaximum) : size;
        return add(kValueText, length, mark, name);
    }
    if (IsLongText(t)) {
        if (EndsWithSuffix(name, "_PICT9", 7)) return add(kValuePicture, size, 0, WithoutSuffix(name, "_PICT9", 7));
        return add(kValueMemo, size, 0, name);
    }
    if (IsLongBinary(t)) {
        if (EndsWithSuffix(name, "_PICT9", 6))
            return add(kValuePicture, size, kVariableMark, WithoutSuffix(name, "_PICT9", 6));
        // Only pictures are read from a table's long binary columns.
        return table ? 0 : add(kValueMemo, size, kVariableMark, name);
    }
    return table ? 0 : -9851;
}

// A pair is a date and a time field that both carry the variable mark, the
// time half named as the pair names it ("_TIME" at the end). A time read from
// a varying-text "_TIME9" column carries the mark too and is told apart by
// its name.
bool IsPairDate(const FieldDescriptor* fields, size_t count, size_t index) {
    return index + 1 < count && fields[index].valueType == kValueDate && VariableMarkOf(fields[index]) == kVariableMark &&
           IsPairTime(fields, count, index + 1);
}

bool IsPairTime(const FieldDescriptor* fields, size_t count, size_t index) {
    if (index == 0 || index >= count) return false;
    const FieldDescriptor& t = fields[index];
    const FieldDescriptor& d = fields[index - 1];
    return t.valueType == kValueTime && VariableMarkOf(t) == kVariableMark && d.valueType == kValueDate &&
           VariableMarkOf(d) == kVariableMark && EndsWithSuffix(t.name, "_TIME", 5);
}

namespace {

// A name in lower case only (as a data source that folds names gives it)
// keeps its suffix in lower case too, so that name and suffix name the
// column again.
StoredColumn Suffixed(const char* name, const char* suffix) {
    bool lower = false, upper = false;
    for (const char* p = name; *p; ++p) {
        lower |= *p >= 'a' && *p <= 'z';
        upper |= *p >= 'A' && *p <= 'Z';
    }
    std::string s = suffix;
    if (lower && !upper)
        for (char& ch : s) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    return {name, s};
}

// Whether the column a field was read from is a suffix column: a number,
// date, time or boolean stored as text, or a lone date or time stored as a
// timestamp. A table made elsewhere may hold one where this data source
// has the native type. Unknown (no column read yet, as for a field of a
// table being made): the data source's types decide.
enum class SuffixColumn { kNo, kYes, kUnknown };

SuffixColumn ColumnIsSuffixed(const FieldDescriptor& f) {
    const int t = SqlTypeOf(f);
    if (t == 0) return SuffixColumn::kUnknown;
    if (IsCharacter(t)) return SuffixColumn::kYes;
    if (t == SQL_TIMESTAMP && (f.valueType == kValueDate || f.valueType == kValueTime)) return SuffixColumn::kYes;
    return SuffixColumn::kNo;
}

StoredColumn SuffixedWhen(const FieldDescriptor& f, bool byTypes, const char* suffix) {
    const SuffixColumn read = ColumnIsSuffixed(f);
    const bool suffixed = read == SuffixColumn::kUnknown ? byTypes : read == SuffixColumn::kYes;
    return suffixed ? Suffixed(f.name, suffix) : StoredColumn{f.name, ""};
}

}  // namespace

bool ReadFromTextColumn(const FieldDescriptor& f) {
    return f.valueType != kValueText && f.valueType != kValueMemo && IsCharacter(SqlTypeOf(f));
}

StoredColumn StoredColumnOf(const FieldDescriptor* fields, size_t count, size_t index, const SourceTypes& types) {
    const FieldDescriptor& f = fields[index];
    switch (f.valueType) {
    case kValueNumber:
        return SuffixedWhen(f, types.numericDataType == SQL_CHAR || types.numericDataType == SQL_VARCHAR, "_NUM9");
    case kValueText:
    case kValueMemo:
        return {f.name, ""};
    case kValueDate:
        if (IsPairDate(fields, count, index)) return {f.name, ""};
        return SuffixedWhen(f, !types.date, "_DATE9");
    case kValueTime:
        if (IsPairTime(fields, count, index)) return {fields[index - 1].name, ""};
        return SuffixedWhen(f, !types.time, "_TIME9");
    case kValueBoolean:
        return SuffixedWhen(f, !types.bit, "_LOGIC9");
    case kValuePicture:
        return Suffixed(f.name, "_PICT9");
    default:
        return {};
    }
}

ResultBinding ResultBindingOf(const FieldDescriptor* fields, size_t count, size_t index, const SourceTypes& types) {
    const FieldDescriptor& f = fields[index];
    switch (f.valueType) {
    case kValueNumber:
        return {SQL_C_DOUBLE, 8};
    case kValueText: {
        const int t = SqlTypeOf(f);
        if (t == SQL_BINARY || t == SQL_VARBINARY) return {SQL_C_BINARY, f.declaredLength + 1};
        // A source speaking UTF-8 takes up to four bytes for a character of
        // the column's width; the value is cut to the width once converted.
        return {SQL_C_CHAR, kUtf8BytesPerCharacter * f.declaredLength + 1};
    }
    // A text column is read as its text, whatever types the source has.
    case kValueDate:
        if (IsPairDate(fields, count, index)) return {SQL_C_TIMESTAMP, 16};
        if (!ReadFromTextColumn(f) && (types.date || types.timestamp)) return {SQL_C_TIMESTAMP, 16};
        return {SQL_C_CHAR, 13};
    case kValueTime:
        if (IsPairTime(fields, count, index)) return {SQL_C_TIMESTAMP, 0};  // shares the date half's slot
        if (!ReadFromTextColumn(f) && (types.time || types.timestamp)) return {SQL_C_TIMESTAMP, 16};
        return {SQL_C_CHAR, 16};
    case kValueBoolean:
        return types.bit && !ReadFromTextColumn(f) ? ResultBinding{SQL_C_BIT, 1} : ResultBinding{SQL_C_CHAR, 2};
    default:
        return {SQL_C_CHAR, 0};
    }
}

}  // namespace lqodbc
