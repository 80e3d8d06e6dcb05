/*
 * Turns item values into field images: a flag byte that is 0 or kBlankValue, then the value from
 * byte 1. ReadFieldFromSummary and ReadFieldFromDocument find an item by name and hand its type
 * and bytes to ConvertItemValue, which picks a converter by the field's value type.
 * ConvertItemValue clears the flag first, and the converters touch it again only to mark a value
 * blank, so they must not be called without that step. Key fields bypass conversion and show the
 * document's UNID as text. Character set, number and time conversions go through entries of the
 * client library.
 */
#include "item_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "byte_order.h"
#include "vorlo_driver.h"
#include "vorlo_utilities.h"

namespace lqvorlo {
namespace {

using namespace vorlo;

constexpr size_t kTextRoom = 254;
// 24 * 60 * 60 * 100, the first value past the end of a day; noon is 4320000.
constexpr uint32_t kHundredthsPerDay = 8640000;

double DoubleAt(const uint8_t* p) {
    const uint64_t bits = bytes::Get64(p);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

void PutDouble(uint8_t* p, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    bytes::Put64(p, bits);
}

// The first 8-byte entry of a number or time list.
const uint8_t* FirstListEntry(const uint8_t* value, uint32_t length) {
    // Four bytes of list head and one 8-byte entry make 12, the shortest list with something to
    // read.
    if (length < 12 || bytes::Get16(value) == 0) return nullptr;
    return value + 4;
}

// Converts client text into at most `room` bytes. An empty result stands for empty input as well
// as for a failed conversion, and PutText turns both into a blank.
std::string FromClientValue(const char* text, size_t length, size_t room) {
    if (length == 0) return {};
    std::string out(room + 1, '\0');
    const uint16_t n = ClientEntry<ConvertTextFn>(kSlotConvertText)(
        1, text, static_cast<uint16_t>(std::min<size_t>(length, 0xFFFE)), out.data(), static_cast<uint16_t>(room));
    if (n == 0xFFFF) {
        // Too long for the room: convert the whole text and cut it.
        std::string whole(length * 2 + 1, '\0');
        const uint16_t m = ClientEntry<ConvertTextFn>(kSlotConvertText)(
            1, text, static_cast<uint16_t>(std::min<size_t>(length, 0x7FFF)), whole.data(),
            static_cast<uint16_t>(whole.size() - 1));
        if (m == 0xFFFF) return {};
        whole.resize(std::min<size_t>(m, room));
        return whole;
    }
    out.resize(n);
    return out;
}

// Copies the text into a field of `declared` characters.
void CopyText(const std::string& text, uint32_t declared, uint8_t* out) {
    // The text starts behind the flag byte, and its ending zero may land at out[declared + 1], so
    // the image needs declared + 2 bytes.
    CopyLinesAsCrLf(text, declared, reinterpret_cast<char*>(out + 1));
}

void PutText(const FieldDescriptor& field, const std::string& text, uint8_t* out) {
    if (text.empty()) {
        out[0] = kBlankValue;
        return;
    }
    CopyText(text, field.declaredLength, out);
}

// The date (day number) and time (hundredths) parts of a client stamp.
bool ExpandStamp(const uint8_t* stamp, uint32_t& date, uint32_t& time) {
    date = ClientEntry<TimePartFn>(kSlotTimeDate)(stamp);
    time = ClientEntry<TimePartFn>(kSlotTimeOfDay)(stamp);
    return true;
}

bool StampAsDate(const uint8_t* stamp, uint32_t& day) {
    uint32_t date = 0, time = 0;
    ExpandStamp(stamp, date, time);
    int32_t y, m, d;
    // The calendar parts are thrown away; the call only tests that the day number is a real date.
    // A stamp without a date part fails too.
    if (date == kNoPart || !DateOfDayNumber(static_cast<int32_t>(date), y, m, d)) return false;
    day = date;
    return true;
}

bool StampAsTime(const uint8_t* stamp, uint32_t& hundredths) {
    uint32_t date = 0, time = 0;
    ExpandStamp(stamp, date, time);
    if (time == kNoPart || time >= kHundredthsPerDay) return false;
    hundredths = time;
    return true;
}

// The list is a count, one length word per entry, then the texts. The entries are joined with
// semicolons while still in client characters and converted once at the end; a length past the
// value gives an empty text.
std::string JoinTextList(const uint8_t* value, uint32_t length, uint32_t declared) {
    if (length < 2) return {};
    const size_t count = bytes::Get16(value);
    if (2 + 2 * count > length) return {};
    size_t at = 2 + 2 * count;
    std::string joined;
    for (size_t i = 0; i < count; ++i) {
        const size_t n = bytes::Get16(value + 2 + 2 * i);
        if (n > length - at) return {};
        const char* entry = reinterpret_cast<const char*>(value + at);
        at += n;
        if (i == 0)
            joined.assign(entry, std::min<size_t>(n, declared));
        else if (joined.size() + n + 1 < declared)
            joined.append(";").append(entry, n);
    }
    return FromClientValue(joined.data(), joined.size(), declared);
}

// Takes the number itself, the first entry of a number list, the day number of a stamp, or a
// number parsed from the first 40 bytes of text. Whatever yields none of these, such as a stamp
// without a date, becomes blank.
void ConvertToNumber(const uint8_t* value, uint16_t type, uint32_t length, uint8_t* out) {
    const uint8_t* eight = nullptr;
    if ((type == kTypeNumber || type == 0) && length >= 8) eight = value;
    if (type == kTypeNumberList) eight = FirstListEntry(value, length);
    if (eight) return PutDouble(out + 1, DoubleAt(eight));
    if ((type == kTypeTime || type == 1) && length >= 8) {
        uint32_t day = 0;
        if (StampAsDate(value, day)) return PutDouble(out + 1, day);
    } else if ((type == kTypeText || type == 2)) {
        double d = 0;
        const uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(length, 40));
        if (n && ClientEntry<TextToNumberFn>(kSlotTextToNumber)(reinterpret_cast<const char*>(value), n, &d) == 0)
            return PutDouble(out + 1, d);
    }
    out[0] = kBlankValue;
}

// Number and time values are first written as client text into `buffer`, then converted like any
// other text. PutText cuts the result to the declared length and makes an empty one blank. A type
// without a case, such as a number list, is blank as well.
void ConvertToText(const FieldDescriptor& field, const uint8_t* value, uint16_t type, uint32_t length, uint8_t* out) {
    const uint32_t declared = field.declaredLength;
    char buffer[96];
    switch (type) {
    case kTypeText:
    case 2:
        return PutText(field, FromClientValue(reinterpret_cast<const char*>(value), length, kTextRoom), out);
    case kTypeNumber:
    case 0:
        if (length >= 8) {
            const double d = DoubleAt(value);
            const uint16_t n = ClientEntry<NumberToTextFn>(kSlotNumberToText)(&d, buffer, 40);
            if (n != 0xFFFF) return PutText(field, FromClientValue(buffer, n, kTextRoom), out);
        }
        break;
    case kTypeTime:
    case 1:
    case kTypeTimeList: {
        // Only the first stamp of a time list is shown.
        const uint8_t* stamp = type == kTypeTimeList ? FirstListEntry(value, length) : (length >= 8 ? value : nullptr);
        if (stamp) {
            const uint16_t n = ClientEntry<TimeToTextFn>(kSlotTimeToText)(stamp, buffer, 80);
            if (n != 0xFFFF) return PutText(field, FromClientValue(buffer, n, kTextRoom), out);
        }
        break;
    }
    case kTypeTextList:
        return PutText(field, JoinTextList(value, length, declared), out);
    case kItemTextLike:
        if (length > 8) {
            const size_t n = std::min<size_t>(length - 8, declared);
            return PutText(field, FromClientValue(reinterpret_cast<const char*>(value), n, declared), out);
        }
        break;
    default:
        break;
    }
    out[0] = kBlankValue;
}

void ConvertToDateOrTime(const FieldDescriptor& field, const uint8_t* value, uint16_t type, uint32_t length,
                         uint8_t* out) {
    const bool date = field.valueType == kFieldDate;
    uint8_t parsed[8];
    const uint8_t* stamp = nullptr;
    if ((type == kTypeTime || type == 1) && length >= 8) stamp = value;
    if (type == kTypeTimeList) stamp = FirstListEntry(value, length);
    if ((type == kTypeNumber || type == 0) && length >= 8) {
        const double d = DoubleAt(value);
        // The fraction is dropped, so 2.75 is stored as 2. A negative number, one from 2^32 up or
        // a NaN fails the test and ends as a blank, because `stamp` is still null.
        if (d >= 0 && d < 4294967296.0) {
            bytes::Put32(out + 1, static_cast<uint32_t>(std::trunc(d)));
            return;
        }
    }
    if ((type == kTypeText || type == 2) && length > 0) {
        const uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(length, 80));
        if (ClientEntry<TextToTimeFn>(kSlotTextToTime)(reinterpret_cast<const char*>(value), n, parsed) == 0)
            stamp = parsed;
    }
    uint32_t result = 0;
    // The field's type decides which half of the stamp counts: a stamp with only a time is blank
    // in a date field.
    if (stamp && (date ? StampAsDate(stamp, result) : StampAsTime(stamp, result))) {
        bytes::Put32(out + 1, result);
        return;
    }
    out[0] = kBlankValue;
}

// Numbers keep their whole part instead of being reduced to 1, so 0.5 gives 0 and 2 gives 2. For
// text only its presence counts, not what it says, and a text list is true when its count is not
// zero.
void ConvertToBoolean(const uint8_t* value, uint16_t type, uint32_t length, uint8_t* out) {
    const uint8_t* eight = nullptr;
    if ((type == kTypeNumber || type == 0) && length >= 8) eight = value;
    if (type == kTypeNumberList) eight = FirstListEntry(value, length);
    if (eight) {
        const double d = std::trunc(DoubleAt(eight));
        bytes::Put16(out + 1, static_cast<uint16_t>(static_cast<int64_t>(d)));
        return;
    }
    if (type == kTypeText || type == 2) return bytes::Put16(out + 1, length > 0 ? 1 : 0);
    if (type == kTypeTextList) return bytes::Put16(out + 1, length >= 2 && bytes::Get16(value) > 0 ? 1 : 0);
    const uint8_t* stamp = nullptr;
    if ((type == kTypeTime || type == 1) && length >= 8) stamp = value;
    if (type == kTypeTimeList) stamp = FirstListEntry(value, length);
    if (stamp) {
        // A stamp is true when it compares unequal to the client's time constant 0.
        uint8_t zero[8];
        ClientEntry<TimeConstantFn>(kSlotTimeConstant)(0, zero);
        return bytes::Put16(out + 1, ClientEntry<TimeCompareFn>(kSlotTimeCompare)(stamp, zero) != 0 ? 1 : 0);
    }
    out[0] = kBlankValue;
}

void PutUnid(const FieldDescriptor& field, const uint8_t unid[16], uint8_t* out) {
    PutText(field, UnidText(unid), out);
}

}  // namespace

// Copies text whose lines are separated by zero bytes, writing CR LF for each zero. Lines of 2 and
// 2 characters become 6 bytes. `out` needs room + 1 bytes for the ending zero, which the returned
// length leaves out.
size_t CopyLinesAsCrLf(std::string_view text, size_t room, char* out) {
    size_t used = 0, at = 0;
    // `at` may equal the size: a text ending in a zero byte has an empty last line, and its CR LF
    // is already written.
    while (at <= text.size() && used < room) {
        const size_t end = std::min(text.find('\0', at), text.size());
        const size_t n = std::min(end - at, room - used);
        std::memcpy(out + used, text.data() + at, n);
        used += n;
        if (end >= text.size()) break;
        // A line break is written whole or not at all; with one byte left, the next line's first
        // character takes it.
        if (room - used >= 2) {
            out[used++] = '\r';
            out[used++] = '\n';
        }
        at = end + 1;
    }
    out[used] = 0;
    return used;
}

// The width leaves out the flag byte. Text counts its ending zero, so 10 declared characters are
// 11 wide and 12 with the flag.
uint32_t FieldWidth(const FieldDescriptor& field) {
    switch (field.valueType) {
    case kFieldNumber:
        return 8;
    case kFieldText:
        return field.declaredLength + 1;
    case kFieldBoolean:
        return 2;
    default:
        return 4;
    }
}

void ConvertItemValue(const FieldDescriptor& field, const uint8_t* value, uint16_t itemType, uint32_t length,
                      uint8_t* out) {
    out[0] = 0;
    // With length 0 the converters never read through the null pointer; a boolean field then still
    // gets 0 for a text type, not a blank.
    if (!value) length = 0;
    switch (field.valueType) {
    case kFieldNumber:
        return ConvertToNumber(value, itemType, length, out);
    case kFieldText:
        return ConvertToText(field, value, itemType, length, out);
    case kFieldDate:
    case kFieldTime:
        return ConvertToDateOrTime(field, value, itemType, length, out);
    case kFieldBoolean:
        return ConvertToBoolean(value, itemType, length, out);
    case kFieldMemo:
        // A memo gets no value bytes here; the flag of 0 only says that it is not blank.
        return;
    default:
        out[0] = kBlankValue;
    }
}

void ReadFieldFromSummary(const FieldDescriptor& field, const char* name, bool isKeyField, const uint8_t* summary,
                          const uint8_t* unid, uint8_t* out) {
    out[0] = 0;
    // Without a UNID, even a key field is looked up by name.
    if (isKeyField && unid) return PutUnid(field, unid, out);
    const uint8_t* value = nullptr;
    uint16_t type = 0, length = 0;
    // Any client failure reads as a blank, since this function has no way to report one.
    if (ClientEntry<SummaryValueFn>(kSlotSummaryValue)(summary, name, &value, &type, &length) != 0) {
        out[0] = kBlankValue;
        return;
    }
    ConvertItemValue(field, value, type, length, out);
}

// Returns 0 with the image filled, a client status, or -4 when the truncation check finds the text
// too long. A missing item is no failure but a blank.
int ReadFieldFromDocument(const FieldDescriptor& field, const char* name, bool isKeyField, uint32_t document,
                          bool truncationCheck, uint8_t* out) {
    out[0] = 0;
    if (isKeyField) {
        uint8_t unid[16];
        if (Status s = ClientEntry<DocGetHeaderFn>(kSlotDocGetHeader)(document, kHeaderUnid, unid)) return s;
        PutUnid(field, unid, out);
        return 0;
    }
    uint32_t item = 0, length = 0;
    uint16_t type = 0;
    Handle block = 0;
    const Status s = ClientEntry<ItemFindFn>(kSlotItemFind)(document, name, static_cast<uint16_t>(std::strlen(name)),
                                                            &item, &type, &block, &length);
    // The mask drops the two top bits, so the code matches whatever they hold.
    if ((s & 0x3FFF) == kStatusItemNotFound) {
        out[0] = kBlankValue;
        return 0;
    }
    if (s) return s;
    // Leaves before the block is locked: for a memo it is enough that the item exists.
    if (field.valueType == kFieldMemo) return 0;
    if (truncationCheck && field.valueType == kFieldText && (type == kTypeText || type == kTypeTextList)) {
        // `length` includes the type word, and a list has at least a count and one length word
        // more. A text item of 13 bytes has 11 characters, too many for 10 declared. For a very
        // short item the subtraction wraps, which the length test on the next line catches.
        const uint32_t textLength = length - 2 - (type == kTypeTextList ? 4 : 0);
        if (length >= 2 + (type == kTypeTextList ? 4u : 0u) && textLength > field.declaredLength) return -4;
    }
    const auto* p = static_cast<const uint8_t*>(ClientEntry<MemLockFn>(kSlotMemLock)(block));
    // The item's bytes begin with its type word, which is skipped because the type is already
    // known. Conversion must finish before the unlock, as it reads straight from the block.
    if (p && length >= 2)
        ConvertItemValue(field, p + 2, type, length - 2, out);
    else
        out[0] = kBlankValue;
    ClientEntry<MemUnlockFn>(kSlotMemUnlock)(block);
    return 0;
}

// Places an item type against the range its field type expects, from the single value to its list:
// 1 below, 2 above, 0 inside. Memo and unknown field types have no range and give -1.
int ItemTypeOrder(const FieldDescriptor& field, uint16_t itemType) {
    auto order = [&](uint16_t low, uint16_t high) { return itemType < low ? 1 : itemType > high ? 2 : 0; };
    switch (field.valueType) {
    case kFieldNumber:
    case kFieldBoolean:
        return order(kTypeNumber, kTypeNumberList);
    case kFieldText:
        return order(kTypeText, kTypeTextList);
    case kFieldDate:
    case kFieldTime:
        return order(kTypeTime, kTypeTimeList);
    default:
        return -1;
    }
}

}  // namespace lqvorlo
