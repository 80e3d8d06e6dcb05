// Searches and counts at the data source: SearchCount and SeqSearchStart
// write one SELECT of a push-down query or of a key range and run it on the
// statement worker, so that the user can cancel it.
#include "search_queries.h"

#include <algorithm>
#include <cstring>

#include "field_mapping.h"
#include "odbc_slots.h"
#include "qengine.h"
#include "record_rows.h"
#include "sql_names.h"
#include "table_handles.h"
#include "vlmrexpr.h"

namespace lqodbc {
namespace {

// The status for a key that cannot be written as a condition: an expression part, a memo or
// picture, a field outside the table, or an empty key.
constexpr int kErrKeyNotWritten = -1038;

// Gives an empty text when the field has no column of its own; callers that build select lists and
// orders test for that and leave the field out.
std::string ColumnReference(const OdbcTableRecord& t, size_t field, bool qualified) {
    const OdbcConnection& c = *t.connection;
    return ToSourceText(c, FieldColumnRef(t.fields.data(), t.fields.size(), field, SourceTypesOf(c), c.quote, true,
                                          qualified ? std::string_view(t.alias) : std::string_view()));
}

// A key part's column as its values compare: a uuid as the text it reads as.
std::string KeyPartColumn(const OdbcTableRecord& t, uint32_t field) {
    // KeyParameters sends a uuid value as text in small letters, so the column must be brought to
    // text here for the two sides to match.
    const std::string column = ColumnReference(t, field, false);
    return IsUuidField(t.fields[field]) ? UuidColumnAsText(column, t.connection->functionMasks[2]) : column;
}

std::string KeyColumnOf(const OdbcTableRecord& t, size_t key, bool qualified) {
    const std::string name = ToSourceText(*t.connection, QuoteIdentifier(t.keys[key].columnName, t.connection->quote));
    return qualified ? t.alias + "." + name : name;
}

// The record's columns as FullSelectList writes them, qualified.
std::vector<std::string> QualifiedColumns(const OdbcTableRecord& t) {
    // Joined searches are bound by BindRecordColumns just like plain ones, so the columns must
    // come in its order: keys, fields, presence items.
    std::vector<std::string> out;
    for (size_t k = 0; k < t.keys.size(); ++k) out.push_back(KeyColumnOf(t, k, true));
    for (size_t i = 0; i < t.fields.size(); ++i) {
        const uint32_t type = t.fields[i].valueType;
        // The same fields are left out as in a select list without memos: long values, and the
        // time half of a pair.
        if (type == kValueMemo || type == kValuePicture || IsPairTime(t.fields.data(), t.fields.size(), i)) continue;
        std::string ref = ColumnReference(t, i, true);
        if (!ref.empty()) out.push_back(std::move(ref));
    }
    for (std::string& test : PresenceTests(t, true)) out.push_back(std::move(test));
    return out;
}

std::string JoinedWith(const std::vector<std::string>& parts, const char* separator) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : separator) + p;
    return out;
}

std::string WhereOf(const PushDownQuery& q) {
    if (q.joins.empty() && q.conditions.empty()) return {};
    return " WHERE " + JoinConditionList(q) + ConditionList(q);
}

OdbcStatementSlot* TakeOwnedSlot(OdbcTableRecord& t) {
    // The slot is marked as used and owned by the table at once. The caller has to release it on
    // each way out.
    OdbcStatementSlot* slot = GetFreeStatementSlot(t.connection);
    if (!slot) return nullptr;
    slot->useMark = 1;
    slot->owner = &t;
    return slot;
}

const char* SignOf(int kind, bool ascending) {
    // Kinds 0 to 4 index these tables and nothing checks the range here. A descending key part
    // mirrors the sign: kind 2 is ">=" on an ascending part and "<=" on a descending one.
    static const char* const kSigns[] = {"=", ">", ">=", "<", "<="};
    static const char* const kMirrored[] = {"=", "<", "<=", ">", ">="};
    return ascending ? kSigns[kind] : kMirrored[kind];
}

// A text key compares as the driver reads the column: without the blanks
// another program may have stored after the value. Compared by "=", ">"
// or "<=", the rows stored with blanks after the value answer otherwise
// than their value read: a second condition finds them, that still searches
// the column's index (a key range on SQLite, which orders texts byte by
// byte, LIKE elsewhere), each checked with RTRIM. ">=" and "<" answer alike
// for both, and empty values keep the plain form. A value that ends in a
// blank orders apart from every value read: the column without its
// trailing blanks is compared with the value as it is (kTrimmed).
enum class PaddedKey { kPlain, kRange, kLike, kTrimmed };

bool EndsInBlank(const uint8_t* value, uint32_t length) {
    // Byte 0 is the flag and the text starts at byte 1, so value[n] is the last character: for "AB
    // " n is 3 and value[3] is the blank.
    const size_t n = strnlen(reinterpret_cast<const char*>(value + 1), length);
    return n > 0 && value[n] == ' ';
}

// The form decides how many "?" a key part gets. KeyComparison and KeyParameters therefore both
// ask this function with the same sign and value; if their answers differed, values would be bound
// to the wrong markers.
PaddedKey PaddedKeyOf(const OdbcConnection& c, const FieldDescriptor& f, std::string_view sign, const uint8_t* value,
                      uint32_t length) {
    if (f.valueType != kValueText || (value[0] & kBlankFlag)) return PaddedKey::kPlain;
    // A uuid is never stored with blanks after it.
    if (IsUuidField(f)) return PaddedKey::kPlain;
    if (strnlen(reinterpret_cast<const char*>(value + 1), length) == 0) return PaddedKey::kPlain;
    const int t = SqlTypeOf(f);
    if (t == SQL_BINARY || t == SQL_VARBINARY) return PaddedKey::kPlain;
    const ProductSubject product = SubjectOf(c);
    const bool sqlite = EqualNoCase(product.dbmsName, "SQLite");
    // Asked with an empty column just to learn whether the product has a way to trim: an empty
    // answer means it has none.
    const bool rtrim = !TrimmedText(product, c.functionMasks[2], "").empty();
    if (EndsInBlank(value, length)) return rtrim ? PaddedKey::kTrimmed : PaddedKey::kPlain;
    if (sign == ">=" || sign == "<") return PaddedKey::kPlain;
    if (sqlite) return PaddedKey::kRange;
    return rtrim ? PaddedKey::kLike : PaddedKey::kPlain;
}

std::string PaddedKeyText(const OdbcConnection& c, PaddedKey form, const std::string& column, std::string_view sign,
                          TextOrder order) {
    const ProductSubject product = SubjectOf(c);
    const std::string trimmed = TrimmedText(product, c.functionMasks[2], column);
    const bool equal = sign == "=";
    const std::string exact = ExactlyEqual(product, column, order), exactTrimmed = ExactlyEqual(product, trimmed, order);
    // This form holds a single marker, so KeyParameters adds no further values for it.
    if (form == PaddedKey::kTrimmed)
        return (equal ? exactTrimmed : InByteOrder(product, trimmed, order)) + std::string(sign) + "?";
    // The tail finds rows stored as the value plus blanks. For 'AB' the range runs from 'AB ' up
    // to but not including 'AB!', since '!' directly follows the blank in byte order; the trimmed
    // comparison then drops texts such as 'AB C'.
    const std::string tail = form == PaddedKey::kRange
                                 ? "(" + column + ">=? AND " + column + "<? AND " + exactTrimmed + "=?)"
                                 : "(" + exact + " LIKE ? ESCAPE '!' AND " + exactTrimmed + "=?)";
    if (equal) return "(" + exact + "=? OR " + tail + ")";
    const std::string ordered = InByteOrder(product, column, order);
    // Stored as 'AB ', a row sorts after 'AB' although it reads as equal to it, so ">" has to take
    // such rows out again.
    if (sign == ">") return "(" + ordered + ">? AND NOT " + tail + ")";
    // For the same reason "<=" has to add them, as the plain comparison alone would miss them.
    return "(" + ordered + "<=? OR " + tail + ")";  // "<="
}

// The values the padded form binds after the value itself, in its order.
std::vector<std::string> PaddedKeyValues(PaddedKey form, const std::string& value) {
    // Three values follow for the range and two for LIKE, in the order of the markers in
    // PaddedKeyText. For 'AB' the range binds 'AB ', 'AB!' and 'AB'.
    if (form == PaddedKey::kRange) return {value + " ", value + "!", value};
    std::string escaped;
    for (const char ch : value) {
        // LIKE's wildcards and the escape character itself are escaped, so that they match
        // literally: 'A_1' becomes the pattern 'A!_1 %'.
        if (ch == '%' || ch == '_' || ch == '!') escaped += '!';
        escaped += ch;
    }
    return {escaped + " %", value};
}

}  // namespace

std::string FromList(const OdbcTableRecord& t, const PushDownQuery& q) {
    std::string out = QualifiedName(t) + " " + t.alias;
    // Joined tables are listed with commas only. What ties them together is the text of
    // JoinConditionList in the WHERE clause.
    for (const PushDownJoin& j : q.joins) out += "," + QualifiedName(*j.table) + " " + j.table->alias;
    return out;
}

std::string JoinConditionList(const PushDownQuery& q) {
    std::string out;
    // Each join is bracketed, so an OR inside one cannot spill over into the next: two joins a and
    // b give (a) AND (b).
    for (const PushDownJoin& j : q.joins) out += (out.empty() ? "(" : " AND (") + j.text + ")";
    return out;
}

std::string ConditionList(const PushDownQuery& q) {
    bool any = false;
    // A list of nothing but empty entries gives no text, which avoids an empty pair of brackets.
    for (const std::string& c : q.conditions) any |= !c.empty();
    if (!any) return {};
    // With joins this text follows JoinConditionList, so it brings its own AND. The outer bracket
    // keeps the ORs inside it from loosening the join conditions.
    std::string out = q.joins.empty() ? "(" : " AND (";
    bool first = true, orNext = false;
    for (const std::string& c : q.conditions) {
        if (c.empty()) {
            // An empty entry is no condition but an OR between its neighbours: the entries a,
            // empty, b, c give ((a) OR (b) AND (c)), where SQL binds the AND first.
            orNext = true;
            continue;
        }
        // An empty entry before the first condition writes nothing, because there is nothing yet
        // to join with; several in a row count as one OR.
        if (!first) out += orNext ? " OR " : " AND ";
        out += "(" + c + ")";
        first = false;
        orNext = false;
    }
    return out + ")";
}

std::string GroupByList(const OdbcTableRecord& t, const PushDownQuery& q) {
    std::vector<std::string> parts;
    for (uint32_t f : q.groupBy) parts.push_back(ColumnReference(t, f, false));
    return JoinedWith(parts, ",");
}

// Each summary as translated. A count stays COUNT(column): the engine counts
// a field's values that are not blank, never its records, so COUNT(*) would
// count the blank ones too.
std::string SummaryList(const PushDownQuery& q, size_t columnsBefore) {
    std::string out;
    for (size_t i = 0; i < q.summaries.size(); ++i) {
        // With columns already in the select list the first summary needs a comma as well.
        if (i > 0 || columnsBefore > 0) out += ", ";
        out += q.summaries[i];
    }
    return out;
}

std::string CountText(const OdbcTableRecord& t, const PushDownQuery& q) {
    std::string out;
    if (!q.joins.empty() && !t.keys.empty()) {
        // JoinedWith rows repeat the table's records: each record counts once.
        if (t.keys.size() == 1) {
            out = "SELECT COUNT(DISTINCT " + KeyColumnOf(t, 0, true) + ") FROM ";
        } else {
            out = "SELECT COUNT(DISTINCT ";
            // COUNT(DISTINCT) gets one expression, so several keys are converted to text and
            // nested: keys a, b, c become CONCAT(CONCAT(a, b), c). One CONCAT is opened for each
            // key after the first, and each of those keys closes one.
            for (size_t k = 1; k < t.keys.size(); ++k) out += "{fn CONCAT(";
            for (size_t k = 0; k < t.keys.size(); ++k)
                out += "{fn CONVERT(" + KeyColumnOf(t, k, true) + ", SQL_CHAR)}" + (k ? ")}" : "") + ", ";
            // Removes the ", " that the loop wrote after the last key.
            out.resize(out.size() - 2);
            out += ") FROM ";
        }
    } else {
        out = "SELECT COUNT(*) FROM ";
    }
    out += FromList(t, q) + WhereOf(q);
    if (!q.groupBy.empty()) out += " GROUP BY " + GroupByList(t, q);
    return out;
}

std::string PushDownSearchText(const OdbcTableRecord& t, const PushDownQuery& q, const std::string* reuse,
                               std::string* orderOut) {
    const bool joined = !q.joins.empty();
    // Joined selects qualify their columns with the alias, since the tables may share column
    // names. They are also DISTINCT, because a record that matches several joined rows would
    // otherwise come back several times.
    std::vector<std::string> columns = joined ? QualifiedColumns(t) : std::vector<std::string>{};
    std::string list = joined ? JoinedWith(columns, ",") : FullSelectList(t, false);
    std::vector<std::string> order;
    size_t position = joined ? columns.size() : 0;
    if (!joined)
        for (char ch : list) position += ch == ',';
    // The position has to be the number of the last selected column, so that the next one added is
    // ++position: a list a,b,c has two commas and gives 3.
    if (!joined && !list.empty()) ++position;
    for (const PushDownOutput& o : q.outputs) {
        std::string ref = ColumnReference(*o.table, o.field, joined);
        if (ref.empty()) continue;
        const std::string ordered =
            o.table->fields[o.field].valueType == kValueText
                ? InByteOrder(SubjectOf(*o.table->connection), ref, TextOrderOf(*o.table, o.field))
                : ref;
        if (o.table != &t || (joined && ordered != ref)) {
            // Another table's field, or a text of a joined (DISTINCT) select
            // in another order than its own, is selected too and ordered by
            // its position.
            list += "," + ordered;
            // Added columns stand after those BindRecordColumns counts, so the record's own column
            // numbers do not move. The order then names the position, for example 7 DESC.
            ref = std::to_string(++position);
        } else {
            ref = ordered;
        }
        order.push_back(ref + (o.ascending ? "" : " DESC"));
    }
    std::string out = std::string("SELECT ") + (joined ? "DISTINCT " : "") + list + " FROM " + FromList(t, q) +
                      WhereOf(q);
    // A reused order replaces the list just built, while columns added to the select stay. The
    // order really used goes back to the caller, even when it is empty.
    const std::string orderList = reuse ? *reuse : JoinedWith(order, ",");
    if (orderOut) *orderOut = orderList;
    if (!orderList.empty()) out += " ORDER BY " + orderList;
    return out;
}

namespace {

// The one print run at a time: the table's key kept aside, and the ORDER BY
// of the last search for the searches of the print run.
struct PrintState {
    OdbcTableRecord* table = nullptr;
    uint32_t recordIdSize = 0;
    std::vector<KeyColumnRecord> keys;
    std::string indexName;
    // Outlives the end of printing, because the first search after it can still sort by this
    // order.
    std::string savedOrder;
    bool reuseOrder = false;
} g_print;

}  // namespace

void EnterPrintMode(OdbcTableRecord& t) {
    // Entering twice must do nothing: the table's key is already emptied, and saving it again
    // would overwrite the real one.
    if (g_print.table == &t) return;
    // There is room for one saved key only, so another table gets its key back before its place is
    // taken.
    if (g_print.table) LeavePrintMode(*g_print.table);
    g_print.table = &t;
    g_print.recordIdSize = t.head.recordIdSize;
    g_print.keys = t.keys;
    g_print.indexName = t.indexName;
    // Without an id size and key columns the select lists carry fields only, and ReadRecord
    // refuses the table until the key is back.
    t.head.recordIdSize = 0;
    t.keys.clear();
    t.indexName = "PSEUDO_INDEX";
}

void ForgetPrintMode(const OdbcTableRecord* t) {
    // Compares only the address and never reads the table. The saved key is dropped, not put back,
    // and the remembered order goes with it.
    if (g_print.table == t) g_print = PrintState{};
}

bool LeavePrintMode(OdbcTableRecord& t) {
    if (g_print.table != &t) return false;
    t.head.recordIdSize = g_print.recordIdSize;
    // The saved key is moved out, so it can be given back once; clearing the table pointer below
    // records that nothing is saved any more.
    t.keys = std::move(g_print.keys);
    t.indexName = g_print.indexName;
    g_print.table = nullptr;
    // Lets the next push-down search take the saved order once more; SeqSearchStart clears the
    // flag again.
    g_print.reuseOrder = true;
    return true;
}

int KeyParts(const OdbcTableRecord& t, const ExpressionList* key, std::vector<KeyPart>& out) {
    // On an error the list may hold the parts read so far, so callers must use it only after kOk.
    out.clear();
    const uint32_t n = ListPartCount(key);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t id = 0;
        // Expression parts have no field that tells how their value is bound.
        if (GetExprField(ListPartCode(key, i), &id) != 0) return kErrKeyNotWritten;
        // The id carries a table number in its upper 16 bits and a field number in its lower 16.
        const uint32_t table = id >> 16;
        if (table == 0x7FFD || table == 0x7FFE || table == 0x7FFF || table == 0xAAAA) return kErrKeyNotWritten;
        uint32_t index = id & 0xFFFF;
        if (table != 0) {
            // With a table number the field counts from 1, without one from 0: 0x00020003 means
            // index 2, while 0x00000003 means index 3. A 0 under a table number names no field and
            // would wrap when lowered.
            if (index == 0) return kErrKeyNotWritten;
            --index;
        }
        if (index >= t.fields.size()) return kErrKeyNotWritten;
        const uint32_t type = t.fields[index].valueType;
        if (type == kValueMemo || type == kValuePicture) return kErrKeyNotWritten;
        out.push_back({index, ListPartWord(key, i, 4), ListPartWord(key, i, 2)});
    }
    // A key without parts would give an empty condition, so it counts as one that cannot be
    // written.
    return out.empty() ? kErrKeyNotWritten : kOk;
}

std::string KeyComparison(const OdbcTableRecord& t, const std::vector<KeyPart>& parts, const uint8_t* values,
                          int kind) {
    const ProductSubject product = SubjectOf(*t.connection);
    std::string out;
    for (const KeyPart& p : parts) {
        // The values lie one after another, each a flag byte followed by valueLength bytes; a part
        // of length 10 takes 11 bytes.
        const bool blank = (values[0] & kBlankFlag) != 0;
        const FieldDescriptor& f = t.fields[p.field];
        std::string column = KeyPartColumn(t, p.field);
        const char* sign = SignOf(kind, p.ascending != 0);
        std::string literal;
        if (!blank && (f.valueType == kValueDate || f.valueType == kValueTime)) {
            uint32_t v = 0;
            // Copied rather than read through a pointer, because the value starts after the flag
            // byte and may not be aligned.
            std::memcpy(&v, values + 1, 4);
            literal = f.valueType == kValueDate ? DateLiteral(product, v) : TimeLiteral(product, v);
        }
        // Where the product has a literal form the value goes straight into the text. No marker is
        // written, and KeyParameters makes the same test to leave the value out.
        if (!literal.empty()) {
            // Products that compare dates and times as numbers get both sides so.
            if (IsKelvo(product)) {
                column = f.valueType == kValueDate ? "DAYS(" + column + ")"
                                                   : "(HOUR(" + column + ")*3600+MINUTE(" + column + ")*60+SECOND(" +
                                                         column + "))";
            } else if (IsInformix(product)) {
                column = f.valueType == kValueDate ? "DATE(" + column + ")" : column + " - DATE(" + column + ") ";
            } else {
                column = std::string(f.valueType == kValueDate ? "{fn JULIAN_DAY(" : "{fn SECONDS_SINCE_MIDNIGHT(") +
                         column + ")}";
            }
            out += column + sign + " " + literal + " AND ";
        } else if (blank) {
            // A comparison with NULL is never true in SQL, so a blank value is searched with IS
            // NULL whatever the sign, and without a marker.
            out += column + " IS NULL AND ";
        } else if (const PaddedKey form = PaddedKeyOf(*t.connection, f, sign, values, p.valueLength);
                   form != PaddedKey::kPlain) {
            out += PaddedKeyText(*t.connection, form, column, sign, TextOrderOf(t, p.field)) + " AND ";
        } else if (f.valueType == kValueText && kind != 0) {
            // Ordered comparisons of texts use the same text order as KeyOrderList, so the range
            // and the sorting agree on what comes first.
            out += InByteOrder(product, column, TextOrderOf(t, p.field)) + sign + "? AND ";
        } else if (f.valueType == kValueText) {
            out += ExactlyEqual(product, column, TextOrderOf(t, p.field)) + sign + "? AND ";
        } else {
            out += column + sign + "? AND ";
        }
        values += 1 + p.valueLength;
    }
    // Takes off the five characters of the last " AND ".
    if (out.size() >= 5) out.resize(out.size() - 5);
    return out;
}

// Gives one image for each "?" that KeyComparison writes, in the same order, and steps through the
// values in the same way. Any change to when a marker is written must be made in both.
int KeyParameters(const OdbcTableRecord& t, const std::vector<KeyPart>& parts, const uint8_t* values,
                  std::vector<ParameterImage>& out, int kind) {
    const OdbcConnection& c = *t.connection;
    const SourceTypes types = SourceTypesOf(c);
    const ProductSubject product = SubjectOf(c);
    const bool kelvo = IsKelvo(product);
    const SourceEncoding encoding = c.plainAnsiText ? SourceEncoding::kAnsi : SourceEncoding::kUtf8;
    out.clear();
    for (const KeyPart& p : parts) {
        const FieldDescriptor& f = t.fields[p.field];
        const bool blank = (values[0] & kBlankFlag) != 0;
        bool literal = false;
        if (!blank && (f.valueType == kValueDate || f.valueType == kValueTime)) {
            uint32_t v = 0;
            std::memcpy(&v, values + 1, 4);
            literal = !(f.valueType == kValueDate ? DateLiteral(product, v) : TimeLiteral(product, v)).empty();
        }
        // Blank values and literals have no marker in the condition; an image for them would shift
        // every value after them.
        if (!blank && !literal) {
            ParameterSource s;
            s.valueType = f.valueType;
            s.field = &f;
            s.flag = values[0];
            s.value = values + 1;
            s.valueLength = p.valueLength;
            // A uuid key is compared as text in small letters (KeyPartColumn).
            std::string uuid;
            if (IsUuidField(f)) {
                uuid.assign(reinterpret_cast<const char*>(values + 1),
                            strnlen(reinterpret_cast<const char*>(values + 1), p.valueLength));
                UuidInSmallLetters(uuid);
                s.value = uuid.c_str();
                s.valueLength = static_cast<uint32_t>(uuid.size() + 1);
            }
            // A negative kind asks for the plain form, one value per marker, for callers that do
            // not compare by a sign.
            const PaddedKey form = kind < 0 ? PaddedKey::kPlain
                                            : PaddedKeyOf(c, f, SignOf(kind, p.ascending != 0), values, p.valueLength);
            s.keepTrailingBlanks = form == PaddedKey::kTrimmed;
            ParameterImage image;
            if (const int r = EncodeParameter(s, types, kelvo, encoding, image); r != kOk) return r;
            // The column side is a text expression here, so the value is sent as text whatever
            // type the field itself has.
            if (IsUuidField(f)) image.sqlType = SQL_VARCHAR;
            // The data pointer of an empty vector may be null; one byte gives BindParameterImages
            // a real address.
            if (image.bytes.empty()) image.bytes.push_back(0);
            out.push_back(std::move(image));
            if (form == PaddedKey::kRange || form == PaddedKey::kLike) {
                const std::string value(reinterpret_cast<const char*>(values + 1),
                                        strnlen(reinterpret_cast<const char*>(values + 1), p.valueLength));
                // The further markers of the padded form follow the value itself, so SQLite's "="
                // on a text binds four values for one key part.
                for (const std::string& more : PaddedKeyValues(form, value)) {
                    s.value = more.c_str();
                    s.valueLength = static_cast<uint32_t>(more.size() + 1);
                    ParameterImage extra;
                    if (const int r = EncodeParameter(s, types, kelvo, encoding, extra); r != kOk) return r;
                    // Room for the pattern's own characters (the column's size may be less).
                    extra.columnSize = std::max<SQLULEN>(extra.columnSize, extra.bytes.size());
                    out.push_back(std::move(extra));
                }
            }
        }
        values += 1 + p.valueLength;
    }
    return kOk;
}

int BindParameterImages(std::vector<ParameterImage>& images, SQLHSTMT statement, int firstNumber) {
    // SQLBindParameter stores the addresses of the bytes and the indicators and reads them when
    // the statement runs. The images must therefore stay alive and unchanged until then.
    int number = firstNumber;
    for (ParameterImage& p : images) {
        // Data sources may reject a column size of 0, so an empty value is announced with size 1.
        const SQLULEN size = std::max<SQLULEN>(p.columnSize, 1);
        const SQLRETURN r = SQLBindParameter(statement, static_cast<SQLUSMALLINT>(number++), SQL_PARAM_INPUT,
                                             p.cType, p.sqlType, size, p.scale, p.bytes.data(),
                                             static_cast<SQLLEN>(p.bytes.size()), &p.indicator);
        if (!SQL_SUCCEEDED(r)) return StatementFailure(r, statement, -7035);
    }
    return kOk;
}

std::string KeyOrderList(const OdbcTableRecord& t, const std::vector<KeyPart>& parts, bool backward) {
    std::vector<std::string> out;
    for (const KeyPart& p : parts) {
        // Walking backward flips each part: an ascending part gets DESC, and a descending part
        // loses it.
        const bool descending = backward ? p.ascending != 0 : p.ascending == 0;
        std::string column = KeyPartColumn(t, p.field);
        if (t.fields[p.field].valueType == kValueText)
            column = InByteOrder(SubjectOf(*t.connection), column, TextOrderOf(t, p.field));
        out.push_back(column + (descending ? " DESC" : ""));
    }
    return JoinedWith(out, ",");
}

}  // namespace lqodbc

using namespace lqodbc;

VLMR_EXPORT int SearchCount(OdbcTableRecord* t, SlotWord handle, int32_t* count, SlotWord flag) {
    PushDownQuery* q = FindPushDown(handle);
    // The handle must belong to a push-down query made for this very table.
    if (!t || !count || !q || q->owner != t || flag == 0) return kErrBadArgument;
    // Summaries without groups always give exactly one row, so the source need not be asked.
    if (!q->summaries.empty() && q->groupBy.empty()) {
        *count = 1;
        return kOk;
    }
    const std::string text = CountText(*t, *q);
    OdbcStatementSlot* slot = TakeOwnedSlot(*t);
    if (!slot) return kErrNoSlot;
    const SQLHDBC dbc = ConnectionOf(t->connection, slot->statement);
    if (!dbc) {
        ReleaseStatementSlot(slot);
        return kErrInvalidHandle;
    }
    SQLINTEGER value = 0;
    SQLLEN indicator = 0;
    if (!SQL_SUCCEEDED(SQLBindCol(slot->statement, 1, SQL_C_LONG, &value, sizeof value, &indicator))) {
        // The call's own return value is not at hand here; SQL_ERROR makes StatementFailure read
        // the statement's diagnostics.
        const int s = StatementFailure(SQL_ERROR, slot->statement, kErrBindColumn);
        ReleaseStatementSlot(slot);
        return s;
    }
    int r = RunStatement(slot, dbc, text.c_str());
    if (r >= 0) {
        *count = 0;
        for (;;) {
            const SQLRETURN f = SQLFetch(slot->statement);
            if (f == SQL_NO_DATA) break;
            if (!SQL_SUCCEEDED(f)) {
                r = StatementFailure(f, slot->statement, kErrFetch);
                break;
            }
            *count = indicator == SQL_NULL_DATA ? 0 : value;
        }
    }
    // A cancelled run is the one case where the slot is not released here.
    if (r != kErrCancelled) ReleaseStatementSlot(slot);
    return r;
}

VLMR_EXPORT int SeqSearchStart(OdbcTableRecord* t, SlotWord* cursorOut, SlotWord search, const uint8_t* keyValues,
                               SlotWord kind, int32_t* count, SlotWord space, RecordBuffer* buffers) {
    if (!t || !count) return kErrBadArgument;
    if (kind == 7) return kErrNotSupported;
    // The wish is kept aside and the count cleared, so each early return reports no records. It is
    // put back just before FetchRecords.
    const int32_t wanted = *count;
    *count = 0;
    PushDownQuery* q = FindPushDown(search);
    // The handle is tried as a push-down query first and as one of the table's keys only when that
    // fails. From here on exactly one of q and key is set, or the call is refused.
    const ExpressionList* key = q ? nullptr : FindIndexList(t, search);
    if ((!q && !key) || (q && q->owner != t)) return kErrBadArgument;
    // The kind chooses the comparison of a key search; a push-down query
    // finds what it describes whatever kind the caller passes on.
    const int comparison = kind == 18 || kind == 19 ? 0 : static_cast<int>(kind);
    // Kinds 0 to 4 are the signs of SignOf, 5 walks the whole key forward and 6 backward. Anything
    // else would index past the sign tables.
    if (!q && (comparison < 0 || comparison > 6)) return kErrNotSupported;
    std::string text;
    std::vector<KeyPart> parts;
    std::vector<ParameterImage> parameters;
    if (q) {
        if (doneprint) {
            // The final refresh after printing: the key comes back, nothing runs.
            LeavePrintMode(*t);
            return kOk;
        }
        // The key must be put aside before the text is written, because the select list is made
        // from the table's current key columns.
        if (startingprint) EnterPrintMode(*t);
        // During printing, and for one search after it, the rows are sorted by the order of the
        // last search, provided there was one.
        const bool reuse = (startingprint || g_print.reuseOrder) && !g_print.savedOrder.empty();
        std::string order;
        text = PushDownSearchText(*t, *q, reuse ? &g_print.savedOrder : nullptr, &order);
        if (!startingprint) g_print.reuseOrder = false;
        // Remembered after every push-down search, so the order is already there when printing
        // starts.
        g_print.savedOrder = order;
    } else {
        if (const int r = KeyParts(*t, key, parts); r != kOk) return r;
        text = "SELECT " + FullSelectList(*t, false) + " FROM " + QualifiedName(*t) + " " + t->alias;
        if (comparison == 5 || comparison == 6) {
            text += " ORDER BY " + KeyOrderList(*t, parts, comparison == 6);
        } else {
            // Only a comparison needs values; the whole-key walks above run without them.
            if (!keyValues) return kErrBadArgument;
            const std::string condition = KeyComparison(*t, parts, keyValues, comparison);
            if (condition.empty()) return kErrKeyNotWritten;
            // The same comparison is passed as to KeyComparison, so that markers and values match.
            if (const int r = KeyParameters(*t, parts, keyValues, parameters, comparison); r != kOk) return r;
            // Found records come in key order, as the engine walks a key.
            text += " WHERE " + condition + " ORDER BY " + KeyOrderList(*t, parts, false);
        }
    }
    OdbcConnection* c = t->connection;
    OdbcStatementSlot* slot = ClaimTableCursor(c, t, reinterpret_cast<void*>(search));
    if (!slot) return kErrNoSlot;
    if (cursorOut) *cursorOut = static_cast<SlotWord>(slot->cursorId);
    const SQLHDBC dbc = ConnectionOf(c, slot->statement);
    if (!dbc) {
        ReleaseStatementSlot(slot);
        return kErrInvalidHandle;
    }
    // Found records come whole with their record ids (as SeqReadStart's).
    t->keyColumnsOnly = 0;
    // A warning at prepare is not yet a failure; it only counts below, if the search then finds
    // nothing.
    bool warned = false;
    int r = PrepareText(slot, text, &warned);
    // A push-down query brings no images, so nothing is bound for it. For a key search the vector
    // lives in this function until the statement has run.
    if (r == kOk) r = BindParameterImages(parameters, slot->statement, 1);
    if (r == kOk) {
        // The scratch driver's repeating panel keeps the other cursors of
        // this login open while it searches.
        if (repeatingPanelExists && c->aliasCounter >= c->openTables && c->openTables > 1)
            repeatingPanelExists = 0;
        else
            CloseOtherStatements(c, slot->statement);
        // The null text runs the statement as prepared above. Passing the text again would not go
        // with the parameters already bound.
        r = RunStatement(slot, dbc, nullptr);
        if (r > 0) r = kOk;
    }
    if (r == kOk) r = BindRecordColumns(*t, slot, false);
    if (r != kOk) {
        if (r != kErrCancelled) ReleaseStatementSlot(slot);
        return r;
    }
    *count = wanted;
    r = FetchRecords(*t, *count, static_cast<uint32_t>(space), reinterpret_cast<uint8_t*>(buffers), slot);
    // A row that was found but did not fit is pending and proves that the source did answer, as
    // does any delivered record. A caller that asked for 0 records learns nothing from an empty
    // result.
    if (r == kOk && warned && wanted != 0 && *count == 0 && !slot->rowPending) {
        ReleaseStatementSlot(slot);
        return kErrNotAllowed;  // the source warned at prepare and found nothing: it refused
    }
    return r;
}
