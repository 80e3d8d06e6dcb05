// The handle table of events and threads, and waiting on them.
#include <chrono>
#include <unordered_map>

#include "kernel_object.h"
#include "platform/win_error.h"
#include "platform/win_system.h"

namespace platform::detail {
namespace {

// Guards only the table. An object's own state is guarded by its mutex, so a long wait never
// blocks lookups of other handles.
std::mutex g_tableLock;

std::unordered_map<HANDLE, std::shared_ptr<KernelObject>>& Objects()
{
    static auto* table = new std::unordered_map<HANDLE, std::shared_ptr<KernelObject>>;  // outlives exit
    return *table;
}

}  // namespace

HANDLE RegisterKernelObject(std::shared_ptr<KernelObject> object)
{
    // The handle is the object's address, read before the move below empties the pointer.
    HANDLE handle = object.get();
    std::lock_guard lock(g_tableLock);
    Objects().emplace(handle, std::move(object));
    return handle;
}

std::shared_ptr<KernelObject> FindKernelObject(HANDLE handle)
{
    std::lock_guard lock(g_tableLock);
    const auto it = Objects().find(handle);
    // Returns a shared owner, so an object stays alive for a thread still waiting on it after
    // another thread closes the handle.
    return it == Objects().end() ? nullptr : it->second;
}

bool CloseKernelObject(HANDLE handle)
{
    std::lock_guard lock(g_tableLock);
    return Objects().erase(handle) != 0;
}

}  // namespace platform::detail

extern "C" DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    const auto object = platform::detail::FindKernelObject(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    std::unique_lock lock(object->mutex);
    const auto ready = [&] { return object->signalled; };
    if (milliseconds == INFINITE)
        object->changed.wait(lock, ready);
    else if (!object->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), ready))
        return WAIT_TIMEOUT;
    // Cleared under the lock that saw the signal, so one signal of an auto-reset object releases
    // one waiter. Other objects stay signalled for later waits.
    if (object->autoReset)
        object->signalled = false;
    return WAIT_OBJECT_0;
}
