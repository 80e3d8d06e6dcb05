// Splitting full table names into qualifier, owner and table, and the small
// text helpers the SQL builders share.
#include <chrono>
#include <ctime>

#include "odbc_driver.h"

namespace lqodbc {
namespace {

// Cuts a full table name into qualifier, owner and table by the naming values of the connection,
// and derives short unique names from the result. SplitTableName first decides between path rules
// for file drivers and separator rules for the rest; MakeUniqueName builds on its table part. A
// connection without a type entry counts as an ordinary driver, so its names are not cut as paths.
// The functions keep no state and leave the connection unchanged.
int KindOf(const OdbcConnection& c) {
    const OdbcTypeEntry* e = EntryForConnection(c);
    return e ? e->kind : kKindDriver;
}

}  // namespace

// Both marks must fit side by side: a lone quote is not wrapped, while two quotes are wrapped
// around an empty text.
bool IsWrappedIn(std::string_view text, std::string_view mark) {
    return !mark.empty() && text.size() >= 2 * mark.size() && text.substr(0, mark.size()) == mark &&
           text.substr(text.size() - mark.size()) == mark;
}

std::string UnwrapText(const std::string& text, const std::string& mark) {
    if (!IsWrappedIn(text, mark)) return text;
    return text.substr(mark.size(), text.size() - 2 * mark.size());
}

// Wrapping twice adds nothing, as a wrapped text comes back unchanged. Otherwise at most 255 bytes
// are kept between the marks.
std::string WrapText(const std::string& text, const std::string& mark) {
    if (IsWrappedIn(text, mark)) return text;
    return mark + text.substr(0, 255) + mark;
}

std::string LastPathComponent(const std::string& path) {
    const size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

TableNameParts SplitTableName(const OdbcConnection& c, const std::string& recordCategory, const std::string& name,
                              int mode) {
    TableNameParts p;
    if (KindOf(c) == kKindFileDriver) {
        p.table = LastPathComponent(name);
        p.qualifier = name.substr(0, name.size() - p.table.size());
        if (!p.qualifier.empty() && (p.qualifier.back() == '\\' || p.qualifier.back() == '/')) p.qualifier.pop_back();
        return p;
    }
    const std::string& s = c.qualifierSeparator;
    const int t = c.qualifierKind, m = c.categoryMode;
    const std::string d = mode == 1 ? std::string(c.currentCategory) : recordCategory;
    const bool owners = (c.namingFlags & kNamingOwners) != 0;
    const std::string loginOwner = !owners ? std::string()
                                  : (c.namingFlags & kNamingUserFromSource) ? c.dataSourceUser
                                                                            : std::string(c.userName);
    // Searching for an empty separator would match at position 0, so it is treated as not found.
    const size_t k = s.empty() ? std::string::npos : name.find(s);
    if (!owners && (t == 3 || t == 4) && k != std::string::npos) {
        p.qualifier = name.substr(0, k);
        p.table = name.substr(k + s.size());
        return p;
    }
    if (k != std::string::npos) {
        const size_t dot = name.find('.', k + s.size());
        // With the separator ":" the name "db:own.tab" gives db, own and tab, while "db:tab" takes
        // the login owner.
        if (s != "." && dot != std::string::npos) {
            p.qualifier = name.substr(0, k);
            p.owner = name.substr(k + s.size(), dot - k - s.size());
            p.table = name.substr(dot + 1);
        } else if (s != ".") {
            p.qualifier = name.substr(0, k);
            p.table = name.substr(k + s.size());
            p.owner = loginOwner;
        } else {
            if (m == 3) {
                p.qualifier = d;
                p.owner = name.substr(0, k);
            } else if (m == 2) {
                p.owner = name.substr(0, k);
            }
            p.table = name.substr(k + 1);
        }
        return p;
    }
    // Reached only when the separator does not occur. A dot then sets off the owner, except in
    // category mode 2, where it stays part of the table name.
    if (m != 2) {
        if (const size_t dot = name.find('.'); dot != std::string::npos) {
            p.owner = name.substr(0, dot);
            p.table = name.substr(dot + 1);
            if ((c.namingFlags & kNamingQualifiers) && c.currentCategory[0]) p.qualifier = d;
            return p;
        }
    }
    p.table = name;
    if (m == 2) p.owner = d;
    else if (m == 3) {
        p.qualifier = d;
        p.owner = loginOwner;
    }
    return p;
}

std::string StripTableExtension(const OdbcConnection& c, const std::string& name) {
    if (KindOf(c) != kKindFileDriver && c.qualifierKind != 2) return name;
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Returns the seed it used, so that a caller whose name is taken can try again with the next
// value.
uint32_t MakeUniqueName(const OdbcConnection& c, const std::string& tableName, const std::string& prefix,
                        std::string& out, int maximum, uint32_t seed) {
    const OdbcTypeEntry* e = EntryForConnection(c);
    int limit = e && e->maxColumnName > 0 ? e->maxColumnName : 32;
    if (maximum > 0 && maximum < limit) limit = maximum;
    if (seed == 0) {
        const auto now = std::chrono::system_clock::now();
        const std::time_t t = std::chrono::system_clock::to_time_t(now);
        std::tm tm{};
        localtime_r(&t, &tm);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        seed = static_cast<uint32_t>(tm.tm_min * 79 + tm.tm_sec * 497 + ms * 1319 + tm.tm_hour + 13);
    }
    // Four characters of the limit stay unused: a limit of 32 leaves 28 for prefix, table and seed
    // together.
    const size_t room = limit > 4 ? static_cast<size_t>(limit - 4) : 1;
    std::string base = (prefix + SplitTableName(c, "", tableName, 1).table).substr(0, room);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", seed);
    const std::string tail = hex;
    // The base gives way to the seed digits, because they make the name unique: with room for 28
    // and 5 digits, the base is cut to 23.
    if (base.size() + tail.size() > room) base.resize(room > tail.size() ? room - tail.size() : 0);
    out = base + tail;
    return seed;
}

}  // namespace lqodbc
