// Measurement text: a small state machine over token classes, the unit
// conversion table and the field-type string ids.
#include "measurements.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <limits>

#include "locale_settings.h"
#include "names.h"
#include "platform/win_dialogs.h"
#include "platform/win_system.h"
#include "schema.h"

namespace fields {
namespace {

// Turns typed lengths into numbers in one of four units and back into text, and maps field type
// codes to and from string ids. ParseMeasurement feeds each token from ReadToken to Step, which
// collects digits and the unit in a Reading; its Value is then converted to the unit asked for.
// FormatMeasurement goes the other way, and DdxMeasurement joins both to a dialog control.
// Separators, unit words and the default unit come from the locale and the string table, so the
// same text can read differently under other settings.
enum Token { kBlank, kDigit, kDecimal, kThousands, kInch, kMillimetre, kCentimetre, kOther, kEnd };

// Conversion factors [from - 2][to - 2] as numerator / denominator.
constexpr int kFactor[4][4][2] = {
    {{1, 1}, {10, 1}, {100, 254}, {1000, 254}},
    {{1, 10}, {1, 1}, {10, 254}, {100, 254}},
    {{254, 100}, {254, 10}, {1, 1}, {10, 1}},
    {{254, 1000}, {254, 100}, {1, 10}, {1, 1}},
};

// Relies on the four units being consecutive, as does the indexing of kFactor.
bool IsLengthUnit(uint16_t unit) { return unit >= kUnitCm100 && unit <= kUnitIn1000; }

// Length of the word of list `stringId` that starts at text (ignoring case)
// and is followed by a blank or the end; 0 when none.
size_t MatchUnitWord(int stringId, const char* text) {
    char words[256] = {};
    if (schema::SchemaLoadString(stringId, words, sizeof words) <= 0) return 0;
    for (char* word = words; *word;) {
        char* end = std::strchr(word, ';');
        size_t length = end ? static_cast<size_t>(end - word) : std::strlen(word);
        // The test for what follows keeps a short word from matching the start of a longer one:
        // "in" does not match "inch", and the search goes on through the list.
        if (length > 0 && strncasecmp(text, word, length) == 0 &&
            (text[length] == '\0' || text[length] == ' ' || text[length] == '\t'))
            return length;
        if (!end) break;
        word = end + 1;
    }
    return 0;
}

// The class of the token at text and its length.
Token ReadToken(const char* text, size_t* length) {
    *length = 1;
    unsigned char c = static_cast<unsigned char>(*text);
    const app::LocaleRecord& locale = app::Locale();
    if (c == '\0') return kEnd;
    if (c == ' ' || c == '\t') return kBlank;
    if (std::isalnum(c) && !std::isalpha(c)) return kDigit;
    // The decimal separator is tested first, so it wins if the locale uses one character for both.
    if (c == static_cast<unsigned char>(locale.decimalSep)) return kDecimal;
    if (c == static_cast<unsigned char>(locale.thousandSep)) return kThousands;
    if (c == '"') return kInch;
    // MatchUnitWord gives the length of the whole word, so the parser steps over it as one token.
    if ((*length = MatchUnitWord(kStringInchWords, text)) > 0) return kInch;
    if ((*length = MatchUnitWord(kStringMillimetreWords, text)) > 0) return kMillimetre;
    if ((*length = MatchUnitWord(kStringCentimetreWords, text)) > 0) return kCentimetre;
    *length = 1;
    return kOther;
}

// The number being read: integer part and a fraction over a power of ten.
struct Reading {
    int64_t integer = 0;
    int64_t numerator = 0;
    int64_t denominator = 1;
    uint16_t unit = 0;
    bool overflow = false;

    void AddInteger(int digit) {
        integer = integer * 10 + digit;
        // The parser stops at the first overflow, so the 64-bit integer itself cannot wrap.
        if (integer > std::numeric_limits<int32_t>::max()) overflow = true;
    }
    // Digits past nine decimals add nothing a length can hold.
    void AddFraction(int digit) {
        // The cap also keeps the product in Value within 64 bits.
        if (denominator >= 1000000000) return;
        numerator = numerator * 10 + digit;
        denominator *= 10;
    }
    // A centimetre word: millimetres, the first fraction digit joins the integer.
    void Shift() {
        unit = kUnitCm100;
        int digit = 0;
        // "2.54" arrives as 2 and 54/100; the 5 moves over, leaving 25 and 4/10 millimetres, which
        // Value turns into 254. Without a fraction the digit is 0, so 2 becomes 20.
        if (denominator > 1) {
            denominator /= 10;
            digit = static_cast<int>(numerator / denominator);
            numerator %= denominator;
        }
        AddInteger(digit);
    }
    int64_t Value() const {
        // With kUnitCm100 the integer part holds millimetres, hence 10 hundredths of a centimetre
        // for each.
        int64_t scale = unit == kUnitCm100 ? 10 : unit == kUnitIn1000 ? 1000 : 100;
        return integer * scale + numerator * scale / denominator;
    }
};

constexpr int kError = -1;

// One step of the machine: the next state, or kError.
int Step(int state, Token token, Reading& r, char c) {
    // State 6 follows a unit word, and only blanks or the end may come after it.
    auto unitWord = [&r](Token t) {
        if (t == kInch) r.unit = kUnitIn1000;
        else if (t == kMillimetre) r.unit = kUnitCm100;
        else r.Shift();
        return 6;
    };
    bool unit = token == kInch || token == kMillimetre || token == kCentimetre;
    // State 0 is before the number, 1 in the integer part, 2 after a leading decimal separator, 3
    // after a separator that follows digits, 4 in the fraction, 5 in blanks after the number and 6
    // when it is complete. Empty text fails because state 0 does not accept the end.
    switch (state) {
    case 0:
        if (token == kBlank) return 0;
        if (token == kDigit) return r.AddInteger(c - '0'), 1;
        if (token == kDecimal) return 2;
        return kError;
    case 1:
        if (token == kBlank) return 5;
        if (token == kDigit) return r.AddInteger(c - '0'), 1;
        if (token == kDecimal) return 3;
        // Thousands separators are dropped wherever they stand in the integer part; group lengths
        // are not checked.
        if (token == kThousands) return 1;
        if (unit) return unitWord(token);
        return token == kEnd ? 6 : kError;
    case 2:
        if (token == kDigit) return r.AddFraction(c - '0'), 4;
        // A separator alone is no number, whereas "5." is accepted through state 3.
        return kError;
    case 3:
    case 4:
        if (token == kBlank) return 5;
        if (token == kDigit) return r.AddFraction(c - '0'), 4;
        if (unit) return unitWord(token);
        return token == kEnd ? 6 : kError;
    case 5:
        if (token == kBlank) return 5;
        if (unit) return unitWord(token);
        return token == kEnd ? 6 : kError;
    default:
        return token == kBlank || token == kEnd ? 6 : kError;
    }
}

int Decimals(uint16_t unit) { return unit == kUnitCm1000 || unit == kUnitIn1000 ? 3 : 2; }

// The first word of the unit's list.
void FirstUnitWord(uint16_t unit, char* word, size_t size) {
    char words[256] = {};
    int id = unit == kUnitIn100 || unit == kUnitIn1000 ? kStringInchWords : kStringCentimetreWords;
    schema::SchemaLoadString(id, words, sizeof words);
    // If the string did not load, the buffer is still empty and so is the word.
    size_t length = std::strcspn(words, ";");
    if (length >= size) length = size - 1;
    std::memcpy(word, words, length);
    word[length] = '\0';
}

}  // namespace

uint16_t MeasureDefaultUnit() { return app::Locale().measurement == 1 ? kUnitIn1000 : kUnitCm100; }

MeasureValue ParseMeasurement(const char* text, uint16_t targetUnit, bool* error) {
    if (targetUnit == 0) targetUnit = MeasureDefaultUnit();
    Reading r;
    // Holds when no unit word follows. With kUnitCm100 a bare "25" counts as millimetres and gives
    // 250.
    r.unit = MeasureDefaultUnit();
    int state = 0;
    const char* at = text ? text : "";
    for (;;) {
        size_t length = 1;
        Token token = ReadToken(at, &length);
        state = Step(state, token, r, *at);
        // The end token goes through Step before the loop stops, so an unfinished number is still
        // turned into an error.
        if (state == kError || r.overflow || token == kEnd) break;
        at += length;
    }
    int64_t value = state == kError || r.overflow ? -1 : r.Value();
    // The scaled value can be too large even when the digits were not: 3000000 inches make
    // 3000000000 thousandths, beyond 32 bits.
    if (value < 0 || value > std::numeric_limits<int32_t>::max()) {
        *error = true;
        return {targetUnit, 0};
    }
    *error = false;
    return MeasureConvert({r.unit, static_cast<int32_t>(value)}, targetUnit);
}

int32_t MeasureConvertValue(int32_t value, uint16_t unit, uint16_t targetUnit) {
    // Keeps the table index in range; an unknown unit gives 0, which looks the same as a zero
    // length.
    if (!IsLengthUnit(unit) || !IsLengthUnit(targetUnit)) return 0;
    if (unit == targetUnit) return value;
    const int* factor = kFactor[unit - kUnitCm100][targetUnit - kUnitCm100];
    // MulDiv uses a 64-bit product and rounds to nearest, so going to a coarser unit and back can
    // change the value.
    return MulDiv(value, factor[0], factor[1]);
}

MeasureValue MeasureConvert(MeasureValue value, uint16_t targetUnit) {
    return {targetUnit, MeasureConvertValue(value.value, value.unit, targetUnit)};
}

// Only a is converted, so rounding makes the order of arguments matter: 3 in kUnitIn1000 equals 1
// in kUnitCm100, but 1 in kUnitCm100 converts to 4, not 3.
bool MeasureEqual(MeasureValue a, MeasureValue b) { return MeasureConvertValue(a.value, a.unit, b.unit) == b.value; }

int32_t MeasureToLayoutUnits(int32_t value, uint16_t unit) {
    int32_t thousandths = MeasureConvertValue(value, unit, kUnitIn1000);
    // One inch goes from 1000 to 1440 to 23040. Rounding happens before the last factor, so
    // results are multiples of 16.
    return MulDiv(thousandths, 1440, 1000) * 16;
}

int64_t PowerOfTen(int64_t base, int count) {
    int64_t result = 1;
    for (int i = 0; i < count; ++i) result *= base;
    return result;
}

void FormatMeasurement(MeasureValue value, uint16_t targetUnit, char* buffer, size_t size) {
    if (!buffer || size == 0) return;
    buffer[0] = '\0';
    if (targetUnit == 0) targetUnit = MeasureDefaultUnit();
    if (!IsLengthUnit(targetUnit)) return;
    // Held in 64 bits so that the lowest 32-bit value can be negated below.
    int64_t v = MeasureConvertValue(value.value, value.unit, targetUnit);
    int decimals = Decimals(targetUnit);
    int64_t divisor = PowerOfTen(10, decimals);
    bool negative = v < 0;
    int64_t magnitude = negative ? -v : v;
    int64_t fraction = magnitude % divisor;
    // Drops trailing zeros: 250 in kUnitCm100 has the fraction 50, which becomes 5 with one
    // decimal, giving 2.5. A zero fraction loses its decimals altogether.
    while (decimals > 0 && fraction % 10 == 0) {
        fraction /= 10;
        --decimals;
    }
    std::string number = negative ? "-" : "";
    number += std::to_string(magnitude / divisor);
    if (decimals > 0) {
        // The fraction keeps its leading zeros: 8.007 has the digits "7".
        const std::string digits = std::to_string(fraction);
        number += app::Locale().decimalSep;
        if (static_cast<size_t>(decimals) > digits.size()) number.append(decimals - digits.size(), '0');
        number += digits;
    }
    char word[64];
    FirstUnitWord(targetUnit, word, sizeof word);
    // The inch mark follows the number directly, other words after a blank; an empty word adds
    // neither.
    std::snprintf(buffer, size, "%s%s%s", number.c_str(), std::strcmp(word, "\"") == 0 || !*word ? "" : " ", word);
}

bool DdxMeasurement(bool save, HWND dialog, int id, MeasureValue* value) {
    char text[256] = {};
    if (!save) {
        FormatMeasurement(*value, 0, text, sizeof text);
        SetDlgItemTextA(dialog, id, text);
        return true;
    }
    GetDlgItemTextA(dialog, id, text, sizeof text);
    bool error = false;
    // Target 0 means the value comes back in the locale's default unit, whatever unit it had
    // before. If the text cannot be read, *value keeps its old content.
    const MeasureValue typed = ParseMeasurement(text, 0, &error);
    if (error) return false;
    *value = typed;
    return true;
}

void FormatMeasurementPair(int32_t value, uint16_t unit, uint16_t targetUnit, char* buffer, size_t size) {
    FormatMeasurement({unit ? unit : MeasureDefaultUnit(), value}, targetUnit, buffer, size);
}

// Expects the bare type code; callers mask off the upper half of dataType first.
int FldTypeStringId(uint32_t type) {
    switch (type) {
    case 0: return kStringTypeNumber;
    case 1: return kStringTypeText;
    case 2: return kStringTypeDate;
    case 3: return kStringTypeTime;
    case 4: return kStringTypeMemo;
    case 5: return kStringTypeBoolean;
    case 6: return kStringTypePicture;
    default: return kNoSuchType;
    }
}

int FldTypeFromChoiceId(int stringId) {
    // Searching through FldTypeStringId keeps the two directions in step. The ids of calculated
    // and variable fields belong to no type and give kNoSuchType.
    for (uint32_t type = 0; type <= kTypePicture; ++type)
        if (FldTypeStringId(type) == stringId) return static_cast<int>(type);
    return kNoSuchType;
}

int FldKindStringId(DocumentRecord* doc, uint32_t fieldId) {
    FieldRecord* field = schema::FldGetById(doc, fieldId);
    if (!field) return kNoSuchType;
    // The formula is tested first, so a variable that has one is listed as calculated.
    if (field->formula) return kStringKindCalculated;
    if (FieldIdTable(fieldId) == kTableVariable) return kStringKindVariable;
    return FldTypeStringId(field->dataType & 0xFFFF);
}

int FldKindToType(int stringId, FieldRecord* definition) {
    // An id outside the range leaves the definition untouched. The test relies on the ids running
    // without gaps from number to variable.
    if (stringId < kStringTypeNumber || stringId > kStringKindVariable) return kNoSuchType;
    definition->optionFlags = 0;
    // Calculated and variable are kinds, not stored types, so for them dataType stays as the
    // caller set it.
    if (stringId != kStringKindCalculated && stringId != kStringKindVariable)
        definition->dataType = static_cast<uint32_t>(FldTypeFromChoiceId(stringId));
    return 0;
}

}  // namespace fields
