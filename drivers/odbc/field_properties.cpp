// Field names for SQL (FldNmConvert) and the SQL fragments and capabilities
// the engine asks of a field (GetFieldProperty).
#include <cstdio>
#include <cstring>

#include "field_mapping.h"
#include "odbc_slots.h"
#include "sql_names.h"
#include "vlmrexpr.h"

namespace lqodbc {
namespace {

// Texts in and out of GetFieldProperty: the engine's buffers hold 256 bytes.
constexpr size_t kPropertyText = 256;

// Each %s in the format receives the same text, which is why one argument can serve a format with
// three places: "(HOUR(%s)*3600+MINUTE(%s)*60+SECOND(%s))" with T gives
// "(HOUR(T)*3600+MINUTE(T)*60+SECOND(T))". The inserted text is not scanned again, so a percent
// sign inside a column name stays as it is.
std::string Wrap(const char* format, const std::string& text) {
    std::string out;
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += text;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// The name needs at least one character in front of the suffix: "A_TIME" has 6 and can pass, a
// field called just "_TIME" has 5 and cannot. IsPairTime then decides from the whole field list,
// so f must be the start of the list and not the field itself.
bool IsPairTimeHalf(const FieldDescriptor* f, size_t count, size_t i) {
    const FieldDescriptor& d = f[i];
    return d.valueType == kValueTime && VariableMarkOf(d) == kVariableMark && std::strlen(d.name) >= 6 &&
           EndsWithSuffix(d.name, "_TIME", 5) && IsPairTime(f, count, i);
}

// Property 4 (date) or 5 (time): whether CONVERT to a date or time is had.
uint32_t Converts(const OdbcConnection& c, bool time) {
    // For these products the answer is yes without a look at the conversion masks the source
    // reported.
    if (IsProduct204205210(SubjectOf(c))) return 1;
    return (c.convertMasks[2] & (time ? SQL_CVT_TIME : SQL_CVT_DATE)) ? 1 : 0;
}

// Gives the SQL for a date or time column in the form the product can compare. Other value types
// come back unchanged, and so does a date or time when the product has no form of its own and the
// source reports no CONVERT. The time branch must stay in step with TimeLiteralText, which builds
// the constant in the same form.
std::string ConvertedColumnText(const OdbcConnection& c, const FieldDescriptor* f, size_t count, size_t i,
                                const std::string& text) {
    const ProductSubject s = SubjectOf(c);
    const bool time = f[i].valueType == kValueTime;
    if (f[i].valueType == kValueDate) {
        if (IsProduct210(s) || IsProduct205(s) || IsSybase(s)) return Wrap("{fn JULIAN_DAY(%s)}", text);
        if (IsKelvo(s)) return Wrap("DAYS(%s)", text);
        if (IsInformix(s)) return Wrap("DATE(%s)", text);
        return Converts(c, false) ? Wrap("{fn CONVERT(%s,SQL_DATE)}", text) : text;
    }
    if (time) {
        if (IsProduct204205210(s) || IsSybase(s)) return Wrap("{fn SECONDS_SINCE_MIDNIGHT(%s)}", text);
        // Seconds since midnight by plain arithmetic: 13:30:15 becomes 13*3600 + 30*60 + 15 =
        // 48615.
        if (IsKelvo(s)) return Wrap("(HOUR(%s)*3600+MINUTE(%s)*60+SECOND(%s))", text);
        // Subtracting the date part leaves the time of day as an interval, the kind of value
        // TimeLiteralText writes for this product.
        if (IsInformix(s)) return Wrap("((%s) - DATE(%s))", text);
        return Converts(c, true) ? Wrap("{fn CONVERT(%s,SQL_TIME)}", text) : text;
    }
    (void)count;
    return text;
}

// Turns a time typed as text into a constant of the same form as ConvertedColumnText gives a time
// column. If only one of the two changes, a condition compares values of different kinds. Text
// that atotime cannot read is returned as it came.
std::string TimeLiteralText(const OdbcConnection& c, const std::string& text) {
    int error = 0;
    const uint32_t t = atotime(text.c_str(), &error);
    if (error) return text;
    int h = 0, m = 0, sec = 0, cs = 0;
    convTime(t, &h, &m, &sec, &cs);
    char literal[64];
    // The cs part does not enter the literal, so two times that differ only there give the same
    // constant.
    std::snprintf(literal, sizeof literal, "{t '%02d:%02d:%02d'}", h, m, sec);
    const ProductSubject s = SubjectOf(c);
    if (IsProduct204205210(s) || IsSybase(s)) return Wrap("{fn SECONDS_SINCE_MIDNIGHT(%s)}", literal);
    if (IsKelvo(s)) return Wrap("(HOUR(%s)*3600+MINUTE(%s)*60+SECOND(%s))", literal);
    if (IsInformix(s)) {
        // Replaces the {t ...} escape already in the buffer, because the column side is an
        // interval here.
        std::snprintf(literal, sizeof literal, "INTERVAL (%02d:%02d:%02d) HOUR TO SECOND", h, m, sec);
        return literal;
    }
    return Converts(c, true) ? Wrap("{fn CONVERT(%s,SQL_TIME)}", literal) : literal;
}

}  // namespace
}  // namespace lqodbc

using namespace lqodbc;

VLMR_EXPORT int FldNmConvert(SlotWord typeCode, OdbcConnection* c, char* name) {
    if (!name) return kErrBadArgument;
    const int index = FindTypeEntry(static_cast<int>(typeCode));
    if (index < 0) return kErrNoDataSource;
    const OdbcTypeEntry& e = Driver().types[static_cast<size_t>(index)];
    if (e.kind == kKindFileDriver) return kOk;
    // An open connection's own quote wins over the one stored for the data-source type.
    const std::string quote = c ? c->quote : std::string(e.quote);
    // Only the double quote is added. A name under another quote character, or one already
    // wrapped, is left alone, so a second call does not quote twice.
    if (quote.empty() || quote[0] != '"' || IsWrappedIn(name, quote)) return kOk;
    // The caller's buffer keeps room for the two quotes.
    const size_t n = std::strlen(name);
    // Source and target overlap, hence memmove. The terminator is not moved but written anew: "AB"
    // has n = 2, goes to positions 1 and 2, the quotes to 0 and 3, the zero to 4.
    std::memmove(name + 1, name, n);
    name[0] = '"';
    name[n + 1] = '"';
    name[n + 2] = 0;
    return kOk;
}

// The property number decides what value points to: some properties put a text into it, others a
// 4-byte number, and several texts are built from the text the caller left there.
VLMR_EXPORT int GetFieldProperty(OdbcTableRecord* t, SlotWord field, SlotWord property, void* value) {
    if (!t || !value) return kErrBadArgument;
    if (field < 0 || static_cast<size_t>(field) >= t->fields.size()) return kErrBadArgument;
    const OdbcConnection& c = *t->connection;
    const FieldDescriptor* f = t->fields.data();
    const size_t n = t->fields.size(), i = static_cast<size_t>(field);
    auto* text = static_cast<char*>(value);
    auto number = [&](uint32_t v) {
        std::memcpy(value, &v, 4);
        return kOk;
    };
    auto answer = [&](const std::string& s) {
        CopyText(text, kPropertyText, s);
        return kOk;
    };
    // The input is copied out first because answer() writes to the same buffer. Properties 1 and
    // 10 take no input, so their buffer is not read.
    const std::string in = property == 1 || property == 10 ? std::string() : std::string(text, strnlen(text, kPropertyText));
    const uint32_t timeDate = c.functionMasks[4];
    switch (property) {
        case 1: return answer(FieldColumnRef(f, n, i, SourceTypesOf(c), "", false, ""));
        case 2: case 3: return answer(ConvertedColumnText(c, f, n, i, in));
        case 4: case 5: {
            const bool date = f[i].valueType == kValueDate, timeHalf = IsPairTimeHalf(f, n, i);
            // For a field that is neither a date nor the time half of a pair, the call succeeds
            // and leaves value untouched; the caller has to set it beforehand to tell this from an
            // answer.
            if (!date && !timeHalf) return kOk;
            return number(Converts(c, timeHalf));
        }
        case 6: return number(IsPairTimeHalf(f, n, i) ? 1 : 0);
        case 7: return answer(Wrap("{fn YEAR(%s)}", in));
        case 8: return answer(Wrap("{fn MONTH(%s)}", in));
        case 9: return answer(Wrap("{fn DAYOFWEEK(%s)}", in));
        case 10: return answer("{fn NOW()}");
        case 11: return number((timeDate & SQL_FN_TD_YEAR) ? 1 : 0);
        case 12: return number((timeDate & SQL_FN_TD_MONTH) ? 1 : 0);
        case 13: return number((timeDate & SQL_FN_TD_DAYOFWEEK) ? 1 : 0);
        case 14: return number((timeDate & SQL_FN_TD_NOW) ? 1 : 0);
        case 15: return answer(Wrap("{fn TIMESTAMPADD(SQL_TSI_MONTH,1,%s)}", in));
        case 16: return answer(Wrap("{fn TIMESTAMPADD(SQL_TSI_MONTH,-1,%s)}", in));
        case 17: case 18:
            // Cases 15 and 16 add or subtract one month, so the source must have both TIMESTAMPADD
            // and the month interval.
            return number((timeDate & SQL_FN_TD_TIMESTAMPADD) && (c.functionMasks[5] & SQL_FN_TSI_MONTH) ? 1 : 0);
        case 19: {
            const ProductSubject s = SubjectOf(c);
            if (IsProduct205(s) || IsInformix(s)) return number(0);
            if (IsProduct204Or210(s) || IsKelvo(s) || IsSybase(s)) return number(3968);
            return number(0xFFFFFFFFu);
        }
        case 20: return number(SourceTypesOf(c).bit ? 1 : 0);
        case 21: return answer(TimeLiteralText(c, in));
        default: return kErrNotSupported;
    }
}
