// The formula translator over byte code of known length, each formula it
// writes compiled by the client stand-in (loaded once from the plug-in
// folder): an output the client cannot read, or a refusal the callers do
// not know, aborts.
#pragma once

#include <cstddef>
#include <cstdint>

int FuzzFormulaTranslation(const uint8_t* data, size_t size);
