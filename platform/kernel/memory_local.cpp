// Local memory is global memory under its own names: one table, one set of
// rules (the LMEM_ flag values equal the GMEM_ ones the table looks at).
#include "platform/win_memory.h"

static_assert(LMEM_MOVEABLE == GMEM_MOVEABLE && LMEM_ZEROINIT == GMEM_ZEROINIT && LMEM_MODIFY == GMEM_MODIFY);

namespace {

// LMEM_DISCARDABLE spans more bits than GMEM_DISCARDABLE; the table keeps only
// the global form.
UINT ToGlobalFlags(UINT flags)
{
    UINT global = flags & ~static_cast<UINT>(LMEM_DISCARDABLE);
    if (flags & LMEM_DISCARDABLE)
        global |= GMEM_DISCARDABLE;
    return global;
}

UINT ToLocalFlags(UINT flags)
{
    if (flags == GMEM_INVALID_HANDLE)
        return LMEM_INVALID_HANDLE;
    UINT local = flags & (GMEM_LOCKCOUNT | GMEM_DISCARDED);
    if (flags & GMEM_DISCARDABLE)
        local |= LMEM_DISCARDABLE;
    return local;
}

}  // namespace

extern "C" HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) { return GlobalAlloc(ToGlobalFlags(flags), bytes); }

extern "C" LPVOID LocalLock(HLOCAL mem) { return GlobalLock(mem); }

extern "C" BOOL LocalUnlock(HLOCAL mem) { return GlobalUnlock(mem); }

extern "C" HLOCAL LocalReAlloc(HLOCAL mem, SIZE_T bytes, UINT flags)
{
    return GlobalReAlloc(mem, bytes, ToGlobalFlags(flags));
}

extern "C" SIZE_T LocalSize(HLOCAL mem) { return GlobalSize(mem); }

extern "C" HLOCAL LocalFree(HLOCAL mem) { return GlobalFree(mem); }

extern "C" HLOCAL LocalHandle(LPCVOID address) { return GlobalHandle(address); }

extern "C" UINT LocalFlags(HLOCAL mem) { return ToLocalFlags(GlobalFlags(mem)); }
