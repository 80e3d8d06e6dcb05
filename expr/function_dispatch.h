// The dispatcher of built-in functions (op 15 for every function that is no
// running summary). Functions are entries of one table; adding a function is
// adding its handler and its row, nothing else changes.
#pragma once

#include <cstdint>

#include "expr_types.h"

namespace expr {

// The arguments of one call on the value stack, first argument first. The
// handler leaves the result in args[0]; the dispatcher pops the others. A
// function without arguments gets one blank number cell for its result.
struct FunctionCall {
    ValueCell* args;
    int count;
    void* userData;
};
using FunctionHandler = int (*)(FunctionCall& call);

struct FunctionEntry {
    int number;
    FunctionHandler handler;
};

// Runs function `number` on the top `count` cells; 0 or an error code.
int CallFunction(int number, int count, void* userData);

// The running summaries: pushes the value of summary `number` read from its
// part of the caller's summary state.
int PushSummaryValue(int number, const uint8_t* state);

}  // namespace expr
