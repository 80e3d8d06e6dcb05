// Parameter images and fetched-value conversion.
#include "value_conversion.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "field_mapping.h"
#include "odbc_driver.h"
#include "vlmrexpr.h"

namespace lqodbc {
namespace {

// Replaces the old content of bytes with the raw memory of value, so T must be a plain struct or
// number without pointers or constructors. The indicator is left to the caller, which takes it
// from the new size of bytes.
template <class T>
void PutStruct(std::vector<uint8_t>& bytes, const T& value) {
    bytes.resize(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
}

// A value sent as text to the field's own text column.
void PutText(ParameterImage& out, const std::string& text) {
    // The SQL type stays that of the column. No terminating zero is stored, so the indicator must
    // carry the exact length.
    out.cType = SQL_C_CHAR;
    out.bytes.assign(text.begin(), text.end());
    out.indicator = static_cast<SQLLEN>(text.size());
    out.columnSize = std::max<SQLULEN>(out.columnSize, text.size());
}

// Copies the four bytes out because a value inside a record buffer need not be aligned for a
// direct uint32_t read.
uint32_t ReadU32(const void* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Chooses the C type that goes with a NULL. Dates and times give a timestamp here even where a
// filled value would be bound as a date or time struct, since no bytes are read for a NULL.
SQLSMALLINT BlankCType(uint32_t valueType, const SourceTypes& types) {
    switch (valueType) {
    case kValueNumber: return SQL_C_DOUBLE;
    case kValueDate: case kValueTime: return SQL_C_TIMESTAMP;
    case kValueBoolean: return types.bit ? SQLSMALLINT(SQL_C_BIT) : SQLSMALLINT(SQL_C_CHAR);
    case kValuePicture: return SQL_C_BINARY;
    default: return SQL_C_CHAR;
    }
}

// Fills the whole image, indicator included, from a text value. With kelvo set, a type -95 column
// is also padded in two-byte steps: 6 bytes for a declared length of 10 get two blanks and end at
// 10. A value of odd length is left unpadded.
void EncodeText(const ParameterSource& s, bool kelvo, SourceEncoding encoding, ParameterImage& out) {
    const FieldDescriptor& f = *s.field;
    const int column = SqlTypeOf(f);
    const auto* text = static_cast<const char*>(s.value);
    // Stops at the first zero byte or at valueLength, so a field filled to its last byte needs no
    // terminator.
    size_t n = text ? strnlen(text, s.valueLength) : 0;
    if (!s.keepTrailingBlanks)
        while (n > 0 && text[n - 1] == ' ') --n;  // trailing blanks are never stored
    // Bytes for a binary column skip the conversion to the source's encoding, which would change
    // them.
    const bool binary = column == SQL_BINARY || column == SQL_VARBINARY;
    const bool variable = VariableMarkOf(f) == kVariableMark;
    std::string value = binary ? std::string(text, n) : SourceTextFromAnsi(std::string_view(text, n), encoding);
    if (binary) {
        out.cType = SQL_C_BINARY;
        out.sqlType = variable ? SQL_VARBINARY : SQL_BINARY;
    } else {
        out.cType = SQL_C_CHAR;
        // Types -95 and -96 are kept only with kelvo set. The length given to IsWideExactNumber is
        // the declared one less 2, held at 0 for short fields: 20 gives 18, and 2 gives 0.
        if (kelvo && (column == -95 || column == -96))
            out.sqlType = static_cast<SQLSMALLINT>(column);
        else if (IsWideExactNumber(column, f.declaredLength > 2 ? f.declaredLength - 2 : 0))
            out.sqlType = static_cast<SQLSMALLINT>(column);  // the digits as text, into the number column
        else
            out.sqlType = variable ? SQL_VARCHAR : SQL_CHAR;
        // Graphic columns take double-byte blanks up to their size.
        if (kelvo && column == -95 && value.size() % 2 == 0) {
            while (value.size() + 2 <= f.declaredLength) value.append("\x81\x40");
        }
    }
    // From here the length is that of the converted text, which may differ from n. A text of
    // blanks only has become empty and travels as an empty string with indicator 0, not as NULL.
    out.bytes.assign(value.begin(), value.end());
    out.indicator = static_cast<SQLLEN>(value.size());
    // A value the column's declared size cannot describe must still fit.
    out.columnSize = std::max<SQLULEN>(out.columnSize, value.size());
}

}  // namespace

int EncodeParameter(const ParameterSource& s, const SourceTypes& types, bool kelvo, SourceEncoding encoding,
                    ParameterImage& out) {
    // Checked before out is touched, so a refused value leaves the caller's image as it was.
    if (s.valueType > kValuePicture) return -1038;
    const FieldDescriptor& f = *s.field;
    // Clears what an earlier value left in a reused image, such as its bytes or timeLowered. The
    // column's own type, size and scale are then the defaults that the cases below override.
    out = ParameterImage{};
    out.sqlType = static_cast<SQLSMALLINT>(SqlTypeOf(f));
    out.columnSize = f.declaredLength;
    out.scale = static_cast<SQLSMALLINT>(ScaleOf(f));
    // Memo and picture values count as blank here, so this function sends NULL for them whatever
    // their contents.
    const bool blank = (s.flag & kBlankFlag) != 0 || s.value == nullptr || s.valueType == kValueMemo ||
                       s.valueType == kValuePicture;

    if (blank) {
        // A blank stays blank: NULL, a boolean too.
        out.cType = BlankCType(s.valueType, types);
        out.indicator = SQL_NULL_DATA;
        // Type 0 is ODBC's unknown type, so a NULL for such a column is described as VARCHAR.
        if (out.sqlType == 0) out.sqlType = SQL_VARCHAR;
        return 0;
    }

    switch (s.valueType) {
    case kValueNumber: {
        double d = 0;
        std::memcpy(&d, s.value, sizeof d);
        out.cType = SQL_C_DOUBLE;
        PutStruct(out.bytes, d);
        break;
    }
    case kValueText:
        // EncodeText has set the indicator itself, so the common assignment at the end is skipped.
        EncodeText(s, kelvo, encoding, out);
        return 0;
    case kValueDate: {
        int y = 0, m = 0, d = 0;
        convDate(ReadU32(s.value), &y, &m, &d);
        if (ReadFromTextColumn(f)) {
            // A text column takes the text the read understands; not every
            // driver turns a date structure into text.
            char text[16];
            std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
            PutText(out, text);
            return 0;
        }
        // The two fields of a pair share one timestamp. Without a partner time the date is sent
        // with midnight.
        if (s.pair) {
            int hh = 0, mi = 0, ss = 0, cs = 0;
            if (s.partnerTime) convTime(ReadU32(s.partnerTime), &hh, &mi, &ss, &cs);
            // The fraction counts nanoseconds, so hundredths are multiplied by 10,000,000: 25
            // hundredths become 250,000,000.
            SQL_TIMESTAMP_STRUCT ts{static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(m),
                                    static_cast<SQLUSMALLINT>(d), static_cast<SQLUSMALLINT>(hh),
                                    static_cast<SQLUSMALLINT>(mi), static_cast<SQLUSMALLINT>(ss),
                                    static_cast<SQLUINTEGER>(cs) * 10000000u};
            out.cType = SQL_C_TIMESTAMP;
            PutStruct(out.bytes, ts);
            // Some drivers write only as much of the time as the column size
            // describes (SQLite's drops the seconds below 17 characters, the
            // fractions below 20): the size of a value with seconds and
            // fractions, so every part of the time travels.
            out.columnSize = std::max<SQLULEN>(out.columnSize, kTimestampTextLength);
        } else {
            SQL_DATE_STRUCT ds{static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(m), static_cast<SQLUSMALLINT>(d)};
            out.cType = SQL_C_DATE;
            PutStruct(out.bytes, ds);
            // A source without a date type gets the value described as CHAR, unless the column is
            // a timestamp, whose type is kept.
            if (!types.date && out.sqlType != SQL_TIMESTAMP) out.sqlType = SQL_CHAR;
        }
        break;
    }
    case kValueTime: {
        int hh = 0, mi = 0, ss = 0, cs = 0;
        convTime(ReadU32(s.value), &hh, &mi, &ss, &cs);
        if (ReadFromTextColumn(f)) {
            char text[24];
            // Hundredths are written only when there are some: 4710907 gives 13:05:09.07 and
            // 4710900 gives 13:05:09. The shorter format ignores the extra argument. Because
            // nothing is lost as text, timeLowered stays false on this path.
            std::snprintf(text, sizeof text, cs ? "%02d:%02d:%02d.%02d" : "%02d:%02d:%02d", hh, mi, ss, cs);
            PutText(out, text);
            return 0;
        }
        // This struct has no field for fractions, which is why the lowered time is reported below.
        SQL_TIME_STRUCT t{static_cast<SQLUSMALLINT>(hh), static_cast<SQLUSMALLINT>(mi), static_cast<SQLUSMALLINT>(ss)};
        out.cType = SQL_C_TIME;
        PutStruct(out.bytes, t);
        if (!types.time && out.sqlType != SQL_TIMESTAMP) out.sqlType = SQL_CHAR;
        // Whole seconds travel; the record keeps what the row will hold.
        out.timeLowered = cs != 0;
        out.loweredTime = toTime(hh, mi, ss, 0);
        break;
    }
    case kValueBoolean: {
        int16_t b = 0;
        std::memcpy(&b, s.value, sizeof b);
        // Any nonzero value is true. The bit form needs both a source with a bit type and a column
        // that is not read as text.
        if (types.bit && !ReadFromTextColumn(f)) {
            out.cType = SQL_C_BIT;
            out.sqlType = SQL_BIT;
            out.bytes = {static_cast<uint8_t>(b != 0)};
        } else {
            out.cType = SQL_C_CHAR;
            out.sqlType = ReadFromTextColumn(f) ? static_cast<SQLSMALLINT>(SqlTypeOf(f)) : SQLSMALLINT(SQL_CHAR);
            // The buffer holds the digit and a terminator, but the indicator counts the digit
            // alone. The return keeps the common assignment below from setting it to 2.
            out.bytes = {static_cast<uint8_t>(b != 0 ? '1' : '0'), 0};
            out.indicator = 1;
            return 0;
        }
        break;
    }
    default:
        break;
    }
    // Reached by the fixed-size forms (number, date, time and bit), whose length is the size of
    // the stored bytes.
    out.indicator = static_cast<SQLLEN>(out.bytes.size());
    return 0;
}

namespace {

// Ignores the date part and cuts off anything finer than a hundredth: 01:02:03.45 gives 360000 +
// 12000 + 300 + 45 = 372345.
uint32_t HundredthsOf(const SQL_TIMESTAMP_STRUCT& ts) {
    return ts.fraction / 10000000u + ts.second * 100u + ts.minute * 6000u + ts.hour * 360000u;
}

// Removes one trailing blank per round, since single-byte and double-byte blanks may be mixed at
// the end of a -95 or -96 column. The result may be empty.
std::string TrimText(const uint8_t* bound, size_t n, int sqlType) {
    std::string text(reinterpret_cast<const char*>(bound), n);
    for (;;) {
        if (!text.empty() && text.back() == ' ') {
            text.pop_back();
        } else if ((sqlType == -95 || sqlType == -96) && text.size() >= 2 &&
                   text.compare(text.size() - 2, 2, "\x81\x40") == 0) {
            text.resize(text.size() - 2);
        } else {
            return text;
        }
    }
}

}  // namespace

ResultValue ConvertResultValue(const FieldDescriptor* fields, size_t count, size_t index, SQLLEN indicator,
                               const uint8_t* bound, const SourceTypes& types, SourceEncoding encoding,
                               int* unmapped) {
    ResultValue v;
    if (indicator == SQL_NULL_DATA || bound == nullptr) return v;
    const FieldDescriptor& f = fields[index];
    // The bytes are read by the C type and size this call returns, so the column must have been
    // bound with the same fields and source types.
    const ResultBinding binding = ResultBindingOf(fields, count, index, types);
    // Holds until a case below finds an empty or unreadable value and sets blank again.
    v.blank = false;
    switch (f.valueType) {
    case kValueNumber:
        std::memcpy(&v.number, bound, sizeof v.number);
        break;
    case kValueText: {
        const int t = SqlTypeOf(f);
        // The last byte of the buffer is kept for the terminator. The test stops a size of 0 from
        // wrapping to a huge number.
        const size_t area = binding.size > 0 ? binding.size - 1 : 0;
        size_t n = strnlen(reinterpret_cast<const char*>(bound), area);
        // Binary data may contain zero bytes, so its length comes from the indicator, capped at
        // the buffer. A negative indicator such as SQL_NO_TOTAL takes the whole area.
        if (t == SQL_BINARY || t == SQL_VARBINARY) n = indicator >= 0 ? std::min<size_t>(area, static_cast<size_t>(indicator)) : area;
        // Trimming comes before the conversion because the double-byte blank is recognised by its
        // bytes in the source's encoding.
        std::string raw = TrimText(bound, n, t);
        // A uuid reads as its usual text, in small letters, as the source's
        // own tools show it (some drivers give capitals).
        if (t == SQL_GUID) UuidInSmallLetters(raw);
        v.text = t == SQL_BINARY || t == SQL_VARBINARY ? raw : AnsiFromSourceText(raw, encoding, unmapped);
        // A source that does not hold to the column's width (SQLite) gives
        // no more than the field takes.
        v.cut = indicator == SQL_NO_TOTAL || (indicator > 0 && static_cast<size_t>(indicator) > area);
        // Measured after the conversion, as the declared length limits the text the engine
        // receives.
        if (v.text.size() > f.declaredLength) {
            v.text.resize(f.declaredLength);
            v.cut = true;
        }
        // A stored text of blanks only is empty after trimming and so reads as blank, like NULL.
        v.blank = v.text.empty();
        break;
    }
    case kValueDate:
        if (binding.cType == SQL_C_TIMESTAMP) {
            SQL_TIMESTAMP_STRUCT ts{};
            std::memcpy(&ts, bound, sizeof ts);
            v.day = toDate(ts.year, ts.month, ts.day);
            // Only the date of a pair hands on the time; for other dates the time part of the
            // timestamp is dropped.
            if (IsPairDate(fields, count, index)) {
                v.time = HundredthsOf(ts);
                v.hasTime = true;
            }
        } else {
            // Text that atodate cannot read makes the field blank; no error reaches the caller.
            // The copy gives the parser a terminated string even when the buffer is full.
            int error = 0;
            std::string text(reinterpret_cast<const char*>(bound), strnlen(reinterpret_cast<const char*>(bound), binding.size));
            v.day = atodate(text.c_str(), &error);
            v.blank = error != 0;
        }
        break;
    case kValueTime:
        if (binding.cType == SQL_C_TIMESTAMP) {
            SQL_TIMESTAMP_STRUCT ts{};
            std::memcpy(&ts, bound, sizeof ts);
            v.time = HundredthsOf(ts);
        } else {
            int error = 0;
            std::string text(reinterpret_cast<const char*>(bound), strnlen(reinterpret_cast<const char*>(bound), binding.size));
            text = UnwrapText(text, "'");
            v.time = atotime(text.c_str(), &error);
            v.blank = error != 0;
        }
        break;
    case kValueBoolean:
        // For text only the first character counts. strchr also matches the terminating zero, so
        // an empty text gives 0 here and is marked blank below.
        if (binding.cType == SQL_C_BIT)
            v.boolean = bound[0] != 0;
        else
            v.boolean = std::strchr("0FfNn", bound[0]) ? 0 : 1;  // an empty text is blank
        v.blank = binding.cType != SQL_C_BIT && bound[0] == 0;
        break;
    default:
        v.blank = true;  // memo and picture contents are read on demand
        break;
    }
    return v;
}

}  // namespace lqodbc
