// Exported interface of the expression library (libvlmrexpr.so): start-up,
// value conversions and comparisons, and the memory blocks that any
// deliverable may free.
#pragma once

#include <cstdint>

#include "expr_types.h"
#include "platform/win_types.h"
#include "vlmr_export.h"

// --- Memory blocks -------------------------------------------------------
// Blocks that carry their own memory handle in the 4 bytes in front of them,
// so that any deliverable can free or resize them from the address alone.
VLMR_EXPORT void* dallocGFixed(uint32_t size);                 // zero-filled; null when out of memory
VLMR_EXPORT void* dfreeGFixed(void* block);                    // null allowed; returns null
VLMR_EXPORT int dreallocGFixed(void** block, uint32_t size);   // 0 or -1000; size 0 frees
VLMR_EXPORT void* dallocFixed(uint32_t size);                  // fixed local block, not zeroed
VLMR_EXPORT void* dfreeFixed(void* block);
// Handle-and-pointer blocks.
VLMR_EXPORT int dallocG(HGLOBAL* handle, void** pointer, uint32_t size);  // zero-filled, locked
VLMR_EXPORT int dfreeG(HGLOBAL handle);
VLMR_EXPORT int dalloc(HLOCAL* handle, void** pointer, uint32_t size);
VLMR_EXPORT int dfree(HLOCAL handle);

// --- Start-up --------------------------------------------------------------
// callerLibrary: the caller's language bundle (Yes/No texts, character table).
// language: two-letter code; the library's own bundle falls back to English.
VLMR_EXPORT int ExprInit(HMODULE callerLibrary, ExpressionSettingsRecord** settings,
                         ExpressionCallbackTable** callbacks, int unused, const char* language);
VLMR_EXPORT int ExprExit(void);
VLMR_EXPORT int jpncmp(void);  // same entry as ExprExit

// --- Comparison ------------------------------------------------------------
// Flagged values: one flag byte (0x80 = blank) followed by the value bytes.
VLMR_EXPORT int CmpValues(const void* a, const void* b, uint32_t type, int caseSensitive);
VLMR_EXPORT int CmpValues2(const void* a, int blankA, const void* b, int blankB, uint32_t type,
                           int caseSensitive);

// --- Conversions -----------------------------------------------------------
VLMR_EXPORT double atodouble(const char* text, int lengthLimit, int decimals, int* error);
VLMR_EXPORT char* doubletoa(double value, int width, char* buffer);
VLMR_EXPORT uint32_t atodate(const char* text, int* error);
VLMR_EXPORT char* datetoa(uint32_t day, int bufferLength, char* buffer, int* error, int forceFourDigitYear);
VLMR_EXPORT uint32_t toDate(int year, int month, int day);
VLMR_EXPORT int convDate(uint32_t dayNumber, int* year, int* month, int* day);
VLMR_EXPORT uint32_t atotime(const char* text, int* error);
VLMR_EXPORT char* timetoa(uint32_t time, int bufferLength, int parts, char* buffer, int* error);
VLMR_EXPORT uint32_t toTime(int hours, int minutes, int seconds, int hundredths);
VLMR_EXPORT int convTime(uint32_t time, int* hours, int* minutes, int* seconds, int* hundredths);
VLMR_EXPORT int atobool(const char* text);
VLMR_EXPORT char* booltoa(int value, char* buffer, int bufferLength);
VLMR_EXPORT uint32_t atoword(const char* text, int length);
VLMR_EXPORT uint32_t atodword(const char* text, int length);
// Always 0; *error is 1 when the value cannot be converted (nothing written).
VLMR_EXPORT int ConvertVal(uint32_t sourceType, int sourceBlank, const void* source,
                           const ConversionTarget* target, int* error, void* destination);
VLMR_EXPORT int exprGetValue(uint32_t type, BooleanTexts* texts);
