#include "groupware_items.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "groupware_files.h"

namespace files {
namespace {

constexpr size_t kTextRoom = 256;

// `text` in the other character set (direction 0: to the client's); empty
// when it cannot be converted.
std::string Convert(uint16_t direction, const std::string& text) {
    auto convert = docfile::VorloSlot<vorlo::ConvertTextFn>(vorlo::kSlotConvertText);
    if (!convert) return {};
    char out[kTextRoom] = {};
    const uint16_t n = convert(direction, text.data(), static_cast<uint16_t>(std::min<size_t>(text.size(), 0xFFFE)),
                               out, kTextRoom - 1);
    return n == 0xFFFF ? std::string() : std::string(out, std::min<size_t>(n, kTextRoom - 1));
}

}  // namespace

vorlo::Status VorloSetItemText(vorlo::Handle document, const char* name, const char* text) {
    auto append = docfile::VorloSlot<vorlo::ItemAppendFn>(vorlo::kSlotItemAppend);
    if (!append || !name) return vorlo::kStatusNotStarted;
    const std::string item = Convert(0, name), value = Convert(0, text ? text : "");
    return append(document, vorlo::kItemSummary, item.c_str(), static_cast<uint16_t>(item.size()),
                  vorlo::kTypeText, value.data(), static_cast<uint32_t>(value.size()));
}

vorlo::Status VorloSetItemUInt(vorlo::Handle document, const char* name, uint32_t value) {
    auto append = docfile::VorloSlot<vorlo::ItemAppendFn>(vorlo::kSlotItemAppend);
    if (!append || !name) return vorlo::kStatusNotStarted;
    const std::string item = Convert(0, name);
    const double number = value;
    return append(document, vorlo::kItemSummary, item.c_str(), static_cast<uint16_t>(item.size()),
                  vorlo::kTypeNumber, &number, sizeof number);
}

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
    const std::string whole = std::string(text ? text : "").substr(0, 255);
    if (whole.empty()) {
        set(document, item.c_str(), itemLength, "", 0);
        return;
    }
    bool first = true;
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

}  // namespace files
