// Record ids built from the values of a record buffer.
#include <cstdio>
#include <cstring>

#include "byte_order.h"
#include "field_mapping.h"
#include "key_columns.h"
#include "qengine.h"
#include "table_handles.h"
#include "vlmrexpr.h"

namespace lqodbc {
namespace {

// A key slot is a 4-byte length or null indicator, written through bytes::Put32, followed by the
// value bytes from offset 4. The helpers below keep that layout, and slotWidth counts both parts.
void SetLength(uint8_t* slot, int32_t length) { bytes::Put32(slot, static_cast<uint32_t>(length)); }

// Text into a text slot: fixed text is padded with blanks to the column's
// width and counts that width, varying text counts its own length.
void PutText(const KeyColumnRecord& k, uint8_t* slot, const std::string& text, bool fixed) {
    // The slot must be at least 5 bytes wide, or this unsigned subtraction wraps. With slotWidth
    // 15 the room is 10: "AB" as fixed text becomes "AB" plus eight blanks with length 10, as
    // varying text it has length 2. Longer text is cut to 10 bytes, and the last byte stays NUL
    // either way.
    const size_t room = k.slotWidth - 5;  // value bytes less the closing NUL
    char* value = reinterpret_cast<char*>(slot + 4);
    std::memset(value, 0, k.slotWidth - 4);
    const size_t n = std::min(text.size(), room);
    std::memcpy(value, text.data(), n);
    if (fixed) {
        std::memset(value + n, ' ', room - n);
        SetLength(slot, static_cast<int32_t>(room));
    } else {
        SetLength(slot, static_cast<int32_t>(n));
    }
}

// Stores the raw bytes of v and takes the length from its type, so the type T picked by the caller
// decides the stored form. The slot needs at least 4 + sizeof(T) bytes, and whatever lies beyond
// the value is zeroed so that no old bytes remain in the id.
template <typename T>
void PutFixed(uint8_t* slot, size_t width, T v) {
    std::memset(slot + 4, 0, width - 4);
    std::memcpy(slot + 4, &v, sizeof v);
    SetLength(slot, static_cast<int32_t>(sizeof v));
}

// Reads any field value as a double for the numeric key types. Values are copied out with memcpy
// because the pointer into the record need not be aligned. Dates and times give their raw stored
// integer, and text is read up to its first non-numeric character, so "12.5x" gives 12.5 and "x"
// gives 0.
double NumberOf(const FieldDescriptor& f, const void* v) {
    switch (f.valueType) {
        case kValueNumber: { double d; std::memcpy(&d, v, sizeof d); return d; }
        case kValueDate: case kValueTime: { uint32_t u; std::memcpy(&u, v, sizeof u); return u; }
        case kValueBoolean: { int16_t b; std::memcpy(&b, v, sizeof b); return b; }
        case kValueText: return std::atof(static_cast<const char*>(v));
        default: return 0;
    }
}

// Dates and times of "_DATE9"/"_TIME9" text keys are written as the data
// source writes the ODBC structures that record changes send to such columns.
std::string TextOf(const OdbcConnection& c, const KeyColumnRecord& k, const FieldDescriptor& f, const void* v) {
    char text[40] = {};
    if (f.valueType == kValueDate && EndsWithSuffix(k.columnName, "_DATE9", 6)) {
        uint32_t day;
        std::memcpy(&day, v, sizeof day);
        int y = 0, m = 0, d = 0;
        convDate(day, &y, &m, &d);
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
        return text;
    }
    if (f.valueType == kValueTime && EndsWithSuffix(k.columnName, "_TIME9", 6)) {
        uint32_t t;
        std::memcpy(&t, v, sizeof t);
        int h = 0, mi = 0, s = 0, hu = 0;
        convTime(t, &h, &mi, &s, &hu);
        // The hundredths from convTime are left out, so two times within the same second give the
        // same key text.
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", h, mi, s);
        return text;
    }
    if (f.valueType == kValueBoolean) {
        int16_t b;
        std::memcpy(&b, v, sizeof b);
        return b ? "1" : "0";
    }
    if (f.valueType == kValueNumber) {
        // Fifteen significant digits hide the rounding noise of a double: 0.1 gives "0.1", not a
        // long tail. From 1e15 on the text takes exponent form, "1e+15".
        std::snprintf(text, sizeof text, "%.15g", NumberOf(f, v));
        return text;
    }
    return ToSourceText(c, static_cast<const char*>(v));
}

}  // namespace

// Writes one key value into its slot in the form its column type calls for. The order of the tests
// matters: blank values first, then number-text keys, then connections with pseudo-column naming,
// and only then the general switch over the SQL type. An unsupported type returns kErrKeyType
// without touching the slot.
int KeyValueFromHost(const OdbcTableRecord& t, size_t key, const FieldDescriptor& field, const void* value,
                     const void* timeValue, bool pairDate, uint8_t* slot) {
    const KeyColumnRecord& k = t.keys[key];
    const OdbcConnection& c = *t.connection;
    // A date paired with a time field is one key value, so a missing time makes the whole key
    // blank even when the date is filled.
    if (!value || (pairDate && !timeValue)) {
        std::memset(slot + 4, 0, k.slotWidth - 4);
        // Such a driver keeps an empty fixed-text key, not a NULL one.
        SetLength(slot, k.sqlType == SQL_CHAR && TakesNoKeyClause(c) ? 0 : kNullIndicator);
        return kOk;
    }
    // This has to come before the switches on the SQL type, which would pass numeric columns
    // through a double and lose digits beyond its precision. The text is stored as varying, so its
    // length counts only its own characters.
    if (KeyIsNumberText(k)) {
        // Every digit of the column's text, in the form a fetched key has;
        // a number field gives what it holds.
        PutText(k, slot,
                NumberTextNormalForm(field.valueType == kValueText ? ToSourceText(c, static_cast<const char*>(value))
                                                                   : TextOf(c, k, field, value)),
                false);
        return kOk;
    }
    if (c.namingFlags & kNamingPseudoColumn) {
        switch (k.sqlType) {
            // Here SQL_VARCHAR is padded to the full width like SQL_CHAR, unlike in the general
            // switch below, where only SQL_CHAR is.
            case SQL_CHAR: case SQL_VARCHAR: PutText(k, slot, TextOf(c, k, field, value), true); return kOk;
            case SQL_NUMERIC: case SQL_DECIMAL: case SQL_FLOAT: case SQL_REAL: case SQL_DOUBLE: case SQL_BIGINT:
                PutFixed(slot, k.slotWidth, NumberOf(field, value));
                return kOk;
            case SQL_INTEGER: PutFixed(slot, k.slotWidth, static_cast<int32_t>(NumberOf(field, value))); return kOk;
            default: return kErrKeyType;
        }
    }
    switch (k.sqlType) {
        case 0: case SQL_LONGVARBINARY: case SQL_LONGVARCHAR: return kErrKeyType;
        case SQL_CHAR: case SQL_VARCHAR:
            if (EndsWithSuffix(k.columnName, "_LOGIC9", 7)) {
                int16_t b = 0;
                if (field.valueType == kValueBoolean) std::memcpy(&b, value, sizeof b);
                // The slot gets one byte holding the number 0 or 1, not the character '0' or '1',
                // with length 1.
                PutFixed<char>(slot, k.slotWidth, b ? 1 : 0);
                return kOk;
            }
            PutText(k, slot, TextOf(c, k, field, value), k.sqlType == SQL_CHAR);
            return kOk;
        // The integer cases drop the fraction, so 12.9 becomes 12. The number must fit the target
        // type, since converting a double outside its range is undefined.
        case SQL_INTEGER: PutFixed(slot, k.slotWidth, static_cast<int32_t>(NumberOf(field, value))); return kOk;
        case SQL_SMALLINT: PutFixed(slot, k.slotWidth, static_cast<int16_t>(NumberOf(field, value))); return kOk;
        case SQL_TINYINT: PutFixed(slot, k.slotWidth, static_cast<int8_t>(NumberOf(field, value))); return kOk;
        // Compared with zero rather than cast, so 0.5 gives 1 where a cast would give 0.
        case SQL_BIT: PutFixed<uint8_t>(slot, k.slotWidth, NumberOf(field, value) != 0 ? 1 : 0); return kOk;
        case SQL_DATE: case SQL_TYPE_DATE: case SQL_TIME: case SQL_TYPE_TIME: case SQL_TIMESTAMP:
        case SQL_TYPE_TIMESTAMP: {
            uint32_t day = 0, time = 0;
            if (field.valueType == kValueDate) std::memcpy(&day, value, sizeof day);
            if (field.valueType == kValueTime) std::memcpy(&time, value, sizeof time);
            // The partner time comes last and so wins over the zero left by a date field. A time
            // field on its own fills only the time part.
            if (timeValue) std::memcpy(&time, timeValue, sizeof time);
            int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, hu = 0;
            // Day 0 is not converted and leaves year, month and day at zero.
            if (day) convDate(day, &y, &mo, &d);
            convTime(time, &h, &mi, &s, &hu);
            if (k.sqlType == SQL_DATE || k.sqlType == SQL_TYPE_DATE) {
                PutFixed(slot, k.slotWidth, SQL_DATE_STRUCT{static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(mo),
                                                            static_cast<SQLUSMALLINT>(d)});
            } else if (k.sqlType == SQL_TIME || k.sqlType == SQL_TYPE_TIME) {
                PutFixed(slot, k.slotWidth, SQL_TIME_STRUCT{static_cast<SQLUSMALLINT>(h), static_cast<SQLUSMALLINT>(mi),
                                                            static_cast<SQLUSMALLINT>(s)});
            } else {
                // The timestamp fraction counts billionths of a second, hence the factor: 25
                // hundredths become 250000000.
                PutFixed(slot, k.slotWidth,
                         SQL_TIMESTAMP_STRUCT{static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(mo),
                                              static_cast<SQLUSMALLINT>(d), static_cast<SQLUSMALLINT>(h),
                                              static_cast<SQLUSMALLINT>(mi), static_cast<SQLUSMALLINT>(s),
                                              static_cast<SQLUINTEGER>(hu) * 10000000u});
            }
            return kOk;
        }
        // Binary keys have no closing NUL, so the value may use all slotWidth - 4 bytes. The
        // text's bytes go in without conversion to the source's encoding, and a shorter value is
        // followed by zeros that its length does not count.
        case SQL_VARBINARY: case SQL_BINARY: {
            const std::string text = field.valueType == kValueText ? static_cast<const char*>(value) : "";
            std::memset(slot + 4, 0, k.slotWidth - 4);
            const size_t n = std::min<size_t>(text.size(), k.slotWidth - 4);
            std::memcpy(slot + 4, text.data(), n);
            SetLength(slot, static_cast<int32_t>(n));
            return kOk;
        }
        // Remaining types, among them numeric, floating and SQL_BIGINT columns not kept as number
        // text, are stored as an 8-byte double and need a slot of at least 12 bytes.
        default: PutFixed(slot, k.slotWidth, NumberOf(field, value)); return kOk;
    }
}

// Rebuilds the record id inside the buffer from the record's current key fields, one slot after
// another in the order of t.keys. The id starts after 9 bytes and 4 bytes per field, at byte 21
// for three fields. ModifyRecordWith calls it with mode 0 after an update, RefreshInsertedRecordId
// with mode 1 after an insert; the mode matters only for pseudo-column keys. Without keys the id
// ends up all zeros, which FillFromNewRow takes as no id.
int RecordIdFromRecord(OdbcTableRecord& t, RecordBuffer* buffer, int mode) {
    uint8_t* id = reinterpret_cast<uint8_t*>(buffer) + 9 + 4 * t.head.fieldCount;
    // Copied before the id is cleared, so that the pseudo-column branch can put the old id back.
    const std::vector<uint8_t> kept(id, id + t.head.recordIdSize);
    std::memset(id, 0, t.head.recordIdSize);
    size_t offset = 0;
    for (size_t i = 0; i < t.keys.size(); ++i) {
        const KeyColumnRecord& k = t.keys[i];
        if (t.connection->namingFlags & kNamingPseudoColumn) {
            // The data source makes these values; they cannot come from the
            // fields (reading them back after an insert is a record change's).
            std::memcpy(id, kept.data(), kept.size());
            // After an update the restored id still names the row, so mode 0 succeeds. A new row
            // has no earlier id to fall back on, so mode 1 reports an error.
            return mode == 1 ? kErrNotSupported : kOk;
        }
        if (k.fieldIndex < 0 || static_cast<uint32_t>(k.fieldIndex) >= t.head.fieldCount) return kErrKeyType;
        const FieldDescriptor* fields = t.head.fields;
        const size_t f = static_cast<size_t>(k.fieldIndex);
        const void* value = DataBuffGetValuePtr(&fields[f], buffer);
        const bool pair = IsPairDate(fields, t.head.fieldCount, f);
        // The time partner is the field right after the date, and f + 1 is read only once
        // IsPairDate has confirmed the pair.
        const void* time = pair ? DataBuffGetValuePtr(&fields[f + 1], buffer) : nullptr;
        if (const int r = KeyValueFromHost(t, i, fields[f], value, time, pair, id + offset); r != kOk) return r;
        // Slots lie end to end without gaps: after a first key of width 8 the second starts at
        // offset 8. The widths together must not exceed recordIdSize.
        offset += k.slotWidth;
    }
    return kOk;
}

}  // namespace lqodbc
