// Record ids of ODBC tables: key column records, the record condition and
// the binding of key values as parameters and result columns.
#include "key_columns.h"

#include <algorithm>
#include <cstring>

#include "byte_order.h"
#include "field_mapping.h"
#include "sql_names.h"
#include "table_handles.h"

namespace lqodbc {
namespace {

// Lays out the key values of a table as one fixed-width record id and moves them between that id
// and ODBC statements. MakeKeyColumnRecords sets the slot widths, and the methods that walk a
// record id step through the keys in order by those widths, so the key list must stay as it was
// when an id was filled. To select a record, KeyCondition writes the SQL text and BindKeyCondition
// supplies its parameters; both leave NULL slots without a marker, which keeps the two in step. To
// read ids, BindKeyResultColumns runs before the fetch and StoreKeyIndicators after it.
bool IsTextKey(int16_t t) { return t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_LONGVARCHAR || t == -95 || t == -96; }
bool IsBinaryKey(int16_t t) { return t == SQL_BINARY || t == SQL_VARBINARY || t == SQL_LONGVARBINARY; }
bool IsNumberKey(int16_t t) {
    // The range covers the adjacent ODBC codes from NUMERIC to DOUBLE, INTEGER and SMALLINT among
    // them. TINYINT and BIGINT have negative codes outside it and need their own tests.
    return (t >= SQL_NUMERIC && t <= SQL_DOUBLE) || t == SQL_TINYINT || t == SQL_BIGINT;
}

// Value bytes of a key column's slot, from the column's LENGTH. The ODBC
// structures of dates, times and timestamps always fit, whatever length a
// driver reports.
int ValueWidth(const KeyColumn& k, uint32_t& width) {
    // A zero or negative length counts as 0; the minimum widths below then decide.
    const uint32_t length = k.length > 0 ? static_cast<uint32_t>(k.length) : 0;
    // The extra byte is for the terminating NUL: VARCHAR(10) gets 11. Further down, wide exact
    // numbers must be tested before the general number types, because they travel as text and
    // would otherwise get as few as 8 bytes.
    if (IsTextKey(k.sqlType) || IsBinaryKey(k.sqlType) || k.sqlType == -97) width = length + 1;
    else if (k.sqlType == SQL_GUID) width = std::max<uint32_t>(length, kGuidTextLength) + 1;  // its text form
    else if (IsWideExactNumber(k.sqlType, k.precision > 0 ? static_cast<uint32_t>(k.precision) : 0))
        width = std::max<uint32_t>(length, static_cast<uint32_t>(k.precision) + 2) + 1;  // sign, point, NUL
    else if (IsNumberKey(k.sqlType)) width = std::max<uint32_t>(length, 8);
    else if (k.sqlType == SQL_TYPE_DATE || k.sqlType == SQL_DATE || k.sqlType == SQL_TYPE_TIME || k.sqlType == SQL_TIME)
        width = std::max<uint32_t>(length, sizeof(SQL_DATE_STRUCT));
    else if (k.sqlType == SQL_TYPE_TIMESTAMP || k.sqlType == SQL_TIMESTAMP)
        width = std::max<uint32_t>(length, sizeof(SQL_TIMESTAMP_STRUCT));
    else if (k.sqlType == SQL_BIT) width = std::max<uint32_t>(length, 1);
    else return kErrKeyType;
    return kOk;
}

bool Quoting(const OdbcConnection& c) { return QuotingInForce(c.quote); }

std::string KeyName(const OdbcConnection& c, const KeyColumnRecord& k) {
    return Quoting(c) ? QuoteIdentifier(k.columnName, c.quote) : std::string(k.columnName);
}

}  // namespace

// Works on local copies and hands them over at the end, so an unusable key type leaves both
// outputs untouched. An INTEGER key of length 4 and a VARCHAR(10) key take 8 + 4 and 11 + 4 bytes,
// which makes a record id of 27.
int MakeKeyColumnRecords(const std::vector<KeyColumn>& in, std::vector<KeyColumnRecord>& out, uint32_t& recordIdSize) {
    std::vector<KeyColumnRecord> records;
    uint32_t size = 0;
    for (const KeyColumn& k : in) {
        KeyColumnRecord r;
        uint32_t width = 0;
        if (const int s = ValueWidth(k, width); s != kOk) return s;
        CopyText(r.columnName, sizeof r.columnName, k.name);
        CopyText(r.typeName, sizeof r.typeName, k.typeName);
        r.sqlType = k.sqlType;
        r.precision = k.precision > 0 ? static_cast<uint32_t>(k.precision) : 0;
        r.scale = k.scale;
        // Four bytes for the indicator precede the value; the binding methods subtract them again
        // to get the room for the value.
        r.slotWidth = width + 4;
        size += r.slotWidth;
        records.push_back(r);
    }
    out = std::move(records);
    recordIdSize = size;
    return kOk;
}

bool KeyIsNumberText(const KeyColumnRecord& k) { return IsWideExactNumber(k.sqlType, k.precision); }

// Splits the text into whole digits, fraction digits and exponent, moves the point, then strips
// zeros. "-0012.3400e1" becomes whole "00123" and fraction "400", and returns as "-123.4".
std::string NumberTextNormalForm(std::string_view text) {
    // Exponents beyond this would make texts far wider than any column.
    constexpr long kMostShift = 400;
    size_t at = 0;
    auto skipBlanks = [&] {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    };
    // Appends the digits at the current position and returns how many there were, so the caller
    // can tell a missing number from a zero.
    auto digitsFrom = [&](std::string& out) {
        const size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') out += text[at++];
        return at - start;
    };
    skipBlanks();
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    std::string whole, fraction;
    size_t digits = digitsFrom(whole);
    if (at < text.size() && text[at] == '.') {
        ++at;
        digits += digitsFrom(fraction);
    }
    // One digit on either side of the point is enough: ".5" and "5." are numbers, "." and "-" are
    // not.
    if (digits == 0) return std::string(text);
    long shift = 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        bool down = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) down = text[at++] == '-';
        std::string exponent;
        // The limit of four exponent digits also keeps std::stol from overflowing, which would
        // throw.
        if (digitsFrom(exponent) == 0 || exponent.size() > 4) return std::string(text);
        shift = std::stol(exponent);
        // Tested before the sign is applied, so it limits shifts in both directions.
        if (shift > kMostShift) return std::string(text);
        if (down) shift = -shift;
    }
    skipBlanks();
    // Anything left after the number, as in "12abc", makes the whole text no number.
    if (at != text.size()) return std::string(text);
    // The point moves by the exponent.
    if (shift > 0) {
        // Existing fraction digits move first and zeros fill the rest: "1.5e3" moves the 5 and
        // appends two zeros, giving "1500".
        const size_t moved = std::min(fraction.size(), static_cast<size_t>(shift));
        whole += fraction.substr(0, moved);
        fraction.erase(0, moved);
        whole.append(static_cast<size_t>(shift) - moved, '0');
    } else if (shift < 0) {
        // The mirror case: "12e-3" moves both digits into the fraction and puts one zero before
        // them, giving "0.012".
        const size_t moved = std::min(whole.size(), static_cast<size_t>(-shift));
        fraction = whole.substr(whole.size() - moved) + fraction;
        whole.erase(whole.size() - moved);
        fraction.insert(0, static_cast<size_t>(-shift) - moved, '0');
    }
    // The whole part can be empty here, as for ".5", or all zeros; both become a single "0".
    const size_t first = whole.find_first_not_of('0');
    whole = first == std::string::npos ? "0" : whole.substr(first);
    const size_t last = fraction.find_last_not_of('0');
    fraction = last == std::string::npos ? "" : fraction.substr(0, last + 1);
    // Without this test "-0.00" would give "-0" and differ from the key "0".
    const bool zero = whole == "0" && fraction.empty();
    return (negative && !zero ? "-" : "") + whole + (fraction.empty() ? "" : "." + fraction);
}

int KeyCType(const KeyColumnRecord& k, bool asParameter, SQLSMALLINT& cType) {
    // Must come before the choice by type alone, which would send NUMERIC and DECIMAL as a double
    // and lose digits.
    if (KeyIsNumberText(k)) {
        cType = SQL_C_CHAR;
        return kOk;
    }
    return KeyCType(k.sqlType, asParameter, cType);
}

int KeyCType(int16_t sqlType, bool asParameter, SQLSMALLINT& cType) {
    switch (sqlType) {
        case SQL_BIT: cType = SQL_C_BIT; return kOk;
        case SQL_TINYINT: cType = SQL_C_TINYINT; return kOk;
        case SQL_BIGINT: case SQL_NUMERIC: case SQL_DECIMAL: case SQL_FLOAT: case SQL_REAL: case SQL_DOUBLE:
            // A double takes 8 bytes, which the minimum width that ValueWidth gives to numbers
            // covers.
            cType = SQL_C_DOUBLE;
            return kOk;
        case SQL_INTEGER: cType = SQL_C_LONG; return kOk;
        case SQL_SMALLINT: cType = SQL_C_SHORT; return kOk;
        case SQL_DATE: case SQL_TYPE_DATE: cType = SQL_C_DATE; return kOk;
        case SQL_TIME: case SQL_TYPE_TIME: cType = SQL_C_TIME; return kOk;
        case SQL_TIMESTAMP: case SQL_TYPE_TIMESTAMP: cType = SQL_C_TIMESTAMP; return kOk;
        case SQL_LONGVARBINARY: case SQL_VARBINARY: case SQL_BINARY: cType = SQL_C_BINARY; return kOk;
        case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR: case -95: case -96: case SQL_GUID:
            cType = SQL_C_CHAR;
            return kOk;
        case -97:
            // This type can be fetched into a record id but not sent back as a parameter, so
            // BindKeyCondition fails on a value of it that is not NULL.
            if (asParameter) return kErrKeyType;
            cType = SQL_C_CHAR;
            return kOk;
        default: return kErrKeyType;
    }
}

std::string KeyCondition(const OdbcTableRecord& t, const uint8_t* recordId) {
    std::string out = "(";
    size_t offset = 0;
    for (size_t i = 0; i < t.keys.size(); ++i) {
        const KeyColumnRecord& k = t.keys[i];
        const int32_t indicator = static_cast<int32_t>(bytes::Get32(recordId + offset));
        if (i) out += " AND ";
        out += KeyName(*t.connection, k);
        // In SQL "= NULL" is not true for any row, so a NULL key needs its own test. It has no
        // marker, and BindKeyCondition must skip the same column or later values would land on the
        // wrong markers.
        out += indicator == kNullIndicator ? " IS NULL" : " = ?";
        offset += k.slotWidth;
    }
    return out + ")";
}

// Call this before binding: growing the area can move it, and addresses already bound would then
// point to freed memory. The area does not shrink. Two ids of 27 bytes with two keys need 54 bytes
// and 4 indicators.
int ReserveKeyParameterSlots(OdbcTableRecord& t, size_t count) {
    const size_t slots = std::max<size_t>(count, 1);
    try {
        if (t.keyParameterArea.size() < slots * t.head.recordIdSize) {
            t.keyParameterArea.resize(slots * t.head.recordIdSize);
            t.keyParameterIndicators.resize(slots * std::max<size_t>(t.keys.size(), 1));
        }
    } catch (const std::bad_alloc&) {
        return kErrNoMemory;
    }
    return kOk;
}

int BindKeyCondition(OdbcTableRecord& t, SQLHSTMT statement, const uint8_t* recordId, int& parameterNumber,
                     int areaSlot) {
    const size_t keyCount = t.keys.size();
    if (keyCount == 0) return kOk;
    // Without a given slot, the parameter number is divided by the key count: with two keys,
    // parameter 3 gives (3 - 1) / 2 = slot 1.
    const size_t slot = areaSlot >= 0 ? static_cast<size_t>(areaSlot)
                                      : static_cast<size_t>(std::max(parameterNumber - 1, 0)) / keyCount;
    const size_t idSize = t.head.recordIdSize;
    // The bound addresses must stay valid until the statement runs: the area
    // is never moved while parameters point into it.
    if ((slot + 1) * idSize > t.keyParameterArea.size()) return kErrBadArgument;
    uint8_t* copy = t.keyParameterArea.data() + slot * idSize;
    // The caller may have built the id in its slot already, and memcpy must not be given
    // overlapping ranges.
    if (copy != recordId) std::memcpy(copy, recordId, idSize);
    if (FindStatementBlock(t.connection, statement, nullptr) < 0) {
        CloseStatement(statement);
        return kErrInvalidHandle;
    }
    SQLLEN* indicators = t.keyParameterIndicators.data() + slot * keyCount;
    size_t offset = 0;
    for (size_t i = 0; i < keyCount; ++i) {
        const KeyColumnRecord& k = t.keys[i];
        uint8_t* cell = copy + offset;
        // Advanced before the NULL test, so a skipped column still moves the offset to the next
        // slot.
        offset += k.slotWidth;
        const int32_t length = static_cast<int32_t>(bytes::Get32(cell));
        if (length == kNullIndicator) continue;  // the condition tests it with IS NULL
        SQLSMALLINT cType = SQL_C_CHAR;
        if (const int s = KeyCType(k, true, cType); s != kOk) return s;
        char* value = reinterpret_cast<char*>(cell + 4);
        const size_t room = k.slotWidth - 4;
        // A reference into the table's own array, because ODBC reads the indicator when the
        // statement runs, after this method has returned.
        SQLLEN& indicator = indicators[i];
        SQLULEN columnSize = k.precision;
        if (cType == SQL_C_CHAR) {
            // A negative length counts as 0, and one byte of the room stays free for the NUL
            // written below.
            size_t n = std::min<size_t>(static_cast<size_t>(std::max(length, 0)), room - 1);
            n = strnlen(value, n);
            if ((k.sqlType == SQL_CHAR || k.sqlType == -95) && !TakesNoKeyClause(*t.connection)) {
                // Fixed text compares without its padding; a value of blanks
                // only keeps them, so that "= ?" still finds its row.
                size_t trimmed = n;
                while (trimmed > 0 && value[trimmed - 1] == ' ') --trimmed;
                if (trimmed > 0) n = trimmed;
            }
            value[n] = 0;
            indicator = static_cast<SQLLEN>(n);
            // The size covers the actual text and is at least 1, even for a key whose precision is
            // 0.
            columnSize = std::max<SQLULEN>({columnSize, n, 1});
        } else if (cType == SQL_C_BINARY) {
            // Binary values have no terminator, so they may use the whole room.
            indicator = std::min<SQLLEN>(length, static_cast<SQLLEN>(room));
            columnSize = std::max<SQLULEN>({columnSize, static_cast<SQLULEN>(indicator), 1});
        } else {
            indicator = 0;  // fixed-size C types need no length
        }
        const SQLRETURN r = SQLBindParameter(statement, static_cast<SQLUSMALLINT>(parameterNumber), SQL_PARAM_INPUT,
                                             cType, k.sqlType, columnSize, k.scale, value,
                                             static_cast<SQLLEN>(room), &indicator);
        // Tested first, since no error text can be read from an invalid handle.
        if (r == SQL_INVALID_HANDLE) return kErrInvalidHandle;
        if (!SQL_SUCCEEDED(r)) {
            const int s = ReportOdbcError(SQL_NULL_HENV, SQL_NULL_HDBC, statement);
            // A result that is not negative must not pass for success, so the general bind error
            // takes its place.
            return s < 0 ? s : kErrBindParameter;
        }
        ++parameterNumber;
    }
    return kOk;
}

int BindKeyResultColumns(const OdbcTableRecord& t, SQLHSTMT statement, uint8_t* recordId, SQLLEN* indicators,
                         int columnsBefore) {
    size_t offset = 0;
    for (size_t i = 0; i < t.keys.size(); ++i) {
        const KeyColumnRecord& k = t.keys[i];
        uint8_t* cell = recordId + offset;
        offset += k.slotWidth;
        // The zeroed slot and the NULL indicator make a column that is not bound, or not fetched
        // yet, count as NULL.
        std::memset(cell, 0, k.slotWidth);
        indicators[i] = SQL_NULL_DATA;
        if (k.sqlType == -96) continue;  // read with SQLGetData after each fetch
        SQLSMALLINT cType = SQL_C_CHAR;
        if (const int s = KeyCType(k, false, cType); s != kOk) return s;
        // Numbered by key position, so an unbound key still uses up its number: with 3 columns
        // before, the second key is column 5. The length goes to a separate array because an
        // SQLLEN can be wider than the 4 bytes in the slot.
        const SQLRETURN r = SQLBindCol(statement, static_cast<SQLUSMALLINT>(columnsBefore + 1 + i), cType, cell + 4,
                                       static_cast<SQLLEN>(k.slotWidth - 4), &indicators[i]);
        if (!SQL_SUCCEEDED(r)) {
            const int s = ReportOdbcError(SQL_NULL_HENV, SQL_NULL_HDBC, statement);
            CloseStatement(statement);
            return s < 0 ? s : kErrBindColumn;
        }
    }
    return kOk;
}

void StoreKeyIndicators(const OdbcTableRecord& t, uint8_t* recordId, const SQLLEN* indicators) {
    size_t offset = 0;
    for (size_t i = 0; i < t.keys.size(); ++i) {
        const KeyColumnRecord& k = t.keys[i];
        const SQLLEN room = static_cast<SQLLEN>(k.slotWidth - 4);
        SQLLEN n = indicators[i];
        int32_t image;
        if (n == SQL_NULL_DATA) image = kNullIndicator;
        else if (n < 0 || n > room) image = static_cast<int32_t>(room);  // SQL_NO_TOTAL or cut
        else image = static_cast<int32_t>(n);
        // Skips NULL, which is -1 here, and empty text.
        if (image > 0 && KeyIsNumberText(k)) {
            // The data source's text of the number ("1.5000") in the one
            // form a key made from a typed value has too.
            char* value = reinterpret_cast<char*>(recordId + offset + 4);
            const std::string normal = NumberTextNormalForm(std::string_view(value, strnlen(value, image)));
            // The normal form replaces the fetched text if it leaves room for a NUL; otherwise the
            // fetched text stays. Clearing first removes the tail of the longer text: "1.5000"
            // becomes "1.5" with length 3.
            if (normal.size() < static_cast<size_t>(room)) {
                std::memset(value, 0, static_cast<size_t>(room));
                std::memcpy(value, normal.data(), normal.size());
                image = static_cast<int32_t>(normal.size());
            }
        }
        // Written last, because the normal form may have changed the length.
        bytes::Put32(recordId + offset, static_cast<uint32_t>(image));
        offset += k.slotWidth;
    }
}

std::string KeyColumnList(const OdbcTableRecord& t) {
    std::string out;
    for (size_t i = 0; i < t.keys.size(); ++i) {
        if (i) out += ",";
        out += KeyName(*t.connection, t.keys[i]);
    }
    return out;
}

void MatchKeyFields(OdbcTableRecord& t) {
    const SourceTypes types = SourceTypesOf(*t.connection);
    const bool exact = t.connection->identifierCase == SQL_IC_SENSITIVE;
    for (KeyColumnRecord& k : t.keys) {
        // Reset first, so the method can run again after the fields change. The loop stops at the
        // first match, and a key without a field keeps -1.
        k.fieldIndex = -1;
        for (size_t f = 0; f < t.fields.size() && k.fieldIndex < 0; ++f) {
            const std::string ref =
                ToSourceText(*t.connection, FieldColumnRef(t.fields.data(), t.fields.size(), f, types, "", false, ""));
            if (exact ? ref == k.columnName : EqualNoCase(ref, k.columnName)) k.fieldIndex = static_cast<int32_t>(f);
        }
    }
}

}  // namespace lqodbc
