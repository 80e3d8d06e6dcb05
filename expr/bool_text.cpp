// Booleans as the locale's Yes and No texts, and the leading unsigned number
// of a text.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "expr_state.h"
#include "text_compare.h"
#include "vlmrexpr.h"

using namespace expr;

// Turns locale texts into truth values and back, and reads the first run of digits in a text.
// atobool and booltoa look up the texts through Settings() on each call and share no other state.
// atoword scans within the given length, and atodword forwards to it.
VLMR_EXPORT int atobool(const char* text) {
    std::string_view t = text ? text : "";
    if (t == "0") return 0;
    std::string_view no = FieldText(Settings().noText);
    // Comparing just the shared length accepts abbreviations: with a No text of "No", both "n" and
    // "Nope" give 0. An empty or null text compares nothing and gives 0.
    size_t shorter = std::min(t.size(), no.size());
    return EqualsIgnoreCase(t.substr(0, shorter), no.substr(0, shorter)) ? 0 : 1;
}

VLMR_EXPORT char* booltoa(int value, char* buffer, int bufferLength) {
    if (!buffer || bufferLength <= 0) return buffer;
    const ExpressionSettingsRecord& s = Settings();
    std::string_view text = value ? FieldText(s.yesText) : FieldText(s.noText);
    // One byte is kept for the terminator, so "Yes" in a 3-byte buffer becomes "Ye".
    size_t n = std::min(text.size(), static_cast<size_t>(bufferLength - 1));
    text.copy(buffer, n);
    buffer[n] = '\0';
    return buffer;
}

VLMR_EXPORT uint32_t atoword(const char* text, int length) {
    if (!text) return 0;
    int i = 0;
    while (i < length && text[i] && !(text[i] >= '0' && text[i] <= '9')) ++i;
    uint32_t value = 0;
    // The sum wraps at 32 bits: "4294967296" gives 0.
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    return value;
}

VLMR_EXPORT uint32_t atodword(const char* text, int length) { return atoword(text, length); }

VLMR_EXPORT int exprGetValue(uint32_t type, BooleanTexts* texts) {
    if (type != kValueText || !texts) return kExprNotSupported;
    const ExpressionSettingsRecord& s = Settings();
    texts->yesText = s.yesText;
    texts->noText = s.noText;
    texts->yesLength = s.yesLength;
    texts->noLength = s.noLength;
    return kExprOk;
}
