// The floating field picker of a view in design: a table combo and the
// table's fields, dragged onto the layout to place field objects (the drag
// list speaks message 1041 with the view window). After a field definition
// it can list just the new fields, which leave it as they are placed.
#pragma once

#include <cstdint>
#include <vector>

#include "document_records.h"
#include "platform/win_types.h"

// The current view's picker window, or null.
HWND FldPickerWindow();
// Whether the current view's picker is shown.
bool FldPickerShown();

// Flag 1: shown at the next idle turn (the reshow flag); flag 0: destroyed.
// Nothing without a current view.
void FldPickerShow(int flag);
// Flag 1: creates the current view's picker unless it has one and shows it
// without activating it when the view is in design (or a grid layout) and
// not in preview. Flag 0: hides and destroys it. 1 when a picker exists
// afterwards with flag 1 (0 with flag 0); 0 without a current view window.
int FldPickerCreate(int flag);
// Clears the reshow flag and hides the picker without destroying it.
void FldPickerHide();
// The same, as views call it when they switch or close.
void FieldListHide();
// View > Field List: shows the picker, or destroys it when it is shown. 1
// when the command ran.
int FldPickerCommand();

// Hands the picker the fields defined last: with some, the picker (made
// when missing) lists just them and dropped ones leave it; `shownBefore`
// tells whether it was shown before the definition (when not, it closes
// once the last one is placed). An empty list returns it to the tables.
void FldPickerOfferNewFields(const std::vector<uint32_t>& fields, bool shownBefore);
// Whether the picker lists new fields now.
bool FldPickerInNewFieldsMode();

// After a field definition: with the document's option to offer new
// fields, the fields carrying the use mark (the ones just created) go into
// the picker of a view in design (or a grid layout); without it the picker
// ends its new-fields work or selects `field`. Every use mark is cleared.
void FldPickerAfterDefine(DocumentRecord* doc, uint32_t field);
// Selects a field in the picker's list (its table chosen first).
void FldPickerSelectField(uint32_t field);
// Clears the use mark of every field of the document.
void FldClearUseMarks(DocumentRecord* doc);
