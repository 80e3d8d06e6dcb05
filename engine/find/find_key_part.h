// Key parts that read one field, as the find code builds them for the
// indexes it asks drivers for and for its own key sets.
#pragma once

#include <cstdint>

#include "qengine.h"
#include "vlmrexpr.h"

namespace qengine::find {

// The bytes a field's value takes in a key part: a text with its NUL, a
// number 8, a date or time 4, a boolean 2; 0 for a type without a key form.
uint32_t KeyValueBytes(const FieldDescriptor& d);

// Appends an ascending key part reading field `reference` (an engine field
// number, or a document field id) of a field described by `d`. The
// reference's length is the value's size in the key, a text's NUL counted,
// as the name resolver writes every field reference: whoever takes a part's
// size from its code again (exprType, a driver copying the list) then
// finds the size the key is built with. 0, or nonzero when the type has no
// key form or the list cannot grow.
int AppendFieldKeyPart(const FieldDescriptor& d, uint32_t reference, ExpressionList** list);

}  // namespace qengine::find
