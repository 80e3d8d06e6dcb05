// The records every part of the groupware driver works on: the connection,
// the table handle, the driver's field descriptions, index slots and view
// reading positions. In-memory records with natural types in their fields'
// order; all come zero-filled from the driver's block allocator.
#pragma once

#include <cstdint>

#include "driver_interface.h"

namespace lqvorlo {

struct VorloTable;
struct VorloDesignList;

struct VorloCollectionPosition {
    uint8_t bytes[132];
};

struct VorloPositionState {
    VorloCollectionPosition positions[3];  // the current one first
};
static_assert(sizeof(VorloPositionState) == 396);

struct VorloConnection {
    uint16_t sourceType;  // 17, 18 or 19
    char serverName[100];
    char folder[100];
    char fileName[100];
    uint32_t database;
    char defaultFormName[101];
    uint16_t designCollection;
    uint16_t tempDesignCollection;
    VorloDesignList* designList;
    VorloDesignList* tempDesignList;
    uint32_t tempDatabase;
    char tempDatabasePath[100];
    VorloTable* tableBlocks;  // chain of blocks of kTablesPerBlock tables
    uint16_t tableBlockCount;
    uint16_t openTableCount;
    uint8_t timeZone[40];
    uint8_t loginTime[8];
    // Raised by every document written or deleted through any table of the
    // connection: a view's cached count taken before is no longer its count.
    uint32_t documentChanges;
};

inline constexpr int kTablesPerBlock = 20;

// Table flags.
enum : uint16_t {
    kTableTextAsMemoField = 0x0001,
    kTableOpenOption0 = 0x0002,
    kTableFromReader = 0x0004,
    kTableFieldListComplete = 0x0008,
    kTableComputedWritable = 0x0010,
    kTableCompositeAsPicture = 0x0020,
    kTableMemoWritable = 0x0040,
    kTableIgnoreTruncation = 0x0080,
    kTableTextAsMemo = 0x0100,
    kTableProperty10 = 0x8000,
};

// Slot states of a pooled table record.
enum : uint16_t { kTableSlotOpening = 0, kTableSlotFree = 1, kTableSlotOpen = 2 };

struct VorloExtraBlock;
struct VorloFieldInfo;
struct VorloIndexSlot;
struct VorloDocumentSet;
struct VorloSelectState;

struct VorloTable {
    TableHandle head;              // the engine's table-handle head
    uint16_t textFieldWidth;       // 1 to 254
    uint16_t slotState;
    uint16_t flags;
    VorloExtraBlock* extraBlocks;  // the first holds the 64004-byte memo text buffer
    VorloConnection* connection;
    uint16_t openCount;
    uint32_t designId;
    uint32_t designHandle;
    uint16_t designClass;          // 4 form, 8 view, 1024 other
    uint32_t formFormulaCompute;   // 0 not looked up, 0xFFFFFFFF none
    uint32_t fieldInfoBlock;
    VorloFieldInfo** fieldInfos;
    VorloDocumentSet* documentSet;
    uint32_t cachedDocumentId;
    uint32_t cachedDocumentHandle;
    uint16_t collection;
    VorloPositionState position;
    uint32_t countStale;
    uint32_t cachedCount;          // 0xFFFFFFFF not counted yet
    uint32_t countedChanges;       // the connection's documentChanges when it was counted
    uint16_t indexSlotCount;       // at most kMaxIndexSlots
    VorloIndexSlot* indexSlots;
    VorloSelectState* selectState;  // ReadSelect's place and memo texts; null until read
};

inline constexpr uint32_t kRecordIdSize = 4;

// Field flags of a VorloFieldInfo.
enum : uint32_t {
    kFieldDateHalf = 0x01,
    kFieldTimeHalf = 0x02,
    kFieldHasFormulas = 0x04,
    kFieldComputed = 0x08,
    kFieldDefaultOnChange = 0x10,
    kFieldNeverWritten = 0x20,
    kFieldNames = 0x40,
    kFieldDocumentKey = 0x80,
    // A form's field offered by a view whose entries do not carry the item:
    // it reads blank there, and an edit through the view that gives it no
    // value leaves the item as stored.
    kFieldNotShown = 0x100,
};

// The driver's description of one field: the fixed part, then the item name
// and the three compiled formulas, each followed by a NUL; records are packed
// one after another and each starts with its own size.
struct VorloFieldInfo {
    uint16_t recordSize;  // kFieldInfoFixedSize + the four texts' lengths
    uint16_t itemType;
    uint32_t formId;
    uint32_t flags;
    uint16_t nameOffset;
    uint16_t nameLength;
    uint16_t defaultOffset;
    uint16_t defaultLength;
    uint32_t defaultCompute;  // 0 not started, 0xFFFFFFFF failed
    uint16_t translationOffset;
    uint16_t translationLength;
    uint32_t translationCompute;
    uint16_t validationOffset;
    uint16_t validationLength;
    uint32_t validationCompute;

    const char* Name() const { return reinterpret_cast<const char*>(this) + nameOffset; }
};

// 40 bytes of fixed fields and the texts' four NULs.
inline constexpr uint16_t kFieldInfoFixedSize = 44;

inline constexpr int kMaxIndexSlots = 50;
inline constexpr int kMaxKeyParts = 33;

// Slot flags of an index slot.
enum : uint16_t {
    kSlotDriverCompares = 0x1,
    kSlotNotAllAscending = 0x2,
    kSlotAllAscending = 0x4,
    kSlotAllDescending = 0x8,
    kSlotMixed = 0x10,
    kSlotKeyed = 0x40,
    kSlotFiltered = 0x80,
};

enum : uint16_t { kIndexFree = 0, kIndexView = 1, kIndexSortedSet = 2, kIndexGroupedSelect = 3 };

struct VorloAddedColumn;
struct VorloCategoryAccumulator;

struct VorloIndexSlot {
    uint16_t state;
    uint16_t flags;
    int32_t keyFields[kMaxKeyParts];  // ended by -1
    int32_t keyFlags[kMaxKeyParts];   // 0x1 descending
    uint16_t keyLength;
    uint16_t addedColumnCount;
    VorloAddedColumn* addedColumns;
    VorloAddedColumn** addedColumnTable;
    uint16_t collection;
    VorloPositionState position;
    void* documentSet;
    void* expressionList;
    uint16_t simpleSearchParts;
    uint8_t* searchValue;
    uint16_t searchValueLength;
    int16_t lastSearchKind;  // 0 to 7; -1 none possible; -2 none yet
    VorloCategoryAccumulator* categoryAccumulator;
    // The engine's field-id callback given to ExtCreate, for the conditions
    // added to the set later.
    void* fieldMap;
    void* fieldMapContext;
};

// The document key field every table carries.
inline constexpr char kKeyFieldName[] = "VR_key_name";
inline constexpr char kKeyItemName[] = "$VReprUNID";
inline constexpr char kKeyFormula[] = "@Text(@DocumentUniqueID)";
inline constexpr uint32_t kKeyFieldWidth = 32;

// Packs one field-info record into `out` (at least kFieldInfoFixedSize +
// the texts' lengths bytes); returns its size.
uint16_t PackFieldInfo(uint8_t* out, uint16_t itemType, uint32_t formId, uint32_t flags, const char* name,
                       const char* defaultFormula, uint16_t defaultLength, const char* translation,
                       uint16_t translationLength, const char* validation, uint16_t validationLength);

}  // namespace lqvorlo
