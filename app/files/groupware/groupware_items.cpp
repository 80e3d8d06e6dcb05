/*
 * Reads and writes single items of a groupware note through functions looked up in the client's
 * table on each call. Names and texts pass through Convert on their way in and out, while numbers
 * and times go as binary values. Results differ by kind and have to be read accordingly: text
 * reads give a length, the integer read gives the value itself, and the number, number list and
 * time reads give 0 for success. Times travel through a 48-byte record that the client splits into
 * fields or composes into a stamp.
 */
#include "groupware_items.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "byte_order.h"
#include "groupware_files.h"

namespace files {
namespace {

// Room for a text and its closing null, which holds converted names and values to 255 bytes.
constexpr size_t kTextRoom = 256;

// `text` in the other character set (direction 0: to the client's); empty
// when it cannot be converted.
std::string Convert(uint16_t direction, const std::string& text) {
    auto convert = docfile::VorloSlot<vorlo::ConvertTextFn>(vorlo::kSlotConvertText);
    if (!convert) return {};
    char out[kTextRoom] = {};
    const uint16_t n = convert(direction, text.data(), static_cast<uint16_t>(std::min<size_t>(text.size(), 0xFFFE)),
                               out, kTextRoom - 1);
    // A result of 0xFFFF marks a failed conversion; any other length is held to what the buffer
    // can contain.
    return n == 0xFFFF ? std::string() : std::string(out, std::min<size_t>(n, kTextRoom - 1));
}

}  // namespace

// A null text is written as an empty one, and so is a text that Convert cannot turn into the
// client's character set.
vorlo::Status VorloSetItemText(vorlo::Handle document, const char* name, const char* text) {
    auto append = docfile::VorloSlot<vorlo::ItemAppendFn>(vorlo::kSlotItemAppend);
    if (!append || !name) return vorlo::kStatusNotStarted;
    const std::string item = Convert(0, name), value = Convert(0, text ? text : "");
    return append(document, vorlo::kItemSummary, item.c_str(), static_cast<uint16_t>(item.size()),
                  vorlo::kTypeText, value.data(), static_cast<uint32_t>(value.size()));
}

// The number goes out as a double, which holds any 32-bit unsigned value exactly.
vorlo::Status VorloSetItemUInt(vorlo::Handle document, const char* name, uint32_t value) {
    auto append = docfile::VorloSlot<vorlo::ItemAppendFn>(vorlo::kSlotItemAppend);
    if (!append || !name) return vorlo::kStatusNotStarted;
    const std::string item = Convert(0, name);
    const double number = value;
    return append(document, vorlo::kItemSummary, item.c_str(), static_cast<uint16_t>(item.size()),
                  vorlo::kTypeNumber, &number, sizeof number);
}

// A result of 0 stands for a missing item as well as an empty text. Two cuts apply, because
// conversion can change the length: 255 bytes to what the client delivers, then size - 1 to the
// converted text.
int VorloGetItemText(vorlo::Handle document, const char* name, char* buffer, size_t size) {
    auto read = docfile::VorloSlot<vorlo::ItemGetTextFn>(vorlo::kSlotItemGetText);
    if (!buffer || size == 0) return 0;
    buffer[0] = '\0';
    if (!read || !name) return 0;
    const std::string item = Convert(0, name);
    char text[kTextRoom] = {};
    const uint16_t n = read(document, item.c_str(), static_cast<uint16_t>(item.size()), text, kTextRoom);
    if (n == 0) return 0;
    const std::string back = Convert(1, std::string(text, std::min<size_t>(n, kTextRoom - 1)));
    const size_t placed = std::min(back.size(), size - 1);
    std::memcpy(buffer, back.data(), placed);
    buffer[placed] = '\0';
    return static_cast<int>(placed);
}

void VorloSetItemTextList(vorlo::Handle document, const char* name, const char* text, uint16_t flag) {
    auto set = docfile::VorloSlot<vorlo::TextListSetFn>(vorlo::kSlotTextListSet);
    auto append = docfile::VorloSlot<vorlo::TextListAppendFn>(vorlo::kSlotTextListAppend);
    if (!set || !append || !name) return;
    const std::string item = Convert(0, name);
    const auto itemLength = static_cast<uint16_t>(item.size());
    // The cut to 255 bytes comes before the split at commas, so the last piece may be only the
    // start of a name.
    const std::string whole = std::string(text ? text : "").substr(0, 255);
    if (whole.empty()) {
        set(document, item.c_str(), itemLength, "", 0);
        return;
    }
    bool first = true;
    // The test is "at most", so a comma at the very end yields one more, empty piece: "A,B," gives
    // "A", "B" and "" at positions 0, 2 and 4.
    for (size_t at = 0; at <= whole.size();) {
        const size_t end = std::min(whole.find(',', at), whole.size());
        const std::string piece = Convert(0, whole.substr(at, end - at));
        const auto length = static_cast<uint16_t>(piece.size());
        // A refused piece is dropped; the others are still written.
        if (first) set(document, item.c_str(), itemLength, piece.c_str(), length);
        else append(document, item.c_str(), itemLength, piece.c_str(), length, flag);
        first = false;
        at = end + 1;
    }
}

int VorloGetItemTextList(vorlo::Handle document, const char* name, char* buffer, size_t size) {
    auto count = docfile::VorloSlot<vorlo::TextListCountFn>(vorlo::kSlotTextListCount);
    auto entry = docfile::VorloSlot<vorlo::TextListEntryFn>(vorlo::kSlotTextListEntry);
    if (!buffer || size == 0) return 0;
    buffer[0] = '\0';
    if (!count || !entry || !name) return 0;
    const std::string item = Convert(0, name);
    const auto itemLength = static_cast<uint16_t>(item.size());
    const uint16_t n = count(document, item.c_str(), itemLength);
    // Keeps the joined text below both the caller's size and 256. With a limit of 256 and 200
    // bytes joined, an entry of 55 bytes fits and one of 56 is passed over, while a shorter one
    // after it may still go in.
    const size_t limit = std::min(size, kTextRoom);
    std::string joined;
    for (uint16_t i = 0; i < n; ++i) {
        char piece[kTextRoom] = {};
        const uint16_t length = entry(document, item.c_str(), itemLength, i, piece, kTextRoom);
        const std::string text(piece, std::min<size_t>(length, kTextRoom - 1));
        // An entry that does not fit is left out, and its comma with it.
        if (joined.size() + text.size() >= limit) continue;
        joined += text;
        if (i + 1 < n && joined.size() + 1 < limit) joined += ',';
    }
    const std::string back = joined.empty() ? std::string() : Convert(1, joined);
    const size_t placed = std::min(back.size(), size - 1);
    std::memcpy(buffer, back.data(), placed);
    buffer[placed] = '\0';
    return static_cast<int>(placed);
}

// Gives the value without any status, so a caller that must tell a missing item from 0 needs
// another sign, as the presence list is for truth fields.
int32_t VorloGetItemInt(vorlo::Handle document, const char* name) {
    auto read = docfile::VorloSlot<vorlo::ItemGetIntFn>(vorlo::kSlotItemGetInt);
    if (!read || !name) return 0;
    const std::string item = Convert(0, name);
    return read(document, item.c_str(), static_cast<uint16_t>(item.size()), 0);
}

// The client's read reports success with a nonzero result; it is turned round here so that 0 means
// success, as in the time and number list reads.
int VorloGetItemNumber(vorlo::Handle document, const char* name, double* number) {
    auto read = docfile::VorloSlot<vorlo::ItemGetNumberFn>(vorlo::kSlotItemGetNumber);
    if (!read || !name) return 1;
    const std::string item = Convert(0, name);
    return read(document, item.c_str(), static_cast<uint16_t>(item.size()), number) ? 0 : 1;
}

vorlo::Status VorloSetItemNumber(vorlo::Handle document, const char* name, double number) {
    auto set = docfile::VorloSlot<vorlo::ItemSetNumberFn>(vorlo::kSlotItemSetNumber);
    if (!set || !name) return vorlo::kStatusNotStarted;
    const std::string item = Convert(0, name);
    return set(document, item.c_str(), static_cast<uint16_t>(item.size()), &number);
}

namespace {

// The 48-byte time record: ten 32-bit fields (year, month, day, weekday,
// hour, minute, second, hundredth, daylight flag, zone), then the stamp.
constexpr size_t kRecordStamp = 40;
// For each index of TimeValues, the record field holding it: index 0, the second, is field 6, and
// index 5, the year, is field 0. The hundredth, field 7, has no index and stays 0 when a time is
// written.
constexpr int kValueFields[7] = {6, 5, 4, 2, 1, 0, 3};

int32_t Field(const uint8_t* record, int field) { return static_cast<int32_t>(bytes::Get32(record + field * 4)); }
void SetField(uint8_t* record, int field, int32_t value) { bytes::Put32(record + field * 4, static_cast<uint32_t>(value)); }

// Has to run before the record is split or composed, since the client takes the zone from the
// record it is given. Without the client's zone function both fields are 0.
void FillZone(uint8_t* record) {
    int32_t zone = 0, daylight = 0;
    if (auto zoneOf = docfile::VorloSlot<vorlo::TimeZoneFn>(vorlo::kSlotTimeZone)) zoneOf(&zone, &daylight);
    SetField(record, 8, daylight);
    SetField(record, 9, zone);
}

}  // namespace

// The values are filled only after both client calls have succeeded, so on a result of 1 the
// caller's array is unchanged.
uint32_t VorloGetItemTime(vorlo::Handle document, const char* name, TimeValues values) {
    auto read = docfile::VorloSlot<vorlo::ItemGetTimeFn>(vorlo::kSlotItemGetTime);
    auto split = docfile::VorloSlot<vorlo::TimeSplitFn>(vorlo::kSlotTimeSplit);
    if (!read || !split || !name) return 1;
    const std::string item = Convert(0, name);
    uint8_t record[48] = {};
    // The two calls report in opposite ways: read returns 0 for failure, split returns 0 for
    // success. Read fills only the stamp in the last 8 bytes, and split spreads it over the
    // fields.
    if (!read(document, item.c_str(), static_cast<uint16_t>(item.size()), record + kRecordStamp)) return 1;
    FillZone(record);
    if (split(record)) return 1;
    for (int i = 0; i < 7; ++i) {
        int32_t v = Field(record, kValueFields[i]);
        // The record holds the full year and TimeValues the years since 1900, so 1996 becomes 96.
        if (i == 5) v -= 1900;
        // A day, month or clock field of -1 becomes 0 and a weekday of -1 becomes 1, so that
        // callers do not build serials from negative parts.
        if (v == -1) v = i == 6 ? 1 : 0;
        values[i] = v;
    }
    return 0;
}

// The read in reverse: the fields are set, compose derives the stamp from them, and just those 8
// bytes become the item. If compose fails, nothing is written and its status is returned.
vorlo::Status VorloSetItemTime(vorlo::Handle document, const char* name, const TimeValues values) {
    auto compose = docfile::VorloSlot<vorlo::TimeFromRecordFn>(vorlo::kSlotTimeFromRecord);
    auto append = docfile::VorloSlot<vorlo::ItemAppendFn>(vorlo::kSlotItemAppend);
    if (!compose || !append || !name) return vorlo::kStatusNotStarted;
    uint8_t record[48] = {};
    for (int i = 0; i < 7; ++i) SetField(record, kValueFields[i], i == 5 ? values[i] + 1900 : values[i]);
    FillZone(record);
    if (vorlo::Status s = compose(record)) return s;
    const std::string item = Convert(0, name);
    return append(document, vorlo::kItemSummary, item.c_str(), static_cast<uint16_t>(item.size()), vorlo::kTypeTime,
                  record + kRecordStamp, 8);
}

vorlo::Status VorloSetItemNumberList(vorlo::Handle document, const char* name, const std::vector<double>& entries) {
    auto append = docfile::VorloSlot<vorlo::ItemAppendFn>(vorlo::kSlotItemAppend);
    if (!append || !name) return vorlo::kStatusNotStarted;
    // The entry count is stored in 16 bits, so a longer list is refused rather than written with a
    // wrong count.
    if (entries.size() > 0xFFFF) return 1;
    // Two 16-bit counts, of entries and of ranges, precede the doubles, and the range count stays
    // 0. Three entries make 4 + 3 * 8 = 28 bytes. The type is not among them, as append takes it
    // separately.
    std::vector<uint8_t> value(4 + entries.size() * 8, 0);
    bytes::Put16(value.data(), static_cast<uint16_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        uint64_t bits = 0;
        std::memcpy(&bits, &entries[i], 8);
        bytes::Put64(value.data() + 4 + i * 8, bits);
    }
    const std::string item = Convert(0, name);
    return append(document, vorlo::kItemSummary, item.c_str(), static_cast<uint16_t>(item.size()),
                  vorlo::kTypeNumberList, value.data(), static_cast<uint32_t>(value.size()));
}

// The list is emptied first and filled only after the block has passed its checks, so a nonzero
// result goes with an empty list.
uint32_t VorloGetItemNumberList(vorlo::Handle document, const char* name, std::vector<double>& entries) {
    entries.clear();
    auto find = docfile::VorloSlot<vorlo::ItemFindFn>(vorlo::kSlotItemFind);
    auto lock = docfile::VorloSlot<vorlo::MemLockFn>(vorlo::kSlotMemLock);
    auto unlock = docfile::VorloSlot<vorlo::MemUnlockFn>(vorlo::kSlotMemUnlock);
    if (!find || !lock || !unlock || !name) return vorlo::kStatusNotStarted;
    const std::string item = Convert(0, name);
    uint32_t found = 0, length = 0;
    uint16_t type = 0;
    vorlo::Handle value = 0;
    if (vorlo::Status s = find(document, item.c_str(), static_cast<uint16_t>(item.size()), &found, &type, &value, &length))
        return s;
    if (type != vorlo::kTypeNumberList || !value) return 1;
    const auto* block = static_cast<const uint8_t*>(lock(value));
    if (!block) return 1;
    // The type word, the entry count, the range count, then the entries, all
    // within the value's length.
    uint32_t result = 1;
    // The length includes the type word, so both counts lie 2 bytes further in than where they
    // were written. Three entries need 30 bytes: (30 - 6) / 8 = 3. Testing for 6 first keeps the
    // unsigned subtraction from wrapping round. A block with ranges is refused.
    if (length >= 6 && bytes::Get16(block + 4) == 0) {
        const size_t count = bytes::Get16(block + 2);
        if (count <= (length - 6) / 8) {
            for (size_t i = 0; i < count; ++i) {
                const uint64_t bits = bytes::Get64(block + 6 + i * 8);
                double number = 0;
                std::memcpy(&number, &bits, 8);
                entries.push_back(number);
            }
            result = 0;
        }
    }
    // Refused blocks come through here as well, so that the lock taken above is matched by one
    // unlock.
    unlock(value);
    return result;
}

}  // namespace files
