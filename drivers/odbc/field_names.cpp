// Field and table names: the checks a name must pass before it is used in
// generated SQL, and its case as the data source keeps it.
#include "field_names.h"

#include <algorithm>
#include <cctype>

#include "odbc_driver.h"

namespace lqodbc {
namespace {

// SQL-92 reserved words; a name may never be one of them.
const char* const kReservedWords[] = {
    "ABSOLUTE", "ADA", "ADD", "ALL", "ALLOCATE", "ALTER", "AND", "ANY",
    "ARE", "AS", "ASC", "ASSERTION", "AT", "AUTHORIZATION", "AVG", "BEGIN",
    "BETWEEN", "BIT", "BIT_LENGTH", "BY", "CASCADE", "CASCADED", "CASE", "CAST",
    "CATALOG", "CHAR", "CHAR_LENGTH", "CHARACTER", "CHARACTER_LENGTH", "CHECK", "CLOSE", "COALESCE",
    "COBOL", "COLLATE", "COLLATION", "COLUMN", "COMMIT", "CONNECT", "CONNECTION", "CONSTRAINT",
    "CONSTRAINTS", "CONTINUE", "CONVERT", "CORRESPONDING", "COUNT", "CREATE", "CURRENT", "CURRENT_DATE",
    "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURSOR", "DATE", "DAY", "DEALLOCATE", "DEC", "DECIMAL",
    "DECLARE", "DEFERRABLE", "DEFERRED", "DELETE", "DESC", "DESCRIBE", "DESCRIPTOR", "DIAGNOSTICS",
    "DICTIONARY", "DISCONNECT", "DISPLACEMENT", "DISTINCT", "DOMAIN", "DOUBLE", "DROP", "ELSE",
    "END", "END_EXEC", "ESCAPE", "EXCEPT", "EXCEPTION", "EXEC", "EXECUTE", "EXISTS",
    "EXTERNAL", "EXTRACT", "FALSE", "FETCH", "FIRST", "FLOAT", "FOR", "FOREIGN",
    "FORTRAN", "FOUND", "FROM", "FULL", "GET", "GLOBAL", "GO", "GOTO",
    "GRANT", "GROUP", "HAVING", "HOUR", "IDENTITY", "IGNORE", "IMMEDIATE", "IN",
    "INCLUDE", "INDEX", "INDICATOR", "INITIALLY", "INNER", "INPUT", "INSENSITIVE", "INSERT",
    "INTEGER", "INTERSECT", "INTERVAL", "INTO", "IS", "ISOLATION", "JOIN", "KEY",
    "LABEL", "LANGUAGE", "LAST", "LEFT", "LEVEL", "LIKE", "LOCAL", "LOWER",
    "MATCH", "MAX", "MIN", "MINUTE", "MODULE", "MONTH", "MUMPS", "NAMES",
    "NATIONAL", "NCHAR", "NEXT", "NONE", "NOT", "NULL", "NULLIF", "NUMERIC",
    "OCTET_LENGTH", "OF", "OFF", "ON", "ONLY", "OPEN", "OPTION", "OR",
    "ORDER", "OUTER", "OUTPUT", "OVERLAPS", "PARTIAL", "PASCAL", "PLI", "POSITION",
    "PRECISION", "PREPARE", "PRESERVE", "PRIMARY", "PRIOR", "PRIVILEGES", "PROCEDURE", "PUBLIC",
    "RESTRICT", "RETURN", "REVOKE", "RIGHT", "ROLLBACK", "ROWS", "SCHEMA", "SCROLL",
    "SECOND", "SECTION", "SELECT", "SEQUENCE", "SET", "SIZE", "SMALLINT", "SOME",
    "SQL", "SQLCA", "SQLCODE", "SQLERROR", "SQLSTATE", "SQLWARNING", "SUBSTRING", "SUM",
    "SYSTEM", "TABLE", "TEMPORARY", "THEN", "TIME", "TIMESTAMP", "TIMEZONE_HOUR", "TIMEZONE_MINUTE",
    "TO", "TRANSACTION", "TRANSLATE", "TRANSLATION", "TRUE", "UNION", "UNIQUE", "UNKNOWN",
    "UPDATE", "UPPER", "USAGE", "USER", "USING", "VALUE", "VALUES", "VARCHAR",
    "VARYING", "VIEW", "WHEN", "WHENEVER", "WHERE", "WITH",
};

bool EqualNoCaseText(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has; a
    // shorter b would be read past its end.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// The cast keeps bytes above 127 from reaching isalpha as negative values, for which its result is
// undefined.
bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// 1 folds to capitals and 2 to small letters, as ODBC's SQL_IC_UPPER and SQL_IC_LOWER; with other
// values the name keeps its case.
std::string WithCase(std::string s, int identifierCase) {
    for (char& c : s) {
        if (identifierCase == 1) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (identifierCase == 2) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// The limit of a field name's length by its value type; -1 for none.
int FieldLimit(const NamingValues& n, int kind, const FieldDescriptor* field) {
    // Where a suffix may be needed, the limit is the column limit less that suffix, so that name
    // and suffix still fit together. With m = 30, kind 0 leaves 25 characters and five for
    // "_NUM9".
    const int m = n.maxColumn;
    // Both halves of a timestamp pair carry this mark. StoredColumnOf gives a pair's column
    // without a suffix, so no room is held back for one.
    const bool pairHalf = field && field->decimals == 0xffff;
    switch (kind) {
    case 0: return n.hasNumeric ? -1 : m - 5;
    case 1: case 4: return m;
    case 2: return n.hasDate ? -1 : pairHalf ? m : m - 6;
    case 3: return n.hasTime ? -1 : pairHalf ? m : m - 6;
    case 5: return n.hasBit ? m : m - 7;
    case 6: return m - 6;
    default: return m;
    }
}

}  // namespace

// Compares without regard to case, so "Order" is found as ORDER.
bool IsReservedWord(const std::string& word) {
    for (const char* w : kReservedWords)
        if (EqualNoCaseText(word, w)) return true;
    return false;
}

// Checks run from the cheapest refusal to the length limits, and the first failure returns its
// negative code, mostly a different one for tables and for fields. `name` is also an output: on
// success it is normally left without the source's quotes and in the source's case, so a caller
// that puts it into SQL must quote it again where needed. `field` may be null; it only matters for
// the length of date and time names.
int CheckName(const NamingValues& n, const std::vector<std::string>& keywords, std::string& name, int kind,
              const FieldDescriptor* field) {
    const bool table = kind == kTableNameKind;
    const bool quotable = n.groupware ? table : !n.quote.empty();
    if (n.quote.empty()) name = UnwrapText(name, "\"");
    // Tested after the unwrapping, so that name[0] further down has a character to read.
    if (name.empty()) return table ? -5507 : -5011;
    // The word lists are searched with a copy freed of double quotes, so quoting does not get a
    // reserved word through: "SELECT" in quotes is still refused. `name` keeps its quotes for the
    // later steps.
    std::string word = name;
    if (!word.empty() && word.front() == '"') word.erase(0, 1);
    // Emptiness is tested again because a name of one lone quote is already used up by the line
    // above.
    if (!word.empty() && word.back() == '"') word.pop_back();

    // Here a table is a file: the last path component may have 8 characters, or 12 with a dot, as
    // in CUSTOMER.DBF. The return comes before the word, character and case steps, so the path
    // stays as given.
    if (table && n.fileBased) {
        const std::string last = LastPathComponent(name);
        const size_t limit = last.find('.') != std::string::npos ? 12 : 8;
        return last.size() > limit ? -5500 : 0;
    }
    if (!(n.groupware && !n.quote.empty())) {
        if (IsReservedWord(word)) return table ? -7056 : -7057;
        for (const std::string& k : keywords)
            if (EqualNoCaseText(word, k)) return table ? -6052 : -6053;
    }
    const int badCharacter = table ? -5506 : -5014;
    // An unquoted name must start with a letter; "_ID" is refused here although the loop below
    // accepts an underscore.
    if (!n.groupware && !quotable && !IsLetter(name[0])) return badCharacter;
    if (!n.separator.empty() && name.size() >= n.separator.size() &&
        name.compare(name.size() - n.separator.size(), std::string::npos, n.separator) == 0)
        return badCharacter;

    // Separators mark a qualified table name; other characters must be plain
    // unless the name will be quoted.
    std::vector<size_t> separators;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // Separators are looked for before the quotable test, since a name that will be quoted is
        // still split into its parts for the length limits.
        if (table && !n.groupware &&
            ((!n.separator.empty() && name.compare(i, n.separator.size(), n.separator) == 0) ||
             (n.dotSeparates && c == '.'))) {
            separators.push_back(i);
            // Two separators give qualifier, owner and table; a third has no meaning.
            if (separators.size() > 2) return badCharacter;
            continue;
        }
        if (n.groupware || quotable) continue;
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$' && c != '#') return badCharacter;
    }

    // The surrounding quotes are not part of the identifier, so they don't count towards its
    // length.
    const bool wrapped = IsWrappedIn(name, "\"") || (!n.quote.empty() && IsWrappedIn(name, n.quote));
    const int length = static_cast<int>(name.size()) - (wrapped ? 2 : 0);
    if (table) {
        if (separators.empty()) {
            if (n.maxTable > 0 && length > n.maxTable) return -5500;
        } else {
            const size_t sepLength = n.separator.empty() ? 1 : n.separator.size();
            std::string qualifier, owner, tablePart;
            // One separator means owner and table: "SALES.ORDERS" splits at 5. With two, as in
            // "DB.SALES.ORDERS", the positions 2 and 8 give an owner of 8 - 2 - 1 = 5 characters.
            if (separators.size() == 1) {
                owner = name.substr(0, separators[0]);
                tablePart = name.substr(separators[0] + sepLength);
            } else {
                qualifier = name.substr(0, separators[0]);
                owner = name.substr(separators[0] + sepLength, separators[1] - separators[0] - sepLength);
                tablePart = name.substr(separators[1] + 1);
            }
            if (n.maxOwner == 0) owner.clear();
            // A limit of 0 means that the source states none, so the part passes.
            auto over = [](const std::string& part, int limit) { return limit > 0 && static_cast<int>(part.size()) > limit; };
            if (over(qualifier, n.maxQualifier) || over(owner, n.maxOwner) || over(tablePart, n.maxTable)) return -5500;
        }
    } else {
        const int limit = FieldLimit(n, kind, field);
        // A negative limit, FieldLimit's -1 included, skips the check.
        if (limit >= 0 && length > limit) return -5012;
    }

    // Done last, because the checks above need the name with its quotes. Quoted and plain names
    // follow separate case rules of the source.
    if (!n.quote.empty() && IsWrappedIn(name, n.quote))
        name = UnwrapText(WithCase(name, n.quotedIdentifierCase), n.quote);
    else
        name = WithCase(name, n.identifierCase);
    return 0;
}

}  // namespace lqodbc
