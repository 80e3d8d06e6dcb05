// The keyword test and the read-only test of statement text.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "qengine_sql.h"
#include "sql_scanner.h"

namespace qengine::sql {
namespace {

bool Has(const std::string& text, const char* what) { return text.find(what) != std::string::npos; }

bool StartsAt(const std::string& text, size_t at, const char* what) { return text.compare(at, std::strlen(what), what) == 0; }

bool SelectListHasAggregate(const std::string& upper) {
    const size_t select = upper.find("SELECT ");
    const size_t from = upper.find(" FROM ", select == std::string::npos ? 0 : select);
    if (select == std::string::npos || from == std::string::npos || from < select + 6) return false;
    std::string list = upper.substr(select + 6, from - (select + 6) + 1);
    std::replace(list.begin(), list.end(), '(', ' ');
    std::replace(list.begin(), list.end(), ',', ' ');
    for (const char* f : {" MIN ", " MAX ", " AVG ", " COUNT ", " SUM "})
        if (Has(list, f)) return true;
    return false;
}

// The FROM part names more than one table (a comma between names) or reads
// from a nested select (a parenthesis before the part ends).
bool FromHasSeveralTables(const std::string& upper, size_t at) {
    static const char* const kEnds[] = {" WHERE ", " ORDER ", " GROUP ", " HAVING ", " UNION ", " FOR "};
    while (at < upper.size()) {
        const char c = upper[at];
        if (c == ',' || c == '(') return true;
        if (c != ' ') {
            ++at;
            continue;
        }
        const size_t blank = at;
        while (at < upper.size() && upper[at] == ' ') ++at;
        if (at >= upper.size()) return false;
        for (const char* end : kEnds)
            if (StartsAt(upper, blank, end) || StartsAt(upper, at - 1, end)) return false;
        if (upper[at] == ',') return true;
    }
    return false;
}

// Rows of a union or of a join of any kind are no rows of one table: when
// unsure, a statement's result is never written back.
bool ReadOnly(const std::string& upper) {
    if (!Has(upper, "SELECT") || !Has(upper, " FROM ") || Has(upper, " ALL ") || Has(upper, " DISTINCT ")) return true;
    if (SelectListHasAggregate(upper)) return true;
    for (const char* combined : {" UNION ", " INTERSECT ", " EXCEPT ", " MINUS "})
        if (Has(upper, combined)) return true;
    size_t at = upper.find(" FROM ") + 6;
    const std::string rest = upper.substr(at);
    if (Has(rest, " JOIN ")) return true;
    while (at < upper.size() && upper[at] == ' ') ++at;
    if (const size_t group = upper.find(" GROUP ", at); group != std::string::npos) {
        const size_t by = upper.find("BY", group + 7);
        if (by != std::string::npos && by + 2 < upper.size() && upper[by + 2] == ' ') return true;
    }
    return FromHasSeveralTables(upper, at);
}

}  // namespace
}  // namespace qengine::sql

VLMR_EXPORT int SqlIsKeyword(const char* word) { return word && qengine::sql::KeywordToken(word) ? 1 : 0; }

VLMR_EXPORT int SqlStatementIsReadOnly(const char* text) {
    if (!text) return 1;
    std::string upper;
    try {
        upper = text;
    } catch (const std::bad_alloc&) {
        return kEngineOutOfMemory;
    }
    // Line breaks and tabs separate words as blanks do.
    for (char& c : upper) {
        const unsigned char u = static_cast<unsigned char>(c);
        c = std::isspace(u) ? ' ' : static_cast<char>(std::toupper(u));
    }
    return qengine::sql::ReadOnly(upper) ? 1 : 0;
}
