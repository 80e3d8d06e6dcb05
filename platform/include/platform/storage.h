// Structured storage: compound files (version 3) on disk and in global memory,
// reached through reference-counted storage and stream interfaces with OLE
// status results. Element and file names are the system's ANSI strings.
#pragma once

#include "platform/win_files.h"
#include "platform/win_types.h"

// ---- Status results -------------------------------------------------------
using HRESULT = LONG;
using SCODE = LONG;

// Tests the sign alone, so S_FALSE (1) counts as success. Calls that answer "no" with S_FALSE,
// such as StgIsStorageFile, must be compared with S_OK instead.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
// The cast through uint32_t and then to the signed HRESULT turns a set top bit into a minus sign,
// which FAILED looks for. With a 32-bit LONG, 0x80030002 becomes -2147287038; in a wider LONG it
// would stay positive and pass as success.
#define PLATFORM_HR(v) (static_cast<HRESULT>(static_cast<uint32_t>(v)))

#define S_OK PLATFORM_HR(0x00000000u)
#define S_FALSE PLATFORM_HR(0x00000001u)
#define E_NOTIMPL PLATFORM_HR(0x80004001u)
#define E_NOINTERFACE PLATFORM_HR(0x80004002u)
#define E_POINTER PLATFORM_HR(0x80004003u)
#define E_FAIL PLATFORM_HR(0x80004005u)
#define E_UNEXPECTED PLATFORM_HR(0x8000FFFFu)
// The 0x8007 codes carry a Win32 error number in their low word (here 5). STG_E_ACCESSDENIED has
// the same low word under 0x8003, so the two compare unequal and a caller that handles one does
// not catch the other.
#define E_ACCESSDENIED PLATFORM_HR(0x80070005u)
#define E_OUTOFMEMORY PLATFORM_HR(0x8007000Eu)
#define E_INVALIDARG PLATFORM_HR(0x80070057u)

#define STG_E_INVALIDFUNCTION PLATFORM_HR(0x80030001u)
#define STG_E_FILENOTFOUND PLATFORM_HR(0x80030002u)
#define STG_E_PATHNOTFOUND PLATFORM_HR(0x80030003u)
#define STG_E_TOOMANYOPENFILES PLATFORM_HR(0x80030004u)
#define STG_E_ACCESSDENIED PLATFORM_HR(0x80030005u)
#define STG_E_INVALIDHANDLE PLATFORM_HR(0x80030006u)
#define STG_E_INSUFFICIENTMEMORY PLATFORM_HR(0x80030008u)
#define STG_E_INVALIDPOINTER PLATFORM_HR(0x80030009u)
#define STG_E_NOMOREFILES PLATFORM_HR(0x80030012u)
#define STG_E_DISKISWRITEPROTECTED PLATFORM_HR(0x80030013u)
#define STG_E_SEEKERROR PLATFORM_HR(0x80030019u)
#define STG_E_WRITEFAULT PLATFORM_HR(0x8003001Du)
#define STG_E_READFAULT PLATFORM_HR(0x8003001Eu)
#define STG_E_SHAREVIOLATION PLATFORM_HR(0x80030020u)
#define STG_E_LOCKVIOLATION PLATFORM_HR(0x80030021u)
#define STG_E_FILEALREADYEXISTS PLATFORM_HR(0x80030050u)
#define STG_E_INVALIDPARAMETER PLATFORM_HR(0x80030057u)
#define STG_E_MEDIUMFULL PLATFORM_HR(0x80030070u)
#define STG_E_INVALIDHEADER PLATFORM_HR(0x800300FBu)
#define STG_E_INVALIDNAME PLATFORM_HR(0x800300FCu)
#define STG_E_UNKNOWN PLATFORM_HR(0x800300FDu)
#define STG_E_UNIMPLEMENTEDFUNCTION PLATFORM_HR(0x800300FEu)
#define STG_E_INVALIDFLAG PLATFORM_HR(0x800300FFu)
#define STG_E_INUSE PLATFORM_HR(0x80030100u)
#define STG_E_NOTCURRENT PLATFORM_HR(0x80030101u)
#define STG_E_REVERTED PLATFORM_HR(0x80030102u)
#define STG_E_CANTSAVE PLATFORM_HR(0x80030103u)
#define STG_E_OLDFORMAT PLATFORM_HR(0x80030104u)
#define STG_E_DOCFILECORRUPT PLATFORM_HR(0x80030109u)

// ---- Modes and flags ------------------------------------------------------
#define STGM_DIRECT 0x00000000L
// A mode word ORs one choice from several groups: access, sharing, creation and transaction. The
// choices with value 0 (STGM_DIRECT, STGM_READ, STGM_FAILIFTHERE) have no bit to test and show
// only as the absence of the others in their group.
#define STGM_TRANSACTED 0x00010000L
#define STGM_SIMPLE 0x08000000L
#define STGM_READ 0x00000000L
// Access is a two-bit value, not a pair of flags: STGM_READWRITE & STGM_WRITE is 0. Mask with 3
// and compare to learn whether writing is asked for.
#define STGM_WRITE 0x00000001L
#define STGM_READWRITE 0x00000002L
// The sharing values overlap: 0x30 holds the bits of both 0x20 and 0x10. Testing mode &
// STGM_SHARE_EXCLUSIVE is therefore also true for STGM_SHARE_DENY_READ; mask with 0x70 and
// compare.
#define STGM_SHARE_DENY_NONE 0x00000040L
#define STGM_SHARE_DENY_READ 0x00000030L
#define STGM_SHARE_DENY_WRITE 0x00000020L
#define STGM_SHARE_EXCLUSIVE 0x00000010L
#define STGM_PRIORITY 0x00040000L
#define STGM_DELETEONRELEASE 0x04000000L
#define STGM_NOSCRATCH 0x00100000L
#define STGM_CREATE 0x00001000L
#define STGM_CONVERT 0x00020000L
#define STGM_FAILIFTHERE 0x00000000L
#define STGM_NOSNAPSHOT 0x00200000L

enum STGTY { STGTY_STORAGE = 1, STGTY_STREAM = 2, STGTY_LOCKBYTES = 3, STGTY_PROPERTY = 4 };
enum STREAM_SEEK { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };
enum STATFLAG { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1 };
// Bits for the grfCommitFlags of Commit, which may be combined, unlike the plain choices in the
// enums around it.
enum STGC {
    STGC_DEFAULT = 0,
    STGC_OVERWRITE = 1,
    STGC_ONLYIFCURRENT = 2,
    STGC_DANGEROUSLYCOMMITMERELYTODISK = 4,
    STGC_CONSOLIDATE = 8
};
enum STGMOVE { STGMOVE_MOVE = 0, STGMOVE_COPY = 1 };

// ---- Basic structures -----------------------------------------------------
// LARGE_INTEGER and ULARGE_INTEGER come with the base types.
struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
// 4 + 2 + 2 + 8 bytes leave no padding, which matches the 16-byte class id of the compound file
// format. A DWORD of 8 bytes would make it 24 and stop the build here.
static_assert(sizeof(GUID) == 16);
using CLSID = GUID;
using IID = GUID;
using REFGUID = const GUID&;
using REFCLSID = const GUID&;
using REFIID = const GUID&;
using LPCLSID = CLSID*;

// IsEqualGUID and the two macros below end here. IID and CLSID are aliases of GUID, so the
// compiler does not notice an interface id compared with a class id.
inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
#define CLSID_NULL GUID_NULL

// Element names: NUL-terminated ANSI strings (the on-disk form is UTF-16).
using OLECHAR = char;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using SNB = OLECHAR**;

// Filled by Stat and by IEnumSTATSTG::Next. With STATFLAG_NONAME, Stat allocates no name and there
// is nothing to free; an enumerator has no such flag, so the name in each fetched entry must be
// freed.
struct STATSTG {
    LPOLESTR pwcsName;  // allocated with CoTaskMemAlloc; the caller frees it
    DWORD type;
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

// ---- Interfaces (method order is the established table order) -------------
struct IUnknown {
    // On success the pointer stored in *ppv carries its own reference, which the caller gives back
    // with Release.
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Protected, so deleting through an interface pointer does not compile and lifetime stays with
    // Release. Not virtual, because a virtual destructor would take places in the method table and
    // shift the methods of the derived interfaces.
    ~IUnknown() = default;
};

// Single inheritance appends to the base's table: places 0 to 2 are IUnknown's, Read is 3, Write
// is 4, and IStream::Seek follows at 5. Adding or moving a method here shifts those behind it.
struct ISequentialStream : IUnknown {
    // Fewer bytes than cb can come back with a success status at the end of the stream, so
    // *pcbRead decides how much of pv is valid.
    virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
    virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;

protected:
    ~ISequentialStream() = default;
};

struct IStream : ISequentialStream {
    // The move is signed so that STREAM_SEEK_CUR and STREAM_SEEK_END can go backwards. A move of 0
    // from STREAM_SEEK_CUR reports the current position.
    virtual HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER libNewSize) = 0;
    // Copies from this stream's current position to the current position of pstm, and moves both;
    // seek first when the whole content is wanted.
    virtual HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                           ULARGE_INTEGER* pcbWritten) = 0;
    virtual HRESULT Commit(DWORD grfCommitFlags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    virtual HRESULT UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    virtual HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
    // The clone shares the bytes but has a seek position of its own.
    virtual HRESULT Clone(IStream** ppstm) = 0;

protected:
    ~IStream() = default;
};
using LPSTREAM = IStream*;

struct IEnumSTATSTG : IUnknown {
    // Fewer entries than celt give S_FALSE, which SUCCEEDED accepts. A loop fetching one entry at
    // a time must run while the result is S_OK, or it does not end.
    virtual HRESULT Next(ULONG celt, STATSTG* rgelt, ULONG* pceltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumSTATSTG** ppenum) = 0;

protected:
    ~IEnumSTATSTG() = default;
};

struct IStorage : IUnknown {
    virtual HRESULT CreateStream(LPCOLESTR pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2,
                                 IStream** ppstm) = 0;
    virtual HRESULT OpenStream(LPCOLESTR pwcsName, void* reserved1, DWORD grfMode, DWORD reserved2,
                               IStream** ppstm) = 0;
    virtual HRESULT CreateStorage(LPCOLESTR pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2,
                                  IStorage** ppstg) = 0;
    virtual HRESULT OpenStorage(LPCOLESTR pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude,
                                DWORD reserved, IStorage** ppstg) = 0;
    virtual HRESULT CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude, IStorage* pstgDest) = 0;
    // grfFlags takes a STGMOVE value; STGMOVE_MOVE is 0, so passing no flags removes the source
    // element.
    virtual HRESULT MoveElementTo(LPCOLESTR pwcsName, IStorage* pstgDest, LPCOLESTR pwcsNewName,
                                  DWORD grfFlags) = 0;
    // In transacted mode a nested storage commits into its parent, not to the file. Commit the
    // inner storages first and the root last, or their changes are lost with the root's release.
    virtual HRESULT Commit(DWORD grfCommitFlags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3, IEnumSTATSTG** ppenum) = 0;
    virtual HRESULT DestroyElement(LPCOLESTR pwcsName) = 0;
    virtual HRESULT RenameElement(LPCOLESTR pwcsOldName, LPCOLESTR pwcsNewName) = 0;
    // The times come as creation, access, modification, while STATSTG lists modification,
    // creation, access. The types are the same, so a swapped argument compiles.
    virtual HRESULT SetElementTimes(LPCOLESTR pwcsName, const FILETIME* pctime, const FILETIME* patime,
                                    const FILETIME* pmtime) = 0;
    virtual HRESULT SetClass(REFCLSID clsid) = 0;
    // Changes just the bits set in grfMask. With old bits 5, grfStateBits 2 and grfMask 3 the
    // result is (5 & ~3) | 2 = 6.
    virtual HRESULT SetStateBits(DWORD grfStateBits, DWORD grfMask) = 0;
    virtual HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;

protected:
    ~IStorage() = default;
};
using LPSTORAGE = IStorage*;

// Unlike a stream it keeps no position: ReadAt and WriteAt take their offset with the call.
struct ILockBytes : IUnknown {
    virtual HRESULT ReadAt(ULARGE_INTEGER ulOffset, void* pv, ULONG cb, ULONG* pcbRead) = 0;
    virtual HRESULT WriteAt(ULARGE_INTEGER ulOffset, const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
    virtual HRESULT Flush() = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER cb) = 0;
    virtual HRESULT LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    virtual HRESULT UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    virtual HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;

protected:
    ~ILockBytes() = default;
};

extern "C" {
// Compare these by value with IsEqualIID, not by address, since an IID may be a copy.
PLATFORM_API extern const IID IID_IUnknown;
PLATFORM_API extern const IID IID_ISequentialStream;
PLATFORM_API extern const IID IID_IStream;
PLATFORM_API extern const IID IID_IStorage;
PLATFORM_API extern const IID IID_ILockBytes;
PLATFORM_API extern const IID IID_IEnumSTATSTG;

// Task memory (names in STATSTG are allocated here).
PLATFORM_API void* CoTaskMemAlloc(SIZE_T cb);
// When it fails the old block stays allocated, so keep pv until the result is known to be
// non-null.
PLATFORM_API void* CoTaskMemRealloc(void* pv, SIZE_T cb);
PLATFORM_API void CoTaskMemFree(void* pv);

// Compound files on disk. A null name with STGM_DELETEONRELEASE creates an
// anonymous temporary file that goes away with the last release.
PLATFORM_API HRESULT StgCreateDocfile(LPCOLESTR pwcsName, DWORD grfMode, DWORD reserved, IStorage** ppstgOpen);
PLATFORM_API HRESULT StgOpenStorage(LPCOLESTR pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude,
                                    DWORD reserved, IStorage** ppstgOpen);
// S_OK for a compound file, S_FALSE for any other file, an error when unreadable.
PLATFORM_API HRESULT StgIsStorageFile(LPCOLESTR pwcsName);
PLATFORM_API HRESULT StgIsStorageILockBytes(ILockBytes* plkbyt);

// Compound files over any byte array.
PLATFORM_API HRESULT StgCreateDocfileOnILockBytes(ILockBytes* plkbyt, DWORD grfMode, DWORD reserved,
                                                  IStorage** ppstgOpen);
PLATFORM_API HRESULT StgOpenStorageOnILockBytes(ILockBytes* plkbyt, IStorage* pstgPriority, DWORD grfMode,
                                                SNB snbExclude, DWORD reserved, IStorage** ppstgOpen);

// Byte arrays and streams in movable global memory. A null handle allocates a
// new block; with fDeleteOnRelease the block is freed with the last release.
PLATFORM_API HRESULT CreateILockBytesOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, ILockBytes** pplkbyt);
// Hands out the handle without giving up ownership. If the object was made with fDeleteOnRelease,
// the handle dies with the last release and the caller must not free it. Commit a storage built on
// the bytes before reading the block.
PLATFORM_API HRESULT GetHGlobalFromILockBytes(ILockBytes* plkbyt, HGLOBAL* phglobal);
PLATFORM_API HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, IStream** ppstm);
PLATFORM_API HRESULT GetHGlobalFromStream(IStream* pstm, HGLOBAL* phglobal);

// Class ids kept in a storage's root entry or at the head of a stream.
PLATFORM_API HRESULT ReadClassStg(IStorage* pStg, CLSID* pclsid);
PLATFORM_API HRESULT WriteClassStg(IStorage* pStg, REFCLSID rclsid);
PLATFORM_API HRESULT ReadClassStm(IStream* pStm, CLSID* pclsid);
// Writes at the stream's current position and moves past the id, so call it before writing the
// data; ReadClassStm likewise has to come before the data is read.
PLATFORM_API HRESULT WriteClassStm(IStream* pStm, REFCLSID rclsid);
}
