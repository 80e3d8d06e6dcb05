// Autocommit, isolation and transactions across the connections of a login.
#include <cstring>
#include <vector>

#include "odbc_driver.h"
#include "odbc_slots.h"

namespace lqodbc {
namespace {

inline constexpr int kErrCommit = -7023;
inline constexpr int kErrRollback = -7022;

// Every connection of the pool takes part: the first is the login's main
// connection, the catalogue connection only reads the catalogue.
std::vector<SQLHDBC> TakingPart(const OdbcConnection& c) {
    std::vector<SQLHDBC> out;
    for (const auto& b : c.pool)
        if (b->connection) out.push_back(b->connection);
    return out;
}

}  // namespace
}  // namespace lqodbc

using namespace lqodbc;

VLMR_EXPORT int GetConnectionProperty(OdbcConnection* c, SlotWord property, SlotWord value) {
    if (!c) return kErrBadArgument;
    if (property == 1) {
        const std::vector<SQLHDBC> dbcs = TakingPart(*c);
        if (dbcs.empty()) return kErrInvalidHandle;
        SQLULEN on = SQL_AUTOCOMMIT_ON;
        const SQLRETURN r = SQLGetConnectOption(dbcs.front(), SQL_AUTOCOMMIT, &on);
        if (value) *reinterpret_cast<int32_t*>(value) = on == SQL_AUTOCOMMIT_ON ? 1 : 0;
        return r;
    }
    if (property == 2) {
        if (value) std::strcpy(reinterpret_cast<char*>(value), c->tableNameFilter);
        return kOk;
    }
    return kErrNotSupported;
}

VLMR_EXPORT int SetConnectionProperty(OdbcConnection* c, SlotWord property, SlotWord value) {
    if (!c) return kErrBadArgument;
    if (property == 1) {
        if (!value) return kErrBadArgument;
        const bool on = *reinterpret_cast<const int32_t*>(value) != 0;
        SQLRETURN last = SQL_SUCCESS;
        for (SQLHDBC dbc : TakingPart(*c)) {
            if (on) {
                last = SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON);
                SQLSetConnectOption(dbc, SQL_TXN_ISOLATION, static_cast<SQLULEN>(c->isolation));
            } else {
                // Rows changed by this login but not yet committed stay
                // visible to its own other connections.
                last = SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF);
                SQLSetConnectOption(dbc, SQL_TXN_ISOLATION, SQL_TXN_READ_UNCOMMITTED);
            }
        }
        if (!on && c->activeStatements != 0 && IsProduct210Variant(SubjectOf(*c))) return ReallocateIdleStatements(c);
        return last;
    }
    if (property == 2) {
        const char* text = reinterpret_cast<const char*>(value);
        if (text && text[0]) CopyText(c->tableNameFilter, sizeof c->tableNameFilter, text);
        return kOk;
    }
    return kErrNotSupported;
}

VLMR_EXPORT int Transaction(OdbcConnection* c, SlotWord kind) {
    if (!c) return kErrBadArgument;
    if (kind != 1 && kind != 2) return kErrNotSupported;
    DriverState& d = Driver();
    const std::vector<SQLHDBC> dbcs = TakingPart(*c);
    if (kind == 2) {
        bool any = false;
        for (SQLHDBC dbc : dbcs) any |= SQL_SUCCEEDED(SQLTransact(d.environment, dbc, SQL_ROLLBACK));
        return any ? kOk : kErrRollback;
    }
    // A commit holds only when every connection committed: after a failure
    // the connections not yet committed are rolled back, so that no part of
    // the work looks done.
    for (size_t i = 0; i < dbcs.size(); ++i) {
        const SQLRETURN r = SQLTransact(d.environment, dbcs[i], SQL_COMMIT);
        if (SQL_SUCCEEDED(r)) continue;
        const int mapped = ReportOdbcError(d.environment, dbcs[i], SQL_NULL_HSTMT);
        for (size_t j = i; j < dbcs.size(); ++j) SQLTransact(d.environment, dbcs[j], SQL_ROLLBACK);
        return mapped < 0 ? mapped : kErrCommit;
    }
    return dbcs.empty() ? kErrCommit : kOk;
}
