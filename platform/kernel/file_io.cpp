// Reading, writing, the file pointer, size and times of an open handle.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "file_errors.h"
#include "file_handles.h"
#include "lock_ranges.h"
#include "platform/file_fault.h"
#include "platform/win_files.h"

using namespace platform::detail;

namespace {


// Reads errno, so it has to follow the failed call directly.
BOOL FailErrno() { return Fail(platform::Win32ErrorFromErrno(errno)); }

// An OVERLAPPED gives the start as two halves: OffsetHigh 1 with Offset 0 is byte 4294967296.
// Without one the handle's own pointer is used, so the caller must hold the file's mutex.
uint64_t StartOf(const FileObject& file, const OVERLAPPED* overlapped)
{
    if (overlapped == nullptr)
        return file.position;
    return (uint64_t(overlapped->OffsetHigh) << 32) | overlapped->Offset;
}

// On failure only errno is set; turning it into a Win32 error is left to the caller.
bool SizeOf(const FileObject& file, uint64_t& size)
{
    struct stat st;
    if (::fstat(file.fd, &st) != 0)
        return false;
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

// Moves the handle's pointer, up to `limit`; false with the error set and the
// pointer left where it was.
bool MovePointer(FileObject& file, int64_t distance, DWORD method, uint64_t& newPosition,
                 uint64_t limit = INT64_MAX)
{
    int64_t base = 0;
    if (method == FILE_CURRENT) {
        base = static_cast<int64_t>(file.position);
    } else if (method == FILE_END) {
        uint64_t size = 0;
        if (!SizeOf(file, size)) {
            SetLastError(platform::Win32ErrorFromErrno(errno));
            return false;
        }
        base = static_cast<int64_t>(size);
    } else if (method != FILE_BEGIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Both limits are tested without overflowing. Base 100 with distance -101 would land at -1 and
    // is refused, and the upper test subtracts from INT64_MAX instead of adding first.
    if ((distance < 0 && base + distance < 0) || (distance > 0 && base > INT64_MAX - distance)) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return false;
    }
    if (static_cast<uint64_t>(base + distance) > limit) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    file.position = static_cast<uint64_t>(base + distance);
    newPosition = file.position;
    return true;
}

}  // namespace

// The file's mutex is held from reading the pointer to moving it, so two threads reading through
// one handle without an OVERLAPPED get consecutive pieces. The pointer also moves after a read at
// an OVERLAPPED offset.
extern "C" BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                         LPOVERLAPPED lpOverlapped)
{
    // Cleared before the checks, so a failing call reports 0 bytes.
    if (lpNumberOfBytesRead)
        *lpNumberOfBytesRead = 0;
    // This shared reference keeps the descriptor open even if another thread closes the handle
    // during the read.
    auto file = FindFile(hFile);
    if (!file)
        return FALSE;
    if (!file->canRead)
        return Fail(ERROR_ACCESS_DENIED);
    std::lock_guard guard(file->mutex);
    const uint64_t start = StartOf(*file, lpOverlapped);
    if (!file->exclusive && !file->locksAsSignals && RangeLockedByOther(file->fd, start, nNumberOfBytesToRead))
        return Fail(ERROR_LOCK_VIOLATION);

    auto* out = static_cast<char*>(lpBuffer);
    DWORD total = 0;
    while (total < nNumberOfBytesToRead) {
        // pread may return less than asked. If 60 of 100 bytes arrive, the next round asks for 40
        // at start + 60. The kernel's own file offset is not used; the position lives in the
        // FileObject.
        const ssize_t n = ::pread(file->fd, out + total, nNumberOfBytesToRead - total, static_cast<off_t>(start + total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return FailErrno();
        if (n == 0)
            break;  // end of file: success with fewer bytes
        total += static_cast<DWORD>(n);
    }
    file->position = start + total;
    if (lpNumberOfBytesRead)
        *lpNumberOfBytesRead = total;
    return TRUE;
}

// Unlike a failed read, a write that stops early still reports the bytes that went out and moves
// the pointer past them, and then returns FALSE with the error.
extern "C" BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                          LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped)
{
    if (platform::detail::FileOpFails())
        return Fail(ERROR_ACCESS_DENIED);
    if (lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = 0;
    auto file = FindFile(hFile);
    if (!file)
        return FALSE;
    if (!file->canWrite)
        return Fail(ERROR_ACCESS_DENIED);
    std::lock_guard guard(file->mutex);
    const uint64_t start = StartOf(*file, lpOverlapped);
    if (!file->exclusive && !file->locksAsSignals && RangeLockedByOther(file->fd, start, nNumberOfBytesToWrite))
        return Fail(ERROR_LOCK_VIOLATION);

    const auto* in = static_cast<const char*>(lpBuffer);
    DWORD total = 0;
    DWORD error = ERROR_SUCCESS;
    // The allowance is drawn once for the whole call and is at most the size asked, so it fits a
    // DWORD. If 5 of 8 bytes are allowed, 5 are written and the call then fails with
    // ERROR_DISK_FULL.
    const auto allowed = static_cast<DWORD>(platform::detail::WriteAllowance(nNumberOfBytesToWrite));
    while (total < allowed) {
        const ssize_t n = ::pwrite(file->fd, in + total, allowed - total, static_cast<off_t>(start + total));
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 must end the loop too, since repeating a write without progress might not
        // finish.
        if (n <= 0) {
            error = n == 0 ? ERROR_DISK_FULL : platform::Win32ErrorFromErrno(errno);
            break;
        }
        total += static_cast<DWORD>(n);
    }
    if (error == ERROR_SUCCESS && total < nNumberOfBytesToWrite)
        error = ERROR_DISK_FULL;
    file->position = start + total;
    if (lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = total;
    return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

extern "C" DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod)
{
    auto file = FindFile(hFile);
    if (!file)
        return INVALID_SET_FILE_POINTER;
    // With a high part, the two halves form one signed 64-bit distance, so high -1 and low -5 give
    // -5. The uint32_t casts keep the sign of the low half from spilling into the high half.
    // Without a high part, the LONG is widened with its sign.
    const int64_t distance = lpDistanceToMoveHigh
                                 ? static_cast<int64_t>((uint64_t(uint32_t(*lpDistanceToMoveHigh)) << 32) |
                                                        uint32_t(lDistanceToMove))
                                 : lDistanceToMove;
    std::lock_guard guard(file->mutex);
    uint64_t position = 0;
    // Without the high part the new position must fit in 32 bits.
    const uint64_t limit = lpDistanceToMoveHigh ? INT64_MAX : UINT32_MAX;
    if (!MovePointer(*file, distance, dwMoveMethod, position, limit))
        return INVALID_SET_FILE_POINTER;
    // Written only after success, so a refused move leaves the caller's high part as it was.
    if (lpDistanceToMoveHigh)
        *lpDistanceToMoveHigh = static_cast<LONG>(position >> 32);
    // A low part equal to INVALID_SET_FILE_POINTER is told apart by the error.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(position);
}

// The 64-bit form needs no 32-bit limit, and a plain FALSE marks failure, so the last error is not
// cleared on success.
extern "C" BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                                 DWORD dwMoveMethod)
{
    auto file = FindFile(hFile);
    if (!file)
        return FALSE;
    std::lock_guard guard(file->mutex);
    uint64_t position = 0;
    if (!MovePointer(*file, liDistanceToMove.QuadPart, dwMoveMethod, position))
        return FALSE;
    if (lpNewFilePointer)
        lpNewFilePointer->QuadPart = static_cast<LONGLONG>(position);
    return TRUE;
}

extern "C" BOOL SetEndOfFile(HANDLE hFile)
{
    auto file = FindFile(hFile);
    if (!file)
        return FALSE;
    if (!file->canWrite)
        return Fail(ERROR_ACCESS_DENIED);
    std::lock_guard guard(file->mutex);
    // The pointer is the new length, so callers place it first. Moving it past the end does not
    // change the size by itself; ftruncate here does, filling the gap with zeros.
    if (::ftruncate(file->fd, static_cast<off_t>(file->position)) != 0)
        return FailErrno();
    return TRUE;
}

extern "C" BOOL FlushFileBuffers(HANDLE hFile)
{
    auto file = FindFile(hFile);
    if (!file)
        return FALSE;
    // The mutex is not taken: neither the position nor the lock list is used, and the reference
    // above keeps the descriptor open.
    if (::fsync(file->fd) != 0)
        return FailErrno();
    return TRUE;
}

extern "C" DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh)
{
    auto file = FindFile(hFile);
    uint64_t size = 0;
    if (!file || !SizeOf(*file, size)) {
        // FindFile has already set the error for a bad handle, so errno counts only when the size
        // query failed.
        if (file)
            SetLastError(platform::Win32ErrorFromErrno(errno));
        return INVALID_FILE_SIZE;
    }
    if (lpFileSizeHigh)
        *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
    // A size of 4294967295 has the same low half as INVALID_FILE_SIZE, so the cleared error is
    // what marks success.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size);
}

extern "C" BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize)
{
    auto file = FindFile(hFile);
    if (!file)
        return FALSE;
    uint64_t size = 0;
    if (!SizeOf(*file, size))
        return FailErrno();
    lpFileSize->QuadPart = static_cast<LONGLONG>(size);
    return TRUE;
}

extern "C" BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                            LPFILETIME lpLastWriteTime)
{
    auto file = FindFile(hFile);
    if (!file)
        return FALSE;
    struct statx sx {};
    // statx is used because fstat gives no creation time on Linux. The empty path with
    // AT_EMPTY_PATH asks about the descriptor itself.
    if (::statx(file->fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return FailErrno();
    auto toTimespec = [](const struct statx_timestamp& t) { return timespec{t.tv_sec, t.tv_nsec}; };
    // Not every file system records a creation time. The returned mask tells, and the last write
    // time stands in when it is absent.
    const bool hasBirth = (sx.stx_mask & STATX_BTIME) != 0;
    if (lpCreationTime)
        *lpCreationTime = ToFileTime(toTimespec(hasBirth ? sx.stx_btime : sx.stx_mtime));
    if (lpLastAccessTime)
        *lpLastAccessTime = ToFileTime(toTimespec(sx.stx_atime));
    if (lpLastWriteTime)
        *lpLastWriteTime = ToFileTime(toTimespec(sx.stx_mtime));
    return TRUE;
}

// The creation time cannot be set on Linux; it is accepted and left alone.
extern "C" BOOL SetFileTime(HANDLE hFile, const FILETIME*, const FILETIME* lpLastAccessTime,
                            const FILETIME* lpLastWriteTime)
{
    auto file = FindFile(hFile);
    if (!file)
        return FALSE;
    struct timespec times[2];
    // UTIME_OMIT leaves a time unchanged, so a null pointer does not reset it.
    times[0] = lpLastAccessTime ? FromFileTime(*lpLastAccessTime) : timespec{0, UTIME_OMIT};
    times[1] = lpLastWriteTime ? FromFileTime(*lpLastWriteTime) : timespec{0, UTIME_OMIT};
    if (::futimens(file->fd, times) != 0)
        return FailErrno();
    return TRUE;
}
