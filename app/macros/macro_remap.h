// The field ids a document's macros store, renumbered after the document's
// fields or tables moved.
#pragma once

#include <string>

#include "document_records.h"
#include "macro_model.h"

namespace macros {

// Every step of every macro of `list` follows the links of `source` (the
// schema the ids were written against): a Set step's target field (none
// when it went), the formulas of Run and Set steps, Sort steps (parts on a
// field that went are removed), the find lists of older Find steps, and
// the "<<id>>" field references of step texts (a reference to a field that
// went names none, so a run reports it instead of reading another field).
void MacRemapFieldIds(AMacroArray* list, const DocumentRecord* source);

// The steps checked against the document's fields as they are now: a Set
// step's target on a field that went (or on a picture) names none, the
// formulas of Run and Set steps take their fields' types (a reference to a
// field that went is dropped), and a text's "<<id>>" reference to a field
// that went names none.
void MacCleanAfterRemap(AMacroArray* list, DocumentRecord* doc);

// The "<<id>>" references of one text renumbered; texts without
// references are left alone.
void MacRemapTextFieldRefs(std::string* text, const DocumentRecord* source);

}  // namespace macros
