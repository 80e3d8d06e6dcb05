/*
 * Forwards each libFuzzer input and its size to FuzzFormulaTranslation.
 */
#include "formula_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzFormulaTranslation(data, size); }
