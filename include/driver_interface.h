// The contract between the query engine and its data-source drivers: the type
// record a driver describes each of its types in, the 131-slot function vector,
// the head every table handle begins with, field descriptors, the host services
// the engine hands on, and the exports every driver library offers.
//
// These records live in memory only and are exchanged by pointer: they use
// natural types in the field order of the contract. The type record also goes
// into the driver list file; that byte image is written and read by the engine's
// own serialisation code, never by copying the struct.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine_errors.h"
#include "platform/win_types.h"

// ---------------------------------------------------------------------------
// Function vector

inline constexpr int kDriverSlotCount = 131;   // slots a driver fills
inline constexpr int kDriverRowEntries = 255;  // entries of one engine driver row
inline constexpr uint32_t kNoDriverRow = 0xffff;

// Slot arguments are machine words: table handles, pointers, and integers
// passed as intptr_t. A driver may declare its slot parameters with its own
// pointer or integer types of that size.
using SlotWord = intptr_t;

// A record id travels to a slot by the address of its bytes (the table's
// record-id size of them, as they stand in a record buffer), whatever its
// size; a driver whose ids are record numbers reads the number from there.
// The address need not be aligned.
inline uint32_t SlotRecordNumber(const void* id) {
    uint32_t n = 0;
    if (id) std::memcpy(&n, id, sizeof n);
    return n;
}

// A slot as stored; the engine casts it to the call's arity before calling.
using DriverSlot = void (*)(void);

struct DriverFunctionVector {
    DriverSlot slots[kDriverSlotCount];
};

enum DriverSlotIndex : int {
    kSlotInitDB = 0,
    kSlotExitDB = 1,
    kSlotExecEnd = 2,
    kSlotOpenTable = 3,
    kSlotCreateTable = 4,
    kSlotCloseTable = 5,
    kSlotDeleteTable = 6,
    kSlotRenameTable = 7,
    kSlotMakeSelect = 8,
    kSlotAlterTable = 9,
    kSlotReadRecord = 10,
    kSlotReadFirst = 11,
    kSlotReadLast = 12,
    kSlotReadNext = 13,
    kSlotReadPrev = 14,
    kSlotSearch = 15,
    kSlotSearchNext = 16,
    kSlotDeleteRecord = 17,
    kSlotModifyRecord = 18,
    kSlotInsertRecord = 19,
    kSlotIndex = 20,
    kSlotReadMemo = 21,
    kSlotWriteMemo = 22,
    kSlotDBLogin = 26,
    kSlotDBLogout = 27,
    kSlotGetTables = 28,
    kSlotUnlockRecord = 29,
    kSlotChkFldName = 30,
    kSlotRecordCount = 31,
    kSlotGetIndexes = 32,
    kSlotWriteSequence = 33,
    kSlotReadSequence = 34,
    kSlotGetSequence = 35,
    kSlotDeleteSequence = 36,
    kSlotFieldSequence = 37,
    kSlotCompactTable = 38,
    kSlotSearchIdx = 39,
    kSlotSearchNextIdx = 40,
    kSlotIsLocal = 41,
    kSlotCreateKeyTable = 42,
    kSlotDeleteIndex = 43,
    kSlotGetCategories = 44,
    kSlotGetCurrentCat = 45,
    kSlotOpenCategory = 46,
    kSlotIsKeyField = 47,
    kSlotIsSameTable = 48,
    kSlotCmpFldNm = 49,
    kSlotFldNmConvert = 50,
    kSlotList = 51,
    kSlotListNext = 52,
    kSlotSetTableProperty = 53,
    kSlotExprToSql = 54,
    kSlotGetExtIdx = 55,
    kSlotSetExtIdx = 56,
    kSlotSetPassword = 57,
    kSlotGetPassword = 58,
    kSlotOpenSelect = 59,
    kSlotCloseSelect = 60,
    kSlotReadSelect = 61,
    kSlotCopyTable = 62,
    kSlotBeginInsert = 63,
    kSlotEndInsert = 64,
    kSlotCreateQuery = 65,
    kSlotReadCache = 66,
    kSlotCloseCache = 67,
    kSlotSearchCount = 68,
    kSlotExtCreate = 69,
    kSlotExtAddExpr = 70,
    kSlotExtAddJoin = 71,
    kSlotExtJoinTrue = 72,
    kSlotExtCombine = 73,
    kSlotReserved74 = 74,  // must stay empty in every vector
    kSlotFlush = 75,
    kSlotHold = 76,
    kSlotRelativeRead = 77,
    kSlotGetSecondaryIndexes = 78,
    kSlotGetSecondaryIndexInfo = 79,
    kSlotGetServers = 80,
    kSlotGetSpecialCategories = 81,
    kSlotGetCategoryInfo = 82,
    kSlotConfigure = 83,
    kSlotOpenSpecialCategory = 84,
    kSlotCategoryShortToLong = 85,
    kSlotRecIdSz = 86,
    kSlotRecordSize = 87,
    kSlotFieldList = 88,
    kSlotGetCaseSensitivity = 89,
    kSlotIsFieldTypeModifiable = 90,
    kSlotGetTableProperty = 91,
    kSlotRefreshPKState = 92,
    kSlotExtAddGroupBy = 93,
    kSlotExtAddSummary = 94,
    kSlotValidateCursorState = 95,
    kSlotResetCursor = 96,
    kSlotStoreCursorState = 97,
    kSlotLockCursor = 98,
    kSlotFindIndex = 99,
    kSlotGetIdxDataFromRecord = 100,
    kSlotGetRowForm = 101,
    kSlotGetFormInfo = 102,
    kSlotDirectInit = 103,
    kSlotDirectClose = 104,
    kSlotDirectInc = 105,
    kSlotDirectConvFld = 106,
    kSlotGetPKProperty = 107,
    kSlotReadDirect = 108,
    kSlotGetConnectionInfoByID = 109,
    kSlotGetConnectionID = 110,
    kSlotSeqSearchStart = 111,
    kSlotSeqReadStart = 112,
    kSlotSeqReadMore = 113,
    kSlotSeqClose = 114,
    kSlotSeqSearchIdx = 115,
    kSlotSeqMoreIdx = 116,
    kSlotGetFieldProperty = 117,
    kSlotGetRecordProperty = 118,
    kSlotReadSelectRecord = 119,
    kSlotUnlockSelectRecord = 120,
    kSlotInsertSelectRecord = 121,
    kSlotModifySelectRecord = 122,
    kSlotDeleteSelectRecord = 123,
    kSlotReadSelectMemo = 124,
    kSlotWriteSelectMemo = 125,
    kSlotGetSpecialCurrentCat = 126,
    kSlotGetConnectionProperty = 127,
    kSlotSetConnectionProperty = 128,
    kSlotTransaction = 129,
    kSlotReadRecGetListItem = 130,
};

// Export name of each slot, or null for the slots that have none (23, 24, 25, 74).
inline constexpr const char* kDriverSlotNames[kDriverSlotCount] = {
    "InitDB", "ExitDB", "ExecEnd", "OpenTable", "CreateTable", "CloseTable", "DeleteTable",
    "RenameTable", "MakeSelect", "AlterTable", "ReadRecord", "ReadFirst", "ReadLast",
    "ReadNext", "ReadPrev", "Search", "SearchNext", "DeleteRecord", "ModifyRecord",
    "InsertRecord", "Index", "ReadMemo", "WriteMemo", nullptr, nullptr, nullptr,
    "DBLogin", "DBLogout", "GetTables", "UnlockRecord", "ChkFldName", "RecordCount",
    "GetIndexes", "WriteSequence", "ReadSequence", "GetSequence", "DeleteSequence",
    "FieldSequence", "CompactTable", "SearchIdx", "SearchNextIdx", "IsLocal",
    "CreateKeyTable", "DeleteIndex", "GetCategories", "GetCurrentCat", "OpenCategory",
    "IsKeyField", "IsSameTable", "CmpFldNm", "FldNmConvert", "List", "ListNext",
    "SetTableProperty", "EXPRTOSQL", "GetExtIdx", "SetExtIdx", "SetPassword",
    "GetPassword", "OpenSelect", "CloseSelect", "ReadSelect", "CopyTable", "BeginInsert",
    "EndInsert", "CreateQuery", "ReadCache", "CloseCache", "SearchCount", "ExtCreate",
    "ExtAddExpr", "ExtAddJoin", "ExtJoinTrue", "ExtCombine", nullptr, "Flush", "Hold",
    "RelativeRead", "GetSecondaryIndexes", "GetSecondaryIndexInfo", "GetServers",
    "GetSpecialCategories", "GetCategoryInfo", "Configure", "OpenSpecialCategory",
    "CategoryShortToLong", "RecIdSz", "RecordSize", "FieldList", "GetCaseSensitivity",
    "IsFieldTypeModifiable", "GetTableProperty", "RefreshPKState", "ExtAddGroupBy",
    "ExtAddSummary", "ValidateCursorState", "ResetCursor", "StoreCursorState",
    "LockCursor", "FindIndex", "GetIdxDataFromRecord", "GetRowForm", "GetFormInfo",
    "DirectInit", "DirectClose", "DirectInc", "DirectConvFld", "GetPKProperty",
    "ReadDirect", "GetConnectionInfoByID", "GetConnectionID", "SeqSearchStart",
    "SeqReadStart", "SeqReadMore", "SeqClose", "SeqSearchIdx", "SeqMoreIdx",
    "GetFieldProperty", "GetRecordProperty", "ReadSelectRecord", "UnlockSelectRecord",
    "InsertSelectRecord", "ModifySelectRecord", "DeleteSelectRecord", "ReadSelectMemo",
    "WriteSelectMemo", "GetSpecialCurrentCat", "GetConnectionProperty",
    "SetConnectionProperty", "Transaction", "ReadRecGetListItem",
};

// ---------------------------------------------------------------------------
// Data-source type record

// Value types 0 to 7 each get one capability entry.
struct TypeCapability {
    uint32_t maxLength;        // w0
    uint32_t maxDecimals;      // w1
    uint32_t lengthLimit;      // w2
    uint32_t defineLimit;      // w3
    uint32_t yesNo;            // w4
    uint32_t storable;         // w5
    uint32_t reserved;         // w6
};

struct EngineConnectionRecord;

inline constexpr uint32_t kLibraryKindDriver = 1;
inline constexpr uint32_t kLibraryKindBuiltIn = 2;
inline constexpr uint32_t kLibraryKindQueryHost = 4;
inline constexpr uint32_t kBuiltInLibrary = 0xffff;  // library word of a built-in source

struct DataSourceTypeRecord {
    TypeCapability capabilities[8];   // DBInfo
    uint32_t typeCode;                // DBInfo
    // Engine: the library's module handle for a library's first type while it is
    // loaded (else 0); the first type's index for a further type of the library;
    // kBuiltInLibrary for a built-in source.
    uintptr_t library;
    uint32_t driverRow;               // engine; kNoDriverRow while not loaded
    uint32_t openCount;               // engine; handles opened since load
    uint32_t kindFlags;               // DBInfo
    uint32_t odbcYesNo244;            // DBInfo
    uint32_t odbcYesNo248;            // DBInfo; read by the connect dialog
    uint32_t flags252;                // DBInfo; the main program tests 8
    uint8_t unused256[80];
    uint32_t cap336;
    uint32_t cap340;
    uint32_t textFileKind;            // 2 delimited, 1 fixed-length, 0 other
    uint32_t libraryKind;             // engine; kLibraryKind*
    uint32_t dbaseCap352;
    uint32_t extensionCheck;          // tables' extension must be one of the type's
    uint32_t cap360;
    uint32_t extendedQueries;
    uint32_t dbaseCap368;
    uint32_t dbaseCap372;
    uint32_t dbaseCap376;
    uint32_t dbaseCap380;
    uint32_t hostSettingSeen;         // ODBC: the host setting of host entry 10
    uint8_t reserved388[21];
    char libraryName[13];             // engine; empty for further types
    char displayName[64];
    char* extensions;                 // semicolon list, or inlineExtension
    char inlineExtension[4];
    uint32_t maxFields;
    EngineConnectionRecord* lastConnection;  // engine
    char openFilter[80];
    char indexExtension[4];
    char indexFilter[64];
    char* furtherText;                // driver-allocated fixed block, or null
    uint32_t versionMs;               // engine
    uint32_t versionLs;               // engine
    uint32_t writeTimeLow;            // engine
    uint32_t writeTimeHigh;           // engine
    uint32_t librarySize;             // engine
    char* saveFilter;                 // driver-allocated fixed block, or null
    uint8_t slotBitmap[32];           // engine; bit 0x80 >> (n % 8) of byte n / 8
    uint8_t reserved710[5];
};

inline constexpr size_t kTypeRecordImageSize = 715;

// Type codes the engine itself tests.
inline constexpr uint32_t kTypeCodeDbase3 = 1;
inline constexpr uint32_t kTypeCodeDelimitedText = 4;
inline constexpr uint32_t kTypeCodeWorkbook = 5;
inline constexpr uint32_t kTypeCodeWorksheet = 6;
inline constexpr uint32_t kTypeCodeSavedQuery = 10;
inline constexpr uint32_t kTypeCodeFixedText = 13;
inline constexpr uint32_t kTypeCodeScratch = 16;
inline constexpr uint32_t kTypeCodeGroupware1 = 17;
inline constexpr uint32_t kTypeCodeGroupware2 = 18;
inline constexpr uint32_t kTypeCodeOdbcNoCreate = 203;
inline constexpr uint32_t kTypeCodeOdbcListed = 204;
inline constexpr uint32_t kTypeCodeQueryHostLib = 352;

// ---------------------------------------------------------------------------
// Field descriptor and table handle

struct FieldDescriptor {
    uint32_t valueType;        // ValueType; 9 = raw field hidden by the engine
    uint32_t declaredLength;
    uint32_t decimals;
    char name[33];
    uint32_t nativePosition;
    uint32_t valueSlot;        // index of the field's offset in a RecordBuffer
    uint32_t driverWord1;
    uint32_t driverWord2;
    uint32_t flags;
};

inline constexpr uint32_t kValueTypeRaw = 9;

// Table property (XSetTableProperty) the engine sets around its own batch
// reads of a scan: the value points to one byte per field of the handle
// (nonzero: the read fills that field; a field left out reads as blank), and
// 0 asks for every field again. A driver may ignore it (-3001): filling every
// field is always right.
inline constexpr SlotWord kTablePropertyReadFields = 0x5646;

// Table property the engine may set beside kTablePropertyReadFields around
// its own batch reads of a scan: the value points to a RecordFilter, 0 ends
// it. A record that fails one of its tests cannot be found, so the driver may
// leave it out of the batch instead of converting it. The engine still tests
// every record it gets: a driver may ignore the filter (-3001) or pass
// records it would refuse, but must compare exactly as CmpValues2 and
// CmpPrefix do on the values it would put into the record buffer. The tests
// and their operands hold only for the read they were set around.
inline constexpr SlotWord kTablePropertyRecordFilter = 0x5647;

// Table property the engine sets (1) around the index searches one find
// makes in a row (XSearchIdx, XSearchNextIdx) and ends (0) before anything
// else: a driver of a shared table may keep the locks and checks of the
// first search for the next ones, as long as nobody else can have changed
// the index meanwhile. A driver may ignore it (-3001).
inline constexpr SlotWord kTablePropertyIndexReadHold = 0x5648;

enum RecordFilterKind : uint32_t {
    kFilterCompare = 0,    // CmpValues2(value, operand) gives a sign in `accept`
    kFilterBeginsWith = 1, // CmpPrefix(operand, value) holds
    kFilterRange = 2,      // value >= operand and value <= upper (CmpValues2)
};
inline constexpr uint32_t kFilterAcceptBelow = 1, kFilterAcceptEqual = 2, kFilterAcceptAbove = 4;

struct RecordFilterTest {
    uint32_t field;          // engine field number
    uint32_t kind;           // RecordFilterKind
    uint32_t accept;         // kFilterCompare: kFilterAccept* bits
    uint32_t type;           // value type of the field and the operands
    int32_t caseSensitive;
    const void* operand;     // the operand's value ("" when blank)
    int32_t operandBlank;
    const void* upper;       // kFilterRange: the upper bound
    int32_t upperBlank;
};

struct RecordFilter {
    uint32_t count;          // every test must hold
    const RecordFilterTest* tests;
    uint32_t leftOut;        // the driver adds the records it left out (for progress)
};

// The common head of every table, key-table and select handle; the driver's own
// state follows it.
struct TableHandle {
    uint32_t driverRow;            // written by the engine after open or create
    HMODULE engineModule;          // written by the engine after open or create
    uint32_t fieldCount;
    FieldDescriptor* fields;
    uint32_t recordSize;           // bytes of a RecordBuffer for the table
    uint32_t recordIdSize;
    char tableName[261];
};

// ---------------------------------------------------------------------------
// Host services

struct HostCallbackTable {
    int (*checkTableName)(char* name, int ignored, int typeIndex);   // 0
    int (*askRetryLocked)(const char* tableName);                   // 1
    int (*progressStep)(void);                                      // 2
    int (*progressSetTotal)(int32_t units);                         // 3
    int (*progressSetPhase)(int32_t number, int32_t kind);          // 4
    int (*progressOpen)(int32_t one);                               // 5
    int (*progressClose)(void);                                     // 6
    HCURSOR (*beginWaitCursor)(void);                               // 7
    void (*endWaitCursor)(void);                                    // 8
    int* indexBuildFlag;                                            // 9
    int* sqlReadOnlyPreference;                                     // 10
    HWND (*ownerWindow)(void);                                      // 11
};

// ---------------------------------------------------------------------------
// Driver library exports

// DBInfo(type record or null, engine language library, host table, start flag,
// number in/out, language code).
using DBInfoFn = int (*)(DataSourceTypeRecord* record, HMODULE engineLanguage,
                         const HostCallbackTable* host, int startFlag, uint32_t* number,
                         const char* languageCode);
using GetFuncVecFn = const DriverFunctionVector* (*)(void);

// Slot bitmap helpers (bit n of the type record's 255-bit map).
inline bool SlotBitSet(const uint8_t* bitmap, int slot) {
    return (bitmap[slot / 8] & (0x80 >> (slot % 8))) != 0;
}
inline void SetSlotBit(uint8_t* bitmap, int slot, bool on) {
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (slot % 8));
    if (on) bitmap[slot / 8] |= bit; else bitmap[slot / 8] &= static_cast<uint8_t>(~bit);
}
