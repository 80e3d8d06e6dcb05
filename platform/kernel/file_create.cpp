// CreateFileA and CloseHandle.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "file_errors.h"
#include "file_handles.h"
#include "file_share.h"
#include "platform/file_fault.h"
#include "platform/file_identity.h"
#include "platform/win_files.h"

#if __has_include("kernel_object.h")
#include "kernel_object.h"
// CloseHandle tests this macro, so its fallback to kernel objects is compiled only where their
// header is present.
#define VLMR_HAVE_KERNEL_OBJECTS 1
#endif

using namespace platform::detail;

namespace {

std::atomic<uint64_t> g_nextOpenSerial{0};

// Plain data that closes nothing itself. Until a FileObject takes the descriptor over, each
// failure path has to close it by hand.
struct OpenedFile {
    int fd = -1;
    bool existed = false;
    bool writable = false;
};

// OpenForDisposition leaves the old content alone even for these two dispositions. CreateFileA
// empties the file itself once its checks have passed.
bool TruncatesExisting(DWORD disposition)
{
    return disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
}

// Every descriptor is opened for reading and writing where the file allows,
// whatever access was asked (the handle checks that itself): write locks need
// a writable descriptor, and LockFile works on read-only handles.
int OpenExisting(const std::string& path, bool wantWrite, int extraFlags, bool& writable)
{
    // O_RDWR comes first even for a read-only request. The errors listed below mean that only
    // writing was refused, so a second open with O_RDONLY may still work, though not when the
    // caller asked to write. EISDIR is among them so that a folder gets opened and CreateFileA can
    // reject it by its type.
    int fd = ::open(path.c_str(), O_RDWR | extraFlags);
    writable = fd >= 0;
    if (fd < 0 && !wantWrite && (errno == EACCES || errno == EROFS || errno == ETXTBSY || errno == EISDIR))
        fd = ::open(path.c_str(), O_RDONLY | extraFlags);
    return fd;
}

// Opens or creates as the disposition says; `existed` tells which happened
// without a check-then-create race.
bool OpenForDisposition(const std::string& path, DWORD disposition, bool wantWrite, int extraFlags, mode_t mode,
                        OpenedFile& out)
{
    // Another process may create or delete the file between the two opens. If the first reports
    // ENOENT and the second EEXIST, the file has just appeared and the next round opens it. The
    // bound matters for a dangling symbolic link, which would give that same pair of errors each
    // time.
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (disposition != CREATE_NEW) {
            out.fd = OpenExisting(path, wantWrite, extraFlags, out.writable);
            if (out.fd >= 0) {
                out.existed = true;
                return true;
            }
            if (errno != ENOENT || disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING)
                return false;
        }
        // O_EXCL makes the kernel decide who created the file, so success here proves that it did
        // not exist before.
        out.fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | extraFlags, mode);
        if (out.fd >= 0) {
            out.existed = false;
            out.writable = true;
            return true;
        }
        if (errno != EEXIST || disposition == CREATE_NEW)
            return false;
    }
    return false;
}

// Delete-on-close counts as delete access, so the share check sees it even when the caller did not
// ask for DELETE. GENERIC_ALL turns on all three rights.
AccessRights RightsOf(DWORD access, DWORD flags)
{
    const bool all = access & GENERIC_ALL;
    return AccessRights{all || (access & GENERIC_READ), all || (access & GENERIC_WRITE),
                        all || (access & DELETE) || (flags & FILE_FLAG_DELETE_ON_CLOSE)};
}

// The error is set after the close, so closing cannot replace it. Callers convert errno while
// building the argument, which also happens before the close.
HANDLE CloseAndFail(int fd, DWORD error)
{
    if (fd >= 0)
        ::close(fd);
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

}  // namespace

// The order of steps protects existing data: open without truncating, check the file type and the
// read-only bits, enter the share mode, and only then truncate. A call refused by one of those
// checks leaves the old content as it was.
extern "C" HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                              LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                              HANDLE)
{
    // This runs before the arguments are checked, so a call with a bad name or disposition takes
    // an operation number too.
    if (platform::detail::FileOpFails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    const AccessRights rights = RightsOf(dwDesiredAccess, dwFlagsAndAttributes);
    if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING ||
        (dwCreationDisposition == TRUNCATE_EXISTING && !rights.write)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string path;
    if (!ToHostPath(lpFileName, path))
        return INVALID_HANDLE_VALUE;

    const int extraFlags = O_CLOEXEC | ((dwFlagsAndAttributes & FILE_FLAG_WRITE_THROUGH) ? O_DSYNC : 0);
    // A temporary file is its user's own: no one else may read it.
    const mode_t open = (dwFlagsAndAttributes & FILE_ATTRIBUTE_TEMPORARY) ? 0600 : 0666;
    // Masking with 0444 removes the write bits: 0666 becomes 0444 and 0600 becomes 0400. The
    // descriptor that creates the file can still write, because the mode applies to later opens.
    const mode_t mode = (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? (open & 0444) : open;
    OpenedFile opened;
    if (!OpenForDisposition(path, dwCreationDisposition, rights.write, extraFlags, mode, opened)) {
        // errno still belongs to the last failed open, so no other call may come between the two.
        SetFileError(errno, path);
        return INVALID_HANDLE_VALUE;
    }

    struct stat st;
    if (::fstat(opened.fd, &st) != 0)
        return CloseAndFail(opened.fd, platform::Win32ErrorFromErrno(errno));
    // A folder gets this far through the read-only open in OpenExisting.
    if (S_ISDIR(st.st_mode))
        return CloseAndFail(opened.fd, ERROR_ACCESS_DENIED);
    // The read-only attribute holds for every user, as it does on the desktop.
    if (opened.existed && (rights.write || TruncatesExisting(dwCreationDisposition)) && (st.st_mode & 0222) == 0)
        return CloseAndFail(opened.fd, ERROR_ACCESS_DENIED);

    if (const DWORD shareError = EnterShareMode(opened.fd, rights, dwShareMode))
        return CloseAndFail(opened.fd, shareError);
    if (opened.existed && TruncatesExisting(dwCreationDisposition) && ::ftruncate(opened.fd, 0) != 0)
        return CloseAndFail(opened.fd, platform::Win32ErrorFromErrno(errno));

    // From here the FileObject owns the descriptor, and its destructor closes it.
    auto file = std::make_shared<FileObject>();
    file->fd = opened.fd;
    file->canRead = rights.read;
    file->canWrite = rights.write;
    file->lockableForWrite = opened.writable;
    file->deleteOnClose = (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
    // FILE_SHARE_DELETE does not count here: a handle that shares only deletion is still
    // exclusive.
    file->exclusive = (dwShareMode & (FILE_SHARE_READ | FILE_SHARE_WRITE)) == 0;
    // Serials start at 1, which leaves 0 free for ExclusiveOpenSerial to mean "no exclusive open".
    file->serial = g_nextOpenSerial.fetch_add(1) + 1;
    file->hostPath = path;
    HANDLE handle = RegisterHandle(std::move(file));
    const bool reportsExisting =
        opened.existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
    SetLastError(reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

uint64_t platform::ExclusiveOpenSerial(HANDLE file)
{
    const DWORD error = GetLastError();
    const auto object = FindHandle(file, HandleKind::File);
    SetLastError(error);  // a question, not a failing call
    if (!object)
        return 0;
    const auto& opened = static_cast<const FileObject&>(*object);
    return opened.exclusive ? opened.serial : 0;
}

extern "C" BOOL CloseHandle(HANDLE hObject)
{
    // ReleaseHandle sets no error on a miss, so an unknown handle can still be tried as a kernel
    // object before the call fails.
    if (ReleaseHandle(hObject, HandleKind::File))
        return TRUE;  // the descriptor closes with the last user of the object
#ifdef VLMR_HAVE_KERNEL_OBJECTS
    if (platform::detail::CloseKernelObject(hObject))
        return TRUE;
#endif
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}
