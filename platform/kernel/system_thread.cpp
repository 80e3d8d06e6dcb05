// Threads: a handle that is signalled when the thread's routine returns.
#include <unistd.h>

#include <thread>

#include "kernel_object.h"
#include "platform/win_error.h"
#include "platform/win_system.h"

namespace {

using platform::detail::KernelObject;

// Body of each host thread. It holds its own reference to the object, so closing the handle while
// the routine runs leaves the object valid.
void Run(std::shared_ptr<KernelObject> self, LPTHREAD_START_ROUTINE start, LPVOID parameter)
{
    {
        std::unique_lock lock(self->mutex);
        // Published before the suspend wait, because CreateThread blocks until the id is non-zero,
        // even for a suspended thread.
        self->threadId = static_cast<DWORD>(gettid());
        self->changed.notify_all();
        self->changed.wait(lock, [&] { return self->suspendCount == 0; });
    }
    // Runs without the lock, so other threads can wait on the handle or ask for the exit code
    // meanwhile.
    const DWORD code = start(parameter);
    std::lock_guard lock(self->mutex);
    // The code is stored before the lock is released with the signal, so a waiter that wakes finds
    // it ready.
    self->exitCode = code;
    self->finished = true;
    self->signalled = true;
    self->changed.notify_all();
}

// Also rejects handles of other kinds, such as events, and sets the error itself, so callers only
// return their failure value.
std::shared_ptr<KernelObject> ThreadOf(HANDLE handle)
{
    auto object = platform::detail::FindKernelObject(handle);
    if (!object || object->kind != KernelObject::Kind::Thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return object;
}

}  // namespace

extern "C" {

// The stack size is left to the host. CREATE_SUSPENDED holds the routine
// until ResumeThread.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                    LPDWORD threadId)
{
    if (start == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread = std::make_shared<KernelObject>(KernelObject::Kind::Thread);
    thread->suspendCount = (flags & CREATE_SUSPENDED) ? 1 : 0;
    try {
        // The host thread gets a copy of the pointer. If it cannot start, nothing has been
        // registered yet and the object is simply released.
        std::thread(Run, thread, start, parameter).detach();
    } catch (const std::system_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    {
        std::unique_lock lock(thread->mutex);
        // Waiting on the predicate also covers a thread that published its id before this point.
        thread->changed.wait(lock, [&] { return thread->threadId != 0; });
        if (threadId != nullptr)
            *threadId = thread->threadId;
    }
    return platform::detail::RegisterKernelObject(std::move(thread));
}

// Returns the suspend count before the call, or (DWORD)-1 on failure.
DWORD ResumeThread(HANDLE handle)
{
    const auto thread = ThreadOf(handle);
    if (!thread)
        return static_cast<DWORD>(-1);
    std::lock_guard lock(thread->mutex);
    const DWORD previous = thread->suspendCount;
    // A count of 0 stays 0. Only the step from 1 to 0 wakes the thread.
    if (previous > 0 && --thread->suspendCount == 0)
        thread->changed.notify_all();
    return previous;
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode)
{
    const auto thread = ThreadOf(handle);
    if (!thread || exitCode == nullptr) {
        // For a bad handle ThreadOf has already set the error, which must not be overwritten.
        if (thread)
            SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lock(thread->mutex);
    *exitCode = thread->finished ? thread->exitCode : STILL_ACTIVE;
    return TRUE;
}

}  // extern "C"
