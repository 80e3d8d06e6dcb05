// Opening a path for the document file code: a compound file as a store,
// any other file as a plain file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/storage.h"
#include "platform/win_types.h"

namespace objects {

struct DocStoreRequest {
    std::string path;                 // kept whole
    HANDLE file = nullptr;            // a plain file's handle (INVALID_HANDLE_VALUE on failure)
    IStorage* store = nullptr;        // a compound file's storage
    uint32_t error = 0;               // the system's error code, or kStoreOpenFailed
};

inline constexpr uint32_t kStoreOpenFailed = 55538;

// Access flags: 0x1 write, 0x2 (clear: the file opened read-only),
// 0x10 / 0x20 / 0x30 / 0x40 sharing (none, read, read and write, read and
// write), 0x200 delete on close. True when a store was opened.
bool DocStoreOpen(DocStoreRequest* request, uint32_t flags);
// The share mode of a plain file for the flags.
DWORD DocStoreShareMode(uint32_t flags);

}  // namespace objects
