// Driver-wide state of the ODBC driver and the operations its parts share.
#pragma once

#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver_interface.h"
#include "odbc_types.h"
#include "platform/keyio.h"

namespace lqodbc {

// Statuses of this driver.
enum : int {
    kOk = 0,
    kErrNoMemory = -1000,
    kErrCancelled = -999,
    kErrGeneral = -1,
    kErrBadArgument = -2008,
    kErrNotSupported = -3001,
    kErrNoCategory = -4006,
    kErrNoDataSourceYet = -5018,
    kErrNoUser = -5100,
    kErrNoServer = -5102,
    kErrNoCatalogueConnection = -6044,
    kErrConnectCancelled = -7002,
    kErrAllocStatement = -7005,
    kErrErrorRecord = -7006,
    kErrReconnect = -7007,
    kErrFetch = -7008,
    kErrInvalidHandle = -7009,
    kErrBindColumn = -7010,
    kErrUnsupported = -7011,
    kErrListing = -7012,
    kErrAllocConnection = -7013,
    kErrExecDirect = -7017,
    kErrTypeInfo = -7018,
    kErrExecute = -7037,
    kErrDriverList = -7050,
    kErrNoDataSource = -7051,
    kErrConnect = -35,
};

struct DriverState {
    HMODULE language = nullptr;        // LQODBC bundle
    HMODULE engineLanguage = nullptr;  // the engine's bundle, from DBInfo
    const HostCallbackTable* host = nullptr;
    HKEYIO programStore = 0;
    bool settingsOpen = false;
    SQLHENV environment = SQL_NULL_HENV;
    std::vector<uint8_t> sqlText;      // SqlTextBuffer
    bool traceOn = false;
    std::string traceFile;             // the trace file the settings name
    std::FILE* errorLog = nullptr;
    std::vector<OdbcTypeEntry> types;  // OdbcTypeTable
    std::vector<OdbcTypeEntry> dataSources;  // DataSourceTable
    uint32_t readOnly = 0;
    std::mutex errorLock;              // guards lastErrorText and the log
    std::string lastErrorText;
    // Waits of 500 ms for a cancelled statement to end (tests shorten them).
    int cancelWaits = 10;
    // Tests inject the data source's SQL_ACTIVE_STATEMENTS.
    std::optional<int32_t> activeStatementsOverride;
};

DriverState& Driver();

// Copies at most size - 1 characters and ends the copy with a NUL.
inline void CopyText(char* out, size_t size, std::string_view text) {
    if (size == 0) return;
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    if (n) std::memcpy(out, text.data(), n);
    out[n] = 0;
}

// Texts of the two bundles ("" when missing).
std::string OwnString(unsigned id);
std::string EngineString(unsigned id);

// --- installer (libodbcinst loaded by absolute path) ---
// Driver descriptions as a list; false when the installer cannot be had.
bool GetInstalledDrivers(std::vector<std::string>& out);
// The owner window is null on this platform: the add-data-source step is
// refused without writing any data source (false).
inline constexpr int kOdbcAddDsn = 1;  // the installer's add-data-source request
bool ConfigDataSource(HWND owner, int request, const char* driver, const char* attributes);
// A data source's attribute from odbc.ini; empty when missing.
std::string ReadDataSourceSetting(const std::string& dataSource, const std::string& attribute);

// --- type table ---
struct TypeTableTexts {
    std::string fileDriver, secondSpecial, groupware, prefix, inside23;
    std::vector<std::string> prefixPatterns;
    struct TakeOver { std::string test; bool reversed; std::string name; int code; };
    std::vector<TakeOver> takeOvers;
    std::string genericName;
};
TypeTableTexts LoadTypeTableTexts();
std::vector<OdbcTypeEntry> BuildTypeEntries(const std::vector<std::string>& drivers, const TypeTableTexts& texts);
int EnsureTypeTable();
void FillTypeRecord(const OdbcTypeEntry& entry, DataSourceTypeRecord* record);

// --- errors ---
int MapSqlState(const char* sqlState);
int ReportOdbcError(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt);
int RecordOdbcError(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt);
void SetLastErrorText(const std::string& text);
std::string TakeLastErrorText();
void OpenErrorLog(const std::string& path);
// Counts characters read from a data source that have no 1252 form (they
// read as "?") in the error log.
void LogUnmappedCharacters(int count);
void CloseErrorLog();

// --- settings and products ---
std::string ReadProgramString(const std::string& section, const std::string& value, const std::string& fallback);
uint32_t ReadProgramNumber(const std::string& section, const std::string& value, uint32_t fallback);
std::string GetSettingField(const std::string& text, int field, const std::string& separator);
std::string ReadConnectSetting(std::string name);
uint32_t ReadOnlySetting();
bool ShowSystemTablesSetting();
bool ContainsNoCase(std::string_view text, std::string_view part);
bool EqualNoCase(std::string_view a, std::string_view b);
std::string Upper(std::string text);
// The connection's driver takes no primary key in CREATE TABLE and keeps its
// fixed-text keys as they are (its name holds the language's fragment for those).
bool TakesNoKeyClause(const OdbcConnection& c);
int FindTypeEntry(int typeCode);
int FindDataSourceEntry(const std::string& name);
int RefreshDataSourceTable();
const OdbcTypeEntry* EntryForConnection(const OdbcConnection& c);
OdbcTypeEntry* MutableEntryForConnection(const OdbcConnection& c);
// Named data sources of a driver in the driver manager's order.
std::vector<std::string> DataSourcesOfDriver(const std::string& driverDescription);

// Product predicates. The driver description or display name tested is the
// one of the connection's entry; tests give them directly.
struct ProductSubject {
    bool named = false;           // type 299: driver description, else display name
    std::string text;             // what is tested
    std::string typeDriver;       // the type's driver description (other types)
    std::string dbmsName;         // the connection's DBMS name
    bool known = true;            // the entry was found
};
ProductSubject SubjectOf(const OdbcConnection& c);
bool IsProduct205(const ProductSubject& s);
bool IsProduct204Or210(const ProductSubject& s);
bool IsProduct210(const ProductSubject& s);
bool IsProduct210Variant(const ProductSubject& s);
bool IsInformix(const ProductSubject& s);
bool IsProduct204205210(const ProductSubject& s);
bool IsKelvo(const ProductSubject& s);
bool IsProductS67(const ProductSubject& s);
bool IsSybase(const ProductSubject& s);
bool IsSybaseDriver(const ProductSubject& s);
bool IsProductS68(const ProductSubject& s);
bool IsProductS70(const ProductSubject& s);
bool IsProductS72(const ProductSubject& s);
bool IsProductS70OrS72(const ProductSubject& s);
bool IsGroupwareSqlType(const ProductSubject& s);
// A text reference ordered byte by byte, as the engine orders texts where case
// counts. A column the source orders so already (`order`, read at open) stays
// as it is, so the source can search its index; otherwise on PostgreSQL, whose
// texts may follow a language's collation, the reference takes the byte-order
// collation, and on SQLite a column of another collation takes BINARY. Other
// sources order their texts byte by byte already.
std::string InByteOrder(const ProductSubject& s, const std::string& reference,
                        TextOrder order = TextOrder::kUnknown);
// A text reference that equals only the same text, as the engine's "=" where
// case counts: a column whose rules take other texts as equal (kFolded) is
// compared in byte order; any other stays as it is and keeps its index.
std::string ExactlyEqual(const ProductSubject& s, const std::string& reference, TextOrder order);
// The order of a field's texts at the source, as read at open.
TextOrder TextOrderOf(const OdbcTableRecord& t, size_t field);
// A text reference without its trailing blanks, as the driver reads texts:
// the ODBC function where the source offers it (`stringFunctions`, its
// SQL_STRING_FUNCTIONS), SQLite's own rtrim(); empty when the source has none.
std::string TrimmedText(const ProductSubject& s, uint32_t stringFunctions, const std::string& reference);

// --- names ---
bool IsWrappedIn(std::string_view text, std::string_view mark);
std::string UnwrapText(const std::string& text, const std::string& mark);
std::string WrapText(const std::string& text, const std::string& mark);
std::string LastPathComponent(const std::string& path);
struct TableNameParts {
    std::string qualifier, owner, table;
};
// mode 1 takes the connection's current category as the default category,
// any other mode the one the caller's table record keeps.
TableNameParts SplitTableName(const OdbcConnection& c, const std::string& recordCategory, const std::string& name,
                              int mode);
std::string StripTableExtension(const OdbcConnection& c, const std::string& name);
// A name of at most the data source's column-name length less 4: the prefix,
// the table part of the name and the seed in hexadecimal; returns the seed.
uint32_t MakeUniqueName(const OdbcConnection& c, const std::string& tableName, const std::string& prefix,
                        std::string& out, int maximum, uint32_t seed);

// --- connect strings ---
// The value as a connect-string value: braced, '}' doubled, when it holds a
// character that could end it or start another attribute.
std::string BraceValue(const std::string& value);
// Some ODBC drivers read their own attributes out of the connect string
// without regard to braces: a value holding ";name=" is refused.
bool SafeConnectValue(const std::string& value);
struct Attribute { std::string key, value, raw; };
std::vector<Attribute> ParseConnectString(const std::string& text);
// The value of the first attribute named key (any case), or nullopt.
std::optional<std::string> AttributeValue(const std::string& text, const std::string& key);
// The text without the attributes named by keys.
std::string RemoveAttributes(const std::string& text, const std::vector<std::string>& keys);
// The text with the value of attribute key replaced (braced when needed).
std::string ReplaceAttribute(const std::string& text, const std::string& key, const std::string& value);

// What a completed connect string says of the user: the user name, the
// password in force (a changed one replaces the old), the connect string to
// keep and the rest without user and passwords.
struct ReturnedCredentials {
    std::optional<std::string> user;
    std::string password, kept, remainder;
};
ReturnedCredentials SettleCredentials(const std::string& returned);

// --- statements ---
int EnsureSqlTextBuffer(size_t size, bool zero);
int ExecuteSqlText(SQLHSTMT statement, SQLHDBC connection);
int RunStatement(OdbcStatementSlot* slot, SQLHDBC connection, const char* text);
// The host's progress step, asked now and then during long work: true when
// the user wants to cancel.
bool AskCancel();
int GrowStatementPool(OdbcConnection* c, int wanted);
OdbcStatementSlot* GetFreeStatementSlot(OdbcConnection* c);
void ReleaseStatementSlot(OdbcStatementSlot* slot);
int FindStatementBlock(const OdbcConnection* c, SQLHSTMT statement, SQLHDBC* connection);
OdbcStatementSlot* FindTableCursor(OdbcConnection* c, void* table, bool held);
void CloseStatement(SQLHSTMT statement);
// The cursor slot of a table's new sequential read or search: its current
// cursor that is not held is ended and reused, else a free slot is taken;
// null when none can be had.
OdbcStatementSlot* ClaimTableCursor(OdbcConnection* c, void* table, void* search);
int ConnectBlock(OdbcConnectionBlock* block, const std::string& connectString, bool retryComplete);
void DisconnectBlock(OdbcConnectionBlock* block);
int AllocateStatements(OdbcConnectionBlock* block, int wanted);
int GetInfoText(SQLHDBC connection, SQLUSMALLINT item, std::optional<std::string>& out);
int GetInfoNumber(SQLHDBC connection, SQLUSMALLINT item, uint32_t& out);
int GetTypeInfoRow(OdbcConnectionBlock* block, SQLSMALLINT type, TypeInfoRow& row);
void WaitForLingeringWorkers(OdbcConnectionBlock* block);
// Whether a slot's cancelled worker (if any) has left its ODBC call.
bool LingeringEnded(OdbcStatementSlot* slot);

// One column of a catalogue listing (SQLTables); absent arguments are null.
// Rows whose column is NULL give nullopt. At most maxRows rows are read.
int ListCatalogueColumn(SQLHSTMT statement, SQLHDBC connection, const char* qualifier, const char* owner,
                        const char* table, const char* types, SQLUSMALLINT column, size_t maxRows,
                        std::vector<std::optional<std::string>>& out);
// The statement and connection catalogue queries of a login use.
OdbcStatementSlot* CatalogueSlot(OdbcConnection* c, SQLHDBC* connection);
std::string TableTypeList();

// Cursor ids: from 1000 on, always positive (the top bit marks a held cursor).
int NextCursorId();
void SetNextCursorIdForTests(int value);
OdbcStatementSlot* FindStatementSlot(OdbcConnection* c, int kind, void* table, int cursorId, void* search,
                                     const char* fieldValue, const uint8_t* key, size_t keyLength);
void ReleaseTableSlots(OdbcConnection* c, void* table);
void ReleaseSlots(OdbcConnection* c, void* search);
void CloseOtherStatements(OdbcConnection* c, SQLHSTMT keep);
void CloseAllStatements(OdbcConnection* c);
int ReallocateIdleStatements(OdbcConnection* c);
// End the unit of work a record change opened on the statement's connection.
int CommitRecordWork(OdbcConnection* c, SQLHSTMT statement);
int RollbackRecordWork(OdbcConnection* c, SQLHSTMT statement);

// --- trace ---
void WriteTraceInformation(SQLHDBC connection);

// --- catalogue cache ---
void ClearCatalogueCache();
void ForgetConnectionCategories(const OdbcConnection* c);

// Owners reported in category order: the user name goes before the first
// owner that sorts after it unless listed, else last.
std::vector<std::string> OrderOwnerCategories(const std::vector<std::string>& owners, const std::string& user);

// The connection handle that a statement of `c` belongs to.
inline SQLHDBC ConnectionOf(const OdbcConnection* c, SQLHSTMT statement) {
    SQLHDBC dbc = SQL_NULL_HDBC;
    FindStatementBlock(c, statement, &dbc);
    return dbc;
}

// Copies `text` into a fixed character field, cut to fit.
template <size_t N>
void CopyField(char (&out)[N], const std::string& text) {
    CopyText(out, N, text.c_str());
}

}  // namespace lqodbc
