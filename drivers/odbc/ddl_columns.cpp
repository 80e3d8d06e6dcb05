// Column definitions in generated DDL.
#include "ddl_columns.h"

#include <algorithm>
#include <cstdio>

#include "expr_types.h"
#include "field_mapping.h"
#include "odbc_driver.h"
#include "sql_names.h"

namespace lqodbc {
namespace {

// Positions in the connection's typeRows. A null entry there means the data source has no type for
// that use, so the code below tests an entry before reading it.
enum Row { kTextRow = 0, kNumberRow = 1, kTimestampRow = 2, kDateRow = 3, kTimeRow = 4, kBitRow = 5, kLongBinaryRow = 6, kLongTextRow = 7 };

bool HasCreateParameters(const TypeInfoRow& r) { return r.createParameters[0] != 0; }

std::string Sized(const TypeInfoRow& r, long size) {
    return std::string(r.typeName) + "(" + std::to_string(size) + ")";
}

// True when the field after `index` is a time field with the variable mark and its name has
// something in front of "_TIME". The last field has no successor, so the index is tested before
// the read.
bool NextIsPairTime(const FieldDescriptor* fields, size_t count, size_t index) {
    if (index + 1 >= count) return false;
    const FieldDescriptor& t = fields[index + 1];
    return t.valueType == kValueTime && VariableMarkOf(t) == kVariableMark && std::string_view(t.name).size() > 5 &&
           EndsWithSuffix(t.name, "_TIME", 6);
}

// Precision is the field's length, or the type row's own when that length is kVariableMark; a
// scale is added only if the row's parameters mention SCALE, and it never exceeds the precision.
// With length 10 and maximumScale 4, product S70 gets "(10,4)" and the others "(10,2)"; a
// maximumScale of 1 gives "(10,1)" for both.
std::string NumberType(const OdbcConnection& c, const TypeInfoRow& row, uint32_t length) {
    if (!HasCreateParameters(row)) return row.typeName;
    const long p = length == kVariableMark ? row.precision : static_cast<long>(length);
    if (Upper(row.createParameters).find("SCALE") == std::string::npos) return Sized(row, p);
    const long m = std::min<long>(row.maximumScale, p);
    const long s = IsProductS70(SubjectOf(c)) ? m : (m > 1 ? 2 : m);
    return std::string(row.typeName) + "(" + std::to_string(p) + "," + std::to_string(s) + ")";
}

}  // namespace

std::string ColumnDefinition(const OdbcConnection& c, const FieldDescriptor* fields, size_t count, size_t index,
                             bool& pair, bool notNull) {
    // The caller's value is kept before the reset, so that every return but the merged timestamp
    // reports `pair` as false.
    const bool pairIn = pair;
    pair = false;
    const FieldDescriptor& f = fields[index];
    const std::string nn = notNull ? " NOT NULL" : "";
    auto row = [&](int which) { return c.typeRows[which].get(); };
    auto def = [&](const std::string& suffix, const std::string& type, const std::string& tail) {
        return QuoteIdentifier(std::string(f.name) + suffix, c.quote) + " " + type + tail + ",";
    };
    const bool hasBit = c.typeFlags[0] != 0, hasDate = c.typeFlags[1] != 0, hasTime = c.typeFlags[2] != 0,
               hasTimestamp = c.typeFlags[3] != 0;
    switch (f.valueType) {
        case kValueNumber: {
            const TypeInfoRow* r = row(kNumberRow);
            if (!r) return {};
            // The source's number type is a character type here, so the column is sized by the
            // declared length and its name gets "_NUM9"; the other substitute types below add
            // suffixes of their own.
            if (r->dataType == SQL_CHAR || r->dataType == SQL_VARCHAR)
                return def("_NUM9", HasCreateParameters(*r) ? Sized(*r, f.declaredLength) : r->typeName, nn);
            return def("", NumberType(c, *r, f.declaredLength), nn);
        }
        case kValueText: {
            const TypeInfoRow* r = row(kTextRow);
            if (!r) return {};
            return def("", HasCreateParameters(*r) ? Sized(*r, f.declaredLength) : r->typeName, nn);
        }
        case kValueDate:
        case kValueTime: {
            const bool date = f.valueType == kValueDate;
            if (date && pairIn && NextIsPairTime(fields, count, index) && row(kTimestampRow)) {
                pair = true;
                return def("", row(kTimestampRow)->typeName, nn);
            }
            // A date or time that was not merged has three choices in order: its own type under
            // the plain name, then a timestamp, then text, the last two with a suffix on the name.
            if ((date ? hasDate : hasTime) && row(date ? kDateRow : kTimeRow)) return def("", row(date ? kDateRow : kTimeRow)->typeName, nn);
            const std::string suffix = date ? "_DATE9" : "_TIME9";
            if (hasTimestamp && row(kTimestampRow)) return def(suffix, row(kTimestampRow)->typeName, nn);
            const TypeInfoRow* r = row(kTextRow);
            if (!r) return {};
            return def(suffix, HasCreateParameters(*r) ? Sized(*r, date ? 13 : 16) : r->typeName, nn);
        }
        case kValueMemo: {
            const TypeInfoRow* r = row(VariableMarkOf(f) == kVariableMark ? kLongBinaryRow : kLongTextRow);
            if (!r) return {};
            // Memos, like booleans and pictures, are written without NOT NULL even when the caller
            // asks for it.
            return def("", HasCreateParameters(*r) ? Sized(*r, r->precision) : r->typeName, "");
        }
        case kValueBoolean:
            if (hasBit && row(kBitRow)) return def("", row(kBitRow)->typeName, "");
            if (!row(kTextRow)) return {};
            return def("_LOGIC9", Sized(*row(kTextRow), 1), "");
        case kValuePicture: {
            const TypeInfoRow* r = row(kLongBinaryRow);
            if (!r) return {};
            return def("_PICT9", HasCreateParameters(*r) ? Sized(*r, r->precision) : r->typeName, "");
        }
        default:
            return {};
    }
}

std::string ColumnDefinitionList(const OdbcConnection& c, const FieldDescriptor* fields, size_t count,
                                 bool keysNotNull) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        bool pair = i + 1 < count;
        // A merged column gets NOT NULL from the date field alone, since the time field is skipped
        // and its key mark is not read.
        out += ColumnDefinition(c, fields, count, i, pair, keysNotNull && fields[i].nativePosition == kKeyFieldMark);
        if (pair) ++i;
    }
    if (!out.empty() && out.back() == ',') out.pop_back();
    return out;
}

std::vector<std::string> AddColumnStatements(const ProductSubject& product, const std::string& head,
                                             const std::vector<std::string>& definitions, bool& eachAlone) {
    std::vector<std::string> out;
    eachAlone = definitions.size() == 1 || IsProductS67(product);
    if (eachAlone) {
        for (const std::string& d : definitions) out.push_back(head + d);
        return out;
    }
    const bool kelvo = IsKelvo(product);
    std::string joined;
    // Definitions must arrive without their trailing comma, as the separator is added here: "A
    // INT" and "B INT" become "A INT ADD B INT" for Kelvo and "(A INT,B INT)" for the products
    // that take a list.
    for (const std::string& d : definitions) joined += (joined.empty() ? "" : kelvo ? " ADD " : ",") + d;
    out.push_back(kelvo ? head + joined : head + "(" + joined + ")");
    return out;
}

}  // namespace lqodbc
