// The main program's in-memory document records: the document, its tables
// and fields, the joins between tables and the placed calculated-field
// instances. The query engine reads them when it parses and runs finds or
// compiles formulas for a document; the main program owns and builds them.
// In-memory records: natural types, fields in their fixed order.
#pragma once

#include <cstdint>

#include "driver_interface.h"
#include "expr_types.h"

struct RecordBuffer;
struct TableRecord;
struct FieldRecord;
struct JoinRecord;
struct DocDirectoryEntry;  // a section directory entry (document file)
class AsstQueryItem;      // an assistant's saved input (query_items.h)

// Table ids (the high word of a FieldId).
inline constexpr uint16_t kTableNone = 0;
inline constexpr uint16_t kTableUnused = 0xAAAA;
inline constexpr uint16_t kTableCalculated = 0x7FFF;
inline constexpr uint16_t kTableVariable = 0x7FFE;
inline constexpr uint16_t kTablePlacedCalc = 0x7FFD;
inline constexpr uint32_t kNoFieldId = 0xAAAAAAAAu;

// Data-source type, third engine word and engine table of a table without a
// data source (the two special tables).
inline constexpr uint32_t kNoDataSource = 0x7F00;

inline constexpr uint32_t MakeFieldId(uint16_t table, uint16_t index1) {
    return (static_cast<uint32_t>(table) << 16) | index1;
}
inline constexpr uint16_t FieldIdTable(uint32_t id) { return static_cast<uint16_t>(id >> 16); }
inline constexpr uint16_t FieldIdIndex(uint32_t id) { return static_cast<uint16_t>(id & 0xFFFF); }

// Placed calculated-field instance; entry n (1-based) is FieldId 0x7FFD0000 + n.
struct CalcInstance {
    uint32_t calculatedField;  // 0xAAAAAAAA = free entry
    uint32_t view;
    uint16_t partCode;
    uint32_t partPosition;
    uint32_t remapId;
    uint32_t copyMark;
};

struct CalcInstanceList {
    uint16_t count;
    CalcInstance* entries;
};

// A field's compiled formula block: a 22-byte head, then the byte code.
inline constexpr uint32_t kFormulaHeadSize = 22;
inline constexpr uint8_t kFormulaNotPerRecord = 0x08;  // flags byte at offset 2
inline constexpr uint8_t kFormulaAsWhole = 0x01;
// The flag bits the calculation order builds from the schema (files keep
// none of them): two blocks of one definition may differ only in these.
inline constexpr uint8_t kFormulaDerivedFlags = 0x3B;
inline uint16_t FormulaBaseTable(const uint8_t* block) { return static_cast<uint16_t>(block[0] | (block[1] << 8)); }
inline uint8_t FormulaFlags(const uint8_t* block) { return block[2]; }
inline const uint8_t* FormulaCode(const uint8_t* block) { return block + kFormulaHeadSize; }
// Words of the head (little-endian): the flags word (its low byte is the
// flags byte above), the result size and type, the value buffer (0 in a block
// just read), the extra bytes' count and offset (code length + 22, 0 without
// extra bytes) and the code length.
inline constexpr uint32_t kFormulaFlagsWordAt = 2;
inline constexpr uint32_t kFormulaResultSizeAt = 4;
inline constexpr uint32_t kFormulaResultTypeAt = 8;
inline constexpr uint32_t kFormulaValueBufferAt = 12;
inline constexpr uint32_t kFormulaExtraLengthAt = 16;
inline constexpr uint32_t kFormulaExtraOffsetAt = 18;
inline constexpr uint32_t kFormulaCodeLengthAt = 20;

struct FieldRecord {
    uint32_t dataType;             // ValueType in the low word
    uint32_t width;
    int32_t decimals;              // -1 not fixed, -2 kept from the file
    char name[33];
    uint32_t engineFieldNumber;    // index into the open table's field descriptors
    // Key cache written by the engine.
    ExpressionList* keyList;
    uint16_t keySize;
    uint32_t keyIndex;
    uint16_t entryOptions;
    uint8_t layoutBits;
    uint8_t spare;
    uint16_t storageSize;          // maximum text length, size of a variable's value
    uint16_t optionFlags;
    uint32_t flags;
    uint8_t* formula;              // formula block (calculated fields), or null
    void* summaryDefinition;
    void* furtherDefinition;
    void* autoEnter;
    void* validation;
    char* text;
    void* typedText;
    void* optionRecordA;
    void* optionRecordB;
    void* valueList;
    uint32_t spare4;
    uint32_t indexHandle;
    uint16_t useCount;
    uint32_t remapId;              // replaces the field in one-table name resolution
    uint32_t copyMark;             // the field this one stands for
    // Document file stamps of a calculated field: the CALCTABLE record it
    // was read from or last written to (0: none yet), that record's change
    // count, and bit 0 set when the field changed since (bit 1: the second
    // changed flag).
    uint32_t recordId;
    uint32_t changeCount;
    uint8_t changedFlags;
};

// Engine table handle value of a table that is not open.
inline TableHandle* const kNoEngineTable = reinterpret_cast<TableHandle*>(static_cast<uintptr_t>(kNoDataSource));

// Longest stored table password (bytes).
inline constexpr uint32_t kTablePasswordMax = 32;

struct TableRecord {
    char fileName[260];
    uint32_t dataSourceType;
    uint16_t connectionNumber;
    char displayName[260];
    uint16_t fieldCount;
    uint16_t tableFlags;           // high byte: alias group
    uint32_t storedEngineWords[2];
    ExpressionList* tableExpression;
    char* queryText;
    void* propertyMap;
    uint32_t typeIndex;            // row of the engine's type table
    EngineConnectionRecord* connection;
    uint32_t thirdEngineWord;
    uint32_t fourthEngineWord;
    TableHandle* engineTable;      // null or kNoEngineTable when not open
    void* expressionHolder;
    // Working words of record operations.
    uint16_t recordImageSize;
    uint32_t recordIdSizePlusOne;
    uint32_t recordSize;
    uint16_t recPosOffset;
    int32_t recordCount;           // -1 when not counted
    RecordBuffer* currentRecord;
    FieldRecord* fields;
    uint32_t* idArrays[2];
    uint16_t* calculationOrder;
    uint16_t tableId;
    uint16_t savedMarks;
    uint16_t accessMarks;          // bit 15 read-only
    RecordBuffer* lastRecordImage;
    char* storedText;
    void* temporaryBlock;
    // Record buffer work area (TblAllocRecordBuffer): the current record's
    // block size and the default-value image (moveable blocks).
    uint32_t recordBufferSize;
    RecordBuffer* defaultValues;
    // The default sort order (an expression list, owned; null for none),
    // stored with the table. The keys compiled from it for the engine
    // (owned) with their key size, and the engine index built on them (0
    // for none): made when the sort is set, not stored.
    ExpressionList* defaultSort;
    ExpressionList* sortKeys;
    uint32_t sortKeysSize;
    int32_t sortIndex;
    // Kept from the document file for the next save: a stored sort that is
    // not a whole expression list (a block of the document's segment: u32
    // size, then the bytes; null for none), and the two stored passwords as
    // the engine gives them (wiped when the record is freed).
    uint8_t* sortOrderBlock;
    uint8_t storedPasswordLength[2];
    uint8_t storedPasswords[2][kTablePasswordMax];
    // The table's link word: the table of another document that a copy,
    // import or export pairs it with while it runs (fields keep theirs in
    // their remap id). Cleared with DocResetTableCounters.
    uint32_t counter;
    // The SQL assistant's saved input for a SQL query table (owned; null
    // for none), kept with the query text.
    AsstQueryItem* queryItem;
};

inline bool TableIsOpen(const TableRecord* t) {
    return t && t->engineTable && t->engineTable != kNoEngineTable;
}

struct JoinSide {
    uint16_t tableId;              // 0xAAAA when the join has no usable pair
    uint16_t sideOption;
    uint16_t sideFlags;
    ExpressionList* keyExpression;
    uint32_t expressionExtra;
    uint16_t expressionState;
    uint32_t* fieldIds;            // one FieldId per pair
};

struct JoinRecord {
    JoinRecord* next;
    uint16_t pairCount;
    uint16_t option;
    uint16_t option2;
    JoinSide sideA;
    JoinSide sideB;
    uint32_t counter;              // a mark of the join; cleared with DocResetTableCounters
    uint32_t inlineIds[8];         // the first four ids of each side (kept last: longer id arrays grow the record past it)
};

struct DocumentRecord {
    char name[260];
    uint16_t tableCount;
    uint16_t joinCount;
    uint16_t viewCount;
    uint16_t oldMacroCount;
    uint16_t connectionCount;
    uint16_t formatCount;
    uint16_t findCount;
    uint16_t documentWords[3];
    uint8_t unused[10];
    uint16_t writerWord;
    uint16_t optionBits;           // 0x0200: temporary document
    uint32_t flags;
    uint8_t passwordLength;
    uint8_t password[16];          // masked stored form
    uint32_t accessFlags;
    uint16_t segment;              // sub-allocation segment of the schema
    uint8_t calcTableChanged;
    uint8_t changedFlags;
    uint16_t totalRecordSize;
    void* viewList;
    TableRecord** tables;          // table id t is entry t - 1
    TableRecord* calcTable;        // 0x7FFF, also for 0x7FFD
    TableRecord* variableTable;    // 0x7FFE
    CalcInstanceList* calcInstances;
    JoinRecord* joins;
    uint16_t* joinMatrix;          // tableCount x tableCount, entry [a][b] at (a-1)*n + (b-1)
    void* scratchRow;
    void* oldMacroTable;
    void* connectionList;
    void* formatList;
    void** findArray;
    void* styleArrays;
    void* nameMap;
    void* macros;
    void* sendKeys;
    void* documentInformation;
    void* rootStorage;
    void* documentStream;
    uint16_t layoutReadingCount;
    void* layoutArrays[2];
    void* scriptObject;
    void* viewDataStates;
    uint8_t unused2[4];
    void* privileges;
    uint32_t formatVersion;
    // Document file stamps (saves and shared use).
    uint32_t saveRevision;           // REVISION of the file the document came from
    uint32_t sharedRevision;         // MAREVISION
    struct DocDirectoryEntry* keptViewDirectory;  // as read at load or rebuilt after a save
    uint16_t keptViewCount;
    struct DocDirectoryEntry* keptCalcDirectory;
    uint16_t keptCalcCount;
    uint8_t knownOnDisk;             // 1 once loaded from or saved to its file
    uint8_t forceFullSave;           // the next save writes every section anew
    uint16_t forceFullSaveWord;
    // Kept from the DOCINFO record for the next save: the counters that
    // number new views of each kind, the view shown first and its find.
    uint16_t viewKindCounters[8];
    uint16_t currentViewNumber;
    uint16_t currentFindNumber;
};

inline constexpr uint16_t kDocTemporaryTables = 0x0200;
