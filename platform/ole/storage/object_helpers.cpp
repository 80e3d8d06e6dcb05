/*
 * Holds what the storage and stream objects share: interface ids, access-mode checks, task-memory
 * strings and a chunked copy between streams. Strings handed to callers come from the CoTaskMem
 * functions at the end, which sit on malloc and free, so a caller must release them with
 * CoTaskMemFree.
 */
#include <cstdlib>
#include <cstring>
#include <vector>

#include "objects.h"

namespace platform::cfb {

// A namespace-scope const is private to its source file by default; the extern declarations in
// objects.h are what make these ids visible to the other sources.
const IID kIidStorageImpl = {0x5f1c2a01, 0x7b3e, 0x4d21, {0x9a, 0x10, 0x3c, 0x55, 0x21, 0x8e, 0x40, 0x01}};
const IID kIidHGlobalStreamImpl = {0x5f1c2a02, 0x7b3e, 0x4d21, {0x9a, 0x10, 0x3c, 0x55, 0x21, 0x8e, 0x40, 0x02}};
const IID kIidHGlobalLockBytesImpl = {0x5f1c2a03, 0x7b3e, 0x4d21, {0x9a, 0x10, 0x3c, 0x55, 0x21, 0x8e, 0x40, 0x03}};

LPOLESTR TaskString(const std::string& text) {
    // The extra byte holds the terminating zero, so an empty string still gets a valid one-byte
    // block.
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc(text.size() + 1));
    if (out != nullptr) std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

// STGM_READ is zero and cannot be tested as a bit, so a mode counts as read-only when neither
// write flag is set.
bool IsWriteMode(DWORD mode) { return (mode & (STGM_WRITE | STGM_READWRITE)) != 0; }

// The two low bits hold the access mode, where 0, 1 and 2 are read, write and read/write. The
// value 3 would combine the last two and is refused.
HRESULT CheckAccessFlags(DWORD mode) { return (mode & 3) == 3 ? STG_E_INVALIDFLAG : S_OK; }

// Both totals must be non-null and are kept up to date on failure too, so the caller learns how
// far the copy got. For 100000 bytes the loop moves 65536 and then 34464.
HRESULT CopyStreamBytes(IStream* from, IStream* to, uint64_t count, uint64_t* read, uint64_t* written) {
    constexpr ULONG kChunk = 64 * 1024;
    std::vector<uint8_t> buffer(kChunk);
    *read = *written = 0;
    while (*read < count) {
        // The minimum is taken in 64 bits before narrowing, so a count of UINT64_MAX becomes an
        // ordinary full chunk.
        ULONG want = static_cast<ULONG>(std::min<uint64_t>(kChunk, count - *read));
        ULONG got = 0;
        RETURN_IF_FAILED(from->Read(buffer.data(), want, &got));
        if (got == 0) break;
        *read += got;
        ULONG put = 0;
        HRESULT hr = to->Write(buffer.data(), got, &put);
        *written += put;
        if (FAILED(hr)) return hr;
        // A short read marks the end of the source. A source whose length is an exact multiple of
        // the chunk ends at the zero-byte check above instead.
        if (got < want) break;
    }
    return S_OK;
}

}  // namespace platform::cfb

extern "C" {

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_ILockBytes = {0x0000000A, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IStorage = {0x0000000B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IEnumSTATSTG = {0x0000000D, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_ISequentialStream = {0x0c733a30, 0x2a1c, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};

// malloc(0) may return null, which would look like running out of memory, so a zero request
// becomes one byte.
PLATFORM_API void* CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb == 0 ? 1 : cb); }
// A zero size is raised to one here as well, since realloc with zero may free the block.
PLATFORM_API void* CoTaskMemRealloc(void* pv, SIZE_T cb) { return std::realloc(pv, cb == 0 ? 1 : cb); }
PLATFORM_API void CoTaskMemFree(void* pv) { std::free(pv); }
}
