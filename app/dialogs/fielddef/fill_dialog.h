// Replace Field Contents: the dialog that asks which field of the found
// records gets which value or formula, checked against the field's type,
// and the count of fields of the current layout that can be filled.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "placed_fields.h"
#include "platform/win_types.h"


// The dialog (template 32753) on the document: the field in and out, the
// preset text or null, the formula flag out. The chosen text in a global
// block (possibly the preset block itself), null when cancelled. The
// runner of DlgReplaceField.
HGLOBAL FillDialogRun(DocumentRecord* doc, uint32_t* fieldId, HGLOBAL text, int* formula);

// Whether a compiled formula's result of type `result` may fill a field of
// type `field`: text results fit anything; a number field refuses dates and
// times; a date or time field takes only dates and times.
bool FillResultSuitsField(uint32_t result, uint32_t field);
