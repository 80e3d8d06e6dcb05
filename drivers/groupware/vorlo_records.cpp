/*
 * Lays out one field description as a single relocatable block, a fixed header followed by four
 * NUL-ended texts that it finds by offsets from its own start.
 */
#include "vorlo_records.h"

#include <cstring>

namespace lqvorlo {

uint16_t PackFieldInfo(uint8_t* out, uint16_t itemType, uint32_t formId, uint32_t flags, const char* name,
                       const char* defaultFormula, uint16_t defaultLength, const char* translation,
                       uint16_t translationLength, const char* validation, uint16_t validationLength) {
    auto* info = reinterpret_cast<VorloFieldInfo*>(out);
    // Zeroing leaves the three compute fields at 0, which means not started.
    std::memset(info, 0, sizeof *info);
    const auto nameLength = static_cast<uint16_t>(std::strlen(name));
    info->itemType = itemType;
    info->formId = formId;
    info->flags = flags;
    uint16_t at = static_cast<uint16_t>(sizeof(VorloFieldInfo));
    auto put = [&](const char* text, uint16_t length, uint16_t& offset, uint16_t& storedLength) {
        offset = at;
        storedLength = length;
        // An empty text skips the copy, so its pointer may be null, but it still gets an offset
        // and a NUL.
        if (length) std::memcpy(out + at, text, length);
        out[at + length] = 0;
        at = static_cast<uint16_t>(at + length + 1);
    };
    // With a 40-byte header, a five-letter name and no formulas, the name goes to 40, the empty
    // texts to 46, 47 and 48, and the size is 44 + 5 = 49.
    put(name, nameLength, info->nameOffset, info->nameLength);
    put(defaultFormula, defaultLength, info->defaultOffset, info->defaultLength);
    put(translation, translationLength, info->translationOffset, info->translationLength);
    put(validation, validationLength, info->validationOffset, info->validationLength);
    info->recordSize = static_cast<uint16_t>(kFieldInfoFixedSize + nameLength + defaultLength + translationLength +
                                             validationLength);
    // Records follow each other by their size; the in-memory header may be
    // larger than the stored fixed part, so the texts sit behind it.
    if (info->recordSize < at) info->recordSize = at;
    return info->recordSize;
}

}  // namespace lqvorlo
