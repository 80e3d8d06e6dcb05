// The ODBC driver's records: data-source types and named data sources, the
// statement slots of the pool, the blocks that hold them and the login record.
#pragma once

#include "odbc_api.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver_interface.h"

namespace lqodbc {

// Entry kinds.
inline constexpr int kKindFileDriver = 1;
inline constexpr int kKindSecondSpecial = 4;
inline constexpr int kKindDriver = 8;
inline constexpr int kKindGeneric = 16;

inline constexpr int kTypeGeneric = 299;
inline constexpr int kTypeFirstDriver = 220;

// One data-source type (OdbcTypeTable) or one named data source
// (DataSourceTable; there the name is the data source's and the type code
// its position).
struct OdbcTypeEntry {
    int32_t typeCode = 0;
    int32_t kind = 0;
    int32_t kind8Word = 0;
    char displayName[161] = {};
    int32_t identifierCase = 0;
    int32_t quotedIdentifierCase = 0;
    char quote[129] = {};
    char qualifierSeparator[129] = {};
    int32_t maxQualifierName = 0;
    int32_t maxOwnerName = 0;
    int32_t maxTableName = 0;
    int32_t maxColumnName = 0;
    int32_t categoryMode = 0;
    int32_t qualifierKind = 0;
    int32_t typeFlags[6] = {};
    int32_t numericMark = 0;
    int32_t refreshMark = 0;
    char driverDescription[161] = {};
};

struct WorkerBlock;

// One pooled ODBC statement.
struct OdbcStatementSlot {
    SQLHSTMT statement = SQL_NULL_HSTMT;
    int32_t useMark = 0;
    int32_t endReached = 0;
    int32_t kind = 0;
    int32_t cursorId = 0;
    void* owner = nullptr;
    void* search = nullptr;
    int32_t field = 65535;
    char fieldValue[257] = {};
    std::vector<uint8_t> lastKey;
    int32_t rowsFetched = 0;
    int32_t rowPending = 0;
    std::vector<uint8_t> pendingRow;
    const void* boundBuffer = nullptr;
    int32_t minimumKeySelected = 0;
    std::atomic<int32_t> executionState{0};
    // Result columns are bound here, sized from the columns described, so that
    // no later statement text can overwrite or move them.
    std::vector<uint8_t> rowBuffer;
    std::vector<SQLLEN> indicators;
    // A worker that a cancel could not stop in time; the slot stays busy
    // until it has ended.
    std::shared_ptr<WorkerBlock> lingering;
};

inline constexpr uint32_t kHeldBit = 0x80000000u;

struct OdbcConnectionBlock {
    SQLHDBC connection = SQL_NULL_HDBC;
    std::vector<std::unique_ptr<OdbcStatementSlot>> slots;  // size = slots in use
    uint32_t capacity = 0;
};

// SQLGetTypeInfo row.
struct TypeInfoRow {
    char typeName[129] = {};
    int16_t dataType = 0;
    int32_t precision = 0;
    int32_t maximumScale = 0;
    char literalPrefix[129] = {};
    char literalSuffix[129] = {};
    char createParameters[129] = {};
    int16_t nullable = 0;
    int16_t caseSensitive = 0;
    int16_t searchable = 0;
    char localTypeName[129] = {};
};

// Category modes and naming flags.
inline constexpr int kNamingQualifiers = 1;
inline constexpr int kNamingOwners = 2;
inline constexpr int kNamingUserFromSource = 4;
inline constexpr int kNamingPseudoColumn = 16;

struct OdbcConnection {
    std::unique_ptr<OdbcConnectionBlock> catalogue;
    int32_t typeCode = 0;
    std::string connectString;
    std::vector<std::unique_ptr<OdbcConnectionBlock>> pool;
    int32_t totalSlots = 0;       // statement-layer words
    int32_t useCounter = 0;
    char dataSourceName[33] = {};
    char userName[129] = {};
    char connectRemainder[257] = {};
    char serverName[129] = {};
    std::string password;
    char currentCategory[261] = {};
    int32_t categoryMode = 1;
    int32_t qualifierKind = 1;
    int32_t directoryMark = 0;
    int32_t unnamedRowsMark = 0;
    int32_t namingFlags = 0;
    int32_t openTables = 0;       // table-layer words
    std::string serverNameInfo, driverName, driverVersion, databaseName, dbmsName, dbmsVersion,
        dataSourceUser;
    int32_t activeConnections = 0;
    int32_t activeStatements = 0;
    int32_t identifierCase = 0;
    int32_t quotedIdentifierCase = 0;
    std::string quote;
    std::string qualifierSeparator;
    uint32_t functionMasks[7] = {};
    int32_t cursorCommitBehaviour = 0;
    int32_t cursorRollbackBehaviour = 0;
    int32_t transactionCapable = 0;
    int32_t isolation = 2;
    int32_t typeFlags[6] = {};
    std::unique_ptr<TypeInfoRow> typeRows[8];
    int32_t apiConformance = 0;
    int32_t sqlConformance = 0;
    int32_t separateIndexMark = 0xffff;
    std::string accessibleTables;
    int32_t cursorState[19] = {};
    std::vector<std::string> keywords;
    char tableNameFilter[260] = {};
};

// The driver's table handle: the engine's head, then the driver's own state;
// the table layer adds the rest.
struct OdbcTableRecord {
    TableHandle head;
    OdbcConnection* connection = nullptr;
};

}  // namespace lqodbc
