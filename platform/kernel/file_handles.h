// Internal: the process's table of file-system handles (open files and
// directory searches). A handle is the address of its object, so it never
// collides with the handles other kernel objects hand out.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace platform::detail {

enum class HandleKind { File, Find };

struct HandleObject {
    explicit HandleObject(HandleKind k) : kind(k) {}
    virtual ~HandleObject() = default;
    const HandleKind kind;
};

struct LockedRange {
    uint64_t offset;
    uint64_t length;
};

struct FileObject : HandleObject {
    FileObject() : HandleObject(HandleKind::File) {}
    ~FileObject() override;

    int fd = -1;
    bool canRead = false;
    bool canWrite = false;
    bool lockableForWrite = false;  // descriptor open for writing, so it can hold write locks
    bool deleteOnClose = false;
    // Opened sharing neither reading nor writing: no other handle that could
    // lock a range can exist, so reads and writes skip the lock test.
    bool exclusive = false;
    // The programs sharing the file lock bytes only as signals (see
    // platform/file_locks.h): reads and writes skip the lock test too.
    bool locksAsSignals = false;
    uint64_t serial = 0;  // unique to this open (see platform/file_identity.h)
    std::string hostPath;

    std::mutex mutex;  // guards position and locks
    uint64_t position = 0;
    std::vector<LockedRange> locks;
};

// Registers an object and returns its handle.
HANDLE RegisterHandle(std::shared_ptr<HandleObject> object);
// The object of a handle of that kind, or nullptr with ERROR_INVALID_HANDLE.
std::shared_ptr<HandleObject> FindHandle(HANDLE handle, HandleKind kind);
// Takes the handle out of the table; nullptr when it is not ours or not of that kind.
std::shared_ptr<HandleObject> ReleaseHandle(HANDLE handle, HandleKind kind);

inline std::shared_ptr<FileObject> FindFile(HANDLE handle)
{
    return std::static_pointer_cast<FileObject>(FindHandle(handle, HandleKind::File));
}

}  // namespace platform::detail
