// The type data of check boxes and radio buttons: a 60-byte head (the
// field-object words, the bound field, the offsets of the three texts and
// the label style), a count word, then the label, on and off texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/view_records.h"

namespace views {

inline constexpr size_t kCheckHeadSize = 60;
inline constexpr size_t kCheckHandleWords = 16;    // window handles: 0 when stored
inline constexpr size_t kCheckStringsAt = 16;      // the string area: field id first
inline constexpr size_t kCheckOnOffsetAt = 20;
inline constexpr size_t kCheckOffOffsetAt = 22;
inline constexpr size_t kCheckLabelOffsetAt = 24;
inline constexpr size_t kCheckLabelStyleAt = 26;   // 30 bytes: style block and font part
inline constexpr size_t kCheckValueWordAt = 56;
inline constexpr size_t kCheckCountAt = 60;
inline constexpr uint16_t kCheckLabelOffset = 46;  // label at kCheckStringsAt + 46 = 62
inline constexpr uint16_t kCheckValueWord = 3840;

// The label's style and font (30 bytes in the head).
struct CheckLabelStyle {
    ObjStyleBlock style;
    ObjFontPart font;
};

// Builds the type data: a null head leaves the head zero, null texts are
// empty. Null when out of memory.
void* CheckBoxDataAlloc(const uint8_t* head, const char* label, const char* on, const char* off);

// What a block holds, read within its size: texts past the block or
// without their terminator are empty.
struct CheckBoxContents {
    uint32_t fieldId = 0xAAAAAAAA;
    std::string label, on, off;
    CheckLabelStyle labelStyle;
    uint16_t valueWord = 0;
};
CheckBoxContents CheckBoxDataRead(const void* block, size_t size);
// Rebuilds the block of a slot with new texts, keeping its head.
bool CheckBoxDataReplace(void** block, const char* label, const char* on, const char* off);
void CheckBoxDataSetField(void* block, uint32_t fieldId);
void CheckBoxDataSetLabelStyle(void* block, const CheckLabelStyle& style);
void CheckBoxDataSetValueWord(void* block, uint16_t value);
// The block of a document before format 0x80000126: its first 22 bytes
// kept, the label style 0xFF, the three texts that follow the old head.
void* CheckBoxDataUpgrade(const void* old, size_t size);

}  // namespace views
