// The pool of ODBC statements of a login: blocks of one ODBC connection each,
// grown by further connections when the data source limits the active
// statements per connection.
#include <cstring>

#include "LQODBC_ids.h"
#include "odbc_driver.h"

namespace lqodbc {

// Manages the ODBC statements of a login as slots in blocks, each block owning one connection. A
// table claims a slot, runs its cursor on it and releases it, which closes the statement but keeps
// the handle for reuse. When no slot is free the pool grows, within a block or by a new
// connection, depending on the limit of active statements. A slot whose statement still runs on a
// worker stays taken until that work has ended. The rest runs SQL text from the driver's shared
// buffer and asks connections for their properties and types.
void CloseStatement(SQLHSTMT statement) {
    if (!statement) return;
    SQLFreeStmt(statement, SQL_RESET_PARAMS);
    SQLFreeStmt(statement, SQL_UNBIND);
    SQLFreeStmt(statement, SQL_CLOSE);
}

// The buffer holds at least 32760 bytes and never shrinks here. Growing may move it, so pointers
// into it must be fetched again after this call. `zero` clears the full buffer, not just the
// requested size.
int EnsureSqlTextBuffer(size_t size, bool zero) {
    std::vector<uint8_t>& b = Driver().sqlText;
    if (size < 32760) size = 32760;
    try {
        if (b.size() < size) b.resize(size);
    } catch (const std::bad_alloc&) {
        return kErrNoMemory;
    }
    if (zero) std::memset(b.data(), 0, b.size());
    return kOk;
}

// Runs whatever text stands in the shared buffer, which must end in a NUL because the length is
// passed as SQL_NTS.
int ExecuteSqlText(SQLHSTMT statement, SQLHDBC connection) {
    DriverState& d = Driver();
    const SQLRETURN r = SQLExecDirect(statement, d.sqlText.data(), SQL_NTS);
    int status = kOk;
    if (r == SQL_ERROR) {
        // The error is read before the statement is closed, since further calls on the same handle
        // discard its diagnostics.
        status = ReportOdbcError(d.environment, connection, statement);
        if (status == kOk) status = kErrExecDirect;
    }
    CloseStatement(statement);
    return status;
}

// On failure the block is left without a connection handle, so DisconnectBlock can be called on it
// regardless.
int ConnectBlock(OdbcConnectionBlock* block, const std::string& connectString, bool retryComplete) {
    DriverState& d = Driver();
    if (SQLAllocConnect(d.environment, &block->connection) != SQL_SUCCESS) {
        block->connection = SQL_NULL_HDBC;
        return kErrAllocConnection;
    }
    SQLCHAR out[512];
    SQLSMALLINT outLength = 0;
    auto connect = [&](SQLUSMALLINT mode) {
        return SQLDriverConnect(block->connection, nullptr,
                                reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectString.c_str())), SQL_NTS, out,
                                sizeof out, &outLength, mode);
    };
    // No window can own a prompt here: every connect is a silent one.
    SQLRETURN r = connect(SQL_DRIVER_NOPROMPT);
    if (r == SQL_ERROR && retryComplete) r = connect(SQL_DRIVER_NOPROMPT);
    if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) {
        int status = kErrReconnect;
        if (r == SQL_ERROR || r == SQL_INVALID_HANDLE) {
            // The diagnostics belong to the connection handle and must be read before it is freed
            // below. kErrReconnect remains when they map to no status.
            const int mapped = ReportOdbcError(d.environment, block->connection, SQL_NULL_HSTMT);
            if (mapped != kOk) status = mapped;
        }
        SQLFreeConnect(block->connection);
        block->connection = SQL_NULL_HDBC;
        return status;
    }
    return kOk;
}

void DisconnectBlock(OdbcConnectionBlock* block) {
    if (!block) return;
    // Workers may still be using statements of this block, so they are waited for before any
    // handle is dropped. Statements go before their connection.
    WaitForLingeringWorkers(block);
    for (auto& slot : block->slots)
        if (slot->statement) SQLFreeStmt(slot->statement, SQL_DROP);
    block->slots.clear();
    if (block->connection) {
        SQLDisconnect(block->connection);
        SQLFreeConnect(block->connection);
    }
    block->connection = SQL_NULL_HDBC;
}

// Brings the block up to `wanted` slots. kOk does not promise that number: once the block has one
// statement, a refusal by the driver merely ends the growth, and callers have to count the slots.
int AllocateStatements(OdbcConnectionBlock* block, int wanted) {
    DriverState& d = Driver();
    while (static_cast<int>(block->slots.size()) < wanted) {
        auto slot = std::make_unique<OdbcStatementSlot>();
        const SQLRETURN r = SQLAllocStmt(block->connection, &slot->statement);
        if (r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO) {
            block->slots.push_back(std::move(slot));
            continue;
        }
        if (!block->slots.empty()) return kOk;  // the block stops growing
        if (r == SQL_INVALID_HANDLE) return kErrInvalidHandle;
        const int status = ReportOdbcError(d.environment, block->connection, SQL_NULL_HSTMT);
        return status ? status : kErrAllocStatement;
    }
    if (block->capacity < block->slots.size()) block->capacity = static_cast<uint32_t>(block->slots.size()) + 30;
    return kOk;
}

// A limit of 0 means no limit, and then the existing last block takes all the growth. Otherwise a
// block takes at most `limit` statements and further connections are opened.
int GrowStatementPool(OdbcConnection* c, int wanted) {
    int total = 0;
    for (auto& b : c->pool) total += static_cast<int>(b->slots.size());
    c->totalSlots = total;
    if (wanted <= total) return kOk;
    const int limit = c->activeStatements;
    const int perBlock = limit == 0 ? wanted : limit;
    int newBlocks = 0;
    // The difference of two divisions rounded up. With a limit of 5, 5 slots present and 6 wanted,
    // this is 2 - 1 = 1 new connection; going from 3 to 5 slots needs none.
    if (limit != 0) newBlocks = (wanted + limit - 1) / limit - (total + limit - 1) / limit;
    const size_t firstToFill = c->pool.empty() ? 0 : c->pool.size() - 1;
    int status = kOk;
    for (int i = 0; i < newBlocks; ++i) {
        auto block = std::make_unique<OdbcConnectionBlock>();
        status = ConnectBlock(block.get(), c->connectString, false);
        // Blocks connected before the failure stay in the pool and are still filled below; the
        // first error is what the caller gets.
        if (status != kOk) break;
        block->capacity = static_cast<uint32_t>(std::min(perBlock, wanted - total)) + 30;
        c->pool.push_back(std::move(block));
    }
    int remaining = wanted;
    for (size_t i = firstToFill; i < c->pool.size() && remaining > 0; ++i) {
        OdbcConnectionBlock* b = c->pool[i].get();
        const int target = std::min(remaining, perBlock);
        if (static_cast<int>(b->slots.size()) < target) {
            const int r = AllocateStatements(b, target);
            if (r != kOk && status == kOk) status = r;
        }
        remaining -= std::min(remaining, perBlock);
    }
    c->totalSlots = wanted;
    return status;
}

// Returns the slot without marking it as used. The caller must set useMark, as ClaimTableCursor
// does, or the next call hands out the same slot.
OdbcStatementSlot* GetFreeStatementSlot(OdbcConnection* c) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        int total = 0;
        for (auto& b : c->pool)
            for (auto& s : b->slots) {
                ++total;
                // Slots that could not be released while their worker ran are reclaimed here, and
                // may be taken at once by the test that follows.
                if (s->lingering && LingeringEnded(s.get())) ReleaseStatementSlot(s.get());
                if (s->useMark != 0 || s->kind == -1) continue;
                s->rowPending = 0;
                s->pendingRow.clear();
                s->boundBuffer = nullptr;
                s->minimumKeySelected = 0;
                return s.get();
            }
        if (attempt == 1) break;
        GrowStatementPool(c, total + 1);
        int after = 0;
        for (auto& b : c->pool) after += static_cast<int>(b->slots.size());
        // The slots are counted anew because GrowStatementPool can report kOk without adding one.
        // Otherwise the second attempt searches the enlarged pool.
        if (after <= total) break;  // no statement was added: stop looking
    }
    return nullptr;
}


// Does nothing on a null or unused slot, so a second release is harmless. While a worker still
// runs the statement, the slot keeps its marks and GetFreeStatementSlot tries again later.
void ReleaseStatementSlot(OdbcStatementSlot* slot) {
    if (!slot || slot->useMark == 0) return;
    if (!LingeringEnded(slot)) return;  // its statement still runs on a worker
    slot->lingering.reset();
    slot->executionState.store(0);
    CloseStatement(slot->statement);
    slot->endReached = slot->useMark = slot->cursorId = slot->kind = 0;
    slot->pendingRow.clear();
    slot->rowPending = 0;
    slot->boundBuffer = nullptr;
    slot->minimumKeySelected = 0;
    slot->owner = nullptr;
    slot->search = nullptr;
}

// Returns the position of the block in the pool, or 999 for the separate catalogue block.
// `connection` is optional and is written only when the statement is found.
int FindStatementBlock(const OdbcConnection* c, SQLHSTMT statement, SQLHDBC* connection) {
    for (size_t i = 0; i < c->pool.size(); ++i)
        for (auto& s : c->pool[i]->slots)
            if (s->statement == statement) {
                if (connection) *connection = c->pool[i]->connection;
                return static_cast<int>(i);
            }
    if (c->catalogue)
        for (auto& s : c->catalogue->slots)
            if (s->statement == statement) {
                if (connection) *connection = c->catalogue->connection;
                return 999;
            }
    return kErrInvalidHandle;
}

// A table can have a held and an ordinary cursor at the same time; the held bit in the cursor id
// tells them apart.
OdbcStatementSlot* FindTableCursor(OdbcConnection* c, void* table, bool held) {
    for (auto& b : c->pool)
        for (auto& s : b->slots)
            if (s->useMark != 0 && s->owner == table && ((s->cursorId & static_cast<int32_t>(kHeldBit)) != 0) == held)
                return s.get();
    return nullptr;
}

OdbcStatementSlot* ClaimTableCursor(OdbcConnection* c, void* table, void* search) {
    // Only the table's ordinary cursor is given up and its slot taken over; a held one keeps its
    // slot.
    OdbcStatementSlot* slot = FindTableCursor(c, table, false);
    if (slot) ReleaseStatementSlot(slot);
    else slot = GetFreeStatementSlot(c);
    if (!slot) return nullptr;
    slot->useMark = 1;
    // GetFreeStatementSlot passes over this kind as well as used slots; a release sets it back to
    // 0.
    slot->kind = -1;
    slot->rowsFetched = 0;
    slot->owner = table;
    slot->search = search;
    slot->field = 65535;
    slot->cursorId = NextCursorId();
    ++c->useCounter;
    return slot;
}

// `out` without a value together with kOk means that the driver does not offer the item, which
// differs from an item whose text is empty.
int GetInfoText(SQLHDBC connection, SQLUSMALLINT item, std::optional<std::string>& out) {
    out.reset();
    DriverState& d = Driver();
    std::vector<char> buffer(1024);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SQLSMALLINT length = 0;
        // A text that does not fit returns SQL_SUCCESS_WITH_INFO, not SQL_SUCCESS, and so goes on
        // to the diagnostics below.
        const SQLRETURN r = SQLGetInfo(connection, item, buffer.data(), static_cast<SQLSMALLINT>(buffer.size()), &length);
        if (r == SQL_INVALID_HANDLE) return kErrInvalidHandle;
        if (r == SQL_SUCCESS) {
            std::string text(buffer.data(), strnlen(buffer.data(), buffer.size()));
            if (item == SQL_SERVER_NAME)
                while (!text.empty() && text.back() == ' ') text.pop_back();
            out = text;
            return kOk;
        }
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR message[512];
        SQLSMALLINT messageLength = 0;
        const SQLRETURN e = SQLError(d.environment, connection, SQL_NULL_HSTMT, state, &native, message,
                                     sizeof message - 1, &messageLength);
        if (e == SQL_NO_DATA_FOUND) return kOk;
        if (e != SQL_SUCCESS && e != SQL_SUCCESS_WITH_INFO) return kErrErrorRecord;
        const std::string s = Upper(reinterpret_cast<char*>(state));
        // These states say that the function, the item or the feature is not supported. The S1
        // codes are the ODBC 2 spellings of the HY codes, and drivers of both kinds occur.
        if (s == "IM001" || s == "S1096" || s == "S1C00" || s == "HY096" || s == "HYC00") return kOk;
        // Truncated: `length` is the full size without the NUL. A text of 3000 characters gets a
        // buffer of 3001 and one more attempt.
        if (s == "01004" && attempt == 0 && length >= 0) {
            buffer.assign(static_cast<size_t>(length) + 1, 0);
            continue;
        }
        const int mapped = MapSqlState(s.c_str());
        return mapped ? mapped : kErrGeneral;
    }
    return kErrGeneral;
}

// An item the driver does not support gives kOk and 0, so callers cannot tell it from a true 0.
int GetInfoNumber(SQLHDBC connection, SQLUSMALLINT item, uint32_t& out) {
    out = 0;
    DriverState& d = Driver();
    SQLUINTEGER value = 0;
    const SQLRETURN r = SQLGetInfo(connection, item, &value, sizeof value, nullptr);
    if (r == SQL_INVALID_HANDLE) return kErrInvalidHandle;
    if (r != SQL_ERROR) {
        // Items of 16 bits fill the low half; the buffer was zeroed.
        out = static_cast<uint32_t>(value);
        return kOk;
    }
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[512];
    SQLSMALLINT messageLength = 0;
    const SQLRETURN e =
        SQLError(d.environment, connection, SQL_NULL_HSTMT, state, &native, message, sizeof message - 1, &messageLength);
    if (e == SQL_NO_DATA_FOUND) return kOk;
    if (e != SQL_SUCCESS && e != SQL_SUCCESS_WITH_INFO) return kErrErrorRecord;
    const std::string s = Upper(reinterpret_cast<char*>(state));
    if (s == "IM001" || s == "S1096" || s == "S1C00" || s == "HY096" || s == "HYC00") return kOk;
    return MapSqlState(s.c_str());
}

// Looks for the driver's description of one SQL type; `row` is written only when a matching row
// turns up. It borrows the block's first statement without marking its slot, so no cursor may be
// open on it.
int GetTypeInfoRow(OdbcConnectionBlock* block, SQLSMALLINT type, TypeInfoRow& row) {
    DriverState& d = Driver();
    if (!block || block->slots.empty()) return kErrInvalidHandle;
    SQLHSTMT st = block->slots.front()->statement;
    auto fail = [&](SQLRETURN r, int fallback) -> int {
        if (r == SQL_INVALID_HANDLE) return kErrInvalidHandle;
        const int s = ReportOdbcError(d.environment, block->connection, st);
        CloseStatement(st);
        return s ? s : fallback;
    };
    SQLRETURN r = SQLGetTypeInfo(st, type);
    if (r == SQL_INVALID_HANDLE || r == SQL_ERROR) return fail(r, kErrTypeInfo);
    TypeInfoRow current;
    SQLLEN ind[11] = {};
    SQLINTEGER precision = 0, scale = 0;
    SQLSMALLINT dataType = 0, nullable = 0, caseSensitive = 0, searchable = 0;
    struct Bind { SQLUSMALLINT column; SQLSMALLINT cType; void* target; SQLLEN size; };
    const Bind binds[] = {
        {1, SQL_C_CHAR, current.typeName, sizeof current.typeName},
        {2, SQL_C_SSHORT, &dataType, sizeof dataType},
        {3, SQL_C_SLONG, &precision, sizeof precision},
        {4, SQL_C_CHAR, current.literalPrefix, sizeof current.literalPrefix},
        {5, SQL_C_CHAR, current.literalSuffix, sizeof current.literalSuffix},
        {6, SQL_C_CHAR, current.createParameters, sizeof current.createParameters},
        {7, SQL_C_SSHORT, &nullable, sizeof nullable},
        {8, SQL_C_SSHORT, &caseSensitive, sizeof caseSensitive},
        {9, SQL_C_SSHORT, &searchable, sizeof searchable},
        {13, SQL_C_CHAR, current.localTypeName, sizeof current.localTypeName},
        {15, SQL_C_SLONG, &scale, sizeof scale},
    };
    for (size_t i = 0; i < std::size(binds); ++i) {
        r = SQLBindCol(st, binds[i].column, binds[i].cType, binds[i].target, binds[i].size, &ind[i]);
        if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) return fail(r, kErrBindColumn);
    }
    bool found = false;
    for (;;) {
        // The assignment clears the fields in place. Their addresses stay the same, so the
        // bindings made above remain valid, and a NULL column cannot show the value of the
        // previous row.
        current = TypeInfoRow{};
        dataType = nullable = caseSensitive = searchable = 0;
        precision = scale = 0;
        r = SQLFetch(st);
        if (r == SQL_NO_DATA_FOUND) break;
        if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) return fail(r, kErrFetch);
        // Rows of other types are passed over, even though the driver was asked for one type.
        if (dataType != type) continue;
        current.dataType = dataType;
        current.precision = precision;
        current.maximumScale = scale;
        current.nullable = nullable;
        current.caseSensitive = caseSensitive;
        current.searchable = searchable;
        row = current;
        found = true;
        // Several types may share the code for SQL_VARCHAR, so the search goes on until a name
        // contains VARCHAR. If none does, the last matching row is kept; for other types the first
        // one is taken.
        if (type != SQL_VARCHAR || Upper(current.typeName).find("VARCHAR") != std::string::npos) break;
    }
    // This also removes the bindings, which point at local variables that end with this call.
    CloseStatement(st);
    return found ? kOk : kErrGeneral;
}

}  // namespace lqodbc
