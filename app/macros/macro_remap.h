// The field ids a document's macros store, renumbered after the document's
// fields or tables moved.
#pragma once

#include <string>

#include "document_records.h"
#include "macro_model.h"

namespace macros {

// Every step of every macro of `list` follows the links of `source` (the
// schema the ids were written against): a Set step's target field (none,
// and no formula, when it went or became a calculated field), the formulas
// of Run and Set steps, Sort steps (parts on a field that went are
// removed), the find lists of older Find steps, the field maps of Export
// and Import steps' settings (an export whose field went loses its
// settings and asks again), and the "<<id>>" field references of step
// texts (a reference to a field that went names none, so a run reports it
// instead of reading another field).
void MacRemapFieldIds(AMacroArray* list, const DocumentRecord* source);

// The steps checked against the document's fields as they are now: a Set
// step whose target went (or is a picture) names none and loses its
// formula, the formulas of Run and Set steps take their fields' types (a
// reference to a field that went is dropped), a Sort step's parts on a
// field that went (or a picture) are removed (its list freed when none is
// left), an older Find step's inline find is re-typed (a step whose find
// lost every field becomes a Find step that asks), an Export step whose settings take a field that went loses them,
// and a text's "<<id>>" reference to a field that went names none.
void MacCleanAfterRemap(AMacroArray* list, DocumentRecord* doc);

// The "<<id>>" references of one text renumbered; texts without
// references are left alone.
void MacRemapTextFieldRefs(std::string* text, const DocumentRecord* source);

}  // namespace macros
