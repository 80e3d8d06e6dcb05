// Global and local memory blocks with Win32 semantics.
//
// Every block, fixed or moveable, is named by a handle that is a 32-bit id into
// one process-wide table (HandleToU32/U32ToHandle carry it through 4-byte
// fields). Unlike on the original platform, the handle of a GMEM_FIXED block is
// NOT its address: always take the address from GlobalLock/LocalLock.
// Local and global memory share the table; the Local functions are the Global
// ones under their own names.
#pragma once

#include "platform/win_types.h"

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_NOT_BANKED 0x1000
#define GMEM_LOWER GMEM_NOT_BANKED
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GMEM_NOTIFY 0x4000
#define GMEM_VALID_FLAGS 0x7F72
#define GMEM_INVALID_HANDLE 0x8000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
// GlobalFlags results
#define GMEM_DISCARDED 0x4000
#define GMEM_LOCKCOUNT 0x00FF

#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_NOCOMPACT 0x0010
#define LMEM_NODISCARD 0x0020
#define LMEM_ZEROINIT 0x0040
#define LMEM_MODIFY 0x0080
#define LMEM_DISCARDABLE 0x0F00
#define LMEM_VALID_FLAGS 0x0F72
#define LMEM_INVALID_HANDLE 0x8000
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define NONZEROLHND LMEM_MOVEABLE
#define NONZEROLPTR LMEM_FIXED
#define LMEM_DISCARDED 0x4000
#define LMEM_LOCKCOUNT 0x00FF

#ifndef ERROR_DISCARDED
#define ERROR_DISCARDED 157L
#endif

extern "C" {
// NULL + ERROR_NOT_ENOUGH_MEMORY when memory is exhausted. A moveable block
// of 0 bytes is created discarded (GlobalLock gives NULL until it is
// reallocated with a size).
PLATFORM_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// Moveable blocks count locks; fixed ones always have a lock count of 0.
// NULL for a bad handle (ERROR_INVALID_HANDLE) or a discarded block.
PLATFORM_API LPVOID GlobalLock(HGLOBAL mem);
// Nonzero while still locked; FALSE with ERROR_SUCCESS once unlocked, FALSE
// with ERROR_NOT_LOCKED when it was not locked. TRUE for fixed blocks.
PLATFORM_API BOOL GlobalUnlock(HGLOBAL mem);
// Returns the same handle on success (the block's address may change), NULL
// on failure with the block untouched. An unlocked moveable block may always
// move; a locked or fixed one only when GMEM_MOVEABLE is passed, otherwise it
// is resized in place or the call fails. Size 0 discards an unlocked moveable
// block. GMEM_MODIFY changes only the attributes (GMEM_MOVEABLE,
// GMEM_DISCARDABLE) and ignores the size.
PLATFORM_API HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
// Bytes asked for (0 for a discarded block or a bad handle).
PLATFORM_API SIZE_T GlobalSize(HGLOBAL mem);
// NULL on success; a bad or already freed handle is returned unchanged with
// ERROR_INVALID_HANDLE. A locked block is freed as well.
PLATFORM_API HGLOBAL GlobalFree(HGLOBAL mem);
// The handle of a block from the address GlobalLock returned; NULL with
// ERROR_INVALID_HANDLE when the address is not the start of a live block.
PLATFORM_API HGLOBAL GlobalHandle(LPCVOID address);
// Lock count in the low byte plus GMEM_DISCARDABLE, GMEM_DISCARDED,
// GMEM_DDESHARE; GMEM_INVALID_HANDLE for a bad handle.
PLATFORM_API UINT GlobalFlags(HGLOBAL mem);

PLATFORM_API HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
PLATFORM_API LPVOID LocalLock(HLOCAL mem);
PLATFORM_API BOOL LocalUnlock(HLOCAL mem);
PLATFORM_API HLOCAL LocalReAlloc(HLOCAL mem, SIZE_T bytes, UINT flags);
PLATFORM_API SIZE_T LocalSize(HLOCAL mem);
PLATFORM_API HLOCAL LocalFree(HLOCAL mem);
PLATFORM_API HLOCAL LocalHandle(LPCVOID address);
PLATFORM_API UINT LocalFlags(HLOCAL mem);
}

inline HGLOBAL GlobalDiscard(HGLOBAL mem) { return GlobalReAlloc(mem, 0, GMEM_MOVEABLE); }
inline HLOCAL LocalDiscard(HLOCAL mem) { return LocalReAlloc(mem, 0, LMEM_MOVEABLE); }

namespace platform {
// When on, every reallocation of a block that may move gets a new address, so
// that code keeping a stale pointer across GlobalReAlloc fails at once (tests
// of other areas switch it on). Returns the previous setting.
PLATFORM_API bool SetMemoryAlwaysMoves(bool on);
// Number of live blocks in the handle table (for leak checks in tests).
PLATFORM_API size_t LiveMemoryBlockCount();
}  // namespace platform
