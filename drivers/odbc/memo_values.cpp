// ReadMemo and WriteMemo of ODBC tables.
#include "memo_values.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <string>

#include "byte_order.h"
#include "key_columns.h"
#include "odbc_slots.h"
#include "record_rows.h"
#include "sql_names.h"
#include "table_handles.h"

namespace lqodbc {

// Sixteen bytes after a byte has been placed it comes round to the front again, so each text byte
// is added, modulo 256, to the sum of the bytes 16, 32 and so on before it. From a zeroed digest,
// 16 bytes of value 1 leave sixteen 1s, and a 17th makes the last one 2.
void RollMemoDigest(uint8_t digest[kStampSize], const uint8_t* text, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        // Saved first, because the shift below overwrites the front byte.
        const uint8_t out = digest[0];
        std::memmove(digest, digest + 1, kStampSize - 1);
        digest[kStampSize - 1] = static_cast<uint8_t>(out + text[i]);
    }
}

// Fills all 16 bytes: the time in 0 to 7, the running value in 8 to 11 and the mark in 12 to 15,
// where StampedPicture looks for it.
void MakePictureStamp(uint8_t stamp[kStampSize]) {
    static uint32_t running = 0;
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    // FILETIME: 100-ns intervals since 1601, of the local time.
    const int64_t unix100ns = duration_cast<nanoseconds>(now.time_since_epoch()).count() / 100;
    // The offset from UTC and the 11644473600 seconds between 1601 and 1970 are added as seconds,
    // then scaled to 100-ns units. One hour east of UTC, the amount added is 11644477200 *
    // 10000000.
    const uint64_t filetime =
        static_cast<uint64_t>(unix100ns + (static_cast<int64_t>(local.tm_gmtoff) + 11644473600LL) * 10000000LL);
    bytes::Put64(stamp, filetime);
    const uint32_t ticks =
        static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    // Carrying the previous value over separates stamps made within one millisecond: at tick 1000,
    // starting from 0, the first call gives 1000 and the second 1000 + 113 * 1000 = 114000.
    // Overflow simply wraps, as the type is unsigned.
    running = ticks + 113u * running;
    bytes::Put32(stamp + 8, running);
    bytes::Put32(stamp + 12, 0xF1F2F3F4u);
}

// The 16-byte form is tested first, and each size check precedes the read it guards. When neither
// form matches, `start` is left as the caller set it.
bool StampedPicture(const uint8_t* stored, size_t n, size_t& start) {
    if (n >= kStampSize && bytes::Get32(stored + 12) == 0xF1F2F3F4u) {
        start = kStampSize;
        return true;
    }
    if (n >= 4 && bytes::Get32(stored) == 0xF1F2F3F4u) {
        start = 4;
        return true;
    }
    return false;
}

// Only the last piece may be shorter: 70000 bytes give 32768, 32768 and 4464. For n = 0 the list
// is empty, so nothing is sent from it.
std::vector<size_t> WritePieces(size_t n) {
    std::vector<size_t> pieces;
    for (size_t at = 0; at < n; at += kMemoWritePiece) pieces.push_back(std::min(kMemoWritePiece, n - at));
    return pieces;
}

namespace {


// The characters UTF-8 bytes hold: every byte but the continuation bytes
// starts one (a piece cut inside a character counts it once).
size_t Utf8Characters(const uint8_t* bytes, size_t n) {
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) count += (bytes[i] & 0xC0) != 0x80;
    return count;
}

// The limit comes from the connection's type row, 6 for pictures and 7 for texts. A missing row or
// a precision that is not positive falls back to 1000000000. Reading and writing both use this
// limit.
uint32_t MaximumLength(const OdbcConnection& c, bool picture) {
    const auto& row = c.typeRows[picture ? 6 : 7];
    if (!row || row->precision <= 0) return 1000000000u;
    return static_cast<uint32_t>(row->precision);
}

// "... WHERE (key condition)" prepared on the slot, the record id bound from
// parameter `first` on.
int PrepareForRecord(OdbcTableRecord& t, OdbcStatementSlot* slot, const std::string& head, const uint8_t* id,
                     int first) {
    // Without key columns there is no condition to pick out one record, so this stops before any
    // SQL is prepared.
    if (t.keys.empty()) return kErrNoCondition;
    if (const int r = PrepareText(slot, head + " WHERE " + KeyCondition(t, id)); r != kOk) return r;
    int parameter = first;
    return BindKeyCondition(t, slot->statement, id, parameter, 0);
}

std::string ColumnOf(const OdbcTableRecord& t, size_t field) {
    return ToSourceText(*t.connection, FieldColumnRef(t.fields.data(), t.fields.size(), field,
                                                      SourceTypesOf(*t.connection), t.connection->quote, true, ""));
}

// Reads the whole stored value in chunks; `blank` when the row or value is
// missing.
int ReadStoredValue(OdbcTableRecord& t, OdbcStatementSlot* slot, size_t field, const uint8_t* id, bool picture,
                    std::vector<uint8_t>& value, bool& blank) {
    blank = true;
    value.clear();
    const std::string head = "SELECT " + ColumnOf(t, field) + " FROM " + QualifiedName(t);
    if (const int r = PrepareForRecord(t, slot, head, id, 1); r != kOk) return r;
    const SQLHSTMT st = slot->statement;
    SQLRETURN e = SQLExecute(st);
    if (!SQL_SUCCEEDED(e)) return StatementFailure(e, st, kErrExecute);
    e = SQLFetch(st);
    // A missing row is no error: the caller gets kOk with `blank` still true and an empty value.
    if (e == SQL_NO_DATA) return kOk;
    if (!SQL_SUCCEEDED(e)) return StatementFailure(e, st, kErrFetch);
    return ReadLongColumn(*t.connection, st, 1, picture, value, blank);
}

// Gives null when no slot is to be had. Whoever takes a slot must hand it back with
// ReleaseStatementSlot on failure paths too.
OdbcStatementSlot* TakeSlot(OdbcTableRecord& t) {
    OdbcStatementSlot* s = GetFreeStatementSlot(t.connection);
    if (s) s->useMark = 1;
    return s;
}

// Runs the data-at-execution exchange in the order ODBC demands: SQLExecute asks for data,
// SQLParamData opens the parameter, SQLPutData hands over the pieces, and a second SQLParamData
// ends the value and completes the statement.
int SendValue(SQLHSTMT st, const std::vector<uint8_t>& value, bool blank, bool informix) {
    SQLRETURN e = SQLExecute(st);
    // A driver that does not ask for data has already finished the statement, so its result is
    // final here.
    if (e != SQL_NEED_DATA) return SQL_SUCCEEDED(e) ? kOk : StatementFailure(e, st, kErrExecute);
    SQLPOINTER token = nullptr;
    e = SQLParamData(st, &token);
    if (e != SQL_NEED_DATA) return StatementFailure(e, st, kErrParamData);
    if (blank) {
        // Informix gets a zero-length value instead of NULL. ReadLongColumn has the matching rule
        // and reports an empty Informix value as blank.
        e = informix ? SQLPutData(st, const_cast<uint8_t*>(value.data()), 0) : SQLPutData(st, nullptr, SQL_NULL_DATA);
        if (!SQL_SUCCEEDED(e)) return StatementFailure(e, st, kErrPutData);
    } else {
        size_t at = 0;
        for (const size_t n : WritePieces(value.size())) {
            e = SQLPutData(st, const_cast<uint8_t*>(value.data() + at), static_cast<SQLLEN>(n));
            if (!SQL_SUCCEEDED(e)) return StatementFailure(e, st, kErrPutData);
            at += n;
        }
    }
    e = SQLParamData(st, &token);
    // Only one parameter is bound for data at execution, so a further request cannot be answered.
    if (e == SQL_NEED_DATA) return kErrMoreDataAsked;
    // SQL_NO_DATA can mean that the update matched no row. It passes here because WriteMemo judges
    // that by the row count.
    if (!SQL_SUCCEEDED(e) && e != SQL_NO_DATA) return StatementFailure(e, st, kErrParamData);
    return kOk;
}

}  // namespace

int ReadLongColumn(const OdbcConnection& c, SQLHSTMT st, SQLUSMALLINT column, bool picture,
                   std::vector<uint8_t>& value, bool& blank) {
    blank = true;
    value.clear();
    const SQLSMALLINT cType = picture ? SQL_C_BINARY : SQL_C_CHAR;
    const uint32_t maximum = MaximumLength(c, picture);
    // The limit of a text counts characters; a UTF-8 source may take several
    // bytes for one.
    const bool utf8 = !picture && !c.plainAnsiText;
    size_t characters = 0;
    // A text chunk ends with a NUL the driver adds.
    uint8_t chunk[kMemoReadPiece + 1];
    // A text gets one byte more for the NUL, so either kind yields up to 4096 bytes of data per
    // call.
    const SQLLEN room = picture ? static_cast<SQLLEN>(kMemoReadPiece) : static_cast<SQLLEN>(kMemoReadPiece + 1);
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN e = SQLGetData(st, column, cType, chunk, room, &indicator);
        if (e == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(e)) return StatementFailure(e, st, kErrMemoRead);
        // Leaves with `blank` still true; it is cleared only once a call has returned something
        // other than NULL.
        if (indicator == SQL_NULL_DATA) return kOk;
        blank = false;
        // What this chunk holds: all of the room when more is pending (or the
        // total is not told), else what is left.
        const SQLLEN data = picture ? room : room - 1;
        // The indicator tells what was left before this call, not what was copied. A text of 10000
        // bytes gives 4096 (indicator 10000), 4096 (5904) and finally 1808 (1808, with
        // SQL_SUCCESS).
        size_t got = (e == SQL_SUCCESS_WITH_INFO || indicator == SQL_NO_TOTAL || indicator > data)
                         ? static_cast<size_t>(data)
                         : static_cast<size_t>(indicator);
        // A driver may fill less than the room, so a text chunk ends at its NUL. In a picture zero
        // bytes are data, and the length stands.
        if (!picture) got = strnlen(reinterpret_cast<const char*>(chunk), got);
        value.insert(value.end(), chunk, chunk + got);
        characters += utf8 ? Utf8Characters(chunk, got) : got;
        if (characters > maximum) return kErrMemoTooLong;
        // Plain success marks the last chunk; SQL_SUCCESS_WITH_INFO goes round again for the rest.
        if (e == SQL_SUCCESS) break;
    }
    if (IsInformix(SubjectOf(c)) && value.empty()) blank = true;
    return kOk;
}

int DeliverLongValue(const OdbcConnection& c, bool picture, const std::vector<uint8_t>& value, bool blank,
                     uint8_t* flag, uint32_t* length, uint8_t* buffer, uint32_t* information, uint8_t* stamp) {
    // `length` is both input and output, so the room is kept before any branch overwrites it.
    const uint32_t room = *length;
    size_t start = 0;
    // A picture without a recognised stamp is answered as blank, just like NULL.
    if (blank || (picture && !StampedPicture(value.data(), value.size(), start))) {
        *length = 0;
        if (information) *information = 0;
        if (flag) *flag = kBlankFlag;
        if (stamp) std::memset(stamp, 0, kStampSize);
        return kOk;
    }
    if (flag) *flag = 0;
    if (picture) {
        if (stamp) {
            std::memset(stamp, 0, kStampSize);
            // With the four-byte form this also takes in the first picture bytes, up to 16 in all;
            // a shorter value leaves the rest zero.
            std::memcpy(stamp, value.data(), std::min(value.size(), kStampSize));
        }
        const size_t n = value.size() - start;
        if (information) *information = static_cast<uint32_t>(n);
        if (n > room) {
            *length = 0;
            return kOk;
        }
        if (n) std::memcpy(buffer, value.data() + start, n);
        *length = static_cast<uint32_t>(n);
        return kOk;
    }
    // A memo's text reaches the engine in its code page.
    const std::string text = FromSourceText(c, std::string(reinterpret_cast<const char*>(value.data()), value.size()));
    if (stamp) {
        std::memset(stamp, 0, kStampSize);
        // The digest covers the converted text, not the stored bytes, so the conversion has to
        // come first.
        RollMemoDigest(stamp, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    const uint32_t withNul = static_cast<uint32_t>(text.size() + 1);
    if (information) *information = withNul;
    // Too little room still returns kOk, with length 0 and the needed size in `information`: ten
    // characters need 11 bytes, so a room of 10 gives 0 and 11.
    if (withNul > room) {
        *length = 0;
        return kOk;
    }
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    *length = withNul;
    return kOk;
}

}  // namespace lqodbc

using namespace lqodbc;

VLMR_EXPORT int ReadMemo(OdbcTableRecord* t, const uint8_t* id, SlotWord field, uint8_t* flag, uint32_t* length,
                         uint8_t* buffer, uint32_t* information, uint8_t* stamp) {
    if (!t || !id || !length) return kErrBadArgument;
    if (t->longFieldCount == 0) return kErrNoMemoFields;
    if (field < 0 || static_cast<size_t>(field) >= t->fields.size() || !IsLongField(t->fields[field]))
        return kErrBadArgument;
    const bool picture = t->fields[field].valueType == kValuePicture;
    if (!t->connection->typeRows[picture ? 6 : 7]) return kErrNoLongBinary;
    // With no record id to look up a row by, the answer is blank and no statement is run.
    if (t->readOnly && t->head.recordIdSize == 0)
        return DeliverLongValue(*t->connection, picture, {}, true, flag, length, buffer, information, stamp);
    OdbcStatementSlot* slot = TakeSlot(*t);
    if (!slot) return kErrInvalidHandle;
    std::vector<uint8_t> value;
    bool blank = true;
    const int r = ReadStoredValue(*t, slot, static_cast<size_t>(field), id, picture, value, blank);
    // The value has been copied into the vector, so the slot can go back before the result is
    // checked, and a failed read returns it as well.
    ReleaseStatementSlot(slot);
    if (r != kOk) return r;
    return DeliverLongValue(*t->connection, picture, value, blank, flag, length, buffer, information, stamp);
}

VLMR_EXPORT int WriteMemo(OdbcTableRecord* t, const uint8_t* id, SlotWord field, uint8_t* flag,
                          SlotWord length, const uint8_t* value) {
    if (!t || !id) return kErrBadArgument;
    if (ReadOnlySetting() || t->readOnly) return kErrNotAllowed;
    if (t->longFieldCount == 0) return kErrNoMemoFields;
    if (field < 0 || static_cast<size_t>(field) >= t->fields.size() || !IsLongField(t->fields[field]))
        return kErrBadArgument;
    const FieldDescriptor& f = t->fields[field];
    const bool picture = f.valueType == kValuePicture;
    OdbcConnection& c = *t->connection;
    if (IsGroupwareSqlType(SubjectOf(c)) || !c.typeRows[picture ? 6 : 7]) return kErrNoLongBinary;
    if (length < 0 || static_cast<uint32_t>(length) > MaximumLength(c, picture)) return kErrMemoTooLong;

    std::vector<uint8_t> sent;
    const size_t n = static_cast<size_t>(length);
    // The stamp goes in front of the picture bytes in one buffer. An empty picture gets no stamp,
    // so `sent` stays empty and is written as blank.
    if (picture && n > 0) {
        sent.resize(kStampSize + n);
        MakePictureStamp(sent.data());
        std::memcpy(sent.data() + kStampSize, value, n);
    } else if (!picture && n > 0) {
        // The text ends at its first NUL or after n bytes, so `length` may include the NUL. A text
        // that starts with NUL becomes blank.
        const std::string text(reinterpret_cast<const char*>(value), strnlen(reinterpret_cast<const char*>(value), n));
        const std::string source = ToSourceText(c, text);
        sent.assign(source.begin(), source.end());
    }
    const bool blank = sent.empty();

    OdbcStatementSlot* slot = TakeSlot(*t);
    if (!slot) return kErrInvalidHandle;
    const SQLHSTMT st = slot->statement;
    CloseStatement(st);
    int r = PrepareText(slot, "UPDATE " + QualifiedName(*t) + " SET " + ColumnOf(*t, static_cast<size_t>(field)) +
                                  " = ? WHERE " + KeyCondition(*t, id));
    // The length told beforehand: some drivers need it to take the pieces.
    SQLLEN atExecution = SQL_LEN_DATA_AT_EXEC(static_cast<SQLLEN>(sent.size()));
    if (r == kOk) {
        SQLSMALLINT cType = SQL_C_CHAR, sqlType = SQL_LONGVARCHAR;
        if (VariableMarkOf(f) == kVariableMark || picture) {
            cType = SQL_C_BINARY;
            sqlType = IsKelvo(SubjectOf(c)) ? static_cast<SQLSMALLINT>(SqlTypeOf(f)) : SQLSMALLINT(SQL_LONGVARBINARY);
        } else if (SqlTypeOf(f) == -97) {
            sqlType = -97;
        }
        // The driver reads `atExecution` only when the statement executes, so it must stay alive
        // until SendValue returns. The column size is at least 1, even for a blank value.
        const SQLRETURN e = SQLBindParameter(st, 1, SQL_PARAM_INPUT, cType, sqlType,
                                             std::max<SQLULEN>(sent.size(), 1), 0, reinterpret_cast<SQLPOINTER>(1), 0,
                                             &atExecution);
        if (!SQL_SUCCEEDED(e)) r = StatementFailure(e, st, kErrBindParameter);
    }
    // Parameter 1 is the value in SET, so the key values follow from 2.
    int parameter = 2;
    if (r == kOk) r = BindKeyCondition(*t, st, id, parameter, 0);
    if (r == kOk) r = SendValue(st, sent, blank, IsInformix(SubjectOf(c)));
    // Starting at 1 keeps a driver that cannot tell the row count from looking like a missing
    // record.
    SQLLEN rows = 1;
    // A record that is gone takes no value: that is no success.
    if (r == kOk && SQL_SUCCEEDED(SQLRowCount(st, &rows)) && rows == 0) r = kErrNoCondition;
    // Four bytes are cleared here, so the caller's flag must have that much room. This also
    // happens when the write failed, but not on the early returns above.
    if (flag) {
        std::memset(flag, 0, 4);
        if (blank) flag[0] = kBlankFlag;
    }
    CloseStatement(st);
    ReleaseStatementSlot(slot);
    return r;
}
