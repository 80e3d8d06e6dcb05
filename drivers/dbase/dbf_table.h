// The dBASE driver's table handle and the field layout it keeps per table.
#pragma once

#include <cstdint>
#include <vector>

#include "driver_interface.h"
#include "platform/win_types.h"

namespace lqdbf {

// Status codes the driver adds to the engine's shared ones.
enum DriverStatus : int {
    kStatusNoNetRead = -5,            // a read failed for another reason than a lock
    kStatusMoveFailed = -5,           // the table file could not be moved or deleted
    kStatusReadOnlyTable = -6,
    kStatusDeleteFailed = -25,        // the table file could not be deleted
    kStatusBadPasswordMarker = -18,
    kStatusNoIndexFile = -28,
    kStatusUnknownFieldType = -37,    // a field of a type the driver does not know
    kStatusNoSuchFile = -1001,
    kStatusBadHeader = -1002,
    kStatusBadRecordLength = -1003,
    kStatusCloseFailed = -1004,
    kStatusCacheGap = -1005,
    kStatusSeekFailed = -1006,
    kStatusWriteFailed = -1007,
    kStatusNoCount = -1008,
    kStatusAppendFailed = -1009,
    kStatusCannotCreate = -1010,
    kStatusMemoCreateFailed = -1011,
    kStatusNoTable = -1012,
    kStatusNoRecord = -1013,
    kStatusIndexUnusable = -1021,
    kStatusNoSupportedField = -1025,
    kStatusMemoRead = -1035,
    kStatusMemoWrite = -1036,
    kStatusMemoOpen = -1037,
    kStatusNoDbfForm = -1038,
    kStatusForeignVersion = -1039,   // a table of another program's format (Visual FoxPro)
    kStatusBufferFull = -2000,
    kStatusSharing = -5000,
    kStatusNoSlot = -5002,
    kStatusOpenFailed = -5009,
    kStatusTooManyFiles = -5015,
    kStatusTooManyFields = -26,
};

// Internal answers that never reach the engine.
inline constexpr int kRecordDeleted = 1000;
inline constexpr int kShortRead = 1000;

inline constexpr uint32_t kNoSharing = 0xFFFF;
enum LockScheme : uint32_t { kSchemeDbase3 = 0, kSchemeDbase4 = 1, kSchemeFox = 2, kSchemeFoxCdx = 3 };

inline constexpr uint32_t kTypeDbase3 = 1;
inline constexpr uint32_t kTypeDbase4 = 7;
inline constexpr uint32_t kTypeFox = 9;
inline constexpr uint32_t kTypeQuery = 10;

inline constexpr int kLogCategoryCount = 6;

// Value types of the expression library as the driver stores them.
enum DbfValueType : uint32_t {
    kValNumber = 0, kValText = 1, kValDate = 2, kValTime = 3, kValMemo = 4, kValBoolean = 5,
    kValPicture = 6, kValX = 7, kValRaw = 9, kValUnsupported = 0xFFFFFFFF,
};

// One descriptor of the table file, kept or not.
struct DbfField {
    char name[12] = {};          // as stored (up to 11 bytes), always NUL-terminated
    uint8_t typeChar = 0;
    uint8_t width = 0;           // width byte of the descriptor
    uint8_t decimals = 0;
    uint32_t offset = 0;         // byte position in the record image (0 is the deletion flag)
    uint32_t storedWidth = 0;    // bytes in the record (X fields: 8)
    uint32_t valueType = kValUnsupported;
};

// Lock flags of a table.
inline constexpr uint32_t kEditLockHeld = 1;
inline constexpr uint32_t kAppendLockHeld = 2;

// The bulk-insert cache: one block of consecutive records.
enum CacheState : uint32_t { kCacheEmpty = 0, kCacheRead = 1, kCacheWritten = 2 };
struct BulkCache {
    std::vector<uint8_t> records;   // perBlock x record length + 1
    uint32_t perBlock = 0;
    uint32_t first = 0;             // record numbers held: first..last
    uint32_t last = 0;
    uint32_t state = kCacheEmpty;
};

struct DbfTable {
    TableHandle head{};

    // Sharing.
    bool shared = false;
    bool sharedAtOpen = false;
    bool savedShared = false;
    uint32_t lockedRecord = 0;

    // Table file.
    HANDLE file = INVALID_HANDLE_VALUE;
    bool bulkAppendCached = false;
    bool bulkInsertRunning = false;
    int fileSlot = -1;
    uint32_t lockFlags = 0;
    int64_t recordCount = -1;    // -1 until read
    int64_t statedBeyondFile = -1;  // the header's count at open when the file held fewer records
    uint32_t headerLength = 0;

    // Own index file: kept closed until the index file support opens it.
    int indexSlot = -1;
    HANDLE indexFile = INVALID_HANDLE_VALUE;
    bool indexUnusable = false;
    bool indexMayCreate = true;
    bool allIndexesLocked = false;
    uint32_t indexCount = 0;

    // Memo file.
    int memoSlot = -1;
    HANDLE memoFile = INVALID_HANDLE_VALUE;
    uint32_t memoBlockSize = 0;
    bool hasMemoFields = false;
    bool memoMissing = false;
    bool countBeyondFile = false;   // at open the header counted records the file lacks
    uint32_t typeCode = kTypeDbase3;
    bool memoWritten = false;

    // Fields and records.
    bool hasUnsupportedFields = false;
    uint32_t recordLength = 0;   // including the deletion flag byte
    std::vector<DbfField> layout;            // every descriptor of the file
    std::vector<FieldDescriptor> fields;     // the engine's view: supported fields only
    std::vector<uint8_t> readFields;         // per engine field, 1: reads fill it; empty: all
    std::vector<RecordFilterTest> filterTests;  // the engine's filter for one read; empty: none
    std::vector<const DbfField*> filterFields;  // per test: its field in `layout`
    RecordFilter* filter = nullptr;             // the engine's filter: counts the records left out
    std::vector<uint8_t> image;              // record length + 1
    std::vector<uint8_t> oldImage;           // record length + 1

    // Change and access flags.
    bool writtenSinceExecEnd = false;
    uint32_t ownWrites = 0;              // counts this driver's writes to the table file
    bool changedSinceOpen = false;
    bool readOnly = false;
    bool indexReadOnly = false;
    bool memoReadOnly = false;
    uint32_t lockScheme = kNoSharing;
    bool indexTimeCheck = false;
    bool ansiText = false;       // false: text stored in the OEM character set
    uint16_t oemCodePage = 0;    // the OEM page the header names (437, 850); 0: the system's
    bool temporary = false;
    bool convertOldIndexInfo = false;

    char baseName[261] = {};     // file name without folder and extension (property 7)

    // Open list.
    DbfTable* next = nullptr;
    uint32_t openCount = 0;

    int64_t bulkStartCount = -1;
    int64_t bulkStoredCount = -1;   // the count the header holds during a cached bulk insert
    BulkCache cache;

    // Table password.
    uint8_t passwordTransform[2] = {};
    bool passwordProtected = false;

    // Diagnostic log.
    HANDLE logFile = INVALID_HANDLE_VALUE;
    bool logOn = false;
    bool logCategories[kLogCategoryCount] = {};
};

inline DbfTable* AsTable(TableHandle* h) { return reinterpret_cast<DbfTable*>(h); }

}  // namespace lqdbf
