// Rules of the field definition grid for a field whose type changes or that
// is deleted, over plain facts about the field, its table and the data
// source (the caller asks the engine for them): the refusal or question the
// change meets.
#pragma once

#include "definition_rules.h"
#include "measurements.h"

namespace fields {

// Refusals and questions of type changes and deletes.
inline constexpr int kMsgCalculatedLocked = -9873;   // a locked calculated field stays calculated
inline constexpr int kMsgLockedKindChange = -9871;   // a locked data field keeps a plain kind
inline constexpr int kMsgTypeNotAccepted = -9862;    // the data source cannot use the type
inline constexpr int kMsgNoRestructure = -9881;      // the table cannot be restructured
inline constexpr int kMsgOnlyMemoOrText = -9839;     // storage flag bit 2
inline constexpr int kMsgOnlyMemoOrPicture = -9838;  // storage flag bit 1
inline constexpr int kMsgProtectedTable = -9904;
inline constexpr int kMsgDeleteLocked = 32883;
inline constexpr int kMsgDeleteIndexKey = 32882;
inline constexpr int kMsgDeleteStoredField = 32887;  // OK / Cancel

// Storage flags of a field as the data source keeps it.
inline constexpr uint8_t kStorageMemoOrPicture = 0x02;
inline constexpr uint8_t kStorageMemoOrText = 0x04;

struct FieldChangeFacts {
    int kind = kStringTypeText;       // the row's kind now (144..152)
    bool locked = false;              // option bit 0x20
    bool liveDocument = false;        // the document's tables exist (not a table being made)
    bool existingField = false;       // the live document holds the field
    bool protectedTable = false;      // either protection flag of the table
    bool sourceRestructures = true;   // the data source can restructure tables (capability 9)
    bool tableOpen = false;           // the table is open in the engine
    bool tableRestructures = true;    // the open table allows it (property 16 set or unreadable)
    bool indexKey = false;            // the field is a key of an index
    uint8_t storageFlags = 0;
};

// Whether the data source accepts a data type: mode 1 for a field it is to
// create, mode 2 for a change of an existing one.
using TypeAcceptance = bool (*)(int mode, int kind, void* context);

// The refusal a change of the row's kind to newKind meets (stop), or none.
ChangeVerdict FieldTypeChangeVerdict(const FieldChangeFacts& facts, int newKind, TypeAcceptance accepts,
                                     void* context = nullptr);
// Whether the grid shows the type cell of a data field read-only: its type
// may not change at all (protected table, no restructuring, or a data source
// that does not take its type for a change, or for creation in a table being made).
bool FieldTypeCellReadOnly(const FieldChangeFacts& facts, TypeAcceptance accepts, void* context = nullptr);
// What deleting the row's field meets: a refusal, the OK/Cancel question
// 32887, or nothing. calculatedOrVariable: the field is in table 0x7FFF or 0x7FFE.
ChangeVerdict FieldDeleteVerdict(const FieldChangeFacts& facts, bool calculatedOrVariable);

}  // namespace fields
