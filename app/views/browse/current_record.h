// The current record of a view in browse mode: making a record current,
// bringing one into view, ending the edit of the field in edit, the
// pending record number and the found count the commands go by.
#pragma once

#include <cstdint>

#include "browse_state.h"

namespace browse {

// Status-bar panes the browse code refreshes.
inline constexpr int kPaneRecordState = 3;
inline constexpr int kPaneFoundCounts = 11;
inline constexpr int kPaneRecordNumber = 12;

// Makes a record the current record of the current view (a copy of it):
// with `set` the record is read again when out of its sort order, the
// repeating panels follow, every field object reloads its value and the
// pane is updated; without, only the summaries follow.
void ViewSetCurrentRow(const Row* record, bool set);
// Brings a record into view and makes it current: 1 when shown, 0 when it
// cannot be read again.
int ViewShowRecord(const Row* record, int flags);
// Ends the edit of the field in edit and redisplays the record: 0 when the
// field refuses to end, 1 when ended, 2 when the edit changed the record.
int ViewRefreshRecord(int context, int flags);
// The number of the current record in the found set (-1 not counted).
void ViewSetPendingRecord(int32_t number);
int32_t ViewPendingRecord();
// Counts the current record's number from the first record when it is not
// known; -1 when the current record is not met.
int32_t ViewCountRecordNumber();
// The found set's record count (the main table's when all records show);
// -1 when it cannot be had.
int32_t BrowseFoundCount();
// The count again, read afresh from the table when the view shows the whole
// table and has reached record `reached` past the count kept (-1: the end,
// whose number is not known): another program appended records.
int32_t BrowseFoundCountReaching(int32_t reached);
// The main table of the current view (0 none) and the body panel the core
// moves rows by.
uint16_t BrowseMainTable();
int BrowseBodyPanel();
// A fresh copy of the current row (null without one); the caller frees it.
Row* CopyCurrentRow();
// The field object in edit of the current view (null when none) and the
// field it is bound to (0 none).
views::ObjSlot* FieldInEditSlot();
uint32_t FieldInEditBoundField();
// Sends an object message to every field object of the current page.
void SendToFieldObjects(UINT message, WPARAM wparam, LPARAM lparam);
// Object message 66's word: the field objects take their values from the
// row given.
inline constexpr WPARAM kLoadFromRow = 4096;
// Refreshes a status-bar pane through the views interface.
void RefreshPane(int pane);

}  // namespace browse
