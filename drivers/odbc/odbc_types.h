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
#include "value_conversion.h"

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
    // Where each field's value lies in rowBuffer (after the record id), and
    // whether the bound row holds the record id only.
    std::vector<uint32_t> fieldOffsets;
    bool keysOnly = false;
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
    // SQL_CONVERT_DATE, SQL_CONVERT_TIME, SQL_CONVERT_TIMESTAMP.
    uint32_t convertMasks[3] = {};
    int32_t cursorCommitBehaviour = 0;
    int32_t cursorRollbackBehaviour = 0;
    int32_t transactionCapable = 0;
    int32_t isolation = 2;
    int32_t typeFlags[6] = {};
    std::unique_ptr<TypeInfoRow> typeRows[8];
    int32_t apiConformance = 0;
    int32_t sqlConformance = 0;
    int32_t separateIndexMark = 0xffff;
    std::string accessibleTables; // SQL_ACCESSIBLE_TABLES upper-cased, asked once
    std::string driverOdbcVersion; // SQL_DRIVER_ODBC_VER
    std::string searchEscape;     // SQL_SEARCH_PATTERN_ESCAPE
    int32_t cursorState[19] = {};
    std::vector<std::string> keywords;
    char tableNameFilter[260] = {};
    int32_t aliasCounter = 0;     // only grows: aliases are never reused
    bool bestRowIdPseudo = false; // the best row id is a pseudo column
    bool plainAnsiText = false;   // the data source speaks 1252, not UTF-8
};

// One key column of a table, in key order. Its slot in a record id is a
// 4-byte length or indicator (-1: NULL) followed by slotWidth - 4 value bytes.
struct KeyColumnRecord {
    char columnName[129] = {};
    uint32_t slotWidth = 0;
    int16_t sqlType = 0;
    char typeName[129] = {};
    uint32_t precision = 0;
    int16_t scale = 0;
    int32_t fieldIndex = -1;
};

// Table kinds.
inline constexpr int kTableView = 0;
inline constexpr int kTableCreated = 1;
inline constexpr int kTableOfCatalogue = 6;
inline constexpr int kTableSelect = 7;

// Key modes.
inline constexpr int kKeyUndecided = 256;
inline constexpr int kKeyColumnsKnown = 2;
inline constexpr int kKeyDocumentId = 3;  // the groupware SQL source's document id

// How the data source orders the texts of a column: not known (the source's
// rule for texts in general holds), byte by byte as the engine does, by
// other rules (a language's collation), or by rules that also take texts
// differing in case or accents as equal (SQLite's NOCASE, a collation that
// is not deterministic).
enum class TextOrder : uint8_t { kUnknown, kBytes, kOther, kFolded };

// The driver's table handle: the engine's head, then the driver's own state.
struct OdbcTableRecord {
    TableHandle head{};
    OdbcConnection* connection = nullptr;
    // The table's name parts as written in SQL (qualifier, owner, table).
    std::string qualifier, owner, table;
    int32_t kind = kTableOfCatalogue;
    uint32_t longFieldCount = 0;
    OdbcStatementSlot* slot = nullptr;
    int32_t rowCount = 0;
    std::vector<KeyColumnRecord> keys;
    uint32_t extraRecordBytes = 0;
    // Copies of record ids whose key values are bound as parameters, and one
    // SQLLEN indicator per key column of each copy: the driver manager only
    // ever sees these, never the 4-byte images of the record id.
    std::vector<uint8_t> keyParameterArea;
    std::vector<SQLLEN> keyParameterIndicators;
    std::string keyColumnList;
    int32_t keyMode = kKeyUndecided;
    std::string indexQualifier;
    std::string indexName;
    std::vector<FieldDescriptor> fields;  // head.fields points here
    // One byte per field: nonzero when the data source fills the column
    // itself when an insert leaves it out; a blank value is then left out.
    std::vector<uint8_t> filledBySource;
    // One entry per field, read at open: the order of its texts at the source.
    std::vector<TextOrder> textOrders;
    // One byte per field: nonzero once a read of the table met a text longer
    // than the field shows (a column wider than a text field, or a source
    // that does not hold to a column's width).
    std::vector<uint8_t> textsCut;
    uint32_t notUpdatable = 0;
    uint32_t readOnly = 0;
    uint32_t openedReadOnly = 0;  // the caller asked for read-only
    uint32_t ownedByUser = 0;
    std::string alias;
    std::string dataSourceName;
    uint32_t keyColumnsOnly = 0;
    bool selectOpen = false;  // a select runs on this record (OpenSelect)
    int32_t selectCursor = 0;  // the cursor id of that select
    // A select of its own: the result column of each field (0 for the
    // second field of a split column), and the memo and picture values of
    // the row its cursor stands on, read once each from that row (a select
    // without record ids cannot find a row again).
    std::vector<SQLUSMALLINT> selectColumns;
    struct CurrentLongValue {
        bool read = false, blank = true;
        int status = 0;  // of the read: a failed one is not tried again on the row
        std::vector<uint8_t> bytes;
    };
    std::vector<CurrentLongValue> currentLongValues;
    int32_t currentLongRow = -1;  // the cursor's rowsFetched they belong to
    uint32_t countedInSqlTable = 0;
    // Bulk insert: 0 none, 1 begun, 2 statement prepared, 4 begun on a table
    // with memo or picture fields; the slot it reserved; whether it switched
    // autocommit off.
    int32_t bulkState = 0;
    OdbcStatementSlot* bulkSlot = nullptr;
    bool bulkAutocommitOff = false;
    // Which of the columns the data source fills were left out of the
    // prepared INSERT a bulk insert reuses (InsertShape).
    std::string preparedInsertShape;
    // The parameters of the last record change, bound until the next one.
    std::vector<ParameterImage> parameters;
    OdbcTableRecord* next = nullptr;
};

// Memo and picture values are read and written apart from the row.
inline bool IsLongType(uint32_t type) { return type == kValueMemo || type == kValuePicture; }
inline bool IsLongField(const FieldDescriptor& f) { return IsLongType(f.valueType); }

}  // namespace lqodbc
