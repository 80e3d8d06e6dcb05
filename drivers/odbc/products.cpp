// Which database product stands behind a connection: the predicates every
// SQL builder asks.
#include <cstring>

#include "LQODBC_ids.h"
#include "odbc_driver.h"

namespace lqodbc {
namespace {

// Decides which database product a connection talks to and shapes SQL references to suit it.
// SubjectOf reduces a connection to a few texts, and the predicates search those texts for strings
// from the driver's resources, so they need no live connection. A subject without a type entry
// fails every product test except IsKelvo, which can fall back to the DBMS name. The collation and
// trimming helpers compare the DBMS name directly instead.
bool Holds(const std::string& text, unsigned id) {
    const std::string part = OwnString(id);
    // Searching for an empty string succeeds at position 0 of any text, so without the empty check
    // a blank resource would match every product.
    return !part.empty() && text.find(part) != std::string::npos;
}
bool HoldsAnyCase(const std::string& text, unsigned id) { return ContainsNoCase(text, OwnString(id)); }
bool Equals(const std::string& text, unsigned id) {
    const std::string s = OwnString(id);
    return !s.empty() && EqualNoCase(text, s);
}

}  // namespace

ProductSubject SubjectOf(const OdbcConnection& c) {
    ProductSubject s;
    s.dbmsName = c.dbmsName;
    // A generic connection is judged by its driver description, any other by the display name of
    // its type entry. The predicates use this flag to pick which strings and which kind of
    // comparison apply.
    s.named = c.typeCode == kTypeGeneric;
    const OdbcTypeEntry* e = EntryForConnection(c);
    if (!e) {
        s.known = false;
        return s;
    }
    s.text = s.named ? e->driverDescription : e->displayName;
    s.typeDriver = e->driverDescription;
    return s;
}

bool IsProduct205(const ProductSubject& s) {
    if (!s.known) return false;
    return (s.named && Holds(s.text, IDS_ODBC_TAKE_205)) || HoldsAnyCase(s.text, IDS_ODBC_NAME_205);
}
bool IsProduct204Or210(const ProductSubject& s) {
    if (!s.known) return false;
    return (s.named && Holds(s.text, IDS_ODBC_TAKE_204)) || HoldsAnyCase(s.text, IDS_ODBC_NAME_210) ||
           HoldsAnyCase(s.text, IDS_ODBC_NAME_204);
}
// Narrower than IsProduct204Or210: it leaves out the 204 name but accepts the same take string, so
// a named subject holding that string satisfies both.
bool IsProduct210(const ProductSubject& s) {
    if (!s.known) return false;
    return (s.named && Holds(s.text, IDS_ODBC_TAKE_204)) || HoldsAnyCase(s.text, IDS_ODBC_NAME_210);
}
bool IsProduct210Variant(const ProductSubject& s) {
    if (!s.known) return false;
    if (s.named) {
        if (Holds(s.text, IDS_ODBC_TAKE_204)) return true;
        return Holds(s.text, IDS_ODBC_NAME_210) && Holds(s.text, IDS_ODBC_VARIANT_210);
    }
    // The display name alone cannot show the variant, so it is looked for in the type's driver
    // description.
    return Holds(s.text, IDS_ODBC_NAME_210) && Holds(s.typeDriver, IDS_ODBC_VARIANT_210);
}
bool IsInformix(const ProductSubject& s) {
    if (!s.known) return false;
    return (s.named && Holds(s.text, IDS_ODBC_TAKE_211)) || HoldsAnyCase(s.text, IDS_ODBC_NAME_211);
}
bool IsProduct204205210(const ProductSubject& s) { return IsProduct204Or210(s) || IsProduct205(s); }
bool IsKelvo(const ProductSubject& s) {
    if (s.dbmsName.empty()) return false;
    if (!s.known) return Holds(s.dbmsName, IDS_ODBC_KELVO);
    return Holds(s.text, IDS_ODBC_KELVO);
}
// For reference t.a, PostgreSQL yields (t.a) COLLATE "C". SQLite yields (t.a) COLLATE BINARY only
// when the order is known to be folded or other; an unknown order leaves it unchanged there,
// though not on PostgreSQL.
std::string InByteOrder(const ProductSubject& s, const std::string& reference, TextOrder order) {
    if (order == TextOrder::kBytes) return reference;
    if (EqualNoCase(s.dbmsName, "PostgreSQL")) return "(" + reference + ") COLLATE \"C\"";
    if ((order == TextOrder::kOther || order == TextOrder::kFolded) && EqualNoCase(s.dbmsName, "SQLite"))
        return "(" + reference + ") COLLATE BINARY";
    return reference;
}
// Only a folded order makes different texts compare equal, so other orders keep the plain
// reference.
std::string ExactlyEqual(const ProductSubject& s, const std::string& reference, TextOrder order) {
    return order == TextOrder::kFolded ? InByteOrder(s, reference, order) : reference;
}
TextOrder TextOrderOf(const OdbcTableRecord& t, size_t field) {
    return field < t.textOrders.size() ? t.textOrders[field] : TextOrder::kUnknown;
}
// An empty result means there is no known way to trim, so callers must test for it. The ODBC
// escape is preferred when the driver reports RTRIM; SQLite gets its native function otherwise.
std::string TrimmedText(const ProductSubject& s, uint32_t stringFunctions, const std::string& reference) {
    if (stringFunctions & SQL_FN_STR_RTRIM) return "{fn RTRIM(" + reference + ")}";
    if (EqualNoCase(s.dbmsName, "SQLite")) return "rtrim(" + reference + ")";
    return std::string();
}
bool IsProductS67(const ProductSubject& s) {
    // A driver description needs only to contain the string, case-sensitively, while a display
    // name must equal it whole, ignoring case.
    return s.known && (s.named ? Holds(s.text, IDS_ODBC_PRODUCT_S67) : Equals(s.text, IDS_ODBC_PRODUCT_S67));
}
bool IsSybase(const ProductSubject& s) {
    if (!s.known) return false;
    return (s.named && Holds(s.text, IDS_ODBC_TAKE_209)) || HoldsAnyCase(s.text, IDS_ODBC_NAME_209);
}
// Accepts whatever IsSybase accepts, and for named subjects also descriptions that mention Sybase
// in any case.
bool IsSybaseDriver(const ProductSubject& s) {
    if (!s.known) return false;
    if (s.named && (Holds(s.text, IDS_ODBC_TAKE_209) || s.text.find("INTERSOLV OEM 2.12 32-BIT Sybase") != std::string::npos ||
                    ContainsNoCase(s.text, "Sybase")))
        return true;
    return HoldsAnyCase(s.text, IDS_ODBC_NAME_209);
}
bool IsProductS68(const ProductSubject& s) {
    return s.known && (s.named ? Holds(s.text, IDS_ODBC_PRODUCT_S68) : Equals(s.text, IDS_ODBC_PRODUCT_S68));
}
bool IsProductS70(const ProductSubject& s) {
    return s.known && (s.named ? Holds(s.text, IDS_ODBC_PRODUCT_S70) : Equals(s.text, IDS_ODBC_PRODUCT_S70));
}
bool IsProductS72(const ProductSubject& s) {
    if (!s.known) return false;
    return (s.named && Holds(s.text, IDS_ODBC_PRODUCT_S69)) || HoldsAnyCase(s.text, IDS_ODBC_PRODUCT_S72);
}
bool IsProductS70OrS72(const ProductSubject& s) { return IsProductS72(s) || IsProductS70(s); }
bool IsGroupwareSqlType(const ProductSubject& s) { return s.known && Holds(s.text, IDS_ODBC_GROUPWARE_SQL); }

}  // namespace lqodbc
