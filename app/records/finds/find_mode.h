// Find mode: the find being edited in the current view, its request rows,
// the conditions typed into fields (each checked by the engine's parser
// when typed), tidying and compiling the requests when find mode ends, and
// the texts the find-mode operator commands insert.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "find_services.h"

struct EngineFind;

namespace finds {

// Messages: out of memory; a request that does not compile.
inline constexpr int kMsgOutOfMemory = 32800;
inline constexpr int kMsgBadRequest = 33016;

// Appends an empty request row to the find-mode find (tidied first), or
// makes a new find of one row the view's find-mode find; find mode on.
// The find's index, 0 (with message 32800) when out of memory.
uint16_t FindAddRequestRow();
// Enters find mode on find n (a copy with its conditions rebuilt) or on a
// new find (n 0); in find mode the same as FindAddRequestRow.
uint16_t FindEnterFindMode(uint16_t index);
// The view's own entry into find mode on a copy of find n (0: a new
// request), as its find command enters it (the view shown for typing, the
// first field in edit), 1 when entered; and its way out, as Esc leaves it
// (the request typed dropped unless a name holds it, the view back in
// browse). Installed by browse mode; without them FindEnterFindMode and
// the mode bit alone.
using ViewFindModeEntry = int (*)(uint16_t index);
using ViewFindModeExit = void (*)();
void InstallViewFindModeEntry(ViewFindModeEntry entry, ViewFindModeExit exit);
int ViewEnterFindMode(uint16_t index);
void ViewLeaveFindMode();
// Adds request `request` (1-based) of a conditions find as a new request
// row of the find-mode find; its index, 0 when nothing was added.
uint16_t FindAddEngineConditions(EngineFind* engineFind, uint16_t request);
// Drops empty cells and rows of the find-mode find and, with compile,
// compiles it; its index, 0 when it became empty (or did not compile:
// message 33016) and was cleared.
uint16_t FindTidyCurrent(bool compile);
// The number of request rows of the current view's find-mode find; 0
// without one.
uint16_t FindModeRequestRows();
// Stores a condition typed into a field in the request row the row buffer
// shows (a text of blanks clears it); 1 on success, 0 when the text was
// refused (reported) or there is no find-mode find.
int FindSetFieldCondition(Row* row, uint32_t fieldId, const char* text);
// 1 when the engine parses the text as a condition on the field; with
// report a refusal is shown through ReportError. -1000 out of memory.
int FindCheckConditionText(DocumentRecord* doc, const char* text, uint32_t fieldId, bool report);

// The text a find-mode operator command (3800 to 3815) inserts; its length,
// 0 for other ids. For 3815 `buffer` holds the edit box's text on entry
// and the formula built from it on return.
int FindOperatorText(int command, char* buffer, int size);
// Opens the formula dialog on the text; true when the text was replaced by
// the formula built there.
bool FindEditFormulaText(char* text, int size);

}  // namespace finds
