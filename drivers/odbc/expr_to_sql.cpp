// Expression translation: the byte code is walked once with a stack of SQL
// operands; every operator joins the texts on top of the stack. Whatever has
// no SQL form on the data source answers -2003 and the engine evaluates the
// formula itself.
#include "expr_to_sql.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "field_mapping.h"
#include "platform/win_text.h"
#include "sql_names.h"
#include "odbc_slots.h"
#include "table_handles.h"
#include "vlmrexpr.h"

namespace lqodbc {
namespace {

constexpr uint32_t kPlaceholder = 0xFFFF;

enum Op : uint8_t {
    kEnd = 0, kLess = 1, kGreater = 2, kLessEqual = 3, kGreaterEqual = 4, kNot = 5, kAnd = 6, kOr = 7,
    kEqual = 8, kNotEqual = 9, kAdd = 10, kSubtract = 11, kMultiply = 12, kDivide = 13, kNegate = 14,
    kFunction = 15, kNumber = 16, kText = 17, kParentheses = 18, kNextArgument = 19, kNoArguments = 20,
    kField = 21, kSkip = 22, kNumberFormat = 23, kCaseSensitive = 24, kCaseInsensitive = 25, kDateFormat = 26,
    kDate = 27, kTime = 28,
};

constexpr bool IsSummary(int f) { return f >= 61 && f <= 68; }

uint16_t Read16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Bytes of the operation at `p`.
size_t OpLength(const uint8_t* p) {
    switch (p[0]) {
        case kFunction: return IsSummary(Read16(p + 1)) ? 7 : 5;
        case kNumber: return 9;
        case kText: case kNumberFormat: case kDateFormat: return static_cast<size_t>(p[1]) + 3;
        case kField: return 8;
        case kSkip: return 3;
        case kDate: case kTime: return 5;
        default: return 1;
    }
}

struct Operand {
    Operand() = default;
    Operand(std::string t, uint32_t ty) : text(std::move(t)), type(ty) {}
    Operand(std::string t, uint32_t ty, std::optional<std::string> c)
        : text(std::move(t)), type(ty), constant(std::move(c)) {}
    std::string text;
    uint32_t type = kValueNumber;
    std::optional<std::string> constant;  // a text constant's own characters
    std::optional<std::string> nullTest;  // a field: the SQL that holds when it is blank
    std::optional<std::string> textColumn;  // a text field's own column, not yet changed by anything
    TextOrder order = TextOrder::kUnknown;  // how the source orders that column
};

std::string Format(const char* format, const std::string& a) {
    std::string out;
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += a;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

std::string QuoteConstant(std::string_view value) {
    std::string out = "'";
    for (char ch : value) {
        if (ch == '\'') out += '\'';  // an apostrophe in a find value never ends the constant
        out += ch;
    }
    return out + "'";
}

// Function masks of the bits the translation asks for (SQLGetInfo values).
enum MaskKind { kNoMask, kNumeric, kString, kTimeDate };

// How the arguments of a function are prepared before its form is written.
enum Prepare { kAsIs, kAllText, kFirstText, kLastText, kAsDate, kAsTime };

struct FunctionForm {
    int number;
    const char* head;
    MaskKind mask;
    uint32_t bit;
    uint32_t result;
    Prepare prepare;
};

// The functions written in the ordinary form: head "(" arguments ")}".
constexpr FunctionForm kForms[] = {
    {0, "{fn ABS", kNumeric, SQL_FN_NUM_ABS, kValueNumber, kAsIs},
    {1, "{fn ACOS", kNumeric, SQL_FN_NUM_ACOS, kValueNumber, kAsIs},
    {2, "{fn ASCII", kString, SQL_FN_STR_ASCII, kValueNumber, kAllText},
    {3, "{fn ASIN", kNumeric, SQL_FN_NUM_ASIN, kValueNumber, kAsIs},
    {4, "{fn ATAN", kNumeric, SQL_FN_NUM_ATAN, kValueNumber, kAsIs},
    {5, "{ fn ATAN2", kNumeric, SQL_FN_NUM_ATAN2, kValueNumber, kAsIs},
    {8, "{fn CHAR", kString, SQL_FN_STR_CHAR, kValueText, kAsIs},
    {10, "{ fn COS", kNumeric, SQL_FN_NUM_COS, kValueNumber, kAsIs},
    {12, "{ fn DAYOFMONTH", kTimeDate, SQL_FN_TD_DAYOFMONTH, kValueNumber, kAsDate},
    {14, "{ fn DAYOFWEEK", kTimeDate, SQL_FN_TD_DAYOFWEEK, kValueNumber, kAsDate},
    {15, "{ fn DAYOFYEAR", kTimeDate, SQL_FN_TD_DAYOFYEAR, kValueNumber, kAsDate},
    {18, "{ fn EXP", kNumeric, SQL_FN_NUM_EXP, kValueNumber, kAsIs},
    {21, "{ fn HOUR", kTimeDate, SQL_FN_TD_HOUR, kValueNumber, kAsTime},
    {25, "{ fn LEFT", kString, SQL_FN_STR_LEFT, kValueText, kFirstText},
    {26, "{fn LENGTH", kString, SQL_FN_STR_LENGTH, kValueNumber, kAllText},
    {28, "{ fn LOG", kNumeric, SQL_FN_NUM_LOG, kValueNumber, kAsIs},
    {29, "{ fn LOG10", kNumeric, SQL_FN_NUM_LOG10, kValueNumber, kAsIs},
    {30, "{fn LCASE", kString, SQL_FN_STR_LCASE, kValueText, kAllText},
    {31, "{fn SUBSTRING", kString, SQL_FN_STR_SUBSTRING, kValueText, kLastText},
    {32, "{ fn MINUTE", kTimeDate, SQL_FN_TD_MINUTE, kValueNumber, kAsTime},
    {33, "{ fn MOD", kNumeric, SQL_FN_NUM_MOD, kValueNumber, kAsIs},
    {34, "{ fn MONTH", kTimeDate, SQL_FN_TD_MONTH, kValueNumber, kAsDate},
    {38, "{ fn POWER", kNumeric, SQL_FN_NUM_POWER, kValueNumber, kAsIs},
    {41, "{ fn RADIANS", kNumeric, SQL_FN_NUM_RADIANS, kValueNumber, kAsIs},
    {44, "{ fn RIGHT", kString, SQL_FN_STR_RIGHT, kValueText, kFirstText},
    {45, "{ fn ROUND", kNumeric, SQL_FN_NUM_ROUND, kValueNumber, kAsIs},
    {46, "{ fn SECOND", kTimeDate, SQL_FN_TD_SECOND, kValueNumber, kAsIs},
    {47, "{ fn SIGN", kNumeric, SQL_FN_NUM_SIGN, kValueNumber, kAsIs},
    {48, "{ fn SIN", kNumeric, SQL_FN_NUM_SIN, kValueNumber, kAsIs},
    {51, "{ fn SQRT", kNumeric, SQL_FN_NUM_SQRT, kValueNumber, kAsIs},
    {52, "{ fn TAN", kNumeric, SQL_FN_NUM_TAN, kValueNumber, kAsIs},
    {58, "{fn UCASE", kString, SQL_FN_STR_UCASE, kValueText, kAllText},
    {59, "{ fn WEEK", kTimeDate, SQL_FN_TD_WEEK, kValueNumber, kAsIs},
    {60, "{ fn YEAR", kTimeDate, SQL_FN_TD_YEAR, kValueNumber, kAsIs},
};

class Translator {
public:
    Translator(const SqlDialect& d, const uint8_t* code, size_t room, std::string_view correlation,
               const ExprFieldResolver& resolve)
        : d_(d), code_(code), room_(room), correlation_(correlation), resolve_(resolve) {}

    int Run(bool condition, std::string& out) {
        if (room_ < 2) return kErrNoRoom;
        // A formula compiled for texts without regard to case says so first.
        caseless_ = code_[0] != kCaseSensitive;
        for (const uint8_t* p = code_;; p += OpLength(p)) {
            if (*p == kEnd) {
                if (stack_.size() != 1) return kErrNotTranslatable;
                if (condition && stack_.back().type != kValueBoolean) return kErrNotTranslatable;
                out = "(" + stack_.back().text + ")";
                return Used() + 1 <= room_ ? kOk : kErrNoRoom;
            }
            if (const int r = Step(p); r != kOk) return r;
        }
    }

private:
    size_t Used() const {
        size_t n = 1;  // "(" in front; each operand ends in a NUL
        for (const Operand& o : stack_) n += o.text.size() + 1;
        return n;
    }
    int Push(Operand o) {
        if (stack_.size() >= kMaxOperands) return kErrNoRoom;
        stack_.push_back(std::move(o));
        return Used() <= room_ ? kOk : kErrNoRoom;
    }
    int Replace(size_t arguments, Operand o) {
        stack_.resize(stack_.size() - arguments);
        return Push(std::move(o));
    }
    bool Named() const { return IsProduct204205210(d_.product) || IsSybase(d_.product); }
    bool HasConvert() const { return (d_.convertFunctions & SQL_FN_CVT_CONVERT) != 0; }
    uint32_t DateMask() const { return d_.types.date ? d_.convertDate : d_.convertTimestamp; }
    uint32_t TimeMask() const { return d_.types.time ? d_.convertTime : d_.convertTimestamp; }

    int Step(const uint8_t* p) {
        switch (p[0]) {
            case kLess: return Compare("<", false);
            case kGreater: return Compare(">", false);
            case kEqual: return Compare("=", true);
            case kLessEqual: return Compare("<=", true);
            case kGreaterEqual: return Compare(">=", true);
            case kNotEqual: return Compare("<>", true);
            case kNot: {
                if (stack_.empty() || stack_.back().type != kValueBoolean) return kErrNotTranslatable;
                return Replace(1, {"not " + stack_.back().text, kValueBoolean, std::nullopt});
            }
            case kAnd: case kOr: {
                if (stack_.size() < 2) return kErrNotTranslatable;
                const Operand& l = stack_[stack_.size() - 2];
                const Operand& r = stack_.back();
                if (l.type != kValueBoolean || r.type != kValueBoolean) return kErrNotTranslatable;
                return Replace(2, {l.text + (p[0] == kAnd ? " and " : " or ") + r.text, kValueBoolean, std::nullopt});
            }
            case kAdd: case kSubtract: case kMultiply: case kDivide: {
                if (stack_.size() < 2) return kErrNotTranslatable;
                const Operand& l = stack_[stack_.size() - 2];
                const Operand& r = stack_.back();
                if (l.type != kValueNumber || r.type != kValueNumber) return kErrNotTranslatable;
                static const char* const kSigns[] = {"+", "-", "*", "/"};
                return Replace(2, {l.text + kSigns[p[0] - kAdd] + r.text, kValueNumber, std::nullopt});
            }
            case kNegate: {
                if (stack_.empty() || stack_.back().type != kValueNumber) return kErrNotTranslatable;
                Operand o = stack_.back();
                o.text = "-" + o.text;
                return Replace(1, std::move(o));
            }
            case kFunction: return Function(Read16(p + 1), Read16(p + 3), p);
            case kNumber: {
                double v;
                std::memcpy(&v, p + 1, 8);
                char text[312];
                doubletoa(v, 311, text);
                std::string s = text;
                if (s.find('.') == std::string::npos && s.size() > 5) s += ".0";
                return Push({s, kValueNumber, std::nullopt});
            }
            case kText: {
                const std::string value(reinterpret_cast<const char*>(p + 2), p[1]);
                return Push({QuoteConstant(value), kValueText, value});
            }
            case kParentheses: {
                if (stack_.empty()) return kErrNotTranslatable;
                Operand o = stack_.back();
                o.text = "(" + o.text + ")";
                return Replace(1, std::move(o));
            }
            case kNoArguments: return Push({"", kPlaceholder, std::nullopt});
            case kField: return Field(p);
            case kNumberFormat: case kDateFormat: case kDate: case kTime: return kErrNotTranslatable;
            default: return kOk;  // argument separators, summary skips, case marks
        }
    }

    // ---- fields ----
    int Field(const uint8_t* p) {
        uint32_t id;
        std::memcpy(&id, p + 2, 4);
        ExprFieldRef ref;
        if (const int r = resolve_(id, ref); r != kOk) return r;
        std::string column =
            FieldColumnRef(ref.fields, ref.count, ref.index, d_.types, d_.quote, true,
                           ref.alias && !correlation_.empty() ? std::string_view(*ref.alias) : correlation_);
        if (column.empty()) return kErrNotTranslatable;
        const std::string plain = column;
        const uint8_t* next = p + OpLength(p);
        const int nextFunction = next[0] == kFunction ? Read16(next + 1) : -1;
        const uint32_t type = p[1];
        const ProductSubject& s = d_.product;
        if (IsSummary(nextFunction)) {
            // Summaries take the column itself and decide by its type. The
            // time half of a date-time pair is its timestamp column, whose
            // least or greatest moment need not hold the least or greatest time.
            if ((nextFunction == 64 || nextFunction == 65) && IsPairTime(ref.fields, ref.count, ref.index))
                return kErrNotTranslatable;
        }
        else if (type == kValueDate) {
            if (IsProduct205(s) || IsProduct210(s) || IsSybase(s)) {
                if (nextFunction != 34 && nextFunction != 60) column = Format("{fn JULIAN_DAY(%s)}", column);
            } else if (IsProduct204Or210(s)) {
                column = Format("{fn CONVERT(%s,SQL_DATE)}", column);
            } else if (IsKelvo(s)) {
                column = Format("DAYS(%s)", column);
            } else if (IsInformix(s)) {
                column = Format(nextFunction == 24 ? "(%s)" : "DATE(%s)", column);
            } else if (HasConvert() && (d_.convertTimestamp & SQL_CVT_DATE)) {
                column = Format("{fn CONVERT(%s,SQL_DATE)}", column);
            } else {
                return kErrNotTranslatable;
            }
        } else if (type == kValueTime) {
            if (Named()) {
                column = Format("{fn SECONDS_SINCE_MIDNIGHT(%s)}", column);
            } else if (IsKelvo(s)) {
                column = Format("(HOUR(%s)*3600+MINUTE(%s)*60+SECOND(%s))", column);
            } else if (IsInformix(s)) {
                column = Format(nextFunction == 24 ? "(%s)" : "((%s) - DATE(%s))", column);
            } else if (HasConvert() && (d_.convertTimestamp & SQL_CVT_TIME)) {
                column = Format("{fn CONVERT(%s,SQL_TIME)}", column);
            } else {
                return kErrNotTranslatable;
            }
        }
        // A uuid column is no text at the source: it is compared as its
        // text, as it is read.
        if (type == kValueText && IsUuidField(ref.fields[ref.index]))
            column = UuidColumnAsText(column, d_.stringFunctions);
        Operand o{column, type};
        o.nullTest = plain + " IS NULL";
        if (type == kValueText && column == plain) {
            o.textColumn = plain;
            o.order = ref.order;
        }
        return Push(std::move(o));
    }

    // ---- comparisons ----
    std::string DayNumberForm(const std::string& d) const {
        return "(datepart(yy," + d + ")-1)*365.2425+datepart(dy," + d + ")";
    }
    std::string HundredthsForm(const std::string& t) const {
        return "datepart(hh," + t + ")*360000+datepart(mi," + t + ")*6000+datepart(ss," + t + ")*100+datepart(ms," +
               t + ")/10";
    }
    // The datepart forms exist only on the products that have datepart.
    int ToDayNumber(Operand& o) const {
        if (!Named()) return kErrNotTranslatable;
        o.text = DayNumberForm(o.text);
        o.type = kValueNumber;
        return kOk;
    }
    int ToHundredths(Operand& o) const {
        if (!Named()) return kErrNotTranslatable;
        o.text = HundredthsForm(o.text);
        o.type = kValueNumber;
        return kOk;
    }

    int DateConstant(Operand& o) const {
        if (!o.constant) return kErrNotTranslatable;
        int error = 0;
        const uint32_t day = atodate(o.constant->c_str(), &error);
        if (error) return kErrNotTranslatable;
        int y = 0, m = 0, dd = 0;
        convDate(day, &y, &m, &dd);
        char text[96];
        const ProductSubject& s = d_.product;
        if (Named()) {
            if (IsProduct204Or210(s))
                std::snprintf(text, sizeof text, "{fn CONVERT('%04d-%02d-%02d',SQL_DATE)}", y, m, dd);
            else
                std::snprintf(text, sizeof text, "{fn JULIAN_DAY({d '%04d-%02d-%02d'})}", y, m, dd);
        } else if (IsKelvo(s)) {
            std::snprintf(text, sizeof text, "DAYS('%04d-%02d-%02d')", y, m, dd);
        } else if (IsInformix(s) && !IsGroupwareSqlType(s)) {
            std::snprintf(text, sizeof text, "'%02d/%02d/%04d'", m, dd, y);
        } else {
            std::snprintf(text, sizeof text, "'%04d-%02d-%02d'", y, m, dd);
        }
        o.text = text;
        o.type = kValueDate;
        o.constant.reset();
        return kOk;
    }

    int TimeConstant(Operand& o) const {
        if (!o.constant) return kErrNotTranslatable;
        int error = 0;
        const uint32_t time = atotime(o.constant->c_str(), &error);
        if (error) return kErrNotTranslatable;
        int h = 0, m = 0, sec = 0, cs = 0;
        convTime(time, &h, &m, &sec, &cs);
        char v[32], text[160];
        std::snprintf(v, sizeof v, "'%02d:%02d:%02d'", h, m, sec);
        const ProductSubject& s = d_.product;
        if (Named())
            std::snprintf(text, sizeof text, "{fn SECONDS_SINCE_MIDNIGHT({t %s})}", v);
        else if (IsKelvo(s))
            std::snprintf(text, sizeof text, "(HOUR(%s)*3600+MINUTE(%s)*60+SECOND(%s))", v, v, v);
        else if (IsInformix(s) && !IsGroupwareSqlType(s))
            std::snprintf(text, sizeof text, "INTERVAL (%02d:%02d:%02d) HOUR TO SECOND", h, m, sec);
        else
            std::snprintf(text, sizeof text, "%s", v);
        o.text = text;
        o.type = kValueTime;
        o.constant.reset();
        return kOk;
    }

    int MakeTextComparable(Operand& o) const {
        switch (o.type) {
            case kValueNumber: case kValueText: case kValueBoolean: return kOk;
            case kValueDate: case kValueTime: break;
            default: return kErrNotTranslatable;
        }
        if (!HasConvert()) return kOk;
        const uint32_t mask = o.type == kValueDate ? DateMask() : TimeMask();
        if (!Named() && !(mask & SQL_CVT_CHAR)) return kErrNotTranslatable;
        o.text = "{fn CONVERT(" + o.text + ",SQL_CHAR)}";
        o.type = kValueText;
        return kOk;
    }

    // Texts compared without regard to case: both sides in upper case. The
    // engine orders such texts by its own table (symbols before digits before
    // letters, accented letters after their plain letter), which no data
    // source's order of upper-case texts follows: orderings are left to the
    // engine. A source without the UCASE escape whose upper() folds the ASCII
    // letters alone (SQLite) matches the engine's case-less matching where a
    // constant holds no letter with another case outside ASCII.
    int Caseless(Operand& l, Operand& r, bool ordering = false, bool always = false) const {
        if ((!caseless_ && !always) || l.type != kValueText || r.type != kValueText) return kOk;
        if (ordering) return kErrNotTranslatable;
        if (d_.stringFunctions & SQL_FN_STR_UCASE) {
            l.text = "{fn UCASE(" + l.text + ")}";
            r.text = "{fn UCASE(" + r.text + ")}";
            return kOk;
        }
        if (!EqualNoCase(d_.product.dbmsName, "SQLite")) return kErrNotTranslatable;
        if (!l.constant && !r.constant) return kErrNotTranslatable;
        for (const Operand* o : {&l, &r})
            if (o->constant && !FoldsAsAscii(*o->constant)) return kErrNotTranslatable;
        l.text = "upper(" + l.text + ")";
        r.text = "upper(" + r.text + ")";
        return kOk;
    }

    // Where case counts the engine compares texts in the OEM code page:
    // letters the page lacks fall to their base letter or "?" (so "\xd8re"
    // equals "Ore" there), and the page's own letters beyond ASCII follow an
    // order of their own ("\xe9" before "\xc4" before "\xdf"). A source
    // compares the letters themselves. A text constant is pushed only where
    // both agree: an ordering over ASCII alone, an equality over letters the
    // page holds.
    bool ComparesAtTheSource(const Operand& o, bool ordering) const {
        if (caseless_ || o.type != kValueText || !o.constant) return true;
        for (const char ch : *o.constant) {
            if (static_cast<unsigned char>(ch) < 0x80) continue;
            if (ordering) return false;
            char oem = ch, back = 0;
            CharToOemBuffA(&ch, &oem, 1);
            OemToCharBuffA(&oem, &back, 1);
            if (back != ch) return false;
        }
        return true;
    }

    // Whether a text matches case-less alike when only ASCII letters are
    // folded: every other character is one no other character matches (no
    // upper or lower case of its own in code page 1252).
    static bool FoldsAsAscii(const std::string& text) {
        for (const char ch : text) {
            if (static_cast<unsigned char>(ch) < 0x80) continue;
            char up[2] = {ch, 0}, low[2] = {ch, 0};
            CharUpperBuffA(up, 1);
            CharLowerBuffA(low, 1);
            if (up[0] != ch || low[0] != ch) return false;
        }
        return true;
    }

    int Coerce(Operand& l, Operand& r, bool full) const {
        switch (r.type) {
            case kValueNumber:
                if (l.type == kValueNumber || l.type == kValueText) return kOk;
                if (l.type == kValueDate) return ToDayNumber(l);
                if (l.type == kValueTime) return ToHundredths(l);
                return kErrNotTranslatable;
            case kValueText:
                if (l.type == kValueNumber || l.type == kValueText) return kOk;
                if (l.type == kValueDate) return DateConstant(r);
                if (l.type == kValueTime) return TimeConstant(r);
                if (l.type == kValueBoolean) {
                    if (!r.constant) return kErrNotTranslatable;
                    const int value = atobool(r.constant->c_str()) ? 1 : 0;
                    // PostgreSQL compares neither boolean nor bit columns
                    // with a number; a quoted 1 or 0 is read as either.
                    const bool quoted = !d_.types.bit || EqualNoCase(d_.product.dbmsName, "PostgreSQL");
                    char text[8];
                    std::snprintf(text, sizeof text, quoted ? "'%d'" : "%d", value);
                    r.text = text;
                    r.type = kValueBoolean;
                    r.constant.reset();
                    return kOk;
                }
                return kErrNotTranslatable;
            case kValueDate:
                if (l.type == kValueNumber) return ToDayNumber(r);
                if (l.type == kValueText) {
                    if (!l.constant) return kErrNotTranslatable;
                    int error = 0;
                    const uint32_t day = atodate(l.constant->c_str(), &error);
                    if (error) return kErrNotTranslatable;
                    int y = 0, m = 0, dd = 0;
                    convDate(day, &y, &m, &dd);
                    char text[32];
                    std::snprintf(text, sizeof text, "'%04d-%02d-%02d'", y, m, dd);
                    l.text = text;
                    l.type = kValueDate;
                    l.constant.reset();
                    return kOk;
                }
                if (l.type == kValueDate) {
                    if (!full) return kOk;
                    if (!HasConvert() || !(DateMask() & SQL_CVT_CHAR)) return kErrNotTranslatable;
                    l.text = "{fn CONVERT(" + l.text + ",SQL_CHAR)}";
                    r.text = "{fn CONVERT(" + r.text + ",SQL_CHAR)}";
                    return kOk;
                }
                if (l.type == kValueTime) {
                    if (const int e = ToHundredths(l); e != kOk) return e;
                    return ToDayNumber(r);
                }
                return kErrNotTranslatable;
            case kValueTime:
                if (l.type == kValueNumber) return ToHundredths(r);
                if (l.type == kValueText) return MakeTextComparable(r);
                if (l.type == kValueDate) {
                    if (const int e = ToDayNumber(l); e != kOk) return e;
                    return ToHundredths(r);
                }
                if (l.type == kValueTime) {
                    if (!full) return kOk;
                    if (const int e = ToHundredths(l); e != kOk) return e;
                    return ToHundredths(r);
                }
                return kErrNotTranslatable;
            default: return kErrNotTranslatable;
        }
    }

    // The order an ordering of two texts meets at the source: that of their
    // columns (a constant takes the other side's); an expression's is unknown.
    static TextOrder OrderOf(const Operand& l, const Operand& r) {
        auto of = [](const Operand& o) -> std::optional<TextOrder> {
            if (o.textColumn) return o.order;
            if (o.constant) return std::nullopt;
            return TextOrder::kUnknown;
        };
        const std::optional<TextOrder> a = of(l), b = of(r);
        if (!a || !b) return a ? *a : b ? *b : TextOrder::kUnknown;
        if (*a == *b) return *a;
        if (*a == TextOrder::kFolded || *b == TextOrder::kFolded) return TextOrder::kFolded;
        return *a == TextOrder::kOther || *b == TextOrder::kOther ? TextOrder::kOther : TextOrder::kUnknown;
    }

    int Compare(const char* sign, bool full) {
        if (stack_.size() < 2) return kErrNotTranslatable;
        Operand l = stack_[stack_.size() - 2];
        Operand r = stack_.back();
        if (const int e = Coerce(l, r, full); e != kOk) return e;
        const std::string_view s = sign;
        const bool ordering = s != "=" && s != "<>";
        for (const Operand* o : {&l, &r})
            if (!ComparesAtTheSource(*o, ordering)) return kErrNotTranslatable;
        if (const std::optional<std::string> padded = PaddedComparison(l, r, s)) {
            if (padded->empty()) return kErrNotTranslatable;
            return Replace(2, {WithBlanks(l, r, sign, *padded), kValueBoolean, std::nullopt});
        }
        if (const int e = Caseless(l, r, ordering); e != kOk) return e;
        if (ordering && l.type == kValueText && r.type == kValueText) {
            Operand ordered = l;
            ordered.text = InByteOrder(d_.product, l.text, OrderOf(l, r));
            return Replace(2, {WithBlanks(ordered, r, sign), kValueBoolean, std::nullopt});
        }
        if (l.type == kValueText && r.type == kValueText) {
            const std::string exact = Exactly(l.text, OrderOf(l, r));
            if (exact != l.text) {
                // The column's own "=" first narrows by its index.
                const std::string equal = s == "=" ? "(" + l.text + "=" + r.text + " AND " + exact + "=" + r.text + ")"
                                                   : exact + "<>" + r.text;
                return Replace(2, {WithBlanks(l, r, sign, equal), kValueBoolean, std::nullopt});
            }
        }
        return Replace(2, {WithBlanks(l, r, sign), kValueBoolean, std::nullopt});
    }

    // A text that equals only the same text, as the engine's "=" where case counts.
    std::string Exactly(const std::string& text, TextOrder order) const {
        return ExactlyEqual(d_.product, text, order);
    }

    // ---- texts another program stored with blanks after them ----
    // A text without its trailing blanks; empty when the source cannot say it.
    std::string Rtrim(const std::string& text) const { return TrimmedText(d_.product, d_.stringFunctions, text); }

    // The driver reads texts without their trailing blanks, so the engine
    // finds "x" where the source holds "x  ", which a plain = misses. A text
    // column compared with a text constant is written so that it holds for
    // the column's value without its trailing blanks, while the plain
    // comparison stays in front for the source's index: the padded values all
    // begin with the constant and a blank, found by a key range where the
    // source orders texts byte by byte (SQLite), else by LIKE, and checked
    // whole with RTRIM. Nothing when no comparison of a column with a
    // constant is asked for; an empty text when the source cannot write it.
    std::optional<std::string> PaddedComparison(Operand& l, Operand& r, std::string_view sign) const {
        if (l.type != kValueText || r.type != kValueText) return std::nullopt;
        const bool columnLeft = l.textColumn && r.constant;
        if (!columnLeft && !(r.textColumn && l.constant)) return std::nullopt;
        const Operand& column = columnLeft ? l : r;
        const std::string& value = *(columnLeft ? r.constant : l.constant);
        // An empty constant keeps the plain form.
        if (value.empty()) return std::nullopt;
        // The sign as seen from the column.
        std::string_view op = sign;
        if (!columnLeft) op = op == "<" ? ">" : op == ">" ? "<" : op == "<=" ? ">=" : op == ">=" ? "<=" : op;
        const std::string& c = *column.textColumn;
        if (value.back() == ' ') return TrimmedComparison(c, column.order, value, op);
        // ">=" and "<" give the same answer for the padded and the trimmed value.
        if (op == ">=" || op == "<") return std::nullopt;
        const std::string trimmed = Rtrim(c);
        if (trimmed.empty()) return std::string();
        if (caseless_) {
            // Case-less orderings are the engine's; an equality loses the
            // index to the case folding anyway.
            if (op != "=" && op != "<>") return std::nullopt;
            Operand a{trimmed, kValueText}, b{QuoteConstant(value), kValueText, value};
            if (Caseless(a, b) != kOk) return std::string();
            return "(" + Exactly(a.text, column.order) + (op == "=" ? "=" : "<>") + b.text + ")";
        }
        const std::string constant = QuoteConstant(value);
        const std::string exact = Exactly(c, column.order), exactTrimmed = Exactly(trimmed, column.order);
        std::string tail;
        if (EqualNoCase(d_.product.dbmsName, "SQLite")) {
            tail = c + ">=" + QuoteConstant(value + " ") + " AND " + c + "<" + QuoteConstant(value + "!");
        } else {
            std::string escaped;
            for (const char ch : value) {
                if (ch == '%' || ch == '_' || ch == '!') escaped += '!';
                escaped += ch;
            }
            tail = exact + " LIKE " + QuoteConstant(escaped + " %") + " ESCAPE '!'";
        }
        tail = "(" + tail + " AND " + exactTrimmed + "=" + constant + ")";
        const std::string equal = "(" + exact + "=" + constant + " OR " + tail + ")";
        if (op == "=") return equal;
        if (op == "<>") return "NOT " + equal;
        const std::string ordered = InByteOrder(d_.product, c, column.order);
        if (op == "<=") return "(" + ordered + "<=" + constant + " OR " + tail + ")";
        return "(" + ordered + ">" + constant + " AND NOT " + tail + ")";  // ">"
    }

    // A constant that ends in a blank: no value the driver reads ends in one
    // (it reads texts without their trailing blanks), so it equals none, and
    // a value stored with blanks orders apart from the value read. Only the
    // column without its trailing blanks compares as the engine compares.
    std::optional<std::string> TrimmedComparison(const std::string& column, TextOrder order, const std::string& value,
                                                 std::string_view op) const {
        const std::string trimmed = Rtrim(column);
        if (trimmed.empty()) return std::string();
        const bool ordering = op != "=" && op != "<>";
        if (caseless_) {
            if (ordering) return std::nullopt;  // the engine's own, as any case-less ordering
            Operand a{trimmed, kValueText}, b{QuoteConstant(value), kValueText, value};
            if (Caseless(a, b) != kOk) return std::string();
            return "(" + Exactly(a.text, order) + std::string(op) + b.text + ")";
        }
        const std::string left = ordering ? InByteOrder(d_.product, trimmed, order) : Exactly(trimmed, order);
        return "(" + left + std::string(op) + QuoteConstant(value) + ")";
    }

    // The engine orders a blank before every value and its comparisons are
    // always true or false, where SQL finds NULL neither smaller nor equal
    // (and NOT of that unknown): a comparison over fields says what it gives
    // for a blank.
    static std::string WithBlanks(const Operand& l, const Operand& r, const std::string& sign,
                                  const std::string& written = std::string()) {
        const std::string compared = written.empty() ? l.text + sign + r.text : written;
        if (!l.nullTest && !r.nullTest) return compared;
        const bool less = sign == "<" || sign == "<=" || sign == "<>";
        const bool greater = sign == ">" || sign == ">=" || sign == "<>";
        const bool equal = sign == "=" || sign == "<=" || sign == ">=";
        if (!r.nullTest)
            return less ? "(" + compared + " OR " + *l.nullTest + ")" : "(" + compared + " AND NOT " + *l.nullTest + ")";
        if (!l.nullTest)
            return greater ? "(" + compared + " OR " + *r.nullTest + ")"
                           : "(" + compared + " AND NOT " + *r.nullTest + ")";
        std::string out = "((" + compared + " AND NOT " + *l.nullTest + " AND NOT " + *r.nullTest + ")";
        if (equal) out += " OR (" + *l.nullTest + " AND " + *r.nullTest + ")";
        if (less) out += " OR (" + *l.nullTest + " AND NOT " + *r.nullTest + ")";
        if (greater) out += " OR (" + *r.nullTest + " AND NOT " + *l.nullTest + ")";
        return out + ")";
    }

    // ---- functions ----
    int MakeDate(Operand& o) const {
        if (o.type == kValueDate) return kOk;
        if (!Named()) return kErrNotTranslatable;  // convert(datetime, ...) is theirs alone
        std::string text;
        if (o.type == kValueNumber) text = o.text;
        else if (o.type == kValueText && o.constant) text = *o.constant;
        else return kErrNotTranslatable;
        int error = 0;
        const uint32_t day = atodate(text.c_str(), &error);
        if (error) return kErrNotTranslatable;
        int y = 0, m = 0, dd = 0;
        convDate(day, &y, &m, &dd);
        char out[64];
        std::snprintf(out, sizeof out, "convert(datetime,'%02d-%02d-%04d')", m, dd, y);
        o = {out, kValueDate, std::nullopt};
        return kOk;
    }
    int MakeTime(Operand& o) const {
        if (o.type == kValueTime) return kOk;
        if (!Named()) return kErrNotTranslatable;
        char out[64];
        if (o.type == kValueNumber) {
            const long v = std::strtol(o.text.c_str(), nullptr, 10);
            std::snprintf(out, sizeof out, "convert(datetime,'%02ld:%02ld:%02ld.%02ld')", v / 360000 % 100,
                          v / 6000 % 60, v / 100 % 60, v % 100);
        } else if (o.type == kValueText && o.constant) {
            int error = 0;
            const uint32_t t = atotime(o.constant->c_str(), &error);
            if (error) return kErrNotTranslatable;
            int h = 0, m = 0, s = 0, cs = 0;
            convTime(t, &h, &m, &s, &cs);
            std::snprintf(out, sizeof out, "convert(datetime,'%02d:%02d:%02d')", h, m, s);
        } else {
            return kErrNotTranslatable;
        }
        o = {out, kValueTime, std::nullopt};
        return kOk;
    }
    bool MaskHolds(MaskKind kind, uint32_t bit) const {
        switch (kind) {
            case kNumeric: return (d_.numericFunctions & bit) != 0;
            case kString: return (d_.stringFunctions & bit) != 0;
            case kTimeDate: return (d_.timeDateFunctions & bit) != 0;
            default: return true;
        }
    }

    // The pattern of a wildcard match: * and ? as % and _, a backslash takes
    // the next * ? or \ literally; a pattern holding % or _ has no form.
    static std::optional<std::string> LikePattern(const std::string& v) {
        if (!v.empty() && v.back() == '?') return std::nullopt;
        std::string out;
        for (size_t i = 0; i < v.size(); ++i) {
            const char ch = v[i];
            if (ch == '%' || ch == '_') return std::nullopt;
            if (ch == '\\' && i + 1 < v.size() && (v[i + 1] == '*' || v[i + 1] == '?' || v[i + 1] == '\\')) {
                out += v[++i];
                continue;
            }
            out += ch == '*' ? '%' : ch == '?' ? '_' : ch;
        }
        return out;
    }

    // The engine matches a pattern against the value without the blanks
    // another program may have stored after it. Those blanks can change a
    // match unless the pattern ends in % after a character they cannot
    // stand for (not a blank, not _): any other pattern is matched against
    // the column with RTRIM, which costs a plain prefix pattern its index.
    int TrimUnlessPrefix(Operand& x, const std::string& pattern) const {
        if (!x.textColumn) return kOk;
        size_t end = pattern.size();
        while (end > 0 && pattern[end - 1] == '%') --end;
        if (end < pattern.size() && (end == 0 || (pattern[end - 1] != ' ' && pattern[end - 1] != '_'))) return kOk;
        const std::string trimmed = Rtrim(x.text);
        if (trimmed.empty()) return kErrNotTranslatable;
        x.text = trimmed;
        x.textColumn.reset();
        return kOk;
    }

    int Like(std::vector<Operand>& a) {
        Operand& x = a[0];
        Operand& pattern = a[1];
        if (x.type == kValueNumber || x.type == kValueDate || x.type == kValueTime) return kErrNotTranslatable;
        if (pattern.type != kValueText || !pattern.constant) return kErrNotTranslatable;
        const std::optional<std::string> like = LikePattern(*pattern.constant);
        if (!like) return kErrNotTranslatable;
        if (const int e = TrimUnlessPrefix(x, *like); e != kOk) return e;
        if (const int e = MakeTextComparable(x); e != kOk) return e;
        pattern.text = QuoteConstant(*like);
        // The engine's wildcard match ignores case whatever the formula says.
        if (const int e = Caseless(x, pattern, false, true); e != kOk) return e;
        // A collation that takes other texts as equal has no LIKE (PostgreSQL).
        const std::string matched = Exactly(x.text, x.order) + " LIKE " + pattern.text;
        return Replace(2, {x.nullTest ? "(" + matched + " AND NOT " + *x.nullTest + ")" : matched, kValueBoolean});
    }

    // Begins with: LIKE over the beginning with its own wildcards escaped.
    // SQLite's LIKE ignores the case of ASCII letters: where case counts it
    // takes GLOB, whose own wildcards are escaped as one-character sets.
    int BeginsWith(std::vector<Operand>& a) {
        Operand& prefix = a[0];
        Operand& x = a[1];
        if (prefix.type != kValueText || !prefix.constant) return kErrNotTranslatable;
        if (!ComparesAtTheSource(prefix, false)) return kErrNotTranslatable;
        if (const int e = MakeTextComparable(x); e != kOk) return e;
        if (x.type != kValueText) return kErrNotTranslatable;
        const bool glob = !caseless_ && EqualNoCase(d_.product.dbmsName, "SQLite");
        std::string escaped;
        for (char ch : *prefix.constant) {
            if (glob && (ch == '*' || ch == '?' || ch == '[')) {
                escaped += std::string("[") + ch + "]";
                continue;
            }
            if (!glob && (ch == '%' || ch == '_' || ch == '!')) escaped += '!';
            escaped += ch;
        }
        // Only the prefix's own last blank can be stood for by stored blanks.
        if (!prefix.constant->empty() && prefix.constant->back() == ' ')
            if (const int e = TrimUnlessPrefix(x, " "); e != kOk) return e;
        prefix.text = QuoteConstant(escaped + (glob ? "*" : "%"));
        if (const int e = Caseless(x, prefix); e != kOk) return e;
        const std::string like = Exactly(x.text, x.order) +
                                 (glob ? " GLOB " + prefix.text : " LIKE " + prefix.text + " ESCAPE '!'");
        return Replace(2, {"(" + like + (x.nullTest ? " AND NOT " + *x.nullTest : std::string()) + ")", kValueBoolean});
    }

    // The engine sums texts and booleans as the numbers they read as (a text
    // that reads as none is blank), which no source's conversion does: it
    // fails or gives 0. Dates and times are averaged and summed as day
    // numbers and hundredths, which sources refuse or read otherwise. Such
    // summaries are the engine's own. A count is of the values that are not
    // blank: COUNT(column) for every type but texts, which the engine counts
    // only where they read as numbers.
    static bool SummaryTakes(int number, uint32_t type) {
        if (number == 62) return type != kValueText && type != kValueMemo;
        if (number == 64 || number == 65) return type == kValueNumber || type == kValueDate || type == kValueTime;
        return type == kValueNumber;
    }

    int Function(int number, int count, const uint8_t* p) {
        (void)p;
        const size_t n = count == 0 ? 1 : static_cast<size_t>(count);  // a placeholder stands for no arguments
        if (stack_.size() < n) return kErrNotTranslatable;
        std::vector<Operand> a(stack_.end() - static_cast<std::ptrdiff_t>(n), stack_.end());
        for (const FunctionForm& form : kForms) {
            if (form.number != number) continue;
            if (!MaskHolds(form.mask, form.bit)) return kErrNotTranslatable;
            for (size_t i = 0; i < a.size(); ++i) {
                if (a[i].type == kPlaceholder) return kErrNotTranslatable;
                int e = kOk;
                if (form.prepare == kAllText || (form.prepare == kFirstText && i == 0) ||
                    (form.prepare == kLastText && i + 1 == a.size()))
                    e = MakeTextComparable(a[i]);
                else if (form.prepare == kAsDate) e = MakeDate(a[i]);
                else if (form.prepare == kAsTime) e = MakeTime(a[i]);
                if (e != kOk) return e;
            }
            std::string text = std::string(form.head) + "(";
            for (size_t i = 0; i < a.size(); ++i) text += (i ? "," : "") + a[i].text;
            return Replace(n, {text + ")}", form.result, std::nullopt});
        }
        auto one = [&](const std::string& text, uint32_t type) { return Replace(n, {text, type, std::nullopt}); };
        if ((number == 6 || IsSummary(number)) && !SummaryTakes(number, a.back().type)) return kErrNotTranslatable;
        switch (number) {
            case 6: case 61: return one("AVG(" + a.back().text + ")", kValueBoolean);
            case 62: return one("COUNT(" + a.back().text + ")", kValueBoolean);
            case 63: return one("SUM(" + a.back().text + ")", kValueBoolean);
            case 64: return one("MIN(" + a.back().text + ")", kValueBoolean);
            case 65: return one("MAX(" + a.back().text + ")", kValueBoolean);
            case 24: {
                // A blank text is NULL or empty, as the engine sees it.
                if (a[0].type == kValueText)
                    return one("(" + a[0].text + " IS NULL OR " + a[0].text + "='')", kValueBoolean);
                return one("(" + a[0].text + " IS NULL)", kValueBoolean);
            }
            case 27: return count == 2 ? Like(a) : kErrNotTranslatable;
            case 39: return count == 2 ? BeginsWith(a) : kErrNotTranslatable;
            case 36: return one("3.141593", kValueNumber);
            case 54:
                if (!MaskHolds(kTimeDate, SQL_FN_TD_CURDATE)) return kErrNotTranslatable;
                return one("{fn CURDATE()}", kValueDate);
            case 78:
                if (!MaskHolds(kTimeDate, SQL_FN_TD_CURTIME)) return kErrNotTranslatable;
                return one("{fn CURTIME()}", kValueTime);
            case 20:
                if (count != 2 || !MaskHolds(kString, SQL_FN_STR_REPEAT)) return kErrNotTranslatable;
                if (const int e = MakeTextComparable(a[0]); e != kOk) return e;
                return one("{ fn REPEAT(" + a[0].text + "," + a[1].text + ")}", kValueText);
            case 56:
                if (!MaskHolds(kString, SQL_FN_STR_LTRIM) || !MaskHolds(kString, SQL_FN_STR_RTRIM))
                    return kErrNotTranslatable;
                return one("{ fn LTRIM({ fn RTRIM(" + a[0].text + ") }) }", kValueText);
            case 57:
                if (count == 1) {
                    if (!MaskHolds(kNumeric, SQL_FN_NUM_FLOOR)) return kErrNotTranslatable;
                    return one("{ fn FLOOR(" + a[0].text + ")}", kValueNumber);
                }
                if (count != 2 || !MaskHolds(kNumeric, SQL_FN_NUM_POWER)) return kErrNotTranslatable;
                return one("floor(" + a[0].text + "*POWER(10," + a[1].text + "))/POWER(10," + a[1].text + ")",
                           kValueNumber);
            case 69: {
                if (count != 2) return kErrNotTranslatable;
                for (Operand& o : a)
                    if (const int e = MakeTextComparable(o); e != kOk) return e;
                const TextOrder order = OrderOf(a[0], a[1]);
                for (const Operand& o : a)
                    if (!ComparesAtTheSource(o, false)) return kErrNotTranslatable;
                if (const int e = Caseless(a[0], a[1]); e != kOk) return e;
                return one(Exactly(a[0].text, order) + "=" + a[1].text, kValueBoolean);
            }
            case 70:
                // The engine's sound keys cover the whole text by the language's
                // letter groups; SOUNDEX keeps four characters of the first
                // word ("Robert Smith" and "Rupert Jones" alike): never pushed.
                return kErrNotTranslatable;
            case 81: {
                Operand o = a[0];
                if (const int e = MakeTime(o); e != kOk) return e;
                return one(o.text, kValueTime);
            }
            case 82: {
                Operand o = a[0];
                if (const int e = MakeDate(o); e != kOk) return e;
                return one(o.text, kValueDate);
            }
            case 83: return one("(not " + a[0].text + " in ('f','F','N','n','0'))", kValueBoolean);
            default: return kErrNotTranslatable;  // 9, 11 and 53 need convert(char ...): not on these sources
        }
    }

    const SqlDialect& d_;
    const uint8_t* code_;
    size_t room_;
    std::string_view correlation_;
    const ExprFieldResolver& resolve_;
    std::vector<Operand> stack_;
    bool caseless_ = true;
};

}  // namespace

SqlDialect DialectOf(const OdbcConnection& c) {
    SqlDialect d;
    d.product = SubjectOf(c);
    d.quote = c.quote;
    d.convertFunctions = c.functionMasks[0];
    d.numericFunctions = c.functionMasks[1];
    d.stringFunctions = c.functionMasks[2];
    d.timeDateFunctions = c.functionMasks[4];
    d.convertDate = c.convertMasks[0];
    d.convertTime = c.convertMasks[1];
    d.convertTimestamp = c.convertMasks[2];
    d.types = SourceTypesOf(c);
    return d;
}

int ExprToSql(const SqlDialect& d, const uint8_t* code, size_t room, bool condition, std::string_view correlation,
              const ExprFieldResolver& resolve, std::string& out) {
    out.clear();
    if (!code) return kErrBadArgument;
    if (!exprCodeFits(code, 65535)) return kErrNotTranslatable;
    Translator t(d, code, room, correlation, resolve);
    const int r = t.Run(condition, out);
    if (r != kOk) out.clear();
    return r;
}

ExprFieldRef FieldRefOf(const OdbcTableRecord& t, size_t index, const std::string* alias) {
    return {t.fields.data(), t.fields.size(), index, alias, TextOrderOf(t, index)};
}

int FieldForExpression(const OdbcTableRecord& t, uint32_t fieldId, ExprFieldRef& out) {
    const uint32_t table = fieldId >> 16;
    if (table == 0x7FFD || table == 0x7FFE || table == 0x7FFF || table == 0xAAAA) return kErrNotTranslatable;
    uint32_t index = fieldId & 0xFFFF;
    if (table != 0) {
        if (index == 0) return kErrNotTranslatable;
        --index;
    }
    if (index >= t.fields.size()) return kErrNotTranslatable;
    const uint32_t type = t.fields[index].valueType;
    if (type == kValueMemo || type == kValuePicture) return kErrNotTranslatable;
    out = FieldRefOf(t, index);
    return kOk;
}

int ExprToSqlForTable(const OdbcTableRecord& t, const uint8_t* code, size_t room, bool condition, bool qualify,
                      std::string& out) {
    const SqlDialect d = DialectOf(*t.connection);
    const ExprFieldResolver resolve = [&](uint32_t id, ExprFieldRef& ref) -> int { return FieldForExpression(t, id, ref); };
    std::string text;
    const int r = ExprToSql(d, code, room, condition, qualify ? std::string_view(t.alias) : std::string_view(),
                            resolve, text);
    if (r == kOk) out = ToSourceText(*t.connection, text);
    return r;
}

}  // namespace lqodbc

using namespace lqodbc;

VLMR_EXPORT int ExprToSqlSlot(OdbcConnection* c, const uint8_t* code, char* out, uint32_t* size, SlotWord condition,
                              const char* correlation, EngineFieldFn callback, void* context) {
    if (!c || !code || !out || !size) return kErrBadArgument;
    if (*size < 2) return kErrNoRoom;
    const ExprFieldResolver resolve = [&](uint32_t id, ExprFieldRef& ref) -> int {
        const uint32_t table = id >> 16;
        if (!callback || table == 0x7FFD || table == 0x7FFE || table == 0x7FFF || table == 0xAAAA)
            return kErrNotTranslatable;
        TableHandle* owner = nullptr;
        uint32_t field = 0;
        if (const int r = callback(id, &owner, &field, context); r != 0) return r;
        auto* t = reinterpret_cast<OdbcTableRecord*>(owner);
        if (!t || !IsOpenTable(t) || t->connection != c || field >= t->fields.size()) return kErrNotTranslatable;
        const uint32_t type = t->fields[field].valueType;
        if (type == kValueMemo || type == kValuePicture) return kErrNotTranslatable;
        ref = FieldRefOf(*t, field);
        return kOk;
    };
    std::string text;
    const int r = ExprToSql(DialectOf(*c), code, *size, condition != 0, correlation ? correlation : "", resolve, text);
    if (r != kOk) return r;
    const std::string source = ToSourceText(*c, text);
    if (source.size() + 1 > *size) return kErrNoRoom;
    std::memcpy(out, source.c_str(), source.size() + 1);
    *size = static_cast<uint32_t>(source.size());
    return kOk;
}
