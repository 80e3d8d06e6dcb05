// The field list: the one chooser of an ordered list of fields, each with
// a direction (a sort order). It runs as the modal dialog of template 32714
// and as a pane inside other windows, whose procedures call the handlers
// below with the same control ids.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "platform/win_commctrl.h"
#include "platform/win_types.h"

struct ExpressionList;

// What the caller asks of the field list. The field list frees the set it
// replaces in `sets` and stores the new one; the caller owns the array and
// frees what is left in it.
struct FieldListRequest {
    uint16_t mode = 1;        // 2: one set per table, data fields only; 3: no summaries
    uint16_t table = 1;       // the table shown first; mode 2: the table whose set is edited
    int16_t setCount = 1;     // entries of `sets` (not read by the field list)
    ExpressionList** sets = nullptr;  // mode 2: entry table - 1, else entry 0
    int32_t lastSummary = 0;  // scratch: the summary last picked in the summary list
};

inline constexpr uint16_t kFieldListPerTable = 2;
inline constexpr uint16_t kFieldListNoSummaries = 3;

// Runs template 32714 modally on the request: 1 after OK, 0 after Cancel,
// -1 when the dialog cannot be shown.
int FldListDialogRun(FieldListRequest* request);
// The sort command's runner (DlgFieldListRunner): the dialog on a copy of
// `start`; IDOK with the new sort in *chosen (null when nothing was
// chosen), IDCANCEL, or -1.
INT_PTR FldListRunForSort(int templateId, int mode, uint16_t table, const ExpressionList* start,
                          ExpressionList** chosen);

INT_PTR CALLBACK FldListDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT FldListDlgHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The handlers a hosting pane calls itself. A host forwards OK as command 1
// with a null control window: the set is built and stored, no dialog ends.
BOOL FldListInitDialog(HWND window, FieldListRequest* request);
void FldListHandleMessage(HWND window, int id, HWND control, int code);
LRESULT FldListOnNotify(HWND window, const NMHDR* header);
void FldListOnDestroy(HWND window);
void FldListShowChosen(HWND window, int listId, int summaryListId, FieldListRequest* request);
void FldListUpdateButtons(HWND window, HWND iconControl);
void FldListPostRemove(HWND window);
// Fills the placement combo of a summary field; the placement list slot is
// the field list's own (the argument is kept for hosts that name it).
void FldListFillFields(HWND window, uint32_t fieldId, void* slot, int comboId, int listId);

// The chosen fields as a sort. With a window: the items of list view
// `listId` with their directions, stored in the request's slot (the set it
// replaces freed; null when nothing went in). Without one: the first
// `count` ids of `fieldIds` with `directions` (all 0 when null); a new set
// that nothing went into is freed and null returned. A field already in the
// set counts once; one that cannot be a key is named to the user and left out.
ExpressionList* FldListBuildExprSet(HWND window, int listId, const uint32_t* fieldIds, uint32_t count,
                                    const uint32_t* directions, ExpressionList* set, FieldListRequest* request);

// 1 when every placement of the summary on the current layout has its
// instance (table 0x7FFD) among the items of the icon control, else 0.
int FldListAllPlacementsChosen(HWND iconControl, uint32_t calcField);
