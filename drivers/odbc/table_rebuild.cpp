// Table rebuilds for the field changes ALTER TABLE cannot make: the rows
// are copied with one INSERT ... SELECT where the data source converts them,
// else row by row with the conversions made here.
#include "table_rebuild.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "ddl_columns.h"
#include "field_mapping.h"
#include "key_columns.h"
#include "record_rows.h"
#include "sql_names.h"
#include "table_handles.h"

namespace lqodbc {
namespace {

// Changes the fields of a table by building it anew. BuildNewLayout turns the caller's entries
// into the new field list, the mapping from old to new fields and the choice between one INSERT
// ... SELECT and a copy row by row. RebuildWithLayout then moves the rows to a temporary table,
// creates the new table under the old name, copies the rows back and compares the counts before
// the temporary table goes. If a step after the move fails, the new table is dropped where it
// exists and the rows are moved back. The mapping holds indexes into the record's fields, so these
// must not change between the two calls.
constexpr int kErrNameTaken = -6021;
constexpr int kErrNameExists = -5004;


// Entries name the old field by its index in nativePosition. The first match counts, and null
// means the field was not mentioned and stays as it is.
const FieldDescriptor* EntryFor(const FieldDescriptor* entries, size_t count, size_t old) {
    for (size_t i = 0; i < count; ++i)
        if (entries[i].nativePosition == old) return &entries[i];
    return nullptr;
}


// How an old field of type `from` becomes `to`; row by row when the data
// source cannot be asked to convert.
Conversion ConversionOf(const FieldDescriptor& from, const FieldDescriptor& to, bool& rowByRow) {
    // rowByRow is only ever set here, not cleared, so one field that needs it decides for the
    // whole table.
    const uint32_t a = from.valueType, b = to.valueType;
    // Text going from 40 to 20 characters is kText, from 20 to 40 kNone. Both are copied as plain
    // columns, but KeyStays accepts only kNone, since shortened key values may no longer be
    // unique.
    if (a == b) return a == kValueText && to.declaredLength < from.declaredLength ? Conversion::kText : Conversion::kNone;
    if (b == kValueText && (a == kValueMemo || a == kValueBoolean)) return Conversion::kText;
    if (a == kValueNumber && b == kValueText) return Conversion::kToTextByConvert;
    if (a == kValueText && b == kValueNumber) {
        rowByRow = true;
        return Conversion::kTextToNumber;
    }
    // These pairs are selected unchanged and left to the data source to convert on insert.
    if (a == kValueText && (b == kValuePicture || b == kValueMemo)) return Conversion::kNone;
    if (a == kValueBoolean && b == kValueNumber) return Conversion::kNone;
    // Any other pair is read as text and bound with the new field's SQL type, so the conversion
    // falls to the driver.
    rowByRow = true;
    return Conversion::kNone;
}

std::string Column(const OdbcConnection& c, const FieldDescriptor* fields, size_t count, size_t index) {
    return ToSourceText(c, FieldColumnRef(fields, count, index, SourceTypesOf(c), c.quote, true, ""));
}

// The added booleans are written false, as the engine reads a new record.
std::vector<size_t> AddedBooleans(const NewLayout& layout) {
    // A field that no mapping points to has no old column. Other added types are left out of the
    // INSERT and get the column's default.
    std::vector<size_t> out;
    for (size_t i = 0; i < layout.fields.size(); ++i) {
        if (layout.fields[i].valueType != kValueBoolean) continue;
        bool mapped = false;
        for (const ColumnMapping& m : layout.mapping) mapped |= m.newField == i;
        if (!mapped) out.push_back(i);
    }
    return out;
}

// INSERT ... SELECT; 1 when the data source cannot convert (row by row then).
int CopyRowsBySelect(OdbcConnection& c, const OdbcTableRecord& from, const std::string& target,
                     const NewLayout& layout) {
    // Both lists grow in step, one entry per mapping, because INSERT ... SELECT pairs columns by
    // position.
    std::string into, select;
    for (const ColumnMapping& m : layout.mapping) {
        into += (into.empty() ? "" : ",") + Column(c, layout.fields.data(), layout.fields.size(), m.newField);
        std::string old = Column(c, from.fields.data(), from.fields.size(), m.oldField);
        if (m.conversion == Conversion::kToTextByConvert) {
            // Without the CONVERT function the answer is 1 before anything has run, so the target
            // is still empty for the copy row by row.
            if (!(c.functionMasks[0] & SQL_FN_CVT_CONVERT)) return 1;
            // SQL_VARCHAR: a CHAR conversion is one character long on some sources.
            old = "{fn CONVERT(" + old + ",SQL_VARCHAR)}";
        }
        select += (select.empty() ? "" : ",") + old;
    }
    for (size_t b : AddedBooleans(layout)) {
        // The leading comma relies on at least one mapped column before it; RebuildWithLayout
        // calls this only with a non-empty mapping.
        into += "," + Column(c, layout.fields.data(), layout.fields.size(), b);
        select += ",0";
    }
    const int r = ExecuteText(&c, "INSERT INTO " + target + " (" + into + ") SELECT " + select + " FROM " +
                                      QualifiedName(from));
    // These errors lead to the other way of copying instead of a failure. Their text is taken away
    // so that it does not outlive a copy that then succeeds.
    if (r == -7047 || r == -7044 || r == -7011) {
        TakeLastErrorText();
        return 1;
    }
    return r;
}

// Gives both slots back on every return of CopyPlainRows, including those in the middle of the
// copy.
struct CopySlots {
    OdbcStatementSlot* read = nullptr;
    OdbcStatementSlot* write = nullptr;
    ~CopySlots() {
        ReleaseStatementSlot(read);
        ReleaseStatementSlot(write);
    }
};

// The SQL type of the new column. Values are mostly bound as characters, and the driver converts
// them to this type.
int ParameterTypeOf(const FieldDescriptor& f) {
    switch (f.valueType) {
        case kValueNumber: return SQL_DOUBLE;
        case kValueDate: return SQL_DATE;
        case kValueTime: return SQL_TIME;
        case kValueBoolean: return SQL_BIT;
        default: return SQL_VARCHAR;
    }
}

int CopyPlainRows(OdbcConnection& c, const OdbcTableRecord& from, const std::string& target, const NewLayout& layout);

// Reads every row of the old table as text and inserts it, converting a
// text that becomes a number here (a text that is no number fails the copy).
int CopyRowsOneByOne(OdbcConnection& c, const OdbcTableRecord& from, const std::string& target,
                     const NewLayout& layout) {
    // Only the mapping is thinned out; the field list stays whole, so the newField indexes remain
    // valid.
    NewLayout plain = layout;  // the long values move afterwards, see CopyLongValues
    plain.mapping.clear();
    for (const ColumnMapping& m : layout.mapping)
        if (!IsLongType(from.fields[m.oldField].valueType)) plain.mapping.push_back(m);
    return CopyPlainRows(c, from, target, plain);
}

// Keeps a read cursor open while a second statement inserts each row. Rows already inserted stay
// in the target on failure; RebuildWithLayout then drops that table.
int CopyPlainRows(OdbcConnection& c, const OdbcTableRecord& from, const std::string& target, const NewLayout& layout) {
    CopySlots slots;
    slots.read = GetFreeStatementSlot(&c);
    if (slots.read) slots.read->useMark = 1;
    slots.write = GetFreeStatementSlot(&c);
    if (slots.write) slots.write->useMark = 1;
    if (!slots.read || !slots.write) return kErrNoSlot;
    const size_t n = layout.mapping.size();
    // Sized once before binding: the driver keeps the addresses of these elements, so the vectors
    // must not grow or move until the copy ends.
    std::vector<std::vector<char>> buffers(n);
    std::vector<SQLLEN> indicators(n, 0), parameterIndicators(n, 0);
    std::vector<double> numbers(n, 0);
    std::string select, into, values;
    for (size_t i = 0; i < n; ++i) {
        const ColumnMapping& m = layout.mapping[i];
        const FieldDescriptor& old = from.fields[m.oldField];
        const FieldDescriptor& now = layout.fields[m.newField];
        const uint32_t width = std::max(old.declaredLength, now.declaredLength);
        // Four bytes per character of the wider field plus the terminator: a width of 20 gives 81
        // bytes. Other types get 64 bytes for their text form.
        buffers[i].assign(old.valueType == kValueText ? 4 * static_cast<size_t>(width) + 1 : 64, 0);
        select += (i ? "," : "") + Column(c, from.fields.data(), from.fields.size(), m.oldField);
        into += (i ? "," : "") + Column(c, layout.fields.data(), layout.fields.size(), m.newField);
        values += i ? ",?" : "?";
    }
    for (size_t b : AddedBooleans(layout)) {
        into += "," + Column(c, layout.fields.data(), layout.fields.size(), b);
        values += ",0";
    }
    const std::string read = "SELECT " + select + " FROM " + QualifiedName(from);
    SQLRETURN r = SQLExecDirect(slots.read->statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(read.c_str())),
                                SQL_NTS);
    if (!SQL_SUCCEEDED(r)) return StatementFailure(r, slots.read->statement, kErrExecDirect);
    if (const int s = PrepareText(slots.write, "INSERT INTO " + target + " (" + into + ") VALUES (" + values + ")");
        s != kOk)
        return s;
    for (size_t i = 0; i < n; ++i) {
        const ColumnMapping& m = layout.mapping[i];
        const FieldDescriptor& now = layout.fields[m.newField];
        // The same buffer is the target of the fetch and, unless a number is made, the source of
        // the insert, so a value passes through without being copied.
        r = SQLBindCol(slots.read->statement, static_cast<SQLUSMALLINT>(i + 1), SQL_C_CHAR, buffers[i].data(),
                       static_cast<SQLLEN>(buffers[i].size()), &indicators[i]);
        if (!SQL_SUCCEEDED(r)) return StatementFailure(r, slots.read->statement, kErrBindColumn);
        const bool number = m.conversion == Conversion::kTextToNumber;
        // A converted number is sent as a double from numbers[i]. For the rest, the column size is
        // at least 1, because a declared length may be 0.
        r = SQLBindParameter(slots.write->statement, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
                             number ? SQL_C_DOUBLE : SQL_C_CHAR, static_cast<SQLSMALLINT>(ParameterTypeOf(now)),
                             number ? 15 : std::max<SQLULEN>(now.declaredLength, 1), 0,
                             number ? static_cast<void*>(&numbers[i]) : static_cast<void*>(buffers[i].data()),
                             number ? 0 : static_cast<SQLLEN>(buffers[i].size()), &parameterIndicators[i]);
        if (!SQL_SUCCEEDED(r)) return StatementFailure(r, slots.write->statement, -7035);
    }
    for (;;) {
        r = SQLFetch(slots.read->statement);
        if (r == SQL_NO_DATA) return kOk;
        if (!SQL_SUCCEEDED(r)) return StatementFailure(r, slots.read->statement, -7039);
        for (size_t i = 0; i < n; ++i) {
            // The fetched length is not reused: the text is zero-terminated, so SQL_NTS describes
            // it, and only a null has to be passed on.
            parameterIndicators[i] = indicators[i] == SQL_NULL_DATA ? SQL_NULL_DATA : SQL_NTS;
            if (layout.mapping[i].conversion != Conversion::kTextToNumber || indicators[i] == SQL_NULL_DATA) continue;
            const char* text = buffers[i].data();
            while (*text == ' ') ++text;
            if (!*text) {
                parameterIndicators[i] = SQL_NULL_DATA;  // a blank text is a blank number
                continue;
            }
            char* end = nullptr;
            // The whole text must be used up, apart from spaces at either end: " 12.5 " becomes
            // 12.5, while "12a" stops at the letter and ends the copy.
            numbers[i] = std::strtod(text, &end);
            while (end && *end == ' ') ++end;
            if (end == text || (end && *end)) {
                SetLastErrorText("\"" + std::string(buffers[i].data()) + "\" is no number");
                return MapSqlState("22005");  // the value cannot be assigned
            }
            // Replaces the SQL_NTS set above, which describes a text; a double has a fixed size,
            // and the indicator only has to say that it is not null.
            parameterIndicators[i] = 0;
        }
        r = SQLExecute(slots.write->statement);
        if (!SQL_SUCCEEDED(r)) return StatementFailure(r, slots.write->statement, kErrExecute);
        // Closes the result but keeps the prepared statement and its bindings, so the next row
        // only needs another execute.
        SQLFreeStmt(slots.write->statement, SQL_CLOSE);
    }
}

// Memo and picture values of rows copied one by one: the data source moves
// each column in one UPDATE that finds the old row by the key.
int CopyLongValues(OdbcConnection& c, const OdbcTableRecord& from, const std::string& target,
                   const NewLayout& layout) {
    // Builds one assignment per long column, such as M=(SELECT S.M FROM old S WHERE
    // S.ID=target.ID). This needs a key whose names and values are the same in both tables, which
    // the caller ensures with KeyStays.
    std::string sets;
    for (const ColumnMapping& m : layout.mapping) {
        if (!IsLongType(from.fields[m.oldField].valueType)) continue;
        std::string match;
        for (const KeyColumnRecord& k : from.keys) {
            const std::string key = ToSourceText(c, QuoteIdentifier(k.columnName, c.quote));
            match += (match.empty() ? "" : " AND ") + std::string("S.") + key + "=" + target + "." + key;
        }
        sets += (sets.empty() ? "" : ",") + Column(c, layout.fields.data(), layout.fields.size(), m.newField) +
                "=(SELECT S." + Column(c, from.fields.data(), from.fields.size(), m.oldField) + " FROM " +
                QualifiedName(from) + " S WHERE " + match + ")";
    }
    // Without long columns there is no SET list, so no statement is run.
    return sets.empty() ? kOk : ExecuteText(&c, "UPDATE " + target + " SET " + sets);
}

// The rows of a table, or -1 when they cannot be counted.
int64_t CountRows(OdbcConnection& c, const std::string& reference) {
    // Each of the three steps must succeed, and a null count also leaves the answer at -1.
    OdbcStatementSlot* slot = GetFreeStatementSlot(&c);
    if (!slot) return -1;
    slot->useMark = 1;
    const std::string text = "SELECT COUNT(*) FROM " + reference;
    SQLINTEGER count = -1;
    SQLLEN indicator = 0;
    int64_t out = -1;
    if (SQL_SUCCEEDED(SQLExecDirect(slot->statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())),
                                    SQL_NTS)) &&
        SQL_SUCCEEDED(SQLFetch(slot->statement)) &&
        SQL_SUCCEEDED(SQLGetData(slot->statement, 1, SQL_C_LONG, &count, 0, &indicator)) && indicator >= 0)
        out = count;
    ReleaseStatementSlot(slot);
    return out;
}

// The old type decides: a text that becomes a memo is not counted here, as it travels with the
// plain rows.
bool MovesLongValues(const OdbcTableRecord& t, const NewLayout& layout) {
    for (const ColumnMapping& m : layout.mapping)
        if (IsLongType(t.fields[m.oldField].valueType)) return true;
    return false;
}

// True when each key column is a field that is kept under the same name and without conversion.
// Then the new table can declare the same key, and old and new rows can be matched by it.
bool KeyStays(const OdbcTableRecord& t, const NewLayout& layout) {
    if (t.keyMode != kKeyColumnsKnown || t.keys.empty()) return false;
    for (const KeyColumnRecord& k : t.keys) {
        if (k.fieldIndex < 0) return false;
        bool kept = false;
        for (const ColumnMapping& m : layout.mapping)
            kept |= m.oldField == static_cast<size_t>(k.fieldIndex) && m.conversion == Conversion::kNone &&
                    std::strcmp(layout.fields[m.newField].name, t.fields[m.oldField].name) == 0;
        if (!kept) return false;
    }
    return true;
}

}  // namespace

// Appends to out, which is expected to start empty. Old fields come first in their old order, then
// the added ones in the order of the entries.
int BuildNewLayout(const OdbcTableRecord& t, const FieldDescriptor* entries, size_t count, NewLayout& out) {
    const size_t old = t.fields.size();
    const FieldDescriptor* f = t.fields.data();
    // Positions are checked before the layout is filled, so an unknown field leaves out untouched.
    for (size_t i = 0; i < count; ++i)
        if (entries[i].nativePosition != kNewField && entries[i].nativePosition >= old) return kErrNoSuchField;
    for (size_t i = 0; i < old; ++i) {
        const FieldDescriptor* e = EntryFor(entries, count, i);
        const bool pair = IsPairDate(f, old, i) || IsPairTime(f, old, i);
        if (pair) {
            // Both halves of one timestamp column move together or not at all.
            if (e && !(e->valueType != kDeletedField && SameField(*e, f[i]))) return kErrNotSupported;
            out.fields.push_back(f[i]);
            // Both halves stay in the field list, but only the date half is mapped, because the
            // pair shares a single column that must be copied once.
            if (IsPairDate(f, old, i)) out.mapping.push_back({i, out.fields.size() - 1, Conversion::kNone});
            continue;
        }
        // A deleted field enters neither the fields nor the mapping, so its column is simply not
        // carried over.
        if (e && e->valueType == kDeletedField) continue;
        FieldDescriptor next = e ? *e : f[i];
        Conversion conversion = Conversion::kNone;
        if (e) {
            conversion = ConversionOf(f[i], next, out.rowByRow);
            const bool keepsMark = f[i].valueType == kValueText && next.valueType == kValueText;
            // A text that stays a text keeps the old decimals value, whatever the entry says;
            // other types except numbers get 0.
            if (next.valueType != kValueNumber) next.decimals = keepsMark ? f[i].decimals : 0;
        }
        out.fields.push_back(next);
        out.mapping.push_back({i, out.fields.size() - 1, conversion});
    }
    for (size_t i = 0; i < count; ++i) {
        if (entries[i].nativePosition != kNewField || entries[i].valueType == kDeletedField) continue;
        FieldDescriptor added = entries[i];
        // Only added names are folded to the case in which the source stores quoted identifiers,
        // and only the letters A to Z; 32 is the distance between the two cases.
        for (char* p = added.name; *p; ++p) {
            if (t.connection->quotedIdentifierCase == SQL_IC_UPPER && *p >= 'a' && *p <= 'z') *p -= 32;
            if (t.connection->quotedIdentifierCase == SQL_IC_LOWER && *p >= 'A' && *p <= 'Z') *p += 32;
        }
        out.fields.push_back(added);
    }
    if (out.fields.empty()) return kErrNoFields;
    // The positions copied from entries still refer to the old table or mark a new field; from
    // here on each equals the index in the new layout.
    for (size_t i = 0; i < out.fields.size(); ++i) out.fields[i].nativePosition = static_cast<uint32_t>(i);
    return kOk;
}

// The record's field list is not changed here, so after success it still describes the old layout.
int RebuildWithLayout(OdbcTableRecord& t, const NewLayout& layout) {
    OdbcConnection& c = *t.connection;
    const bool keyStays = KeyStays(t, layout);
    // Long values of rows copied one by one are found again by the key.
    if (layout.rowByRow && MovesLongValues(t, layout) && !keyStays) return kErrNotSupported;
    // The rows move aside under a temporary name first; they stay there until
    // the new table holds them all.
    const std::string indexName = t.indexName;
    std::string temporary;
    uint32_t seed = 0;
    int r = kOk;
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The first attempt lets the clock choose the seed, later ones add 1: if the name ending
        // in FF is taken, the next ends in 100. Only the two name errors are retried, at most five
        // times in all.
        seed = MakeUniqueName(c, t.table, "tmp", temporary, 0, seed ? seed + 1 : 0);
        r = RebuildTable(&t, temporary);
        if (r != kErrNameTaken && r != kErrNameExists) break;
        TakeLastErrorText();
    }
    // RebuildTable may have stored the name of the temporary table's index in the record, so the
    // former name is put back, also after a failure.
    t.indexName = indexName;
    if (r != kOk) return r;
    // t keeps the final name and aside stands for the temporary table. The copied link and slots
    // are cleared, because they belong to the record in the open list.
    OdbcTableRecord aside = t;
    aside.table = temporary;
    aside.next = nullptr;
    aside.slot = nullptr;
    aside.bulkSlot = nullptr;
    // Rebuilds the temporary table under the original name and returns the given status. The first
    // error text is saved and restored, so the caller learns why the change failed, not how the
    // way back went.
    auto moveBack = [&](int status) {
        const std::string error = TakeLastErrorText();
        if (RebuildTable(&aside, t.table) != kOk) TakeLastErrorText();
        SetLastErrorText(error);
        return status;
    };
    const std::string target = QualifiedName(t);
    const std::string definitions =
        ToSourceText(c, ColumnDefinitionList(c, layout.fields.data(), layout.fields.size(), false));
    r = CreateKeyedTable(&c, target, definitions, keyStays ? KeyColumnList(t) : "");
    // Nothing has to be dropped here, since the new table was not created.
    if (r != kOk) return moveBack(r);
    // When no old field is kept, nothing is copied, and the comparison of counts below passes only
    // if the table had no rows.
    if (!layout.mapping.empty()) {
        // The value 1 is not an error but the request to copy row by row, whether from the layout
        // or from CopyRowsBySelect.
        r = layout.rowByRow ? 1 : CopyRowsBySelect(c, aside, target, layout);
        if (r == 1) {
            // Row by row the long values follow by the key, or not at all.
            const bool longValues = MovesLongValues(t, layout);
            // The check at the top covers only layouts already marked row by row. CopyRowsBySelect
            // can ask for it later, so the key is tested again.
            r = longValues && !keyStays ? kErrNotSupported : CopyRowsOneByOne(c, aside, target, layout);
            if (r == kOk && longValues) r = CopyLongValues(c, aside, target, layout);
        }
    }
    // The old rows are dropped only when the new table holds every one.
    if (r == kOk && CountRows(c, target) != CountRows(c, QualifiedName(aside))) {
        SetLastErrorText("the rebuilt table does not hold every row");
        r = kErrRowCount;
    }
    if (r != kOk) {
        // The text is taken before the DROP, which could replace it. The DROP must come before
        // moveBack, as that creates a table with this same name.
        const std::string error = TakeLastErrorText();
        ExecuteText(&c, "DROP TABLE " + target);
        SetLastErrorText(error);
        return moveBack(r);
    }
    // The new table is complete by now, so a temporary table that cannot be dropped does not turn
    // the result into a failure.
    if (ExecuteText(&c, "DROP TABLE " + QualifiedName(aside)) != kOk) TakeLastErrorText();
    return kOk;
}

}  // namespace lqodbc
