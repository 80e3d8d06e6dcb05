// The tests' precompiled header: GoogleTest beside the standard headers.
#include "std.h"

#include <gtest/gtest.h>
