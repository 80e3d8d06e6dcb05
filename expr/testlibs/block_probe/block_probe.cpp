// A plug-in that frees and makes blocks through the expression library, so
// that a test can hand blocks across library boundaries.
#include "vlmrexpr.h"

VLMR_EXPORT void ProbeFreeBlock(void* block) { dfreeGFixed(block); }

VLMR_EXPORT void* ProbeAllocBlock(uint32_t size) { return dallocGFixed(size); }
