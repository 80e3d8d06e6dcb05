// Internal: waitable kernel objects (events, threads, started programs)
// behind HANDLE values.
// CloseHandle (file code) hands every handle that is not a file of its own
// to CloseKernelObject.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/win_types.h"

namespace platform::detail {

struct KernelObject {
    enum class Kind { Event, Thread, Process };
    explicit KernelObject(Kind k) : kind(k) {}

    const Kind kind;
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;
    bool autoReset = false;  // a satisfied wait clears the signal
    // Threads and programs.
    DWORD threadId = 0;
    DWORD exitCode = 0;
    DWORD suspendCount = 0;
    bool finished = false;
};

// Enters the object into the process's handle table and returns its handle.
HANDLE RegisterKernelObject(std::shared_ptr<KernelObject> object);
// The object of a handle (nullptr when the handle is not one of them); the
// object stays alive while the caller holds it, even if the handle is closed.
std::shared_ptr<KernelObject> FindKernelObject(HANDLE handle);
// Closes an event or thread handle. False (last error untouched) when the
// handle is not a kernel object, so the caller can report it as it likes.
bool CloseKernelObject(HANDLE handle);

}  // namespace platform::detail
