// The document's list of display formats: finding or adding a format,
// editing a field object's format through the format dialog, and renumbering
// the list when objects move to another document or before a save.
#pragma once

#include <cstdint>

#include "format_records.h"

struct DocumentRecord;

namespace records {

// The 1-based number of a format equal to `blob` in the document's list,
// appending a copy when there is none; 0 for an empty blob or when memory
// runs out (the list is then left as it was).
uint16_t FmtFindOrAdd(DocumentRecord* doc, const uint8_t* blob);
// Frees an entry's blob and clears its pointer.
void FmtEntryFree(formats::FormatEntry* entry);

// Shows the format dialog on a copy of format `format` of the document with
// the value kinds of `kindMask` (in and out). When the user accepts a format
// that differs from it, stores it (an empty one as 0) into *result; 1 then,
// else 0.
int FmtEditFieldFormat(DocumentRecord* doc, uint16_t* result, uint16_t format, uint16_t* kindMask);

// The walk over every display format id the objects of a document's views
// hold (object message 73): each id is replaced by what `remap` answers.
using FormatIdWalk = void (*)(DocumentRecord* doc, uint16_t (*remap)(uint16_t formatId));
// Installs the views' walk (null: none). Without one no format is known to be
// in use, and compacting leaves the list as it is.
void FmtSetFormatIdWalk(FormatIdWalk walk);

// The id an object's format id becomes while formats are renumbered.
uint16_t FmtRemapId(uint16_t formatId);
// Runs the walk over the document being renumbered with FmtRemapId.
void FmtRemapAll(DocumentRecord* doc);
// With a target: every format the objects use gets a number in the target's
// list (added there when new) and the objects that number. Without: the list
// keeps only the formats in use, equal ones merged, numbered in first-use
// order.
void FmtCompactFormats(DocumentRecord* doc, DocumentRecord* target);

}  // namespace records
