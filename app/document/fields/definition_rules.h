// Rules of the field definition grid over plain rows: reading the size cell
// against the data source's limits, and the question or refusal a change of
// a stored field meets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "document_records.h"

namespace fields {

inline constexpr uint16_t kNoLimit = 0xFFFF;

// What the data source allows, per field type code 0..6.
struct TypeLimits {
    uint16_t maxSize[7] = {kNoLimit, 254, 8, 8, 10, 1, 10};
    uint16_t maxDecimals[7] = {15, kNoLimit, kNoLimit, kNoLimit, kNoLimit, kNoLimit, kNoLimit};
    uint16_t numberMaxSize = 20;  // digits; kNoLimit: numbers have no size
};

// Statuses and messages of a size cell that cannot be taken.
inline constexpr int kSizeBad = -5016;          // message 33197
inline constexpr int kSizeTooManyDecimals = -5017;  // message 33198
inline constexpr int kSizeZeroNumber = -5538;   // message 33309
inline constexpr int kMsgSizeBad = 33197;
inline constexpr int kMsgSizeTooManyDecimals = 33198;
inline constexpr int kMsgSizeZeroNumber = 33309;
inline constexpr size_t kSizeCellMax = 66;

struct SizeCell {
    int size = 0;
    int decimals = -1;
    char text[kSizeCellMax + 1] = {};  // the cell as it is to be shown again
};

// The message that goes with a size status (0 for 0).
int SizeMessage(int status);
// Reads the size cell of a row of kind `kindId` (144..152): 0 with size,
// decimals and the rewritten cell, or a status. noSizeText is string 9508.
int FieldSizeFromCell(const char* cell, int kindId, const TypeLimits& limits, const char* noSizeText, SizeCell* out);

// A change to a field the stored table holds.
struct StoredChange {
    int storedKind, storedSize, storedDecimals;    // the field in the table on disk
    int workingSize, workingDecimals;              // in the working copy before this change
    int newKind, newSize, newDecimals;
    bool indexKey = false;                         // the field is a key of an index
    bool locked = false;                           // option bit 0x20
    bool groupware = false;
};
struct ChangeVerdict {
    int message = 0;      // 0: nothing to ask
    bool stop = false;    // a refusal; else an OK/Cancel question
};
ChangeVerdict FieldStoredChangeVerdict(const StoredChange& change);

// A row's name against the other fields of its table, compared by the data
// source's name rule (nonzero when two names are the same field name).
inline constexpr int kMsgNameClash = 33380;
using FieldNameCompare = int (*)(int typeIndex, const char* a, const char* b);
int EngineFieldNameCompare(int typeIndex, const char* a, const char* b);
// 33380 when another field of the table (not fieldId; 0 for a new row)
// already has the name, else 0.
int FieldNameClash(DocumentRecord* doc, uint16_t tableId, uint32_t fieldId, const char* name,
                   FieldNameCompare compare = &EngineFieldNameCompare);

}  // namespace fields
