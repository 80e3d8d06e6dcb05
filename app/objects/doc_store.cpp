/*
 * Opens a path as a storage when it is a compound file and as a plain file otherwise, leaving the
 * outcome in the request. The result is true only for a storage, so a plain file opened
 * successfully also gives false; the caller has to look at the handle and the error.
 */
#include "doc_store.h"

#include "platform/vlmrans1.h"
#include "platform/win_error.h"
#include "platform/win_files.h"

namespace objects {

DWORD DocStoreShareMode(uint32_t flags) {
    // The sharing values are exact: 0x30 shares reading and writing like
    // 0x40 (a value that names one sharing is not read as another).
    switch (flags & 0x70) {
        case 0x10: return 0;
        case 0x20: return FILE_SHARE_READ;
        case 0x30:
        case 0x40: return FILE_SHARE_READ | FILE_SHARE_WRITE;
        default: return FILE_SHARE_READ | FILE_SHARE_WRITE;
    }
}

bool DocStoreOpen(DocStoreRequest* r, uint32_t flags) {
    r->file = nullptr;
    r->store = nullptr;
    r->error = 0;
    // Any answer but 0 takes the plain path, where a missing file gets its system error.
    if (AnsStgIsStorageFile(r->path.c_str()) != 0) {
        DWORD attributes = FILE_ATTRIBUTE_NORMAL;
        if (flags & 0x200) attributes |= FILE_FLAG_DELETE_ON_CLOSE;
        if (!(flags & 0x2)) attributes |= FILE_ATTRIBUTE_READONLY;
        r->file = CreateFileA(r->path.c_str(), GENERIC_READ | ((flags & 0x1) ? GENERIC_WRITE : 0),
                              DocStoreShareMode(flags), nullptr, OPEN_EXISTING, attributes, nullptr);
        if (r->file == INVALID_HANDLE_VALUE) r->error = GetLastError();
        return false;
    }
    DWORD mode = flags & 0x73;
    // For example, 0x12 and 0x20 stay as they are, while 0x40 becomes 0x10040.
    if (!(flags & 0x20) && !((flags & 0x2) && (flags & 0x10))) mode |= 0x10000;
    IStorage* store = nullptr;
    const HRESULT hr = AnsStgOpenStorage(r->path.c_str(), nullptr, mode, nullptr, 0, &store);
    if (hr < 0 || !store) {
        r->file = INVALID_HANDLE_VALUE;
        r->error = kStoreOpenFailed;
        return false;
    }
    r->store = store;
    return true;
}

}  // namespace objects
