// Catalogue listings through SQLTables, shared by login and the catalogue slots.
#include <strings.h>

#include <cstring>

#include "odbc_driver.h"

namespace lqodbc {
namespace {

SQLCHAR* TextArg(const char* text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)); }
// A null argument goes to SQLTables as a null pointer with length 0, which sets no restriction,
// while an empty string is still passed as a text of its own.
SQLSMALLINT TextArgLength(const char* text) { return text ? SQL_NTS : 0; }

}  // namespace

std::string TableTypeList() {
    return ShowSystemTablesSetting() ? "'TABLE','VIEW','SYSTEM TABLE','SYNONYM','ALIAS'" : "'TABLE','VIEW','SYNONYM','ALIAS'";
}

// A slot of the connection's own catalogue block is preferred, always its first one. Otherwise a
// slot comes from GetFreeStatementSlot and FindStatementBlock fills in the handle that owns it,
// since ListCatalogueColumn needs that handle to report errors.
OdbcStatementSlot* CatalogueSlot(OdbcConnection* c, SQLHDBC* connection) {
    if (c->catalogue && !c->catalogue->slots.empty()) {
        *connection = c->catalogue->connection;
        return c->catalogue->slots.front().get();
    }
    OdbcStatementSlot* slot = GetFreeStatementSlot(c);
    if (!slot) return nullptr;
    slot->useMark = 1;
    if (FindStatementBlock(c, slot->statement, connection) < 0) return nullptr;
    return slot;
}

int ListCatalogueColumn(SQLHSTMT st, SQLHDBC dbc, const char* qualifier, const char* owner, const char* table,
                        const char* types, SQLUSMALLINT column, size_t maxRows,
                        std::vector<std::optional<std::string>>& out) {
    DriverState& d = Driver();
    out.clear();
    // The diagnostics are read before CloseStatement, because a further ODBC call on the statement
    // discards them. An invalid handle has none to read, and a zero status from the report is
    // replaced by the fallback.
    auto fail = [&](SQLRETURN r, int fallback) {
        const int status = r == SQL_INVALID_HANDLE ? kErrInvalidHandle : ReportOdbcError(d.environment, dbc, st);
        CloseStatement(st);
        return status ? status : fallback;
    };
    SQLRETURN r = SQLTables(st, TextArg(qualifier), TextArgLength(qualifier), TextArg(owner), TextArgLength(owner), TextArg(table),
                            TextArgLength(table), TextArg(types), TextArgLength(types));
    if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) return fail(r, kErrListing);
    // Room for 256 bytes and the terminator; a longer name is cut by the driver, which answers
    // SQL_SUCCESS_WITH_INFO, and the cut name is kept.
    std::vector<char> value(257);
    SQLLEN indicator = 0;
    r = SQLBindCol(st, column, SQL_C_CHAR, value.data(), static_cast<SQLLEN>(value.size()), &indicator);
    if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) return fail(r, kErrBindColumn);
    // The limit is tested before each fetch, so maxRows 0 gives an empty list and kOk.
    while (out.size() < maxRows) {
        r = SQLFetch(st);
        if (r == SQL_NO_DATA_FOUND) break;
        if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) return fail(r, kErrFetch);
        // A NULL still takes a place in the list, distinct from an empty name.
        if (indicator == SQL_NULL_DATA) out.emplace_back(std::nullopt);
        else out.emplace_back(std::string(value.data(), strnlen(value.data(), value.size())));
    }
    CloseStatement(st);
    return kOk;
}

// Expects owners sorted without regard to case, and puts the user before the first owner that
// sorts after it: ADAMS, SCOTT with user miller gives ADAMS, miller, SCOTT.
std::vector<std::string> OrderOwnerCategories(const std::vector<std::string>& owners, const std::string& user) {
    bool listed = false;
    for (const std::string& o : owners) listed = listed || strcasecmp(o.c_str(), user.c_str()) == 0;
    std::vector<std::string> out;
    // A user who is already listed, or empty, counts as placed, so the list is copied unchanged.
    bool placed = listed || user.empty();
    for (const std::string& o : owners) {
        if (!placed && strcasecmp(o.c_str(), user.c_str()) > 0) {
            out.push_back(user);
            placed = true;
        }
        out.push_back(o);
    }
    if (!placed) out.push_back(user);
    return out;
}

}  // namespace lqodbc
