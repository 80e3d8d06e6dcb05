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
VLMR_EXPORT uint32_t dsizeGFixed(const void* block);           // bytes the block holds; 0 for null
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
// A year below 100 placed in the two-digit-year window the date texts use;
// other years unchanged.
VLMR_EXPORT int exprWindowYear(int year);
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

// --- Formulas ----------------------------------------------------------------
// Compiles formula text into byte code. codeLength: in the capacity of `code`,
// out the length used. summaryStateSize: null forbids summary functions.
// errorPosition: characters of the longest correct beginning. Returns 0, a
// negative code, or a positive message id for unbalanced text.
VLMR_EXPORT int exprParse(const char* text, uint32_t* codeLength, uint8_t* code, ExprNameResolverFn resolver,
                          uint32_t* summaryStateSize, uint32_t* errorPosition, void* userValue);
// Runs byte code for one record; the result is written only on success.
VLMR_EXPORT int exprEval(const uint8_t* code, ExprResult* result, ExprFieldFn fieldCallback, void* summaryState,
                         void* userData);
// A field callback that wrote a text value at `text` (the place it was
// given) may tell its length here before it returns: the evaluator then
// takes it instead of counting the text again.
VLMR_EXPORT void exprFieldTextLength(const void* text, uint32_t length);
VLMR_EXPORT int exprIsCaseSens(const uint8_t* code);
VLMR_EXPORT int exprSetCase(uint8_t* code, ExprCaseQueryFn callback, void* userValue);

// --- Display formats -----------------------------------------------------------
// bufferSize counts the NUL. Returns 0, -2003 (no valid date) or -2000.
VLMR_EXPORT int DateFormat(const char* format, uint32_t dayNumber, int bufferSize, char* buffer);
// Returns the output length + 1 (1 for an empty output). bufferSize counts
// the NUL; an output that does not fit is written as stars.
VLMR_EXPORT int NumFormat(const char* format, double value, char* buffer, int bufferSize);
VLMR_EXPORT const char* NumFmtMaxDigit(const char* format, int* sectionLength);
VLMR_EXPORT int ConvNumFmtFrm(char* format);
VLMR_EXPORT int ConvDateFmtFrm(char* format);
VLMR_EXPORT int exprFmtCvt(uint8_t* code, int convertNumberFormats);
// Whether `length` bytes of code from outside (a file) hold whole operations
// up to and including an end operation, so that the walks above stay inside.
VLMR_EXPORT int exprCodeFits(const uint8_t* code, uint32_t length);

// --- Type inference, display and field references ------------------------------
// Value type and key length of what the code yields; 0 or -1038.
VLMR_EXPORT int exprType(const uint8_t* code, uint32_t* valueType, uint32_t* length);
VLMR_EXPORT int exprUsesFld(const uint8_t* code, uint32_t fieldId);
// Calls `callback` for each field reference in code order; its first nonzero
// result stops the walk and is returned.
VLMR_EXPORT int exprFindFld(uint8_t* code, ExprFieldRefFn callback, void* userData);
// As exprFindFld, but returns the number of the first function met whose value
// does not follow from the record alone (random, today, summaries, time, 85).
VLMR_EXPORT int exprFindFldSpecial(uint8_t* code, ExprFieldRefFn callback, void* userData);
// 0 and the field id when the code is one field reference, else -3001.
VLMR_EXPORT int GetExprField(const uint8_t* code, uint32_t* fieldId);
// Formula text of the code. size: in the room of `buffer` (NUL included), out
// lowered by the characters written. 0, -2000, -2003 or the name callback's error.
VLMR_EXPORT int exprDisplay(const uint8_t* code, uint32_t* size, char* buffer, ExprFieldNameFn nameCallback,
                            void* userData);
VLMR_EXPORT int exprCreateTree(const uint8_t* code, ExprFieldNameFn nameCallback, void* userData,
                               ExpressionTree** tree);
VLMR_EXPORT int exprDestroyTree(ExpressionTree* tree);

// --- Expression lists ------------------------------------------------------------
// Operations that may move a list take the address of the caller's pointer.
VLMR_EXPORT int exprCreateS(ExpressionList** list);
VLMR_EXPORT int exprAddS(const uint8_t* code, uint32_t codeLength, uint32_t valueType, uint32_t valueLength,
                         uint32_t ascending, ExpressionList** list);
VLMR_EXPORT int exprInsPartS(ExpressionList** list, uint32_t position, const uint8_t* code, uint32_t codeLength,
                             uint32_t valueType, uint32_t valueLength, uint32_t ascending);
VLMR_EXPORT int exprDelPartS(ExpressionList* list, uint32_t part);
VLMR_EXPORT int exprDelS(ExpressionList* list);
VLMR_EXPORT uint32_t exprSizeS(const ExpressionList* list);
// The number of parts of the list (0 for none).
VLMR_EXPORT uint32_t exprCountS(const ExpressionList* list);
// Evaluates every part into the library's key work buffer (valid until the
// next call); *key receives its address.
VLMR_EXPORT int exprEvalS(const ExpressionList* list, ExprFieldFn fieldCallback, void* userData, uint8_t** key);
// The order of two key buffers of `list`: -1, 0 or 1, part by part, blanks
// first, descending parts reversed.
VLMR_EXPORT int exprCmpValS(const void* keyA, const void* keyB, const ExpressionList* list);
VLMR_EXPORT int exprConvertValS(const void* sourceKey, void* targetKey, const ExpressionList* sourceList,
                                const ExpressionList* targetList);
VLMR_EXPORT int exprIsBlankS(const ExpressionList* list, const void* key);
VLMR_EXPORT int exprCmpS(const ExpressionList* a, const ExpressionList* b);  // 0 same, -1 different
// The parts of `list` that a table can evaluate (see the callback table).
// tableSet may be null; documentRecord begins with a DocumentRecordHead.
VLMR_EXPORT int exprExtractS(const ExpressionList* list, uint32_t tableId, ExpressionList** newList,
                             uint8_t** tableSet, const void* documentRecord);
VLMR_EXPORT int exprUsesFldS(const ExpressionList* list, uint32_t fieldId);
// Runs the callback over each part's field references, then infers and stores
// each part's value type and length.
VLMR_EXPORT int exprFindFldS(ExpressionList* list, ExprFieldRefFn callback, void* userData);
VLMR_EXPORT int exprSetCaseS(ExpressionList** list, ExprCaseQueryFn callback, void* userValue);
VLMR_EXPORT int GetSortField(const ExpressionList* list, uint32_t* fieldId, uint32_t* ascending, int part);
// The compact layout of the dBASE index file: a block from dallocGFixed, or
// null for an empty list or no memory.
VLMR_EXPORT uint8_t* SortExprToSortExpr3(const ExpressionList* list);
VLMR_EXPORT ExpressionList* exprConvertS_From302(const uint8_t* compact);

// --- Built-in text helpers and running summaries --------------------------------
// 1 when `text` matches `pattern`: "*" any run, "?" one character, "\"
// makes the next "*", "?" or "\" literal; in SQL mode "%" and "_" without
// an escape.
VLMR_EXPORT int cmpLike(const char* text, const char* pattern, int sqlMode, int caseSensitive);
// No double-byte pattern match is provided: always 0.
VLMR_EXPORT int cmpLikeJpn(const char* text, const char* pattern, int sqlMode, int caseSensitive);
// 1 when `text` begins with `prefix`; both texts are left as they were.
VLMR_EXPORT int CmpPrefix(const char* prefix, int prefixBlank, const char* text, int textBlank, int caseSensitive,
                          int evaluatorFlag);
// Lower-case, then upper-case every letter that follows a non-letter.
VLMR_EXPORT char* Proper(char* text);
// Lower-case, then upper-case the first letter.
VLMR_EXPORT char* Lead(char* text);
// Writes the sounds-like key of `text` (room for twice its length) and
// returns the key's length + 1.
VLMR_EXPORT int MakeSound(const char* text, char* key);
// Resets the part of every summary in `code`; returns 0.
VLMR_EXPORT int exprSumInit(const uint8_t* code, void* state);
// Evaluate each summary's argument for the current record and add it to
// (or remove it from) the state; 0 or an error code.
VLMR_EXPORT int exprSumInc(const uint8_t* code, ExprFieldFn fieldCallback, void* state, void* userData);
VLMR_EXPORT int exprSumDec(const uint8_t* code, ExprFieldFn fieldCallback, void* state, void* userData);
// The number of the first summary function in `code`, or 0.
VLMR_EXPORT int exprGetSummaryFunction(const uint8_t* code);
