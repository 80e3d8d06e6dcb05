// Start of the expression library: working areas, the settings record filled
// from the language bundle, and the callback table.
#include <cctype>
#include <cstring>

#include "EXPSTR_ids.h"
#include "QENGRS_ids.h"
#include "expr_state.h"
#include "function_tables.h"
#include "language_library.h"
#include "platform/win_resources.h"
#include "string_block.h"
#include "text_slots.h"
#include "value_stack.h"
#include "vlmrexpr.h"

namespace expr {
namespace {

// Marks the end of the list inside the FuncGroup resource; values behind it are not read.
constexpr int kFuncGroupEnd = -1;

// Callers depend on the memory arriving zeroed, because fields that no loader fills are meant to
// read as zero. The byte count is narrowed to 32 bits, so `count * sizeof(T)` has to fit in that.
// A null result is passed on for the caller to test.
template <typename T>
T* AllocateZeroed(size_t count) {
    return static_cast<T*>(dallocGFixed(static_cast<uint32_t>(count * sizeof(T))));
}

// Loads `count` strings from `firstId` into one block and points `out` at them.
bool LoadGroup(HMODULE lib, unsigned firstId, size_t count, const char** out) {
    // Released explicitly only on failure. After success `out` keeps pointing into the block's
    // text, so that memory has to outlive this local object.
    StringBlock block;
    for (size_t i = 0; i < count; ++i) {
        if (!block.Add(lib, firstId + static_cast<unsigned>(i))) {
            block.Release();
            return false;
        }
    }
    if (!block.Finish()) {
        block.Release();
        return false;
    }
    // Filled only once Finish has succeeded, so a group that fails leaves `out` untouched.
    for (size_t i = 0; i < count; ++i) out[i] = block.Text(i);
    return true;
}

// The && chain stops at the first group that fails; groups loaded before it stay in the record.
// Each count must fit its array in the record, and the string ids of a group must be consecutive.
bool LoadNameGroups(HMODULE lib, ExpressionSettingsRecord& s) {
    return LoadGroup(lib, IDS_FUNCTION_FIRST, kBuiltinFunctionCount, s.functionNames) &&
           LoadGroup(lib, IDS_MONTH_FIRST, 12, s.monthNames) &&
           LoadGroup(lib, IDS_SHORT_MONTH_FIRST, 12, s.shortMonthNames) &&
           LoadGroup(lib, IDS_DAY_FIRST, 7, s.dayNames) && LoadGroup(lib, IDS_SHORT_DAY_FIRST, 7, s.shortDayNames) &&
           LoadGroup(lib, IDS_QUARTER_FIRST, 4, s.quarterNames) &&
           LoadGroup(lib, IDS_LONG_QUARTER_FIRST, 4, s.longQuarterNames) &&
           LoadGroup(lib, IDS_WORD_AND, 3, s.wordOperators) &&
           LoadGroup(lib, IDS_NUMBER_WORD_FIRST, 100, s.numberWords);
}

bool StringExists(HMODULE lib, unsigned id) {
    // A tiny buffer is enough: LoadStringA returns the number of characters copied, so a long text
    // is cut to 3 and still counts as present, while a missing one gives 0.
    char probe[4];
    return LoadStringA(lib, id, probe, sizeof probe) > 0;
}

// Sounds-like groups: texts from the first id up to the first missing one,
// followed in the same block by their pointer array.
bool LoadSoundsLikeGroups(HMODULE lib, ExpressionSettingsRecord& s) {
    StringBlock block;
    unsigned count = 0;
    while (StringExists(lib, IDS_SOUNDS_LIKE_FIRST + count)) {
        if (!block.Add(lib, IDS_SOUNDS_LIKE_FIRST + count)) {
            block.Release();
            return false;
        }
        ++count;
    }
    size_t arrayOffset = 0;
    // The pointer array is reserved after the last text because its length is known only then: 5
    // groups need 5 * sizeof(char*) bytes.
    if (!block.Reserve(count * sizeof(char*), &arrayOffset) || !block.Finish()) {
        block.Release();
        return false;
    }
    // Reserve yields an offset, which becomes an address only with the base of the finished block.
    // The texts are taken as mutable because LoadSoundsLikeCodes upper-cases them in place.
    char** groups = reinterpret_cast<char**>(block.Base() + arrayOffset);
    for (unsigned i = 0; i < count; ++i) groups[i] = block.MutableText(i);
    s.soundsLikeCount = count;
    s.soundsLikeGroups = count ? groups : nullptr;
    return true;
}

// Copying stops at the end marker, at the end of the resource or after kBuiltinFunctionCount
// values, whichever comes first. The values 3, 5, -1, 7 store 3 and 5, and the remaining entries
// keep what the record held before.
bool LoadFunctionGroups(HMODULE lib, ExpressionSettingsRecord& s) {
    HRSRC info = FindResourceA(lib, "FuncGroup", RT_RCDATA);
    HGLOBAL loaded = info ? LoadResource(lib, info) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return false;
    size_t ints = SizeofResource(lib, info) / sizeof(int32_t);
    for (size_t i = 0; i < ints && i < static_cast<size_t>(kBuiltinFunctionCount); ++i) {
        int32_t v;
        // Copied bytewise, so the resource data needs no particular alignment.
        std::memcpy(&v, static_cast<const char*>(data) + i * sizeof v, sizeof v);
        if (v == kFuncGroupEnd) break;
        s.functionGroups[i] = v;
    }
    return true;
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// characters above 127 have where char is signed.
char UpperChar(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Must run after LoadSoundsLikeGroups, which sets the count and the texts used here. Code i
// belongs to group i: the text "b" is stored as 'B', and a missing code string is stored as 0.
bool LoadSoundsLikeCodes(HMODULE lib, ExpressionSettingsRecord& s) {
    s.soundsLikeCodes = AllocateZeroed<uint8_t>(s.soundsLikeCount);
    if (!s.soundsLikeCodes) return false;
    for (unsigned i = 0; i < s.soundsLikeCount; ++i) {
        for (char* p = s.soundsLikeGroups[i]; *p; ++p) *p = UpperChar(*p);
        char code[4] = "";
        LoadStringA(lib, IDS_SOUNDS_LIKE_CODE_FIRST + i, code, sizeof code);
        s.soundsLikeCodes[i] = static_cast<uint8_t>(UpperChar(code[0]));
    }
    return true;
}

bool LoadCharacterTable(HMODULE caller, ExpressionSettingsRecord& s) {
    if (!caller) return false;
    HRSRC info = FindResourceA(caller, MAKEINTRESOURCE(IDRC_BIT_COUNT_TABLE), RT_RCDATA);
    HGLOBAL loaded = info ? LoadResource(caller, info) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return false;
    size_t size = SizeofResource(caller, info);
    // Copies the smaller of the two sizes: a longer resource is cut off, a shorter one leaves the
    // tail of the table unchanged.
    std::memcpy(s.characterTable, data, size < sizeof s.characterTable ? size : sizeof s.characterTable);
    return true;
}

// Only the first character of each string counts; a missing string gives '\0'.
void LoadSeparators(HMODULE lib, ExpressionCallbackTable& table) {
    for (int i = 0; i < kFormatLetterCount; ++i) {
        char text[4] = "";
        LoadStringA(lib, IDS_FORMAT_LETTER_FIRST + i, text, sizeof text);
        table.separators[i] = text[0];
    }
}

// At most 13 characters; "Yes" and "No" when the caller's bundle has none.
void LoadBooleanText(HMODULE caller, unsigned id, const char* fallback, char (&text)[15], uint32_t& length) {
    int n = caller ? LoadStringA(caller, id, text, 14) : 0;
    if (n <= 0) {
        std::strcpy(text, fallback);
        n = static_cast<int>(std::strlen(fallback));
    }
    length = static_cast<uint32_t>(n);
}

// Each text is cut to the size of its field, and a missing one does not fail the start.
void LoadNumberWords(HMODULE lib, ExpressionSettingsRecord& s) {
    const auto load = [lib](unsigned id, char* field, int size) { LoadStringA(lib, id, field, size); };
    load(IDS_WORD_TOO_LARGE, s.tooLargeWord, sizeof s.tooLargeWord);
    load(IDS_WORD_MINUS, s.minusWord, sizeof s.minusWord);
    load(IDS_WORD_BILLION, s.scaleWords[0], sizeof s.scaleWords[0]);
    load(IDS_WORD_MILLION, s.scaleWords[1], sizeof s.scaleWords[1]);
    load(IDS_WORD_THOUSAND, s.scaleWords[2], sizeof s.scaleWords[2]);
    load(IDS_WORD_HUNDRED, s.scaleWords[3], sizeof s.scaleWords[3]);
    load(IDS_WORD_ZERO, s.zeroWord, sizeof s.zeroWord);
    load(IDS_WORD_FRACTION, s.fractionWord, sizeof s.fractionWord);
    load(IDS_WORD_TENTH, s.tenthWord, sizeof s.tenthWord);
    load(IDS_WORD_TENTHS, s.tenthsWord, sizeof s.tenthsWord);
    load(IDS_WORD_HUNDREDTH, s.hundredthWord, sizeof s.hundredthWord);
    load(IDS_WORD_HUNDREDTHS, s.hundredthsWord, sizeof s.hundredthsWord);
    load(IDS_WORD_THOUSANDTH, s.thousandthWord, sizeof s.thousandthWord);
    load(IDS_WORD_THOUSANDTHS, s.thousandthsWord, sizeof s.thousandthsWord);
    char flag[4] = "";
    LoadStringA(lib, IDS_SCALE_WORDS_FLAG, flag, sizeof flag);
    // Only a text beginning with N or n clears the flag; a missing string leaves `flag` empty and
    // so sets it to 1.
    s.scaleWordsFlag = (flag[0] == 'N' || flag[0] == 'n') ? 0 : 1;
}

// Tries all three areas before testing any of them. The key work area is not among them; ExprInit
// allocates it later.
bool AllocateWorkingAreas(WorkingAreas& areas) {
    areas.textSlots = AllocateZeroed<char*>(kTextSlotCount);
    areas.valueStack = static_cast<ValueCell*>(dallocGFixed(kValueStackCells * sizeof(ValueCell)));
    areas.tokenText = static_cast<char*>(dallocGFixed(kTokenTextInitialSize));
    areas.tokenTextSize = kTokenTextInitialSize;
    return areas.textSlots && areas.valueStack && areas.tokenText;
}

}  // namespace
}  // namespace expr

using namespace expr;

// Builds everything in local variables first and installs it at the end. `callerLibrary` must not
// be null, since the character table is read from it and the start fails without that table; both
// output pointers may be null.
VLMR_EXPORT int ExprInit(HMODULE callerLibrary, ExpressionSettingsRecord** settingsOut,
                         ExpressionCallbackTable** callbacksOut, int /*unused*/, const char* language) {
    WorkingAreas areas;
    auto* s = AllocateZeroed<ExpressionSettingsRecord>(1);
    if (!AllocateWorkingAreas(areas) || !s) return kExprOutOfMemory;

    HMODULE lib = LanguageLibrary(language);
    if (!lib) return kExprNoLanguageLibrary;
    if (!LoadNameGroups(lib, *s)) return kExprOutOfMemory;
    // Terminates the name list, so the array needs one entry more than there are functions.
    s->functionNames[kBuiltinFunctionCount] = nullptr;
    if (!LoadSoundsLikeGroups(lib, *s)) return kExprOutOfMemory;
    for (int i = 0; i < 3; ++i) WordOperatorTexts()[i] = s->wordOperators[i];
    if (!LoadFunctionGroups(lib, *s)) return kExprNoFunctionGroups;
    if (!LoadSoundsLikeCodes(lib, *s)) return kExprOutOfMemory;
    if (!LoadCharacterTable(callerLibrary, *s)) return kExprOutOfMemory;

    auto* callbacks = AllocateZeroed<ExpressionCallbackTable>(1);
    if (!callbacks) return kExprOutOfMemory;
    areas.keyWork = static_cast<uint8_t*>(dallocGFixed(kKeyWorkInitialSize));
    areas.keyWorkSize = kKeyWorkInitialSize;
    if (!areas.keyWork) {
        dfreeGFixed(s);
        return kExprOutOfMemory;
    }
    LoadSeparators(lib, *callbacks);

    s->separators = callbacks->separators;
    s->argumentCounts = kArgumentCounts;
    s->summaryStateSizes = kSummaryStateSizes;
    LoadBooleanText(callerLibrary, IDS_BOOLEAN_YES, "Yes", s->yesText, s->yesLength);
    LoadBooleanText(callerLibrary, IDS_BOOLEAN_NO, "No", s->noText, s->noLength);
    LoadNumberWords(lib, *s);
    s->languageLibrary = lib;

    // No early return follows this point, so a start that fails leaves the areas, settings and
    // callbacks of an earlier one in force.
    Areas() = areas;
    ResetTextSlots();
    ResetValueStack();
    SetSettings(s);
    SetCallbacks(callbacks);
    if (settingsOut) *settingsOut = s;
    if (callbacksOut) *callbacksOut = callbacks;
    return kExprOk;
}

// Frees nothing and resets nothing; the state of the last start stays reachable through Settings()
// and Callbacks().
VLMR_EXPORT int ExprExit(void) { return kExprOk; }
VLMR_EXPORT int jpncmp(void) { return kExprOk; }
