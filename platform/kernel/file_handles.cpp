/*
 * Keeps the process-wide map from handles to the shared objects behind them. RegisterHandle adds
 * an entry, FindHandle lends out a shared reference, and ReleaseHandle removes the entry and
 * passes the table's reference on. An object therefore outlives its release until the last
 * borrower drops it.
 */
#include "file_handles.h"

#include <unistd.h>

#include <unordered_map>

#include "platform/win_error.h"

namespace platform::detail {

namespace {

struct HandleTable {
    std::mutex mutex;
    std::unordered_map<HANDLE, std::shared_ptr<HandleObject>> objects;
};

HandleTable& Handles()
{
    static auto* table = new HandleTable;  // never destroyed: handles may close during exit
    return *table;
}

}  // namespace

FileObject::~FileObject()
{
    if (deleteOnClose)
        ::unlink(hostPath.c_str());
    if (fd >= 0)
        ::close(fd);
}

HANDLE RegisterHandle(std::shared_ptr<HandleObject> object)
{
    // The address is read before the move below empties the pointer.
    HANDLE handle = object.get();
    auto& table = Handles();
    std::lock_guard lock(table.mutex);
    table.objects.emplace(handle, std::move(object));
    return handle;
}

std::shared_ptr<HandleObject> FindHandle(HANDLE handle, HandleKind kind)
{
    auto& table = Handles();
    std::lock_guard lock(table.mutex);
    auto it = table.objects.find(handle);
    if (it == table.objects.end() || it->second->kind != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

std::shared_ptr<HandleObject> ReleaseHandle(HANDLE handle, HandleKind kind)
{
    auto& table = Handles();
    std::lock_guard lock(table.mutex);
    auto it = table.objects.find(handle);
    if (it == table.objects.end() || it->second->kind != kind)
        return nullptr;
    // The object is handed out, so its destructor does not run its file calls under the table's
    // lock.
    auto object = std::move(it->second);
    table.objects.erase(it);
    return object;
}

}  // namespace platform::detail
