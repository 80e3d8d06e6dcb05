// The display text of a field value: through its display format, else by
// the value's type in the locale's plain forms.
#include <algorithm>
#include <cstring>
#include <ctime>

#include "app_state.h"
#include "dialog_formats.h"
#include "display_format.h"
#include "document_records.h"
#include "format_records.h"
#include "platform/vlmrsup.h"
#include "platform/win_resources.h"
#include "view_context.h"
#include "vlmrexpr.h"

namespace records {
namespace {

// Table flag of the first table: dates shown with four-digit years.
constexpr uint16_t kTableFourDigitYears = 0x0004;
// Handed to FmtTimeToText as it stands, for a time that has no display format of its own.
constexpr int kTimeParts = 3;
// Room for a date or time text before it is cut to the destination.
constexpr int kWorkText = 64;

// The longest text of a text-like value of the field.
size_t TextBound(const FieldRecord* field) {
    // The larger of the two sizes bounds the text, and when both are zero 65535 still gives the
    // scan an end: width 0 with storage size 40 gives 40.
    const uint32_t width = std::max<uint32_t>(field->width, field->storageSize);
    return width ? width : 0xFFFF;
}

// The format blob a format id names, or null. *beyond is set when the
// number lies past the document's list.
const uint8_t* ChosenFormat(const DocumentRecord* doc, uint16_t format, bool* beyond) {
    *beyond = false;
    // These two ids are answered before the number bits are read, so they never set *beyond.
    if (format == kFormatNone || format == kFormatUnchecked) return nullptr;
    const uint16_t number = format & kFormatNumberBits;
    const uint16_t count = doc ? doc->formatCount : 0;
    // Numbers count from one, so a number equal to the count is the last entry. Without a document
    // the count is 0 and any other number is beyond. This test also comes before the kind bits are
    // looked at.
    if (number > count) {
        *beyond = true;
        return nullptr;
    }
    // A default format for the kind wins over the document's list; without one, the number bits
    // still choose an entry.
    if (format & kFormatKindBits)
        if (const uint8_t* blob = FmtDefaultFormat(format & kFormatKindBits)) return blob;
    if (number == 0) return nullptr;
    const formats::FormatEntry* entries = formats::FormatEntries(doc);
    return entries ? entries[number - 1].blob : nullptr;
}

// Copies at most length - 1 bytes and returns that count without the terminator: length 6 and a
// source of 9 bytes give 5. The length must be at least 1, because length - 1 is cast to an
// unsigned size; FmtFormatValue turns away smaller ones.
int CopyCut(char* text, int length, const char* source, size_t sourceLength) {
    const auto n = static_cast<int>(std::min<size_t>(sourceLength, static_cast<size_t>(length - 1)));
    std::memcpy(text, source, static_cast<size_t>(n));
    text[n] = '\0';
    return n;
}

bool FourDigitYears(DocumentRecord* doc) {
    return doc && doc->tableCount > 0 && doc->tables && doc->tables[0] &&
           (doc->tables[0]->tableFlags & kTableFourDigitYears) != 0;
}

// Writes the type's plain form. Value, field and a positive length are preconditions that
// FmtFormatValue has checked. The value pointer is at the value itself, past any flag byte.
int PlainText(char* text, int length, const void* value, const FieldRecord* field, DocumentRecord* doc) {
    const uint32_t type = field->dataType & 0xFFFF;
    int error = 0;
    switch (type) {
        case kValueNumber: {
            double number = 0;
            // Copied rather than dereferenced, since a value stored behind a flag byte is not
            // aligned for a double.
            std::memcpy(&number, value, sizeof number);
            FmtNumberToText(number, length, text);
            break;
        }
        case kValueText: {
            const auto* source = static_cast<const char*>(value);
            return CopyCut(text, length, source, strnlen(source, TextBound(field)));
        }
        case kValueDate: {
            uint32_t day = 0;
            std::memcpy(&day, value, sizeof day);
            char work[kWorkText] = {};
            FmtDateToText(day, sizeof work, work, &error, FourDigitYears(doc) ? 1 : 0);
            // A failed conversion returns 0 without writing to the destination.
            return error ? 0 : CopyCut(text, length, work, std::strlen(work));
        }
        case kValueTime: {
            uint32_t time = 0;
            std::memcpy(&time, value, sizeof time);
            char work[kWorkText] = {};
            FmtTimeToText(time, sizeof work, kTimeParts, work, &error);
            return error ? 0 : CopyCut(text, length, work, std::strlen(work));
        }
        case kValueBoolean: {
            int16_t flag = 0;
            std::memcpy(&flag, value, sizeof flag);
            BooleanTexts words{};
            exprGetValue(kValueText, &words);  // the true and false words
            const char* word = flag ? words.yesText : words.noText;
            const uint32_t wordLength = flag ? words.yesLength : words.noLength;
            return word ? CopyCut(text, length, word, strnlen(word, wordLength)) : 0;
        }
        default:
            if (!app::App().resources ||
                LoadStringA(app::App().resources, kStringLongValue, text, length) <= 0)
                text[0] = '\0';
            break;
    }
    text[length - 1] = '\0';
    // The number and resource branches do not keep a length, so it is measured here, after the
    // last byte has been forced to zero.
    return static_cast<int>(std::strlen(text));
}

}  // namespace

const uint8_t* FmtFormatBlob(const DocumentRecord* doc, uint16_t format) {
    bool beyond = false;
    return ChosenFormat(doc, format, &beyond);
}

// Tries the format first and falls back to PlainText when there is no blob, the evaluation fails
// or its text is empty.
int FmtFormatValue(char* text, int length, const void* value, const FieldRecord* field, uint16_t format) {
    if (!text || length <= 0) return 0;
    std::memset(text, 0, static_cast<size_t>(length));
    if (!field) return 0;
    DocumentRecord* doc = app::CurrentView().document;
    const uint32_t type = field->dataType & 0xFFFF;
    bool beyond = false;
    // A number past the list is a program error: the value is shown plain.
    if (const uint8_t* blob = ChosenFormat(doc, format, &beyond)) {
        int n = 0;
        if (FmtEvalFormulaText(type, blob, value, &n, text, length) && text[0]) return n;
    }
    if (beyond) VlmrSupInternalError();
    // Only the plain path needs a value; the format above is evaluated even for a null one.
    if (!value) return 0;
    return PlainText(text, length, value, field, doc);
}

// Builds a stand-alone field with just a type and width, and passes the address of the parameter
// as the value.
int FmtFormatDate(char* text, int length, uint32_t day, uint16_t format) {
    FieldRecord field{};
    field.dataType = kValueDate;
    field.width = 4;
    return FmtFormatValue(text, length, &day, &field, format);
}

int FmtFormatTime(char* text, int length, uint32_t time, uint16_t format) {
    FieldRecord field{};
    field.dataType = kValueTime;
    field.width = 4;
    return FmtFormatValue(text, length, &time, &field, format);
}

namespace {

std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

}  // namespace

int FmtFormatToday(char* text, int length, uint16_t format) {
    const std::tm local = LocalNow();
    // tm_year counts from 1900 and tm_mon from 0: 17 May 2024 arrives as 124, 4, 17 and becomes
    // 2024, 5, 17.
    return FmtFormatDate(text, length, toDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday), format);
}

int FmtFormatNow(char* text, int length, uint16_t format) {
    const std::tm local = LocalNow();
    // A time is hundredths of a second since midnight: 01:02:03 is 3723 seconds, so 372300.
    const auto hundredths = static_cast<uint32_t>((local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 100);
    return FmtFormatTime(text, length, hundredths, format);
}

}  // namespace records
