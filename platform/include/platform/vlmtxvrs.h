// The rich-text converter (vlmtxvrs.so): turns a stored rich-text item into
// a document of the text control (vlmrchtx.h), loaded with kTextLoadDocument.
// Entries are bound by name.
#pragma once

#include <cstdint>

#include "platform/win_user.h"

// A piece of the caller's bytes.
struct VrsBytes {
    const uint8_t* data = nullptr;
    uint32_t length = 0;
};

// Nonzero when the language code (e.g. "EN") is taken.
using VrsSetLocaleFn = LONG (*)(const char* language);
// Converts an item: the database and document identifiers are taken as data
// and never used as handles; `body` and `head` are the item's composite body
// and font table head. Returns a document handle, or 0.
using CreateDBVDOCFn = uint32_t (*)(uint32_t database, uint32_t reserved1, uint32_t documentId, uint32_t reserved2,
                                    const char* itemName, HWND control, const VrsBytes* body, uint32_t bodyCount,
                                    const VrsBytes* head, uint32_t headCount);
// Releases a document; 0 is accepted and does nothing.
using FreeDBVDOCFn = LONG (*)(uint32_t document);

inline constexpr const char kVrsSetLocale[] = "VrsSetLocale";
inline constexpr const char kCreateDBVDOC[] = "CreateDBVDOC";
inline constexpr const char kFreeDBVDOC[] = "FreeDBVDOC";
