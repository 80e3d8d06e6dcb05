/*
 * Exports compound-file and memory-stream functions under the library's own names. Each entry
 * hands its arguments unchanged to the matching platform function and, where there is a result,
 * returns it as it came. Nothing is stored between calls, so ownership, sharing modes and error
 * codes follow the platform function.
 */
#include "platform/vlmrans1.h"
#include "platform/win_dataobject.h"

extern "C" {

PLATFORM_API HRESULT AnsStgCreateDocfile(LPCSTR name, DWORD mode, DWORD reserved, IStorage** out) {
    return StgCreateDocfile(name, mode, reserved, out);
}

PLATFORM_API HRESULT AnsStgCreateDocfileOnILockBytes(ILockBytes* bytes, DWORD mode, DWORD reserved, IStorage** out) {
    return StgCreateDocfileOnILockBytes(bytes, mode, reserved, out);
}

PLATFORM_API HRESULT AnsStgIsStorageFile(LPCSTR name) {
    // The callers test for 0 only: anything but a compound file is "plain".
    const HRESULT hr = StgIsStorageFile(name);
    // S_FALSE is 1 and failures are negative, so a plain file and a missing one both differ from
    // 0.
    return hr == S_OK ? S_OK : (hr == S_FALSE ? S_FALSE : hr);
}

PLATFORM_API HRESULT AnsStgOpenStorage(LPCSTR name, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved,
                                       IStorage** out) {
    return StgOpenStorage(name, priority, mode, exclude, reserved, out);
}

PLATFORM_API HRESULT AnsWriteClassStg(IStorage* storage, REFCLSID clsid) { return WriteClassStg(storage, clsid); }

PLATFORM_API HRESULT AnsCreateILockBytesOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, ILockBytes** out) {
    return CreateILockBytesOnHGlobal(block, deleteOnRelease, out);
}

PLATFORM_API HRESULT AnsCreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** out) {
    return CreateStreamOnHGlobal(block, deleteOnRelease, out);
}

PLATFORM_API HRESULT AnsGetHGlobalFromStream(IStream* stream, HGLOBAL* out) {
    return GetHGlobalFromStream(stream, out);
}

PLATFORM_API void AnsReleaseStgMedium(STGMEDIUM* medium) { ReleaseStgMedium(medium); }

}  // extern "C"
