// Moving through the found set of the current view, deleting, reverting and
// replacing records, and the small commands of the field in edit (undo,
// select all, Enter).
#pragma once

#include <cstdint>

#include "browse_state.h"
#include "macro_step_value.h"
#include "platform/win_types.h"

namespace browse {

// Messages.
inline constexpr int kMsgDeleteRecord = 32913;
inline constexpr int kMsgDeleteFoundRecords = 32914;
inline constexpr int kMsgImportInPageView = 55604;
// Macro recorder steps and codes.
inline constexpr int kStepNavigate = app::kMacroStepNavigate;
inline constexpr int kStepDeleteFound = 4;
inline constexpr int kCodeNext = app::kNavigateNext, kCodePrevious = app::kNavigatePrevious,
                     kCodeGoto = app::kNavigateGoto, kCodeFirst = app::kNavigateFirst, kCodeLast = app::kNavigateLast;
// Commands.
inline constexpr UINT kCmdDeleteRecord = 4406;
inline constexpr UINT kCmdRevertRecord = 4407;
inline constexpr UINT kCmdDeleteRecord2 = 4422;
inline constexpr UINT kCmdDeleteFound = 4417;
// Delete flags: bit 1 asks no question (and reports no errors).
inline constexpr int kDeleteNoQuestion = 0x1;

// Navigation: 1 when done (no current record counts as done), 0 when it
// failed or the commit was refused; the current record then stays.
int ViewNextRecord();
int ViewPrevRecord();
int ViewFirstRecord();
int ViewLastRecord();
// Tab past the last field (direction 1) or Shift+Tab before the first
// (-1): the next or previous record as those commands go there, the record
// number kept, no macro step of its own (the recorder has the key). True
// when the record changed.
bool StepRecordForTab(int direction);
// Goes to record n of the found set (1-based).
int ViewGotoRecord(int32_t n);
// Goes to record n of a page (forms: record `page`).
int ViewGotoRecordNumber(int32_t page, int32_t n);

// Deletes (4406, 4422) or reverts (4407) the current record or the marked
// ones; 1 when done.
int ViewDeleteRecord(UINT command, int flags);
// Deletes every record of the found set after a question (4417).
int ViewDeleteFoundRecords(bool ask);
int RecDeleteAllFound();

// Replace Field Contents (4415): the replace dialog, preset from the field
// in edit, chooses the field and the text; then every found record gets it.
// 0 when cancelled.
int ViewReplaceFieldContents();
// Replaces a field's value in every found record with a text or the value
// of a formula: 1 (also when a formula does not compile: nothing changed),
// 0 when a record refused the value.
int ViewReplaceFieldInFound(uint32_t fieldId, const char* text, bool formula);

// Opens every table of the document again, runs the view's find and shows
// the same record again when it can still be read (4404).
int ViewReopenData();

// Imports records into the view's table (4006): the record committed, the
// import run outside page view, the found set bound again when records
// came; 55604 in page view. 1 when records were imported.
int ViewImportRecords();

// Select all (4205), undo (4201) and Enter (3403).
int ViewSelectAllRecords();
int ViewUndoEdit();
int ViewEnterCommand();

}  // namespace browse
