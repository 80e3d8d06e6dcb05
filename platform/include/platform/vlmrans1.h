// The OLE support library's compound-file entries. Each forwards to the
// structured-storage function of the same role; file names are the system's
// ANSI strings. Results are OLE statuses (negative for failure).
#pragma once

#include "platform/storage.h"

struct STGMEDIUM;

extern "C" {
// 13: a new compound file (null name: a temporary one, deleted on release).
PLATFORM_API HRESULT AnsStgCreateDocfile(LPCSTR name, DWORD mode, DWORD reserved, IStorage** out);
// 14: a compound file over a byte array.
PLATFORM_API HRESULT AnsStgCreateDocfileOnILockBytes(ILockBytes* bytes, DWORD mode, DWORD reserved, IStorage** out);
// 15: 0 for a compound file; any other value for a plain or unreadable file.
PLATFORM_API HRESULT AnsStgIsStorageFile(LPCSTR name);
// 17: opens a compound file.
PLATFORM_API HRESULT AnsStgOpenStorage(LPCSTR name, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved,
                                       IStorage** out);
// 31: stores the class id in the storage.
PLATFORM_API HRESULT AnsWriteClassStg(IStorage* storage, REFCLSID clsid);
// 42: frees a storage medium, or releases its release object.
PLATFORM_API void AnsReleaseStgMedium(STGMEDIUM* medium);
// 56: a growable byte array in global memory.
PLATFORM_API HRESULT AnsCreateILockBytesOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, ILockBytes** out);
// 71: a stream in global memory.
PLATFORM_API HRESULT AnsCreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** out);
// 72: the global memory behind a memory stream.
PLATFORM_API HRESULT AnsGetHGlobalFromStream(IStream* stream, HGLOBAL* out);
}

// The program's in-use status for a storage another user holds.
inline constexpr int kStatusInUse = -9988;
// The callers' rule: access denied (or a sharing violation) becomes the
// in-use status, any other failure `otherwise`, success 0.
inline int AnsStatusOf(HRESULT hr, int otherwise) {
    if (SUCCEEDED(hr)) return 0;
    if (hr == STG_E_ACCESSDENIED || hr == STG_E_SHAREVIOLATION || hr == STG_E_LOCKVIOLATION) return kStatusInUse;
    return otherwise;
}
