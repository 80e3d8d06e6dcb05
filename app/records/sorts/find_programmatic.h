// Finds that program code builds condition by condition (charts, grids and
// the assistants: all records whose field equals a clicked value): find
// mode on the current view, one programmatic row whose main-table slot is
// the request row the next conditions go to, then tidied and compiled.
#pragma once

#include <cstdint>

#include "document_records.h"

namespace sorts {

// Find mode on the current view with a request row added; the programmatic
// row (a previous one is freed) stands on the first request row. Nonzero
// on success.
int FindBeginProgrammatic(DocumentRecord* doc);
// Moves the row to the next request row; 1 when there is none.
int FindProgRowIsBlank();
// Adds a request row and moves the row onto it; 1 on success.
int FindProgAddRequest();
// A condition on a field in the row's request (checked by the engine's
// parser first); 1 when stored.
int FindProgSetCondition(uint32_t fieldId, const char* text);
// Tidies and compiles the find, frees the row, leaves find mode; the find's
// index (the caller holds its reference), 0 when it came out empty.
uint16_t FindProgFinish();

}  // namespace sorts
