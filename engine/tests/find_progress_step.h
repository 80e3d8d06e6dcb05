// The engine's progress tick for find tests: one engine serves the whole
// process, so the tick asks whatever step the current test set (none: go on).
#pragma once

inline int (*g_findProgressStep)() = nullptr;
inline int FindProgressStep() { return g_findProgressStep ? g_findProgressStep() : 0; }
