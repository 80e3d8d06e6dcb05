// Size cells and stored-field changes. Cells are read strictly: a cell that
// is not a plain number (with the locale's decimal separator) is refused
// rather than read as far as its digits go.
#include "definition_rules.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "locale_settings.h"
#include "measurements.h"
#include "qengine.h"
#include "schema.h"

namespace fields {
namespace {

// A whole cell of digits as a number; -1 when it is none or too large.
long ReadDigits(const std::string& text) {
    // Nine digits fit even a 32-bit long, so stol cannot overflow. Signs, blanks and separators
    // fail the digit test below.
    if (text.empty() || text.size() > 9) return -1;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
    return std::stol(text);
}

std::string Trimmed(const char* cell) {
    std::string text(cell ? cell : "");
    // Cut before the blanks are trimmed, so leading blanks use up part of the allowed length.
    if (text.size() > kSizeCellMax) text.resize(kSizeCellMax);
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

void SetText(SizeCell* out, const std::string& text) {
    std::snprintf(out->text, sizeof out->text, "%s", text.c_str());
}

}  // namespace

int SizeMessage(int status) {
    switch (status) {
    case kSizeBad: return kMsgSizeBad;
    case kSizeTooManyDecimals: return kMsgSizeTooManyDecimals;
    case kSizeZeroNumber: return kMsgSizeZeroNumber;
    default: return 0;
    }
}

// Fills out->text with a tidied form of the cell even when it refuses the size. With a point as
// separator and limits that allow it, the number cell 10.2 gives size 10 and 2 decimals.
int FieldSizeFromCell(const char* cell, int kindId, const TypeLimits& limits, const char* noSizeText, SizeCell* out) {
    *out = SizeCell{};
    const int type = FldTypeFromChoiceId(kindId);
    const bool number = type == 0, text = type == 1;
    const char separator = app::Locale().decimalSep;
    std::string size = Trimmed(cell);
    SetText(out, size);
    // The no-size text is trimmed like the cell, or blanks around it would spoil the match.
    const bool noSize = (noSizeText && size == Trimmed(noSizeText)) || kindId == kStringKindCalculated ||
                        kindId == kStringKindVariable;
    if (noSize || type < 0) {
        // Where numbers have a size limit, number and text fields must state a size, so the cell
        // is blanked and refused.
        if ((number || text) && limits.numberMaxSize != kNoLimit) {
            SetText(out, " ");
            return kSizeBad;
        }
        out->size = type >= 0 && limits.maxSize[type] != kNoLimit ? limits.maxSize[type] : 0;
        return 0;
    }
    const size_t at = size.find(separator);
    // A separator needs digits behind it, so a cell of 10. is refused. With nothing in front of it
    // the size counts as 1: .5 becomes 1.5.
    if (at != std::string::npos) {
        const long decimals = ReadDigits(size.substr(at + 1));
        if (decimals < 0 || decimals > 0xFFFF) return kSizeBad;
        size.resize(at);
        const std::string shown = size.empty() ? "1" : size;
        // For text the decimals are checked and then dropped: 20.5 is shown and used as 20.
        if (text) {
            SetText(out, shown);
        } else {
            SetText(out, shown + separator + std::to_string(decimals));
            out->decimals = static_cast<int>(decimals);
            // A type without a decimals limit takes no decimals at all: 5.0 passes this test, 5.1
            // does not.
            const uint16_t allowed = limits.maxDecimals[type];
            if (allowed == kNoLimit ? decimals > 0 : decimals > allowed) return kSizeTooManyDecimals;
        }
        if (size.empty()) size = "1";
    }
    const long value = ReadDigits(size);
    if (value < 0) return kSizeBad;
    // A bare size is shown with a decimal part, so 12 becomes 12.0. Zero stays as typed, since it
    // is refused below.
    if (at == std::string::npos && !text && value != 0) {
        SetText(out, size + separator + "0");
        out->decimals = limits.numberMaxSize == kNoLimit ? -1 : 0;
    }
    out->size = static_cast<int>(value);
    if (number && value == 0) return kSizeZeroNumber;
    // Digits on both sides of the separator share the limit, which is at most 16 for numbers. With
    // 16, a cell of 12.4 just fits, while 12.5 needs 17 and is refused.
    long limit = number ? (limits.numberMaxSize == kNoLimit ? 16 : limits.numberMaxSize) : limits.maxSize[type];
    if (number && limit > 16) limit = 16;
    const long used = value + (out->decimals > 0 ? out->decimals : 0);
    if (value == 0 || used > limit) return kSizeBad;
    return 0;
}

// A verdict pairs a message id with whether it stops the change or only asks; an empty verdict
// lets the change through.
ChangeVerdict FieldStoredChangeVerdict(const StoredChange& c) {
    constexpr int kStopShrinkKey = 32880, kStopDecimalsKey = 32881, kStopKindKey = 32879, kStopLockedKind = 32884;
    constexpr int kAskShrinkNumber = 32885, kAskShrinkOther = 32886;
    if (c.newKind == c.storedKind) {
        int newSize = c.newSize, newDecimals = c.newDecimals;
        int workingSize = c.workingSize, workingDecimals = c.workingDecimals;
        if (c.groupware) {
            // Equal new and working values make both shrink tests below fail, so a groupware field
            // that keeps its kind raises no message.
            newSize = workingSize = c.storedSize;
            newDecimals = workingDecimals = c.storedDecimals;
        }
        if (c.newKind != kStringTypeNumber) newDecimals = workingDecimals = c.storedDecimals;
        if (newSize == 0) return {};
        // A message needs a size that is new against the working copy and also below the stored
        // one. With 30 stored and 20 working, a new 20 or 40 passes silently, while 15 and 25 do
        // not.
        const bool sizeShrinks = newSize != workingSize && newSize < c.storedSize;
        const bool decimalsShrink = newDecimals != workingDecimals && newDecimals < c.storedDecimals;
        // Size is judged first, so when decimals shrink too, only the size message appears.
        if (sizeShrinks) {
            if (c.indexKey) return {kStopShrinkKey, true};
            return {c.newKind == kStringTypeNumber ? kAskShrinkNumber : kAskShrinkOther, false};
        }
        if (decimalsShrink) return c.indexKey ? ChangeVerdict{kStopDecimalsKey, true} : ChangeVerdict{kAskShrinkOther, false};
        return {};
    }
    // A change of kind gets at least a question; the index key is tested first and stops it
    // whatever the new kind is.
    if (c.indexKey) return {kStopKindKey, true};
    const bool losesKind = c.newKind == kStringTypeBoolean || c.newKind == kStringTypeMemo ||
                           c.newKind == kStringKindCalculated || c.newKind == kStringTypePicture ||
                           c.newKind == kStringKindVariable;
    if (c.locked && losesKind) return {kStopLockedKind, true};
    return {kAskShrinkNumber, false};
}

// Only a positive engine result counts as the same name; zero and negative ones count as
// different.
int EngineFieldNameCompare(int typeIndex, const char* a, const char* b) { return XCmpFldNm(typeIndex, 0, a, b) > 0; }

int FieldNameClash(DocumentRecord* doc, uint16_t tableId, uint32_t fieldId, const char* name,
                   FieldNameCompare compare) {
    const TableRecord* table = schema::DocGetTable(doc, tableId);
    if (!table || !name || !*name) return 0;
    for (uint16_t i = 1; i <= table->fieldCount; ++i) {
        const uint32_t id = MakeFieldId(tableId, i);
        const char* other = table->fields[i - 1].name;
        // The field's own id is left out so that it can keep its name, and unnamed fields cannot
        // clash.
        if (id != fieldId && *other && compare(static_cast<int>(table->typeIndex), other, name)) return kMsgNameClash;
    }
    return 0;
}

}  // namespace fields
