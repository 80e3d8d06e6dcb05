// State the expression library keeps for the whole process: the settings
// record and callback table of the last start, and the working areas shared
// by scanner, parser and evaluator.
#pragma once

#include <cstddef>

#include "expr_types.h"

namespace expr {

inline constexpr int kTextSlotCount = 180;
inline constexpr int kValueStackCells = 220;
inline constexpr size_t kTokenTextInitialSize = 1024;
inline constexpr size_t kKeyWorkInitialSize = 512;

struct WorkingAreas {
    char** textSlots = nullptr;       // kTextSlotCount pointers into tokenText
    ValueCell* valueStack = nullptr;  // kValueStackCells cells
    char* tokenText = nullptr;
    size_t tokenTextSize = 0;
    uint8_t* keyWork = nullptr;
    size_t keyWorkSize = 0;
};

// The record of the last ExprInit; before it, a zeroed record so that a call
// out of order reads neutral settings instead of crashing.
ExpressionSettingsRecord& Settings();
void SetSettings(ExpressionSettingsRecord* record);
ExpressionCallbackTable* Callbacks();
void SetCallbacks(ExpressionCallbackTable* table);
// The working areas of the one evaluation state; inline, as the
// evaluator reaches them several times per value of every record.
extern WorkingAreas g_areas;
inline WorkingAreas& Areas() { return g_areas; }
// The scanner's word table: the texts of "and", "not" and "or" in this order,
// paired with its token codes 261, 267 and 260.
const char** WordOperatorTexts();

// Locale characters with the fallback used while the main program has not
// written its locale yet (the record starts zeroed).
char DecimalSeparator();
char DateSeparator();
char TimeSeparator();

}  // namespace expr
