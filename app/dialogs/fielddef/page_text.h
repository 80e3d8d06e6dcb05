// Texts the field definition dialog and its pages share: language strings,
// formulas as text, and a formula edited in the formula dialog.
#pragma once

#include <cstdint>
#include <string>

#include "document_records.h"
#include "platform/win_types.h"

// String `id` of the language bundle ("" for 0 or a missing string, which is reported).
std::string LoadedString(int id);
// A compiled formula as the user reads it ("" for none or when it cannot be shown).
std::string FormulaDisplayText(DocumentRecord* doc, const uint8_t* formula, uint16_t table);
// Runs the formula dialog on `text` (compiled first when it compiles);
// after OK with a formula, `text` is that formula's and true is returned.
bool EditFormulaText(HWND owner, DocumentRecord* doc, uint16_t table, std::string* text);
// The same dialog over a text buffer of `size` bytes, owned by the active
// window: what find mode builds a condition's formula with. A formula that
// would not fit whole is not put back (false).
bool EditFormulaTextInBuffer(DocumentRecord* doc, uint16_t table, char* text, uint32_t size);

// The options column's halves: a default value (kinds 1 to 9) and the
// validation parts, each part joined by the list separator.
std::string AutoEnterOptionsText(const void* autoEnter);
std::string ValidationOptionsText(DocumentRecord* doc, const void* validation);
// Parts joined by the locale's list separator and a blank (empty parts left out).
std::string JoinOptionParts(const std::string& first, const std::string& second);
// The options column's text naming a variable field's type.
std::string VariableTypeText(const std::string& typeName);
