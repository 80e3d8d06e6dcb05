// The macro table of older document files: records of a fixed layout, each
// a name with flags that announce what the macro does (a condition, a view,
// a find, a sort, a command list ...), read into a table and converted into
// macros once every record of the file is in.
#pragma once

#include <cstdint>
#include <vector>

#include "document_records.h"
#include "macro_model.h"

namespace macros {

// Flags of an older record.
inline constexpr uint16_t kOldCondition = 0x1;
inline constexpr uint16_t kOldElseMacro = 0x2;
inline constexpr uint16_t kOldView = 0x4;
inline constexpr uint16_t kOldFind = 0x8;
inline constexpr uint16_t kOldSort = 0x10;
inline constexpr uint16_t kOldBackToStart = 0x20;
inline constexpr uint16_t kOldSet = 0x40;
inline constexpr uint16_t kOldNextMacro = 0x80;
inline constexpr uint16_t kOldCommands = 0x100;
inline constexpr uint16_t kOldNoSort = 0x200;
inline constexpr uint16_t kOldHidden = 0x400;

struct MacOldRecord {
    uint32_t setTarget = 0;
    uint16_t flags = 0;
    int16_t findId = 0;
    int16_t stored = 0;
    int16_t altMacro = 0;
    int16_t nextMacro = 0;
    char name[30] = {};
    char viewName[80] = {};
    uint16_t functionKey = 0;
    ListPtr sort;
    std::vector<uint32_t> commands;
    FormulaPtr condition;
    FormulaPtr setFormula;

    bool IsFree() const { return name[0] == 0; }
};
using MacOldTable = std::vector<MacOldRecord>;

// The conversion table of older command lists (three 16-bit words an
// entry: old command id, 870 + step type, option).
inline constexpr int kResOldCommands = 26994;
inline constexpr int kMsgResourceMissing = 32770;
inline constexpr int kMaxOldRecords = 254;

MacOldTable* MacOldTableOf(const DocumentRecord* doc);
void MacOldTableFree(DocumentRecord* doc);

// One older record (types 12, 14, 15 of files before 0x80000021) into a
// free slot of the document's table; 0 or a status (the slot is cleared).
int MacOldRecordRead(DocumentRecord* doc, uint16_t type, uint32_t version);
// The whole table of the earliest files (before 0x80000004): `count`
// records in one block, then each record's blocks.
int MacOldTableReadAll(DocumentRecord* doc, uint16_t count, uint32_t version);

// Record numbers as stored become positions (references follow).
void MacOldTableRenumber(MacOldTable* table);
// A macro built from record n appended to the document's list: its number;
// -1 for a free record; 0 when the conversion table cannot be loaded.
int MacConvertOldRecord(DocumentRecord* doc, const MacOldRecord& record);

// What the load does once every record is in: older tables converted,
// older Find step texts moved into their named finds, older Find steps
// made Find steps.
int MacFinishLoad(DocumentRecord* doc, uint32_t version);

}  // namespace macros
