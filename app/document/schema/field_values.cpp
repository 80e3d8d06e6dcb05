// Typed text as field values and value comparisons.
#include "field_values.h"

#include <strings.h>

#include <cstring>
#include <string_view>

#include "qengine.h"
#include "vlmrexpr.h"

namespace schema {

// Turns typed text into field values, and compares and measures such values. FldParseInputText
// chooses a parser by the field's type and writes a flag byte followed by the value bytes; for
// numbers it first asks FldDescriptor for the field's shape, and for booleans it calls
// ParseLogicalText. FldDescriptor returns the engine's own descriptor when the table is open and
// the field number is in range, otherwise one built in the caller's scratch, so scratch must live
// as long as the result is used.
const FieldDescriptor* FldDescriptor(const TableRecord* table, const FieldRecord* field, FieldDescriptor* scratch) {
    if (TableIsOpen(table) && table->engineTable->fields &&
        (field->engineFieldNumber & 0xFFFF) < table->engineTable->fieldCount)
        return &table->engineTable->fields[field->engineFieldNumber & 0xFFFF];
    *scratch = FieldDescriptor{};
    scratch->valueType = field->dataType & 0xFFFF;
    scratch->declaredLength = field->width == 0xFFFFFFFFu ? 0 : field->width;
    scratch->decimals = field->decimals < 0 ? 0 : static_cast<uint32_t>(field->decimals);
    std::memcpy(scratch->name, field->name, sizeof scratch->name);
    // The slot is the field's position in the table's array, so it is set only for a record that
    // lies inside it; a detached field keeps slot 0.
    if (table && table->fields && field >= table->fields && field < table->fields + table->fieldCount)
        scratch->valueSlot = static_cast<uint32_t>(field - table->fields);
    return scratch;
}

namespace {

// Whether `typed` is a beginning of `word` (not empty, case ignored).
bool BeginsWord(std::string_view typed, std::string_view word) {
    // The size test keeps the comparison inside word, since neither view need end in a zero byte.
    // Empty text is refused because it would begin every word.
    return !typed.empty() && typed.size() <= word.size() && strncasecmp(typed.data(), word.data(), typed.size()) == 0;
}

std::string_view Trimmed(const char* text) {
    std::string_view t = text ? text : "";
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}

// The length is an upper limit: the word ends at a zero byte if one comes sooner, and a null text
// gives an empty word, which BeginsWord cannot match.
std::string_view Word(const char* text, uint32_t length) {
    return text ? std::string_view(text, strnlen(text, length)) : std::string_view();
}

}  // namespace

bool ParseLogicalText(const char* text, int16_t* value) {
    const std::string_view t = Trimmed(text);
    BooleanTexts locale{};
    exprGetValue(kValueText, &locale);
    const std::string_view yes = Word(locale.yesText, locale.yesLength);
    const std::string_view no = Word(locale.noText, locale.noLength);
    // Beginnings count, so "y", "tr" and "YES" are all true. If the locale's yes word were "nai",
    // a typed "n" would match both sides and be refused, while "na" would be true.
    const bool isTrue = t == "1" || BeginsWord(t, yes) || BeginsWord(t, "yes") || BeginsWord(t, "true");
    const bool isFalse = t == "0" || BeginsWord(t, no) || BeginsWord(t, "no") || BeginsWord(t, "false");
    // A beginning both words share (none in English) says nothing.
    if (isTrue == isFalse) return false;
    *value = isTrue ? 1 : 0;
    return true;
}

int FldParseInputText(const TableRecord* table, const FieldRecord* field, const char* text, uint8_t* value) {
    // Zeroing the whole buffer also clears the flag byte, so a parsed value counts as not empty.
    // After a parse error the buffer holds no value.
    std::memset(value, 0, kValueCapacity);
    if (!text || !*text) {
        // Handled before the type is looked at, so empty text is accepted for any field, even one
        // whose type has no parser.
        value[0] = kValueEmpty;
        return 0;
    }
    int error = 0;
    switch (field->dataType & 0xFFFF) {
        case kTypeNumber: {
            FieldDescriptor scratch;
            const FieldDescriptor* d = FldDescriptor(table, field, &scratch);
            double number = 0;
            int status = 0;
            // A free number (width 0) takes any number the engine reads.
            if (!XValidNum(d->declaredLength ? d : nullptr, text, &number, &status) || status) return kParseNotNumber;
            // Copied bytewise because the value starts one byte into the buffer, where a double
            // need not be aligned.
            std::memcpy(value + 1, &number, sizeof number);
            return 0;
        }
        case kTypeText:
        case kTypeMemo: {
            const size_t n = std::strlen(text);
            // The storage size includes the terminator: 255 allows 254 characters. The fixed limit
            // of 255 matters for larger sizes, as 1 + 255 + 1 just fills kValueCapacity.
            const size_t limit = field->storageSize ? field->storageSize - 1u : 255u;
            if (n > limit || n > 255) return kParseTextTooLong;
            std::memcpy(value + 1, text, n + 1);
            return 0;
        }
        case kTypeDate: {
            const uint32_t day = atodate(text, &error);
            if (error) return kParseNotDate;
            std::memcpy(value + 1, &day, sizeof day);
            return 0;
        }
        case kTypeTime: {
            const uint32_t time = atotime(text, &error);
            if (error) return kParseNotTime;
            std::memcpy(value + 1, &time, sizeof time);
            return 0;
        }
        case kTypeBoolean: {
            int16_t b = 0;
            if (!ParseLogicalText(text, &b)) return kParseNotLogical;
            std::memcpy(value + 1, &b, sizeof b);
            return 0;
        }
        default:
            return kParseBadValue;
    }
}

int FldCompareValues(uint32_t type, const uint8_t* a, const uint8_t* b, int caseSensitive) {
    return CmpValues(a, b, type & 0xFFFF, caseSensitive);
}

uint32_t FldValueSize(uint32_t type, const uint8_t* value) {
    switch (type & 0xFFFF) {
        case kTypeNumber: return 8;
        case kTypeText:
        // Text counts its terminator, so "abc" takes 4 bytes.
        case kTypeMemo: return static_cast<uint32_t>(std::strlen(reinterpret_cast<const char*>(value + 1)) + 1);
        case kTypeDate:
        case kTypeTime: return 4;
        case kTypeBoolean: return 2;
        default: return 0;
    }
}

}  // namespace schema
