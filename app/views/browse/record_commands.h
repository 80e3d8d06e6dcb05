// Record commands of browse and find mode: new and duplicate records, find,
// find again, show all, refind, go to a record, sort by the field in edit,
// revert, export, inserting today's date, the time or the previous
// record's value into the field in edit; the current row of list views.
#pragma once

#include <cstdint>

#include "browse_state.h"
#include "platform/win_types.h"

namespace browse {

inline constexpr int kMsgFindEmptyBands = 55600;
inline constexpr int kMsgFindAgainEmptyBands = 55601;
inline constexpr int kMsgExportInPrintLook = 55605;
inline constexpr UINT kCmdFind = 4401, kCmdFindAgain = 4414, kCmdFindRequest = 4423;
inline constexpr UINT kCmdNewRecord = 4405, kCmdDuplicateRecord = 4416, kCmdNewRecordScript = 4421;
inline constexpr UINT kCmdSortDescending = 4398, kCmdSortAscending = 4399;
inline constexpr UINT kCmdInsertDate = 4609, kCmdInsertPrevious = 4613, kCmdInsertTime = 4614;

// New record (4405, 4421) or a duplicate of the current one (4416) in a
// panel (0: the one the command chooses); 1 when started.
int ViewNewRecord(UINT command, int panel);
// The first shown row of a repeating panel once its new row `row` (0-based
// from the panel's first record) must be visible: the panel scrolls only
// when the row lies past its shown rows, leaving it the last one shown.
uint16_t PanelFirstRowForNewRow(uint16_t row, uint16_t shown, uint16_t firstRow);

// Find (4401, 4423: a new request; 4414: the current find again).
int ViewFindCommand(UINT command);
// Find mode as the find command enters it, on a copy of find `find` (0: a
// new request); Find Again takes the found set's find instead. 1 when entered.
int ViewEnterFindModeOn(UINT command, uint16_t find);
int ViewShowAllRecords();
int ViewRefindCommand();
// Asks for a record number (or a page number in print look) and goes there.
int ViewGotoRecordCommand();
// Goes to record n as the go-to dialog does: 1 the first, the count the
// last record, else that record.
int ViewGotoEnteredNumber(int32_t n, int32_t count);
// Sorts the found set by a field (0: the sort dialog), descending for 4398.
int ViewSortCommand(UINT command, uint32_t fieldId);
// Escape: the record's edit reverted (a new record dropped), find mode
// cancelled.
int ViewRevertRecord();
int ViewExportCommand();
// Inserts a value into the field in edit: replaces its text (and tabs on)
// for a date into a date field, a time into a time field and a previous
// value; inserts at the caret for a date or time into text.
int FldInsertValueCommand(UINT command);
// The text a value command gives for a field type (kValue*): empty when
// the command does not apply to it. `previous` is the formatted previous
// value; `replace` says whether the whole text is replaced.
bool InsertValueText(UINT command, uint32_t fieldType, const char* previous, char* text, int size, bool* replace);

// Makes a row the current row (the old record committed first) and brings
// it into view: a list's page row, or row `rowNumber` of a repeating panel
// (`panel` as panel walks number them).
int ViewSelectRow(const Row* record, int panel, uint16_t rowNumber);

}  // namespace browse
