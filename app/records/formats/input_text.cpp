// Typed text converted to a field's type.
#include "input_text.h"

#include <cstring>

#include "dialog_formats.h"
#include "expr_types.h"
#include "field_values.h"
#include "locale_settings.h"
#include "platform/text_edge.h"
#include "qengine.h"
#include "vlmrexpr.h"

namespace records {
namespace {

constexpr uint32_t kNoLimit = 0xFFFFFFFFu;
constexpr uint32_t kDefaultTextLimit = 255;

// The most characters a text field holds.
uint32_t TextLimit(const FieldRecord* field) {
    if (field->width != 0 && field->width <= 0xFFFF) return field->width;
    return field->storageSize ? field->storageSize : kDefaultTextLimit;
}

// Whether the hours, minutes, seconds and hundredths typed (the runs of
// digits, as the time is read) are within a day's clock: a time past it would
// otherwise be stored wrapped around midnight.
bool TimeInRange(const char* text) {
    int parts[4] = {0, 0, 0, 0};
    int run = 0;
    for (const char* p = text; *p && run < 4;) {
        if (*p < '0' || *p > '9') {
            ++p;
            continue;
        }
        int value = 0, digits = 0;
        for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
            if (run == 3 && digits >= 2) continue;  // hundredths: two digits
            if (value < 100000) value = value * 10 + (*p - '0');
        }
        if (run == 3 && digits == 1) value *= 10;
        parts[run++] = value;
    }
    return toTime(parts[0], parts[1], parts[2], parts[3]) != kInvalidTime;
}

bool Blank(const uint8_t* buffer) { return (buffer[0] & kValueBlankFlag) != 0; }

// Stores a fixed-size value; *changed when it differs from the buffer's.
void Store(uint8_t* buffer, const void* value, size_t size, int* changed) {
    if (Blank(buffer) || std::memcmp(buffer + 1, value, size) != 0) *changed = 1;
    buffer[0] = 0;
    std::memcpy(buffer + 1, value, size);
}

// The field's sizes as the engine checks a number against them: the open
// table's descriptor, else one made from the field (a free number keeps
// its "no fixed decimals" word).
const FieldDescriptor* NumberLimits(const TableRecord* table, const FieldRecord* field, FieldDescriptor* scratch) {
    const FieldDescriptor* d = schema::FldDescriptor(table, field, scratch);
    if (d == scratch && field->decimals < 0) scratch->decimals = static_cast<uint32_t>(field->decimals);
    return d;
}

// Whether the thousands separators of a typed number each follow a digit and
// stand before exactly three more, before the decimals: the engine skips
// them wherever they are, so "12,34,5" would be stored as 12345.
bool SeparatorsGroupThousands(const char* text) {
    const app::LocaleRecord& locale = app::Locale();
    const char separator = locale.thousandSep;
    if (!separator || separator == locale.decimalSep) return true;
    int digits = 0;          // digits since the last separator (or the start)
    bool grouped = false;    // a separator was seen in this number
    bool decimals = false;
    for (const char* p = text;; ++p) {
        if (*p >= '0' && *p <= '9') {
            ++digits;
            continue;
        }
        if (*p == separator) {
            if (decimals || digits == 0 || (grouped && digits != 3)) return false;
            grouped = true;
            digits = 0;
            continue;
        }
        if (grouped && digits != 3) return false;
        if (*p == '\0') return true;
        if (*p == locale.decimalSep) decimals = true;
        grouped = false;
        digits = 0;
    }
}

int ParseNumber(uint8_t* buffer, const char* text, const TableRecord* table, const FieldRecord* field,
                int* changed) {
    double number = 0;
    int status = 0;
    if (!XValidNum(nullptr, text, &number, &status) || status || !SeparatorsGroupThousands(text))
        return kMsgNotNumber;
    if (field->width != kNoLimit) {
        FieldDescriptor scratch{};
        if (!XValidNum(NumberLimits(table, field, &scratch), text, &number, &status) || status) return kMsgDoesNotFit;
    }
    Store(buffer, &number, sizeof number, changed);
    return 0;
}

int ParseText(uint8_t* buffer, const char* text, const FieldRecord* field, int* changed) {
    const uint32_t limit = TextLimit(field);
    size_t n = std::strlen(text);
    for (size_t i = 0; i < n; ++i)
        if (platform::AnsiToCodePoint(static_cast<unsigned char>(text[i])) == 0xFFFD) return kMsgDoesNotFit;
    if (n > limit) {
        // What goes past the field may only be blanks, which are dropped.
        for (size_t i = limit; i < n; ++i)
            if (text[i] != ' ') return kMsgDoesNotFit;
        n = limit;
    }
    const auto* current = reinterpret_cast<const char*>(buffer + 1);
    if (Blank(buffer) || strnlen(current, limit + 1) != n || std::memcmp(current, text, n) != 0) *changed = 1;
    buffer[0] = 0;
    std::memset(buffer + 1, 0, limit + 1);
    std::memcpy(buffer + 1, text, n);
    return 0;
}

}  // namespace

uint32_t FldWorkBufferSize(const FieldRecord* field) {
    switch (field ? field->dataType & 0xFFFF : kValuePicture) {
        case kValueNumber: return 1 + 8;
        case kValueText: return 1 + TextLimit(field) + 1;
        case kValueDate:
        case kValueTime: return 1 + 4;
        case kValueBoolean: return 1 + 2;
        default: return 1;
    }
}

int FldParseInputText(uint8_t* buffer, const char* text, const TableRecord* table, const FieldRecord* field,
                      int* changed) {
    int ignored = 0;
    if (!changed) changed = &ignored;
    *changed = 0;
    if (!buffer || !field) return kMsgCannotType;
    const uint32_t type = field->dataType & 0xFFFF;
    if (type != kValueNumber && type != kValueText && type != kValueDate && type != kValueTime &&
        type != kValueBoolean)
        return kMsgCannotType;
    if (!text || !*text) {
        // Clearing a field that holds a value stores no value.
        if (!Blank(buffer)) {
            std::memset(buffer, 0, FldWorkBufferSize(field));
            buffer[0] = kValueBlankFlag;
            *changed = 1;
        }
        return 0;
    }
    int error = 0;
    switch (type) {
        case kValueNumber: return ParseNumber(buffer, text, table, field, changed);
        case kValueText: return ParseText(buffer, text, field, changed);
        case kValueDate: {
            const uint32_t day = FmtParseDate(text, &error);
            if (error) return kMsgNotDate;
            Store(buffer, &day, sizeof day, changed);
            return 0;
        }
        case kValueTime: {
            const uint32_t time = FmtParseTime(text, &error);
            if (error || !TimeInRange(text)) return kMsgNotTime;
            Store(buffer, &time, sizeof time, changed);
            return 0;
        }
        default: {
            int16_t flag = 0;
            if (!schema::ParseLogicalText(text, &flag)) return kMsgNotLogical;
            Store(buffer, &flag, sizeof flag, changed);
            return 0;
        }
    }
}

}  // namespace records
