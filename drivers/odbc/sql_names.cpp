// Identifier quoting and the name writers of generated SQL.
#include "sql_names.h"

#include <cstdlib>
#include <cstdio>

#include "vlmrexpr.h"

namespace lqodbc {

// Builds the identifiers, column and table references and date or time literals that are put into
// generated SQL. The quote text comes from the caller, and a blank or empty one turns quoting off.
// Table references leave parts that are already well quoted alone, while column references quote
// the stored name afresh. An empty result from the column and literal writers means that there is
// nothing to write, so callers must test for it.
bool QuotingInForce(std::string_view quote) { return !quote.empty() && quote[0] != '\0' && quote[0] != ' '; }

bool IsQuotedIdentifier(std::string_view name, std::string_view quote) {
    if (!QuotingInForce(quote)) return false;
    const size_t q = quote.size();
    if (name.size() < 2 * q || name.substr(0, q) != quote || name.substr(name.size() - q) != quote) return false;
    // With a double quote as quote text, "a""b" passes because its inner quotes pair up. "a"."b"
    // fails at the quote after a, so a dotted pair is not mistaken for one name.
    std::string_view inner = name.substr(q, name.size() - 2 * q);
    for (size_t i = 0; i < inner.size();) {
        if (inner.substr(i, q) != quote) {
            ++i;
            continue;
        }
        if (inner.substr(i + q, q) != quote) return false;  // a lone quote ends the identifier early
        i += 2 * q;
    }
    return true;
}

std::string QuoteIdentifier(std::string_view name, std::string_view quote) {
    if (!QuotingInForce(quote)) {
        std::string out(quote);
        out.append(name);
        out.append(quote);
        return out;
    }
    std::string out(quote);
    for (size_t i = 0; i < name.size();) {
        // The whole quote text is compared, as it may be longer than one character. With a double
        // quote, a"b becomes "a""b".
        if (name.substr(i, quote.size()) == quote) {
            out.append(quote).append(quote);
            i += quote.size();
        } else {
            out.push_back(name[i++]);
        }
    }
    out.append(quote);
    return out;
}

std::string QuoteIdentifierOnce(std::string_view name, std::string_view quote) {
    if (IsQuotedIdentifier(name, quote)) return std::string(name);
    return QuoteIdentifier(name, quote);
}

std::string FieldColumnRef(const FieldDescriptor* fields, size_t count, size_t index, const SourceTypes& types,
                           std::string_view quoteText, bool quote, std::string_view alias) {
    const StoredColumn column = StoredColumnOf(fields, count, index, types);
    if (column.name.empty()) return {};
    std::string out;
    if (!alias.empty()) out.append(alias).append(".");
    // The suffix is joined before quoting so that it ends up inside the quotes; the alias above is
    // written exactly as given.
    const std::string full = column.name + column.suffix;
    if (quote && QuotingInForce(quoteText))
        out += QuoteIdentifier(full, quoteText);
    else
        out += full;
    return out;
}

std::string TableReference(const TableNameParts& parts, std::string_view quote, std::string_view separator) {
    std::string out;
    // Without a separator the qualifier is left out altogether. With "." and all three parts
    // present the result has the form "q"."o"."t".
    if (!separator.empty() && !parts.qualifier.empty()) out = QuoteIdentifierOnce(parts.qualifier, quote) + std::string(separator);
    if (!parts.owner.empty()) out += QuoteIdentifierOnce(parts.owner, quote) + ".";
    out += QuoteIdentifierOnce(parts.table, quote);
    return out;
}

// The first product test that holds decides the form. Informix gets month, day, year; the others
// year, month, day.
std::string DateLiteral(const ProductSubject& p, uint32_t dayNumber) {
    int year = 0, month = 0, day = 0;
    convDate(dayNumber, &year, &month, &day);
    char text[96];
    if (IsProduct210(p) || IsProduct205(p) || IsSybase(p))
        std::snprintf(text, sizeof text, "{fn JULIAN_DAY({d '%04d-%02d-%02d'})}", year, month, day);
    else if (IsKelvo(p))
        std::snprintf(text, sizeof text, "DAYS('%04d-%02d-%02d')", year, month, day);
    else if (IsInformix(p))
        std::snprintf(text, sizeof text, "DATE(\"%02d/%02d/%04d\")", month, day, year);
    else
        return {};
    return text;
}

// Each form yields seconds since midnight or an interval, and the hundredths are dropped, so times
// within one second give the same literal. For 12:34:56 the Kelvo form evaluates to 12*3600 +
// 34*60 + 56 = 45296.
std::string TimeLiteral(const ProductSubject& p, uint32_t hundredths) {
    int h = 0, m = 0, s = 0, cs = 0;
    convTime(hundredths, &h, &m, &s, &cs);
    char text[160];
    if (IsProduct204205210(p) || IsSybase(p)) {
        std::snprintf(text, sizeof text, "{fn SECONDS_SINCE_MIDNIGHT({t '%02d:%02d:%02d'})}", h, m, s);
    } else if (IsKelvo(p)) {
        char v[32];
        std::snprintf(v, sizeof v, "'%02d.%02d.%02d'", h, m, s);
        std::snprintf(text, sizeof text, "(HOUR(%s)*3600+MINUTE(%s)*60+SECOND(%s))", v, v, v);
    } else if (IsInformix(p)) {
        std::snprintf(text, sizeof text, "(INTERVAL (%02d:%02d:%02d) HOUR TO SECOND)", h, m, s);
    } else {
        return {};
    }
    return text;
}

std::string EscapeUnderscores(std::string_view name, std::string_view driverOdbcVersion, std::string_view escape) {
    // atoi stops at the dot, so "03.52" gives 3. A text without a leading number gives 0 and
    // leaves the name unescaped.
    const int major = std::atoi(std::string(driverOdbcVersion).c_str());
    if (major < 3 || escape.empty()) return std::string(name);
    std::string out;
    for (const char ch : name) {
        if (ch == '_') out += escape;
        out += ch;
    }
    // The raw name is returned rather than a shortened one, since a cut could part an escape from
    // its underscore. A name of 100 characters with 30 underscores and a one-character escape
    // would reach 130, so it stays raw and its underscores act as wildcards.
    return out.size() <= 128 ? out : std::string(name);
}

}  // namespace lqodbc
