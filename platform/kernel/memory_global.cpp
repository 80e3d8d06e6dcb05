/*
 * Provides the Global* memory functions as thin calls into the process's single MemoryTable. The
 * table returns a value together with an error code and does the actual work; the functions here
 * turn that pair into a return value and the thread's last error.
 */
#include "memory_table.h"

#include "platform/win_error.h"
#include "platform/win_memory.h"

using platform::detail::MemoryResult;
using platform::detail::MemoryTable;

namespace {

// Win32 leaves the last error alone on success, except where a zero result
// must be told apart from a failure (GlobalUnlock).
template <typename T>
T Report(const MemoryResult<T>& result)
{
    // On success an earlier error code stays in place, so callers should judge by the returned
    // value first.
    if (result.error != ERROR_SUCCESS)
        SetLastError(result.error);
    return result.value;
}

MemoryTable& Table() { return MemoryTable::Instance(); }

}  // namespace

extern "C" HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) { return Report(Table().Alloc(flags, bytes)); }

extern "C" LPVOID GlobalLock(HGLOBAL mem) { return Report(Table().Lock(mem)); }

extern "C" BOOL GlobalUnlock(HGLOBAL mem)
{
    auto result = Table().Unlock(mem);
    // FALSE with ERROR_SUCCESS means the last lock is gone, not that the call failed. The code is
    // therefore stored even when it is ERROR_SUCCESS; Report would leave an older error standing
    // and make the two cases look alike.
    if (!result.value)
        SetLastError(result.error);
    return result.value;
}

extern "C" HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags)
{
    return Report(Table().ReAlloc(mem, bytes, flags));
}

extern "C" SIZE_T GlobalSize(HGLOBAL mem) { return Report(Table().Size(mem)); }

extern "C" HGLOBAL GlobalFree(HGLOBAL mem) { return Report(Table().Free(mem)); }

extern "C" HGLOBAL GlobalHandle(LPCVOID address) { return Report(Table().HandleOf(address)); }

extern "C" UINT GlobalFlags(HGLOBAL mem) { return Report(Table().Flags(mem)); }

namespace platform {

bool SetMemoryAlwaysMoves(bool on) { return Table().SetAlwaysMoves(on); }

size_t LiveMemoryBlockCount() { return Table().LiveCount(); }

}  // namespace platform
