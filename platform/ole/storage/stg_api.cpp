// The free functions that create and open compound files.
#include <new>

#include "cfb_format.h"
#include "cfb_reader.h"
#include "file_store.h"
#include "objects.h"
#include "platform/win_files.h"

using namespace platform::cfb;

namespace {

constexpr DWORD kSupportedModeBits = 0x3 | 0x70 | STGM_TRANSACTED | STGM_PRIORITY | STGM_DELETEONRELEASE |
                                     STGM_NOSCRATCH | STGM_CREATE | STGM_CONVERT | STGM_NOSNAPSHOT | STGM_SIMPLE;

// Rejects unknown bits and the access value 3, which is none of read, write and read-write.
HRESULT CheckMode(DWORD mode) {
    if ((mode & ~kSupportedModeBits) != 0 || (mode & 3) == 3) return STG_E_INVALIDFLAG;
    // Sharing values run up to STGM_SHARE_DENY_NONE (0x40), so 0x50 is refused, while 0, with no
    // sharing stated, passes.
    if ((mode & 0x70) > STGM_SHARE_DENY_NONE) return STG_E_INVALIDFLAG;
    return S_OK;
}

// Given 0 as its number, GetTempFileNameA picks an unused name and also creates the empty file.
// The caller therefore has to open an existing file, and delete it if that fails.
HRESULT TemporaryName(std::string* name) {
    char folder[MAX_PATH];
    char path[MAX_PATH];
    if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, "stg", 0, path) == 0)
        return StgErrorFromWin32(GetLastError());
    *name = path;
    return S_OK;
}

// Shared last step of the create and open functions: passes on a failed hr, otherwise wraps the
// file in a storage object. The null element is what marks that object as the root.
HRESULT RootStorage(HRESULT hr, std::shared_ptr<CompoundFile> file, DWORD mode, IStorage** out) {
    if (FAILED(hr)) return hr;
    return MakeStorageObject(std::move(file), nullptr, mode, out);
}

// A read-only transacted open that lets others write keeps a private copy,
// so their writes cannot disturb what it reads.
bool WantsSnapshot(DWORD mode) {
    // Read-only with STGM_TRANSACTED and STGM_SHARE_DENY_NONE gives true; with
    // STGM_SHARE_DENY_WRITE it gives false, as no one else can write then. A sharing value of 0
    // counts as letting others write.
    DWORD share = mode & 0x70;
    return (mode & STGM_TRANSACTED) && !IsWriteMode(mode) && share != STGM_SHARE_EXCLUSIVE &&
           share != STGM_SHARE_DENY_WRITE;
}

// Turns std::bad_alloc into an HRESULT, so that it does not cross the extern "C" boundary.
// RETURN_IF_FAILED inside fn leaves just the lambda, and its code comes back through here.
template <class Fn>
HRESULT Guarded(Fn fn) {
    try {
        return fn();
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

}  // namespace

extern "C" {

// A null pwcsName asks for a temporary file. The result pointer is cleared before the other
// checks, so the caller sees null after any later failure.
PLATFORM_API HRESULT StgCreateDocfile(LPCOLESTR pwcsName, DWORD grfMode, DWORD, IStorage** ppstgOpen) {
    if (ppstgOpen == nullptr) return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    RETURN_IF_FAILED(CheckMode(grfMode));
    // CheckMode lets STGM_CONVERT through as a known bit, but it is not supported here. A new file
    // also has to be writable, since its structure must be written.
    if (!IsWriteMode(grfMode) || (grfMode & STGM_CONVERT)) return STG_E_INVALIDFLAG;
    return Guarded([&] {
        std::string name;
        bool temporary = pwcsName == nullptr;
        if (temporary) {
            RETURN_IF_FAILED(TemporaryName(&name));
        } else {
            name = pwcsName;
        }
        // The temporary file already exists by now, so CREATE_NEW would fail on it. For a named
        // file, CREATE_NEW makes an existing file an error unless STGM_CREATE allows replacing it.
        DWORD disposition = temporary || (grfMode & STGM_CREATE) ? CREATE_ALWAYS : CREATE_NEW;
        std::unique_ptr<ByteStore> store;
        HRESULT hr = OpenFileStore(name, grfMode, disposition, (grfMode & STGM_DELETEONRELEASE) != 0, &store);
        if (FAILED(hr)) {
            // TemporaryName has already put this file on disk, so a failed open has to remove it.
            if (temporary) DeleteFileA(name.c_str());
            return hr;
        }
        std::shared_ptr<CompoundFile> file;
        hr = CompoundFile::Create(std::move(store), grfMode, name, &file);
        return RootStorage(hr, std::move(file), grfMode, ppstgOpen);
    });
}

PLATFORM_API HRESULT StgOpenStorage(LPCOLESTR pwcsName, IStorage*, DWORD grfMode, SNB, DWORD,
                                    IStorage** ppstgOpen) {
    if (ppstgOpen == nullptr) return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    if (pwcsName == nullptr) return STG_E_INVALIDNAME;
    RETURN_IF_FAILED(CheckMode(grfMode));
    // These bits pass CheckMode but belong to creation, and this function opens existing files.
    if (grfMode & (STGM_CREATE | STGM_CONVERT | STGM_DELETEONRELEASE)) return STG_E_INVALIDFLAG;
    return Guarded([&] {
        std::unique_ptr<ByteStore> store;
        RETURN_IF_FAILED(OpenFileStore(pwcsName, grfMode, OPEN_EXISTING, false, &store));
        // The same pointer is source and result, so SnapshotStore must finish reading the old
        // store before it assigns the new one. This has to come before Open, which takes the store
        // over.
        if (WantsSnapshot(grfMode)) RETURN_IF_FAILED(SnapshotStore(*store, &store));
        std::shared_ptr<CompoundFile> file;
        HRESULT hr = CompoundFile::Open(std::move(store), grfMode, pwcsName, &file);
        return RootStorage(hr, std::move(file), grfMode, ppstgOpen);
    });
}

// S_FALSE means the file opened but lacks the signature. It is a success code, so callers must
// compare with S_OK instead of using SUCCEEDED.
PLATFORM_API HRESULT StgIsStorageFile(LPCOLESTR pwcsName) {
    if (pwcsName == nullptr) return STG_E_INVALIDNAME;
    return Guarded([&] {
        std::unique_ptr<ByteStore> store;
        // Denying nothing keeps this short look from shutting out other users of the file.
        RETURN_IF_FAILED(OpenFileStore(pwcsName, STGM_READ | STGM_SHARE_DENY_NONE, OPEN_EXISTING, false, &store));
        return HasSignature(*store) ? S_OK : S_FALSE;
    });
}

PLATFORM_API HRESULT StgIsStorageILockBytes(ILockBytes* plkbyt) {
    if (plkbyt == nullptr) return STG_E_INVALIDPOINTER;
    // The temporary store lives until the end of the full expression, so it outlasts the
    // HasSignature call.
    return Guarded([&] { return HasSignature(*MakeLockBytesStore(plkbyt)) ? S_OK : S_FALSE; });
}

PLATFORM_API HRESULT StgCreateDocfileOnILockBytes(ILockBytes* plkbyt, DWORD grfMode, DWORD, IStorage** ppstgOpen) {
    if (ppstgOpen == nullptr || plkbyt == nullptr) return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    RETURN_IF_FAILED(CheckMode(grfMode));
    if (!IsWriteMode(grfMode) || (grfMode & STGM_CONVERT)) return STG_E_INVALIDFLAG;
    return Guarded([&] {
        auto store = MakeLockBytesStore(plkbyt);
        uint64_t size = 0;
        RETURN_IF_FAILED(store->Size(&size));
        // Any existing bytes count as an existing file, whatever they hold: a size of 1 already
        // needs STGM_CREATE.
        if (size > 0 && !(grfMode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
        std::shared_ptr<CompoundFile> file;
        HRESULT hr = CompoundFile::Create(std::move(store), grfMode, std::string(), &file);
        return RootStorage(hr, std::move(file), grfMode, ppstgOpen);
    });
}

PLATFORM_API HRESULT StgOpenStorageOnILockBytes(ILockBytes* plkbyt, IStorage*, DWORD grfMode, SNB, DWORD,
                                                IStorage** ppstgOpen) {
    if (ppstgOpen == nullptr || plkbyt == nullptr) return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    RETURN_IF_FAILED(CheckMode(grfMode));
    if (grfMode & (STGM_CREATE | STGM_CONVERT | STGM_DELETEONRELEASE)) return STG_E_INVALIDFLAG;
    return Guarded([&] {
        std::shared_ptr<CompoundFile> file;
        HRESULT hr = CompoundFile::Open(MakeLockBytesStore(plkbyt), grfMode, std::string(), &file);
        return RootStorage(hr, std::move(file), grfMode, ppstgOpen);
    });
}

PLATFORM_API HRESULT ReadClassStg(IStorage* pStg, CLSID* pclsid) {
    if (pStg == nullptr || pclsid == nullptr) return E_INVALIDARG;
    STATSTG st{};
    // STATFLAG_NONAME avoids a name allocation that would have to be freed here.
    RETURN_IF_FAILED(pStg->Stat(&st, STATFLAG_NONAME));
    *pclsid = st.clsid;
    return S_OK;
}

PLATFORM_API HRESULT WriteClassStg(IStorage* pStg, REFCLSID rclsid) {
    if (pStg == nullptr) return E_INVALIDARG;
    return pStg->SetClass(rclsid);
}

PLATFORM_API HRESULT ReadClassStm(IStream* pStm, CLSID* pclsid) {
    if (pStm == nullptr || pclsid == nullptr) return E_INVALIDARG;
    uint8_t bytes[sizeof(CLSID)];
    ULONG got = 0;
    RETURN_IF_FAILED(pStm->Read(bytes, sizeof bytes, &got));
    // A stream can end early and still report success, so the count is checked too. *pclsid stays
    // untouched on a short read.
    if (got != sizeof bytes) return STG_E_READFAULT;
    // Stored little-endian field by field.
    pclsid->Data1 = Get32(bytes);
    pclsid->Data2 = Get16(bytes + 4);
    pclsid->Data3 = Get16(bytes + 6);
    // Data4 is a byte array and has no byte order to convert. The parts fill 4 + 2 + 2 + 8 = 16
    // bytes.
    std::memcpy(pclsid->Data4, bytes + 8, 8);
    return S_OK;
}

PLATFORM_API HRESULT WriteClassStm(IStream* pStm, REFCLSID rclsid) {
    if (pStm == nullptr) return E_INVALIDARG;
    uint8_t bytes[sizeof(CLSID)];
    // Mirrors ReadClassStm: a Data1 of 0x11223344 is written as 44 33 22 11.
    Put32(bytes, rclsid.Data1);
    Put16(bytes + 4, rclsid.Data2);
    Put16(bytes + 6, rclsid.Data3);
    std::memcpy(bytes + 8, rclsid.Data4, 8);
    ULONG put = 0;
    RETURN_IF_FAILED(pStm->Write(bytes, sizeof bytes, &put));
    return put == sizeof bytes ? S_OK : STG_E_WRITEFAULT;
}
}
