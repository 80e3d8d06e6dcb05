// The locale's short date, long date and time formats, compiled once for all
// documents, and the formula templates they are made from.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display_format.h"
#include "format_templates.h"
#include "locale_settings.h"

namespace records {
namespace {

// Longest locale pattern taken.
constexpr int kPatternMax = 100;
constexpr int kTemplateMax = 256;

// One blob for each locale kind, in the order short date, long date, time. FmtDefaultFormat hands
// out pointers into this array, so a rebuild changes the bytes under anyone still holding one.
uint8_t defaults[3][kFormatBlobMax];

uint8_t* DefaultSlot(uint16_t kind) {
    switch (kind & kFormatKindBits) {
        case kFormatShortDate: return defaults[0];
        case kFormatLongDate: return defaults[1];
        case kFormatTime: return defaults[2];
        default: return nullptr;
    }
}

// Returns without writing when the pattern is empty or the template is missing; the slot then
// stays empty only because FmtBuildDefaults cleared it beforehand.
void BuildDateDefault(uint8_t* slot, const char* pattern) {
    char templateText[kTemplateMax] = {};
    if (!pattern[0] || app::LoadStringLocalized(kStringDateFormatTemplate, templateText, sizeof templateText) <= 0)
        return;
    FmtCompileArgFormula(templateText, slot, pattern);
}

}  // namespace

// For example, o'clock becomes o''clock. A null text gives an empty string.
std::string DoubleApostrophes(const char* text) {
    std::string out;
    for (const char* p = text; p && *p; ++p) {
        out += *p;
        if (*p == '\'') out += '\'';
    }
    return out;
}

// Scans without regard to case and skips text in double quotes. "HH:mm:ss" has seconds and a
// doubled h, giving -2; "h:mm tt" has neither, giving 3.
int TimeStyleOfPattern(const char* pattern) {
    bool seconds = false, leadingZero = false, quoted = false;
    for (const char* p = pattern; p && *p; ++p) {
        if (*p == '"') quoted = !quoted;
        if (quoted) continue;
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        if (c == 's') seconds = true;
        // Reading p[1] stays in bounds, because at the last character it is the terminator.
        if (c == 'h' && std::tolower(static_cast<unsigned char>(p[1])) == 'h') leadingZero = true;
    }
    const int style = seconds ? 2 : 3;
    return leadingZero ? -style : style;
}

uint16_t FmtCompileTemplateFormula(uint8_t* format, int style, int clock24, const char* first, const char* second,
                                   const char* separator) {
    char templateText[kTemplateMax] = {};
    if (!format || app::LoadStringLocalized(kStringTimeFormatTemplate, templateText, sizeof templateText) <= 0)
        return 0;
    const std::string a = DoubleApostrophes(first), b = DoubleApostrophes(second), s = DoubleApostrophes(separator);
    // With the 24-hour clock the two texts arrive in the opposite order, so they are swapped back
    // before they fill the template's fixed argument positions.
    const std::string& am = clock24 ? b : a;
    const std::string& pm = clock24 ? a : b;
    // The 32 extra bytes leave room for the two numbers; the texts are counted after their
    // apostrophes were doubled.
    std::vector<char> text(sizeof templateText + am.size() + pm.size() + s.size() + 32);
    std::snprintf(text.data(), text.size(), templateText, style, clock24 ? 1 : 0, am.c_str(), pm.c_str(), s.c_str());
    return FmtCompileFormula(text.data(), format);
}

void FmtClearDefaults() { std::memset(defaults, 0, sizeof defaults); }

// Clears the slots first, so that a format the new locale does not give cannot survive from the
// previous one.
void FmtBuildDefaults() {
    FmtClearDefaults();
    char pattern[kPatternMax + 1] = {};
    if (app::LocaleShortDateFormat(pattern, sizeof pattern, true) > 0) BuildDateDefault(defaults[0], pattern);
    // Wiped between the queries, so that no text of the previous pattern is left in the buffer.
    std::memset(pattern, 0, sizeof pattern);
    if (app::LocaleLongDateFormat(pattern, sizeof pattern, true) > 0) BuildDateDefault(defaults[1], pattern);
    // The time format becomes a time style: its letters mean hours, minutes and
    // seconds, which the date format letters do not.
    std::memset(pattern, 0, sizeof pattern);
    if (app::LocaleTimeFormat(pattern, sizeof pattern) > 0 && pattern[0]) {
        const app::LocaleRecord& locale = app::Locale();
        // The leading space keeps the suffix apart from the digits, as in "9:30 AM".
        const std::string am = std::string(" ") + locale.amText, pm = std::string(" ") + locale.pmText;
        const char separator[2] = {locale.timeSep, '\0'};
        if (locale.clock24)
            FmtCompileTemplateFormula(defaults[2], TimeStyleOfPattern(pattern), 1, "", "", separator);
        else
            FmtCompileTemplateFormula(defaults[2], TimeStyleOfPattern(pattern), 0, am.c_str(), pm.c_str(), separator);
    }
}

const uint8_t* FmtDefaultFormat(uint16_t kind) {
    const uint8_t* slot = DefaultSlot(kind);
    // The length is stored low byte first. A blob of 8 bytes or less is a header without code and
    // counts as no format.
    return slot && static_cast<uint32_t>(slot[0] | (slot[1] << 8)) > kFormatHeaderSize ? slot : nullptr;
}

}  // namespace records
