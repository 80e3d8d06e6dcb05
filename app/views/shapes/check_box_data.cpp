/*
 * Packs the settings and the three texts of a check box into one flat block, reads them back and
 * changes them. The texts are found through offset words counted from byte 16, not from the start
 * of the block, and only CheckBoxDataAlloc computes those words. New texts therefore mean a new
 * block, while the field, label style and value word are patched in the head. CheckBoxDataUpgrade
 * turns the older layout into the current one by the same allocation.
 */
#include "shapes/check_box_data.h"

#include <algorithm>
#include <cstring>

#include "byte_order.h"
#include "shapes/object_common.h"

namespace views {

namespace {

constexpr size_t kOldHeadSize = 22;

using bytes::Get16;
using bytes::Get32;
using bytes::Put16;
using bytes::Put32;

// A text at `offset` of the block, empty when it leaves the block.
std::string TextAt(const uint8_t* b, size_t size, size_t offset) {
    if (offset >= size) return {};
    // The terminator must be found inside the block first, because the string constructor reads on
    // until it meets a zero.
    const void* end = std::memchr(b + offset, 0, size - offset);
    if (!end) return {};
    return std::string(reinterpret_cast<const char*>(b + offset));
}

// Packed without padding: 16 + 2 + 4 + 4 + 2 + 2 = 30 bytes. DecodeStyle must use the same
// offsets.
void EncodeStyle(uint8_t* p, const CheckLabelStyle& s) {
    Put32(p, s.style.lineColour);
    Put32(p + 4, s.style.fillColour);
    Put32(p + 8, s.style.textColour);
    Put32(p + 12, s.style.shadowColour);
    Put16(p + 16, s.style.lineWidth);
    Put32(p + 18, s.style.lineKind);
    Put32(p + 22, static_cast<uint32_t>(s.font.height));
    Put16(p + 26, s.font.face);
    Put16(p + 28, s.font.style);
}

CheckLabelStyle DecodeStyle(const uint8_t* p) {
    CheckLabelStyle s;
    s.style = ObjStyleBlock{Get32(p), Get32(p + 4), Get32(p + 8), Get32(p + 12), Get16(p + 16), Get32(p + 18)};
    s.font = ObjFontPart{static_cast<int32_t>(Get32(p + 22)), Get16(p + 26), Get16(p + 28)};
    return s;
}

}  // namespace

void* CheckBoxDataAlloc(const uint8_t* head, const char* label, const char* on, const char* off) {
    label = label ? label : "", on = on ? on : "", off = off ? off : "";
    const size_t nl = std::strlen(label), non = std::strlen(on), noff = std::strlen(off);
    // Label "Paid", on "1", off "0": the offsets are 46, 51 and 53, so the texts start at bytes
    // 62, 67 and 69 and end before 71. The size is 72, as a label that isn't empty gets one spare
    // byte.
    const size_t size = (nl ? nl + 64 : 63) + non + noff + 2;
    auto* b = static_cast<uint8_t*>(TypeDataAlloc(size));
    if (!b) return nullptr;
    std::memset(b, 0, size);
    if (head) std::memcpy(b, head, kCheckHeadSize);
    const uint16_t onOffset = static_cast<uint16_t>(kCheckLabelOffset + nl + 1);
    const uint16_t offOffset = static_cast<uint16_t>(onOffset + non + 1);
    Put16(b + kCheckOnOffsetAt, onOffset);
    Put16(b + kCheckOffOffsetAt, offOffset);
    Put16(b + kCheckLabelOffsetAt, kCheckLabelOffset);
    Put16(b + kCheckCountAt, static_cast<uint16_t>(nl + non + noff + 3));
    std::memcpy(b + kCheckStringsAt + kCheckLabelOffset, label, nl);
    std::memcpy(b + kCheckStringsAt + onOffset, on, non);
    std::memcpy(b + kCheckStringsAt + offOffset, off, noff);
    return b;
}

CheckBoxContents CheckBoxDataRead(const void* block, size_t size) {
    CheckBoxContents c;
    const auto* b = static_cast<const uint8_t*>(block);
    if (!b || size < kCheckHeadSize) return c;
    c.fieldId = Get32(b + kCheckStringsAt);
    c.labelStyle = DecodeStyle(b + kCheckLabelStyleAt);
    c.valueWord = Get16(b + kCheckValueWordAt);
    c.label = TextAt(b, size, kCheckStringsAt + Get16(b + kCheckLabelOffsetAt));
    c.on = TextAt(b, size, kCheckStringsAt + Get16(b + kCheckOnOffsetAt));
    c.off = TextAt(b, size, kCheckStringsAt + Get16(b + kCheckOffOffsetAt));
    return c;
}

bool CheckBoxDataReplace(void** block, const char* label, const char* on, const char* off) {
    uint8_t head[kCheckHeadSize] = {};
    if (*block && TypeDataSize(*block) >= kCheckHeadSize) std::memcpy(head, *block, kCheckHeadSize);
    void* made = CheckBoxDataAlloc(head, label, on, off);
    if (!made) return false;
    // Freed only now: on failure the slot keeps its old block, and the new texts may point into
    // the old one.
    TypeDataFree(*block);
    *block = made;
    return true;
}

// A block shorter than the head is left as it is, and the caller isn't told; the next two setters
// do the same.
void CheckBoxDataSetField(void* block, uint32_t fieldId) {
    if (TypeDataSize(block) >= kCheckHeadSize) Put32(static_cast<uint8_t*>(block) + kCheckStringsAt, fieldId);
}

void CheckBoxDataSetLabelStyle(void* block, const CheckLabelStyle& style) {
    if (TypeDataSize(block) >= kCheckHeadSize) EncodeStyle(static_cast<uint8_t*>(block) + kCheckLabelStyleAt, style);
}

void CheckBoxDataSetValueWord(void* block, uint16_t value) {
    if (TypeDataSize(block) >= kCheckHeadSize) Put16(static_cast<uint8_t*>(block) + kCheckValueWordAt, value);
}

void* CheckBoxDataUpgrade(const void* old, size_t size) {
    const auto* b = static_cast<const uint8_t*>(old);
    uint8_t head[kCheckHeadSize] = {};
    if (b) std::memcpy(head, b, std::min(size, kOldHeadSize));
    std::memset(head + kCheckLabelStyleAt, 0xFF, 30);
    std::string texts[3];
    size_t at = kOldHeadSize;
    // Each text starts one byte past the terminator of the one before. If one has no terminator,
    // the later ones find none either, so all of them come out empty.
    for (std::string& t : texts) {
        t = b ? TextAt(b, size, at) : std::string();
        at += t.size() + 1;
    }
    return CheckBoxDataAlloc(head, texts[0].c_str(), texts[1].c_str(), texts[2].c_str());
}

}  // namespace views
