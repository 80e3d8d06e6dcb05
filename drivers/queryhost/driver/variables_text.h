// The encoded variables text: per variable "%02d%s%05d%s" (name length,
// name, value length, value), one after another.
#pragma once

#include <string>

#include "variable_pool.h"

namespace lqkld_driver {

// Adds the text's variables to the pool (as values when `asValues`, else as
// second values); 0, or -2008 for a length past the text or a name longer
// than 18 characters (the pool then holds those before it).
int DecodeVariablesText(const std::string& text, bool asValues, lqkld::AKccVariablePool& pool);
// The pool in its order; false when a name or value does not fit its length field.
bool EncodeVariablesText(const lqkld::AKccVariablePool& pool, std::string& text);

}  // namespace lqkld_driver
