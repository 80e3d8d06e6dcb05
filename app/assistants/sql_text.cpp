/*
 * Builds the text of a SELECT statement from the assistant's choices: quoted names, the FROM list
 * with its outer joins, literals, conditions and the finished clauses. Table and column names are
 * worked out from the facts of each table. The condition writers check what was typed and answer a
 * not-ready text when a value does not fit its field. For sources that speak their own SQL,
 * columns and values are rewritten through AsstCondSource, which AsstEngineCondSource answers from
 * engine properties; the others get ODBC escape forms. The growing text buffer at the top stands
 * apart from these builders.
 */
#include "sql_text.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/win_memory.h"
#include "qengine.h"
#include "qengine_sql.h"
#include "vlmrexpr.h"

// ---- Clause text buffer ------------------------------------------------------------------

namespace {
// Capacity grows by doubling from this size, so it must not be 0.
constexpr int32_t kBufferStart = 128;
}

// When the allocation fails, the block is null and AsstTextBufferAppend refuses any text.
bool AsstTextBufferInit(AsstTextBuffer* buffer) {
    buffer->length = 0;
    buffer->block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, kBufferStart);
    buffer->capacity = buffer->block ? kBufferStart : 0;
    return buffer->block != nullptr;
}

// Returns where the added text starts inside the block. That pointer holds only until a later
// append moves the block. A refused append leaves the earlier text and its length as they were.
char* AsstTextBufferAppend(AsstTextBuffer* buffer, const char* text) {
    if (!text || !buffer->block) return nullptr;
    const size_t n = std::strlen(text);
    // Keeps the length plus its terminator within a 32-bit signed number before any size is worked
    // out.
    if (n >= 0x7FFFFFFF - static_cast<size_t>(buffer->length)) return nullptr;
    // Counted in 64 bits so that doubling past the limit is seen and not wrapped. With 100
    // characters stored, 60 more need 161 bytes, so 128 becomes 256.
    int64_t capacity = buffer->capacity;
    while (capacity - buffer->length < static_cast<int64_t>(n) + 1) capacity *= 2;
    if (capacity > 0x7FFFFFFF) return nullptr;
    if (capacity != buffer->capacity) {
        // GMEM_MOVEABLE lets a fixed block move to a new place when it cannot grow where it is. On
        // failure the old block stays valid, so the field is replaced only afterwards.
        HGLOBAL grown = GlobalReAlloc(buffer->block, static_cast<SIZE_T>(capacity), GMEM_MOVEABLE | GMEM_ZEROINIT);
        if (!grown) return nullptr;
        buffer->block = grown;
        buffer->capacity = static_cast<int32_t>(capacity);
    }
    auto* base = static_cast<char*>(GlobalLock(buffer->block));
    if (!base) return nullptr;
    char* at = base + buffer->length;
    // The terminator is copied but not counted in the length, so the next append writes over it.
    std::memcpy(at, text, n + 1);
    buffer->length += static_cast<int32_t>(n);
    GlobalUnlock(buffer->block);
    return at;
}

char* AsstTextBufferAppendChar(AsstTextBuffer* buffer, char c) {
    const char text[2] = {c, '\0'};
    return AsstTextBufferAppend(buffer, text);
}

// Hands out the block itself, not a copy; a later append may replace it.
HGLOBAL AsstTextBufferText(AsstTextBuffer* buffer) { return buffer->block; }

// ---- Names ----------------------------------------------------------------------------

namespace {

// Empty parts are kept: "A..B" gives "A", "" and "B", and an empty text gives one empty part. Join
// can therefore restore the dots exactly.
std::vector<std::string> Split(const std::string& text, char at) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t dot = text.find(at, from);
        parts.push_back(text.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
        if (dot == std::string::npos) return parts;
        from = dot + 1;
    }
}

// Letters of the system's letter test: ASCII letters and the accented
// letters of the upper half of the code page.
bool IsLetter(unsigned char c) { return std::isalpha(c) || (c >= 0xC0 && c != 0xD7 && c != 0xF7); }

// Whether a part can stand without quotes. An accented letter is accepted only in first place;
// after it come ASCII letters, digits, _, # and $. A keyword needs quotes even when its characters
// are fine. The caller has already ruled out an empty part.
bool PartIsPlain(const std::string& part) {
    if (SqlIsKeyword(part.c_str())) return false;
    if (!IsLetter(static_cast<unsigned char>(part[0]))) return false;
    for (size_t i = 1; i < part.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(part[i]);
        const bool ascii = c < 0x80 && (std::isalnum(c) || c == '_' || c == '#' || c == '$');
        if (!ascii) return false;
    }
    return true;
}

// Looks at ASCII letters only; an accented small letter does not count, but PartIsPlain refuses it
// after the first place.
bool HasLower(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x80 && std::islower(c)) return true;
    return false;
}

std::string Join(const std::vector<std::string>& parts, const char* with) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? with : "") + parts[i];
    return out;
}

}  // namespace

// An empty part ends the check with 1, so an empty name counts as plain and gets no quotes.
int SqlIdentIsPlain(const std::string& text) {
    for (const std::string& part : Split(text, '.')) {
        if (part.empty()) return 1;
        if (!PartIsPlain(part)) return 0;
    }
    return 1;
}

// Quotes part by part, so Scott.EMP becomes "Scott".EMP. Small letters force quotes because Oracle
// reads unquoted names as capitals. A part that already begins with a quote is left as it is.
std::string SqlQuoteIdentParts(const std::string& text) {
    std::vector<std::string> parts = Split(text, '.');
    for (std::string& part : parts)
        if (part.empty() || part[0] != '"')
            if (HasLower(part) || !SqlIdentIsPlain(part)) part = "\"" + part + "\"";
    return Join(parts, ".");
}

std::string SqlQuoteIdentPartsWith(const std::string& text, const std::string& quote) {
    std::vector<std::string> parts;
    // Only the last dot separates, so dots within a file path stay inside one part. With a
    // backquote, C:\data\my.mdb.People becomes `C:\data\my.mdb`.`People`.
    const size_t dot = text.rfind('.');
    if (dot == std::string::npos) parts = {text};
    else parts = {text.substr(0, dot), text.substr(dot + 1)};
    for (std::string& part : parts) {
        if (quote.empty() || part == quote) continue;
        // A quote at either end is taken to mean the part is quoted already, which lets names pass
        // through here a second time without gaining more quotes.
        if (!part.empty() && (part.front() == quote.front() || part.back() == quote.back())) continue;
        if (HasLower(part) || !SqlIdentIsPlain(part)) part = quote + part + quote;
    }
    return Join(parts, ".");
}

// ---- Tables and columns ------------------------------------------------------------------

namespace {

// An unset quote means the double quote, while one set to an empty string means the source has no
// quoting at all; the callers test for that.
std::string QuoteOf(const SqlTableFacts& t) { return t.quote.value_or("\""); }

bool StartsWithFirst(const std::string& text, const std::string& quote) {
    return !text.empty() && !quote.empty() && text.front() == quote.front();
}
bool EndsWithLast(const std::string& text, const std::string& quote) {
    return !text.empty() && !quote.empty() && text.back() == quote.back();
}
// Capitals alone do not need quotes here; a small letter or a part that is not plain does.
bool OracleNeedsQuotes(const SqlTableFacts& t, const std::string& text) {
    return t.oracleOrKelvo && (HasLower(text) || !SqlIdentIsPlain(text));
}

}  // namespace

// For an Access source only the last slash becomes a dot, which keeps the database path whole in
// front of the table name. For others a name given by the driver wins, and without one each slash
// becomes a dot.
std::string SqlTablePathToName(const SqlTableFacts& t) {
    std::string name = t.storedPath;
    if (t.access) {
        // This type keeps its stored path untouched, slashes included.
        if (t.typeCode == 299) return name;
        const size_t slash = name.find_last_of("\\/");
        if (slash != std::string::npos) name[slash] = '.';
        return name;
    }
    if (t.driverName) return *t.driverName;
    for (char& c : name)
        if (c == '\\' || c == '/') c = '.';
    return name;
}

// The name as it stands in the FROM list. The Oracle test comes first, then Access. In the
// remaining case a name that is not plain is quoted as a whole, dots included, unless it already
// starts with the quote.
std::string SqlTableReference(const SqlTableFacts& t) {
    const std::string q = QuoteOf(t);
    const std::string n = SqlTablePathToName(t);
    std::string out;
    if (OracleNeedsQuotes(t, n)) out = SqlQuoteIdentParts(n);
    else if (t.access) out = SqlQuoteIdentPartsWith(n, q);
    else if (SqlIdentIsPlain(n) || q.empty() || StartsWithFirst(n, q)) out = n;
    else out = q + n + q;
    // The short name follows after a blank and is quoted only when it is a keyword and the source
    // has a quote.
    if (t.alias) {
        const std::string a = t.shortName;
        out += " " + (SqlIsKeyword(a.c_str()) && !q.empty() ? q + a + q : a);
    }
    return out;
}

// Gives the qualified column, or the table's name alone when `column` is null.
std::string SqlColumnReference(const SqlTableFacts& t, const std::string* column) {
    const std::string q = QuoteOf(t);
    // Once a table has an alias, columns must be qualified by it, so the short name comes before
    // the path name and the display name.
    const std::string name = t.alias ? t.shortName : t.speaksSql ? SqlTablePathToName(t) : t.displayName;
    if (!column) {
        if (OracleNeedsQuotes(t, name)) return SqlQuoteIdentParts(name);
        if (t.access) return SqlQuoteIdentPartsWith(name, q);
        return SqlIdentIsPlain(name) || q.empty() ? name : q + name + q;
    }
    std::string qualifier;
    if (t.access) {
        const size_t dot = name.rfind('.');
        // Without an alias only the table part after the last dot qualifies the column. For
        // C:\d\my.mdb.People and a column Last Name, a backquote source ends with `People`.`Last
        // Name`.
        qualifier = t.alias || dot == std::string::npos ? name : name.substr(dot + 1);
    } else if (t.speaksSql || SqlIdentIsPlain(name) || name.empty() || q.empty() || StartsWithFirst(name, q) ||
               EndsWithLast(name, q)) {
        qualifier = name;
    } else {
        qualifier = q + name + q;
    }
    std::string r = qualifier;
    // An empty qualifier adds no dot, so the column then stands alone.
    if (!qualifier.empty()) r += ".";
    r += SqlIdentIsPlain(*column) || q.empty() ? *column : q + *column + q;
    if (OracleNeedsQuotes(t, r)) return SqlQuoteIdentParts(r);
    // Splitting at the last dot separates qualifier and column again. Parts quoted above are
    // recognised and kept, so this adds quotes only where they are still needed.
    if (!q.empty()) return SqlQuoteIdentPartsWith(r, q);
    return r;
}

std::optional<std::string> AsstFromList(const std::vector<SqlTableFacts>& tables, const std::vector<AsstJoinText>& joins) {
    if (tables.empty()) return std::nullopt;
    // The first table decides the form for the comma list: references in the source's own SQL, or
    // stored paths each followed by the display name as alias.
    const bool sql = tables.front().speaksSql;
    // Tables of an outer join are left out of the comma list, because the {oj ...} part names
    // them; listing them twice would join them twice.
    auto inOuterJoin = [&](size_t i) {
        for (const AsstJoinText& j : joins)
            if ((j.kind == 2 || j.kind == 3) && (j.a == i || j.b == i)) return true;
        return false;
    };
    std::string out;
    bool any = false;
    for (size_t i = 0; i < tables.size(); ++i) {
        if (inOuterJoin(i)) continue;
        const SqlTableFacts& t = tables[i];
        if (any) out += ",";
        any = true;
        if (sql) {
            out += SqlTableReference(t);
            continue;
        }
        const std::string q = t.quote.value_or("\"");
        // The path is quoted whatever it contains, while the display name after it is quoted only
        // when it is not plain.
        out += q.empty() ? t.storedPath : q + t.storedPath + q;
        out += " ";
        out += SqlIdentIsPlain(t.displayName) || q.empty() ? t.displayName : q + t.displayName + q;
    }
    for (const AsstJoinText& j : joins) {
        if (j.kind != 2 && j.kind != 3) continue;
        if (j.a >= tables.size() || j.b >= tables.size()) continue;
        // Kind 3 is written as a left join with its two sides swapped, so joining a to b gives b
        // LEFT OUTER JOIN a. The fields of each pair are swapped below to match.
        const bool reversed = j.kind == 3;
        const SqlTableFacts& left = tables[reversed ? j.b : j.a];
        const SqlTableFacts& right = tables[reversed ? j.a : j.b];
        // `any` carries over from the first loop, so a comma precedes the join only when something
        // already stands in the list.
        if (any) out += ",";
        any = true;
        out += " {oj " + SqlTableReference(left) + " LEFT OUTER JOIN " + SqlTableReference(right) + " ON (";
        bool firstPair = true;
        for (const auto& [fieldA, fieldB] : j.pairs) {
            // A half-filled pair is skipped without clearing `firstPair`, so no AND is written in
            // front of the first complete pair.
            if (fieldA.empty() || fieldB.empty()) continue;
            const std::string& leftField = reversed ? fieldB : fieldA;
            const std::string& rightField = reversed ? fieldA : fieldB;
            out += (firstPair ? "" : " AND ") + SqlColumnReference(left, &leftField) + " = " +
                   SqlColumnReference(right, &rightField);
            firstPair = false;
        }
        out += ") }";
    }
    return out;
}

// ---- Literals ---------------------------------------------------------------------------

std::string SqlDoubleApostrophes(const std::string& text) {
    // Keeps an apostrophe from ending the literal around it: O'Brien becomes O''Brien.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out;
}

std::optional<std::string> SqlDateLiteral(const std::string& text) {
    int error = 0;
    const uint32_t day = atodate(text.c_str(), &error);
    int y = 0, m = 0, d = 0;
    // Empty text is refused here whatever the parser made of it, as is a day that cannot be split
    // into year, month and day.
    if (error || text.empty() || convDate(day, &y, &m, &d) != 0) return std::nullopt;
    char literal[40];
    std::snprintf(literal, sizeof literal, "{d '%04d-%02d-%02d'}", y, m, d);
    return std::string(literal);
}

// Puts the inserts in place of %1 to %9, and %% gives one percent sign. "%1 LIKE '%%%2'" with NAME
// and b gives NAME LIKE '%b'. Inserts are not scanned again, so a percent sign typed by the user
// stays as typed.
std::string AsstFormatText(const std::string& format, const std::vector<std::string>& inserts) {
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        const char next = format[i + 1];
        if (next == '%') {
            out += '%';
            ++i;
        } else if (next >= '1' && next <= '9') {
            const size_t n = static_cast<size_t>(next - '1');
            // A number beyond the inserts given is removed and leaves nothing in its place.
            if (n < inserts.size()) out += inserts[n];
            ++i;
        } else {
            out += '%';
        }
    }
    return out;
}

// ---- Condition texts ------------------------------------------------------------------

namespace {

constexpr uint32_t kNumber = 0, kDate = 2, kTime = 3, kBoolean = 5;

std::string Wrap(const char* format, const std::string& inner) {
    return AsstFormatText(format, {inner});
}
// ODBC escape forms for sources without SQL of their own.
std::string Month(const std::string& x) { return Wrap("{fn MONTH(%1)}", x); }
std::string Year(const std::string& x) { return Wrap("{fn YEAR(%1)}", x); }
std::string DayOfWeek(const std::string& x) { return Wrap("{fn DAYOFWEEK(%1)}", x); }
// The two constants below are built from this one when the program starts, in the order of their
// definitions, so it has to stay above them.
const std::string kCurDate = "{fn CURDATE()}";
// The last day of the month before the current one, and a day of the month
// after it: both carry their own year, so January's last month is December
// of the year before and December's next month January of the year after.
const std::string kLastMonthDay = "(" + kCurDate + "-{fn DAYOFMONTH(" + kCurDate + ")})";
// The subtraction gives the last day of the previous month, and 32 days later is one of the first
// four days of the next month: in January, 31 December plus 32 is 1 February.
const std::string kNextMonthDay = "(" + kCurDate + "-{fn DAYOFMONTH(" + kCurDate + ")}+32)";

bool IsDateOperator(int op) {
    return (op >= asstop::kDateFirst && op <= asstop::kDateLast) || op == asstop::kDateRange;
}

// The whole text must be used up by strtod, apart from blanks around it: " 12 " passes, "12a" and
// blanks alone do not.
bool IsNumber(const std::string& text) {
    const char* begin = text.c_str();
    while (std::isspace(static_cast<unsigned char>(*begin))) ++begin;
    if (!*begin) return false;
    char* end = nullptr;
    std::strtod(begin, &end);
    while (end && std::isspace(static_cast<unsigned char>(*end))) ++end;
    return end && *end == '\0';
}

// A whole number from `low` to `high`, as typed.
bool IsWholeIn(const std::string& text, long low, long high) {
    // Nine digits at most keep strtol within a 32-bit long. Since only digits pass, signs and
    // blanks are refused as well.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    return v >= low && v <= high;
}

// Checked in the same way as a date. Hundredths of a second are read but not written.
std::optional<std::string> TimeLiteral(const std::string& text) {
    int error = 0;
    const uint32_t t = atotime(text.c_str(), &error);
    int h = 0, m = 0, s = 0, hundredths = 0;
    if (error || text.empty() || convTime(t, &h, &m, &s, &hundredths) != 0) return std::nullopt;
    char literal[40];
    std::snprintf(literal, sizeof literal, "{t '%02d:%02d:%02d'}", h, m, s);
    return std::string(literal);
}

// One value made ready for the statement; false when it is not a value of
// the field's type (the panel is then not ready).
class ValueWriter {
public:
    ValueWriter(const AsstCondition& c, AsstCondSource& source) : c_(c), source_(source), sql_(source.SpeaksSql()) {}

    bool Sql() const { return sql_; }

    // The column of the condition, rewritten for the operator's kind.
    bool Column(std::string* column) {
        *column = c_.column;
        // Date comparisons and the day operator use property 2 on the column, times use property
        // 3. Value applies property 2 to date literals too, so both sides of a comparison get the
        // same form.
        if (c_.fieldType == kDate && (IsDateOperator(c_.operatorName) || c_.operatorName == asstop::kDay))
            return Field(2, column);
        if (c_.fieldType == kTime) return Field(3, column);
        return true;
    }

    // A plain value: dates and times as literals, numbers checked, every
    // other text with its apostrophes doubled.
    bool Value(const std::string& typed, std::string* out) {
        if (c_.fieldType == kDate && !IsDateOperator(c_.operatorName)) {
            // A month, day of the week or year typed as a number.
            const long high = c_.operatorName == asstop::kMonth ? 12 : c_.operatorName == asstop::kDay ? 7 : 99999;
            if (!IsWholeIn(typed, 1, high)) return false;
            *out = typed;
            return true;
        }
        if (c_.fieldType == kDate) {
            const auto literal = SqlDateLiteral(typed);
            if (!literal) return false;
            *out = *literal;
            return Field(2, out);
        }
        if (c_.fieldType == kTime) {
            // A source with its own SQL gets the time as the user typed it, through property 21;
            // the parsed literal serves only as a check.
            if (sql_) {
                if (!TimeLiteral(typed)) return false;
                *out = SqlDoubleApostrophes(typed);
                return Field(21, out);
            }
            const auto literal = TimeLiteral(typed);
            if (!literal) return false;
            *out = *literal;
            return true;
        }
        // Numbers and booleans must parse as a number. Other types reaching this point are treated
        // as text.
        if ((c_.fieldType == kNumber || c_.fieldType == kBoolean) && !IsNumber(typed)) return false;
        *out = SqlDoubleApostrophes(typed);
        return true;
    }

    // Driver rewrites (only for sources that speak SQL; others keep the text).
    bool Field(int property, std::string* text) { return !sql_ || source_.FieldText(property, text); }
    bool Source(int property, std::string* text) { return source_.SourceText(property, text); }

private:
    const AsstCondition& c_;
    AsstCondSource& source_;
    bool sql_;
};

std::string Choice(const AsstCondition& c, int id) { return c.choiceText ? c.choiceText(id) : std::string(); }

// The id of the choice text `typed` equals in [first, last]; 0 for none.
int ChoiceId(const AsstCondition& c, const std::string& typed, int first, int last) {
    // Empty text matches no choice; otherwise it would equal a choice whose text is missing.
    for (int id = first; id <= last; ++id)
        if (!typed.empty() && Choice(c, id) == typed) return id;
    return 0;
}

// Keeps the value that failed, so the caller can tell which one it was.
AsstCondText NotReady(const std::string& value) {
    AsstCondText t;
    t.ready = false;
    t.badValue = value;
    return t;
}

// One row of the month, day and year operators and of the plain list.
bool ListRow(const AsstCondition& c, ValueWriter& w, const std::string& typed, std::string* row) {
    // Writes the condition for one typed value into `row`, or answers false when the value does
    // not fit. Each branch settles a column and a value, and the template at the end joins them.
    // Choice texts are tried before typed numbers.
    std::string column = c.column, value, yearColumn, year;
    bool withYear = false;
    if (c.fieldType == kDate && c.operatorName == asstop::kMonth) {
        std::string columnYear = c.column;
        if (w.Sql()) {
            if (!w.Source(8, &column)) return false;
        } else {
            column = Month(column);
        }
        // A named month is compared by number alone, January being 1, so it matches that month in
        // any year.
        if (const int month = ChoiceId(c, typed, asstop::kJanuary, asstop::kDecember)) {
            value = std::to_string(month - asstop::kJanuary + 1);
        } else if (const int relative = ChoiceId(c, typed, asstop::kThisMonth, asstop::kLastMonth)) {
            // Builds one day inside the wanted month and takes both month and year from it, so the
            // two cannot disagree around the turn of the year.
            std::string day;
            if (w.Sql()) {
                day.clear();
                if (!w.Source(10, &day)) return false;
                if (relative == asstop::kNextMonth && !w.Source(15, &day)) return false;
                if (relative == asstop::kLastMonth && !w.Source(16, &day)) return false;
                // The rewrites work in place, so the day is copied twice before one copy is turned
                // into its month and the other into its year.
                value = day;
                year = day;
                if (!w.Source(8, &value) || !w.Source(7, &columnYear) || !w.Source(7, &year)) return false;
            } else {
                day = relative == asstop::kThisMonth  ? kCurDate
                      : relative == asstop::kLastMonth ? kLastMonthDay
                                                       : kNextMonthDay;
                value = Month(day);
                columnYear = Year(columnYear);
                year = Year(day);
            }
            yearColumn = columnYear;
            // The year is added to the condition only for the month choices; otherwise the month
            // alone is compared.
            withYear = c.choices == AsstChoiceSet::kMonths;
        } else if (IsWholeIn(typed, 1, 12)) {
            value = typed;
        } else {
            return false;
        }
    } else if (c.fieldType == kDate && c.operatorName == asstop::kDay) {
        // Today, tomorrow and yesterday compare the whole date, so the column is not reduced to a
        // weekday as it is in the branch below.
        if (const int relative = ChoiceId(c, typed, asstop::kToday, asstop::kYesterday)) {
            if (w.Sql()) {
                if (!w.Field(2, &column)) return false;
                if (!w.Source(10, &value) || !w.Field(2, &value)) return false;
            } else {
                value = kCurDate;
            }
            if (relative == asstop::kTomorrow) value += "+1";
            if (relative == asstop::kYesterday) value += "-1";
        } else {
            if (w.Sql()) {
                if (!w.Source(9, &column)) return false;
            } else {
                column = DayOfWeek(column);
            }
            if (const int day = ChoiceId(c, typed, asstop::kMonday, asstop::kSaturday)) {
                // Weekdays count from Sunday as 1, as in ODBC's DAYOFWEEK, so Monday must come out
                // as 2. The subtraction relies on the choice ids from Monday to Saturday being
                // consecutive, with 40132 giving that 2.
                value = std::to_string(day - 40130);
            } else if (!typed.empty() && Choice(c, asstop::kSunday) == typed) {
                value = "1";
            } else if (IsWholeIn(typed, 1, 7)) {
                value = typed;
            } else {
                return false;
            }
        }
    } else if (c.fieldType == kDate && c.operatorName == asstop::kYear) {
        if (w.Sql()) {
            if (!w.Field(7, &column)) return false;
        } else {
            column = Year(column);
        }
        if (!IsWholeIn(typed, 1, 99999)) return false;
        value = typed;
    } else {
        // Column and value are rewritten together here, so both sides match in form.
        if (!w.Column(&column) || !w.Value(typed, &value)) return false;
    }
    // The same template serves twice when the year is included. With "%1 = %2" this month gives
    // (month = month AND year = year), bracketed so that the row holds together among the others.
    const std::string e = AsstFormatText(c.sqlTemplate, {column, value});
    *row = withYear ? "(" + e + " AND " + AsstFormatText(c.sqlTemplate, {yearColumn, year}) + ")" : e;
    return true;
}

// The brackets keep the or-ed rows one unit when AND joins them to something else. No rows give an
// empty text, not an empty pair of brackets.
std::string Clause(const std::vector<std::string>& rows) {
    if (rows.empty()) return std::string();
    std::string out = "(";
    for (size_t i = 0; i < rows.size(); ++i) out += (i ? " or " : "") + rows[i];
    return out + ")";
}

}  // namespace

// Empty entries are skipped, and the first value that does not fit ends the work and is reported
// back. A list with nothing typed gives an empty condition.
AsstCondText AsstCondSqlFromList(const AsstCondition& c, const std::vector<std::string>& values, AsstCondSource& source) {
    ValueWriter w(c, source);
    std::vector<std::string> rows;
    for (const std::string& typed : values) {
        if (typed.empty()) continue;
        std::string row;
        if (!ListRow(c, w, typed, &row)) return NotReady(typed);
        rows.push_back(std::move(row));
    }
    AsstCondText t;
    t.text = Clause(rows);
    return t;
}

// An empty value means no condition and is not an error.
AsstCondText AsstCondSqlFromValue(const AsstCondition& c, const std::string& typed, AsstCondSource& source) {
    AsstCondText t;
    if (typed.empty()) return t;
    ValueWriter w(c, source);
    std::string column, value;
    if (c.choices == AsstChoiceSet::kYesNo) {
        // The typed text must equal a choice text exactly, and a choice without text cannot be
        // picked.
        const bool yes = !Choice(c, asstop::kYes).empty() && typed == Choice(c, asstop::kYes);
        const bool no = !Choice(c, asstop::kNo).empty() && typed == Choice(c, asstop::kNo);
        if (!yes && !no) return NotReady(typed);
        uint32_t bare = 1;
        // Property 20 tells whether the source takes a bare 1 or 0; otherwise the digit is put in
        // apostrophes. When the question fails, the bare form is used.
        if (w.Sql() && !source.SourceNumber(20, &bare)) bare = 1;
        value = bare ? (yes ? "1" : "0") : (yes ? "'1'" : "'0'");
        t.text = "(" + AsstFormatText(c.sqlTemplate, {c.column, value}) + ")";
        return t;
    }
    if (!w.Column(&column) || !w.Value(typed, &value)) return NotReady(typed);
    t.text = "(" + AsstFormatText(c.sqlTemplate, {column, value}) + ")";
    return t;
}

// The template takes the column and both ends. "%1 BETWEEN %2 AND %3" on AGE with 20, 30 and 40,
// 50 gives (AGE BETWEEN 20 AND 30 or AGE BETWEEN 40 AND 50).
AsstCondText AsstCondSqlFromRange(const AsstCondition& c, const std::vector<std::pair<std::string, std::string>>& rows,
                                  AsstCondSource& source) {
    ValueWriter w(c, source);
    std::vector<std::string> written;
    for (const auto& [low, high] : rows) {
        // A row with only one end filled in is passed over and not reported as a bad value.
        if (low.empty() || high.empty()) continue;
        std::string column, a, b;
        if (!w.Column(&column)) return NotReady(low);
        if (!w.Value(low, &a)) return NotReady(low);
        if (!w.Value(high, &b)) return NotReady(high);
        written.push_back(AsstFormatText(c.sqlTemplate, {column, a, b}));
    }
    AsstCondText t;
    t.text = Clause(written);
    return t;
}

// ---- The statement ----------------------------------------------------------------------

std::string AsstBuildSqlText(const AsstClauses& clauses) {
    const std::string crlf = "\r\n";
    std::string out = "SELECT " + clauses.fields.value_or("") + crlf;
    out += "FROM " + clauses.tables.value_or("") + crlf;
    const std::string joins = clauses.joins.value_or("");
    std::string conditions;
    // The texts are put together without a separator, so an AND or OR between panels must already
    // be part of them.
    for (const std::string& c : clauses.conditions) conditions += c;
    if (!joins.empty() || !conditions.empty()) {
        out += "WHERE ";
        if (!joins.empty()) {
            out += "(" + joins + ")" + crlf;
            if (!conditions.empty()) out += "AND ";
        }
        if (!conditions.empty()) {
            // AND binds tighter than OR, so with several panels the brackets keep the join terms
            // in force for all of the conditions.
            out += clauses.conditionPanels >= 2 ? "(" + conditions + ")" : conditions;
            out += crlf;
        }
    }
    if (clauses.sort) out += "ORDER BY " + *clauses.sort + crlf;
    return out;
}

// ---- The chosen table's source through the engine ------------------------------------------

namespace {
// Gives the engine's property call the plain function form that the constructor can store as its
// default.
int EngineFieldProperty(TableHandle* table, intptr_t field, intptr_t property, intptr_t value) {
    return XGetFieldProperty(table, field, property, value);
}
}  // namespace

// A null `call` selects the engine's own property call, so another one can be put in its place.
AsstEngineCondSource::AsstEngineCondSource(TableHandle* table, bool speaksSql, uint32_t fieldNumber, PropertyCall call)
    : table_(table), speaksSql_(speaksSql), fieldNumber_(fieldNumber), call_(call ? call : &EngineFieldProperty) {}

// The property call reads and writes the same buffer: the text goes in and its rewritten form
// comes out. `text` changes only on success, so after a false answer it still holds what was
// passed in.
bool AsstEngineCondSource::Rewrite(uint32_t field, int property, std::string* text) {
    if (!table_ || text->size() >= kPropertyText) return false;
    std::vector<char> buffer(kPropertyText + 1, '\0');
    std::memcpy(buffer.data(), text->data(), text->size());
    if (call_(table_, field, property, reinterpret_cast<intptr_t>(buffer.data())) != 0) return false;
    const size_t n = strnlen(buffer.data(), kPropertyText);
    // An answer that fills the buffer may have been cut off, so it is refused.
    if (n + 1 >= kPropertyText) return false;
    text->assign(buffer.data(), n);
    return true;
}

bool AsstEngineCondSource::SourceNumber(int property, uint32_t* value) {
    if (!table_) return false;
    uint32_t answer[2] = {0, 0};  // room for a driver that answers a wider word
    // Asks with field number 0 and not for the condition's field. On failure `value` is left
    // untouched, so the caller needs a default of its own.
    if (call_(table_, 0, property, reinterpret_cast<intptr_t>(answer)) != 0) return false;
    *value = answer[0];
    return true;
}
