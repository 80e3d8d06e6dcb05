// Pattern match, prefix test, capitalisation and the sounds-like key: the
// text functions that the library also exports to the engine and the main
// program (declared in vlmrexpr.h).
#pragma once

#include "vlmrexpr.h"
