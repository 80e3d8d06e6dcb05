// The evaluator's value stack (220 cells, shared with the built-in functions
// and nested evaluations) and the in-place conversions of one cell.
#pragma once

#include <cstdint>

#include "expr_types.h"

namespace expr {

int StackDepth();
ValueCell* StackCell(int index);  // 0 = bottom
ValueCell* StackTop();
// A new cell on top (blank number); null when the stack is full (-2005).
ValueCell* PushCell();
// Pops the top cell, releasing its text slot.
void PopCell();
// Pops cells down to `depth`, releasing their text slots.
void UnwindStack(int depth);
void ResetValueStack();
// Called by the text slots when a slot's text moves.
void MoveStackTexts(int slot, const char* from, char* to);

// --- Cell values --------------------------------------------------------
void ReleaseCellText(ValueCell& c);
void SetBlank(ValueCell& c, uint32_t type);
void SetNumber(ValueCell& c, double v);
void SetWord(ValueCell& c, uint32_t type, uint32_t v);  // date or time
void SetBoolean(ValueCell& c, int16_t v);
int16_t BooleanOf(const ValueCell& c);
// A text cell that refers to text outside the slots (literal, memo).
void SetTextRef(ValueCell& c, const char* text, uint32_t length);
// A text cell with a copy of the text in a slot; false (-2000) when there is
// no room, the cell then being a blank text.
bool SetTextCopy(ValueCell& c, const char* text, uint32_t length);

// --- Conversions in place; a blank cell stays blank and only changes type.
// They return 0 or -2000 (no room for a converted text).
int ToNumberCell(ValueCell& c);
int ToTextCell(ValueCell& c);
int ToDateCell(ValueCell& c);
int ToTimeCell(ValueCell& c);
int ToBooleanCell(ValueCell& c);
int ConvertCell(ValueCell& c, uint32_t type);

}  // namespace expr
