// Looking up, closing and renewing the pool's statements, cursor ids, and the
// end of the unit of work a record change opened.
#include <climits>
#include <cstring>

#include "odbc_driver.h"

namespace lqodbc {
namespace {

// Finds, closes, frees and renews the pooled ODBC statements of a connection, and ends the
// transaction around a record change. The lookup and closing functions walk the pool through
// ForEachSlot, where a useMark of 0 means a free slot. Commit and rollback share EndUnitOfWork,
// which ends the transaction and then brings the statements of that one block in line with what
// the data source does to open cursors. The cursor id counter is shared by all connections.
int g_nextCursorId = 1000;

// Reaches the blocks in c->pool but not c->catalogue. The callback cannot stop the walk, and it
// must not add or remove slots, since that would invalidate the iterators in use here.
template <typename Fn>
void ForEachSlot(OdbcConnection* c, Fn fn) {
    for (auto& b : c->pool)
        for (auto& s : b->slots) fn(*b, *s);
}

void ClearRowState(OdbcStatementSlot& s) {
    s.rowPending = 0;
    s.pendingRow.clear();
    s.boundBuffer = nullptr;
    s.minimumKeySelected = 0;
}

}  // namespace

// Ids stay positive, because FindStatementSlot reads 0 as "no cursor id given". After INT_MAX is
// handed out the counter holds INT_MIN, so the next call returns 1 and stores 2; this also avoids
// signed overflow.
int NextCursorId() {
    int id = g_nextCursorId;
    if (id <= 0) {
        g_nextCursorId = 2;
        return 1;
    }
    g_nextCursorId = id == INT_MAX ? INT_MIN : id + 1;
    return id;
}

void SetNextCursorIdForTests(int value) { g_nextCursorId = value; }

// Returns the first match in pool order, or null. A nonzero cursorId decides alone; otherwise kind
// and table must match, and a null search accepts any slot that has both.
OdbcStatementSlot* FindStatementSlot(OdbcConnection* c, int kind, void* table, int cursorId, void* search,
                                     const char* fieldValue, const uint8_t* key, size_t keyLength) {
    OdbcStatementSlot* found = nullptr;
    ForEachSlot(c, [&](OdbcConnectionBlock&, OdbcStatementSlot& s) {
        if (found || s.useMark == 0) return;
        if (cursorId != 0) {
            // The held bit is masked out, so a held cursor is still found under its plain id.
            if ((s.cursorId & ~static_cast<int32_t>(kHeldBit)) == cursorId) found = &s;
            return;
        }
        if (s.kind != kind || s.owner != table) return;
        if (!search) {
            found = &s;
            return;
        }
        if (s.search != search) return;
        // A prefix test: a lastKey of 12 bytes matches an 8-byte key if its first 8 bytes are
        // equal, while a shorter lastKey never matches.
        if (key && (s.lastKey.size() < keyLength || std::memcmp(s.lastKey.data(), key, keyLength) != 0)) return;
        if (s.field != 65535 && fieldValue && std::strcmp(s.fieldValue, fieldValue) != 0) return;
        found = &s;
    });
    return found;
}

void ReleaseTableSlots(OdbcConnection* c, void* table) {
    ForEachSlot(c, [&](OdbcConnectionBlock&, OdbcStatementSlot& s) {
        if (s.useMark != 0 && s.owner == table) ReleaseStatementSlot(&s);
    });
}

// A null search releases the slots of all searches and restarts the use counter. Slots marked -1
// are left alone either way.
void ReleaseSlots(OdbcConnection* c, void* search) {
    ForEachSlot(c, [&](OdbcConnectionBlock&, OdbcStatementSlot& s) {
        if (s.useMark == 0 || s.useMark == -1) return;
        if (search && s.search != search) return;
        ReleaseStatementSlot(&s);
    });
    if (!search) c->useCounter = 0;
}

void CloseOtherStatements(OdbcConnection* c, SQLHSTMT keep) {
    // With fewer than two open tables the statements are just closed and their slots stay
    // assigned; otherwise the slots are released.
    const bool closeOnly = c->openTables < 2;
    ForEachSlot(c, [&](OdbcConnectionBlock&, OdbcStatementSlot& s) {
        if (s.statement == keep || !LingeringEnded(&s)) return;
        if (closeOnly) CloseStatement(s.statement);
        else ReleaseStatementSlot(&s);
    });
}

void CloseAllStatements(OdbcConnection* c) {
    ForEachSlot(c, [&](OdbcConnectionBlock&, OdbcStatementSlot& s) {
        if (!LingeringEnded(&s)) return;
        CloseStatement(s.statement);
        s.boundBuffer = nullptr;
    });
}

// Swaps the handle of each free slot for a fresh one. A failure ends the work on its block but not
// on the blocks after it, and the last failure is the one returned.
int ReallocateIdleStatements(OdbcConnection* c) {
    DriverState& d = Driver();
    int status = kOk;
    for (auto& b : c->pool) {
        for (size_t i = 0; i < b->slots.size(); ++i) {
            OdbcStatementSlot& s = *b->slots[i];
            if (s.useMark != 0 || s.kind == -1) continue;
            ClearRowState(s);
            SQLFreeStmt(s.statement, SQL_DROP);
            s.statement = SQL_NULL_HSTMT;
            const SQLRETURN r = SQLAllocStmt(b->connection, &s.statement);
            if (r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO) continue;
            // The block gives up the failed slot, so that it never hands out
            // a slot without a statement; the rest of the block is skipped.
            if (r == SQL_INVALID_HANDLE) status = kErrInvalidHandle;
            else if (const int mapped = ReportOdbcError(d.environment, b->connection, SQL_NULL_HSTMT); mapped != kOk) status = mapped;
            else status = kErrAllocStatement;
            // Erasing shifts the later slots down by one, so the loop over this block must not go
            // on with the old index.
            b->slots.erase(b->slots.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    return status;
}

namespace {

// A null statement, or a data source without transactions, counts as success with nothing to do.
int EndUnitOfWork(OdbcConnection* c, SQLHSTMT statement, bool commit) {
    if (!statement) return kOk;
    DriverState& d = Driver();
    SQLHDBC dbc = SQL_NULL_HDBC;
    const int block = FindStatementBlock(c, statement, &dbc);
    if (block < 0) return kErrInvalidHandle;
    if (c->transactionCapable == 0) return kOk;
    if (commit) {
        // A transaction the user holds open is the user's to commit.
        SQLULEN autocommit = SQL_AUTOCOMMIT_ON;
        if (SQLGetConnectOption(c->pool.front()->connection, SQL_AUTOCOMMIT, &autocommit) == SQL_SUCCESS &&
            autocommit == SQL_AUTOCOMMIT_OFF)
            return kOk;
    }
    // Passing dbc limits the commit or rollback to this one connection, which is why only the
    // slots of its block are treated below.
    SQLRETURN r = SQLTransact(d.environment, dbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
    if (r == SQL_INVALID_HANDLE) return kErrInvalidHandle;
    if (r == SQL_ERROR) {
        const int s = ReportOdbcError(d.environment, dbc, SQL_NULL_HSTMT);
        return s ? s : (commit ? -7023 : -7022);
    }
    // Block number 999 stands for the catalogue block, which lies outside the pool.
    OdbcConnectionBlock* owner = block == 999 ? c->catalogue.get() : c->pool[static_cast<size_t>(block)].get();
    const int behaviour = commit ? c->cursorCommitBehaviour : c->cursorRollbackBehaviour;
    int status = kOk;
    // Here the data source has discarded the prepared statements, so their handles are replaced.
    // One failed allocation does not stop the others.
    if (behaviour == SQL_CB_DELETE) {
        for (auto& s : owner->slots) {
            if (!LingeringEnded(s.get())) continue;
            SQLFreeStmt(s->statement, SQL_DROP);
            s->statement = SQL_NULL_HSTMT;
            r = SQLAllocStmt(owner->connection, &s->statement);
            if (r == SQL_INVALID_HANDLE) status = kErrInvalidHandle;
            else if (r == SQL_ERROR) {
                const int mapped = ReportOdbcError(d.environment, owner->connection, SQL_NULL_HSTMT);
                status = mapped ? mapped : (commit ? -7024 : kErrAllocStatement);
            }
        }
    } else if (behaviour == SQL_CB_PRESERVE) {
        // The cursors survived the transaction: a commit closes just the statement it was called
        // for, a rollback closes those of the whole block.
        if (commit) CloseStatement(statement);
        else
            for (auto& s : owner->slots)
                if (LingeringEnded(s.get())) CloseStatement(s->statement);
    }
    if (!commit) {
        // After a rollback the connection goes back to committing each statement by itself.
        r = SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON);
        if (r == SQL_INVALID_HANDLE) return kErrInvalidHandle;
        if (r == SQL_ERROR) {
            const int mapped = ReportOdbcError(d.environment, dbc, SQL_NULL_HSTMT);
            return mapped ? mapped : -7024;
        }
    }
    return status;
}

}  // namespace

int CommitRecordWork(OdbcConnection* c, SQLHSTMT statement) { return EndUnitOfWork(c, statement, true); }
int RollbackRecordWork(OdbcConnection* c, SQLHSTMT statement) { return EndUnitOfWork(c, statement, false); }

}  // namespace lqodbc
