// The script component (shared component 17, qrvb): the program binds its
// entries by ordinal at the first use and opens the component's language
// resources through entry 0x40; entry 0x41 closes them again.
//
// This platform resolves entries by name only, so each ordinal has one
// exported name (QrVbEntryName).
#pragma once

#include "platform/win_types.h"

// Entry 0x40: opens the component's resources for a language code ("EN");
// null when the component has none for it.
using QrVbOpenResourcesFn = HMODULE (*)(const char* languageCode);
// Entry 0x41: closes what entry 0x40 opened.
using QrVbCloseResourcesFn = void (*)();
// Every other entry: a call into the script engine with one request word;
// 0 when it was not done.
using QrVbRequestFn = LONG (*)(LPARAM request);

// The ordinals the program binds, in its order.
inline constexpr int kQrVbOrdinals[] = {0x12, 0x13, 0x16, 0x18, 0x19, 0x1B, 0x1C, 0x20, 0x21, 0x22, 0x2C, 0x40, 0x41};

// The exported name standing for an ordinal, or null for one the component
// does not have.
inline const char* QrVbEntryName(int ordinal) {
    switch (ordinal) {
    case 0x12: return "QrVbEntry12";
    case 0x13: return "QrVbEntry13";
    case 0x16: return "QrVbEntry16";
    case 0x18: return "QrVbEntry18";
    case 0x19: return "QrVbEntry19";
    case 0x1B: return "QrVbEntry1B";
    case 0x1C: return "QrVbEntry1C";
    case 0x20: return "QrVbEntry20";
    case 0x21: return "QrVbEntry21";
    case 0x22: return "QrVbEntry22";
    case 0x2C: return "QrVbEntry2C";
    case 0x40: return "QrVbOpenResources";
    case 0x41: return "QrVbCloseResources";
    default: return nullptr;
    }
}
