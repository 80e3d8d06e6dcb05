/*
 * Holds the process-wide pointers behind the accessors and picks fallback separators for
 * characters still zero.
 */
#include "expr_state.h"

namespace expr {
namespace {
ExpressionSettingsRecord g_unstartedSettings{};
ExpressionSettingsRecord* g_settings = nullptr;
ExpressionCallbackTable* g_callbacks = nullptr;
const char* g_wordOperatorTexts[3] = {nullptr, nullptr, nullptr};

char OrDefault(char c, char fallback) { return c != '\0' ? c : fallback; }
}  // namespace

WorkingAreas g_areas;

// Whatever is written through this reference before a record is set lands in the placeholder and
// is not carried over, because SetSettings only exchanges the pointer.
ExpressionSettingsRecord& Settings() { return g_settings ? *g_settings : g_unstartedSettings; }
void SetSettings(ExpressionSettingsRecord* record) { g_settings = record; }
ExpressionCallbackTable* Callbacks() { return g_callbacks; }
void SetCallbacks(ExpressionCallbackTable* table) { g_callbacks = table; }
const char** WordOperatorTexts() { return g_wordOperatorTexts; }

char DecimalSeparator() { return OrDefault(Settings().decimalSep, '.'); }
char DateSeparator() { return OrDefault(Settings().dateSep, '/'); }
char TimeSeparator() { return OrDefault(Settings().timeSep, ':'); }

}  // namespace expr
